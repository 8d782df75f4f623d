#pragma once
// The tri-state toggle of the discovery dialog. Its state is also its image: 0 the user chose on,
// 1 the user chose off, 2 to 5 the initial state the listed devices give (all on, all off, mixed,
// none supports it). A click goes initial, 0, 1, initial, ... and posts WM_TOGGLE_CHANGED to the
// owner. It paints over the owner's pixels it stored behind itself on its first erase.
#include "platform/widgetkit/CTransParentButton.h"

inline constexpr UINT WM_TOGGLE_CHANGED = 0x1400;

class CTransParentButtonII : public CTransParentButton {
public:
    CTransParentButtonII();

    void SetInitialState(int state);
    int GetState() const { return m_nState; }
    int GetInitialState() const { return m_nInitialState; }
    void DrawItem(LPDRAWITEMSTRUCT draw) override;

protected:
    void InitImages();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_imgState;
    int m_nState = 0;
    int m_nInitialState = 0;
    CBitmap m_bmpBack;
    bool m_bBackStored = false;
};
