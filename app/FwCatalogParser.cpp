/*
 * Walks the XML from the root down: the endpoint first, then each model, then each firmware
 * element of that model. A model or image without its identifying attribute is dropped on its own,
 * whereas a missing endpoint rejects the whole file. The record is built in a local and moved out
 * at the end, so the caller's pointer changes only on success.
 */
#include "app/FwCatalogParser.h"

#include "core/runtime/ovAppCore.h"
#include "platform/msxml/XmlDocument.h"
#include "platform/win32/TextCodec.h"

#include <filesystem>

namespace {
void ReadImage(const XmlNode& firmware, OVMODEL& model) {
    std::optional<std::wstring> version = firmware.GetNamedItem(L"version");
    // An image without a version is skipped quietly, so the model's other images still load.
    if (!version || version->empty()) return;
    auto image = std::make_unique<__FWVERSION__>();
    image->ParseVersion(*version);
    if (XmlNode n = firmware.SelectSingleNode(L"firmware_path")) image->SetFirmwarePath(n.Text());
    if (XmlNode n = firmware.SelectSingleNode(L"release_note_path")) image->SetReleaseNotePath(n.Text());
    XmlNode hw = firmware.SelectSingleNode(L"hardware_major_version");
    // A missing element counts as hardware version 1; an element that is present but empty passes
    // its empty text on.
    image->SetHwMajorVersion(hw ? hw.Text() : L"1");
    model.m_Images.push_back(std::move(image));
}

void ReadModel(const XmlNode& element, OVDEVICES& record) {
    std::optional<std::wstring> name = element.GetNamedItem(L"name");
    // A nameless model is dropped with all its firmware. A named model without usable firmware is
    // still added, with an empty image list.
    if (!name || name->empty()) return;
    auto model = std::make_unique<OVMODEL>();
    model->SetName(*name);
    for (const XmlNode& firmware : element.SelectNodes(L"firmware")) ReadImage(firmware, *model);
    record.m_Models.push_back(std::move(model));
}

bool IsExistingFile(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(text::ToUtf8(path), ec);
}
}  // namespace

int FwCatalogParser::Parse(const std::wstring& path, std::unique_ptr<OVDEVICES>& record) {
    if (path.empty() || !IsExistingFile(path)) return 1;
    XmlDocument doc;
    if (!doc.Load(path)) {
        TulLog(0, L"Failed to load file, path = %s", path);
        return 1;
    }
    XmlNode root = doc.DocumentElement();
    XmlNode endpoint = root.SelectSingleNode(L"default_endpoint");
    std::wstring endpointText = endpoint ? endpoint.Text() : std::wstring();
    if (endpointText.empty()) return 1;
    auto parsed = std::make_unique<OVDEVICES>();
    parsed->m_szEndpoint = endpointText.substr(0, OVDEVICES::kEndpointChars);
    for (const XmlNode& model : root.SelectNodes(L"model")) ReadModel(model, *parsed);
    record = std::move(parsed);
    return 0;
}
