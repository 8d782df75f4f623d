#include "platform/msxml/XmlNode.h"

#include "platform/win32/TextCodec.h"

namespace {
void AppendText(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
        else if (child.type() == pugi::node_element) AppendText(child, out);
    }
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
}  // namespace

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
    if (!a) return std::nullopt;
    return text::FromUtf8(a.value());
}

std::wstring XmlNode::Text() const {
    std::string raw;
    AppendText(m_node, raw);
    std::wstring t = text::FromUtf8(raw);
    size_t b = 0, e = t.size();
    while (b < e && IsSpace(t[b])) ++b;
    while (e > b && IsSpace(t[e - 1])) --e;
    return t.substr(b, e - b);
}
