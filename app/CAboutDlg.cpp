/*
 * Shows the program's version, build time and legal lines in a column of equally high rows.
 * OnInitDialog fills the controls first, then measures one text to get the row height, and from
 * that height and the client area works out where the column starts. The two layout helpers are
 * plain calculations on their arguments, so they can be used without a window.
 */
#include "app/CAboutDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/runtime/SharedUtils.h"
#include "platform/mfc/AfxUi.h"

#include <string_view>

namespace {

constexpr int kRowsTop = 71;
constexpr int kRowsLeft = 120;
constexpr int kRowsWidth = 350;

} // namespace

CAboutDlg::CAboutDlg(CWnd*) : ovFramedDlg(1012, dlgframe::Variant::FramedWithProgramIcon) {}

// At 120, 144 and 192 DPI the measured height is used as it is; any other DPI adds 5, so 16 at 96
// DPI becomes 21.
int CAboutDlg::LineHeight(int cy, int dpi) { return dpi == 120 || dpi == 144 || dpi == 192 ? cy : cy + 5; }

int CAboutDlg::FirstRowTop(int clientHeight, int h) {
    // The computed top is kept only from 0 to 71; a negative or larger value falls back to 71.
    const int y0 = clientHeight - 5 * h - dlgframe::kFooterHeight;
    return y0 >= 0 && y0 <= kRowsTop ? y0 : kRowsTop;
}

std::wstring CAboutDlg::BuildDate() {
    // The compiler sets this text when it compiles this source file, so a build that reuses the
    // old object file keeps the old date.
    constexpr std::string_view date = __DATE__;
    return std::wstring(date.begin(), date.end());
}

std::wstring CAboutDlg::BuildTime() {
    constexpr std::string_view time = __TIME__;
    return std::wstring(time.begin(), time.end());
}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4030, m_stProduct);
    DDX_Control(dx, 4031, m_stCopyright);
    DDX_Control(dx, 4032, m_stRights);
    DDX_Control(dx, 4033, m_stVersion);
    DDX_Control(dx, 4034, m_stReleased);
    DDX_Control(dx, 4035, m_lnkSupport);
    DDX_Control(dx, IDOK, m_btnOK);
}

BOOL CAboutDlg::OnInitDialog() {
    InitFramedDialog();
    CRect rc;
    GetClientRect(&rc);
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    auto text = [](UINT id) { return CLangHelper::Text(id); };
    SetWindowText(text(7008));

    DWORD major = 0, minor = 0, build = 0, revision = 0;
    // The revision is fetched with the others, but the version text uses just three parts.
    GetFileVersionWords(2, GetFileNameFromPath(GetProgramPath()), &major, &minor, &build, &revision);
    const std::wstring version = CLangHelper::TextFormatMessage(7005, major, minor, build);
    const std::wstring released = text(7006) + BuildDate() + L" " + BuildTime();
    // Holds a reference, because the control itself must be changed and not a copy.
    struct Line {
        ovStatic& ctl;
        std::wstring text;
    };
    const Line lines[] = {{m_stProduct, text(7004)}, {m_stCopyright, text(7002)}, {m_stRights, text(7003)},
                          {m_stVersion, version},   {m_stReleased, released}};
    for (const Line& line : lines) {
        line.ctl.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
        line.ctl.SetWindowText(line.text);
    }
    m_lnkSupport.SetLinkFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    m_lnkSupport.SetLinkText(text(7233));
    m_lnkSupport.SetHyperLink(L"");

    // The line height comes from the default font of a DC on the copyright line, not its own font.
    CDC* dc = m_stCopyright.GetDC();
    // Without a DC the height counts as 0, which LineHeight turns into 5 at 96 DPI.
    const int cy = dc ? dc->GetTextExtent(text(7002)).cy : 0;
    m_stCopyright.ReleaseDC(dc);
    const int h = LineHeight(cy, AfxGetDpi());
    const int y = FirstRowTop(rc.Height(), h);
    CWnd* rows[] = {&m_stProduct, &m_stCopyright, &m_stRights, &m_stVersion, &m_stReleased, &m_lnkSupport};
    // With y at 71 and h at 21, the last row starts at 71 + 5 * 21 = 176.
    for (int i = 0; i < 6; ++i) rows[i]->MoveWindow(kRowsLeft, y + i * h, kRowsWidth, h, TRUE);

    GetClientRect(&rc);
    const int w = rc.Width(), hc = rc.Height();
    // Centres the 27 high button vertically in the footer strip.
    const int top = hc - (dlgframe::kFooterHeight - 27) / 2 - 27;
    dlgframe::SkinButton(m_btnOK, CRect((w - 90) / 2, top, (w - 90) / 2 + 90, top + 27), text(7029));
    UpdateData(FALSE);
    CenterWindow();
    return TRUE;
}
