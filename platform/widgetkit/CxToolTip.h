#pragma once
// A legend tool tip: rows of an image and a caption, shown near the mouse after a delay while it
// rests over a tool. With notification on, the owner is asked first (WM_NOTIFY code 0x464 with
// the mouse position in screen coordinates; a result of 1 lets the tip show).
#include "platform/gdi/CImageList.h"
#include "platform/mfc/CWnd.h"

#include <QTimer>
#include <string>
#include <vector>

inline constexpr UINT UDM_TOOLTIP_DISPLAY = 0x464;

struct NM_TOOLTIP_DISPLAY {
    NMHDR hdr;
    CPoint* pt = nullptr;
};

class CxToolTip : public CWnd {
public:
    CxToolTip();
    ~CxToolTip() override;

    BOOL Create(CWnd* parent, BOOL balloon = TRUE);
    // Style, direction and behaviour values are kept; the legend looks the same for all of them.
    void SetStyles(DWORD styles) { m_dwStyles = styles; }
    void SetDirection(int direction) { m_nDirection = direction; }
    void SetBehaviour(DWORD behaviour) { m_dwBehaviour = behaviour; }
    // Kind 3 is the initial delay.
    void SetDelayTime(DWORD kind, UINT ms);
    UINT GetInitialDelay() const { return m_nInitialDelay; }
    void SetImageList(CImageList* pairs, CImageList* singles);
    void AddTool(CWnd* tool, const CRect& rect);
    void SetNotify(BOOL notify) { m_bNotify = notify != FALSE; }
    void AddCaptions(std::wstring_view caption);
    const std::vector<std::wstring>& Captions() const { return m_captions; }
    // Mouse messages of the tool window: moves start the delay, presses and leaving hide the tip.
    void RelayEvent(UIMSG* msg);
    bool IsShown() const;
    // Asks the owner and shows the tip at the screen point (what the delay timer does).
    void ShowAt(CPoint screen);
    void Hide();

private:
    CWnd* m_pTool = nullptr;
    CRect m_rcTool;
    CImageList* m_pPairs = nullptr;
    CImageList* m_pSingles = nullptr;
    std::vector<std::wstring> m_captions;
    DWORD m_dwStyles = 0;
    int m_nDirection = 0;
    DWORD m_dwBehaviour = 0;
    UINT m_nInitialDelay = 500;
    bool m_bNotify = false;
    QTimer m_delay;
    CPoint m_lastPoint;
};
