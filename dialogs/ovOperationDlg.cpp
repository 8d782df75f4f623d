/*
 * Carries the common behaviour of the device operation dialogs: frame, layout helpers, password
 * checks and the marking of devices as busy. InitFrame comes first, since it loads the background
 * pieces that OnEraseBkgnd paints and sets up the font that PlaceWithDialogFont hands to controls.
 * The device list is filled through AddDevice and shared by TakeDevices, ReleaseDevices and
 * HeadPassword. The owner window learns of busy and released devices through messages that carry
 * the device pointer.
 */
#include "dialogs/ovOperationDlg.h"

#include "app/CLangHelper.h"
#include "app/CWarnDlg.h"
#include "app/UiLogFont.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TextCodec.h"

namespace {
// Loaded only for the WithPicture background.
constexpr UINT kPadlock = 3025;
}

BEGIN_MESSAGE_MAP(ovOperationDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

ovOperationDlg::ovOperationDlg(UINT templateId, CWnd* parent, Background background, bool tabRepaints)
    : CDialog(templateId, parent), m_background(background), m_bTabRepaints(tabRepaints) {
    // Room for ten devices up front saves reallocation; it is no upper limit.
    m_lstDevice.reserve(10);
}

ovOperationDlg::~ovOperationDlg() {
    // The loop goes over the addresses of the members so that it can also null them. Pieces that
    // were not loaded are null, and deleting null does nothing.
    for (CGdiPlusBitmapResource** piece : {&m_pBmpLogo, &m_pBmpHeader, &m_pBmpBody, &m_pBmpFooter, &m_pBmpPicture}) {
        delete *piece;
        *piece = nullptr;
    }
    delete m_pFont;
    m_pFont = nullptr;
}

BOOL ovOperationDlg::AddDevice(ovDevice* device) {
    // The pointer is stored unchecked and dereferenced later, so it must not be null. A device
    // added twice is also processed twice.
    m_lstDevice.push_back(device);
    return TRUE;
}

void ovOperationDlg::InitFrame(UINT captionId) {
    CDialog::OnInitDialog();
    UpdateData(TRUE);
    m_pBmpLogo = dlgframe::NewPiece(dlgframe::kLogo);
    // Without a header this piece stays null, and OnEraseBkgnd picks the matching variant from the
    // same m_background value.
    if (m_background != Background::WithoutHeader) m_pBmpHeader = dlgframe::NewPiece(dlgframe::kTitleBand);
    m_pBmpBody = dlgframe::NewPiece(dlgframe::kBody);
    m_pBmpFooter = dlgframe::NewPiece(dlgframe::kFooter);
    if (m_background == Background::WithPicture) m_pBmpPicture = dlgframe::NewPiece(kPadlock);
    dlgframe::SetDlgFont(this, m_pFont, UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(CLangHelper::Text(captionId));
}

void ovOperationDlg::PlaceButtonRow(std::initializer_list<RowButton> fromRight) {
    CRect rc;
    GetClientRect(&rc);
    // The row grows leftwards from 25 pixels inside the right edge. In a client area 500 wide, a
    // normal button spans 385 to 475, and a wide one after it 259 to 375.
    int right = rc.Width() - 25;
    for (const RowButton& b : fromRight) {
        const int width = b.wide ? 116 : 90;
        dlgframe::SkinButton(*b.button, CRect(right - width, rc.Height() - 40, right, rc.Height() - 13),
                             CLangHelper::Text(b.captionId), b.wide ? dlgframe::kWideButtonSkin : dlgframe::kButtonSkin);
        // The next button ends 10 pixels left of this one, whatever the width of either.
        right -= width + 10;
    }
}

void ovOperationDlg::PlaceText(ovStatic& text, const CRect& rect, UINT textId, int titleFlag) {
    text.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, titleFlag);
    text.MoveWindow(rect, TRUE);
    text.SetWindowText(CLangHelper::Text(textId));
}

void ovOperationDlg::PlaceGroup(ovGroup& group, const CRect& rect, UINT textId) {
    group.MoveWindow(rect, TRUE);
    group.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    group.SetWindowText(CLangHelper::Text(textId));
}

void ovOperationDlg::PlaceWithDialogFont(CWnd& control, const CRect& rect) {
    control.MoveWindow(rect, TRUE);
    control.SetFont(m_pFont, TRUE);
}

// Falls back to the main window, so a dialog without a parent still has a receiver for its device
// messages.
HWND ovOperationDlg::Owner() const { return m_pParentWnd ? m_pParentWnd : AppMainWnd(); }

void ovOperationDlg::TakeDevices() {
    for (ovDevice* device : m_lstDevice) {
        // The flags change before the message goes out, so the owner finds the device already
        // busy. SendMessage returns only when the owner has handled it.
        device->SetBusy();
        device->ClearLiveness();
        ::SendMessage(Owner(), WM_SET_BUSY, reinterpret_cast<WPARAM>(device), 0);
    }
}

void ovOperationDlg::ReleaseDevice(ovDevice* device) {
    // The state is reset before the message is posted. Posting does not wait, so the device must
    // still exist when the owner gets to the message.
    device->MarkAlive();
    device->ClearBusy();
    ::PostMessage(Owner(), WM_UPDATE_CHECK, reinterpret_cast<WPARAM>(device), 0);
}

void ovOperationDlg::ReleaseDevices() {
    for (ovDevice* device : m_lstDevice) ReleaseDevice(device);
}

CString ovOperationDlg::HeadPassword() const {
    // With several devices, the password of the first one added is taken.
    return m_lstDevice.empty() ? CString() : CString(m_lstDevice.front()->GetPassword());
}

void ovOperationDlg::ShowWarning(UINT titleId, const std::wstring& message, int sizeMode) {
    CWarnDlg warn(nullptr, sizeMode);
    warn.SetTitle(CLangHelper::Text(titleId));
    warn.SetMessage(message);
    // DoModal returns when the box is closed, so the password checks report their result after the
    // user has answered.
    warn.DoModal();
}

bool ovOperationDlg::IsLongEnough(const CString& password, UINT shortMessageId) {
    // Length counts UTF-16 units, not characters: "abc" has 3 and is refused, while two characters
    // outside the basic plane count as 4 and pass.
    if (text::Utf16Length(password.str()) >= 4) return true;
    ShowWarning(7188, CLangHelper::Text(shortMessageId));
    return false;
}

bool ovOperationDlg::IsSendable(const CString& password) {
    // The request side refuses a password without an 8-bit form: say so here, not by a time-out.
    if (text::ToLatin1(password.str())) return true;
    ShowWarning(7188, CLangHelper::Text(7235));
    return false;
}

BOOL ovOperationDlg::PreTranslateMessage(UIMSG* msg) {
    // Tab marks the whole dialog for repainting and still reaches the base class, which moves the
    // focus.
    if (m_bTabRepaints && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) Invalidate(TRUE);
    return CDialog::PreTranslateMessage(msg);
}

void ovOperationDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    const CSize size = WindowSize();
    // Every size change is answered with the fixed size from WindowSize, which the derived dialog
    // defines.
    dlgframe::KeepWindowSize(this, size.cx, size.cy);
}

BOOL ovOperationDlg::OnEraseBkgnd(CDC* dc) {
    const dlgframe::Pieces pieces{m_pBmpHeader, m_pBmpLogo, m_pBmpBody, m_pBmpFooter, m_pBmpPicture};
    const dlgframe::Variant variant = m_background == Background::WithoutHeader ? dlgframe::Variant::FramedWithoutTitle
                                      : m_background == Background::WithPicture  ? dlgframe::Variant::FramedWithIcon
                                                                                 : dlgframe::Variant::Framed;
    return dlgframe::PaintBackground(dc, this, pieces, variant);
}
