#pragma once
// Opening a web page in the desktop's browser (the shell's "open" of an address): xdg-open with
// the address as its one argument. A program running as root opens it as the desktop user that
// started it with sudo (SUDO_UID, SUDO_GID), never as root; with no such user nothing opens.
#include "platform/win32/ProcessStarter.h"

#include <functional>
#include <string>
#include <string_view>

namespace shell {

// Why an address is not opened, empty when it may be: only an absolute http:// or https:// address
// with a host, without any blank or control character (so no leading "-" or blank either).
std::wstring WebAddressProblem(std::wstring_view address);
// The address as a log line may show it: control and blank characters other than the space, and
// the backslash, written as \xNN or \uNNNN.
std::wstring EscapeForLog(std::wstring_view address);

// True when the page opener was started. Only addresses without a WebAddressProblem are opened; a
// refused address or a failed start logs one line (PlatformLog).
bool OpenPage(std::wstring_view address);

// Replaces the real opener behind OpenPage (tests record the pages instead); null restores it.
using PageOpener = std::function<bool(std::wstring_view address)>;
void SetPageOpener(PageOpener opener);

// The real opener: starts program with the address as its one argument, as the desktop user
// when we run as root; that user gets a fresh environment (HOME, USER, LOGNAME, PATH and our
// DISPLAY and XAUTHORITY). A child with an error when nothing was started.
process::Child StartPageOpener(const std::string& program, const std::string& address);

} // namespace shell
