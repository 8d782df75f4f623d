#pragma once
// A warning note; mode 1 has no caption, title line or icon, mode 2 is larger.
#include "app/ovMessageDlg.h"

class CWarnDlg : public ovMessageDlg {
public:
    explicit CWarnDlg(CWnd* parent = nullptr, int mode = 0);
    CSize WindowSize() const override { return m_nMode == 2 ? CSize(432, 296) : CSize(360, 256); }

protected:
    UINT CaptionId() const override { return m_nMode == 0 || m_nMode == 2 ? 7105 : 0; }
    bool ShowsTitleLine() const override { return m_nMode == 0 || m_nMode == 2; }
    bool DrawsIcon() const override { return m_nMode == 0 || m_nMode == 2; }
    int MessageRightMargin() const override { return 125; }
};
