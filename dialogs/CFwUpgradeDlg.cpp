/*
 * Lets the user choose firmware for a group of devices, either the newest catalogue image for the
 * first device or a local file, and enter their password. Start-up looks for an online target and
 * falls back to local mode when there is none. On OK an online target is kept for the caller to
 * take, while a local file is copied to the data folder; only then do the devices get the
 * password. Combo box lines own heap objects through their item data, which are freed when the
 * window is destroyed.
 */
#include "dialogs/CFwUpgradeDlg.h"

#include "app/CLangHelper.h"
#include "app/CTULExecCore.h"
#include "app/FwImageTarget.h"
#include "app/UiLogFont.h"
#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovEnv.h"
#include "dialogs/DeviceColumns.h"
#include "dialogs/FwCatalogSearch.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"

#include <cstring>

namespace {
constexpr UINT IDC_ONLINE_LIST = 4017, IDC_LOCAL_LIST = 4018, IDC_ONLINE = 4019, IDC_LOCAL = 4020, IDC_BROWSE = 4021;
constexpr int kWidths[] = {55, 107, 135, 96, 105, 114};
constexpr COLORREF kWindowText = RGB(0, 0, 0);

// The firmware catalogue lives in the application object, when there is one.
CTULExecCore* CatalogOwner() { return dynamic_cast<CTULExecCore*>(AppCore()); }

// Item data holds a raw pointer put there by FillOnlineFirmware. An index of -1, which GetCurSel
// gives when nothing is selected, yields null.
FwTargetEntry* OnlineEntry(const CComboBox& list, int index) {
    return index < 0 ? nullptr : reinterpret_cast<FwTargetEntry*>(list.GetItemData(index));
}

// The string is the full path stored by OnBtnBrowse, while the line itself shows just the file
// name.
std::wstring* LocalPath(const CComboBox& list, int index) {
    return index < 0 ? nullptr : reinterpret_cast<std::wstring*>(list.GetItemData(index));
}
}  // namespace

BEGIN_MESSAGE_MAP(CFwUpgradeDlg, ovDeviceListDlg)
    ON_BN_CLICKED(IDC_BROWSE, &CFwUpgradeDlg::OnBtnBrowse)
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_ONLINE, &CFwUpgradeDlg::OnBtnOnline)
    ON_BN_CLICKED(IDC_LOCAL, &CFwUpgradeDlg::OnBtnLocal)
END_MESSAGE_MAP()

CFwUpgradeDlg::CFwUpgradeDlg(CWnd* parent)
    : ovDeviceListDlg(1002, parent, Background::Framed, true, m_listDevice, kWidths) {}

// Frees a selected target that was not taken; after TakeSelectedFirmware the pointer is null and
// nothing happens.
CFwUpgradeDlg::~CFwUpgradeDlg() { delete m_pSelected; }

CSize CFwUpgradeDlg::WindowSize() const {
    const int dpi = AfxGetDpi();
    return CSize(680, dpi == 144 || dpi == 192 ? 572 : 556);
}

// Hands ownership to the caller and clears the member, so a second call returns an empty pointer.
std::unique_ptr<FwTargetEntry> CFwUpgradeDlg::TakeSelectedFirmware() { return std::unique_ptr<FwTargetEntry>(std::exchange(m_pSelected, nullptr)); }

// Compares the devices with the first one and stops at the first difference, so list order decides
// which result is given. With model A major version 2, then A version 3, then model B, the answer
// is OTHER_HARDWARE and the third device is not looked at. An empty list counts as the same model.
int CFwUpgradeDlg::CheckSameModel() const {
    if (m_lstDevice.empty()) return SAME_MODEL;
    const std::wstring model = m_lstDevice.front()->GetModel();
    // A generation that does not read as a number equals only another such one.
    const std::optional<int> hardware = HardwareMajorVersion(m_lstDevice.front()->GetHwVersion());
    for (const ovDevice* device : m_lstDevice) {
        if (device->GetModel() != model) return OTHER_MODEL;
        if (HardwareMajorVersion(device->GetHwVersion()) != hardware) return OTHER_HARDWARE;
    }
    return SAME_MODEL;
}

void CFwUpgradeDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4014, m_stModel);
    DDX_Control(dx, 4015, m_stFirmware);
    DDX_Control(dx, 4016, m_edModel);
    DDX_Control(dx, IDC_ONLINE_LIST, m_cbOnline);
    DDX_Control(dx, IDC_LOCAL_LIST, m_cbLocal);
    DDX_Control(dx, IDC_BROWSE, m_btnBrowse);
    DDX_Control(dx, 4022, m_listDevice);
    DDX_Control(dx, 4024, m_edPassword);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, 4023, m_grpPassword);
    DDX_Control(dx, 4108, m_stApplyAll);
    DDX_Control(dx, IDC_ONLINE, m_rdOnline);
    DDX_Control(dx, IDC_LOCAL, m_rdLocal);
    // Control 4024 is bound twice: as a window above and as text here, which UpdateData copies in
    // the direction asked for.
    DDX_Text(dx, 4024, m_strPassword);
}

BOOL CFwUpgradeDlg::OnInitDialog() {
    InitFrame(7012);
    PlaceText(m_stModel, CRect(25, 68, 125, 92), 7075, 0);
    PlaceWithDialogFont(m_edModel, CRect(260, 68, 520, 92));
    m_edModel.SetWindowText(m_lstDevice.empty() ? std::wstring() : WithoutLineBreaks(m_lstDevice.front()->GetModel()));
    m_edModel.EnableWindow(FALSE);
    PlaceText(m_stFirmware, CRect(25, 102, 125, 126), 7076, 0);
    for (auto [radio, rect, textId] : {std::tuple{&m_rdOnline, CRect(105, 102, 225, 126), 7077u},
                                       std::tuple{&m_rdLocal, CRect(105, 136, 225, 160), 7078u}}) {
        radio->MoveWindow(rect, TRUE);
        radio->SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
        radio->SetWindowText(CLangHelper::Text(textId));
    }
    PlaceWithDialogFont(m_cbOnline, CRect(260, 102, 520, 222));
    PlaceWithDialogFont(m_cbLocal, CRect(260, 136, 520, 256));
    m_btnBrowse.MoveWindow(CRect(540, 136, 610, 160), TRUE);
    m_btnBrowse.SetTransparentBG(RGB(255, 255, 255));
    m_btnBrowse.SetSkinByPNG(nullptr, 3039, 3040, 3041, 0, 0, 0);
    m_btnBrowse.SetTextColor(kWindowText);
    m_btnBrowse.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    m_btnBrowse.SetWindowText(CLangHelper::Text(7035));
    m_rdOnline.SetCheck(BST_CHECKED);
    m_rdLocal.SetCheck(BST_UNCHECKED);
    // All firmware inputs start disabled; SetMode enables the local ones when local mode is
    // entered.
    m_cbOnline.EnableWindow(FALSE);
    m_cbLocal.EnableWindow(FALSE);
    m_btnBrowse.EnableWindow(FALSE);
    m_nMode = MODE_ONLINE;
    InitListColumns();
    m_listDevice.MoveWindow(CRect(25, 180, 638, 383), TRUE);
    PlacePasswordGroup(m_grpPassword, CRect(25, 393, 640, 465), 7080, m_edPassword, CRect(40, 413, 398, 437), m_stApplyAll,
                       CRect(40, 440, 398, 464));
    PlaceButtonRow({{&m_btnCancel, 7030}, {&m_btnOK, 7029}});
    RefillDeviceList();
    TakeDevices();
    // The password is put in the member first, because UpdateData(FALSE) then copies it to the
    // edit box.
    m_strPassword = HeadPassword();
    UpdateData(FALSE);
    // Comes last because it may find nothing and switch the radios and inputs set up above to
    // local mode.
    FillOnlineFirmware(m_lstDevice.empty() ? nullptr : m_lstDevice.front());
    return TRUE;
}

// Searches the catalogues in order and returns the first usable match, or a result with a null
// entry. The caller must hold the firmware XML lock and have checked that the application object
// exists, as neither is tested here.
CFwUpgradeDlg::OnlineTarget CFwUpgradeDlg::FindOnlineTarget(const ovDevice& head) const {
    CTULExecCore* app = CatalogOwner();
    const std::wstring model = OVDEVICES::CleanModelText(head.GetModel());
    for (const auto& catalog : *app->GetFwCatalog()) {
        for (const auto& entry : catalog->m_Models) {
            if (!text::EqualsNoCase(entry->m_szName, model)) continue;
            const __FWVERSION__* image = FindNewestFirmware(*entry, head.GetHwVersion());
            // A model of the right name without a fitting image does not end the search; a later
            // entry or catalogue may still have one.
            if (!image) continue;
            const std::wstring file = GetUrlFileName(image->GetFirmwarePath());
            // The name becomes a file of the data folder, which also holds the program's own.
            if (!FwImageTarget::IsUsableFileName(file)) {
                TulLog(1, L"firmware %s of %s refused: not a usable file name", image->GetFirmwarePath(), entry->m_szName);
                continue;
            }
            OnlineTarget found{std::make_unique<FwTargetEntry>(), FormatFirmwareVersion(*image)};
            // The target covers the whole device list, although the image was picked by the first
            // device's model and hardware version alone.
            found.entry->m_Devices = m_lstDevice;
            found.entry->m_szEndpoint = catalog->m_szEndpoint;
            found.entry->m_szPath = image->GetFirmwarePath();
            found.entry->m_szFile = file;
            return found;
        }
    }
    return {};
}

void CFwUpgradeDlg::FillOnlineFirmware(const ovDevice* head) {
    if (CTULExecCore* app = CatalogOwner(); app && head) {
        // The lock spans just the catalogue search; the combo box is filled after it is released.
        app->LockFwXml();
        OnlineTarget found = FindOnlineTarget(*head);
        app->UnlockFwXml();
        if (found.entry) {
            const int index = m_cbOnline.InsertString(-1, found.text);
            // Ownership passes from the unique_ptr to the line's item data here, and OnDestroy
            // frees it unless the target was selected.
            m_cbOnline.SetItemData(index, reinterpret_cast<std::uintptr_t>(found.entry.release()));
            m_cbOnline.SetCurSel(index);
        }
    }
    // With no application object, no device or no match, the online choice is disabled and the
    // dialog goes to local mode.
    if (HasOnlineTarget()) return;
    m_rdOnline.SetCheck(BST_UNCHECKED);
    m_rdOnline.EnableWindow(FALSE);
    m_rdLocal.SetCheck(BST_CHECKED);
    m_rdLocal.EnableWindow(TRUE);
    SetMode(false);
}

// Keeps the radios, the inputs and m_nMode in step. A request for online mode becomes local when
// there is no online target.
void CFwUpgradeDlg::SetMode(bool online) {
    online = online && HasOnlineTarget();
    // Disabled in both modes: the list holds the single target found at start-up, so there is
    // nothing to choose.
    m_cbOnline.EnableWindow(FALSE);
    m_cbLocal.EnableWindow(!online);
    m_btnBrowse.EnableWindow(!online);
    // Needed when online was asked for but refused, as the radio buttons would otherwise show a
    // mode that is not in force.
    if (!online && m_rdOnline.GetCheck() == BST_CHECKED) {
        m_rdOnline.SetCheck(BST_UNCHECKED);
        m_rdLocal.SetCheck(BST_CHECKED);
    }
    m_nMode = online ? MODE_ONLINE : MODE_LOCAL;
}

void CFwUpgradeDlg::OnBtnOnline() { SetMode(m_rdOnline.GetCheck() == BST_CHECKED); }

// SetMode takes "online", hence the inverted test: a checked local radio passes false.
void CFwUpgradeDlg::OnBtnLocal() { SetMode(m_rdLocal.GetCheck() != BST_CHECKED); }

// Each accepted file adds a line and selects it, so earlier picks stay available and the same file
// picked twice appears twice. Cancelling changes nothing.
void CFwUpgradeDlg::OnBtnBrowse() {
    const std::wstring filter = CLangHelper::Text(7038);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), nullptr, 0, TRUE);
    const std::wstring folder = GetProfileFolder();
    dlg.SetInitialDir(folder);
    TulLog(2, L"fw import dialog default path = %s", folder);
    if (dlg.DoModal() != IDOK || dlg.GetFileName().IsEmpty()) return;
    const int index = m_cbLocal.InsertString(-1, dlg.GetFileName().str());
    m_cbLocal.SetItemData(index, reinterpret_cast<std::uintptr_t>(new std::wstring(dlg.GetPathName().str())));
    m_cbLocal.SetCurSel(index);
}

// Copies the selected local file to the data folder and keeps its bare name in
// m_strFirmwareFileName. No selection, a vanished file, an unusable name and a failed copy all
// show the same warning and return false, leaving the member as it was.
bool CFwUpgradeDlg::CopyLocalFile() {
    const std::wstring* chosen = LocalPath(m_cbLocal, m_cbLocal.GetCurSel());
    const std::wstring path = chosen ? *chosen : std::wstring();
    const std::wstring name = GetUrlFileName(path);
    if (path.empty() || !IsFileExist(path) || !FwImageTarget::IsUsableFileName(name)) {
        ShowWarning(7108, CLangHelper::Text(7193));
        return false;
    }
    // The devices fetch the copy: it is the whole file or the earlier one, never a part.
    const std::wstring target = CTULExecCore::GetDataFolder() + L"/" + name;
    int error = 0;
    if (!atomicfile::Copy(text::ToUtf8(path), text::ToUtf8(target), &error)) {
        TulLog(0, L"copy firmware %s to %s failed, %S", path, target, std::strerror(error));
        ShowWarning(7108, CLangHelper::Text(7193));
        return false;
    }
    TulLog(2, L"copy firmware %s to %s", path, target);
    m_strFirmwareFileName = CString(name);
    return true;
}

// The steps run from checks to effects: adapter and language, password, firmware, and last the
// devices. An early return leaves the dialog open with the device passwords unchanged.
void CFwUpgradeDlg::OnOK() {
    UpdateData(TRUE);
    const ovEnv* env = AppEnv();
    if (!env || !env->GetCurrentAdapter() || !CLangHelper::Active()) return;
    if (!IsLongEnough(m_strPassword, 7189) || !IsSendable(m_strPassword)) return;
    if (m_nMode == MODE_ONLINE) {
        FwTargetEntry* target = OnlineEntry(m_cbOnline, m_cbOnline.GetCurSel());
        if (!target) {
            ShowWarning(7108, CLangHelper::Text(7193));
            return;
        }
        // The combo line still points to this object too; OnDestroy skips it there so that it
        // outlives the window.
        m_pSelected = target;
    } else if (!CopyLocalFile()) {
        return;
    }
    ShowWarning(7108, CLangHelper::Text(7266));
    for (ovDevice* device : m_lstDevice) {
        // The typed password becomes both the current and the new one on each device.
        device->SetPassword(m_strPassword.str());
        device->SetNewPassword(m_strPassword.str());
    }
    CDialog::OnOK();
}

void CFwUpgradeDlg::OnCancel() {
    // The devices taken in OnInitDialog are given back before the dialog closes; the OK path does
    // not do this.
    ReleaseDevices();
    CDialog::OnCancel();
}

void CFwUpgradeDlg::OnDestroy() {
    // Every target but the selected one goes with its line; the selected one stays the dialog
    // object's until it is handed over or the object is destroyed.
    for (int i = 0; i < m_cbOnline.GetCount(); ++i)
        if (FwTargetEntry* target = OnlineEntry(m_cbOnline, i); target != m_pSelected) delete target;
    m_cbOnline.ResetContent();
    // Local paths are all freed, as CopyLocalFile has already kept the name it needs in a member.
    for (int i = 0; i < m_cbLocal.GetCount(); ++i) delete LocalPath(m_cbLocal, i);
    m_cbLocal.ResetContent();
    Default();
}
