#pragma once
// A whole XML document: loaded synchronously from a file, or built node by node and saved.
// A document larger than 16 MiB or nested deeper than 64 levels is refused (no catalogue comes
// near either; a hostile one could exhaust the reader).
#include "platform/msxml/XmlNode.h"

#include <cstddef>
#include <string>
#include <string_view>

class XmlDocument {
public:
    static constexpr std::size_t kMaxBytes = 16u << 20;
    static constexpr int kMaxDepth = 64;

    XmlDocument();

    // False when the file is missing, unreadable, too large, too deep or not well-formed.
    bool Load(const std::wstring& path);
    // The same for a document in memory.
    bool LoadXml(std::string_view bytes);
    XmlNode DocumentElement() const;

    // Nodes of this document, not yet placed: each goes where AppendChild puts it.
    XmlNode CreateProcessingInstruction(const std::wstring& target, const std::wstring& data);
    XmlNode CreateElement(const std::wstring& name);
    XmlNode CreateTextNode(const std::wstring& text);
    // Places a created node at the end of the document's top level.
    XmlNode AppendChild(XmlNode child);
    // Writes the placed nodes as UTF-8 (no byte-order mark), each top-level node followed by CR
    // LF, to a descriptor the caller opened and closes; false when a write failed.
    bool Save(int fd) const;

private:
    // Holds created nodes until they are placed; never saved.
    XmlNode Unplaced(pugi::xml_node_type type);

    pugi::xml_document m_doc;
    pugi::xml_node m_unplaced;
};
