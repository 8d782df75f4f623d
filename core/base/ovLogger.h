#pragma once
// The program's diagnostic log: one UTF-16LE file, one line per call, rotated to ".bak".
#include "platform/win32/Format.h"
#include "platform/win32/WinTypes.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

class ovLogger {
public:
    static constexpr DWORD kStampYear = 0x1, kStampDate = 0x2, kStampTime = 0x4, kStampMillis = 0x8;
    static constexpr size_t kMaxMessage = 1020;

    ovLogger(DWORD enableFlags, std::wstring path, DWORD stampFlags, DWORD maxSize);
    virtual ~ovLogger();
    ovLogger(const ovLogger&) = delete;
    ovLogger& operator=(const ovLogger&) = delete;

    // Formats like the wide printf family and appends one line.
    template <class... A> void Log(BYTE level, std::wstring_view format, const A&... args) {
        if (format.empty()) return;
        LogMessage(level, FormatW(format, args...));
    }
    void LogMessage(BYTE level, std::wstring message);

    virtual int Open(const std::wstring& path);
    virtual void FormatLine(std::wstring& out, BYTE level, std::wstring_view message);

    const std::wstring& Path() const { return m_path; }

private:
    void Rotate();

    DWORD m_stampFlags;
    std::FILE* m_file = nullptr;
    DWORD m_size = 0;
    DWORD m_maxSize;
    std::recursive_mutex m_lock;
    std::wstring m_path;
};
