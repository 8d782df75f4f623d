#pragma once
// Switching the cloud (TLV 45) and controller (TLV 46) discovery of the ticked devices: the
// dialog writes the wanted flags into the devices, a question confirms, and per device one
// CMD_SKCAC block sends the changed flags after the password-security and salt phases. A flag
// whose set failed or went unanswered goes back to the copy the dialog saved.
#include "core/protocol/odp_tlv.h"
#include "platform/win32/WinTypes.h"

#include <map>
#include <string>
#include <string_view>

class CMSGCmdBlk;
class CTULExecDlg;
class ovDevice;
struct ReplyOp;

// States of a CMD_SKCAC block (WM_SKYVANE) after the shared ones.
inline constexpr UINT SKCAC_SET_SKC = 4;
inline constexpr UINT SKCAC_SET_AC = 5;

class DiscoverySwitchOperation {
public:
    explicit DiscoverySwitchOperation(CTULExecDlg& dlg);

    // Button 4009.
    void Start();
    // WM_SKYVANE.
    void OnReply(LPARAM lParam);
    // Rescan and close: the devices go with the core.
    void ForgetDevices() { m_cloudErrors.clear(); }

private:
    // The first changed flag the device supports is sent; nothing to send releases the device.
    void SendFirstSet(CMSGCmdBlk* blk);
    // Sends the block as the set of one flag at that state, "Updating..." once queued; false
    // (logged with the state's tag) when the queue refused it.
    bool QueueSet(CMSGCmdBlk* blk, UINT state, odp_type_t type, std::wstring_view tagState);
    void OnCloudSet(CMSGCmdBlk* blk);
    void OnControllerSet(CMSGCmdBlk* blk);
    // The text when both flags were sent: the failed set's own text, or 7277 when both failed.
    std::wstring BothText(ovDevice& device, int cloudState) const;
    void ShowAndRestore(CMSGCmdBlk* blk, const std::wstring& text);

    CTULExecDlg& m_dlg;
    const ReplyOp& m_op;
    // The cloud set's error text while the controller set runs (the core empties the device's
    // text before it builds a set).
    std::map<const ovDevice*, std::wstring> m_cloudErrors;
};
