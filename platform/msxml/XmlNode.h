#pragma once
// A node of an XML document, with the DOM operations the program uses: children by element
// name, an attribute by name and the element's text when reading; attributes and children
// when building. A default node is null.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : m_node(node) {}

    explicit operator bool() const { return static_cast<bool>(m_node); }
    // Child elements of that name, in document order.
    std::vector<XmlNode> SelectNodes(const std::wstring& name) const;
    // The first child element of that name, or a null node.
    XmlNode SelectSingleNode(const std::wstring& name) const;
    // The attribute's value; nothing when the element has no such attribute.
    std::optional<std::wstring> GetNamedItem(const std::wstring& name) const;
    // The text of the element and its descendants, surrounding white space removed.
    std::wstring Text() const;

    // Sets an attribute of an element (added after the others when new); false on a null node.
    bool SetAttribute(const std::wstring& name, const std::wstring& value);
    // Moves a node made by the same document's Create* calls to the end of this node's
    // children; the child, or a null node when it cannot be appended.
    XmlNode AppendChild(XmlNode child);

    // UTF-8 of a value as XML 1.0 can hold it: characters it cannot (controls other than TAB,
    // LF and CR; U+FFFE, U+FFFF; surrogates; beyond U+10FFFF) become U+FFFD.
    static std::string XmlText(std::wstring_view value);

private:
    friend class XmlDocument;
    pugi::xml_node m_node;
};
