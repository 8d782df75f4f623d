#pragma once
// The main window: the toolbar, the quick search, the device list and the status line, and the
// one window the rest of the program reports to. Every handler runs on the UI thread, also
// inside the modal loops of the dialogs it opens.
#include "mainwnd/CMainListCtrl.h"
#include "mainwnd/CxSaveButton.h"
#include "mainwnd/CxSearchButton.h"
#include "mainwnd/DiscoverySwitchOperation.h"
#include "mainwnd/FwDownloadProgress.h"
#include "mainwnd/FwUpgradeOperation.h"
#include "mainwnd/IMainWndApp.h"
#include "mainwnd/PwdChangeOperation.h"
#include "mainwnd/ReplyOp.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "platform/mfc/CDialog.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "platform/widgetkit/ovSearchEdit.h"
#include "platform/widgetkit/ovStatic.h"

#include <functional>
#include <list>
#include <memory>
#include <span>

class CProgressDlg;
class CloseDlg;
class LocatorSaveSerialWebOperations;
class OperationStarter;
class RenewRebootResetOperations;
class ovEnv;
class ovDevice;

// Timers of the window.
inline constexpr UINT_PTR WM_CHECK_UNSAVED = 0x510;
inline constexpr UINT_PTR WM_QUERY_DEVINFO = 0x520;

// States of a CMD_DISCOVERY block (WM_POLLER).
inline constexpr UINT POLLER_BEGIN = 1;
inline constexpr UINT POLLER_DISCOVERY = 2;
inline constexpr UINT POLLER_NEWDEV = 3;
inline constexpr UINT POLLER_QUERYDEV = 4;
inline constexpr UINT POLLER_END = 5;

class CTULExecDlg : public CDialog {
    // The operations' own state machines use the reply shape and the rows.
    friend class LocatorSaveSerialWebOperations;
    friend class OperationStarter;
    friend class RenewRebootResetOperations;
    // The IP configuration operation works on the window's list, texts, shape and busy flag.
    friend class IpConfigOperation;

public:
    explicit CTULExecDlg(IMainWndApp& app, CWnd* parent = nullptr);
    ~CTULExecDlg() override;

    BOOL PreTranslateMessage(UIMSG* msg) override;

    CMainListCtrl& DeviceList() { return m_listDevice; }
    const std::list<ovDevice*>& UnsavedDevices() const { return m_lstUnsaved; }
    const std::list<ovDevice*>& PendingQueries() const { return m_lstPendingQuery; }
    CxSaveButton& SaveButton() { return m_btnSave; }
    IMainWndApp& App() { return m_app; }
    FwUpgradeOperation& FwUpgrade() { return m_fwUpgrade; }

    // The rows: a new device's row (1 when added) and the columns.
    int AddDeviceRow(ovDevice* device);
    BOOL InitListColumns();
    // 1 when the window may close (asked when devices are held or changes unsaved).
    int ConfirmExit();
    // Enables the ten device-action buttons 4001 to 4010.
    void EnableButtons();
    // Rows for the devices, in that order: 0 for none, else 1.
    int AddDevices(std::span<ovDevice* const> devices);
    // Rows for every device of the core factory, in its order: 0 without a core factory.
    int AddAllDevices();
    // Writes the rows to a CSV file: 1 when it was written whole, else 0 (an earlier file stays).
    int ExportCsv(const std::wstring& path);
    // The client rectangle the controls are laid out for (empty until the first WM_SIZE).
    const CRect& LaidOutClient() const { return m_rcClient; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    // Frame, layout and painting.
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnSizing(UINT edge, CRect* rect);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);

    // Start-up, adapter loss, rescan and closing.
    void OnShowWindow(BOOL show, UINT status);
    LRESULT OnWMStartup(WPARAM wParam, LPARAM started);
    LRESULT OnWMNoAdapter(WPARAM wParam, LPARAM lParam);
    LRESULT OnWMAdapterLost(WPARAM wParam, LPARAM lParam);
    LRESULT OnWMCloseApp(WPARAM wParam, LPARAM lParam);
    void OnBtnRescan();
    void OnClose();

    // The small toolbar actions.
    void OnBtnSetting();
    void OnBtnAbout();
    void OnBtnSearch();

    // The quick search, the CSV export and the AP Wizard hand-off.
    LRESULT OnWMSearch(WPARAM wParam, LPARAM text);
    void OnBtnExportCsv();
    void OnBtnAPW();

    // Rows and cells.
    void OnClickList(NMHDR* hdr, LRESULT* result);
    LRESULT OnWMInsertDev(WPARAM device, LPARAM lParam);
    LRESULT OnWMRedrawDev(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateCheck(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateUnCheck(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateType(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateModel(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateFW(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateIP(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateSysName(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateLocation(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateStatus(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateDiscovery(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateSN(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateHW(WPARAM device, LPARAM lParam);
    LRESULT OnWMUpdateIPv6(WPARAM device, LPARAM lParam);

    // Discovery replies and device-information queries.
    LRESULT OnWMPoller(WPARAM wParam, LPARAM block);

    // Renew DHCP, reboot, reset to default; locator LED, explicit save, serial number, web page.
    void OnBtnReDHCP();
    void OnBtnReboot();
    void OnBtnRCD();
    void OnBtnLocator();
    void OnBtnWeb();
    void OnBtnSave();
    void OnSNClick(NMHDR* hdr, LRESULT* result);
    LRESULT OnWMReDHCP(WPARAM wParam, LPARAM block);
    LRESULT OnWMReboot(WPARAM wParam, LPARAM block);
    LRESULT OnWMResetDefault(WPARAM wParam, LPARAM block);
    LRESULT OnWMLocator(WPARAM wParam, LPARAM block);
    LRESULT OnWMExplicitSave(WPARAM wParam, LPARAM block);
    LRESULT OnWMSN(WPARAM wParam, LPARAM block);
    LRESULT OnWMWebSite(WPARAM wParam, LPARAM block);
    // IP configuration.
    void OnBtnIPCfg();
    LRESULT OnWMIPConfig(WPARAM wParam, LPARAM block);

    // Password change, controller and cloud discovery.
    void OnBtnPwd();
    LRESULT OnWMChangePwd(WPARAM wParam, LPARAM block);
    void OnBtnSKC();
    LRESULT OnWMSkyvane(WPARAM wParam, LPARAM block);

    // Marks.
    LRESULT OnWMSetBusy(WPARAM device, LPARAM lParam);
    LRESULT OnWMClearBusy(WPARAM device, LPARAM deselect);
    LRESULT OnWMAddUnsaved(WPARAM device, LPARAM lParam);
    LRESULT OnWMRemoveUnsaved(WPARAM device, LPARAM lParam);
    LRESULT OnWMEnableRescan(WPARAM wParam, LPARAM lParam);
    LRESULT OnWMDisableRescan(WPARAM wParam, LPARAM lParam);

    // Firmware upgrade and the online download.
    void OnBtnFw();
    LRESULT OnWMFwUpgrade(WPARAM wParam, LPARAM block);
    LRESULT OnWMUpdateNewlyFwPro(WPARAM job, LPARAM percent);

    // The shape every operation reply shares. A handler passes its operation and the step that
    // follows the password phases (which queues its first request, see QueueFirst).
    using FirstRequest = std::function<void(CMSGCmdBlk*)>;
    // The block of a reply message; null (nothing to do) for a null block or without a controller.
    CMSGCmdBlk* ReplyBlock(LPARAM lParam);
    // A reply message handed to its operation's handler (nothing for a block that needs none).
    template <class Op> LRESULT ForwardReply(LPARAM lParam, Op& op, void (Op::*handler)(CMSGCmdBlk*)) {
        if (CMSGCmdBlk* blk = ReplyBlock(lParam)) (op.*handler)(blk);
        return 0;
    }
    // BEGIN: takes the device, checks the operation's TLVs, forgets the security word and
    // queries it, or goes on at QUERY_SALT when the device has no TLV 43. beginName names the
    // state in the refused queue's log tag. False when it ended the operation (restored, the
    // block deleted); true once the block went on.
    bool ShapeBegin(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first, std::wstring_view beginName = L"BEGIN");
    // BEGIN's first steps: the device taken and the operation's TLVs checked; an unsupported
    // operation shows 7211 and restores. False when the block is done with.
    bool ShapeTake(CMSGCmdBlk* blk, const ReplyOp& op);
    // Runs the shared states 1 to 3; false for a block at another state.
    bool ShapeStates(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first);
    // 7211 "Not support %1%." with the operation's name.
    std::wstring NotSupportedText(const ReplyOp& op) const;
    // QUERY_CIPHER: the salt query for security modes 1 to 4, else the first request. False
    // when it ended the operation.
    bool ShapeCipher(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first);
    // QUERY_SALT: the salt taken from the reply, then the first request.
    void ShapeSalt(CMSGCmdBlk* blk, const ReplyOp& op, const FirstRequest& first);
    // Queues the block; a refusal is logged with the tag of the state and gives false.
    bool ShapeQueue(CMSGCmdBlk* blk, const ReplyOp& op, std::wstring_view stateName);
    // Sends the block as a request of that kind and state (pending first for a get or set); on
    // refusal the failure text and the restore. True when queued.
    bool QueueRequest(CMSGCmdBlk* blk, const ReplyOp& op, int kind, UINT state, const OdpTypeList& tlvs,
                      std::wstring_view tagState, UINT failureId);
    // The Status text of the device's command state after the operation's last request.
    std::wstring ResultText(const ovDevice& device, UINT successId, UINT failureId, UINT silentId) const;
    // The result text shown, then the restore.
    void ShowResult(CMSGCmdBlk* blk, const ReplyOp& op, UINT successId, UINT failureId, UINT silentId);
    // Stores the Status text and posts WM_UPDATE_STATUS.
    void SetStatusText(ovDevice* device, std::wstring_view text);
    // Gives the device back: alive, WM_CLEAR_BUSY with 1, busy cleared, a device of old
    // firmware queried again when asked, the block deleted.
    void Restore(CMSGCmdBlk* blk, bool queryAgain);
    // Appends the device to the re-query list, stamped now.
    void AddPendingQuery(ovDevice* device);

    // Takes every queued message of the program out of the queue and frees what it carries.
    void PurgePostedMessages();

    DECLARE_MESSAGE_MAP()

private:
    // The operations' state machines use the shape and the window's texts, list and posts.
    friend class PwdChangeOperation;
    friend class DiscoverySwitchOperation;
    // The firmware upgrade's state machines use the shape and the window's texts and posts.
    friend class FwUpgradeOperation;
    friend class FwDownloadProgress;

    void InitImageLists();
    void InitToolButtons();
    int ColumnWidth(DWORD mask, int tableWidth);
    void LayoutToolButtons();
    void LayoutSearchEdit();
    void LayoutStatusLine();
    void LayoutList();
    // The outer size of the window minus its client size.
    CSize FrameSize() const;
    int SeparatorWidth() const;
    void SetDlgFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
    std::wstring String(UINT id) const;
    ovDevice* RowDevice(WPARAM device) const;
    CxSkinButtonII* ToolButton(UINT id);

    // Cells.
    // Rewrites a text cell of the device's row when its text changed.
    LRESULT UpdateText(WPARAM device, DWORD mask);
    bool UpdateImage(ovDevice* device, DWORD mask, int image);
    void PostDevice(UINT msg, ovDevice* device, LPARAM lParam = 0);
    CMSGCmdBlk* NewInfoQuery(ovDevice* device) const;
    bool MatchesNewDeviceFilter(ovDevice* device) const;

    // Start-up, closing.
    void RunScan();
    void RestartTftpService();
    // The notice window of a long step: made, centred, shown and painted at once (0: its own text).
    void ShowNotice(CloseDlg& notice, UINT textId);
    // The first start's choice of the adapter; Started becomes 1 unless a confirmed choice left
    // no adapter.
    void RunInitialSetup(ovEnv* env);
    void CloseAppWindows();
    void ShowError(UINT titleId, UINT messageId);
    void StopWorkersAndPurge();
    void EmptyLists();
    void SaveColumnOrder();

    IMainWndApp& m_app;

    ovSearchEdit m_edtSearch;
    CxSkinButtonII m_btnIPCfg;
    CxSkinButtonII m_btnReDHCP;
    CxSkinButtonII m_btnReboot;
    CxSkinButtonII m_btnRCD;
    CxSkinButtonII m_btnLocator;
    CxSkinButtonII m_btnWeb;
    CxSkinButtonII m_btnFw;
    CxSkinButtonII m_btnPwd;
    CxSkinButtonII m_btnSKC;
    CxSkinButtonII m_btnAPW;
    CxSkinButtonII m_btnRescan;
    CxSaveButton m_btnSave;
    CxSkinButtonII m_btnSetting;
    CxSkinButtonII m_btnAbout;
    CxSkinButtonII m_btnExportCsv;
    CxSearchButton m_btnSearch;
    ovStatic m_stStatus;
    CMainListCtrl m_listDevice;
    UINT m_hIcon = 3043;
    CFont* m_pFont = nullptr;
    CGdiPlusBitmapResource* m_pBkMain = nullptr;
    CGdiPlusBitmapResource* m_pBkBottom = nullptr;
    CGdiPlusBitmapResource* m_pBkRow = nullptr;
    CGdiPlusBitmapResource* m_pBkColumn = nullptr;
    CGdiPlusBitmapResource* m_pBkSeparator = nullptr;
    CImageList m_imgHeader;
    CImageList m_imgType;
    std::list<ovDevice*> m_lstPendingQuery;
    std::list<ovDevice*> m_lstUnsaved;
    CRect m_rcClient;

protected:
    DWORD m_bBusy = 0;

private:
    bool m_bShown = false;
    CProgressDlg* m_pScan = nullptr;  // the scan dialog while it runs
    std::unique_ptr<RenewRebootResetOperations> m_pRenewRebootReset;
    std::unique_ptr<LocatorSaveSerialWebOperations> m_pLocatorSaveSerialWeb;
    PwdChangeOperation m_opPwd{*this};
    DiscoverySwitchOperation m_opSkc{*this};
    FwUpgradeOperation m_fwUpgrade{*this};
    FwDownloadProgress m_fwDownload{*this, m_fwUpgrade};
};
