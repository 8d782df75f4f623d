#pragma once
// Service control in the shape of the Windows service manager, over a supervisor of our own.
// Each service is a record in a state folder ($TUL_SCM_ROOT, else /var/lib/tul/services):
// <root>/<name>/service.conf holds its configuration, <root>/<name>/pid the process it runs.
// Start spawns the binary detached (own session, no shell, no inherited descriptors); stop sends
// SIGTERM and, when the process does not end, SIGKILL; the status is whether that process lives.
// Failures are reported through GetLastServiceError (a Windows system error code).
#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>

inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;

inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

struct ScHandle;
using SC_HANDLE = ScHandle*;

struct SERVICE_STATUS {
    DWORD dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD dwCurrentState = SERVICE_STOPPED;
};

struct QUERY_SERVICE_CONFIG {
    DWORD dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD dwStartType = SERVICE_DEMAND_START;
    DWORD dwErrorControl = SERVICE_ERROR_NORMAL;
    std::string binaryPath;
    std::wstring displayName;
};

// The state folder in use.
std::string ServiceStateRoot();

SC_HANDLE OpenSCManagerW(DWORD access);
SC_HANDLE OpenServiceW(SC_HANDLE manager, std::wstring_view name, DWORD access);
// binaryPath: the program to run, with no arguments and no quoting.
SC_HANDLE CreateServiceW(SC_HANDLE manager, std::wstring_view name, std::wstring_view displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const std::string& binaryPath);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL DeleteService(SC_HANDLE service);
BOOL SetServiceDescription(SC_HANDLE service, std::wstring_view description);
std::wstring GetServiceDescription(SC_HANDLE service);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIG* config);
// Changes the start type only (SERVICE_NO_CHANGE keeps it).
BOOL ChangeServiceStartType(SC_HANDLE service, DWORD startType);
BOOL StartServiceW(SC_HANDLE service);
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);

// The error code of the last failed call on this thread.
DWORD GetLastServiceError();
