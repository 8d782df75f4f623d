#include "platform/msxml/XmlDocument.h"

#include "platform/win32/TextCodec.h"

bool XmlDocument::Load(const std::wstring& path) {
    pugi::xml_parse_result r = m_doc.load_file(text::ToUtf8(path).c_str(), pugi::parse_default, pugi::encoding_auto);
    return r && m_doc.document_element();
}
