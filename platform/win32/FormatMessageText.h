#pragma once
// FormatMessage-style inserts: %1 .. %99 (optionally %1!d! with a printf directive
// between the marks), %% a percent sign, %n a line break, %. a full stop, %0 ends the text.
// An insert without an argument renders as written.
#include "platform/win32/Format.h"

namespace fmtw {
std::wstring FormatMessageArgs(std::wstring_view fmt, const std::vector<Arg>& args);
}

template <class... A> std::wstring FormatMessageW(std::wstring_view fmt, const A&... a) {
    return fmtw::FormatMessageArgs(fmt, std::vector<fmtw::Arg>{fmtw::MakeArg(a)...});
}
