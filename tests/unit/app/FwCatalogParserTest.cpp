/*
 * Feeds small XML catalogues to the parser and compares the whole result with an expected line of
 * text. Each table row is written to the same temporary file, parsed into a fresh record and
 * flattened by Summary, so one string comparison covers order, version numbers, cut fields and
 * defaults. Failure is a result of 1 and no record; success is 0 and a record. Paths that are
 * empty, absent or a folder are tried after the table.
 */
#include "app/FwCatalogParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// "endpoint|model:version=major.minor.patch.build code path hw,...;model:..."
std::string Summary(const OVDEVICES& r) {
    // The characters are narrowed one by one, which is enough because the fixtures are plain
    // ASCII.
    std::string s(r.m_szEndpoint.begin(), r.m_szEndpoint.end());
    s += "|";
    for (const auto& m : r.m_Models) {
        s += std::string(m->m_szName.begin(), m->m_szName.end()) + ":";
        for (const auto& v : m->m_Images) {
            auto n = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
            s += std::to_string(v->m_nMajor) + "." + std::to_string(v->m_nMinor) + "." + std::to_string(v->m_nPatch) +
                 "." + std::to_string(v->m_nBuild) + " " + n(v->m_szCode) + " " + n(v->m_szFirmwarePath) + " " +
                 n(v->m_szReleaseNotePath) + " " + n(v->m_szHwMajorVersion) + ",";
        }
        s += ";";
    }
    return s;
}

struct CatalogueCase {
    const char* what;
    std::string xml;
    // 0 when the catalogue was parsed, 1 when it was refused.
    int result;
    std::string summary;  // when parsed
};

std::string Fw(const std::string& attrs, const std::string& body) { return "<firmware " + attrs + ">" + body + "</firmware>"; }

// A version such as V4.80(ABCD.4) is split into major 4, minor 8, patch 0, build 4 and code ABCD,
// and V4.79(ABCD.9) into 4.7.9.9. The leading V may be missing. Blanks and dashes drop out of
// model names, so "AB-12 C" becomes AB12C.
TEST(ParseFwXml, CatalogueFixtures) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue><update_date>2026-01-01</update_date>";
    const std::string ep = "<default_endpoint>https://img.example</default_endpoint>";
    const std::string img =
        Fw("version=\"V4.80(ABCD.4)\"",
           "<firmware_path>fw/a/ab12c.bin</firmware_path><release_note_path>rn/a.pdf</release_note_path>"
           "<hardware_major_version>2</hardware_major_version>");
    const std::vector<CatalogueCase> cases = {
        {"good file", head + ep + "<model name=\"AB-12 C\">" + img + Fw("version=\"V4.79(ABCD.9)\"", "") +
                          "</model><device_firmware/><model name=\"XY9\"/></catalogue>",
         0, "https://img.example|AB12C:4.8.0.4 ABCD fw/a/ab12c.bin rn/a.pdf 2,4.7.9.9 ABCD   1,;XY9:;"},
        {"no default_endpoint", head + "<model name=\"X\">" + img + "</model></catalogue>", 1, ""},
        {"empty default_endpoint", head + "<default_endpoint>  </default_endpoint></catalogue>", 1, ""},
        {"not well-formed", head + ep + "<model name=\"X\">", 1, ""},
        {"not XML at all", "firmware list", 1, ""},
        {"models and images without required attributes",
         head + ep + "<model>" + img + "</model><model name=\"\"/>" + "<model name=\"M1\">" + Fw("", "") +
             Fw("version=\"\"", "") + Fw("version=\"2.00(EF.1)\"", "") + "</model><model name=\"M2\">" +
             Fw("Version=\"1.0\"", "") + "</model></catalogue>",
         0, "https://img.example|M1:2.0.0.1 EF   1,;M2:;"},
        {"field widths cut",
         head + "<default_endpoint>https://" + std::string(300, 'h') + "</default_endpoint><model name=\"" +
             std::string(70, 'N') + "-\">" +
             Fw("version=\"V1.00(LONGCODE99.1)\"",
                "<firmware_path>" + std::string(140, 'p') + "</firmware_path><hardware_major_version>" +
                    std::string(40, '3') + "</hardware_major_version>") +
             "</model></catalogue>",
         0,
         "https://" + std::string(251, 'h') + "|" + std::string(63, 'N') + ":1.0.0.1 LONGCOD " + std::string(127, 'p') +
             "  " + std::string(31, '3') + ",;"},
        {"duplicate models kept in order",
         head + ep + "<model name=\"AB12C\">" + img + "</model><model name=\"AB-12C\"/></catalogue>", 0,
         "https://img.example|AB12C:4.8.0.4 ABCD fw/a/ab12c.bin rn/a.pdf 2,;AB12C:;"},
        {"nested models are not the root's", head + ep + "<group><model name=\"Z\"/></group></catalogue>", 0,
         "https://img.example|"},
        // 350 KB of nesting: refused, not a stack overflow.
        {"50,000 nested elements", head + ep + Repeat("<model>", 50000) + Repeat("</model>", 50000) + "</catalogue>",
         1, ""},
    };
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("fwcat-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        const auto path = dir / "firmware.xml";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Parse opens it. Opening it also empties what the previous case left.
        std::ofstream(path) << c.xml;
        // New for each case; a record left from the case before would make a failed parse look as
        // if it had delivered one.
        std::unique_ptr<OVDEVICES> record;
        EXPECT_EQ(FwCatalogParser::Parse(path.wstring(), record), c.result) << c.what;
        // A refused file must leave no half-filled record behind, whatever was read before the
        // error.
        EXPECT_EQ(record != nullptr, c.result == 0) << c.what;
        if (record) {
            EXPECT_EQ(Summary(*record), c.summary) << c.what;
        }
    }
    std::unique_ptr<OVDEVICES> none;
    EXPECT_EQ(FwCatalogParser::Parse(L"", none), 1);
    EXPECT_EQ(FwCatalogParser::Parse((dir / "absent.xml").wstring(), none), 1);
    // A folder can exist and still not be read as a catalogue, so a check for existence alone
    // would not give this result.
    EXPECT_EQ(FwCatalogParser::Parse(dir.wstring(), none), 1) << "a folder is no file";
    std::filesystem::remove_all(dir);
}

}  // namespace
