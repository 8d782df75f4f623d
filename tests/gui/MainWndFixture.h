#pragma once
// The main window's surroundings for window tests: an application object with scripted
// services, a controller that records every queued block (and can refuse them), a core factory
// without a running engine, and hand-built device records.
#include "app/CLangHelper.h"
#include "app/FwCatalog.h"
#include "app/FwTargetEntry.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "tests/fixtures/controller/RecordingController.h"
#include "core/runtime/ovCoreFactory.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/IMainWndApp.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mwtest {

class TestApp;

// The blocks the window queued, taken from the recording controller in place (whichever the
// application holds now); what is not taken is deleted at the end.
class Queued {
public:
    explicit Queued(TestApp& app) : m_app(app) {}
    ~Queued();
    size_t Count();
    CMSGCmdBlk* Last();
    // Hands the blocks to the caller.
    std::vector<CMSGCmdBlk*> Take();
    void SetRefusing(bool refusing);
    int Refused() const;

private:
    void Sync();
    TestApp& m_app;
    std::vector<CMSGCmdBlk*> m_blocks;
};

class TestApp : public IMainWndApp {
public:
    TestApp();
    ~TestApp() override;

    ovEnv* GetEnv() override { return env; }
    CLangHelper* GetLangHelper() override { return lang.get(); }
    ovController* GetController() override { return controller.get(); }
    ovCoreFactory* GetCoreFactory() override { return factory.get(); }
    int GetDpi() override { return dpi; }
    HWND GetMainWnd() override { return mainWnd; }
    void SetMainWnd(HWND wnd) override { mainWnd = wnd; }
    int GetStarted() override { return started; }
    void SetStarted(DWORD value) override { started = static_cast<int>(value); }
    DWORD GetMinLocator() override { return minLocator; }
    void SetMinLocator(DWORD minutes) override { minLocator = minutes; }
    void SetAdapter(const std::wstring& description) override { adapter = description; }
    std::wstring GetCtrlListColumns() override { return columns; }
    void SetCtrlListColumns(const std::wstring& text) override { columns = text; }
    BOOL IsTftpPortInUse() override { return portInUse; }
    DWORD StartTftpService() override;
    void StopTftpService() override {
        log.push_back("StopTftpService");
        if (onStopTftp) onStopTftp();
    }
    void StartFwDownload(FwTargetEntry* entry) override {
        log.push_back("StartFwDownload");
        downloads.emplace_back(entry);
    }
    void StopFwDownloads() override { log.push_back("StopFwDownloads"); }
    void StopWorkers() override {
        log.push_back("StopWorkers");
        if (onStopWorkers) onStopWorkers();
    }
    void ReleaseCore() override;
    BOOL CreateCore() override;
    void StartPoller() override;
    void LockFwXml() override { catalog.LockFwXml(); }
    void UnlockFwXml() override { catalog.UnlockFwXml(); }
    FwCatalog::Records* GetFwCatalog() override { return catalog.GetFwCatalog(); }

    Queued* Recorder() { return &queued; }
    // The calls made, in order (StopWorkers, ReleaseCore, ...).
    int Calls(const std::string& name) const;

    bool surroundings;
    ovEnv* env = nullptr;
    std::unique_ptr<CLangHelper> lang;
    std::unique_ptr<RecordingController> controller;
    std::unique_ptr<ovCoreFactory> factory;
    FwCatalog catalog;
    HWND mainWnd = nullptr;
    int dpi = 96;
    int started = 1;
    DWORD minLocator = 30;
    std::wstring adapter;
    std::wstring columns;
    BOOL portInUse = FALSE;
    DWORD tftpResult = 0;
    bool createFails = false;
    std::vector<std::string> log;
    // The entries of the downloads started.
    std::vector<std::unique_ptr<FwTargetEntry>> downloads;
    std::atomic<int> pollersStarted{0};
    // What the workers still post before they end.
    std::function<void()> onStopWorkers;
    // Looks at the screen while the service starts or stops.
    std::function<void()> onStartTftp, onStopTftp;  // StartPoller runs on the scan thread
    Queued queued{*this};
};

// A device record as a discovery reply would leave it.
struct DeviceSpec {
    int index = 1;                       // the MAC is 02:c1:00:00:00:index
    DWORD type = 1, apMode = 0;
    std::string model = "OX-1000", firmware = "V1.0.0", sysname = "orvex-1", location = "rack 1";
    std::string hw = "1.0", serial;
    DWORD ip = 0x0300020A;               // 10.2.0.3 in network order
    std::vector<odp_type_t> tlvs = {4, 5, 7, 22, 24, 25, 26, 28, 33, 35, 41, 42, 43, 44, 45, 46, 47, 48};
    std::optional<std::array<BYTE, 6>> mac;  // in place of 02:c1:00:00:00:index
};
// Makes the record and adds it to the factory's list, which owns it.
ovDevice* AddDevice(TestApp& app, const DeviceSpec& spec);

// A main window shown without its start-up: the first show's WM_STARTUP / WM_NO_ADAPTER is
// taken out of the queue before it runs.
class TestDlg : public CTULExecDlg {
public:
    using CTULExecDlg::CTULExecDlg;
    using CTULExecDlg::AddPendingQuery;
    using CTULExecDlg::FirstRequest;
    using CTULExecDlg::PurgePostedMessages;
    using CTULExecDlg::QueueRequest;
    using CTULExecDlg::ReplyBlock;
    using CTULExecDlg::ResultText;
    using CTULExecDlg::Restore;
    using CTULExecDlg::SetStatusText;
    using CTULExecDlg::ShapeBegin;
    using CTULExecDlg::ShapeCipher;
    using CTULExecDlg::ShapeSalt;
    using CTULExecDlg::ShowResult;
    // Dispatches every queued message (nested posts included), for handlers' follow-ups.
    void Pump();
    // The window's busy flag (the wait cursor of the IP configuration's reading).
    DWORD Busy() const { return m_bBusy; }

    // What was posted to the window, with the device's Status text at the time of the post
    // (every Status text is stored, then WM_UPDATE_STATUS posted).
    struct PostRecord {
        UINT msg;
        ovDevice* device;
        std::wstring status;
    };
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    std::vector<PostRecord> Posts() const;
    // The Status texts posted for the device, in order, empty ones left out.
    std::vector<std::wstring> StatusHistory(const ovDevice* device) const;
    int PostCount(UINT msg, const ovDevice* device) const;

private:
    mutable std::mutex m_postLock;
    std::vector<PostRecord> m_posts;
};

// Acts on the modal dialogs that open over the window `main`, one step per new dialog, in
// order; every dialog seen is recorded with its caption and message.
class DialogScript {
public:
    explicit DialogScript(const CWnd* main);
    ~DialogScript();
    void Then(std::function<void(QWidget*)> step) { m_steps.push_back(std::move(step)); }
    struct Seen {
        std::wstring caption, title, message;
        int width, height;
    };
    const std::vector<Seen>& Dialogs() const { return m_seen; }
    size_t StepsLeft() const { return m_steps.size() - m_next; }

private:
    void Poll();
    const CWnd* m_main;
    std::vector<std::function<void(QWidget*)>> m_steps;
    size_t m_next = 0;
    std::vector<Seen> m_seen;
    QPointer<QWidget> m_last;
    QTimer* m_timer;
};
// The text of a dialog's control.
std::wstring ControlText(QWidget* dialog, UINT id);
// Clicks a dialog's button.
void ClickButton(QWidget* dialog, UINT id);

// The texts of the visible top-level windows that are not modal (the notices).
std::vector<std::wstring> NoticeTexts();

// A window that only records what is posted to it (thread-safe).
class RecordingWindow : public MessageWindow {
public:
    bool Post(UINT msg, WPARAM, LPARAM) override;
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    int Count(UINT msg) const;

private:
    mutable std::mutex m_lock;
    std::vector<UINT> m_posted;
};

// Creates the window (modeless), registers it, drops its start-up message.
std::unique_ptr<TestDlg> OpenWindow(TestApp& app, bool keepStartup = false);

// A block of a command and state for a device, as the core posts it back.
CMSGCmdBlk* Block(int cmd, UINT state, ovDevice* device, int kind = REQ_QUERY);

} // namespace mwtest
