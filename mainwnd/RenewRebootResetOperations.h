#pragma once
// Renew the DHCP lease, reboot and reset the configuration to default: the toolbar starters and
// the reply state machines, on the shared reply shape of the main window.
#include "mainwnd/OperationStarter.h"

#include <set>

class CMSGCmdBlk;
class CTULExecDlg;
class ovDevice;

// States of the three operations after the shared ones.
inline constexpr UINT REDHCP_QUERY = 4;
inline constexpr UINT REDHCP_RENEW = 5;
inline constexpr UINT REDHCP_FAILED = 6;
inline constexpr UINT REBOOT_REBOOT = 4;
inline constexpr UINT REBOOT_QUERYMAC = 5;
inline constexpr UINT REBOOT_END = 6;
inline constexpr UINT RESETDEFAULT_RESET = 4;
inline constexpr UINT RESETDEFAULT_FAILED = 5;

class RenewRebootResetOperations {
public:
    explicit RenewRebootResetOperations(CTULExecDlg& dlg) : m_dlg(dlg), m_starter(dlg) {}

    void StartReDHCP();
    void StartReboot();
    void StartResetDefault();

    void OnWMReDHCP(CMSGCmdBlk* blk);
    void OnWMReboot(CMSGCmdBlk* blk);
    void OnWMResetDefault(CMSGCmdBlk* blk);

    // The reboots under way are forgotten with the device records (rescan, closing).
    void ForgetDevices();

private:
    void RenewAfterQuery(CMSGCmdBlk* blk);
    // A progress post of the reboot task: one System MAC query more within the task.
    void QueryMacWhileRebooting(CMSGCmdBlk* blk);
    void EndReboot(CMSGCmdBlk* blk);
    void EndReset(CMSGCmdBlk* blk);

    CTULExecDlg& m_dlg;
    OperationStarter m_starter;
    // Devices whose reboot task has posted progress, and those given back when its first
    // post could not be answered; both until the task's final post.
    std::set<ovDevice*> m_rebootReported;
    std::set<ovDevice*> m_rebootReleased;
};
