#pragma once
// The language removal list: a tick column drawn from the header images and the display name.
// A click on a row's tick toggles that row; a click elsewhere on a row selects by the list's
// own rules; the ticks then follow the selection.
#include "platform/widgetkit/ovListCtrl.h"

class CDelLangCtrl : public ovListCtrl {
public:
    void DrawItem(LPDRAWITEMSTRUCT draw) override;
    void Sort(int subItem, BOOL ascending) override;
    void SetRowCheck(int row, BOOL tick) override;
    // Column 0: 1 for every pair; column 1: display names without regard to case, in the
    // header's direction; any other column 0.
    static int CompareLanguages(LPARAM first, LPARAM second, LPARAM list);

    int OnCreate(LPCREATESTRUCT createStruct);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);

protected:
    DECLARE_MESSAGE_MAP()
};
