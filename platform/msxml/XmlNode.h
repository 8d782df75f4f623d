#pragma once
// An element of a loaded XML document, with the DOM lookups the program uses: children by
// element name, an attribute by name and the element's text. A default node is null.
#include <optional>
#include <string>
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

private:
    pugi::xml_node m_node;
};
