/*
 * Checks how an address typed as text becomes an upgrade record, and which records may be used for
 * an FTP transfer. ParseUpgradeSource splits the text into method, host, port, folder and file and
 * accepts odd input without reporting an error. FTPRun::CheckTarget is the stricter step: it
 * compares the record with the device's address and returns a value only for an acceptable target.
 */
#include "core/device/UpgradeSource.h"
#include "core/runtime/FTPRun.h"
#include "core/runtime/ParseUpgradeSource.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ParseCase {
    const wchar_t* text;
    DWORD method;
    const wchar_t* host;
    DWORD port;
    const wchar_t* folder;
    const wchar_t* file;
};

TEST(ParseUpgradeSourceTest, AddressForms) {
    // Only the ftp prefix, in either case, gives method 2; the other forms give 1. The port is 21
    // unless the text names one, and "abc" reads as 0. In ":2121:" the empty first part is
    // skipped, so 2121 becomes the host and the port falls back to 21.
    const ParseCase cases[] = {
        {L"ftp://192.0.2.7:2121/fw/img.bin", 2, L"192.0.2.7", 2121, L"fw", L"img.bin"},
        {L"FTP://192.0.2.7/img.bin", 2, L"192.0.2.7", 21, L"", L"img.bin"},
        {L"tftp://192.0.2.9/img.bin", 1, L"192.0.2.9", 21, L"", L"img.bin"},
        {L"img.bin", 1, L"", 21, L"", L"img.bin"},
        {L"192.0.2.9/a/b/c.bin", 1, L"192.0.2.9", 21, L"a/b", L"c.bin"},
        {L"ftp://:2121:/x.bin", 2, L"2121", 21, L"", L"x.bin"},
        {L"ftp://host:abc/x.bin", 2, L"host", 0, L"", L"x.bin"},
    };
    for (const ParseCase& c : cases) {
        UpgradeSource record;
        ParseUpgradeSource(c.text, &record, UPGRADE_PARSE_ADDRESS);
        EXPECT_EQ(record.method, c.method) << c.text;
        EXPECT_EQ(record.host, c.host) << c.text;
        EXPECT_EQ(record.port, c.port) << c.text;
        EXPECT_EQ(record.folder, c.folder) << c.text;
        EXPECT_EQ(record.file, c.file) << c.text;
    }
}

TEST(ParseUpgradeSourceTest, EachParseForgetsTheEarlierHostAndFolder) {
    UpgradeSource record;
    ParseUpgradeSource(L"ftp://192.0.2.7/fw/img.bin", &record, UPGRADE_PARSE_ADDRESS);
    ParseUpgradeSource(L"other.bin", &record, UPGRADE_PARSE_ADDRESS);
    EXPECT_EQ(record.method, 1u);
    EXPECT_EQ(record.host, L"");
    EXPECT_EQ(record.folder, L"");
    EXPECT_EQ(record.file, L"other.bin");
}

TEST(ParseUpgradeSourceTest, OtherModesChangeNothing) {
    UpgradeSource record;
    ParseUpgradeSource(L"ftp://192.0.2.7/fw/img.bin", &record, 0);
    EXPECT_EQ(record.method, 0u);
    // Not even the usual port 21 is filled in, so the record keeps its initial values.
    EXPECT_EQ(record.port, 0u);
    EXPECT_EQ(record.file, L"");
}

// Copies the bytes in address order, so the value matches a network-order address on any machine.
DWORD Wire(BYTE a, BYTE b, BYTE c, BYTE d) {
    const BYTE bytes[4] = {a, b, c, d};
    DWORD v;
    std::memcpy(&v, bytes, 4);
    return v;
}

TEST(FtpTargetTest, OnlyTheDevicesOwnAddressAndPlainNames) {
    struct Case {
        const wchar_t* host;
        const wchar_t* folder;
        const wchar_t* file;
        DWORD port;
        bool allowed;
    };
    // The refused rows each spoil one field of an allowed target. A line break would end the FTP
    // command and begin another, and ".." would leave the folder. An empty folder is fine, an
    // empty file name is not.
    const Case cases[] = {
        {L"192.0.2.7", L"fw", L"img.bin", 21, true},
        {L"192.0.2.7", L"", L"img.bin", 2121, true},
        {L"192.0.2.8", L"fw", L"img.bin", 21, false},    // someone else's server
        {L"evil.example", L"fw", L"img.bin", 21, false}, // a name, not the device
        {L"192.0.2.7", L"fw\r\nDELE x", L"img.bin", 21, false},
        {L"192.0.2.7", L"fw", L"img.bin\nQUIT", 21, false},
        {L"192.0.2.7", L"../etc", L"img.bin", 21, false},
        {L"192.0.2.7", L"fw", L"..", 21, false},
        {L"192.0.2.7", L"fw", L"", 21, false},
        {L"192.0.2.7", L"fw", L"img.bin", 0, false},
        {L"192.0.2.7", L"fw", L"img\x263a.bin", 21, false},
    };
    for (const Case& c : cases) {
        UpgradeSource source;
        source.method = 2;
        source.host = c.host;
        source.folder = c.folder;
        source.file = c.file;
        source.port = c.port;
        EXPECT_EQ(FTPRun::CheckTarget(source, Wire(192, 0, 2, 7)).has_value(), c.allowed)
            << c.host << " " << c.folder << " " << c.file;
    }
    // Host and device address are equal here, yet the target must be refused: all ones is also the
    // value inet_addr returns for text it can't read.
    UpgradeSource unknown;
    unknown.host = L"255.255.255.255";
    unknown.file = L"img.bin";
    unknown.port = 21;
    EXPECT_FALSE(FTPRun::CheckTarget(unknown, 0xFFFFFFFF).has_value());
}

} // namespace
