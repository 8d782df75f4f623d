/*
 * Reads text lines from one C stream or writes them to a temporary file that takes the target's
 * place on Close. A non-empty m_target marks the writing mode. Write errors are collected in
 * m_bWriteFailed, and Close is where they decide between renaming and discarding, so Committed has
 * a meaning only after Close.
 */
#include "app/CFHandle.h"

#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"

#include <cstdlib>
#include <unistd.h>

void CFHandle::Close() {
    // A second Close ends here and leaves the result in Committed as it was.
    if (!m_fp) return;
    // A written file is on disk before it takes the target's place.
    const bool closed = m_target.empty() ? std::fclose(m_fp) == 0 : atomicfile::CloseSynced(m_fp);
    m_fp = nullptr;
    if (m_target.empty()) return;
    // The rename is tried only if closing and all writes succeeded; otherwise the temporary file
    // is deleted below.
    m_bCommitted = closed && !m_bWriteFailed && atomicfile::RenameSynced(m_temp, m_target);
    if (!m_bCommitted) ::unlink(m_temp.c_str());
    m_target.clear();
    m_temp.clear();
}

void CFHandle::Attach(FILE* fp) {
    Close();
    m_fp = fp;
}

BOOL CFHandle::OpenRead(const std::wstring& path) {
    Close();
    m_fp = std::fopen(text::ToUtf8(path).c_str(), "rb");
    return IsOpen();
}

BOOL CFHandle::OpenWriteUnicode(const std::wstring& path) {
    Close();
    m_bCommitted = false;
    m_bWriteFailed = false;
    std::string target = text::ToUtf8(path);
    // The temporary file lies in the target's own folder, because a rename can't cross file
    // systems.
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return FALSE;
    m_fp = ::fdopen(fd, "wb");
    if (!m_fp) {
        ::close(fd);
        ::unlink(temp.c_str());
        return FALSE;
    }
    m_target = target;
    m_temp = temp;
    // UTF-16 little-endian with its mark.
    if (std::fwrite("\xFF\xFE", 1, 2, m_fp) != 2) m_bWriteFailed = true;
    return TRUE;
}

BOOL CFHandle::ReadLine(CString& line) {
    line.Empty();
    if (!m_fp || std::feof(m_fp)) return FALSE;
    std::string bytes;
    bytes.reserve(520);
    int c = 0;
    // A longer line comes in pieces: 600 bytes arrive as 520 and then 80 from the next call.
    while (bytes.size() < 520 && (c = std::fgetc(m_fp)) != EOF) {
        bytes.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (bytes.empty()) return FALSE;
    // Text mode: a CR LF line end arrives as LF.
    if (bytes.size() >= 2 && bytes[bytes.size() - 1] == '\n' && bytes[bytes.size() - 2] == '\r') bytes.erase(bytes.size() - 2, 1);
    std::wstring w = text::FromUtf8(bytes);
    if (!w.empty() && w.back() == L'\n') w.pop_back();
    if (!w.empty() && w.front() == 0xFEFF) w.erase(0, 1);
    CString s(w);
    // "a  = b" with two blanks becomes "a =b" here and "a=b" in the next step.
    s.Replace(L" = ", L"=");
    s.Replace(L" =", L"=");
    s.Replace(L"= ", L"=");
    line = s;
    return TRUE;
}

// Returns 0 in every case; a caller sees from the list whether something was read.
int CFHandle::ReadAll(CStringList* lines) {
    CString line;
    while (lines && ReadLine(line)) lines->AddTail(line);
    return 0;
}

BOOL CFHandle::WriteLine(const CString& text) {
    if (!m_fp) return FALSE;
    std::string bytes = text::ToUtf16Le(text.str() + L"\r\n");
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_fp) != bytes.size()) {
        m_bWriteFailed = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CFHandle::WriteAll(const CStringList* lines) {
    BOOL result = FALSE;
    if (!lines) return FALSE;
    // The result is that of the last line; an earlier failure is remembered in m_bWriteFailed.
    for (const CString& line : *lines) result = WriteLine(line);
    return result;
}
