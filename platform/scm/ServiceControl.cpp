/*
 * Runs services as ordinary processes and keeps their state on disk; a handle carries little more
 * than a name. A service exists as long as its service.conf does, and it is running when its pid
 * file names a live process with the recorded start time. OpenSCManagerW comes first, since its
 * handle is needed to open or create a service; the resulting service handle then goes to the
 * other calls, and both kinds end in CloseServiceHandle. Failing calls leave a code in a
 * per-thread variable that success does not clear.
 */
#include "platform/scm/ServiceControl.h"

#include "platform/win32/ProcessStarter.h"
#include "platform/win32/TextCodec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// One type serves both kinds of handle; the flag lets each call refuse the wrong kind.
struct ScHandle {
    bool manager = false;
    std::string name; // services only
};

namespace {

// Meaningful only right after a failed call, since successful calls leave the old code in place.
thread_local DWORD t_lastError = 0;

// Together these bound a stop: up to 3000 ms after SIGTERM, then 2000 ms after SIGKILL, so a
// caller can be blocked for about 5 seconds.
constexpr int kTermWaitMs = 3000;
constexpr int kKillWaitMs = 2000;
constexpr int kPollMs = 20;

// Sets the code and returns the result in one expression. Handle callers name T explicitly,
// because a bare nullptr would deduce nullptr_t.
template <class T> T Fail(DWORD error, T result) {
    t_lastError = error;
    return result;
}

DWORD ErrnoToError(int e) {
    switch (e) {
    case ENOENT: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

// Service names become folder names: letters, digits, '_', '-' and '.', not leading with '.'.
bool ValidName(std::string_view name) {
    // With '/' outside the set and a leading '.' refused, a name is a single folder directly below
    // the root: "spool-1.a" passes, "..", "a/b" and ".x" do not.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

fs::path ServiceDir(const std::string& name) { return fs::path(ServiceStateRoot()) / name; }
fs::path ConfPath(const std::string& name) { return ServiceDir(name) / "service.conf"; }
fs::path PidPath(const std::string& name) { return ServiceDir(name) / "pid"; }

// The description is kept beside the configuration because QUERY_SERVICE_CONFIG has no field for
// it.
struct Record {
    QUERY_SERVICE_CONFIG config;
    std::wstring description;
};

// False means that the file could not be opened, which callers report as a service that does not
// exist. Keys absent from the file keep the defaults of the structures.
bool ReadRecord(const std::string& name, Record& rec) {
    std::ifstream in(ConfPath(name));
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may contain more: BinaryPath=/opt/a=b yields
        // /opt/a=b. Lines without '=' and unknown keys are skipped, and the next WriteRecord drops
        // them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "DisplayName") rec.config.displayName = text::FromUtf8(value);
        else if (key == "Description") rec.description = text::FromUtf8(value);
        else if (key == "BinaryPath") rec.config.binaryPath = value;
        else if (key == "ServiceType") rec.config.dwServiceType = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "StartType") rec.config.dwStartType = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "ErrorControl") rec.config.dwErrorControl = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    }
    return true;
}

// The record holds one value per line; a line break inside a value would make its remainder read
// as another key.
bool SingleLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

// Written to a temporary file and renamed, so a reader never sees half a record.
bool WriteRecord(const std::string& name, const Record& rec) {
    std::ostringstream out;
    out << "DisplayName=" << text::ToUtf8(rec.config.displayName) << '\n'
        << "Description=" << text::ToUtf8(rec.description) << '\n'
        << "BinaryPath=" << rec.config.binaryPath << '\n'
        << "ServiceType=" << rec.config.dwServiceType << '\n'
        << "StartType=" << rec.config.dwStartType << '\n'
        << "ErrorControl=" << rec.config.dwErrorControl << '\n';
    // The temporary file lies in the same folder, hence normally on the same file system, where
    // rename replaces the old file in one step.
    fs::path tmp = ConfPath(name);
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        // The flush brings out errors such as a full disk before the old record is replaced; the
        // block closes the file ahead of the rename.
        if (!(f << out.str()) || !f.flush()) return false;
    }
    std::error_code ec;
    fs::rename(tmp, ConfPath(name), ec);
    return !ec;
}

struct PidRecord {
    pid_t pid = 0;
    unsigned long long start = 0;
};

bool ReadPid(const std::string& name, PidRecord& rec) {
    std::ifstream in(PidPath(name));
    long long pid = 0;
    // For kill, 0 and negative numbers address process groups and 1 is the init process, so none
    // of them is accepted as a service.
    if (!(in >> pid >> rec.start) || pid <= 1) return false;
    rec.pid = static_cast<pid_t>(pid);
    return true;
}

// A process is named by its pid and its start time, so a reused pid is never taken for the
// service. Our own children are reaped by the starter; until then they show as zombies.
bool Alive(const PidRecord& rec) {
    process::Stat stat;
    if (!process::ReadStat(rec.pid, stat)) return false;
    // Example: with pid 4321 and start 100 on record, a later process 4321 started at 900 does not
    // match, and the service counts as stopped.
    return stat.startTime == rec.start && stat.state != 'Z' && stat.state != 'X';
}

bool RunningPid(const std::string& name, PidRecord& rec) { return ReadPid(name, rec) && Alive(rec); }

bool WaitGone(const PidRecord& rec, int ms) {
    for (int waited = 0; waited < ms; waited += kPollMs) {
        if (!Alive(rec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // One last look after the final sleep, so a process that ended during it still counts as gone.
    return !Alive(rec);
}

bool StopProcess(const PidRecord& rec) {
    // ESRCH means that the process has already ended, which the wait confirms at once. Other
    // errors, such as missing permission, give up without waiting.
    if (kill(rec.pid, SIGTERM) != 0 && errno != ESRCH) return false;
    if (WaitGone(rec, kTermWaitMs)) return true;
    // The result is not needed: the wait that follows decides whether the process is gone.
    kill(rec.pid, SIGKILL);
    return WaitGone(rec, kKillWaitMs);
}

// Own session, no shell, an empty environment, output to the record's log.
process::Child Spawn(const std::string& binary, const fs::path& logPath) {
    process::Spec spec;
    spec.program = binary;
    spec.environment.emplace();
    spec.outputPath = logPath.string();
    return process::Start(spec);
}

// Writes "pid start" in the order ReadPid expects, replacing the file by rename as WriteRecord
// does.
bool WritePid(const std::string& name, const PidRecord& rec) {
    fs::path tmp = PidPath(name);
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        if (!(f << rec.pid << ' ' << rec.start << '\n') || !f.flush()) return false;
    }
    std::error_code ec;
    fs::rename(tmp, PidPath(name), ec);
    return !ec;
}

// Passes a service handle through; a null or manager handle gives null with the error already set,
// so callers can simply return.
ScHandle* CheckService(SC_HANDLE h) {
    if (!h || h->manager) return Fail<ScHandle*>(ERROR_INVALID_HANDLE, nullptr);
    return h;
}

// The configuration file decides, not the folder: a folder without service.conf counts as no
// service.
bool ServiceGone(const std::string& name) { return !fs::exists(ConfPath(name)); }

} // namespace

std::string ServiceStateRoot() {
    const char* root = std::getenv("TUL_SCM_ROOT");
    // An empty variable is treated like an unset one.
    return root && *root ? root : "/var/lib/tul/services";
}

DWORD GetLastServiceError() { return t_lastError; }

SC_HANDLE OpenSCManagerW(DWORD) {
    std::error_code ec;
    fs::path root = ServiceStateRoot();
    fs::create_directories(root, ec);
    // Creating and entering service folders needs write and search permission on the root, so a
    // lack of either is reported here and not at a later call.
    if (ec || access(root.c_str(), R_OK | W_OK | X_OK) != 0) return Fail<SC_HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    auto* h = new ScHandle;
    h->manager = true;
    return h;
}

// The access argument is ignored. The name is validated before it becomes part of a path.
SC_HANDLE OpenServiceW(SC_HANDLE manager, std::wstring_view name, DWORD) {
    if (!manager || !manager->manager) return Fail<SC_HANDLE>(ERROR_INVALID_HANDLE, nullptr);
    std::string n = text::ToUtf8(name);
    if (!ValidName(n)) return Fail<SC_HANDLE>(ERROR_INVALID_NAME, nullptr);
    if (ServiceGone(n)) return Fail<SC_HANDLE>(ERROR_SERVICE_DOES_NOT_EXIST, nullptr);
    auto* h = new ScHandle;
    h->name = n;
    return h;
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, std::wstring_view name, std::wstring_view displayName, DWORD,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const std::string& binaryPath) {
    if (!manager || !manager->manager) return Fail<SC_HANDLE>(ERROR_INVALID_HANDLE, nullptr);
    std::string n = text::ToUtf8(name);
    if (!ValidName(n)) return Fail<SC_HANDLE>(ERROR_INVALID_NAME, nullptr);
    // SERVICE_DISABLED (4) is the highest start type, so SERVICE_NO_CHANGE is refused here. The
    // path must be absolute, and the empty test has to precede front().
    if (startType > SERVICE_DISABLED || binaryPath.empty() || binaryPath.front() != '/' ||
        !SingleLine(binaryPath) || !SingleLine(text::ToUtf8(displayName)))
        return Fail<SC_HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
    std::error_code ec;
    // create_directory returns false without an error when the folder is already there. With a
    // service.conf inside, the service exists; without one, the leftover folder is taken over.
    if (!fs::create_directory(ServiceDir(n), ec)) {
        if (!ec && !ServiceGone(n)) return Fail<SC_HANDLE>(ERROR_SERVICE_EXISTS, nullptr);
        if (ec) return Fail<SC_HANDLE>(ErrnoToError(ec.value()), nullptr);
    }
    Record rec;
    rec.config.displayName = displayName;
    rec.config.binaryPath = binaryPath;
    rec.config.dwServiceType = serviceType;
    rec.config.dwStartType = startType;
    rec.config.dwErrorControl = errorControl;
    // After a failed first write the folder has no service.conf, so the service still counts as
    // absent and can be created again.
    if (!WriteRecord(n, rec)) return Fail<SC_HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    auto* h = new ScHandle;
    h->name = n;
    return h;
}

// Frees the handle alone; the record and a running process are untouched.
BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (!handle) return Fail(ERROR_INVALID_HANDLE, FALSE);
    delete handle;
    return TRUE;
}

// Removes the whole folder, with configuration, pid file and output log. The handle still has to
// be closed, and start, stop or status calls on it now fail with ERROR_SERVICE_DOES_NOT_EXIST.
BOOL DeleteService(SC_HANDLE service) {
    if (!CheckService(service)) return FALSE;
    if (ServiceGone(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    std::error_code ec;
    fs::remove_all(ServiceDir(service->name), ec);
    return ec ? Fail(ErrnoToError(ec.value()), FALSE) : TRUE;
}

BOOL SetServiceDescription(SC_HANDLE service, std::wstring_view description) {
    Record rec;
    if (!CheckService(service)) return FALSE;
    if (!SingleLine(text::ToUtf8(description))) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // WriteRecord replaces the whole file, so the current record is read first to keep the other
    // fields.
    if (!ReadRecord(service->name, rec)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    rec.description = description;
    return WriteRecord(service->name, rec) ? TRUE : Fail(ERROR_ACCESS_DENIED, FALSE);
}

// An empty result can mean a failed lookup as well as a service without description.
std::wstring GetServiceDescription(SC_HANDLE service) {
    Record rec;
    if (!CheckService(service) || !ReadRecord(service->name, rec)) return {};
    return rec.description;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    // A bad handle is reported as ERROR_INVALID_PARAMETER here, overriding the code set by
    // CheckService.
    if (!CheckService(service) || !status) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (ServiceGone(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    PidRecord pid;
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Derived from the process at the moment of the call, so a service that ended by itself shows
    // as stopped; the pending states are not used.
    status->dwCurrentState = RunningPid(service->name, pid) ? SERVICE_RUNNING : SERVICE_STOPPED;
    return TRUE;
}

BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIG* config) {
    Record rec;
    if (!CheckService(service) || !config) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!ReadRecord(service->name, rec)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    *config = rec.config;
    return TRUE;
}

BOOL ChangeServiceStartType(SC_HANDLE service, DWORD startType) {
    Record rec;
    if (!CheckService(service)) return FALSE;
    // SERVICE_NO_CHANGE is 0xFFFFFFFF and would fail the range test, so it is excepted first.
    if (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!ReadRecord(service->name, rec)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    // Placed after the read, so a missing service is reported even when nothing is to change.
    if (startType == SERVICE_NO_CHANGE) return TRUE;
    rec.config.dwStartType = startType;
    return WriteRecord(service->name, rec) ? TRUE : Fail(ERROR_ACCESS_DENIED, FALSE);
}

BOOL StartServiceW(SC_HANDLE service) {
    Record rec;
    if (!CheckService(service)) return FALSE;
    if (!ReadRecord(service->name, rec)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    if (rec.config.dwStartType == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED, FALSE);
    PidRecord pid;
    // A pid file left by an ended process does not block a start; WritePid replaces it below.
    if (RunningPid(service->name, pid)) return Fail(ERROR_SERVICE_ALREADY_RUNNING, FALSE);
    process::Child child = Spawn(rec.config.binaryPath, ServiceDir(service->name) / "output.log");
    if (!child) return Fail(ErrnoToError(child.error), FALSE);
    // Alive compares start times, so a pid recorded without one could not be recognized later;
    // this counts as a failed start.
    if (child.startTime == 0) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT, FALSE);
    pid.pid = child.pid;
    pid.start = child.startTime;
    if (!WritePid(service->name, pid)) {
        // Without its pid file the process would show as stopped and could not be controlled, so
        // it is ended again.
        StopProcess(pid);
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    if (!CheckService(service)) return FALSE;
    if (ServiceGone(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    PidRecord pid;
    bool running = RunningPid(service->name, pid);
    // There is no paused state to leave: continue merely confirms that the process is running.
    if (control == SERVICE_CONTROL_CONTINUE) {
        if (!running) return Fail(ERROR_SERVICE_NOT_ACTIVE, FALSE);
        if (status) status->dwCurrentState = SERVICE_RUNNING;
        return TRUE;
    }
    if (control != SERVICE_CONTROL_STOP) return Fail(ERROR_INVALID_SERVICE_CONTROL, FALSE);
    if (!running) return Fail(ERROR_SERVICE_NOT_ACTIVE, FALSE);
    // Reached when a signal was refused or the process outlived both waits; the pid file stays, so
    // the service still shows as running while the process lives.
    if (!StopProcess(pid)) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT, FALSE);
    std::error_code ec;
    // A failed removal is ignored, because Alive rejects the ended process anyway.
    fs::remove(PidPath(service->name), ec);
    if (status) status->dwCurrentState = SERVICE_STOPPED;
    return TRUE;
}
