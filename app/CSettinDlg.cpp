/*
 * Runs the settings dialog for the adapter, the locator minutes, the display language, the stored
 * passwords and the firmware list. The adapter and the minutes are taken over into members when OK
 * is pressed, while a language choice, the clearing of passwords and the firmware check act at
 * once and are not undone by Cancel. Each item of the language box carries either a handle of the
 * CLangHelper table or a mark, and the language methods decide by that value. InitControls fills
 * the box, and RefreshLanguages brings it back in line with the table after CMultiDlg has changed
 * it.
 */
#include "app/CSettinDlg.h"

#include "app/AdapterCombo.h"
#include "app/CErrorDlg.h"
#include "app/CLangHelper.h"
#include "app/CMultiDlg.h"
#include "app/CTULExecApp.h"
#include "app/CWarnDlg.h"
#include "app/TulApp.h"
#include "app/UiLogFont.h"
#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovCoreFactory.h"
#include "platform/mfc/AfxUi.h"

#include <climits>

BEGIN_MESSAGE_MAP(CSettinDlg, ovFramedDlg)
    ON_CBN_SELCHANGE(4070, &CSettinDlg::OnSelchangeLanguage)
    ON_BN_CLICKED(4075, &CSettinDlg::OnBtnClearNow)
    ON_BN_CLICKED(4078, &CSettinDlg::OnBtnCheck)
    ON_BN_CLICKED(IDOK, &CSettinDlg::OnOK)
END_MESSAGE_MAP()

namespace {

constexpr const wchar_t* kBuiltinName = L"en-US";
constexpr const wchar_t* kBuiltinDisplayName = L"English (United States)";
// Replaces a locator time of 0 when the dialog opens; the limits below are inclusive.
constexpr DWORD kDefaultMinutes = 30;
constexpr int kMinMinutes = 1;
constexpr int kMaxMinutes = 60;

// In both rectangles right and bottom hold a width and a height, so they must pass through ToRect
// before use.
struct Place {
    int id;
    CRect normal, compact;  // left, top, width, height
};
// Each of the four steps from group to group is 12 pixels shorter in the compact layout, and so is
// the last group: it ends at 480 instead of 540. A control moved in one column usually needs the
// same change in the other, and WindowSize must still leave room for OK and Cancel below.
const Place kLayout[] = {
    {4065, {25, 62, 417, 76}, {25, 62, 417, 64}},    {4069, {40, 94, 386, 115}, {40, 86, 386, 115}},
    {4066, {25, 150, 417, 76}, {25, 138, 417, 64}},  {4071, {40, 182, 236, 39}, {40, 162, 236, 39}},
    {4072, {276, 182, 90, 23}, {276, 162, 90, 23}},  {4073, {366, 182, 60, 23}, {366, 162, 60, 23}},
    {4067, {25, 238, 417, 76}, {25, 214, 417, 64}},  {4070, {40, 270, 386, 115}, {40, 238, 386, 115}},
    {4079, {25, 326, 417, 76}, {25, 290, 417, 64}},  {4081, {40, 358, 296, 39}, {40, 314, 296, 39}},
    {4078, {336, 358, 90, 27}, {336, 314, 90, 27}},  {4068, {25, 414, 417, 126}, {25, 366, 417, 114}},
    {4074, {40, 446, 386, 39}, {40, 390, 386, 39}},  {4075, {40, 495, 90, 27}, {40, 439, 90, 27}},
};

// 144 and 192 are 150 and 200 percent scaling. The match is exact, so 120 or 168 dpi gets the
// normal layout.
bool Compact() {
    const int dpi = AfxGetDpi();
    return dpi == 144 || dpi == 192;
}

// For example {336, 358, 90, 27} becomes left 336, top 358, right 426, bottom 385.
CRect ToRect(const CRect& ltwh) { return CRect(ltwh.left, ltwh.top, ltwh.left + ltwh.right, ltwh.top + ltwh.bottom); }

// Reads the built-in text even while another language is active, unlike CLangHelper::Text.
std::wstring BuiltinDisplayName() { return CLangHelper::BuiltinText(7001); }

void ShowWarning(UINT messageId) {
    CWarnDlg box(nullptr, 0);
    box.SetTitle(CLangHelper::Text(7108));
    box.SetMessage(CLangHelper::Text(messageId));
    box.DoModal();
}

// A mark comes back as a POSITION too. It equals no handle of the table, so comparing is fine, but
// it must not be taken for a language.
POSITION ItemPos(const CComboBox& combo, int index) { return reinterpret_cast<POSITION>(combo.GetItemData(index)); }

std::wstring ItemText(const CComboBox& combo, int index) {
    CString text;
    combo.GetLBText(index, text);
    return text.str();
}

// True for item data that is no table handle: no data at all, the built-in English item or the
// add/remove item.
bool IsMark(std::uintptr_t data) { return data == 0 || data == LANG_ITEM_BUILTIN_ENGLISH || data == LANG_ITEM_ADD_REMOVE; }

// Element 0 is the language's name, from which its file path is made, and element 1 the name shown
// in the box. A null language or a list that is too short gives an empty text.
std::wstring Element(const CStringList* lang, int i) { return lang && lang->GetCount() > i ? lang->ElementAt(i).str() : std::wstring(); }

// A null language or an unusable name yields an empty path and counts as not installed, without a
// look at the disk.
bool HasInstalledFile(const CStringList* lang) {
    const std::wstring path = CLangHelper::LanguageFilePath(Element(lang, 0));
    return !path.empty() && IsFileExist(path);
}

} // namespace

CSettinDlg::CSettinDlg(CWnd*) : ovFramedDlg(1010, dlgframe::Variant::Framed) {}

CSize CSettinDlg::WindowSize() const { return Compact() ? CSize(485, 599) : CSize(485, 639); }

// Skips leading blanks, takes one sign and reads digits up to the first other character: "15 min"
// gives 15, "-5" gives -5, and a text without leading digits gives 0.
int CSettinDlg::ParseMinutes(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    const bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    long long n = 0;
    // The cap at 2 to the power of 32 keeps a long row of digits from overflowing n, and still
    // lies above INT_MAX, so the clamp below turns such input into 2147483647.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) n = std::min<long long>(n * 10 + (text[i] - L'0'), 1LL << 32);
    n = negative ? -n : n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// Only binds the controls. The minutes are not exchanged here: InitControls writes them and OnOK
// reads them.
void CSettinDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4065, m_grpAdapter);
    DDX_Control(dx, 4066, m_grpLocator);
    DDX_Control(dx, 4067, m_grpLanguage);
    DDX_Control(dx, 4068, m_grpPassword);
    DDX_Control(dx, 4079, m_grpFwList);
    DDX_Control(dx, 4069, m_cbAdapter);
    DDX_Control(dx, 4070, m_cbLanguage);
    DDX_Control(dx, 4071, m_stLocator);
    DDX_Control(dx, 4072, m_edMinutes);
    DDX_Control(dx, 4073, m_stMinutes);
    DDX_Control(dx, 4074, m_stPasswordDesc);
    DDX_Control(dx, 4081, m_stFwList);
    DDX_Control(dx, 4075, m_btnClearNow);
    DDX_Control(dx, 4078, m_btnCheck);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CSettinDlg::PreTranslateMessage(UIMSG* msg) {
    // Goes first because CDialog::PreTranslateMessage may use up the Tab key for moving the focus.
    dlgframe::RepaintOnTab(this, msg);
    return CDialog::PreTranslateMessage(msg);
}

BOOL CSettinDlg::OnInitDialog() {
    InitFramedDialog();
    CRect rc;
    GetClientRect(&rc);
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(CLangHelper::Text(7014));
    PlaceControls();

    const auto& f = UiLogFont;
    ovGroup* groups[] = {&m_grpAdapter, &m_grpLocator, &m_grpLanguage, &m_grpPassword, &m_grpFwList};
    const UINT groupTexts[] = {7096, 7097, 7098, 7099, 7102};
    for (int i = 0; i < 5; ++i) {
        groups[i]->SetTextFont(f.lfHeight, f.lfWidth, f.lfPitchAndFamily, f.lfFaceName);
        groups[i]->SetWindowText(CLangHelper::Text(groupTexts[i]));
    }
    ovStatic* statics[] = {&m_stLocator, &m_stMinutes, &m_stPasswordDesc, &m_stFwList};
    const std::wstring staticTexts[] = {CLangHelper::Text(7092), CLangHelper::Text(7093), CLangHelper::Text(7100), FwListText()};
    for (int i = 0; i < 4; ++i) {
        statics[i]->SetTextFont(f.lfHeight, f.lfWidth, f.lfPitchAndFamily, f.lfFaceName, 0);
        statics[i]->SetWindowText(staticTexts[i]);
    }

    // Cancel sits 25 pixels inside the right edge and 13 above the bottom, OK 10 pixels left of it.
    const CRect cancel(rc.right - 25 - 90, rc.bottom - 13 - 27, rc.right - 25, rc.bottom - 13);
    // In a client area 485 wide, Cancel spans 370 to 460 and OK 270 to 360.
    dlgframe::SkinButton(m_btnOK, CRect(cancel.left - 10 - 90, cancel.top, cancel.left - 10, cancel.bottom), CLangHelper::Text(7029));
    dlgframe::SkinButton(m_btnCancel, cancel, CLangHelper::Text(7030));
    InitControls();
    UpdateData(FALSE);
    return TRUE;
}

void CSettinDlg::PlaceControls() {
    const bool compact = Compact();
    for (const Place& p : kLayout) {
        const CRect r = ToRect(compact ? p.compact : p.normal);
        // The two buttons get their place, skin and text in one call; the other ids are just
        // moved, and an id without a control is passed over.
        if (p.id == 4075) dlgframe::SkinButton(m_btnClearNow, r, CLangHelper::Text(7101));
        else if (p.id == 4078) dlgframe::SkinButton(m_btnCheck, r, CLangHelper::Text(7104));
        else if (CWnd* ctl = GetDlgItem(p.id)) ctl->MoveWindow(r, TRUE);
    }
    m_edMinutes.SetFont(m_pFont, TRUE);
}

// Without an application object the text is formatted with an empty value. OnBtnCheck calls this
// again after an update, so the text must be built from the current state each time.
std::wstring CSettinDlg::FwListText() const {
    CTULExecApp* app = TulApp();
    return CLangHelper::TextFormat(7103, app ? app->GetFwInfoUpdate() : std::wstring());
}

void CSettinDlg::InitControls() {
    m_cbLanguage.ResetContent();
    m_cbLanguage.SetFont(m_pFont, TRUE);
    FillAdapterCombo(m_cbAdapter, m_pFont, m_pAdapterList, m_posAdapter);

    CLangHelper* lang = CLangHelper::Active();
    CTULExecApp* app = TulApp();
    // The built-in English item is offered only while no en-US language is loaded, so that English
    // does not appear twice. It is selected for now; the loop below moves the selection if an
    // installed language is the current one.
    if (!lang || !lang->HasLanguage(kBuiltinName)) {
        const int index = m_cbLanguage.InsertString(-1, BuiltinDisplayName());
        if (index >= 0) {
            m_cbLanguage.SetItemData(index, LANG_ITEM_BUILTIN_ENGLISH);
            m_cbLanguage.SetCurSel(index);
        }
    }
    if (lang) {
        // Must come before the loop, which compares each handle with the current position that
        // Select sets.
        if (app) lang->Select(app->GetSection());
        for (POSITION pos = lang->GetHeadPosition(); pos;) {
            // GetNext moves pos on, so the handle of this language is kept first.
            const POSITION here = pos;
            const CStringList* texts = lang->GetNext(pos);
            if (!HasInstalledFile(texts)) continue;
            const int index = m_cbLanguage.InsertString(-1, Element(texts, 1));
            if (index < 0) continue;
            m_cbLanguage.SetItemData(index, reinterpret_cast<std::uintptr_t>(here));
            if (here == lang->GetCurrentLanguagePos()) m_cbLanguage.SetCurSel(index);
        }
    }
    // Stays the last item; RefreshLanguages counts on that when it inserts new languages.
    const int addRemove = m_cbLanguage.InsertString(-1, CLangHelper::Text(7111));
    if (addRemove >= 0) m_cbLanguage.SetItemData(addRemove, LANG_ITEM_ADD_REMOVE);
    if (m_cbLanguage.GetCurSel() == CB_ERR) m_cbLanguage.SetCurSel(0);

    if (m_nMinLocator == 0) m_nMinLocator = kDefaultMinutes;
    m_edMinutes.SetWindowText(FormatW(L"%u", m_nMinLocator));
}

// The members are set before the range check, so they are only meaningful to a caller once the
// dialog has ended with IDOK. A value out of range shows the error and keeps the dialog open.
void CSettinDlg::OnOK() {
    UpdateData(TRUE);
    m_posAdapter = SelectedAdapter(m_cbAdapter, m_posAdapter);
    // A negative entry turns into a huge unsigned number and fails the upper limit: -5 becomes
    // 4294967291. An entry without digits becomes 0 and fails the lower one.
    m_nMinLocator = static_cast<DWORD>(ParseMinutes(m_edMinutes.GetWindowText().str()));
    if (m_nMinLocator >= static_cast<DWORD>(kMinMinutes) && m_nMinLocator <= static_cast<DWORD>(kMaxMinutes)) {
        CDialog::OnOK();
        return;
    }
    CErrorDlg box(nullptr);
    box.SetTitle(CLangHelper::Text(7109));
    box.SetMessage(CLangHelper::TextFormatMessage(7241, kMinMinutes, kMaxMinutes));
    box.DoModal();
}

void CSettinDlg::OnSelchangeLanguage() {
    const int index = m_cbLanguage.GetCurSel();
    if (index < 0) return;
    const std::uintptr_t data = m_cbLanguage.GetItemData(index);
    if (data == LANG_ITEM_ADD_REMOVE) {
        AddRemoveLanguages();
    } else if (data == LANG_ITEM_BUILTIN_ENGLISH) {
        ChooseLanguage(kBuiltinName, BuiltinDisplayName());
    } else if (data != 0) {
        CLangHelper* lang = CLangHelper::Active();
        // GetAt gives null for a handle whose language is gone, and the choice is then ignored.
        const CStringList* texts = lang ? lang->GetAt(reinterpret_cast<POSITION>(data)) : nullptr;
        if (texts) ChooseLanguage(Element(texts, 0), Element(texts, 1));
    }
}

// Picking the language already set does nothing and shows no message. Otherwise name and display
// name are stored together, as they must describe the same language. The table's current language
// is not switched here; that happens where Select is called with the stored section.
void CSettinDlg::ChooseLanguage(const std::wstring& name, const std::wstring& displayName) {
    CTULExecApp* app = TulApp();
    if (!app || app->GetSection() == name) return;
    app->SetSection(name);
    app->SetLanguage(displayName);
    ShowWarning(7198);
}

void CSettinDlg::AddRemoveLanguages() {
    CMultiDlg languages(nullptr);
    if (languages.DoModal() != IDOK) return;
    CLangHelper* lang = CLangHelper::Active();
    CTULExecApp* app = TulApp();
    if (!lang) return;
    // Select has to run before RefreshLanguages, which reads the current position from the table.
    if (app) lang->Select(app->GetSection());
    RefreshLanguages();
}

// Needs an active table, which AddRemoveLanguages has checked. The first pass goes over the table
// and removes, updates or adds items; the second goes over the items and drops those whose handle
// has died.
void CSettinDlg::RefreshLanguages() {
    CLangHelper* lang = CLangHelper::Active();
    CTULExecApp* app = TulApp();
    const POSITION current = lang->GetCurrentLanguagePos();
    for (POSITION pos = lang->GetHeadPosition(); pos;) {
        const POSITION p = pos;
        const CStringList* texts = lang->GetNext(pos);
        if (!HasInstalledFile(texts)) {
            // Its file was removed: the item goes, or stands for the built-in strings again.
            for (int i = 0; i < m_cbLanguage.GetCount(); ++i) {
                if (ItemPos(m_cbLanguage, i) != p) continue;
                // While en-US was loaded there was no separate built-in item, so this one is
                // turned into it instead of deleted, and English can still be chosen.
                if (ItemText(m_cbLanguage, i) == kBuiltinDisplayName) m_cbLanguage.SetItemData(i, LANG_ITEM_BUILTIN_ENGLISH);
                else m_cbLanguage.DeleteString(i);
                // The stored language has just lost its file, so the setting goes back to built-in
                // English.
                if (p == current && app) {
                    app->SetSection(kBuiltinName);
                    app->SetLanguage(BuiltinDisplayName());
                }
                break;
            }
            continue;
        }
        bool found = false;
        for (int i = 0; i < m_cbLanguage.GetCount() && !found; ++i) {
            if (m_cbLanguage.GetItemData(i) == LANG_ITEM_ADD_REMOVE) continue;
            // An import under the same display name gives the item the new record's handle. This
            // is also how the built-in English item becomes an installed language when a file with
            // that display name is imported.
            if (ItemText(m_cbLanguage, i) == Element(texts, 1)) {
                m_cbLanguage.SetItemData(i, reinterpret_cast<std::uintptr_t>(p));
                found = true;
            }
            // Checked after the handle was renewed above, so a current language that was imported
            // again is selected too.
            if (ItemPos(m_cbLanguage, i) == current) m_cbLanguage.SetCurSel(i);
            if (ItemPos(m_cbLanguage, i) == p) found = true;
        }
        if (!found) {
            // Inserts just above the add/remove item: with four items the new one gets index 3 and
            // add/remove moves to 4.
            const int index = m_cbLanguage.InsertString(m_cbLanguage.GetCount() - 1, Element(texts, 1));
            if (index >= 0) m_cbLanguage.SetItemData(index, reinterpret_cast<std::uintptr_t>(p));
        }
    }
    // A language replaced by an import under another display name left its item with a handle
    // the table no longer knows; the new record has an item of its own by now.
    const int selected = m_cbLanguage.GetCurSel();
    bool droppedSelection = false;
    // Runs backwards so that a deletion shifts only items already visited; i therefore still
    // compares correctly with the selection read before the loop.
    for (int i = m_cbLanguage.GetCount() - 1; i >= 0; --i) {
        const std::uintptr_t data = m_cbLanguage.GetItemData(i);
        if (IsMark(data) || lang->GetAt(reinterpret_cast<POSITION>(data))) continue;
        droppedSelection = droppedSelection || i == selected;
        m_cbLanguage.DeleteString(i);
    }
    // Deleting the selected item leaves the box without a selection, so the current language's
    // item is looked up again.
    if (droppedSelection)
        for (int i = 0; i < m_cbLanguage.GetCount(); ++i)
            if (ItemPos(m_cbLanguage, i) == current) m_cbLanguage.SetCurSel(i);
}

// Goes through the factory's device list and skips empty entries. The message appears even when
// there is no factory or no device.
void CSettinDlg::OnBtnClearNow() {
    if (ovCoreFactory* factory = AppCoreFactory()) {
        const ovDeviceList& devices = factory->GetDeviceList();
        for (int i = 0; i < devices.GetCount(); ++i)
            if (ovDevice* device = devices.GetAt(i)) device->SetPassword(L"");
    }
    ShowWarning(7238);
}

void CSettinDlg::OnBtnCheck() {
    BeginWaitCursor();
    CTULExecApp* app = TulApp();
    // Without an application object this counts as no update. The result is used only as zero or
    // not zero, to pick the message and to decide whether the list text is renewed.
    const int updated = app ? app->CheckFwCatalog() : 0;
    RestoreWaitCursor();
    ShowWarning(updated ? 7253 : 7254);
    if (updated) {
        m_stFwList.SetWindowText(FwListText());
        CRect rc;
        m_stFwList.GetWindowRect(&rc);
        // GetWindowRect returns screen coordinates, while InvalidateRect expects those of this
        // dialog's client area.
        ScreenToClient(&rc);
        InvalidateRect(&rc, TRUE);
    }
    // Pairs with BeginWaitCursor above; a return added in between would leave the wait cursor on.
    EndWaitCursor();
}
