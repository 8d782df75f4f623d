/*
 * Drives one firmware upgrade per device as a chain of queued blocks, where each reply returns to
 * OnReply and its state picks the next step. The password phases lead to AskUpgradeSource,
 * SendUpgrade turns the answer into a TFTP or FTP set, and reports pass through FollowReboot until
 * End shows the result. The steps share an Upgrade record found through the block's m_pParam. A
 * path that ends an upgrade forgets the record and gives the device back, except that the record
 * stays while the upgrade task still holds a block naming it.
 */
#include "mainwnd/FwUpgradeOperation.h"

#include "app/CTULExecCore.h"
#include "app/CWarnDlg.h"
#include "core/base/TulLog.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ParseUpgradeSource.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovEnv.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CFwUpgradeDlg.h"
#include "dialogs/FwInfoQuery.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

constexpr DWORD kMethodFtp = 2;
constexpr DWORD kDeviceTypeOne = 1;
constexpr odp_type_t kTlvSystemMac = 3, kTlvImageAddress = 31, kTlvUpgrade = 32;

// The reply table must hold an entry for CMD_FWUPGRADE, since the result is dereferenced.
const ReplyOp& Op() { return *FindReplyOp(CMD_FWUPGRADE); }

// The name comes from the device's answer and becomes part of a path, so slashes, control
// characters and DEL are refused. Dots pass: the number CopyName appends keeps ".." from naming
// the parent folder.
bool IsPlainFileName(std::wstring_view name) {
    if (name.empty()) return false;
    for (wchar_t c : name)
        if (c == L'/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

void RemoveFile(const std::wstring& path) {
    if (!path.empty()) ::unlink(text::ToUtf8(path).c_str());
}

} // namespace

FwUpgradeOperation::FwUpgradeOperation(CTULExecDlg& dlg) : m_dlg(dlg) {}

FwUpgradeOperation::~FwUpgradeOperation() = default;

void FwUpgradeOperation::Warn(UINT messageId) {
    CWarnDlg box(nullptr, 0);
    box.SetTitle(m_dlg.String(7108));
    box.SetMessage(m_dlg.String(messageId));
    box.DoModal();
}

// ---- the button ----

void FwUpgradeOperation::OnBtnFw() {
    IMainWndApp& app = m_dlg.App();
    if (!app.GetController()) return;
    CFwUpgradeDlg dlg(nullptr);
    CMainListCtrl& list = m_dlg.DeviceList();
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (ovDevice* device = list.GetRowDevice(row); device && list.GetCellImage(row, COL_CHECK) == 1) dlg.AddDevice(device);
    if (dlg.GetDeviceCount() == 0) return Warn(7184);
    switch (dlg.CheckSameModel()) {
    case CFwUpgradeDlg::OTHER_MODEL: return Warn(7192);
    case CFwUpgradeDlg::OTHER_HARDWARE: return Warn(7264);
    default: break;
    }
    if (dlg.DoModal() != IDOK) return;
    if (dlg.GetUpgradeMode() == CFwUpgradeDlg::MODE_ONLINE) {
        // The job copies what it needs and frees the entry with itself.
        app.StartFwDownload(dlg.TakeSelectedFirmware().release());
        return;
    }
    const std::wstring file = dlg.GetFirmwareFileName().str();
    // Every device gets its own block and record, so one refused by the queue does not stop the
    // others.
    for (ovDevice* device : *dlg.GetDeviceList()) Start(device, file, L"[OnBtnFw]");
}

CMSGCmdBlk* FwUpgradeOperation::NewBlock(ovDevice* device, const std::wstring& file) {
    auto upgrade = std::make_unique<Upgrade>();
    upgrade->file = file;
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = CMD_FWUPGRADE;
    blk->m_nCmdIndex = REQ_QUERY;
    blk->m_uState = FWUPGRADE_BEGIN;
    blk->m_uMsgId = WM_FWUPGRADE;
    blk->m_pDevice = device;
    blk->m_pParam = upgrade.get();
    // The record's address serves as both map key and m_pParam. Reading it beside std::move works
    // because the move is only a cast: ownership passes inside emplace, after both arguments are
    // evaluated.
    m_upgrades.emplace(upgrade.get(), std::move(upgrade));
    return blk;
}

void FwUpgradeOperation::Start(ovDevice* device, const std::wstring& file, const wchar_t* starterTag) {
    CMSGCmdBlk* blk = NewBlock(device, file);
    ovController* controller = m_dlg.App().GetController();
    if (controller && controller->InsertReq(blk)) return;
    TulLog(0, L"%s pBlk InsertReq failed", starterTag);
    // Find reads the block, so the record goes before Restore, after which blk is not used again.
    Forget(Find(blk));
    // Nothing else would give the device back.
    m_dlg.SetStatusText(device, m_dlg.String(7165));
    m_dlg.Restore(blk, false);
}

// Touches the device alone; the caller still has to settle the block and the record.
void FwUpgradeOperation::Release(ovDevice* device) {
    device->MarkAlive();
    m_dlg.PostDevice(WM_CLEAR_BUSY, device, 1);
    device->ClearBusy();
}

// ---- the records ----

FwUpgradeOperation::Upgrade* FwUpgradeOperation::Find(const CMSGCmdBlk* blk) const {
    // The pointer is only compared with the keys and not followed, so a block whose record is
    // already freed yields null.
    auto it = m_upgrades.find(blk->m_pParam);
    return it == m_upgrades.end() ? nullptr : it->second.get();
}

// Accepts null, so a failed Find can be passed straight in. The erase frees the record, and a
// caller's reference to it is dead afterwards.
void FwUpgradeOperation::Forget(Upgrade* upgrade) {
    if (!upgrade) return;
    RemoveFile(upgrade->copy);
    m_upgrades.erase(upgrade);
}

void FwUpgradeOperation::EndAll() {
    for (const auto& [key, upgrade] : m_upgrades) RemoveFile(upgrade->copy);
    m_upgrades.clear();
}

void FwUpgradeOperation::Drop(CMSGCmdBlk* blk, Upgrade* upgrade) {
    if (!blk->ProgressOf()) Forget(upgrade);
    delete blk;
}

// ---- the reply state machine ----

void FwUpgradeOperation::OnReply(CMSGCmdBlk* blk) {
    Upgrade* upgrade = Find(blk);
    // An ended upgrade was already shown and released. Its late reports are just deleted here, and
    // the task's own block finally takes the record and the copy with it.
    if (!upgrade || !blk->m_pDevice || upgrade->ended) {
        Drop(blk, upgrade);
        return;
    }
    const auto next = [this](CMSGCmdBlk* b) { AskUpgradeSource(b); };
    switch (blk->m_uState) {
    case FWUPGRADE_BEGIN:
        if (!m_dlg.ShapeBegin(blk, Op(), next)) Forget(upgrade);
        break;
    case FWUPGRADE_QUERY_CIPHER:
    case FWUPGRADE_QUERY_SALT:
        if (blk->m_uState == FWUPGRADE_QUERY_SALT) m_dlg.ShapeSalt(blk, Op(), next);
        else if (!m_dlg.ShapeCipher(blk, Op(), next)) Forget(upgrade);
        break;
    case FWUPGRADE_QUERYINFO: SendUpgrade(blk, *upgrade); break;
    case FWUPGRADE_UPGRADE:
    case FWUPGRADE_QUERYMAC: FollowReboot(blk, *upgrade); break;
    case FWUPGRADE_END: End(blk, upgrade); break;
    default: Drop(blk, upgrade); break;
    }
}

void FwUpgradeOperation::AskUpgradeSource(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    Upgrade* upgrade = Find(blk);
    const FwInfoQuery query = FwInfoQuery::For(*device);
    // Flag and state are set before queueing: SendUpgrade picks the information to parse by this
    // flag, and a state written after queueing could overwrite the one the reply brings.
    device->SetFwInfo2(query.fwInfo2);
    device->SetCmdState(CMDSTATE_PENDING);
    if (!m_dlg.QueueRequest(blk, Op(), REQ_QUERY, FWUPGRADE_QUERYINFO, query.tlvs, L"QUERY_SALT", 7165)) {
        Forget(upgrade);
        return;
    }
    m_dlg.SetStatusText(device, m_dlg.String(7163));
}

void FwUpgradeOperation::SendUpgrade(CMSGCmdBlk* blk, Upgrade& upgrade) {
    ovDevice* device = blk->m_pDevice;
    UpgradeSource* source = device->GetUpgradeSource();
    ParseUpgradeSource(device->GetFwInfo2() ? device->GetFwUpgradeInfo2() : device->GetFwUpgradeInfo1(), source,
                       UPGRADE_PARSE_ADDRESS);
    // Any method other than 2 is handled as TFTP.
    const bool ftp = source->method == kMethodFtp;
    if (const UINT failure = ftp ? PrepareFtp(*device, upgrade) : PrepareTftp(*device, upgrade)) {
        m_dlg.SetStatusText(device, m_dlg.String(failure));
        // Nothing was sent yet, so the record can go at once. With the TFTP service stopped, for
        // example, the cell shows 7225, the record and block are settled, and only then does box
        // 7224 open.
        Forget(&upgrade);
        m_dlg.Restore(blk, false);
        // The box last: a close handled inside it releases the records this path used.
        if (failure == 7225) Warn(7224);
        return;
    }
    const OdpTypeList tlvs = ftp ? OdpTypeList{kTlvUpgrade} : OdpTypeList{kTlvUpgrade, kTlvImageAddress};
    if (!m_dlg.QueueRequest(blk, Op(), REQ_SET, FWUPGRADE_UPGRADE, tlvs, L"QUERYINFO", 7165)) Forget(&upgrade);
}

UINT FwUpgradeOperation::PrepareTftp(ovDevice& device, const Upgrade& upgrade) {
    ovEnv* env = m_dlg.App().GetEnv();
    const __IFINFO__* adapter = env ? env->GetCurrentAdapter() : nullptr;
    if (!adapter) {
        TulLog(0, L"[OnWMFwUpgrade FWUPGRADE_QUERYINFO] no adapter for the image address");
        return 7165;
    }
    // The address names the image itself, so upgrade.copy stays empty and Forget deletes no file.
    device.SetFwFile(FormatW(L"tftp://%s/%s", adapter->m_strIPAddress, upgrade.file));
    return env->IsTftpServiceRunning() ? 0 : 7225;
}

std::wstring FwUpgradeOperation::CopyName(const std::wstring& file) const {
    if (!IsPlainFileName(file)) return {};
    // Two upgrades in one tick must not share a copy: the first end would delete the other's.
    for (int tick = static_cast<int>(GetTickCount());; ++tick) {
        // For "fw.bin" at tick 500 this gives "fw.bin-500"; if a live record already holds that
        // path, the next round tries "fw.bin-501". Only the records are compared, not the files in
        // the folder.
        const std::wstring name = FormatW(L"%s-%d", file, tick);
        // NAME_MAX counts bytes, so the UTF-8 length is measured. The empty result makes
        // PrepareFtp end the upgrade with 7165.
        if (text::ToUtf8(name).size() > NAME_MAX) return {};
        const std::wstring path = CTULExecCore::GetDataFolder() + L"/" + name;
        const auto taken = [&](const auto& entry) { return entry.second->copy == path; };
        if (std::none_of(m_upgrades.begin(), m_upgrades.end(), taken)) return name;
    }
}

UINT FwUpgradeOperation::PrepareFtp(ovDevice& device, Upgrade& upgrade) {
    UpgradeSource& source = *device.GetUpgradeSource();
    // Device type 1 gets the name without its last extension: "app.v2.bin" becomes "app.v2", and a
    // name without a dot stays whole. The source is a reference, so the device keeps the shortened
    // name.
    if (device.GetDeviceType() == kDeviceTypeOne)
        if (const size_t dot = source.file.rfind(L'.'); dot != std::wstring::npos) source.file.resize(dot);
    source.host = IpToString(device.GetIPv4Address());
    const std::wstring name = CopyName(source.file);
    if (name.empty()) {
        TulLog(0, L"[OnWMFwUpgrade FWUPGRADE_QUERYINFO] FTP file name refused: %s", source.file);
        return 7165;
    }
    const std::wstring folder = CTULExecCore::GetDataFolder();
    const std::wstring from = folder + L"/" + upgrade.file, to = folder + L"/" + name;
    // The device receives the whole image or nothing: the copy is made aside and renamed.
    int error = 0;
    const bool copied = atomicfile::Copy(text::ToUtf8(from), text::ToUtf8(to), &error);
    TulLog(2, L"CopyFile %s to %s, bResult = %d", from, to, copied ? 1 : 0);
    if (!copied) {
        TulLog(0, L"[OnWMFwUpgrade FWUPGRADE_QUERYINFO] copy failed, %S", std::strerror(error));
        return 7165;
    }
    // Recorded only once the copy exists; from here on Forget deletes it.
    upgrade.copy = to;
    device.SetFwFile(to);
    return 0;
}

void FwUpgradeOperation::FollowReboot(CMSGCmdBlk* blk, Upgrade& upgrade) {
    // Reports repeat the task block's state, so the reported flag tells the first from the later
    // ones. It must be read before it is set below.
    const bool upgradeState = blk->m_uState == FWUPGRADE_UPGRADE && !upgrade.reported;
    TulLog(2, upgradeState ? L"Entering FWUPGRADE_UPGRADE" : L"Entering FWUPGRADE_QUERYMAC");
    // Before the end only reports of a running upgrade task come here; the block itself comes
    // back early when no task took it, and then nothing follows the device.
    if (!blk->ProgressOf()) {
        End(blk, &upgrade);
        return;
    }
    ovDevice* device = blk->m_pDevice;
    upgrade.reported = true;
    // The report itself is turned into the query for TLV 3, so no new block is needed.
    blk->m_nCmdIndex = REQ_QUERY;
    blk->m_uState = FWUPGRADE_QUERYMAC;
    blk->m_TlvList.assign(1, kTlvSystemMac);
    if (m_dlg.ShapeQueue(blk, Op(), upgradeState ? L"UPGRADE" : L"QUERYMAC")) return;
    // A report is the receiver's own: it goes, the task keeps its block.
    delete blk;
    // A refused later query changes nothing the user sees, as the upgrade is already being
    // followed.
    if (!upgradeState) return;
    // The record must stay although the device is released now: the task's block still names it,
    // and OnReply drops both when that block comes back.
    upgrade.ended = true;
    m_dlg.SetStatusText(device, m_dlg.String(7165));
    Release(device);
}

void FwUpgradeOperation::End(CMSGCmdBlk* blk, Upgrade* upgrade) {
    TulLog(2, L"Entering FWUPGRADE_END");
    ovDevice* device = blk->m_pDevice;
    // Read once, so the text shown here and the rediscovery at the end rest on the same result.
    const bool back = device->GetCmdState() == CMDSTATE_BACK;
    if (back) {
        m_dlg.SetStatusText(device, m_dlg.String(7164));
        device->SetLocatorControl(0);
        m_dlg.PostDevice(WM_UPDATE_TYPE, device);
        m_dlg.PostDevice(WM_REMOVE_UNSAVED, device);
    } else {
        // Acknowledged but never seen rebooting counts as no response.
        m_dlg.SetStatusText(device, m_dlg.ResultText(*device, 7166, 7165, 7166));
    }
    if (IsOldFirmware(device)) m_dlg.AddPendingQuery(device);
    TulLog(2, L"DeleteFile %s", device->GetFwFile());
    // Only the copy this upgrade made: a TFTP address names the image itself.
    Forget(upgrade);
    Release(device);
    // The block is reused for the discovery of a device that came back; otherwise it has no
    // further use.
    if (back) Rediscover(blk);
    else delete blk;
}

void FwUpgradeOperation::Rediscover(CMSGCmdBlk* blk) {
    blk->m_nCmdBlk = CMD_DISCOVERY;
    blk->m_nCmdIndex = REQ_DISCOVERY;
    blk->m_uState = POLLER_BEGIN;
    blk->m_uMsgId = WM_POLLER;
    blk->m_TlvList.clear();
    // The record was freed in End, so the block must stop naming it.
    blk->m_pParam = nullptr;
    ovController* controller = m_dlg.App().GetController();
    if (controller && controller->InsertReq(blk)) return;
    // A refusal is only logged: the device has its result and was released before this call.
    TulLog(0, L"[OnWMFwUpgrade CMD_DISCOVERY] pBlk InsertReq failed");
    delete blk;
}
