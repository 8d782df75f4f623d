/*
 * Drives the device list window: worker messages become rows and cells, toolbar clicks become
 * operations on devices, and start-up, rescan and closing build or tear down the core. A reply
 * arrives as a posted command block whose m_uState picks the next step; the block is then queued
 * again or deleted. GetListRow ties a device to its row, -1 meaning not listed, and cells are
 * found by column mask because columns can be dragged. Before the core is released, its threads
 * must be stopped, the posted messages purged and the lists of device pointers emptied, in that
 * order.
 */
#include "mainwnd/CTULExecDlg.h"

#include "app/CAPWDlg.h"
#include "app/CAboutDlg.h"
#include "app/CErrorDlg.h"
#include "app/CLangHelper.h"
#include "app/CTULExecCore.h"
#include "app/ColumnOrder.h"
#include "app/CSettinDlg.h"
#include "app/CSuccessDlg.h"
#include "app/CStartDlg.h"
#include "app/CWarnDlg.h"
#include "app/CloseDlg.h"
#include "app/CWarnIIDlg.h"
#include "app/FwDownloadInfo.h"
#include "app/UiLogFont.h"
#include "app/ovDlgFrame.h"
#include "core/base/TulLog.h"
#include "core/device/DeviceCredentials.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEnv.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/ApwHandOff.h"
#include "dialogs/CIPCfgDlg.h"
#include "mainwnd/CProgressDlg.h"
#include "mainwnd/CsvExport.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/LocatorSaveSerialWebOperations.h"
#include "mainwnd/IpConfigOperation.h"
#include "mainwnd/MainBackground.h"
#include "mainwnd/MainLayout.h"
#include "mainwnd/QuickSearch.h"
#include "mainwnd/RenewRebootResetOperations.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CPaintDC.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/widgetkit/ResourceImages.h"
#include "platform/win32/CaseFold.h"
#include "platform/win32/TickClock.h"

#include <algorithm>
#include <array>

namespace {

// A titleId of 0 marks the tick column, which gets a header image in place of a title.
struct ColumnDef {
    int width;
    UINT titleId;
    DWORD mask;
};
// The index in this table is what ReadColumnOrder returns for a saved order, and InitListColumns
// relies on index 0 being the tick column and index 1 being Type.
constexpr ColumnDef DeviceListColumns[] = {
    {30, 0, COL_CHECK},         {55, 7016, COL_TYPE},      {99, 7017, COL_MODEL},      {107, 7018, COL_FW},
    {107, 7019, COL_MAC},       {96, 7020, COL_IP},        {105, 7021, COL_SYSNAME},   {93, 7022, COL_LOCATION},
    {150, 7023, COL_STATUS},    {150, 7024, COL_DISCOVERY}, {105, 7025, COL_SN},       {105, 7026, COL_HW},
    {180, 7279, COL_IPV6},
};

// The device-information types a query asks, in this order.
constexpr odp_type_t DevInfoTlvList[] = {33, 35, 4, 5, 7, 42, 48, 47, 22, 24, 39, 45, 46};

// One supported TLV out of the list is enough to enable the button; the TLVs are alternatives, not
// a set that must be complete.
struct ButtonTlvs {
    UINT id;
    std::vector<odp_type_t> tlvs;
};
// The device-action buttons and the TLVs that enable them for a selected device.
const ButtonTlvs ActionButtons[] = {
    {4001, {6, 7, 8, 9, 10, 11, 22, 24}}, {4002, {25}}, {4003, {26}},     {4004, {36}},     {4005, {27, 40, 39}},
    {4006, {28}},                         {4007, {32}}, {4008, {23}},     {4009, {45, 46}}, {4010, {34}},
};

// The four images go to SetSkinByPNG in this order. The entries for 4028, 4107 and 4029 have three
// images and pass 0 for the fourth.
struct ToolSkin {
    UINT id;
    std::array<UINT, 4> images;
    UINT tipId;
};
const ToolSkin ToolSkins[] = {
    {4001, {3046, 3047, 3048, 3049}, 7047}, {4002, {3050, 3051, 3052, 3053}, 7048},
    {4003, {3054, 3055, 3056, 3057}, 7049}, {4004, {3098, 3099, 3100, 3101}, 7055},
    {4005, {3058, 3059, 3060, 3061}, 7050}, {4006, {3062, 3063, 3064, 3065}, 7051},
    {4007, {3066, 3067, 3068, 3069}, 7052}, {4008, {3070, 3071, 3072, 3073}, 7053},
    {4009, {3074, 3075, 3076, 3077}, 7054}, {4011, {3078, 3079, 3080, 3081}, 7056},
    {4012, {3082, 3083, 3084, 3085}, 7057}, {4010, {3086, 3087, 3088, 3089}, 7058},
    {4013, {3094, 3095, 3096, 3097}, 7059}, {4028, {3102, 3103, 3104, 0}, 7044},
    {4107, {3105, 3106, 3107, 0}, 7045},    {4029, {3108, 3109, 3110, 0}, 7046},
};
// Button 4010 changes between these two skins: OnTimer puts on the second while m_lstUnsaved has
// devices and the first when it is empty.
constexpr std::array<UINT, 4> kSaveSkin = {3086, 3087, 3088, 3089};
constexpr std::array<UINT, 4> kUnsavedSkin = {3090, 3091, 3092, 3093};

// An address column's text at its widest: the digit that is widest in the DC's font in every place.
std::wstring WidestAddress(const CDC& dc, DWORD mask) {
    const bool mac = mask == COL_MAC;
    const std::wstring_view digits = mac ? L"0123456789ABCDEF" : L"0123456789";
    auto width = [&](wchar_t c) { return dc.GetTextExtent(std::wstring_view(&c, 1)).cx; };
    const wchar_t widest = *std::max_element(digits.begin(), digits.end(), [&](wchar_t a, wchar_t b) { return width(a) < width(b); });
    const std::wstring group(mac ? 2 : 3, widest);
    std::wstring text = group;
    for (int i = 1; i < (mac ? 6 : 4); ++i) text += (mac ? L'-' : L'.') + group;
    return text;
}

// Undoes the cast made when a pointer was put in a WPARAM or LPARAM. Nothing checks the type, so
// each handler must name the type its sender used.
template <class T> T* FromParam(std::uintptr_t v) { return reinterpret_cast<T*>(v); }

} // namespace

// Handlers bound with ON_MESSAGE run on the window's thread, which is how results from workers
// reach the controls. Device updates carry the device in WPARAM; operation replies carry their
// command block in LPARAM.
BEGIN_MESSAGE_MAP(CTULExecDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_SIZING()
    ON_WM_GETMINMAXINFO()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONUP()
    ON_WM_SHOWWINDOW()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_BN_CLICKED(4012, &CTULExecDlg::OnBtnRescan)
    ON_BN_CLICKED(4013, &CTULExecDlg::OnBtnSetting)
    ON_BN_CLICKED(4028, &CTULExecDlg::OnBtnAbout)
    ON_BN_CLICKED(4029, &CTULExecDlg::OnBtnSearch)
    ON_BN_CLICKED(4011, &CTULExecDlg::OnBtnAPW)
    ON_BN_CLICKED(4107, &CTULExecDlg::OnBtnExportCsv)
    ON_MESSAGE(WM_SEARCH, &CTULExecDlg::OnWMSearch)
    ON_NOTIFY(NM_CLICK, 4027, &CTULExecDlg::OnClickList)
    ON_MESSAGE(WM_INSERT_DEV, &CTULExecDlg::OnWMInsertDev)
    ON_MESSAGE(WM_REDRAW_DEV, &CTULExecDlg::OnWMRedrawDev)
    ON_MESSAGE(WM_ADD_UNSAVED, &CTULExecDlg::OnWMAddUnsaved)
    ON_MESSAGE(WM_REMOVE_UNSAVED, &CTULExecDlg::OnWMRemoveUnsaved)
    ON_MESSAGE(WM_CLEAR_BUSY, &CTULExecDlg::OnWMClearBusy)
    ON_MESSAGE(WM_SET_BUSY, &CTULExecDlg::OnWMSetBusy)
    ON_MESSAGE(WM_POLLER, &CTULExecDlg::OnWMPoller)
    ON_MESSAGE(WM_ENABLE_RESCAN, &CTULExecDlg::OnWMEnableRescan)
    ON_MESSAGE(WM_DISABLE_RESCAN, &CTULExecDlg::OnWMDisableRescan)
    ON_MESSAGE(WM_UPDATE_CHECK, &CTULExecDlg::OnWMUpdateCheck)
    ON_MESSAGE(WM_UPDATE_UNCHECK, &CTULExecDlg::OnWMUpdateUnCheck)
    ON_MESSAGE(WM_UPDATE_TYPE, &CTULExecDlg::OnWMUpdateType)
    ON_MESSAGE(WM_UPDATE_MODEL, &CTULExecDlg::OnWMUpdateModel)
    ON_MESSAGE(WM_UPDATE_FW, &CTULExecDlg::OnWMUpdateFW)
    ON_MESSAGE(WM_UPDATE_IP, &CTULExecDlg::OnWMUpdateIP)
    ON_MESSAGE(WM_UPDATE_SYSNAME, &CTULExecDlg::OnWMUpdateSysName)
    ON_MESSAGE(WM_UPDATE_LOCATION, &CTULExecDlg::OnWMUpdateLocation)
    ON_MESSAGE(WM_UPDATE_STATUS, &CTULExecDlg::OnWMUpdateStatus)
    ON_MESSAGE(WM_UPDATE_DISCOVERY, &CTULExecDlg::OnWMUpdateDiscovery)
    ON_MESSAGE(WM_UPDATE_SN, &CTULExecDlg::OnWMUpdateSN)
    ON_MESSAGE(WM_UPDATE_HW, &CTULExecDlg::OnWMUpdateHW)
    ON_MESSAGE(WM_UPDATE_IPV6, &CTULExecDlg::OnWMUpdateIPv6)
    ON_MESSAGE(WM_STARTUP, &CTULExecDlg::OnWMStartup)
    ON_MESSAGE(WM_CLOSE_APP, &CTULExecDlg::OnWMCloseApp)
    ON_MESSAGE(WM_ADAPTER_LOST, &CTULExecDlg::OnWMAdapterLost)
    ON_MESSAGE(WM_NO_ADAPTER, &CTULExecDlg::OnWMNoAdapter)
    ON_BN_CLICKED(4002, &CTULExecDlg::OnBtnReDHCP)
    ON_BN_CLICKED(4003, &CTULExecDlg::OnBtnReboot)
    ON_BN_CLICKED(4004, &CTULExecDlg::OnBtnRCD)
    ON_BN_CLICKED(4005, &CTULExecDlg::OnBtnLocator)
    ON_BN_CLICKED(4006, &CTULExecDlg::OnBtnWeb)
    ON_BN_CLICKED(4010, &CTULExecDlg::OnBtnSave)
    ON_NOTIFY(NM_SNCLICK, 4027, &CTULExecDlg::OnSNClick)
    ON_MESSAGE(WM_REDHCP, &CTULExecDlg::OnWMReDHCP)
    ON_MESSAGE(WM_REBOOT, &CTULExecDlg::OnWMReboot)
    ON_MESSAGE(WM_LOCATOR, &CTULExecDlg::OnWMLocator)
    ON_MESSAGE(WM_WEBSITE, &CTULExecDlg::OnWMWebSite)
    ON_MESSAGE(WM_RESETDEFAULT, &CTULExecDlg::OnWMResetDefault)
    ON_MESSAGE(WM_EXPLICITSAVE, &CTULExecDlg::OnWMExplicitSave)
    ON_MESSAGE(WM_SN, &CTULExecDlg::OnWMSN)
    ON_BN_CLICKED(4001, &CTULExecDlg::OnBtnIPCfg)
    ON_MESSAGE(WM_IPCONFIG, &CTULExecDlg::OnWMIPConfig)
    ON_BN_CLICKED(4008, &CTULExecDlg::OnBtnPwd)
    ON_MESSAGE(WM_CHANGEPWD, &CTULExecDlg::OnWMChangePwd)
    ON_BN_CLICKED(4009, &CTULExecDlg::OnBtnSKC)
    ON_MESSAGE(WM_SKYVANE, &CTULExecDlg::OnWMSkyvane)
    ON_BN_CLICKED(4007, &CTULExecDlg::OnBtnFw)
    ON_MESSAGE(WM_FWUPGRADE, &CTULExecDlg::OnWMFwUpgrade)
    ON_MESSAGE(WM_FW_DOWNLOAD_PROGRESS, &CTULExecDlg::OnWMUpdateNewlyFwPro)
END_MESSAGE_MAP()

CTULExecDlg::CTULExecDlg(IMainWndApp& app, CWnd* parent)
    : CDialog(1001, parent), m_app(app), m_pRenewRebootReset(std::make_unique<RenewRebootResetOperations>(*this)),
      m_pLocatorSaveSerialWeb(std::make_unique<LocatorSaveSerialWebOperations>(*this)) {}

// The font and the background pieces are owned through raw pointers and are freed here. The
// unsaved list holds borrowed devices, so clearing it frees none of them.
CTULExecDlg::~CTULExecDlg() {
    delete m_pFont;
    for (CGdiPlusBitmapResource* bitmap : {m_pBkMain, m_pBkBottom, m_pBkRow, m_pBkColumn, m_pBkSeparator}) delete bitmap;
    m_lstUnsaved.clear();
}

void CTULExecDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4026, m_edtSearch);
    DDX_Control(dx, 4001, m_btnIPCfg);
    DDX_Control(dx, 4002, m_btnReDHCP);
    DDX_Control(dx, 4003, m_btnReboot);
    DDX_Control(dx, 4004, m_btnRCD);
    DDX_Control(dx, 4005, m_btnLocator);
    DDX_Control(dx, 4006, m_btnWeb);
    DDX_Control(dx, 4007, m_btnFw);
    DDX_Control(dx, 4008, m_btnPwd);
    DDX_Control(dx, 4009, m_btnSKC);
    DDX_Control(dx, 4011, m_btnAPW);
    DDX_Control(dx, 4012, m_btnRescan);
    DDX_Control(dx, 4010, m_btnSave);
    DDX_Control(dx, 4013, m_btnSetting);
    DDX_Control(dx, 4028, m_btnAbout);
    DDX_Control(dx, 4107, m_btnExportCsv);
    DDX_Control(dx, 4029, m_btnSearch);
    DDX_Control(dx, 4025, m_stStatus);
    DDX_Control(dx, 4027, m_listDevice);
}

// The order matters. The pieces are loaded before the layout, because SeparatorWidth measures one
// of them, and the font is made before InitListColumns, because ColumnWidth measures addresses
// with it. DDX has to bind the controls before they are used here.
BOOL CTULExecDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    UpdateData(TRUE);
    m_pBkMain = dlgframe::NewPiece(3120);
    m_pBkBottom = dlgframe::NewPiece(3121);
    m_pBkRow = dlgframe::NewPiece(3119);
    m_pBkColumn = dlgframe::NewPiece(3118);
    m_pBkSeparator = dlgframe::NewPiece(3111);
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(String(7007));
    InitListColumns();
    m_stStatus.SetTextColor(RGB(50, 66, 78));
    m_stStatus.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stStatus.SetWindowText(String(7002));
    InitToolButtons();
    LayoutToolButtons();
    LayoutSearchEdit();
    LayoutStatusLine();
    LayoutList();
    m_listDevice.InitToolTips();
    m_edtSearch.SetSkin(3112, 3113, 3114, 3115, 3116, 3117);
    m_edtSearch.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    // The timers use message constants as their ids. This one ticks once a second and lets OnTimer
    // work through m_lstPendingQuery.
    SetTimer(WM_QUERY_DEVINFO, 1000);
    UpdateData(FALSE);
    return TRUE;
}

// Without a language helper the text comes from the static lookup, so callers can ask for strings
// at times when the helper is not there.
std::wstring CTULExecDlg::String(UINT id) const {
    CLangHelper* lang = m_app.GetLangHelper();
    return lang ? lang->GetString(id) : CLangHelper::Text(id);
}

void CTULExecDlg::SetDlgFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    dlgframe::SetDlgFont(this, m_pFont, height, width, pitchAndFamily, face);
}

// Gives null both for a missing control and for one of another class, which is why InitToolButtons
// skips such entries.
CxSkinButtonII* CTULExecDlg::ToolButton(UINT id) { return dynamic_cast<CxSkinButtonII*>(GetDlgItem(static_cast<int>(id))); }

void CTULExecDlg::InitToolButtons() {
    for (const ToolSkin& skin : ToolSkins) {
        CxSkinButtonII* button = ToolButton(skin.id);
        if (!button) continue;
        button->SetTransparentBG(RGB(255, 255, 255));
        button->SetSkinByPNG(nullptr, skin.images[0], skin.images[1], skin.images[2], skin.images[3], 0, 0, 0, 0, 0);
        button->SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
        button->SetWindowText(L"");
        button->SetToolTipText(String(skin.tipId));
    }
}

// ---- layout and painting ----

CSize CTULExecDlg::FrameSize() const {
    // What the window adds around its client area. A window of 1016 x 639 with a client area of
    // 1000 x 600 gives 16 x 39; adding this to a wanted client size gives the window size to ask
    // for.
    CRect outer, client;
    GetWindowRect(&outer);
    GetClientRect(&client);
    return CSize(outer.Width() - client.Width(), outer.Height() - client.Height());
}

// Falls back to 1 pixel when the piece is absent or did not load, so the search field and button
// still get a usable position.
int CTULExecDlg::SeparatorWidth() const {
    return m_pBkSeparator && m_pBkSeparator->IsLoaded() ? m_pBkSeparator->GetWidth() : 1;
}

// The buttons are moved without repainting, since OnSize invalidates the whole window once after
// everything has its place. Moving them with TRUE would paint them several times during a resize.
void CTULExecDlg::LayoutToolButtons() {
    for (size_t i = 0; i < std::size(mainlayout::kToolRow); ++i)
        if (CWnd* button = GetDlgItem(static_cast<int>(mainlayout::kToolRow[i])))
            button->MoveWindow(mainlayout::ToolButtonRect(i), FALSE);
    if (m_btnAbout.IsWindow()) m_btnAbout.MoveWindow(mainlayout::AboutRect(m_rcClient), FALSE);
    if (m_btnExportCsv.IsWindow()) m_btnExportCsv.MoveWindow(mainlayout::ExportRect(m_rcClient), FALSE);
    if (m_btnSearch.IsWindow()) m_btnSearch.MoveWindow(mainlayout::SearchButtonRect(m_rcClient, SeparatorWidth()), FALSE);
}

void CTULExecDlg::LayoutSearchEdit() {
    if (m_edtSearch.IsWindow()) m_edtSearch.MoveWindow(mainlayout::SearchEditRect(m_rcClient, SeparatorWidth()), FALSE);
}

void CTULExecDlg::LayoutStatusLine() {
    if (m_stStatus.IsWindow()) m_stStatus.MoveWindow(mainlayout::StatusLineRect(m_rcClient), TRUE);
}

void CTULExecDlg::LayoutList() {
    if (m_listDevice.IsWindow()) m_listDevice.MoveWindow(mainlayout::ListRect(m_rcClient, m_app.GetDpi()), FALSE);
}

// The first call finds m_rcClient empty and fixes the starting size; later calls lay the controls
// out again. m_rcClient is filled before MoveWindow, because that call can send WM_SIZE back into
// this method, and the nested call must take the layout path instead of resizing again.
void CTULExecDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (m_rcClient.IsRectEmpty()) {
        // While the window is made: the minimum client area, from where the client area starts now.
        m_rcClient = mainlayout::ClientRect(0, 0);
        CPoint origin;
        ClientToScreen(&origin);
        const CSize frame = FrameSize();
        MoveWindow(origin.x, origin.y, m_rcClient.Width() + frame.cx, m_rcClient.Height() + frame.cy, TRUE);
        return;
    }
    // Minimising reports a client area of no use for layout, so the last rectangle and the control
    // positions are kept for the restore.
    if (type == SIZE_MINIMIZED) return;
    m_rcClient = mainlayout::ClientRect(cx, cy);
    if (type == SIZE_MAXIMIZED) SetWindowRgn(nullptr, TRUE);
    // Redrawing is held back while the controls move, then the window is invalidated once, so no
    // half-finished layout appears.
    SetRedraw(FALSE);
    LayoutToolButtons();
    LayoutSearchEdit();
    LayoutStatusLine();
    LayoutList();
    SetRedraw(TRUE);
    Invalidate(TRUE);
}

// Corrects the dragged rectangle in place before the system applies it. The edge is passed on so
// that the correction can move the side being dragged and leave the opposite one. The search field
// is repainted at once to keep up with the drag.
void CTULExecDlg::OnSizing(UINT edge, CRect* rect) {
    CDialog::OnSizing(edge, rect);
    if (rect) mainlayout::KeepMinimumSize(edge, *rect, FrameSize());
    if (m_edtSearch.IsWindow()) {
        m_edtSearch.Invalidate(TRUE);
        m_edtSearch.UpdateWindow();
    }
}

void CTULExecDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    // The layer's defaults place a maximised window on the work area with its frame just outside
    // it; the minimum track size keeps the client area at its minimum.
    CDialog::OnGetMinMaxInfo(info);
    // The track size is a window size while the minimum is a client size, hence the added frame.
    const CSize frame = FrameSize();
    info->ptMinTrackSize = CPoint(mainlayout::kMinWidth + frame.cx, mainlayout::kMinHeight + frame.cy);
}

BOOL CTULExecDlg::OnEraseBkgnd(CDC* dc) {
    return PaintMainBackground(dc, m_rcClient, MainSkin{m_pBkMain, m_pBkBottom, m_pBkRow, m_pBkColumn, m_pBkSeparator});
}

// The paint DC is made even when there is nothing to draw: its construction validates the update
// region, and without that WM_PAINT would keep coming. The picture of the normal window is drawn
// in OnEraseBkgnd; here just the icon of a minimised window is drawn, centred. In a client width
// of 36 it starts at (36 - 32 + 1) / 2 = 2.
void CTULExecDlg::OnPaint() {
    CPaintDC dc(this);
    if (!IsIconic()) return;
    CRect rc;
    GetClientRect(&rc);
    constexpr int kIconSize = 32;
    DrawIconResource(&dc, (rc.Width() - kIconSize + 1) / 2, (rc.Height() - kIconSize + 1) / 2, kIconSize, kIconSize, m_hIcon);
}

// Returning TRUE keeps the cursor chosen here. While m_bBusy is not 0 the wait cursor stays and
// the default handling is skipped, because it could put another cursor back.
BOOL CTULExecDlg::OnSetCursor(CWnd*, UINT, UINT) {
    if (m_bBusy == 0) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        Default();
    } else {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
    }
    return TRUE;
}

void CTULExecDlg::OnLButtonUp(UINT flags, CPoint point) {
    // The list's client coordinates start at its own top-left corner, above its header.
    if (m_listDevice.IsWindow()) {
        // A button release over the dialog is passed to the list as well, so a press that began in
        // the list can end outside it. The point goes through screen coordinates and may be
        // negative in the list's own, which the 16-bit halves of the LPARAM still carry with their
        // sign.
        ClientToScreen(&point);
        m_listDevice.ScreenToClient(&point);
        m_listDevice.SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
    }
    Default();
}

// TRUE swallows a key. Escape and F1 are swallowed, since Escape would otherwise cancel the
// dialog. Enter is swallowed on the dialog, the list and the tool buttons; for another control
// FALSE is returned without asking the base class, so the dialog's default-button handling does
// not take the key from it.
BOOL CTULExecDlg::PreTranslateMessage(UIMSG* msg) {
    if (msg && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_ESCAPE || msg->wParam == VK_F1) return TRUE;
        if (msg->wParam == VK_RETURN) {
            auto* target = dynamic_cast<CWnd*>(msg->hwnd);
            const bool tool = target && target->GetParent() == this && dynamic_cast<CxSkinButtonII*>(target);
            // Elsewhere (the quick-search field) Enter belongs to the field.
            return target == this || target == &m_listDevice || tool;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// ---- columns and image lists ----

void CTULExecDlg::InitImageLists() {
    struct ListDef {
        CImageList* list;
        int cx, cy, grow;
        std::vector<UINT> images;
    };
    // The position of a resource id in its row is the image index that cells and headers use
    // later, so inserting or reordering ids changes what existing indexes show. In the header
    // list, for instance, index 0 is 3022 and index 1 is 3023.
    const ListDef lists[] = {
        {&m_imgType, 26, 20, 19, {3003, 3004, 3007, 3010, 3013, 3016, 3019, 3005, 3008, 3011, 3014, 3017, 3020, 3006, 3009, 3012, 3015, 3018, 3021}},
        {&m_imgHeader, 13, 13, 5, {3022, 3023, 3024, 3122, 3123}},
        {m_listDevice.GetSerialImageList(), 88, 28, 4, {3132, 3133, 3134, 3135}},
        {m_listDevice.GetDiscoveryPairImageList(), 41, 20, 4, {3128, 3129, 3130, 3131}},
        {m_listDevice.GetDiscoveryImageList(), 26, 20, 4, {3124, 3125, 3126, 3127}},
    };
    for (const ListDef& def : lists) {
        def.list->Create(def.cx, def.cy, ILC_COLORDDB | ILC_MASK, 0, def.grow);
        for (UINT id : def.images) {
            // The image list keeps its own copy of the pixels, so the bitmap is deleted straight
            // after it is added. White becomes the transparent colour.
            HBITMAP bitmap = LoadPngBitmap(id, L"PNG");
            def.list->Add(bitmap, RGB(255, 255, 255));
            DeleteObject(bitmap);
        }
    }
    m_listDevice.SetImageList(&m_imgType, LVSIL_SMALL);
    m_listDevice.SetHeaderImageList(&m_imgHeader);
}

// Address columns may grow beyond their table width but do not shrink below it; other columns keep
// the table's value. With a table width of 96, a widest IP address of 100 pixels gives 100 + 10 =
// 110, and one of 80 pixels leaves 96.
int CTULExecDlg::ColumnWidth(DWORD mask, int tableWidth) {
    if (mask != COL_MAC && mask != COL_IP) return tableWidth;
    CDC* dc = m_listDevice.GetDC();
    CFont* old = dc->SelectObject(m_pFont);
    // Every address shows uncut in the list's font, with the cell's 5-pixel margin at both ends.
    const int needed = dc->GetTextExtent(WidestAddress(*dc, mask)).cx + 10;
    // The earlier font goes back into the DC before the release, so that m_pFont is not left
    // selected in it.
    dc->SelectObject(old);
    m_listDevice.ReleaseDC(dc);
    return std::max(tableWidth, needed);
}

// Rebuilds the columns from nothing, in the saved order. The image lists come before the columns
// because the tick column's header needs an image, and the font is set before the widths are
// worked out.
BOOL CTULExecDlg::InitListColumns() {
    m_listDevice.SetExtendedStyle(m_listDevice.GetExtendedStyle());
    m_listDevice.DeleteAllItems();
    m_listDevice.DeleteAllColumns();
    m_listDevice.SetItemHeight(34);
    InitImageLists();
    m_listDevice.SetFont(m_pFont, TRUE);
    std::vector<DWORD> masks;
    for (const ColumnDef& c : DeviceListColumns) masks.push_back(c.mask);
    std::vector<size_t> order = ReadColumnOrder(m_app.GetCtrlListColumns(), masks);
    // The tick hit test and the drag rules need the tick column first and Type second.
    if (order.size() < 2 || order[0] != 0 || order[1] != 1) order = ReadColumnOrder(L"", masks);
    int position = 0;
    for (size_t index : order) {
        const ColumnDef& c = DeviceListColumns[index];
        const int width = ColumnWidth(c.mask, c.width);
        // Columns are inserted by position on screen, while FixedHdWidth records the mask. From
        // then on FindMaskFrmCol and SubItemOf can find a column wherever it has been dragged.
        m_listDevice.InsertColumn(position, c.titleId ? String(c.titleId) : std::wstring(), LVCFMT_LEFT, width);
        m_listDevice.FixedHdWidth(position, width, c.mask);
        if (c.titleId == 0) m_listDevice.SetHeaderImage(m_listDevice.FindRowFrmCol(position), 0);
        ++position;
    }
    m_listDevice.SetGridLines(0);
    m_listDevice.SetDragDrop(1);
    return TRUE;
}

// Collects the masks from left to right and stores them as text that InitListColumns reads at the
// next start. The list window must still exist when this runs, so OnClose calls it before the
// dialog ends.
void CTULExecDlg::SaveColumnOrder() {
    std::vector<DWORD> masks;
    for (int position = 0; position < m_listDevice.GetColumnCount(); ++position)
        masks.push_back(m_listDevice.FindMaskFrmCol(position));
    m_app.SetCtrlListColumns(FormatColumnOrder(masks));
}

// ---- rows and cells ----

ovDevice* CTULExecDlg::RowDevice(WPARAM device) const {
    // Filters updates that come for a device without a row, for example one hidden by the quick
    // search. The pointer is read to find that out, so the device itself must still exist; purging
    // the queue before the core is released keeps that true.
    auto* d = FromParam<ovDevice>(device);
    return d && m_listDevice.IsValidRow(d->GetListRow()) ? d : nullptr;
}

// Posting lets the current handler finish first and can be done from another thread. The message
// carries a bare pointer and does not keep the device alive.
void CTULExecDlg::PostDevice(UINT msg, ovDevice* device, LPARAM lParam) {
    PostMessage(msg, reinterpret_cast<WPARAM>(device), lParam);
}

// Returns 1 when a row was added and 0 for a null device, the multicast group's record, a device
// that already has a row or a failed insert. The check on GetListRow prevents duplicate rows, so
// whoever empties the list to fill it again must first set the rows back to -1.
int CTULExecDlg::AddDeviceRow(ovDevice* device) {
    if (!device || IsOdpMulticastMac(device->GetMac()) || device->GetListRow() != -1) return 0;
    LVITEMW item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = m_listDevice.GetItemCount();
    item.pszText = L"";
    // The row keeps the device pointer as its item data, without owning it.
    item.lParam = reinterpret_cast<LPARAM>(device);
    const int row = m_listDevice.InsertItem(&item);
    if (row < 0) return 0;
    // The row number is stored before the cells are filled, since later updates find the row
    // through it.
    device->SetListRow(row);
    for (int position = 0; position < m_listDevice.GetColumnCount(); ++position) {
        const DWORD mask = m_listDevice.FindMaskFrmCol(position);
        switch (mask) {
        // In the tick column image 0 is unticked, 1 is ticked and 2 is greyed out while the device
        // is taken by an operation.
        case COL_CHECK: m_listDevice.SetCellImage(row, mask, device->IsGrayedOut() ? 2 : 0); break;
        case COL_TYPE:
            m_listDevice.SetCellImage(row, mask, TypeImage(*device, false));
            if (device->GetDeviceType() == 2)
                TulLog(2, L"device type = %d, AP operation mode = %d", device->GetDeviceType(), device->GetApMode());
            break;
        case COL_DISCOVERY: m_listDevice.SetCellImage(row, mask, GetDiscoveryImage(device)); break;
        case COL_SN:
            m_listDevice.SetCellImage(row, mask, SerialImage(*device));
            // Until the serial number has been received the cell has just its image, with no text.
            if (device->HasReceived(RECEIVED_SN)) m_listDevice.SetCellText(row, mask, CellText(*device, mask));
            break;
        default: m_listDevice.SetCellText(row, mask, CellText(*device, mask)); break;
        }
    }
    return 1;
}

// The cell is written only when its text differs, so repeated replies with the same value cause no
// repainting. A device that has no row is ignored.
LRESULT CTULExecDlg::UpdateText(WPARAM wParam, DWORD mask) {
    if (ovDevice* device = RowDevice(wParam)) {
        const int row = device->GetListRow();
        const std::wstring text = CellText(*device, mask);
        if (m_listDevice.GetCellText(row, mask).str() != text) m_listDevice.SetCellText(row, mask, text);
    }
    return 0;
}

// Tells whether the image changed, and callers use that to skip the redraw. The device must have a
// row, which RowDevice has checked for the callers.
bool CTULExecDlg::UpdateImage(ovDevice* device, DWORD mask, int image) {
    const int row = device->GetListRow();
    if (m_listDevice.GetCellImage(row, mask) == image) return false;
    m_listDevice.SetCellImage(row, mask, image);
    return true;
}

LRESULT CTULExecDlg::OnWMRedrawDev(WPARAM wParam, LPARAM) {
    if (ovDevice* device = RowDevice(wParam)) {
        CRect rc;
        if (m_listDevice.GetItemRect(device->GetListRow(), &rc, LVIR_BOUNDS)) m_listDevice.InvalidateRect(&rc, TRUE);
    }
    return 0;
}

// A tick and its row's selection go together: setting the tick also selects and focuses the row.
// If the tick is already set, the method stops before it touches the selection.
LRESULT CTULExecDlg::OnWMUpdateCheck(WPARAM wParam, LPARAM) {
    ovDevice* device = RowDevice(wParam);
    if (!device || !UpdateImage(device, COL_CHECK, 1)) return 0;
    m_listDevice.SetItemState(device->GetListRow(), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMUpdateUnCheck(WPARAM wParam, LPARAM) {
    ovDevice* device = RowDevice(wParam);
    if (!device || !UpdateImage(device, COL_CHECK, 0)) return 0;
    // The selection is removed but the focus is left alone, so keyboard movement goes on from the
    // same row.
    m_listDevice.SetItemState(device->GetListRow(), 0, LVIS_SELECTED);
    PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMUpdateType(WPARAM wParam, LPARAM) {
    if (ovDevice* device = RowDevice(wParam)) UpdateImage(device, COL_TYPE, TypeImage(*device, true));
    return 0;
}

LRESULT CTULExecDlg::OnWMUpdateModel(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_MODEL); }

LRESULT CTULExecDlg::OnWMUpdateFW(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_FW); }

LRESULT CTULExecDlg::OnWMUpdateIP(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_IP); }

LRESULT CTULExecDlg::OnWMUpdateSysName(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_SYSNAME); }

LRESULT CTULExecDlg::OnWMUpdateLocation(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_LOCATION); }

// Unlike UpdateText, this writes and redraws the cell even when the text is the same.
LRESULT CTULExecDlg::OnWMUpdateStatus(WPARAM wParam, LPARAM) {
    ovDevice* device = RowDevice(wParam);
    if (!device) return 0;
    m_listDevice.SetCellText(device->GetListRow(), COL_STATUS, CellText(*device, COL_STATUS));
    PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMUpdateDiscovery(WPARAM wParam, LPARAM) {
    ovDevice* device = RowDevice(wParam);
    if (device && UpdateImage(device, COL_DISCOVERY, GetDiscoveryImage(device))) PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMUpdateSN(WPARAM wParam, LPARAM) {
    ovDevice* device = RowDevice(wParam);
    if (!device) return 0;
    const int row = device->GetListRow();
    m_listDevice.SetCellImage(row, COL_SN, SerialImage(*device));
    if (device->HasReceived(RECEIVED_SN)) m_listDevice.SetCellText(row, COL_SN, CellText(*device, COL_SN));
    PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMUpdateHW(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_HW); }

LRESULT CTULExecDlg::OnWMUpdateIPv6(WPARAM wParam, LPARAM) { return UpdateText(wParam, COL_IPV6); }

// Asks for those types of DevInfoTlvList that the device supports, read under its lock so that the
// support data cannot change halfway. The list may come out empty. The caller owns the block and
// must delete it if it is empty or the controller refuses it; otherwise the reply comes to
// OnWMPoller in state POLLER_QUERYDEV.
CMSGCmdBlk* CTULExecDlg::NewInfoQuery(ovDevice* device) const {
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = CMD_DISCOVERY;
    blk->m_nCmdIndex = REQ_QUERY;
    blk->m_uState = POLLER_QUERYDEV;
    blk->m_uMsgId = WM_POLLER;
    blk->m_pDevice = device;
    device->Lock();
    for (odp_type_t type : DevInfoTlvList)
        if (device->IsSupport(type)) blk->m_TlvList.push_back(type);
    device->Unlock();
    return blk;
}

// Gives a newly heard device its row and asks for its details. A device that already has a row, or
// is busy with an operation, gets no query from here.
LRESULT CTULExecDlg::OnWMInsertDev(WPARAM wParam, LPARAM) {
    ovController* controller = m_app.GetController();
    auto* device = FromParam<ovDevice>(wParam);
    if (!controller || !device) return 0;
    device->SetLocatorMinutes(m_app.GetMinLocator());
    if (!AddDeviceRow(device) || device->IsBusy()) return 0;
    CMSGCmdBlk* blk = NewInfoQuery(device);
    if (blk->m_TlvList.empty()) {
        delete blk;
        return 0;
    }
    // The state is set before the block is queued, because the request may be handled as soon as
    // it is in the queue and a later write would overwrite its result.
    device->SetCmdState(CMDSTATE_PENDING);
    if (!controller->InsertReq(blk)) {
        const BYTE* mac = device->GetMac();
        TulLog(3, L"[OnWMInsertDev] Device model = %s", device->GetModel());
        TulLog(3, L"[OnWMInsertDev] device = [%02X-%02X-%02X-%02X-%02X-%02X]", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        TulLog(0, L"[OnWMInsertDev] pBlk InsertReq failed");
        delete blk;
    }
    return 0;
}

void CTULExecDlg::OnClickList(NMHDR*, LRESULT* result) {
    // The buttons show what at least one selected device can do. With one device supporting TLV 25
    // and another TLV 26, both 4002 and 4003 are enabled; an operation's own check in ShapeTake
    // then turns away a device that lacks what it requires. With nothing selected the buttons are
    // all enabled.
    std::vector<bool> enabled(std::size(ActionButtons), false);
    POSITION pos = m_listDevice.GetFirstSelectedItemPosition();
    if (!pos) enabled.assign(enabled.size(), true);
    while (pos) {
        const ovDevice* device = m_listDevice.GetRowDevice(m_listDevice.GetNextSelectedItem(pos));
        if (!device) continue;
        for (size_t i = 0; i < std::size(ActionButtons); ++i)
            for (odp_type_t type : ActionButtons[i].tlvs)
                if (device->IsSupport(type)) enabled[i] = true;
    }
    for (size_t i = 0; i < std::size(ActionButtons); ++i)
        if (CWnd* button = GetDlgItem(static_cast<int>(ActionButtons[i].id))) button->EnableWindow(enabled[i] ? TRUE : FALSE);
    if (result) *result = 0;
}

// Same outcome as OnClickList with no selection; used after the list has been refilled or emptied.
void CTULExecDlg::EnableButtons() {
    for (const ButtonTlvs& b : ActionButtons)
        if (CWnd* button = GetDlgItem(static_cast<int>(b.id))) button->EnableWindow(TRUE);
}

// ---- discovery replies and device-information queries ----

bool CTULExecDlg::MatchesNewDeviceFilter(ovDevice* device) const {
    // The quick search also looks at the hardware version and the serial number; a device heard
    // for the first time is matched on the first six texts only.
    return MatchesSearch(*device, SearchPattern(m_edtSearch.GetWindowText().str()), SearchTexts::NewDevice);
}

// Steps a poller block through its states. Whoever holds the block owns it: each path either
// queues it again or deletes it, including the early exit when the factory or the controller is
// absent.
LRESULT CTULExecDlg::OnWMPoller(WPARAM, LPARAM lParam) {
    auto* blk = FromParam<CMSGCmdBlk>(lParam);
    if (!blk) return 0;
    ovCoreFactory* factory = m_app.GetCoreFactory();
    ovController* controller = m_app.GetController();
    if (!factory || !controller) {
        delete blk;
        return 0;
    }
    switch (blk->m_uState) {
    // Turns the block into a discovery request addressed to the multicast group. The group's
    // record is created the first time and belongs to the factory once AddDevice accepts it; if
    // that fails, it is deleted here and the block is given up.
    case POLLER_BEGIN: {
        blk->m_nCmdIndex = REQ_DISCOVERY;
        blk->m_uState = POLLER_DISCOVERY;
        ovDevice* group = factory->FindDeviceByMac(g_OdpMulticastMac);
        if (!group) {
            group = new ovDevice(g_OdpMulticastMac, g_OdpMulticastMac);
            if (!factory->AddDevice(group)) {
                delete group;
                group = nullptr;
            }
        }
        // The device that caused the discovery moves to m_pParam because m_pDevice is about to
        // name the group. POLLER_DISCOVERY reads it back from there.
        if (blk->m_pDevice) blk->m_pParam = blk->m_pDevice;
        blk->m_pDevice = group;
        blk->m_TlvList.clear();
        if (!group || !controller->InsertReq(blk)) {
            TulLog(0, L"[OnWMPoller POLLER_BEGIN] pBlk InsertReq failed");
            delete blk;
        }
        break;
    }
    // The causing device, if there was one, gets its discovery and serial number cells refreshed,
    // provided it supports TLV 45 or 46.
    case POLLER_DISCOVERY: {
        auto* cause = static_cast<ovDevice*>(blk->m_pParam);
        if (cause && (cause->IsSupport(45) || cause->IsSupport(46))) {
            PostDevice(WM_UPDATE_DISCOVERY, cause);
            PostDevice(WM_UPDATE_SN, cause);
        }
        delete blk;
        break;
    }
    case POLLER_NEWDEV:
        // With an empty search field a new device goes straight to the list. Otherwise it must
        // match the pattern, so an active search is not filled up with devices it would have left
        // out.
        if (blk->m_pDevice && (m_edtSearch.GetWindowText().IsEmpty() || MatchesNewDeviceFilter(blk->m_pDevice)))
            PostDevice(WM_INSERT_DEV, blk->m_pDevice);
        delete blk;
        break;
    case POLLER_QUERYDEV: {
        ovDevice* device = blk->m_pDevice;
        if (!device) {
            delete blk;
            break;
        }
        // A failed query leads to a fresh discovery. The same block goes back to the controller
        // with the device still in m_pDevice and returns here as POLLER_BEGIN, which sends it to
        // the group. Devices with an exempt MAC address are dropped instead.
        if (device->GetCmdState() == CMDSTATE_ERROR) {
            if (IsPollerExemptMac(device->GetMac())) {
                delete blk;
                break;
            }
            blk->m_nCmdBlk = CMD_DISCOVERY;
            blk->m_nCmdIndex = REQ_DISCOVERY;
            blk->m_uState = POLLER_BEGIN;
            blk->m_uMsgId = WM_POLLER;
            if (!controller->InsertReq(blk)) {
                TulLog(0, L"[OnWMPoller POLLER_QUERYDEV] pBlk InsertReq failed");
                delete blk;
            }
            break;
        }
        // Pairs each received type with the message that redraws its cell. Types 33 and 39 both
        // lead to the Type cell. Only types that have been received post a message, so the other
        // cells keep what they show.
        const std::pair<odp_type_t, UINT> refreshes[] = {
            {33, WM_UPDATE_TYPE}, {4, WM_UPDATE_MODEL},       {5, WM_UPDATE_FW},        {7, WM_UPDATE_IP},
            {48, WM_UPDATE_IPV6}, {22, WM_UPDATE_SYSNAME},    {24, WM_UPDATE_LOCATION}, {39, WM_UPDATE_TYPE},
            {42, WM_UPDATE_HW}};
        for (const auto& [type, msg] : refreshes)
            if (device->HasReceived(ReceivedBit(type))) PostDevice(msg, device);
        if (device->HasReceived(ReceivedBit(45)) || device->HasReceived(ReceivedBit(46))) PostDevice(WM_UPDATE_DISCOVERY, device);
        // The catalog is locked from the moment its pointer is fetched until the match is done,
        // because the pointer and the records behind it are used in between.
        m_app.LockFwXml();
        if (FwCatalog::Records* catalog = m_app.GetFwCatalog(); catalog && !catalog->empty()) catalog->front()->MatchDevice(device);
        m_app.UnlockFwXml();
        delete blk;
        break;
    }
    default: delete blk; break;
    }
    return 0;
}

// ---- IP configuration ----

void CTULExecDlg::OnBtnIPCfg() { IpConfigOperation(*this).OnBtnIPCfg(); }

LRESULT CTULExecDlg::OnWMIPConfig(WPARAM, LPARAM lParam) {
    // A new operation object serves each message, here and in OnBtnIPCfg, so what must last from
    // one reply to the next has to travel in the block or the device.
    if (CMSGCmdBlk* blk = ReplyBlock(lParam)) IpConfigOperation(*this).OnWMIPConfig(blk);
    return 0;
}

// ---- marks, Save button and timers ----

LRESULT CTULExecDlg::OnWMSetBusy(WPARAM wParam, LPARAM) {
    auto* device = FromParam<ovDevice>(wParam);
    // Greys the tick of a device that an operation is taking. The test for images 0 and 1 makes a
    // second call harmless to the status text: a row already at 2 is left as it is, and so is one
    // whose cell reads -1.
    if (!device || device->GetListRow() == -1) return 0;
    const int image = m_listDevice.GetCellImage(device->GetListRow(), COL_CHECK);
    if (image != 0 && image != 1) return 0;
    m_listDevice.SetCellImage(device->GetListRow(), COL_CHECK, 2);
    device->SetStatus(L"");
    PostDevice(WM_UPDATE_STATUS, device);
    PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMClearBusy(WPARAM wParam, LPARAM deselect) {
    auto* device = FromParam<ovDevice>(wParam);
    if (!device || device->GetListRow() == -1) return 0;
    // Ends the greying. A deselect of 1 comes from Restore at the end of an operation and also
    // removes the selection; with 0, a device that is busy again keeps its grey tick.
    const int row = device->GetListRow();
    // The poller's message may come after an operation or a dialog took the device again.
    const bool held = deselect == 0 && device->IsBusy();
    if (!held && m_listDevice.GetCellImage(row, COL_CHECK) == 2) {
        m_listDevice.SetCellImage(row, COL_CHECK, 0);
        // The header tick stands for a fully ticked list, which no longer holds once this row is
        // unticked.
        if (m_listDevice.GetTickHeaderImage() == 1) m_listDevice.SetTickHeaderImage(0);
        if (deselect) {
            m_listDevice.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
            // Changing the selection from code raises no click, so one is sent by hand to make
            // OnClickList work out the enabled buttons again. SendMessage is needed because hdr
            // lives on the stack.
            NMHDR hdr{&m_listDevice, 4027, NM_CLICK};
            SendMessage(WM_NOTIFY, 4027, reinterpret_cast<LPARAM>(&hdr));
        }
        PostDevice(WM_REDRAW_DEV, device);
    }
    // The discovery image is refreshed even when the row stays grey, since it does not depend on
    // the tick.
    if (device->IsSupport(45) || device->IsSupport(46)) {
        m_listDevice.SetCellImage(row, COL_DISCOVERY, GetDiscoveryImage(device));
        PostDevice(WM_REDRAW_DEV, device);
    }
    return 0;
}

LRESULT CTULExecDlg::OnWMAddUnsaved(WPARAM wParam, LPARAM) {
    auto* device = FromParam<ovDevice>(wParam);
    if (!device) return 0;
    // Only a device that supports TLV 34, the one behind button 4010, can be waiting for a save,
    // and it is listed once however often the message comes.
    if (device->IsSupport(34) && std::find(m_lstUnsaved.begin(), m_lstUnsaved.end(), device) == m_lstUnsaved.end()) {
        device->SetSaveMode(SAVEMODE_UNSAVED);
        m_lstUnsaved.push_back(device);
        PostDevice(WM_REDRAW_DEV, device);
    }
    // The button is not changed here: the timer's next tick, within about 500 ms, compares the
    // list with the button and changes the skin.
    if (!m_lstUnsaved.empty()) SetTimer(WM_CHECK_UNSAVED, 500);
    return 0;
}

LRESULT CTULExecDlg::OnWMRemoveUnsaved(WPARAM wParam, LPARAM) {
    auto* device = FromParam<ovDevice>(wParam);
    if (!device) return 0;
    // The save mode is cleared even if the device was not in the list. When the last device
    // leaves, the running timer sees the empty list, puts the normal skin back and stops itself.
    device->SetSaveMode(SAVEMODE_NONE);
    if (m_lstUnsaved.empty()) return 0;
    m_lstUnsaved.remove(device);
    PostDevice(WM_REDRAW_DEV, device);
    return 0;
}

LRESULT CTULExecDlg::OnWMEnableRescan(WPARAM, LPARAM) {
    if (m_btnRescan.IsWindow()) m_btnRescan.EnableWindow(TRUE);
    return 0;
}

LRESULT CTULExecDlg::OnWMDisableRescan(WPARAM, LPARAM) {
    if (m_btnRescan.IsWindow()) m_btnRescan.EnableWindow(FALSE);
    return 0;
}

// Starts the 5 second wait that OnTimer checks before it queries the device. Restore uses this for
// old firmware after an operation that asks for a new query.
void CTULExecDlg::AddPendingQuery(ovDevice* device) {
    device->SetQueryTime(GetTickCount());
    m_lstPendingQuery.push_back(device);
}

void CTULExecDlg::OnTimer(UINT_PTR id) {
    if (id == WM_CHECK_UNSAVED) {
        const bool unsaved = !m_lstUnsaved.empty();
        // The skin is loaded again only when the state has changed, so most ticks draw nothing.
        if (unsaved != m_btnSave.IsPending()) {
            const std::array<UINT, 4>& skin = unsaved ? kUnsavedSkin : kSaveSkin;
            m_btnSave.SetSkinByPNG(nullptr, skin[0], skin[1], skin[2], skin[3], 0, 0, 0, 0, 0);
            m_btnSave.SetPending(unsaved ? 1 : 0);
            m_btnSave.Invalidate(TRUE);
        }
        if (!unsaved) KillTimer(WM_CHECK_UNSAVED);
    } else if (id == WM_QUERY_DEVINFO) {
        if (ovController* controller = m_app.GetController()) {
            for (auto it = m_lstPendingQuery.begin(); it != m_lstPendingQuery.end();) {
                ovDevice* device = *it;
                // The unsigned subtraction stays right when the tick counter wraps. Stamped at
                // 0xFFFFF000 and read at 0x00000400, the difference is 0x1400, or 5120 ms, and the
                // wait is over. A busy device stays in the list and is looked at again a second
                // later.
                if (GetTickCount() - device->GetQueryTime() < 5000 || device->IsBusy()) {
                    ++it;
                    continue;
                }
                CMSGCmdBlk* blk = NewInfoQuery(device);
                if (blk->m_TlvList.empty()) {
                    delete blk;
                    ++it;
                    continue;
                }
                device->SetCmdState(CMDSTATE_PENDING);
                // The device leaves the list only once its query is queued. After a refusal the
                // block is deleted, the device stays, and the next tick tries again.
                if (controller->InsertReq(blk)) {
                    it = m_lstPendingQuery.erase(it);
                    continue;
                }
                const BYTE* mac = device->GetMac();
                TulLog(3, L"[WM_QUERY_DEVINFO] Device model = %s", device->GetModel());
                TulLog(3, L"[WM_QUERY_DEVINFO] device = [%02X-%02X-%02X-%02X-%02X-%02X]", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
                TulLog(0, L"[WM_QUERY_DEVINFO] pBlk InsertReq failed");
                delete blk;
                ++it;
            }
        }
    }
    CDialog::OnTimer(id);
}

// ---- the shape of the operation replies ----

CMSGCmdBlk* CTULExecDlg::ReplyBlock(LPARAM lParam) {
    // Gives back a block that the caller now owns, or null. Without a controller no further step
    // could be queued, so the block is freed here.
    auto* blk = FromParam<CMSGCmdBlk>(lParam);
    if (blk && !m_app.GetController()) {
        delete blk;
        return nullptr;
    }
    return blk;
}

// The text is stored in the device first and drawn when the posted message arrives, so several
// changes in a row end with the last one showing.
void CTULExecDlg::SetStatusText(ovDevice* device, std::wstring_view text) {
    device->SetStatus(text);
    PostDevice(WM_UPDATE_STATUS, device);
}

// Ends an operation on a device and consumes the block, which must not be used afterwards. The
// posted WM_CLEAR_BUSY is handled after ClearBusy has run, and its 1 asks for the row to be
// deselected. A block without a device is simply deleted.
void CTULExecDlg::Restore(CMSGCmdBlk* blk, bool queryAgain) {
    if (ovDevice* device = blk->m_pDevice) {
        device->MarkAlive();
        PostDevice(WM_CLEAR_BUSY, device, 1);
        device->ClearBusy();
        if (queryAgain && IsOldFirmware(device)) AddPendingQuery(device);
    }
    delete blk;
}

// On false the block still belongs to the caller, which has to restore the device or delete the
// block.
bool CTULExecDlg::ShapeQueue(CMSGCmdBlk* blk, const ReplyOp& op, std::wstring_view stateName) {
    ovController* controller = m_app.GetController();
    if (controller && controller->InsertReq(blk)) return true;
    TulLog(0, L"%s pBlk InsertReq failed", ReplyTag(op, stateName));
    return false;
}

std::wstring CTULExecDlg::NotSupportedText(const ReplyOp& op) const {
    CLangHelper* lang = m_app.GetLangHelper();
    const std::wstring name = String(op.nameId);
    return lang ? lang->FormatMessageString(7211, name) : FormatMessageW(CLangHelper::BuiltinText(7211), name);
}

// Claims the device for an operation. False means that the block is already gone, either for lack
// of a device or because the device does not support the operation, in which case the row says so
// and is released.
bool CTULExecDlg::ShapeTake(CMSGCmdBlk* blk, const ReplyOp& op) {
    ovDevice* device = blk->m_pDevice;
    if (!device) {
        delete blk;
        return false;
    }
    device->SetBusy();
    device->ClearLiveness();
    // Sent, not posted: the handler blanks the status text, and if it ran later it would wipe out
    // the text set just below for an unsupported device.
    SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(device), 0);
    // An empty list means that the operation has no requirement; otherwise one supported type is
    // enough.
    const bool supported =
        op.required.empty() || std::any_of(op.required.begin(), op.required.end(), [&](odp_type_t t) { return device->IsSupport(t); });
    if (!supported) {
        SetStatusText(device, NotSupportedText(op));
        Restore(blk, op.queryAgain);
    }
    return supported;
}

// Takes the device, then finds out how its password must be protected before the first real
// request. A device with TLV 43 is asked for it and goes on in ShapeCipher; one without it skips
// both queries and goes straight to ShapeSalt. The old security value is reset first so that a
// stale one cannot decide.
bool CTULExecDlg::ShapeBegin(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first, std::wstring_view beginName) {
    if (!ShapeTake(blk, op)) return false;
    ovDevice* device = blk->m_pDevice;
    device->SetPwdSecurity(kPwdSecurityUnknown);
    if (device->IsSupport(43)) {
        blk->m_nCmdIndex = REQ_QUERY;
        blk->m_uState = STATE_QUERY_CIPHER;
        blk->m_TlvList.assign(1, 43);
        if (ShapeQueue(blk, op, beginName)) return true;
        Restore(blk, op.queryAgain);
        return false;
    }
    blk->m_uState = STATE_QUERY_SALT;
    ShapeSalt(blk, op, first);
    return true;
}

// True means that the state was one of the shared ones, not that the step worked. The block may
// then be queued or deleted, so the caller must leave it alone; on false it is untouched and the
// caller handles its own states.
bool CTULExecDlg::ShapeStates(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first) {
    switch (blk->m_uState) {
    case STATE_BEGIN: ShapeBegin(blk, op, first); return true;
    case STATE_QUERY_CIPHER: ShapeCipher(blk, op, first); return true;
    case STATE_QUERY_SALT: ShapeSalt(blk, op, first); return true;
    default: return false;
    }
}

bool CTULExecDlg::ShapeCipher(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first) {
    ovDevice* device = blk->m_pDevice;
    if (!device) {
        delete blk;
        return false;
    }
    // Mode 0 needs no salt, so the operation's first request goes out at once. Other modes need
    // TLV 44, and a device that does not support it is released with a log entry.
    if (PwdSecurityMode(device->GetPwdSecurity()) == 0) {
        first(blk);
        return true;
    }
    if (!device->IsSupport(44)) {
        TulLog(0, L"%s not found SALT tlv", ReplyTag(op, SharedStateName(STATE_QUERY_CIPHER)));
        Restore(blk, op.queryAgain);
        return false;
    }
    blk->m_nCmdIndex = REQ_QUERY;
    blk->m_uState = STATE_QUERY_SALT;
    blk->m_TlvList.assign(1, 44);
    if (ShapeQueue(blk, op, SharedStateName(STATE_QUERY_CIPHER))) return true;
    Restore(blk, op.queryAgain);
    return false;
}

// Last shared step: the device's salt is updated before the first request is built, because that
// request may depend on it. From here on the operation's own callback has the block.
void CTULExecDlg::ShapeSalt(CMSGCmdBlk* blk, const ReplyOp&, const FirstRequest& first) {
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    UpdateDeviceSalt(*blk->m_pDevice);
    first(blk);
}

// Reuses the block for the next request. GET and SET mark the device as pending, so ResultText can
// later tell an answer from silence; other kinds leave the state alone. If queueing fails, the
// failure text is shown, the device released and the block deleted. The block must have a device.
bool CTULExecDlg::QueueRequest(CMSGCmdBlk* blk, const ReplyOp& op, int kind, UINT state, const OdpTypeList& tlvs,
                               std::wstring_view tagState, UINT failureId) {
    blk->m_nCmdIndex = kind;
    blk->m_uState = state;
    blk->m_TlvList = tlvs;
    if (kind == REQ_GET || kind == REQ_SET) blk->m_pDevice->SetCmdState(CMDSTATE_PENDING);
    if (ShapeQueue(blk, op, tagState)) return true;
    SetStatusText(blk->m_pDevice, String(failureId));
    Restore(blk, op.queryAgain);
    return false;
}

// Chooses the text from the device's command state. With a failure text of Failed and an error
// text of timeout, the row shows Failed { timeout }; without an error text just Failed. A state
// that is neither done nor an error, such as one still pending, gives the silent text.
std::wstring CTULExecDlg::ResultText(const ovDevice& device, UINT successId, UINT failureId, UINT silentId) const {
    switch (device.GetCmdState()) {
    case CMDSTATE_DONE: return String(successId);
    case CMDSTATE_ERROR: {
        const std::wstring error = device.GetErrorText();
        return error.empty() ? String(failureId) : String(failureId) + FormatW(L" { %s }", error);
    }
    case CMDSTATE_AUTH_ERROR: return String(7179);
    default: return String(silentId);
    }
}

// Last step of an operation: the text is worked out before Restore deletes the block.
void CTULExecDlg::ShowResult(CMSGCmdBlk* blk, const ReplyOp& op, UINT successId, UINT failureId, UINT silentId) {
    if (ovDevice* device = blk->m_pDevice) SetStatusText(device, ResultText(*device, successId, failureId, silentId));
    Restore(blk, op.queryAgain);
}

// ---- renew DHCP, reboot, reset; locator LED, explicit save, serial number, web page ----

void CTULExecDlg::OnBtnReDHCP() { m_pRenewRebootReset->StartReDHCP(); }
void CTULExecDlg::OnBtnReboot() { m_pRenewRebootReset->StartReboot(); }
void CTULExecDlg::OnBtnRCD() { m_pRenewRebootReset->StartResetDefault(); }
void CTULExecDlg::OnBtnLocator() { m_pLocatorSaveSerialWeb->StartLocator(); }
void CTULExecDlg::OnBtnWeb() { m_pLocatorSaveSerialWeb->StartWebSite(); }
void CTULExecDlg::OnBtnSave() { m_pLocatorSaveSerialWeb->StartExplicitSave(); }

void CTULExecDlg::OnSNClick(NMHDR*, LRESULT* result) {
    // The result is written only when the operation started; otherwise the notification keeps the
    // value it came with.
    if (m_pLocatorSaveSerialWeb->StartSerialNumber() && result) *result = 0;
}

LRESULT CTULExecDlg::OnWMReDHCP(WPARAM, LPARAM lParam) {
    // These operation objects are made with the dialog and last as long as it does, so they can
    // remember devices between a click and its replies. EmptyLists has to make the first of them
    // forget those devices before the core frees them.
    return ForwardReply(lParam, *m_pRenewRebootReset, &RenewRebootResetOperations::OnWMReDHCP);
}

LRESULT CTULExecDlg::OnWMReboot(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, *m_pRenewRebootReset, &RenewRebootResetOperations::OnWMReboot);
}

LRESULT CTULExecDlg::OnWMResetDefault(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, *m_pRenewRebootReset, &RenewRebootResetOperations::OnWMResetDefault);
}

LRESULT CTULExecDlg::OnWMLocator(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, *m_pLocatorSaveSerialWeb, &LocatorSaveSerialWebOperations::OnWMLocator);
}

LRESULT CTULExecDlg::OnWMExplicitSave(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, *m_pLocatorSaveSerialWeb, &LocatorSaveSerialWebOperations::OnWMExplicitSave);
}

LRESULT CTULExecDlg::OnWMSN(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, *m_pLocatorSaveSerialWeb, &LocatorSaveSerialWebOperations::OnWMSN);
}

LRESULT CTULExecDlg::OnWMWebSite(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, *m_pLocatorSaveSerialWeb, &LocatorSaveSerialWebOperations::OnWMWebSite);
}

// ---- firmware upgrade ----

void CTULExecDlg::OnBtnFw() { m_fwUpgrade.OnBtnFw(); }

LRESULT CTULExecDlg::OnWMFwUpgrade(WPARAM, LPARAM lParam) {
    return ForwardReply(lParam, m_fwUpgrade, &FwUpgradeOperation::OnReply);
}

LRESULT CTULExecDlg::OnWMUpdateNewlyFwPro(WPARAM job, LPARAM percent) {
    // Without a controller the report is ignored here.
    if (m_app.GetController()) m_fwDownload.OnProgress(FromParam<FwDownloadInfo>(job), percent);
    return 0;
}

// ---- start-up, adapter loss, rescan and closing ----

void CTULExecDlg::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Only the first show starts the program's work; later shows and hides change nothing.
    if (m_bShown) return;
    m_bShown = true;
    ovEnv* env = m_app.GetEnv();
    // The work is posted so that this show can finish first; modal boxes opened here would hold it
    // up. A null adapter position means that there is no adapter to work with.
    if (env && env->GetAdapterPos()) PostMessage(WM_STARTUP, 0, m_app.GetStarted());
    else PostMessage(WM_NO_ADAPTER, 0, 0);
}

void CTULExecDlg::ShowError(UINT titleId, UINT messageId) {
    CErrorDlg box(nullptr);
    box.SetTitle(String(titleId));
    box.SetMessage(String(messageId));
    box.DoModal();
}

// m_pScan is set while the dialog runs, so that OnClose, which can run inside the dialog's loop,
// is able to end the scan. The inner block destroys the dialog, and so joins its thread, before
// the focus returns to the list.
void CTULExecDlg::RunScan() {
    {
        CProgressDlg scan(m_app, nullptr);
        m_pScan = &scan;
        scan.DoModal();
        m_pScan = nullptr;
    }
    m_listDevice.SetFocus();
}

// The notice is modeless and the caller goes on to block this thread, so UpdateWindow paints it at
// once; it would otherwise stay blank. A textId of 0 keeps the notice's own text.
void CTULExecDlg::ShowNotice(CloseDlg& notice, UINT textId) {
    if (textId) notice.SetText(String(textId));
    notice.Create(1020, nullptr);
    notice.CenterWindow();
    notice.ShowWindow(SW_SHOW);
    notice.UpdateWindow();
}

// Cancelling also counts as done: the adapter stays as it was and the setup is marked as
// completed. Only OK without a usable adapter leaves the mark at 0, and OnWMStartup then stops
// before the scan.
void CTULExecDlg::RunInitialSetup(ovEnv* env) {
    CStartDlg setup(nullptr);
    setup.SetAdapterList(&env->GetAdapterList());
    if (env->GetAdapterPos()) setup.SetAdapterPos(env->GetAdapterPos());
    if (setup.DoModal() == IDOK) {
        if (POSITION pos = setup.GetAdapterPos()) env->SetAdapterPos(pos);
        // Without a usable adapter nothing is scanned and the setup comes again next time.
        if (!env->GetCurrentAdapter()) return;
        m_app.SetAdapter(env->GetCurrentAdapter()->m_strDescription);
    }
    m_app.SetStarted(1);
}

// Checks the TFTP port, starts the service, runs the setup if it was not done before, then scans.
// A failure of the service closes the program through WM_CLOSE_APP, which is posted so that this
// handler returns first.
LRESULT CTULExecDlg::OnWMStartup(WPARAM, LPARAM started) {
    ovEnv* env = m_app.GetEnv();
    if (!env || !m_app.GetLangHelper()) return 0;
    // A port held by the program's own running service is no conflict; a port held by something
    // else ends the start-up.
    if (m_app.IsTftpPortInUse() && !env->IsTftpServiceRunning()) {
        CWarnDlg box(nullptr, 0);
        box.SetTitle(String(7108));
        box.SetMessage(String(7251));
        box.DoModal();
        PostMessage(WM_CLOSE_APP, 0, 0);
        return 0;
    }
    UpdateWindow();
    BeginWaitCursor();
    DWORD rc = 0;
    {
        // The notice lives in its own block so that it is gone before an error box or the setup
        // appears.
        CloseDlg notice(nullptr);
        ShowNotice(notice, 7255);
        rc = m_app.StartTftpService();
        TulLog(1, L"_InitOvTFTPSrv dwErr = %d", rc);
    }
    RestoreWaitCursor();
    if (rc != 0) {
        EndWaitCursor();
        ShowError(7109, 7252);
        PostMessage(WM_CLOSE_APP, 0, 0);
        return 0;
    }
    if (started == 0) {
        RunInitialSetup(env);
        if (m_app.GetStarted() == 0) {
            EndWaitCursor();
            return 0;
        }
    }
    RunScan();
    EndWaitCursor();
    return 0;
}

namespace {

// Carries two values through the single LPARAM of EnumWindows. It can live on the caller's stack
// because the enumeration ends before the caller returns.
struct CloseTarget {
    DWORD processId;
    HWND spared;
};

BOOL CloseAppWindowsProc(HWND wnd, LPARAM lParam) {
    const auto* target = reinterpret_cast<const CloseTarget*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(wnd, &processId);
    // The main window is known by identity: its title follows the display language, which can
    // change while it runs.
    if (processId == target->processId && wnd != target->spared) SendMessage(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

// Asks the other top-level windows of this process, such as open dialogs, to close. The window's
// own process id is read first, so windows of other programs are left alone.
void CTULExecDlg::CloseAppWindows() {
    CloseTarget target{0, this};
    GetWindowThreadProcessId(this, &target.processId);
    EnumWindows(CloseAppWindowsProc, reinterpret_cast<LPARAM>(&target));
}

LRESULT CTULExecDlg::OnWMNoAdapter(WPARAM, LPARAM) {
    // The box comes before the other windows are closed, since CloseAppWindows would close it
    // along with them. WM_CLOSE is posted last and goes through OnClose.
    ShowError(7109, 7237);
    CloseAppWindows();
    PostMessage(WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CTULExecDlg::OnWMAdapterLost(WPARAM, LPARAM) {
    ShowError(7109, 7236);
    CloseAppWindows();
    PostMessage(WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CTULExecDlg::OnWMCloseApp(WPARAM, LPARAM) {
    PostMessage(WM_CLOSE, 0, 0);
    return 0;
}

// Frees what the queued messages own, since removing a message does not free the block or job it
// points to. It repeats until a pass finds nothing. The workers must have stopped beforehand, or
// new messages could follow the last pass.
void CTULExecDlg::PurgePostedMessages() {
    for (;;) {
        std::vector<PostedMessage> removed = RemovePostedMessages(WM_TUL_FIRST, WM_TUL_LAST);
        if (removed.empty()) break;
        for (const PostedMessage& m : removed) {
            // The messages from WM_POLLER to WM_SN carry a command block in LPARAM, so the order
            // of the message constants matters: one added inside this range must carry a block
            // too.
            if (m.message >= WM_POLLER && m.message <= WM_SN) {
                // The upgrades' records go with the upgrades, below.
                delete FromParam<CMSGCmdBlk>(m.lParam);
            } else if (m.message == WM_FW_DOWNLOAD_PROGRESS) {
                // A report from before its job's last message leaves the job alone.
                auto* job = FromParam<FwDownloadInfo>(m.wParam);
                if (job && FwDownloadInfo::IsLastMessage(m.lParam)) {
                    // The job's thread posted this message while it was still running, so it is
                    // waited for before the job it uses is deleted.
                    CTULExecCore::WaitAndClose(job->m_hThread);
                    FwDownloadInfo::Delete(job);
                }
            }
        }
    }
    // The core has stopped: no block of an upgrade is left anywhere.
    m_fwUpgrade.EndAll();
}

void CTULExecDlg::StopWorkersAndPurge() {
    // A download job holds devices of the core: it ends first, and its last message frees it.
    m_app.StopFwDownloads();
    m_app.StopWorkers();
    PurgePostedMessages();
}

// Drops the borrowed device pointers held by the operations, the two lists and the rows. This has
// to happen before ReleaseCore, after which they would point to freed devices.
void CTULExecDlg::EmptyLists() {
    m_pRenewRebootReset->ForgetDevices();
    m_opSkc.ForgetDevices();
    m_lstPendingQuery.clear();
    m_lstUnsaved.clear();
    if (m_listDevice.IsWindow()) m_listDevice.DeleteAllItems();
}

// Replaces the whole core and not just the list: workers stopped, queue purged, pointers dropped,
// core released and created again, and then the scan. Nothing is touched until the question has
// been confirmed.
void CTULExecDlg::OnBtnRescan() {
    CWarnIIDlg question(nullptr, 0);
    question.SetTitle(String(7108));
    question.SetMessage(String(7242));
    if (question.DoModal() == IDCANCEL) return;
    BeginWaitCursor();
    StopWorkersAndPurge();
    EmptyLists();
    m_app.ReleaseCore();
    // The checks run from left to right, so the controller and the factory are looked at only
    // after the creation succeeded.
    const bool whole = m_app.CreateCore() && m_app.GetController() && m_app.GetCoreFactory();
    // An adapter lost while the old core stopped was purged with its queue: its handle tells.
    ovEnv* env = m_app.GetEnv();
    __IFINFO__* adapter = env ? env->GetCurrentAdapter() : nullptr;
    const bool reading = adapter && adapter->GetHandle();
    // The list is empty now, so the buttons and the header tick return to their state without a
    // selection before the outcome is judged.
    EnableButtons();
    m_listDevice.SetTickHeaderImage(0);
    if (!whole || !reading) {
        // No scan without a whole core: the program says so and closes.
        EndWaitCursor();
        TulLog(0, whole ? L"[OnBtnRescan] the network adapter is lost"
                        : L"[OnBtnRescan] the core could not be created again");
        ShowError(7109, 7236);
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    RestoreWaitCursor();
    RunScan();
    EndWaitCursor();
}

// Returns 1 to close and 0 to stay. The question is asked only when a listed device is busy or a
// save is outstanding: text 7220 for both, 7221 for busy devices alone, 7222 for unsaved ones
// alone.
int CTULExecDlg::ConfirmExit() {
    if (!m_app.GetLangHelper()) return 1;
    bool held = false;
    for (int row = 0; row < m_listDevice.GetItemCount() && !held; ++row)
        if (const ovDevice* device = m_listDevice.GetRowDevice(row); device && device->IsBusy()) held = true;
    const bool unsaved = !m_lstUnsaved.empty();
    if (!held && !unsaved) return 1;
    CWarnIIDlg question(nullptr, 1);
    question.SetTitle(String(7108));
    question.SetMessage(String(held && unsaved ? 7220 : held ? 7221 : 7222));
    return question.DoModal() == IDCANCEL ? 0 : 1;
}

// Shuts down from the outside in: the dialogs and the scan that use the core, then the services
// and workers, then the pointers, then the core itself. Until ConfirmExit agrees, nothing has been
// stopped and the program can go on.
void CTULExecDlg::OnClose() {
    if (!m_app.GetEnv()) return;
    if (g_pIPCfgDlg) {
        // The IP dialog's loop runs this close, and the core would free the device it reads:
        // the dialog ends first, and the window closes once its loop has unwound.
        g_pIPCfgDlg->Abandon();
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    if (ConfirmExit() == 0) return;
    BeginWaitCursor();
    // A close that comes while a scan runs (the adapter's loss) ends the scan first: its thread
    // queues into the core and starts the poller at its end.
    if (m_pScan) m_pScan->EndScan();
    {
        CloseDlg notice(nullptr);
        ShowNotice(notice, 0);
        m_app.StopTftpService();
        // The workers stop before the lists are emptied, as they could still post devices for
        // them, and the core goes last because the lists point into it.
        StopWorkersAndPurge();
        KillTimer(WM_QUERY_DEVINFO);
        EmptyLists();
        m_app.ReleaseCore();
        SaveColumnOrder();
    }
    RestoreWaitCursor();
    // Ending the dialog drops what is still queued: free it first, then stop taking posts.
    PurgePostedMessages();
    // With the main window cleared, code that asks the application for it no longer gets a window
    // that is about to end.
    m_app.SetMainWnd(nullptr);
    CDialog::OnClose();
    EndWaitCursor();
}

// ---- the small toolbar actions ----

void CTULExecDlg::OnBtnSetting() {
    ovEnv* env = m_app.GetEnv();
    if (!env) return;
    CSettinDlg settings(nullptr);
    settings.SetAdapterList(&env->GetAdapterList());
    settings.SetAdapterPos(env->GetAdapterPos());
    settings.SetMinLocator(m_app.GetMinLocator());
    if (settings.DoModal() != IDOK) return;
    // The adapter is remembered before the new choice is applied, because the TFTP service is
    // restarted only if the current adapter really changed; confirming the same one leaves it
    // running.
    const __IFINFO__* before = env->GetCurrentAdapter();
    if (POSITION pos = settings.GetAdapterPos()) env->SetAdapterPos(pos);
    if (__IFINFO__* adapter = env->GetCurrentAdapter()) m_app.SetAdapter(adapter->m_strDescription);
    if (env->GetCurrentAdapter() != before) RestartTftpService();
    const DWORD minutes = settings.GetMinLocator();
    m_app.SetMinLocator(minutes);
    // Devices already listed get the new locator time here. Devices added later through
    // OnWMInsertDev read it from the application.
    for (int row = 0; row < m_listDevice.GetItemCount(); ++row)
        if (ovDevice* device = m_listDevice.GetRowDevice(row)) device->SetLocatorMinutes(minutes);
}

// The service answers on the adapter's address: another adapter needs it started anew there.
void CTULExecDlg::RestartTftpService() {
    BeginWaitCursor();
    const DWORD rc = m_app.StartTftpService();
    TulLog(1, L"_InitOvTFTPSrv dwErr = %d", rc);
    EndWaitCursor();
    // The program does not go on without its TFTP service: a failed start shows the error and
    // posts the close, as at start-up.
    if (rc == 0) return;
    ShowError(7109, 7252);
    PostMessage(WM_CLOSE_APP, 0, 0);
}

void CTULExecDlg::OnBtnAbout() {
    CAboutDlg about(nullptr);
    about.DoModal();
}

void CTULExecDlg::OnBtnSearch() {
    const std::wstring text = m_edtSearch.GetWindowText().str();
    // The message carries a pointer into a local string, so it has to be sent; a posted one would
    // be read after the string is gone.
    SendMessage(WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
    EnableButtons();
}

// ---- the quick search, the CSV export and the AP Wizard hand-off ----

int CTULExecDlg::AddDevices(std::span<ovDevice* const> devices) {
    // The result tells whether there was something to add, not how many rows came of it: devices
    // that AddDeviceRow turns down still give 1.
    if (devices.empty()) return 0;
    for (ovDevice* device : devices) AddDeviceRow(device);
    return 1;
}

int CTULExecDlg::AddAllDevices() {
    ovCoreFactory* factory = m_app.GetCoreFactory();
    if (!factory) return 0;
    const ovDeviceList& devices = factory->GetDeviceList();
    // Discovery may append meanwhile: the walk takes the records there were when it began.
    const int count = devices.GetCount();
    // Null entries, the multicast group's record and devices with a row are passed over by
    // AddDeviceRow, so no filter is needed here.
    for (int i = 0; i < count; ++i) AddDeviceRow(devices.GetAt(i));
    return 1;
}

LRESULT CTULExecDlg::OnWMSearch(WPARAM, LPARAM text) {
    ovCoreFactory* factory = m_app.GetCoreFactory();
    if (!factory || factory->GetDeviceList().GetCount() == 0) return 0;
    CWaitCursor wait;
    const ovDeviceList& devices = factory->GetDeviceList();
    const int count = devices.GetCount();
    // The rows are reset on all known devices, not just on the matching ones. AddDeviceRow refuses
    // a device that still has a row number, and a hidden device with an old number would send its
    // updates to another device's row.
    for (int i = 0; i < count; ++i)
        if (ovDevice* device = devices.GetAt(i)) device->SetListRow(-1);
    const auto* typed = reinterpret_cast<const wchar_t*>(text);
    // An empty text shows the whole list again in the factory's order. A search result is sorted
    // by model, ascending.
    if (!typed || !*typed) {
        m_listDevice.DeleteAllItems();
        AddAllDevices();
    } else {
        const std::vector<ovDevice*> found = FindDevices(devices, SearchPattern(typed));
        m_listDevice.DeleteAllItems();
        AddDevices(found);
        m_listDevice.Sort(m_listDevice.SubItemOf(COL_MODEL), TRUE);
    }
    // The new rows start without ticks, so the header tick is taken off too.
    m_listDevice.SetTickHeaderImage(0);
    return 0;
}

// Writes the rows as they stand in the list, from the top down, so a search or a sort also shapes
// the exported file. Returns 1 on success and 0 when the file could not be written.
int CTULExecDlg::ExportCsv(const std::wstring& path) {
    CsvFields titles;
    for (size_t i = 0; i < titles.size(); ++i) titles[i] = String(kCsvTitleIds[i]);
    return WriteCsvFile(path, CsvDocument(titles, m_listDevice.GetRowDevices())) ? 1 : 0;
}

void CTULExecDlg::OnBtnExportCsv() {
    // The filter is the built-in English one, whatever the display language.
    const std::wstring filter = CLangHelper::BuiltinText(7041);
    CFileDialog dialog(FALSE, L".csv", L"tul.csv", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter.c_str(),
                       nullptr, 0, TRUE);
    if (dialog.DoModal() != IDOK) return;
    if (ExportCsv(dialog.GetPathName().str()) == 0) {
        ShowError(7109, 7239);
        return;
    }
    CSuccessDlg box(nullptr, 2);
    box.SetTitle(String(7110));
    box.SetMessage(String(7240));
    box.DoModal();
}

void CTULExecDlg::OnBtnAPW() {
    const std::wstring tool = FindApwTool();
    // An empty path means that the tool was not found; a notice is shown and nothing is started.
    if (tool.empty()) {
        CAPWDlg notice(nullptr);
        notice.DoModal();
        return;
    }
    // A missing environment or adapter does not stop the hand-off; the description is then passed
    // as an empty text, together with the devices now in the list.
    ovEnv* env = m_app.GetEnv();
    const __IFINFO__* adapter = env ? env->GetCurrentAdapter() : nullptr;
    // The started tool is reaped by the starter; its result is not used.
    HandOffToApw(tool, adapter ? adapter->m_strDescription : std::wstring(), m_listDevice.GetRowDevices());
}

// ---- password change, controller and cloud discovery ----

void CTULExecDlg::OnBtnPwd() { m_opPwd.Start(); }

LRESULT CTULExecDlg::OnWMChangePwd(WPARAM, LPARAM block) {
    // The LPARAM goes on as it came, without the controller check that ReplyBlock makes for other
    // replies, so the operation itself turns it into a block.
    m_opPwd.OnReply(block);
    return 0;
}

// This operation can hold on to devices between the click and the replies, which is why EmptyLists
// calls its ForgetDevices before the core is released.
void CTULExecDlg::OnBtnSKC() { m_opSkc.Start(); }

LRESULT CTULExecDlg::OnWMSkyvane(WPARAM, LPARAM block) {
    m_opSkc.OnReply(block);
    return 0;
}
