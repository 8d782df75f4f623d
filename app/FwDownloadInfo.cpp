/*
 * Runs each firmware download as a job with a thread of its own. StartFor copies the entry into a
 * job, marks its devices busy and starts the thread; Transfer then fetches the image into a
 * temporary file and renames it when complete. Failures inside a transfer become an error code in
 * the job and a percent of 0, which the thread posts as its last message. After that message the
 * job belongs to the window's handler. The list of running jobs, shared under one lock, is what
 * lets all of them be cancelled together.
 */
#include "app/FwDownloadInfo.h"

#include "app/FwImageTarget.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"
#include "platform/inet/CInternetSession.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "platform/win32/Win32Event.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr UINT kReadChunk = 1024;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_DISK_FULL = 112;

// Guards g_jobs. CancelAllAndWait keeps it locked while it joins, so Delete cannot free a job in
// the middle of that walk. The job threads do not take this lock, so joining them under it cannot
// deadlock.
std::mutex g_jobsLock;
std::vector<FwDownloadInfo*> g_jobs;

// A failure writing the target file.
struct FileError {
    DWORD code;
    std::wstring text;
};

// errno is copied first, because the calls that build the text may change it. For example, a full
// disk gives 112, a read-only file system gives 5, and an I/O error falls through to 29.
FileError FileErrorFromErrno(const char* what) {
    int e = errno;
    DWORD code = e == ENOSPC ? ERROR_DISK_FULL : (e == EACCES || e == EPERM || e == EROFS) ? ERROR_ACCESS_DENIED
                                                                                          : ERROR_WRITE_FAULT;
    return {code, text::FromUtf8(std::string(what) + ": " + std::strerror(e))};
}

class Transfer {
public:
    explicit Transfer(FwDownloadInfo& job) : m_job(job) {}
    // Downloads the image; the percent of the last message (100, or 0 with the job failed).
    LPARAM Run();

private:
    LPARAM Fetch(const FwImageTarget& target);
    LPARAM Receive(CHttpFile& file, const std::wstring& target, std::optional<std::uint64_t> total);
    // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFF00 and a
    // current count of 0x00000100 give 0x200, which is 512 ms.
    bool TimeUp() const { return GetTickCount() - m_job.m_nStartClock > m_job.m_nTimeLimit; }
    bool ShouldStop() const { return m_job.IsCancelled() || TimeUp(); }
    // Returns 0 so that callers can pass it straight on as the percent of the last message. The
    // code is stored before the flag, so a reader that sees the flag also finds the code.
    LPARAM Fail(DWORD error) {
        m_job.m_dwError = error;
        m_job.m_bFailed = 1;
        return 0;
    }
    void Post(LPARAM percent) {
        HWND wnd = m_job.m_pApp ? m_job.m_pApp->GetMainWnd() : AppMainWnd();
        PostMessage(wnd, WM_FW_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(&m_job), percent);
    }
    LPARAM FailLog(DWORD error, const wchar_t* what) {
        TulLog(0, L"download firmware image %s/%s failed, %s.", m_job.m_szEndpoint, m_job.m_szPath, what);
        return Fail(error);
    }

    FwDownloadInfo& m_job;
    std::uint64_t m_received = 0;
};

// Network and file exceptions end here, so the thread procedure still gets a percent to post.
// Without that the window would wait for a last message that does not come.
LPARAM Transfer::Run() {
    std::optional<FwImageTarget> target = FwImageTarget::From(m_job.m_szEndpoint, m_job.m_szFile);
    if (!target) return FailLog(FW_STATUS_ERROR, L"refused image name or endpoint");
    try {
        return Fetch(*target);
    } catch (const CInternetException& e) {
        // The job's own reasons to stop are looked at before the exception's code, so a cancelled
        // or overdue job is reported as such and not as a network error.
        if (m_job.IsCancelled()) return FailLog(ERROR_INTERNET_OPERATION_CANCELLED, L"cancelled");
        if (TimeUp()) return FailLog(FW_TIMEOUT_ERROR, L"over time");
        TulLog(0, L"download firmware image %s/%s failed, exception = %s.", m_job.m_szEndpoint, m_job.m_szPath,
               e.GetErrorMessage());
        return Fail(e.m_dwError);
    } catch (const FileError& e) {
        TulLog(0, L"download firmware image %s/%s failed, exception = %s.", m_job.m_szEndpoint, m_job.m_szPath,
               e.text);
        return Fail(e.code);
    }
}

LPARAM Transfer::Fetch(const FwImageTarget& target) {
    CInternetSession session(L"TUL", ovSiteConfig::Get().CaFile());
    // The port stands for the scheme here: FwImageTarget::From sets 443 for an https endpoint and
    // 80 for anything else.
    const bool tls = target.port == INTERNET_DEFAULT_HTTPS_PORT;
    auto connection = session.GetHttpConnection(target.host, tls ? INTERNET_FLAG_SECURE : 0, target.port);
    auto file = connection->OpenRequest(L"GET", m_job.m_szPath,
                                        tls ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT);
    // Gives the request the same stop condition as the receive loop, so cancelling and the time
    // limit also count while a network call is under way.
    file->SetAbortCheck([this] { return ShouldStop(); });
    file->SendRequest();
    DWORD status = file->QueryInfoStatusCode();
    if (status != 200) {
        TulLog(0, L"download firmware image %s/%s failed, QueryInfoStatusCode = %d.", m_job.m_szEndpoint,
               m_job.m_szPath, status);
        return Fail(FW_STATUS_ERROR);
    }
    std::optional<std::uint64_t> total = file->QueryInfoContentLength();
    // An unknown length does not compare equal to 0, so only an announced length of zero is
    // refused here.
    if (total == 0u) return FailLog(FW_STATUS_ERROR, L"empty image");
    const std::string path = text::ToUtf8(target.path);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        // Size decides: a file as long as the announced length is kept and the body is not read.
        // With another size, or when the server announces no length, the file is deleted and
        // fetched again.
        if (total && std::filesystem::file_size(path, ec) == *total && !ec) {
            TulLog(3, L"firmware = %s already has been download", target.path);
            return 100;
        }
        bool removed = std::filesystem::remove(path, ec);
        TulLog(3, L"firmware = %s delete result = %d", target.path, removed ? 1 : 0);
    }
    return Receive(*file, target.path, total);
}

LPARAM Transfer::Receive(CHttpFile& file, const std::wstring& target, std::optional<std::uint64_t> total) {
    const std::string finalPath = text::ToUtf8(target);
    // A file of this job's own: another job for the same image must not write into it.
    std::string tempPath = finalPath + ".XXXXXX.download";
    // The 9 is the length of ".download", the part after the six X characters that mkstemps must
    // leave alone. It changes with the suffix. The call writes the chosen name back into tempPath.
    const int fd = ::mkstemps(tempPath.data(), 9);
    if (fd < 0) throw FileErrorFromErrno("create");
    ::fchmod(fd, 0644);
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        // The error is captured before close and remove, since either may overwrite errno.
        FileError e = FileErrorFromErrno("create");
        ::close(fd);
        std::remove(tempPath.c_str());
        throw e;
    }
    struct Cleanup {
        // Holds a reference to the stream pointer, not a copy, so setting out to null further down
        // switches this cleanup off. Until then every exit, by return or by exception, closes and
        // deletes the temporary file.
        std::FILE*& out;
        const std::string& temp;
        ~Cleanup() {
            if (out) {
                std::fclose(out);
                std::remove(temp.c_str());
            }
        }
    } cleanup{out, tempPath};

    char buffer[kReadChunk];
    while (!ShouldStop() && (!total || m_received < *total)) {
        UINT want = total ? static_cast<UINT>(std::min<std::uint64_t>(*total - m_received, kReadChunk)) : kReadChunk;
        UINT n = file.Read(buffer, want);
        // A read of zero bytes is not taken as the end unless the request confirms it; otherwise
        // the loop tries again, and its condition still ends it on cancel or timeout.
        if (n == 0) {
            if (file.IsEndOfBody()) break;
            continue;
        }
        if (std::fwrite(buffer, 1, n, out) != n) throw FileErrorFromErrno("write");
        m_received += n;
        // 0 and 100 are the last message's: a report below 1 % shows nothing new anyway.
        const LPARAM percent = total ? static_cast<LPARAM>(m_received * 100 / *total) : 0;
        // For an image of 204800 bytes the first chunk of 1024 gives 0 and posts nothing, while
        // the second gives 1 and is posted. Later chunks may repeat a percent.
        if (percent > 0 && percent < 100) Post(percent);
    }
    // With a known length the byte count must match. Without one, the body must have reached its
    // end and held at least one byte.
    const bool complete = total ? m_received == *total : file.IsEndOfBody() && m_received > 0;
    // Completeness is tested before cancel and time, so an image whose last byte has arrived is
    // kept even if the job was cancelled at that moment.
    if (!complete) {
        if (m_job.IsCancelled()) return FailLog(ERROR_INTERNET_OPERATION_CANCELLED, L"cancelled");
        if (total && TimeUp()) {
            TulLog(0, L"download firmware image %s/%s failed, over time, remain bytes = %d", m_job.m_szEndpoint,
                   m_job.m_szPath, *total - m_received);
            return Fail(FW_TIMEOUT_ERROR);
        }
        if (TimeUp()) return FailLog(FW_TIMEOUT_ERROR, L"over time");
        return FailLog(m_received ? ERROR_INTERNET_CONNECTION_ABORTED : FW_STATUS_ERROR, L"incomplete image");
    }
    // Takes the stream away from the cleanup object, which would otherwise close it a second time.
    // From here on each failing step has to delete the temporary file itself.
    std::FILE* done = out;
    out = nullptr;
    // On disk before a device is told to fetch it.
    if (!atomicfile::CloseSynced(done)) {
        FileError e = FileErrorFromErrno("close");
        std::remove(tempPath.c_str());
        throw e;
    }
    // The image gets its final name only after it is complete and closed, so a partial download
    // does not appear under that name.
    if (!atomicfile::RenameSynced(tempPath, finalPath)) {
        FileError e = FileErrorFromErrno("rename");
        std::remove(tempPath.c_str());
        throw e;
    }
    return 100;
}
}  // namespace

FwDownloadInfo* FwDownloadInfo::Create(const FwTargetEntry& entry, ovAppCore* app) {
    auto* job = new FwDownloadInfo;
    job->m_pApp = app;
    // The time limit counts from here, so it includes marking the devices and starting the thread.
    job->m_nStartClock = GetTickCount();
    job->m_nTimeLimit = kTimeLimitMs;
    job->m_bFailed = 0;
    job->m_szEndpoint = entry.m_szEndpoint.substr(0, kTextChars);
    job->m_szPath = entry.m_szPath.substr(0, kTextChars);
    job->m_szFile = entry.m_szFile.substr(0, kTextChars);
    job->m_Devices = entry.m_Devices;
    return job;
}

void FwDownloadInfo::StartFor(std::unique_ptr<FwTargetEntry> entry, ovAppCore* app) {
    FwDownloadInfo* job = Create(*entry, app);
    // The devices are marked before the thread exists, and SendMessage returns after the window
    // has handled the message. No report of this job can therefore arrive for a device not yet
    // shown as busy.
    for (ovDevice* device : job->m_Devices) {
        device->SetBusy();
        device->ClearLiveness();
        SendMessage(app ? app->GetMainWnd() : AppMainWnd(), WM_SET_BUSY, reinterpret_cast<WPARAM>(device), 0);
    }
    // The job holds its own copies of the texts and the device pointers, so the entry can go.
    entry.reset();
    // The job is not in g_jobs in this case. The failure is posted as an ordinary last message, so
    // the window ends the job in the same way as one that ran; the handler meets a null m_hThread
    // here.
    if (!job->Start()) {
        TulLog(0, L"DownloadNewlyFwProc thread create failed");
        job->m_dwError = ERROR_INTERNET_INTERNAL_ERROR;
        job->m_bFailed = 1;
        PostMessage(app ? app->GetMainWnd() : AppMainWnd(), WM_FW_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(job), 0);
    }
}

bool FwDownloadInfo::Start() {
    // Holds the new thread back until m_hThread is set and the job is listed. Otherwise a quick
    // failure could let the window delete the job while this function still uses it. The event is
    // shared with the thread, so it lives until both sides are done with it.
    auto gate = std::make_shared<Win32Event>(true, false);
    m_hThread = Win32Thread::Start([this, gate] {
        WaitForSingleObject(gate.get(), INFINITE);
        return DownloadNewlyFwProc(this);
    });
    if (!m_hThread) return false;
    {
        std::lock_guard<std::mutex> lock(g_jobsLock);
        g_jobs.push_back(this);
    }
    gate->Set();
    return true;
}

void FwDownloadInfo::Delete(FwDownloadInfo* job) {
    if (!job) return;
    {
        std::lock_guard<std::mutex> lock(g_jobsLock);
        // Does nothing for a job whose thread could not be started, as that one was not listed.
        std::erase(g_jobs, job);
    }
    delete job;
}

void FwDownloadInfo::CancelAllAndWait() {
    std::lock_guard<std::mutex> lock(g_jobsLock);
    // Every job is told to stop before the first join, so they wind down side by side and the wait
    // is about that of the slowest, not the sum.
    for (FwDownloadInfo* job : g_jobs) job->Cancel();
    for (FwDownloadInfo* job : g_jobs)
        if (job->m_hThread) job->m_hThread->Join();
}

unsigned DownloadNewlyFwProc(FwDownloadInfo* job) {
    TulLog(2, L"start DownloadNewlyFwProc thread");
    LPARAM percent = Transfer(*job).Run();
    // The window is looked up before posting because the post must be the last use of the job:
    // once it is out, the handler may delete the job.
    HWND wnd = job->m_pApp ? job->m_pApp->GetMainWnd() : AppMainWnd();
    TulLog(2, L"stop DownloadNewlyFwProc thread");
    PostMessage(wnd, WM_FW_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(job), percent);
    return 0;
}
