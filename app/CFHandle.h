#pragma once
// The owner of one C stream, for reading UTF-8 language files line by line and writing UTF-16
// ones. A file opened for writing is written beside its target and replaces it only when closed
// after every write succeeded, so a failed write leaves the old file as it was.
#include "platform/mfc/CStringList.h"

#include <cstdio>
#include <string>

class CFHandle {
public:
    CFHandle() = default;
    ~CFHandle() { Close(); }
    CFHandle(const CFHandle&) = delete;
    CFHandle& operator=(const CFHandle&) = delete;

    virtual void Close();
    void Attach(FILE* fp);
    BOOL IsOpen() const { return m_fp ? TRUE : FALSE; }
    BOOL IsEOF() const { return m_fp && std::feof(m_fp) ? TRUE : FALSE; }
    BOOL OpenRead(const std::wstring& path);
    BOOL OpenWriteUnicode(const std::wstring& path);
    // One line of at most 520 bytes, UTF-8 decoded, the line end, a leading mark and the blanks
    // around "=" removed. 0 at the end or on an error.
    BOOL ReadLine(CString& line);
    int ReadAll(CStringList* lines);
    BOOL WriteLine(const CString& text);
    BOOL WriteAll(const CStringList* lines);
    // Whether the last Close put a written file in place.
    bool Committed() const { return m_bCommitted; }

private:
    FILE* m_fp = nullptr;
    std::string m_target;  // set while writing: the file the temporary one replaces
    std::string m_temp;
    bool m_bWriteFailed = false;
    bool m_bCommitted = false;
};
