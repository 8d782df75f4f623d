#include "tests/gui/MainWndFixture.h"

#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovMessages.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace mwtest {

// Frees the blocks collected so far; those handed out by Take belong to its caller.
Queued::~Queued() {
    for (CMSGCmdBlk* b : m_blocks) delete b;
}

// Moves newly accepted blocks over, and their ownership with them. After ReleaseCore there is no
// controller to ask, but blocks collected earlier stay available.
void Queued::Sync() {
    if (!m_app.controller) return;
    for (auto& b : m_app.controller->TakeAccepted()) m_blocks.push_back(b.release());
}

size_t Queued::Count() {
    Sync();
    return m_blocks.size();
}

// The block stays owned here and is valid until this object is destroyed or the caller of Take
// deletes it.
CMSGCmdBlk* Queued::Last() {
    Sync();
    return m_blocks.empty() ? nullptr : m_blocks.back();
}

// Leaves the list empty, so a later Count starts from zero.
std::vector<CMSGCmdBlk*> Queued::Take() {
    Sync();
    return std::exchange(m_blocks, {});
}

// Applies to the present controller alone; CreateCore makes a new one, for which this must be set
// again.
void Queued::SetRefusing(bool refusing) {
    if (m_app.controller) m_app.controller->SetRefusing(refusing);
}

int Queued::Refused() const {
    if (!m_app.controller) return 0;
    int n = 0;
    for (const RecordingController::Offer& o : m_app.controller->Offers()) n += o.accepted ? 0 : 1;
    return n;
}

namespace {

// The tests' site values and a data folder of their own, set once before anything reads them.
void UseTestSurroundings() {
    // The static initialiser runs once per process, so later TestApps share the same folder and
    // settings.
    static const bool done = [] {
        char tmpl[] = "/tmp/tul-mainwnd-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        const std::string conf = dir + "/tul.conf";
        if (FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fputs("[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n[Poller]\nExemptPrefix=00:00:00\n", f);
            std::fclose(f);
        }
        chmod(conf.c_str(), 0600);
        // The file and both variables must be in place before the reloads, which would otherwise
        // take up the earlier settings.
        setenv("TUL_CONFIG", conf.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
        return true;
    }();
    (void)done;
}

} // namespace

// The comma expression runs the setup as part of the first initialiser, ahead of the language
// helper, controller and factory. Members are built in declaration order, so surroundings must
// stay declared before them.
TestApp::TestApp()
    : surroundings((UseTestSurroundings(), true)),
      lang(std::make_unique<CLangHelper>([] { return std::wstring(L"en-US"); })),
      controller(std::make_unique<RecordingController>()), factory(std::make_unique<ovCoreFactory>(1)) {}

TestApp::~TestApp() = default;

DWORD TestApp::StartTftpService() {
    log.push_back("StartTftpService");
    // Runs before the result is returned, so a test can act in the middle of the start.
    if (onStartTftp) onStartTftp();
    return tftpResult;
}

void TestApp::ReleaseCore() {
    log.push_back("ReleaseCore");
    // The controller goes first, because blocks it still holds can point at the factory's devices.
    controller.reset();
    factory.reset();
}

BOOL TestApp::CreateCore() {
    log.push_back("CreateCore");
    // Checked after logging, so failed attempts count in Calls too; controller and factory stay as
    // they were.
    if (createFails) return FALSE;
    controller = std::make_unique<RecordingController>();
    factory = std::make_unique<ovCoreFactory>(1);
    return TRUE;
}

void TestApp::StartPoller() { ++pollersStarted; }

int TestApp::Calls(const std::string& name) const { return static_cast<int>(std::count(log.begin(), log.end(), name)); }

ovDevice* AddDevice(TestApp& app, const DeviceSpec& spec) {
    // The index becomes the last byte: 3 gives 02:c1:00:00:00:03. Indexes 256 apart give the same
    // address, so they must stay below that within a test.
    const BYTE mac[6] = {0x02, 0xc1, 0, 0, 0, static_cast<BYTE>(spec.index)};
    auto* d = new ovDevice(mac, mac);
    d->SetDeviceType(spec.type);
    d->SetApMode(spec.apMode);
    d->SetModel(spec.model);
    d->SetFwVersion(spec.firmware);
    d->SetSystemName(std::string_view(spec.sysname));
    d->SetLocation(std::string_view(spec.location));
    d->SetHwVersion(spec.hw);
    d->SetIPv4Address(spec.ip);
    // An empty serial leaves both the number and its received bit unset.
    if (!spec.serial.empty()) {
        d->SetSerialNumber(spec.serial);
        d->SetReceived(0x200000);
    }
    for (odp_type_t t : spec.tlvs) d->AddSupportedType(t);
    app.factory->AddDevice(d);
    return d;
}

void TestDlg::Pump() {
    // Handling one message may post another, hence the rounds; the limit of 100 ends the loop if
    // messages keep reposting themselves.
    for (int i = 0; i < 100 && GetPostedCount() > 0; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool TestDlg::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    // wParam is a device for the device messages; only WM_UPDATE_STATUS's is read.
    auto* device = reinterpret_cast<ovDevice*>(wParam);
    {
        // The status is copied at posting time, as the device may have changed by the time the
        // message is handled. The lock ends before the message is passed on.
        std::lock_guard<std::mutex> guard(m_postLock);
        m_posts.push_back({msg, device, msg == WM_UPDATE_STATUS && device ? device->GetStatus() : std::wstring()});
    }
    return CTULExecDlg::Post(msg, wParam, lParam);
}

std::vector<TestDlg::PostRecord> TestDlg::Posts() const {
    std::lock_guard<std::mutex> guard(m_postLock);
    return m_posts;
}

// The device is compared by address and not read, so this also works after its deletion.
std::vector<std::wstring> TestDlg::StatusHistory(const ovDevice* device) const {
    std::vector<std::wstring> texts;
    for (const PostRecord& p : Posts())
        if (p.msg == WM_UPDATE_STATUS && p.device == device && !p.status.empty()) texts.push_back(p.status);
    return texts;
}

int TestDlg::PostCount(UINT msg, const ovDevice* device) const {
    int n = 0;
    for (const PostRecord& p : Posts()) n += p.msg == msg && p.device == device ? 1 : 0;
    return n;
}

DialogScript::DialogScript(const CWnd* main) : m_main(main), m_timer(new QTimer(qApp)) {
    // The lambda captures this object, so the destructor deletes the timer to end the polling.
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer->start(5);
}

DialogScript::~DialogScript() { delete m_timer; }

void DialogScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Remembering the last box keeps a step from running again on a box that is still open 5 ms
    // later.
    if (!modal || !modal->isVisible() || modal == m_last || (m_main && modal == m_main->Widget())) return;
    m_last = modal;
    CWnd* dlg = CWnd::FromWidget(modal);
    CRect rc;
    if (dlg) dlg->GetWindowRect(&rc);
    // The message boxes' title and message controls.
    auto text = [&](std::initializer_list<UINT> ids) {
        for (UINT id : ids)
            if (CWnd* c = dlg ? dlg->GetDlgItem(static_cast<int>(id)) : nullptr) return c->GetWindowText().str();
        return std::wstring();
    };
    m_seen.push_back({dlg ? dlg->GetWindowText().str() : L"", text({4091, 4093, 4095}), text({4092, 4094, 4096}), rc.Width(), rc.Height()});
    // The texts are recorded first, since the step usually closes the box. Boxes beyond the last
    // step are recorded but left open.
    if (m_next < m_steps.size()) m_steps[m_next++](modal);
}

std::wstring ControlText(QWidget* dialog, UINT id) {
    CWnd* dlg = CWnd::FromWidget(dialog);
    CWnd* ctrl = dlg ? dlg->GetDlgItem(static_cast<int>(id)) : nullptr;
    // A visible marker, so that a missing control is not mistaken for an empty one.
    return ctrl ? ctrl->GetWindowText().str() : L"<missing>";
}

void ClickButton(QWidget* dialog, UINT id) {
    CWnd* dlg = CWnd::FromWidget(dialog);
    if (CWnd* ctrl = dlg ? dlg->GetDlgItem(static_cast<int>(id)) : nullptr) QTest::mouseClick(ctrl->Widget(), Qt::LeftButton);
}

std::vector<std::wstring> NoticeTexts() {
    std::vector<std::wstring> texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        CWnd* wnd = CWnd::OfWidget(w);
        // Skips plain Qt widgets, hidden windows and modal boxes, which DialogScript handles.
        if (!wnd || !w->isVisible() || w->isModal()) continue;
        if (CWnd* text = wnd->GetDlgItem(4100)) texts.push_back(text->GetWindowText().str());
    }
    return texts;
}

// Notes the message and reports success, but delivers nothing.
bool RecordingWindow::Post(UINT msg, WPARAM, LPARAM) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.push_back(msg);
    return true;
}

int RecordingWindow::Count(UINT msg) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(std::count(m_posted.begin(), m_posted.end(), msg));
}

std::unique_ptr<TestDlg> OpenWindow(TestApp& app, bool keepStartup) {
    guitest::EnsureApp();
    auto dlg = std::make_unique<TestDlg>(app, nullptr);
    dlg->Create(1001, nullptr);
    app.SetMainWnd(dlg.get());
    if (!keepStartup) {
        // Removed before any events are processed, so the startup work does not run in tests that
        // did not ask for it.
        dlg->RemovePostedMessages(WM_STARTUP, WM_STARTUP);
        dlg->RemovePostedMessages(WM_NO_ADAPTER, WM_NO_ADAPTER);
    }
    return dlg;
}

// The caller owns the block until it passes it on.
CMSGCmdBlk* Block(int cmd, UINT state, ovDevice* device, int kind) {
    auto* b = new CMSGCmdBlk;
    b->m_nCmdBlk = cmd;
    b->m_uState = state;
    b->m_pDevice = device;
    b->m_nCmdIndex = kind;
    b->m_uMsgId = WM_POLLER;
    return b;
}

} // namespace mwtest
