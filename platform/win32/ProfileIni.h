#pragma once
// The private-profile (INI file) functions with the behaviour of the Windows ones:
// section and key names match without regard to case, blanks around names and values
// are dropped, one pair of quotation marks around a value is removed, results are cut
// to the buffer (a buffer of n characters gives at most n - 1 and a NUL).
// Files with the mark FF FE are UTF-16LE and stay so when written; other files are
// read as UTF-8 (or as Latin-1 when they are not valid UTF-8) and written back in the
// encoding they were read in (a Latin-1 file whose bytes would then read as UTF-8 becomes
// UTF-8, so that no value changes). Lines end in CR LF or LF; a line holding a NUL is
// skipped and kept as it stands. Writes go through a temporary file and a rename under a
// lock; a file that cannot be read at all is kept as "<name>.bad" before a write replaces it.
#include "platform/win32/WinTypes.h"

#include <memory>
#include <string_view>

struct IniData;

// One file read and parsed once, for many look-ups with the rules of the functions below
// (a language file: 279 keys per load).
class ProfileIniFile {
public:
    explicit ProfileIniFile(const wchar_t* path);
    // The same rules over bytes in place of a file.
    static ProfileIniFile FromBytes(std::string_view bytes);
    // GetPrivateProfileStringW on this file.
    DWORD GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText, wchar_t* buffer,
                    DWORD size) const;
    // GetPrivateProfileIntW on this file.
    UINT GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) const;
    // Whether the section holds the key (with any value, the empty one too).
    bool HasKey(const wchar_t* section, const wchar_t* key) const;

private:
    explicit ProfileIniFile(std::shared_ptr<const IniData> data) : m_data(std::move(data)) {}
    std::shared_ptr<const IniData> m_data;
};

// section null: every section name; key null: every key of the section. Both lists end
// with an extra NUL and, when cut, the result is size - 2. Otherwise the value, or the
// default (its trailing blanks dropped) when the key is missing. Returns the count copied
// without the final NUL.
DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText,
                               wchar_t* buffer, DWORD size, const wchar_t* path);

// The leading decimal number of the value (with an optional sign; 0 when there are no
// digits), or the default when the key is missing or empty.
UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* path);

// Sets the key (creating the file and the section when missing); a null value removes
// the key, a null key the whole section. A value that reading would change (blanks at its
// ends, quotation marks around it) is written inside one more pair of quotation marks, so
// it reads back as written. Names and values holding a line break (or a key
// holding "=", a section "]") are refused, so no write can add lines of its own.
BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* path);
