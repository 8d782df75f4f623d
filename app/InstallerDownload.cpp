/*
 * Asks the update host whether a newer installer exists and, on a thread of its own, downloads,
 * verifies and starts it. Run keeps a strict order: write the file, read it back, verify the
 * signature, make it executable, close it, start it. The window follows through posted messages,
 * where 100 means that the installer was started. Cancelling sets a flag that Run checks between
 * steps and that the requests check through their abort callback.
 */
#include "app/InstallerDownload.h"

#include "app/HttpEntity.h"
#include "app/InstallerSignature.h"
#include "core/base/TulLog.h"
#include "core/runtime/ovMessages.h"
#include "platform/inet/CInternetSession.h"
#include "platform/win32/Format.h"
#include "platform/win32/ProcessStarter.h"
#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr UINT kReadChunk = 260;
constexpr DWORD kConnectTimeoutMs = 10000;
// The whole file is read back for the check; no release comes near this.
constexpr std::uint64_t kMaxInstallerBytes = 256ull << 20;

// A failure of the installer file (the class library's file exception).
struct FileError {
    std::wstring text;
};

// A download that must not be started: the window shows the error box.
struct Refusal {
    std::wstring text;
};

FileError ErrnoError(const char* what) { return {text::FromUtf8(std::string(what) + ": " + std::strerror(errno))}; }

// The installer file, made anew for the owner only; closed by the destructor.
class InstallerFile {
public:
    explicit InstallerFile(const std::string& path) {
        // A missing old file is fine, while any other failure to delete stops the download. O_EXCL
        // then makes the open fail if the name exists again, so the bytes go into a file created
        // here.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw ErrnoError("delete the old installer");
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) throw ErrnoError("create the installer");
    }
    ~InstallerFile() { Close(); }
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    void Write(const char* data, size_t size) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken. An
        // interrupted call is repeated; any other failure, or no progress, is an error.
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ErrnoError("write the installer");
            data += n;
            size -= size_t(n);
        }
    }
    // prefix, then the bytes on disk, which are what will run.
    std::string ReadBack(std::string prefix) const {
        struct stat st{};
        // The size comes from the open descriptor, so it describes the file that was written even
        // if the path has since changed.
        if (::fstat(m_fd, &st) != 0) throw ErrnoError("read the installer");
        std::string bytes = std::move(prefix);
        const size_t start = bytes.size();
        bytes.resize(start + size_t(st.st_size));
        size_t got = 0;
        while (start + got < bytes.size()) {
            // pread takes its own offset and leaves the write position alone. Reading nothing
            // before the expected size means that the file has shrunk, and counts as an error.
            const ssize_t n = ::pread(m_fd, bytes.data() + start + got, bytes.size() - start - got, off_t(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ErrnoError("read the installer");
            got += size_t(n);
        }
        return bytes;
    }
    void MakeExecutable() {
        // Thrown as a Refusal rather than a FileError, so the window is told about it.
        if (::fchmod(m_fd, 0700) != 0) throw Refusal{L"the installer cannot be made executable"};
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        // Marks the descriptor as closed, so the destructor after an explicit Close does nothing.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// At most one byte more than a signature, so that a longer body is seen as wrong.
std::string ReadSignature(CHttpFile& request) {
    std::string signature(InstallerSignature::kSignatureSize + 1, '\0');
    size_t got = 0;
    while (got < signature.size()) {
        const UINT n = request.Read(signature.data() + got, UINT(signature.size() - got));
        if (n == 0) break;
        got += n;
    }
    // Cut to what arrived, so a short body keeps its true length for the check.
    signature.resize(got);
    return signature;
}

LPARAM Percent(std::uint64_t received, std::uint64_t total) {
    // 260 of 1040 bytes give 25. The full count gives 100 but is held at 99, because 100 is posted
    // only after the installer has started. The caller has received at least one byte of an
    // announced length, so total is not zero here.
    const float done = static_cast<float>(received) / static_cast<float>(total) * 100.0f;
    return std::min<LPARAM>(static_cast<LPARAM>(done), 99);
}

// The checked installer: no arguments, no shell, a session of its own, an empty environment
// and no descriptor of ours.
bool StartInstaller(const std::string& path, std::wstring& why) {
    process::Spec spec;
    spec.program = path;
    spec.environment = std::vector<std::string>{};
    const process::Child child = process::Start(spec);
    if (!child) why = text::FromUtf8(std::string("the installer cannot be started: ") + std::strerror(child.error));
    return bool(child);
}

} // namespace

std::wstring InstallerDownload::NextObject(DWORD major, DWORD minor, DWORD build) {
    // Version 1.2.3 gives "tul/1.2.3/next": the running version names the object that holds its
    // successor.
    return FormatW(L"tul/%d.%d.%d/next", major, minor, build);
}

std::wstring InstallerDownload::ReleaseNoteObject(DWORD major, DWORD minor, DWORD build) {
    return FormatW(L"tul/%d.%d.%d/releasenote.pdf", major, minor, build);
}

std::wstring InstallerDownload::ReleaseNoteUrl(const std::wstring& host, DWORD major, DWORD minor, DWORD build) {
    return FormatW(L"http://%s/%s", host, ReleaseNoteObject(major, minor, build));
}

bool InstallerDownload::IsNewVersionOffered(const std::wstring& host, const std::wstring& publicKey, DWORD major,
                                            DWORD minor, DWORD build) {
    // Without a key a download could not be verified, so the host is not even asked.
    if (publicKey.empty()) {
        TulLog(1, L"no installer public key in [Update] InstallerPublicKey, no new version is looked for");
        return false;
    }
    // No known tag is sent, so the question is just whether the object exists. A failed request,
    // or an answer without an entity tag, counts as no new version.
    return !HttpEntity::QueryEntityTag(host, NextObject(major, minor, build), 0, L"").empty();
}

InstallerDownload::InstallerDownload(Source source, MessageWindow* wnd) : m_source(std::move(source)), m_pWnd(wnd) {}

InstallerDownload::~InstallerDownload() {
    // The flag is set before the wait, which has no limit and would otherwise last as long as the
    // download. The thread works on this object, so it must end before the members go.
    Cancel();
    Join();
}

bool InstallerDownload::Start() {
    // One launch for each object: a second call returns false, even if the first one got no
    // thread.
    if (m_bLaunched) return false;
    m_bLaunched = true;
    m_thread = Win32Thread::Start([this] { return DownloadNewVerProc(this); });
    return m_thread != nullptr;
}

void InstallerDownload::Join() {
    if (m_thread) m_thread->Join(INFINITE);
    // Forgetting the thread makes a repeated Join return at once.
    m_thread.reset();
}

void InstallerDownload::Refuse(const std::wstring& why) const {
    // Serves the refusals thrown in Run. Whatever stands at the installer path is removed before
    // the window hears of the failure; the result of unlink is ignored, since a refusal can come
    // before the file was created.
    TulLog(0, L"download new version failed, %s.", why);
    ::unlink(text::ToUtf8(m_source.installerPath).c_str());
    Post(WM_INSTALLER_FAILED, 0);
}

unsigned InstallerDownload::Run() {
    CInternetSession session(L"TUL");
    session.SetConnectTimeout(kConnectTimeoutMs);
    // Both requests use this check, so the signature download can be interrupted like the
    // installer itself.
    auto stopAsked = [this] { return m_bCancel.load(); };
    try {
        auto connection = session.GetHttpConnection(m_source.host, 0, INTERNET_DEFAULT_HTTP_PORT);
        auto request = connection->OpenRequest(L"GET", m_source.object, INTERNET_FLAG_EXISTING_CONNECT);
        request->SetAbortCheck(stopAsked);
        request->SendRequest();
        // A cancelled run ends without a message, here and at the later checks.
        if (m_bCancel) return 0;
        const DWORD status = request->QueryInfoStatusCode();
        if (status != 200) {
            TulLog(0, L"download new version failed, QueryInfoStatusCode = %d.", status);
            Post(WM_INSTALLER_FAILED, 0);
            return 0;
        }
        const std::optional<std::uint64_t> total = request->QueryInfoContentLength();
        // Tested before the file is created, so an oversized announcement costs no disk space.
        if (total && *total > kMaxInstallerBytes) throw Refusal{L"the installer is too large"};

        InstallerFile file(text::ToUtf8(m_source.installerPath));
        std::uint64_t received = 0;
        char buffer[kReadChunk];
        while (!m_bCancel && (!total || received < *total)) {
            const UINT want = total ? UINT(std::min<std::uint64_t>(*total - received, kReadChunk)) : kReadChunk;
            // A body shorter than its Content-Length throws as a lost connection does.
            const UINT n = request->Read(buffer, want);
            // Without an announced length this is the normal way out of the loop; whether the body
            // really ended is decided after it.
            if (n == 0) break;
            // Counted before writing, so the file does not grow past the limit when the server
            // announces no length.
            if (received + n > kMaxInstallerBytes) throw Refusal{L"the installer is too large"};
            file.Write(buffer, n);
            received += n;
            if (total) Post(WM_INSTALLER_PROGRESS, Percent(received, *total));
        }
        if (m_bCancel) return 0;
        // A known length must be matched exactly. Without one, the request has to confirm the end
        // of the body, which tells a finished download from a broken one.
        if (total ? received != *total : !request->IsEndOfBody()) throw Refusal{L"the installer is incomplete"};

        auto sigRequest = connection->OpenRequest(L"GET", m_source.object + L".sig", INTERNET_FLAG_EXISTING_CONNECT);
        sigRequest->SetAbortCheck(stopAsked);
        sigRequest->SendRequest();
        if (m_bCancel) return 0;
        // Any other status gives an empty signature, which goes to Verify like any other, so a
        // missing signature is judged in the same place as a wrong one.
        const std::string signature = sigRequest->QueryInfoStatusCode() == 200 ? ReadSignature(*sigRequest) : "";
        if (m_bCancel) return 0;
        std::wstring why;
        // The signature covers the object's name too: an installer signed for another version
        // does not pass here.
        const std::string signedText = file.ReadBack(text::ToUtf8(m_source.object) + "\n");
        if (!InstallerSignature::Verify(m_source.publicKey, signedText, signature, why)) throw Refusal{why};
        // Execute permission comes only after the signature has passed; until then the file has
        // mode 0600.
        file.MakeExecutable();
        // Closed before the start, because Linux refuses to execute a file that is still open for
        // writing.
        file.Close();
        // The last chance to cancel; once the installer has been started it runs on independently
        // of this flag.
        if (m_bCancel) return 0;
        if (!StartInstaller(text::ToUtf8(m_source.installerPath), why)) throw Refusal{why};
        TulLog(2, L"new version installer %s started", m_source.installerPath);
        // Set before the post, so whoever handles the 100 already finds it true.
        m_bStarted = true;
        Post(WM_INSTALLER_PROGRESS, 100);
    } catch (const Refusal& e) {
        Refuse(e.text);
    } catch (const CInternetException& e) {
        // Network and file exceptions are logged without a message to the window, unlike a refusal
        // or a status other than 200.
        TulLog(0, L"download new version failed, exception = %s.", e.GetErrorMessage());
    } catch (const FileError& e) {
        TulLog(0, L"download new version failed, exception = %s.", e.text.substr(0, 259));
    }
    return 0;
}
