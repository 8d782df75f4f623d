/*
 * Gives pugixml nodes a wide-string interface: names and values become UTF-8 on the way in and
 * wide text on the way out. Lookups on a null node yield empty results, so they can be chained
 * without checks in between. Attribute values being set pass through XmlText first, while escaping
 * of markup characters is left to pugixml's output.
 */
#include "platform/msxml/XmlNode.h"

#include "platform/win32/TextCodec.h"

#include <cstdint>

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// The node after n in document order below root, without recursion; null after the last.
pugi::xml_node NextBelow(pugi::xml_node n, pugi::xml_node root) {
    // Children first, then the next sibling, then that of the nearest ancestor having one. Below a
    // in <a><b/>t</a> this yields b, then t, then null; a childless root yields null at once.
    if (pugi::xml_node child = n.first_child()) return child;
    while (n != root) {
        if (pugi::xml_node sibling = n.next_sibling()) return sibling;
        n = n.parent();
    }
    return {};
}

} // namespace

// The name is compared literally with direct children, so a path such as a/b finds nothing.
std::vector<XmlNode> XmlNode::SelectNodes(const std::wstring& name) const {
    std::vector<XmlNode> nodes;
    std::string n = text::ToUtf8(name);
    for (pugi::xml_node child : m_node.children(n.c_str()))
        if (child.type() == pugi::node_element) nodes.emplace_back(child);
    return nodes;
}

XmlNode XmlNode::SelectSingleNode(const std::wstring& name) const {
    return XmlNode(m_node.child(text::ToUtf8(name).c_str()));
}

std::optional<std::wstring> XmlNode::GetNamedItem(const std::wstring& name) const {
    pugi::xml_attribute a = m_node.attribute(text::ToUtf8(name).c_str());
    // Keeps a missing attribute apart from an empty one: x="" returns an empty string.
    if (!a) return std::nullopt;
    return text::FromUtf8(a.value());
}

std::wstring XmlNode::Text() const {
    // Pieces are joined before trimming, so inner white space stays: <a> x <b>y</b></a> gives "x
    // y". Text of white space alone gives an empty string.
    std::string raw;
    if (m_node)
        for (pugi::xml_node n = NextBelow(m_node, m_node); n; n = NextBelow(n, m_node))
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) raw += n.value();
    std::wstring t = text::FromUtf8(raw);
    size_t b = 0, e = t.size();
    while (b < e && IsSpace(t[b])) ++b;
    while (e > b && IsSpace(t[e - 1])) --e;
    return t.substr(b, e - b);
}

bool XmlNode::SetAttribute(const std::wstring& name, const std::wstring& value) {
    // A null node has type node_null and is refused here as well.
    if (m_node.type() != pugi::node_element) return false;
    const std::string n = text::ToUtf8(name);
    pugi::xml_attribute a = m_node.attribute(n.c_str());
    // An existing attribute is overwritten in place, which keeps names unique within the element.
    if (!a) a = m_node.append_attribute(n.c_str());
    return a.set_value(XmlText(value).c_str());
}

XmlNode XmlNode::AppendChild(XmlNode child) {
    if (!m_node || !child.m_node) return {};
    // Null when pugixml refuses the move, as for a node of another document or a move into the
    // node's own subtree.
    return XmlNode(m_node.append_move(child.m_node));
}

std::string XmlNode::XmlText(std::wstring_view value) {
    std::wstring clean(value);
    for (wchar_t& c : clean) {
        // Each wchar_t is taken as a whole code point, as on Linux where it has 32 bits. The
        // unsigned cast turns negative values into huge ones, which the ranges reject. Replacement
        // is one for one, so the length in characters stays the same.
        const auto u = static_cast<std::uint32_t>(c);
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
        if (!allowed) c = 0xFFFD;
    }
    return text::ToUtf8(clean);
}
