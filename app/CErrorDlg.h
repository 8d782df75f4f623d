#pragma once
// An error note: title line, message and OK.
#include "app/ovMessageDlg.h"

class CErrorDlg : public ovMessageDlg {
public:
    explicit CErrorDlg(CWnd* parent = nullptr);
    CSize WindowSize() const override { return CSize(432, 256); }

protected:
    UINT CaptionId() const override { return 7106; }
    int MessageHeight() const override { return 50; }
};
