#pragma once
// The online image chosen in the firmware-upgrade dialog, and the devices to upgrade with it.
#include <string>
#include <vector>

class ovDevice;

struct FwTargetEntry {
    static constexpr size_t kTextChars = 259;

    FwTargetEntry() { m_Devices.reserve(10); }
    virtual ~FwTargetEntry() = default;

    std::vector<ovDevice*> m_Devices;  // not owned
    std::wstring m_szEndpoint;         // "default_endpoint" of the catalogue record
    std::wstring m_szPath;             // the image's firmware_path
    std::wstring m_szFile;             // the text after the last "/" of the path
};
