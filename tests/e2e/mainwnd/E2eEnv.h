#pragma once
// The network environment of the window's end-to-end run, from code that sees no window headers
// (they name POSITION differently): the adapter opened as the program opens it, the TFTP
// service as the application starts and stops it.
#include "platform/win32/WinTypes.h"

#include <string>

class ovEnv;

namespace e2ewnd {

// Every adapter opened, the one of that description selected, the frames sent through it.
ovEnv* OpenEnv(const std::wstring& adapter, const std::wstring& dataFolder);
void CloseEnv(ovEnv* env);
BOOL PortInUse(ovEnv* env);
// Stops a running service, registers a missing one, starts it; the start's result.
DWORD RestartTftp(ovEnv* env);
void StopTftp(ovEnv* env);

} // namespace e2ewnd
