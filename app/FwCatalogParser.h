#pragma once
// Reads a catalogue file ("firmware.xml") into a new OVDEVICES record.
#include "app/OVDEVICES.h"

#include <memory>
#include <string>

class FwCatalogParser {
public:
    // 0 and the record when the file parsed; 1 when the path is empty or names no file, the
    // file is not well-formed XML or lacks a non-empty "default_endpoint".
    static int Parse(const std::wstring& path, std::unique_ptr<OVDEVICES>& record);
};
