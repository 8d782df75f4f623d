/*
 * Declares the progress control, whose range and position stay in the Qt widget.
 */
#pragma once
// A progress bar.
#include "platform/mfc/CWnd.h"

class CProgressCtrl : public CWnd {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();
    // The colour of the filled part.
    COLORREF SetBarColor(COLORREF colour);

private:
    // Added by StepIt; SetStep replaces it and returns the previous value.
    int m_nStep = 10;
};
