#pragma once
// A success note; mode 1 has no caption and no title line, mode 2 is larger.
#include "app/ovMessageDlg.h"

class CSuccessDlg : public ovMessageDlg {
public:
    explicit CSuccessDlg(CWnd* parent = nullptr, int mode = 0);
    CSize WindowSize() const override { return m_nMode == 2 ? CSize(440, 276) : CSize(360, 236); }

protected:
    UINT CaptionId() const override { return m_nMode == 0 || m_nMode == 2 ? 7107 : 0; }
    bool ShowsTitleLine() const override { return m_nMode == 0 || m_nMode == 2; }
};
