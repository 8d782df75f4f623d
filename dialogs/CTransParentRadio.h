#pragma once
// A radio button over the dialog's painted background: the round mark, and its caption drawn by
// the button itself in dark grey from x = 20.
#include "platform/widgetkit/CTransParentButton.h"

class CTransParentRadio : public CTransParentButton {
public:
    // The caption; the window text is emptied at the first paint.
    CString GetLabel() const { return m_strLabel.IsEmpty() ? GetWindowText() : m_strLabel; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CString m_strLabel;
};
