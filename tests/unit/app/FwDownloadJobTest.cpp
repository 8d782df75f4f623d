/*
 * Runs real firmware downloads from local servers into a temporary data folder and checks
 * progress, error codes and what is left on disk. A job works in its own thread and reports
 * through the main window, here a recorder that remembers the percentages and wakes the test at
 * the last message. The test then joins the thread, reads the result and deletes the job, in that
 * order. One server delivers whole images; a stub that sends too few bytes serves the timeout,
 * abort, cancel and concurrency tests. The choice of host, port and file name is tested on its
 * own.
 */
#include "app/FwDownloadInfo.h"
#include "app/FwImageTarget.h"
#include "app/CTULExecCore.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"
#include "platform/inet/CInternetException.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/fixtures/web/StubHttpServer.h"
#include "tests/fixtures/web/TestSiteConfig.h"
#include "tests/fixtures/web/TestWebServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The main window as the job sees it: records the progress messages of one job.
class RecordingWindow : public MessageWindow {
public:
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> l(m_lock);
        if (msg != WM_FW_DOWNLOAD_PROGRESS) return false;
        auto* job = reinterpret_cast<FwDownloadInfo*>(wParam);
        m_job = job;
        m_percents.push_back(static_cast<int>(lParam));
        // A job ends with 100 or with its failure flag set. The flag is read while the message is
        // handled, so the job must set it before it posts; a plain 0 without the flag would not
        // end the wait.
        m_final = lParam == 100 || job->m_bFailed;
        m_cv.notify_all();
        return true;
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM) override {
        std::lock_guard<std::mutex> l(m_lock);
        // Sent and not posted, so the entry is in the list by the time the sender goes on.
        if (msg == WM_SET_BUSY) m_busy.push_back(reinterpret_cast<ovDevice*>(wParam));
        return 0;
    }
    FwDownloadInfo* Job() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_job;
    }
    std::vector<ovDevice*> Busy() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_busy;
    }
    // Waits for the job's last message (guarded against a hang, not a timing check).
    std::vector<int> WaitFinal() {
        std::unique_lock<std::mutex> l(m_lock);
        // The condition is also checked before waiting, so a message that came earlier is not
        // missed. After 60 seconds the percentages so far are returned, and the caller's
        // comparison fails instead of the test hanging.
        m_cv.wait_for(l, std::chrono::seconds(60), [&] { return m_final; });
        return m_percents;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<int> m_percents;
    std::vector<ovDevice*> m_busy;
    FwDownloadInfo* m_job = nullptr;
    bool m_final = false;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The alphabet repeats every 26 bytes, so a lost or doubled block of 1024 shifts the letters after
// it and shows in the comparison.
std::string Image(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

class DownloadJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for ports 80 and 443";
        // The filter swaps zz for zz and so leaves the body as it is, but a filtered answer goes
        // out without Content-Length. That gives /plain/ a download of unknown size.
        server = std::make_unique<TestWebServer>("location /plain/ { sub_filter_types *; sub_filter 'zz' 'zz'; }\n");
        ASSERT_TRUE(server->Running()) << server->Error();
        server->WriteDoc("img/fw.bin", Image(2500));
        server->WriteDoc("plain/fw.bin", Image(2500));
        UseTestSiteConfig(server->Dir(), "CaFile=" + server->CaFile());
        // Set before the data folder is asked for, so that images land under the server's
        // temporary folder.
        setenv("XDG_DATA_HOME", (server->Dir() + "/data").c_str(), 1);
        folder = text::ToUtf8(CTULExecCore::GetDataFolder());
        fs::create_directories(folder);
        app.SetMainWnd(&window);
    }
    void TearDown() override {
        // A test may have installed a clock source that refers to its own local stub, which is
        // gone by now.
        tick::ResetSource();
        app.SetMainWnd(nullptr);
    }
    FwDownloadInfo* Start(const std::string& endpoint, const std::string& path, const std::string& file) {
        FwTargetEntry entry;
        entry.m_szEndpoint = text::FromUtf8(endpoint);
        entry.m_szPath = text::FromUtf8(path);
        entry.m_szFile = text::FromUtf8(file);
        // The entry is a local of this helper and ends with it, while the job runs on; the job has
        // to work on copies.
        FwDownloadInfo* job = FwDownloadInfo::Create(entry, &app);
        EXPECT_TRUE(job->Start());
        return job;
    }
    // Waits for the last message, joins the thread and frees the job as the main window does.
    struct Outcome {
        std::vector<int> percents;
        DWORD failed, error;
    };
    // The last message comes while the thread is still running, so it is joined before the fields
    // are read and the job is deleted. The job must not be used afterwards.
    Outcome Finish(FwDownloadInfo* job) {
        Outcome o{window.WaitFinal(), 0, 0};
        job->m_hThread->Join();
        o.failed = job->m_bFailed;
        o.error = job->m_dwError;
        FwDownloadInfo::Delete(job);
        return o;
    }

    ovAppCore app;
    RecordingWindow window;
    std::unique_ptr<TestWebServer> server;
    std::string folder;
};

struct JobCase {
    const char* what;
    const char* scheme;   // endpoint prefix
    const char* path;
    const char* file;
    std::string existing;  // content of the target before the job; "-" none
    std::vector<int> percents;
    DWORD failed, error;
    std::string after;     // content of the target afterwards; "-" none
    std::vector<std::string> requests;
};

// The file is read in blocks of 1024 bytes and the percentage is cut, not rounded: 1024 of 2500 is
// 40, 2048 is 81, then 100. Without a length there is nothing to divide by, so 100 is the single
// message. A failure reports 0.
TEST_F(DownloadJobTest, DownloadCases) {
    const std::string image = Image(2500);
    // In the case of equal size the old file is filled with q and stays so: the size alone
    // decides, and the GET serves to learn it. The two refused names must fail before any request
    // is sent, hence their empty lists.
    const std::vector<JobCase> cases = {
        {"2500 bytes over https", "https://", "img/fw.bin", "fw.bin", "-", {40, 81, 100}, 0, 0, image,
         {"GET /img/fw.bin \"-\" 200"}},
        {"scheme in any case, plain http", "HTTP://", "img/fw.bin", "fw.bin", "-", {40, 81, 100}, 0, 0, image,
         {"GET /img/fw.bin \"-\" 200"}},
        {"same size already there: no transfer", "HTTPS://", "img/fw.bin", "fw.bin", std::string(2500, 'q'), {100},
         0, 0, std::string(2500, 'q'), {"GET /img/fw.bin \"-\" 200"}},
        {"other size is fetched again", "https://", "img/fw.bin", "fw.bin", "short", {40, 81, 100}, 0, 0, image,
         {"GET /img/fw.bin \"-\" 200"}},
        {"404", "https://", "img/none.bin", "none.bin", "-", {0}, 1, FW_STATUS_ERROR, "-",
         {"GET /img/none.bin \"-\" 404"}},
        {"no Content-Length: read to the end", "https://", "plain/fw.bin", "fw.bin", "-", {100}, 0, 0, image,
         {"GET /plain/fw.bin \"-\" 200"}},
        {"refused file name", "https://", "img/fw.bin", "..", "-", {0}, 1, FW_STATUS_ERROR, "-", {}},
        {"catalogue file name refused", "https://", "img/fw.bin", "x/firmware.xml", "-", {0}, 1, FW_STATUS_ERROR,
         "-", {}},
    };
    for (const auto& c : cases) {
        // A refused name has no target of its own, so fw.bin is watched instead, to show that the
        // job did not fall back to some usable name.
        const std::string name = FwImageTarget::IsUsableFileName(fs::path(c.file).filename().wstring())
                                     ? fs::path(c.file).filename().string()
                                     : "fw.bin";
        const fs::path target = fs::path(folder) / name;
        fs::remove(target);
        if (c.existing != "-") std::ofstream(target, std::ios::binary) << c.existing;
        server->ClearAccessLog();
        // A new recorder for each case, installed before the job starts, so that percentages and
        // the end flag of the previous case cannot leak in.
        RecordingWindow fresh;
        app.SetMainWnd(&fresh);
        FwDownloadInfo* job = Start(c.scheme + server->Address(), c.path, c.file);
        std::vector<int> percents = fresh.WaitFinal();
        job->m_hThread->Join();
        EXPECT_EQ(percents, c.percents) << c.what;
        EXPECT_EQ(job->m_bFailed.load(), c.failed) << c.what;
        EXPECT_EQ(job->m_dwError.load(), c.error) << c.what;
        FwDownloadInfo::Delete(job);
        if (c.after == "-") {
            EXPECT_FALSE(fs::exists(target)) << c.what;
            // The job must not put an image in the place of the catalogue, which lies in the same
            // folder.
            EXPECT_FALSE(fs::exists(fs::path(folder) / "firmware.xml")) << c.what;
        } else {
            EXPECT_EQ(ReadFile(target), c.after) << c.what;
        }
        // Success renames the unfinished file and failure removes it, so it is gone in both cases.
        EXPECT_FALSE(fs::exists(target.string() + ".download")) << c.what;
        EXPECT_EQ(server->AccessLog(c.requests.size()), c.requests) << c.what;
    }
}

TEST_F(DownloadJobTest, StartTakesTheDevicesAndCopiesTheEntry) {
    const BYTE mac1[6] = {0, 1, 2, 3, 4, 5}, mac2[6] = {0, 1, 2, 3, 4, 6};
    ovDevice d1(mac1, mac1), d2(mac2, mac2);
    // Both begin alive, so that the grey state checked below can come only from the start of the
    // job.
    d1.MarkAlive();
    d2.MarkAlive();
    auto entry = std::make_unique<FwTargetEntry>();
    entry->m_Devices = {&d1, &d2};
    entry->m_szEndpoint = text::FromUtf8("https://" + server->Address());
    entry->m_szPath = L"img/fw.bin";
    entry->m_szFile = L"fw.bin";
    // The entry is handed over and the test keeps no copy; the device list must be found in the
    // job itself afterwards.
    FwDownloadInfo::StartFor(std::move(entry), &app);
    // Checked without waiting, since the devices have to be taken before StartFor returns.
    EXPECT_EQ(window.Busy(), (std::vector<ovDevice*>{&d1, &d2})) << "WM_SET_BUSY per device, in list order";
    for (ovDevice* d : {&d1, &d2}) {
        EXPECT_TRUE(d->IsBusy());
        EXPECT_TRUE(d->IsGrayedOut());
    }
    EXPECT_EQ(window.WaitFinal(), (std::vector<int>{40, 81, 100}));
    FwDownloadInfo* job = window.Job();
    job->m_hThread->Join();
    EXPECT_EQ(job->m_Devices, (std::vector<ovDevice*>{&d1, &d2}));
    FwDownloadInfo::Delete(job);

    FwTargetEntry longEntry;
    longEntry.m_szEndpoint = std::wstring(300, L'e');
    longEntry.m_szPath = std::wstring(300, L'p');
    longEntry.m_szFile = std::wstring(300, L'f');
    // Never started, so there is no thread to join and a plain delete is enough. Texts of 300
    // characters are cut to 259.
    std::unique_ptr<FwDownloadInfo> cut(FwDownloadInfo::Create(longEntry, &app));
    EXPECT_EQ(cut->m_szEndpoint.size(), 259u);
    EXPECT_EQ(cut->m_szPath.size(), 259u);
    EXPECT_EQ(cut->m_szFile.size(), 259u);
    EXPECT_EQ(cut->m_nTimeLimit, 600000u);
}

TEST_F(DownloadJobTest, StalledServerEndsWithTimeLimit) {
    const std::string address = TestLoopbackAddress(2);
    // Promises 2500 bytes, sends 1000 and then keeps the connection open, so the job waits for
    // data that never comes.
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + Image(1000), true);
    ASSERT_TRUE(stub.Listening());
    // The real tick is read before the source is replaced, so that the job's clock begins at a
    // likely value.
    const std::uint64_t base = GetTickCount64();
    // Ten minutes pass once the server has answered.
    tick::SetSource([&stub, base] { return base + (stub.Requests() > 0 ? 700000u : 0u); });
    Outcome o = Finish(Start("http://" + address, "img/fw.bin", "fw.bin"));
    ASSERT_FALSE(o.percents.empty());
    // The failure message says 0 again, even if a progress value was posted before it.
    EXPECT_EQ(o.percents.back(), 0);
    EXPECT_EQ(o.failed, 1u);
    EXPECT_EQ(o.error, FW_TIMEOUT_ERROR);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "fw.bin")) << "no partial image under the image's name";
    EXPECT_FALSE(fs::exists(fs::path(folder) / "fw.bin.download"));
}

TEST_F(DownloadJobTest, ShortBodyEndsWhenConnectionEnds) {
    const std::string address = TestLoopbackAddress(1);
    // The same short answer, but the connection is closed after it. The job must not take the end
    // of the data for the end of the image, since 1500 of the announced bytes are missing.
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + Image(1000), false);
    ASSERT_TRUE(stub.Listening());
    Outcome o = Finish(Start("http://" + address, "img/fw.bin", "fw.bin"));
    EXPECT_EQ(o.percents.back(), 0);
    EXPECT_EQ(o.failed, 1u);
    EXPECT_EQ(o.error, ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "fw.bin"));
}

TEST_F(DownloadJobTest, CancelEndsRunningJobs) {
    const std::string address = TestLoopbackAddress(2);
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + Image(1000), true);
    ASSERT_TRUE(stub.Listening());
    FwDownloadInfo* job = Start("http://" + address, "img/fw.bin", "fw.bin");
    while (stub.Requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Called once the stub has seen the request, so the job is really in its transfer. The call
    // waits for the thread but does not free the job, which is why Finish still follows.
    FwDownloadInfo::CancelAllAndWait();
    EXPECT_EQ(job->m_hThread->ExitCode(), 0u) << "the thread has ended";
    Outcome o = Finish(job);
    EXPECT_EQ(o.percents.back(), 0);
    EXPECT_EQ(o.error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "fw.bin"));
}

// A second job for the same image must not share the first one's unfinished file.
TEST_F(DownloadJobTest, ConcurrentJobsForOneImageKeepTheImageWhole) {
    const std::string address = TestLoopbackAddress(2);
    // Capital X does not occur in the real image, so a single byte from this job in the finished
    // file would show.
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + std::string(1000, 'X'), true);
    ASSERT_TRUE(stub.Listening());
    // The dot at the end of the prefix leaves out fw.bin itself and finds the unfinished files
    // beside it. With the error code, a folder that cannot be opened counts as empty instead of
    // throwing.
    auto partial = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().starts_with("fw.bin.")) return true;
        return false;
    };
    // The slow job must have its unfinished file on disk before the fast one starts, or the two
    // would not overlap.
    FwDownloadInfo* slow = Start("http://" + address, "img/fw.bin", "fw.bin");
    while (!partial()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FwDownloadInfo* fast = Start("https://" + server->Address(), "img/fw.bin", "fw.bin");
    // The slow job is stalled and posts no last message of its own yet, so this end belongs to the
    // fast one.
    EXPECT_EQ(window.WaitFinal().back(), 100);
    fast->m_hThread->Join();
    // Cancelled only after the fast job has put its image in place: the clean-up may remove the
    // slow job's own file and must leave fw.bin alone.
    slow->Cancel();
    slow->m_hThread->Join();
    EXPECT_EQ(slow->m_dwError.load(), ERROR_INTERNET_OPERATION_CANCELLED);
    FwDownloadInfo::Delete(fast);
    FwDownloadInfo::Delete(slow);
    EXPECT_EQ(ReadFile(fs::path(folder) / "fw.bin"), Image(2500));
    EXPECT_FALSE(partial()) << "no unfinished file left behind";
}

// The scheme, in any case, chooses port 443 or 80, and the rest of the endpoint is the host, which
// may be empty. Of the file only the last part after a slash is used, so a/b/fw.bin becomes
// fw.bin. Nothing is returned for an empty name, dots, backslashes, control characters, or names
// such as TUL.INI, setup.exe, language and the .download ending.
TEST(FwImageTarget, EndpointAndFileName) {
    setenv("XDG_DATA_HOME", "/tmp/tul-target-test", 1);
    const std::wstring folder = CTULExecCore::GetDataFolder();
    struct Case {
        const wchar_t *endpoint, *file, *host;
        WORD port;
        const wchar_t* name;  // null: refused
    };
    const Case cases[] = {
        {L"https://img.example", L"fw.bin", L"img.example", 443, L"fw.bin"},
        {L"http://img.example", L"a/b/fw.bin", L"img.example", 80, L"fw.bin"},
        {L"HtTpS://img.example", L"fw.bin", L"img.example", 443, L"fw.bin"},
        {L"https://", L"fw.bin", L"", 443, L"fw.bin"},
        {L"https://img.example", L"", nullptr, 0, nullptr},
        {L"https://img.example", L"dir/", nullptr, 0, nullptr},
        {L"https://img.example", L".", nullptr, 0, nullptr},
        {L"https://img.example", L"a/..", nullptr, 0, nullptr},
        {L"https://img.example", L"..\\..\\etc\\passwd", nullptr, 0, nullptr},
        {L"https://img.example", L"fw\x01.bin", nullptr, 0, nullptr},
        {L"https://img.example", L"TUL.INI", nullptr, 0, nullptr},
        {L"https://img.example", L"setup.exe", nullptr, 0, nullptr},
        {L"https://img.example", L"language", nullptr, 0, nullptr},
        {L"https://img.example", L"fw.bin.download", nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto t = FwImageTarget::From(c.endpoint, c.file);
        // Must stop the test on a mismatch: the lines below use the target and the expected name,
        // and one of the two would be missing.
        ASSERT_EQ(t.has_value(), c.name != nullptr) << text::ToUtf8(c.file);
        if (!t) continue;
        EXPECT_EQ(t->host, c.host);
        EXPECT_EQ(t->port, c.port);
        EXPECT_EQ(t->path, folder + L"/" + c.name);
    }
}

}  // namespace
