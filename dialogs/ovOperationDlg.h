#pragma once
// The frame the device operation dialogs share: the devices the main window hands in, taking
// them when the dialog opens and releasing them when it is cancelled, the head device's password
// pre-filled and the password rule, the skinned background, the fixed window size, the dialog
// font and the row of skinned buttons at the bottom right.
#include "app/ovDlgFrame.h"
#include "platform/mfc/CDialog.h"
#include "platform/widgetkit/ovGroup.h"
#include "platform/widgetkit/ovStatic.h"

#include <initializer_list>
#include <vector>

class ovDevice;

class ovOperationDlg : public CDialog {
public:
    using DeviceList = std::vector<ovDevice*>;

    ~ovOperationDlg() override;

    // Appends the device (the dialog does not own it); non-zero.
    virtual BOOL AddDevice(ovDevice* device);
    int GetDeviceCount() const { return static_cast<int>(m_lstDevice.size()); }
    DeviceList* GetDeviceList() { return &m_lstDevice; }
    // The outer window size the dialog keeps.
    virtual CSize WindowSize() const = 0;

protected:
    enum class Background { Framed, WithoutHeader, WithPicture };
    ovOperationDlg(UINT templateId, CWnd* parent, Background background, bool tabRepaints);

    // Opening, first steps: base initialisation, the background pieces, the font, the title.
    void InitFrame(UINT captionId);
    // A button of the row and its caption, listed from the right (Cancel first).
    struct RowButton {
        CxSkinButtonII* button;
        UINT captionId;
        bool wide = false;  // "Apply & Save": 116 pixels, its own skin
    };
    void PlaceButtonRow(std::initializer_list<RowButton> fromRight);
    // Controls of the layout; rectangles in client pixels.
    void PlaceText(ovStatic& text, const CRect& rect, UINT textId, int titleFlag);
    void PlaceGroup(ovGroup& group, const CRect& rect, UINT textId);
    void PlaceWithDialogFont(CWnd& control, const CRect& rect);

    // Busy, liveness 0 and WM_SET_BUSY sent to the owner, for every listed device.
    void TakeDevices();
    // Alive, not busy and WM_UPDATE_CHECK posted to the owner.
    void ReleaseDevice(ovDevice* device);
    void ReleaseDevices();
    // The saved password of the head device; empty without devices.
    CString HeadPassword() const;
    // The password rule: at least 4 UTF-16 units, else the warning 7188 with shortMessageId.
    static bool IsLongEnough(const CString& password, UINT shortMessageId);
    // Only characters the device texts carry (below U+0100), else the warning 7188 / 7235.
    static bool IsSendable(const CString& password);
    // A warning box without parent; size mode 2 is the larger box of two-line messages.
    static void ShowWarning(UINT titleId, const std::wstring& message, int sizeMode = 0);
    // The window messages go to: the parent, else the main window.
    HWND Owner() const;

    BOOL PreTranslateMessage(UIMSG* msg) override;
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

protected:
    DeviceList m_lstDevice;
    CFont* m_pFont = nullptr;
    CGdiPlusBitmapResource* m_pBmpLogo = nullptr;
    CGdiPlusBitmapResource* m_pBmpHeader = nullptr;
    CGdiPlusBitmapResource* m_pBmpBody = nullptr;
    CGdiPlusBitmapResource* m_pBmpFooter = nullptr;
    CGdiPlusBitmapResource* m_pBmpPicture = nullptr;

private:
    Background m_background;
    bool m_bTabRepaints;
};
