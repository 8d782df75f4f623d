#pragma once
// The firmware upgrade of the main window: button 4007 runs the upgrade dialog and starts the
// online download or one upgrade block per device; the reply state machine of WM_FWUPGRADE
// learns how the device takes its image, tells it where the image lies (TFTP from this PC) or
// has the core upload a copy of it (FTP), and follows the device through its reboot.
//
// Every upgrade has a record here, which its blocks name in m_pParam: the image's name in the
// data folder and the per-upgrade copy an FTP upload sends. The progress reports of the core's
// upgrade task are copies of the task's block that share the record; only the task's own
// block, or a block the task never had, ends the upgrade and frees it.
#include "core/runtime/CMSGCmdBlk.h"

#include <map>
#include <memory>
#include <string>

class CTULExecDlg;
class ovDevice;

// States of a CMD_FWUPGRADE block.
inline constexpr UINT FWUPGRADE_BEGIN = 1;
inline constexpr UINT FWUPGRADE_QUERY_CIPHER = 2;
inline constexpr UINT FWUPGRADE_QUERY_SALT = 3;
inline constexpr UINT FWUPGRADE_QUERYINFO = 4;
inline constexpr UINT FWUPGRADE_UPGRADE = 5;
inline constexpr UINT FWUPGRADE_QUERYMAC = 6;
inline constexpr UINT FWUPGRADE_END = 7;

class FwUpgradeOperation {
public:
    explicit FwUpgradeOperation(CTULExecDlg& dlg);
    ~FwUpgradeOperation();
    FwUpgradeOperation(const FwUpgradeOperation&) = delete;
    FwUpgradeOperation& operator=(const FwUpgradeOperation&) = delete;

    void OnBtnFw();
    // A block of WM_FWUPGRADE, while a controller exists.
    void OnReply(CMSGCmdBlk* blk);

    // A block at FWUPGRADE_BEGIN for the device and the image of that name in the data folder.
    CMSGCmdBlk* NewBlock(ovDevice* device, const std::wstring& file);
    // Queues the upgrade of the device; a refused block ends it at once: logged with the
    // starter's tag, 7165, the device released.
    void Start(ovDevice* device, const std::wstring& file, const wchar_t* starterTag);
    // Gives a device back as an operation's end does: alive, WM_CLEAR_BUSY with 1, not busy.
    void Release(ovDevice* device);
    // Once the core has stopped and its messages are purged, no block is left: every upgrade
    // ends, and its per-upgrade copy goes.
    void EndAll();
    // The upgrades not ended yet.
    size_t Count() const { return m_upgrades.size(); }

private:
    struct Upgrade {
        std::wstring file;   // the image in the data folder
        std::wstring copy;   // the per-upgrade copy of an FTP upload, once made
        bool ended = false;  // shown and released early: the task's last hand-back ends quietly
        bool reported = false;  // the task's first report came (all its reports carry its state)
    };

    Upgrade* Find(const CMSGCmdBlk* blk) const;
    // Frees the record and deletes its copy.
    void Forget(Upgrade* upgrade);
    // A block that no longer carries a live upgrade: the record goes with the task's own block.
    void Drop(CMSGCmdBlk* blk, Upgrade* upgrade);

    // After the password phases: the query of the F/W upgrade protocol information.
    void AskUpgradeSource(CMSGCmdBlk* blk);
    // FWUPGRADE_QUERYINFO: the upgrade set for the device's method.
    void SendUpgrade(CMSGCmdBlk* blk, Upgrade& upgrade);
    // The set's preparation; 0, or the Status text that ends the upgrade before it is sent.
    UINT PrepareTftp(ovDevice& device, const Upgrade& upgrade);
    UINT PrepareFtp(ovDevice& device, Upgrade& upgrade);
    // The name of a new per-upgrade copy for the device's file name; empty when that is not a
    // plain file name.
    std::wstring CopyName(const std::wstring& file) const;
    // FWUPGRADE_UPGRADE and FWUPGRADE_QUERYMAC: a progress report of the upgrade task.
    void FollowReboot(CMSGCmdBlk* blk, Upgrade& upgrade);
    // FWUPGRADE_END: the result, the clean-up, the release and the rediscovery.
    void End(CMSGCmdBlk* blk, Upgrade* upgrade);
    void Rediscover(CMSGCmdBlk* blk);

    void Warn(UINT messageId);

    CTULExecDlg& m_dlg;
    std::map<const void*, std::unique_ptr<Upgrade>> m_upgrades;
};
