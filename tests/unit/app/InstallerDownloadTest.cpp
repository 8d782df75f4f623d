/*
 * Downloads an installer from a local server on a background thread and checks that it is started
 * only after the whole body arrived and its signature matched. A test builds a Source, starts the
 * download with a RecordingWindow as receiver and joins the thread, then reads the posted
 * percentages, the failure count, the file on disk and a marker file that the installer writes
 * when it runs. The window must outlive the thread, so Join comes before the window is replaced.
 * The last test covers the separate question of whether a newer version is offered.
 */
#include "app/InstallerDownload.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/web/StubHttpServer.h"
#include "tests/fixtures/web/TestSiteConfig.h"
#include "tests/fixtures/web/TestWebServer.h"
#include "tests/unit/app/SigningKey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& s) { return text::FromUtf8(s); }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Polls up to 5000 times, a millisecond or more apart, then asks once more, so pred is called
// again after it was true and must be repeatable.
template <class Pred> bool Eventually(Pred pred) {
    for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

// The progress dialog as the thread sees it: records what it posts.
class RecordingWindow : public MessageWindow {
public:
    // Called on the download thread while the test may be reading, so both sides take the lock,
    // and Percents hands out a copy.
    bool Post(UINT msg, WPARAM, LPARAM lParam) override {
        std::lock_guard l(m_lock);
        if (msg == WM_INSTALLER_PROGRESS) m_percents.push_back(int(lParam));
        else if (msg == WM_INSTALLER_FAILED) ++m_failed;
        else return false;
        return true;
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    std::vector<int> Percents() {
        std::lock_guard l(m_lock);
        return m_percents;
    }
    int Failed() {
        std::lock_guard l(m_lock);
        return m_failed;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_percents;
    int m_failed = 0;
};

class InstallerDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for port 80";
        // The longer prefix wins, so /tul/1.2.5/ loses its tag while the rest of /tul/ keeps it.
        // The filter under /chunked/ makes the server send without Content-Length.
        server = std::make_unique<TestWebServer>(
            "location /tul/ { }\n"
            "location /tul/1.2.5/ { etag off; }\n"
            "location /chunked/ { sub_filter_types *; sub_filter 'zz' 'zz'; }\n");
        ASSERT_TRUE(server->Running()) << server->Error();
        dir = server->Dir();
        logger = std::make_unique<ovLogger>(1, W(dir + "/tul.log"), 7, 0xA00000);
        app.SetLogger(logger.get());
        marker = dir + "/installed";
        // A shell script whose padding is one long comment line. The command comes first, so with
        // a marker path of ordinary length even a copy cut at 1000 bytes would write the marker if
        // it were run.
        installer = "#!/bin/sh\necho installed > " + marker + "\n" + std::string(3000, '#') + "\n";
    }
    // The logger is destroyed before app, so app has to let go of it first.
    void TearDown() override { app.SetLogger(nullptr); }
    std::wstring Log() const { return text::FromUtf16Le(ReadFile(dir + "/tul.log")); }

    InstallerDownload::Source SourceFor(const std::string& host, const std::string& object) const {
        return {W(host), W(object), W(dir + "/setup.exe"), key.PublicText()};
    }
    // Runs one download to its end.
    void Run(const InstallerDownload::Source& source) {
        InstallerDownload download(source, window.get());
        ASSERT_TRUE(download.Start());
        download.Join();
        // The result is copied out because the download object ends with this function.
        started = download.Started();
    }

    ovAppCore app;
    std::unique_ptr<TestWebServer> server;
    std::unique_ptr<ovLogger> logger;
    SigningKey key;
    std::unique_ptr<RecordingWindow> window = std::make_unique<RecordingWindow>();
    std::string dir, marker, installer;
    bool started = false;
};

// What is published beside the installer as its .sig file. The good signature is made from the
// object path and the bytes together; OtherVersion signs the same bytes for tul/1.0.0/next, and
// BytesOnly leaves the path out.
enum class Sig { Good, OtherKey, OtherVersion, BytesOnly, Missing };

struct DownloadCase {
    const char* what;
    const char* folder;  // below the document root; the object is <folder>/1.2.3/next
    bool publish;        // the installer is there
    bool program;        // it is a program (else signed bytes that no system can run)
    Sig sig;
    bool starts;
    bool refused;        // the error box is asked for
};

TEST_F(InstallerDownloadTest, DownloadCases) {
    const DownloadCase cases[] = {
        {"signed installer", "tul", true, true, Sig::Good, true, false},
        {"signed, sent without Content-Length", "chunked", true, true, Sig::Good, true, false},
        {"signed, but no program", "tul", true, false, Sig::Good, false, true},
        {"signature of another key", "tul", true, true, Sig::OtherKey, false, true},
        {"the release key's signature of the installer offered to another version", "tul", true, true,
         Sig::OtherVersion, false, true},
        {"the release key's signature of the bytes alone", "tul", true, true, Sig::BytesOnly, false, true},
        {"no signature", "tul", true, true, Sig::Missing, false, true},
        {"GET 404", "tul", false, true, Sig::Good, false, true},
    };
    SigningKey other;
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Wipes the installer and signature of the previous row; files left over would hide the
        // 404 and the missing signature.
        fs::remove_all(server->DocRoot());
        fs::remove(marker);
        window = std::make_unique<RecordingWindow>();
        const std::string object = std::string(c.folder) + "/1.2.3/next";
        // The 0x7f bytes get a valid signature in their row, so the failure there comes from
        // starting the file.
        const std::string body = c.program ? installer : std::string(3000, '\x7f');
        if (c.publish) server->WriteDoc(object, body);
        // Missing ends up in the last branch as well, but its signature is not written.
        const std::string signature = c.sig == Sig::Good           ? key.SignInstaller(object, body)
                                      : c.sig == Sig::OtherKey     ? other.SignInstaller(object, body)
                                      : c.sig == Sig::OtherVersion ? key.SignInstaller("tul/1.0.0/next", body)
                                                                   : key.Sign(body);
        if (c.sig != Sig::Missing) server->WriteDoc(object + ".sig", signature);
        std::ofstream(dir + "/setup.exe") << "an earlier attempt";

        Run(SourceFor(server->Address(), object));
        const std::vector<int> percents = window->Percents();
        EXPECT_EQ(started, c.starts);
        EXPECT_EQ(window->Failed(), c.refused ? 1 : 0);
        // The last value is left to the checks below. Writing i + 1 < size, not i < size - 1,
        // keeps an empty list from wrapping the unsigned size.
        for (size_t i = 0; i + 1 < percents.size(); ++i) {
            EXPECT_LE(percents[i], percents[i + 1]);
            EXPECT_LE(percents[i], 99) << "100 only once started";
        }
        if (c.starts) {
            ASSERT_FALSE(percents.empty());
            EXPECT_EQ(percents.back(), 100);
            // The installer is a process of its own, so its marker can appear after Join has
            // returned.
            EXPECT_TRUE(Eventually([&] { return fs::exists(marker); })) << "the installer ran";
            EXPECT_EQ(ReadFile(dir + "/setup.exe"), installer);
            EXPECT_EQ(fs::status(dir + "/setup.exe").permissions() & fs::perms::all, fs::perms::owner_all);
        } else {
            EXPECT_TRUE(percents.empty() || percents.back() < 100);
            if (c.publish) {
                EXPECT_FALSE(fs::exists(dir + "/setup.exe")) << "a refused installer is deleted";
            } else {
                EXPECT_EQ(ReadFile(dir + "/setup.exe"), "an earlier attempt") << "only a 200 replaces it";
            }
            EXPECT_FALSE(fs::exists(marker));
        }
        if (!c.publish) {
            EXPECT_TRUE(percents.empty()) << "0 % until Cancel";
        }
    }
    EXPECT_NE(Log().find(L"download new version failed, the signature does not match the installer."), std::wstring::npos);
    EXPECT_NE(Log().find(L"download new version failed, QueryInfoStatusCode = 404."), std::wstring::npos);
}

// A body that ends before its Content-Length fails as a lost connection does: logged, no box,
// nothing started, and the partial file is not executable.
TEST_F(InstallerDownloadTest, ShortBodyStartsNothing) {
    const std::string address = TestLoopbackAddress(3);
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + installer.substr(0, 1000), false);
    ASSERT_TRUE(stub.Listening());
    Run(SourceFor(address, "tul/1.2.3/next"));
    EXPECT_FALSE(started);
    EXPECT_EQ(window->Failed(), 0);
    // back() relies on at least one percentage having been posted before the connection ended.
    EXPECT_LT(window->Percents().back(), 100);
    EXPECT_NE(Log().find(L"download new version failed, exception = "), std::wstring::npos);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(fs::status(dir + "/setup.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallerDownloadTest, CancelOnASlowTransferStartsNothing) {
    const std::string address = TestLoopbackAddress(3);
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + installer.substr(0, 1000), true);
    ASSERT_TRUE(stub.Listening());
    InstallerDownload download(SourceFor(address, "tul/1.2.3/next"), window.get());
    ASSERT_TRUE(download.Start());
    // Waiting for the first percentage makes Cancel hit a transfer in progress, and makes back()
    // below valid.
    ASSERT_TRUE(Eventually([&] { return !window->Percents().empty(); }));
    download.Cancel();
    download.Join();
    EXPECT_FALSE(download.Started());
    EXPECT_EQ(window->Failed(), 0);
    EXPECT_LT(window->Percents().back(), 100);
    EXPECT_TRUE(fs::exists(dir + "/setup.exe")) << "the partial file stays until the next download";
    EXPECT_FALSE(fs::exists(marker));
}

// The build number is the running version's, and it names the folder: build 3 asks for
// tul/1.2.3/next, which exists with a tag, build 4 asks for 1.2.4, which does not exist, and build
// 5 finds a file whose tag is switched off. With no key or no host the answer is no without a
// request.
TEST_F(InstallerDownloadTest, NewVersionCheck) {
    server->WriteDoc("tul/1.2.3/next", installer);
    server->WriteDoc("tul/1.2.5/next", installer);
    struct Case {
        const char* what;
        std::string host;
        std::wstring key;
        DWORD build;
        bool offered;
        size_t heads;  // HEAD requests seen
    };
    const std::string host = server->Address();
    const Case cases[] = {
        {"an entity tag", host, key.PublicText(), 3, true, 1},
        {"HEAD 404: the newest version runs", host, key.PublicText(), 4, false, 1},
        {"no entity tag", host, key.PublicText(), 5, false, 1},
        {"no public key: nothing asked", host, L"", 3, false, 0},
        {"no update host", "", key.PublicText(), 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->ClearAccessLog();
        EXPECT_EQ(InstallerDownload::IsNewVersionOffered(W(c.host), c.key, 1, 2, c.build), c.offered);
        const std::vector<std::string> log = server->AccessLog(c.heads);
        EXPECT_EQ(log.size(), c.heads);
        // rfind with position 0 tests the start of the line only; the check asks with HEAD and
        // does not fetch the installer.
        for (const std::string& line : log) EXPECT_EQ(line.rfind("HEAD /tul/1.2.", 0), 0u) << line;
    }
    EXPECT_NE(Log().find(L"no installer public key"), std::wstring::npos);
}

} // namespace
