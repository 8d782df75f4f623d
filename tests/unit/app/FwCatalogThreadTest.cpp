/*
 * Checks how the firmware catalogue is fetched, stored, parsed and cleared, with a local web
 * server in place of the firmware host. A run asks with HEAD and the stored tag, downloads with
 * GET where needed, and then parses the file in the data folder. The tests compare the server's
 * access log, the stored tag, the update stamp and the parsed endpoints. The old and new lists
 * differ in their endpoint, so that text tells which one was used. Stamp format and clearing are
 * tested without the server.
 */
#include "app/FwCatalog.h"
#include "app/CTULExecCore.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovCoreFactory.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/web/TestSiteConfig.h"
#include "tests/fixtures/web/TestWebServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Settings held in memory. The catalogue's thread writes the tag and stamp while the test may read
// them, so the strings are copied in and out under the lock.
class FakeSettings : public IFwCatalogSettings {
public:
    std::wstring GetEtag() override {
        std::lock_guard<std::mutex> l(m_lock);
        return m_etag;
    }
    void SetEtag(const std::wstring& tag) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_etag = tag;
    }
    void SetFwInfoUpdate(const std::wstring& stamp) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_stamp = stamp;
    }
    std::wstring Stamp() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_stamp;
    }

private:
    std::mutex m_lock;
    std::wstring m_etag, m_stamp;
};

// "Mmm dd yyyy hh:mm:ss"
bool LooksLikeStamp(const std::string& s) {
    // A stands for a capital, a for a small letter and 0 for a digit; blanks and colons must match
    // as they are. "Jan 02 2026 03:04:05" fits, while a day without its leading zero is one
    // character short.
    const std::string shape = "Aaa 00 0000 00:00:00";
    // Needed before the loop, which indexes both strings with the same position.
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i], k = shape[i];
        bool ok = k == 'A' ? std::isupper(static_cast<unsigned char>(c)) != 0
                : k == 'a' ? std::islower(static_cast<unsigned char>(c)) != 0
                : k == '0' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                           : c == k;
        if (!ok) return false;
    }
    return true;
}

std::string Catalogue(const std::string& endpoint) {
    return "<c><default_endpoint>" + endpoint + "</default_endpoint><model name=\"AB12C\"/></c>";
}

std::string Endpoints(FwCatalog& cat) {
    // The list may be changed by the catalogue's thread, so the lock is held for the whole walk
    // and released before the text is returned.
    cat.LockFwXml();
    std::string s;
    for (const auto& r : *cat.GetFwCatalog()) s += text::ToUtf8(r->m_szEndpoint) + ";";
    cat.UnlockFwXml();
    return s;
}

class CatalogueThreadTest : public ::testing::Test {
protected:
    void StartServer(const std::string& locations) {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for ports 80 and 443";
        server = std::make_unique<TestWebServer>(locations);
        ASSERT_TRUE(server->Running()) << server->Error();
        server->WriteDoc("XMLfile/firmware.xml", Catalogue("https://new.example"));
        // Must come before the data folder and the list's path are asked for, so that both lie
        // under the server's own folder and not in the user's home.
        setenv("XDG_DATA_HOME", (server->Dir() + "/data").c_str(), 1);
        fs::create_directories(text::ToUtf8(CTULExecCore::GetDataFolder()));
        fwxml = text::ToUtf8(FwCatalog::FwXmlPath());
    }
    void UseHost(bool online) {
        // Offline means another loopback address than the server's. The program still tries its
        // request, but nothing reaches the access log.
        UseTestSiteConfig(server->Dir(), "FirmwareHost=" + (online ? server->Address() : TestLoopbackAddress(3)) +
                                             "\nCaFile=" + server->CaFile());
    }
    // Learns the server's tag through a real run with empty settings, since the test cannot know
    // it beforehand. The file is removed before the run to force a download and again afterwards
    // so that the first case starts without one.
    std::wstring ServerTag() {
        UseHost(true);
        FwCatalog probe;
        FakeSettings s;
        probe.ClearFirstFwLoad();
        fs::remove(fwxml);
        probe.StartFwXmlThread(s);
        probe.WaitFwXmlThread();
        fs::remove(fwxml);
        // The run made two requests, HEAD and GET. Both lines are fetched before the log is
        // cleared, so that they do not turn up among those of the first case.
        server->AccessLog(2);
        server->ClearAccessLog();
        return s.GetEtag();
    }

    std::unique_ptr<TestWebServer> server;
    std::string fwxml;
};

// None is an empty tag, Current the one the server sends now, Stale a text that matches no list.
enum class Tag { None, Current, Stale };

struct RunCase {
    const char* what;
    bool filePresent;  // an older valid list lies in the data folder
    Tag stored;
    bool online;
    bool firstRun;     // else the settings dialog's "Check"
    std::vector<std::string> requests;  // %T: the server's tag
    Tag storedAfter;
    bool stamped;
    std::string endpoints;  // catalogue after the run (after LoadFwXml for "Check")
    int checkResult;
};

// On the first run a 304 is enough: the old file is parsed, no GET follows, and the stamp is still
// set. A 200 to the HEAD leads to a GET and a new tag. Check downloads even after a 304 and
// returns 1 for it. Offline, tag and stamp stay as they were, and an existing file is parsed all
// the same.
TEST_F(CatalogueThreadTest, FirstAndLaterRuns) {
    StartServer("location /XMLfile/ { }\n");
    const std::wstring current = ServerTag();
    ASSERT_FALSE(current.empty());
    const std::string head = "HEAD /XMLfile/firmware.xml ";
    const std::string get = "GET /XMLfile/firmware.xml \"-\" 200";
    // The server logs quotes in a header as \x22. The pattern puts them around %T, so the tag is
    // kept without quotes and sent with them.
    const RunCase cases[] = {
        {"first start, no file, online", false, Tag::None, true, true, {head + "\"-\" 200", get}, Tag::Current, true,
         "https://new.example;", 0},
        {"first start, file and 304", true, Tag::Current, true, true, {head + "\"\\x22%T\\x22\" 304"}, Tag::Current,
         true, "https://old.example;", 0},
        {"first start, file and a changed list", true, Tag::Stale, true, true, {head + "\"\\x22stale\\x22\" 200", get},
         Tag::Current, true, "https://new.example;", 0},
        {"first start offline with file", true, Tag::Stale, false, true, {}, Tag::Stale, false, "https://old.example;",
         0},
        {"first start offline without file", false, Tag::None, false, true, {}, Tag::None, false, "", 0},
        {"check online downloads again", true, Tag::Current, true, false, {head + "\"\\x22%T\\x22\" 304", get},
         Tag::Current, true, "https://new.example;", 1},
        {"check offline parses the file but is no update", true, Tag::Current, false, false, {}, Tag::Current, false,
         "https://old.example;", 0},
        {"check offline without file", false, Tag::Current, false, false, {}, Tag::Current, false, "", 0},
    };
    auto tagOf = [&](Tag t) { return t == Tag::None ? std::wstring() : t == Tag::Current ? current : L"stale"; };
    for (const auto& c : cases) {
        // Cases share the server and the folder, so the file is removed first; settings and
        // catalogue are new for each case.
        fs::remove(fwxml);
        if (c.filePresent) std::ofstream(fwxml) << Catalogue("https://old.example");
        UseHost(c.online);
        server->ClearAccessLog();
        FakeSettings settings;
        settings.SetEtag(tagOf(c.stored));
        FwCatalog cat;
        int check = 0;
        if (c.firstRun) {
            cat.StartFwXmlThread(settings);
            cat.WaitFwXmlThread();
            EXPECT_FALSE(cat.IsFirstFwLoad()) << c.what;
        } else {
            // Check belongs to a program that has already had its first run, so that state is
            // cleared by hand instead of running the thread once more and filling the log.
            cat.ClearFirstFwLoad();
            check = cat.Check(settings);
        }
        std::vector<std::string> expected;
        for (std::string line : c.requests) {
            // The tag is known only at run time. A line without %T is compared as it stands.
            if (size_t p = line.find("%T"); p != std::string::npos) line.replace(p, 2, text::ToUtf8(current));
            expected.push_back(line);
        }
        EXPECT_EQ(server->AccessLog(expected.size()), expected) << c.what;
        EXPECT_EQ(settings.GetEtag(), tagOf(c.storedAfter)) << c.what;
        EXPECT_EQ(!settings.Stamp().empty(), c.stamped) << c.what;
        if (c.stamped) {
            EXPECT_TRUE(LooksLikeStamp(text::ToUtf8(settings.Stamp()))) << text::ToUtf8(settings.Stamp());
        }
        EXPECT_EQ(Endpoints(cat), c.endpoints) << c.what;
        EXPECT_EQ(check, c.checkResult) << c.what;
    }
}

TEST_F(CatalogueThreadTest, FailedDownloadKeepsFileAndTag) {
    // HEAD answers with a new tag, GET is refused.
    StartServer("location /XMLfile/ { limit_except HEAD { deny all; } }\n");
    UseHost(true);
    // Tried with and without an older list: the first must survive the refused download, and the
    // second must not leave an empty or partial file.
    for (bool filePresent : {true, false}) {
        fs::remove(fwxml);
        if (filePresent) std::ofstream(fwxml) << Catalogue("https://old.example");
        FakeSettings settings;
        // A tag the server does not know makes the HEAD answer 200 instead of 304, so that the run
        // goes on to the GET that is refused.
        settings.SetEtag(L"stale");
        FwCatalog cat;
        cat.StartFwXmlThread(settings);
        cat.WaitFwXmlThread();
        EXPECT_EQ(settings.GetEtag(), L"stale") << "the tag is stored only with a complete file";
        EXPECT_EQ(settings.Stamp(), L"") << "a refused download is no update";
        EXPECT_EQ(Endpoints(cat), filePresent ? "https://old.example;" : "");
        EXPECT_EQ(fs::exists(fwxml), filePresent);
        EXPECT_FALSE(fs::exists(fwxml + ".download"));
    }
}

TEST_F(CatalogueThreadTest, ApplicationKeepsTagAndStampInItsSettings) {
    StartServer("location /XMLfile/ { }\n");
    UseHost(true);
    // Set before the application object exists, so that its settings are read from and written to
    // the server's temporary folder. The inner block ends that object before the variable is
    // removed.
    setenv("TUL_REGISTRY_ROOT", (server->Dir() + "/registry").c_str(), 1);
    {
        CTULExecCore app;
        app.LoadSettings();
        EXPECT_EQ(app.GetFwInfoUpdate(), L"");
        app.StartFwXmlThread();
        app.WaitFwXmlThread();
        EXPECT_FALSE(app.GetEtag().empty());
        EXPECT_TRUE(LooksLikeStamp(text::ToUtf8(app.GetFwInfoUpdate())));
        app.LockFwXml();
        EXPECT_EQ(app.GetFwCatalog()->size(), 1u) << "the first run parses";
        app.UnlockFwXml();
        EXPECT_EQ(app.CheckFwCatalog(), 1);
        app.LockFwXml();
        // If Check added to the catalogue without emptying it, the second parse would make this 2.
        EXPECT_EQ(app.GetFwCatalog()->size(), 1u) << "Check parses into an emptied catalogue";
        app.UnlockFwXml();
    }
    unsetenv("TUL_REGISTRY_ROOT");
}

TEST(FwCatalogStamp, CLocaleFormat) {
    setenv("TZ", "UTC", 1);
    tzset();
    // Takes over the locale of the environment, under which month names may be in another
    // language; the stamp must still say Jan.
    std::setlocale(LC_ALL, "");
    // 1767312000 is midnight UTC on 2 January 2026; three hours, four minutes and five seconds are
    // added. TZ is set to UTC above because the stamp is given in local time.
    EXPECT_EQ(FwCatalog::FormatStamp(1767312000 + 3 * 3600 + 4 * 60 + 5), L"Jan 02 2026 03:04:05");
}

TEST(FwCatalogClear, EmptiesAndForgetsDevicePositions) {
    ovAppCore app;
    ovCoreFactory* factory = ovCoreFactory::GetInstance();
    app.SetCore(nullptr, factory, nullptr);
    const BYTE mac[6] = {0, 1, 2, 3, 4, 5};
    auto* dev = new ovDevice(mac, mac);
    // The factory owns the device from here on, so the test does not delete it.
    ASSERT_TRUE(factory->AddDevice(dev));
    FwCatalog cat;
    const auto dir = fs::temp_directory_path() / ("fwclear-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "f.xml") << Catalogue("https://x.example");
    EXPECT_EQ(cat.ParseFwXml((dir / "f.xml").wstring()), 0);
    // Parsing adds a record and does not replace the earlier one, so the same file twice gives two
    // endpoints.
    EXPECT_EQ(cat.ParseFwXml((dir / "f.xml").wstring()), 0);
    EXPECT_EQ(Endpoints(cat), "https://x.example;https://x.example;");
    cat.LockFwXml();
    // A bare pointer into the catalogue's own record. Clearing destroys that record, so the device
    // must forget the pointer in the same step or it would point at freed memory.
    dev->SetFwModelPos(cat.GetFwCatalog()->front()->m_Models.front().get());
    cat.UnlockFwXml();
    cat.ClearFwCatalog();
    EXPECT_EQ(Endpoints(cat), "");
    EXPECT_EQ(dev->GetFwModelPos(), nullptr);
    // The app lets go of the factory before the factory is released.
    app.SetCore(nullptr, nullptr, nullptr);
    ovCoreFactory::ReleaseInstance();
    fs::remove_all(dir);
}

}  // namespace
