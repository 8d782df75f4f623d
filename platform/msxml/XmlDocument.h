#pragma once
// A whole XML document loaded synchronously from a file.
#include "platform/msxml/XmlNode.h"

#include <string>

class XmlDocument {
public:
    // False when the file is missing, unreadable or not well-formed.
    bool Load(const std::wstring& path);
    XmlNode DocumentElement() const { return XmlNode(m_doc.document_element()); }

private:
    pugi::xml_document m_doc;
};
