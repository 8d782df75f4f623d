#pragma once
// __FWVERSION__: one firmware image of the catalogue, and the parse of a version text such as
// V4.80(ABCD.4) into major 4, minor 8, patch 0, build 4 and code ABCD.
#include <optional>
#include <string>
#include <string_view>

struct __FWVERSION__ {
    static constexpr size_t kCodeChars = 7, kPathChars = 127, kHwChars = 31;

    int m_nMajor = -1;
    int m_nMinor = -1;
    int m_nPatch = -1;
    int m_nBuild = -1;
    std::wstring m_szCode;
    std::wstring m_szFirmwarePath;
    std::wstring m_szReleaseNotePath;
    std::wstring m_szHwMajorVersion;

    // Fills the four numbers and the code; an empty text changes nothing.
    void ParseVersion(std::wstring_view version);

    void SetFirmwarePath(std::wstring_view path);
    void SetReleaseNotePath(std::wstring_view path);
    void SetHwMajorVersion(std::wstring_view version);
    const std::wstring& GetFirmwarePath() const { return m_szFirmwarePath; }
    const std::wstring& GetHwMajorVersion() const { return m_szHwMajorVersion; }

    // True when this image's numbers are greater than other's (major, minor, patch, build).
    bool IsNewerThan(const __FWVERSION__& other) const;

    // Decimal value of a text as the C runtime's wide atoi reads it: leading blanks, an
    // optional sign, the leading digits; 0 without digits. Clamped to the int range.
    static int DecimalValue(std::wstring_view text);
    // The first number of a hardware version text ("%d.%d", or "%d" for an image); nothing
    // when the text does not begin with a number.
    static std::optional<int> LeadingNumber(std::wstring_view text);
};
