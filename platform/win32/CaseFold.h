#pragma once
// Case-insensitive text, the same on every machine: letters are folded to lower case by the
// Unicode mapping of the C.UTF-8 locale, whatever locale the program runs in.
#include <string>
#include <string_view>

namespace text {

std::wstring FoldCase(std::wstring_view w);

} // namespace text
