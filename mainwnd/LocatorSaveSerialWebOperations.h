#pragma once
// The locator LED, the explicit save, the serial-number retrieval and the device's web page: the
// starters and the reply state machines, on the shared reply shape of the main window.
#include "core/protocol/odp_tlv.h"
#include "mainwnd/OperationStarter.h"

class CMSGCmdBlk;
class CTULExecDlg;
class ovDevice;

// States of the four operations after the shared ones.
inline constexpr UINT LOCATOR_LEDTIMER = 4;
inline constexpr UINT LOCATOR_LEDCONTROL = 5;
inline constexpr UINT LOCATOR_FAILED = 6;
inline constexpr UINT EXPLICITSAVE_SAVE = 4;
inline constexpr UINT SN_GET = 4;
inline constexpr UINT WEBSITE_QUERY = 2;
inline constexpr UINT WEBSITE_FAILED = 3;

// A one-request operation: the request, its texts and the message posted for the device on success.
struct OneRequestOp {
    int cmd;
    int kind;
    odp_type_t type;
    UINT requestState;  // a failed request comes back one state later
    UINT progressId, doneId, failureId, silentId;
    UINT postOnDone;
};

class LocatorSaveSerialWebOperations {
public:
    explicit LocatorSaveSerialWebOperations(CTULExecDlg& dlg) : m_dlg(dlg), m_starter(dlg) {}

    void StartLocator();
    void StartExplicitSave();
    // False without a controller (the click is not handled).
    bool StartSerialNumber();
    void StartWebSite();

    void OnWMLocator(CMSGCmdBlk* blk);
    void OnWMExplicitSave(CMSGCmdBlk* blk);
    void OnWMSN(CMSGCmdBlk* blk);
    void OnWMWebSite(CMSGCmdBlk* blk);

private:
    // After the password phases: switch off, set the minutes first, or flash (TLV 27).
    void SwitchLocator(CMSGCmdBlk* blk);
    void SetLocatorControl(CMSGCmdBlk* blk);
    void EndLocator(CMSGCmdBlk* blk);
    // The explicit save and the serial number: the password phases, one request, its result.
    void OneRequest(CMSGCmdBlk* blk, const OneRequestOp& r);
    void OpenWebPage(CMSGCmdBlk* blk);
    void ShowAllSaved() const;

    CTULExecDlg& m_dlg;
    OperationStarter m_starter;
};
