#pragma once
// Opening a web page in the desktop's browser (the shell's "open" of an address).
#include <functional>
#include <string>
#include <string_view>

namespace shell {

// True when the page opener was started. Only http and https addresses are opened.
bool OpenPage(std::wstring_view address);

// Replaces the real opener behind OpenPage (tests record the pages instead); null restores it.
using PageOpener = std::function<bool(std::wstring_view address)>;
void SetPageOpener(PageOpener opener);

} // namespace shell
