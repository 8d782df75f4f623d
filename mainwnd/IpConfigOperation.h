#pragma once
// The IP configuration operation of the main window. The button reads the one ticked device
// while its dialog is open (password security, salt, every supported value at once, or one by
// one when the device refuses that), then sends the groups the dialog marked, one set request
// per group in a fixed order, and saves or marks the device unsaved at the end. It keeps no
// state of its own: the block, the dialog pointer and the window's busy flag carry it.
#include "core/runtime/CMSGCmdBlk.h"
#include "platform/win32/WinTypes.h"

#include <string>

class CTULExecDlg;
class ovDevice;
struct ReplyOp;

// States of a CMD_IPCONFIG block (WM_IPCONFIG).
inline constexpr UINT IPCONFIG_BEGIN = 1;
inline constexpr UINT IPCONFIG_QUERY_CIPHER = 2;
inline constexpr UINT IPCONFIG_QUERY_SALT = 3;
inline constexpr UINT IPCONFIG_QUERY_ALL = 4;
inline constexpr UINT IPCONFIG_QUERY_DHCP = 5;
inline constexpr UINT IPCONFIG_QUERY_LOCT = 12;
inline constexpr UINT IPCONFIG_SET_DHCP = 13;
inline constexpr UINT IPCONFIG_SET_IPADDR = 14;
inline constexpr UINT IPCONFIG_SET_LOCT = 18;
inline constexpr UINT IPCONFIG_SET_SAVE = 19;

class IpConfigOperation {
public:
    explicit IpConfigOperation(CTULExecDlg& dlg) : m_dlg(dlg) {}

    // Button 4001: the reading with the dialog open, then the first due set step.
    void OnBtnIPCfg();
    // WM_IPCONFIG: the next step of the block's chain.
    void OnWMIPConfig(CMSGCmdBlk* blk);

private:
    void Dispatch(CMSGCmdBlk* blk);

    // The reading (states 1 to 12).
    void Begin(CMSGCmdBlk* blk);
    void QueryCipher(CMSGCmdBlk* blk);
    void QueryValues(CMSGCmdBlk* blk);
    void QueryAllReplied(CMSGCmdBlk* blk);
    // Queries the first supported value from that place of the value order on its own; false
    // when none is left or the queue refused it.
    bool QuerySingleValue(CMSGCmdBlk* blk, size_t from);
    // Queries one TLV in that state; a refusal is logged with the state just replied to.
    bool QueryOne(CMSGCmdBlk* blk, odp_type_t tlv, UINT state);
    // Busy, liveness 0 and WM_SET_BUSY: the row greys.
    void TakeDevice(ovDevice* device);
    CMSGCmdBlk* NewBlock(ovDevice* device, int kind);
    // The main window's busy flag and its cursor.
    void SetWaiting(bool waiting);
    // The reading is over: busy flag cleared, the device released, the block deleted.
    void EndReading(CMSGCmdBlk* blk);
    // The values are in: the device stays with the dialog, which is refilled.
    void FillDialog(CMSGCmdBlk* blk);
    // The reading is over and the dialog shows what the record holds.
    void EndChain(CMSGCmdBlk* blk);
    // False (and the reading ended) once the dialog has gone.
    bool DialogOpen(CMSGCmdBlk* blk);

    // The set steps (states 13 to 19).
    void StartSets(ovDevice* device, DWORD mask);
    void StepReplied(CMSGCmdBlk* blk);
    void SaveDecision(CMSGCmdBlk* blk);
    // Queues the first step due after that state (0: the first one); false, and the block left
    // as it is, when none is due.
    bool QueueNextStep(CMSGCmdBlk* blk, const ReplyOp& op, UINT after);
    void QueueStep(CMSGCmdBlk* blk, const ReplyOp& op, UINT state, const OdpTypeList& tlvs, const std::wstring& tagState);

    CTULExecDlg& m_dlg;
};
