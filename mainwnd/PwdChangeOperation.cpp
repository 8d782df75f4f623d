/*
 * Drives a password change as a state machine: Start queues one block per device, and each reply
 * comes back to OnReply, which picks the next step from the block's state. The usual path is
 * security query, salt query, set of the password, then save or unsaved mark. The block travels
 * through all steps and carries the device, whose record holds the old and new credential between
 * them. The new salt has to be made before SendPassword, and the new credential is adopted only
 * after the device has confirmed the set.
 */
#include "mainwnd/PwdChangeOperation.h"

#include "core/base/TulLog.h"
#include "core/device/DeviceCredentials.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CPwdChangeDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/OperationStart.h"
#include "mainwnd/ReplyOp.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr char kSaltAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
// The terminating null is not counted: 26 + 10 + 26 = 62 characters, so the indexes run from 0 to
// 61.
constexpr int kSaltAlphabetSize = sizeof kSaltAlphabet - 1;
constexpr DWORD kMode4SaltLength = 8;

} // namespace

// FindReplyOp returns null for an unknown command, so the table must keep its CMD_CHANGEPWD row.
// The reference stays valid because the table is static.
PwdChangeOperation::PwdChangeOperation(CTULExecDlg& dlg) : m_dlg(dlg), m_op(*FindReplyOp(CMD_CHANGEPWD)) {}

void PwdChangeOperation::Start() {
    ovController* controller = m_dlg.App().GetController();
    if (!controller) return;
    CPwdChangeDlg dlg(nullptr);
    if (!AddTickedDevices(m_dlg.DeviceList(), dlg)) return;
    // Which button confirmed travels in each device's save mode.
    if (dlg.DoModal() != IDOK) return;
    QueueOperationBlocks(*controller, *dlg.GetDeviceList(), CMD_CHANGEPWD, WM_CHANGEPWD, L"OnBtnPwd", [this](CMSGCmdBlk* blk) {
        // The dialog took the device: give it back, as a refused set does.
        m_dlg.SetStatusText(blk->m_pDevice, m_dlg.String(7169));
        m_dlg.Restore(blk, m_op.queryAgain);
    });
}

void PwdChangeOperation::OnReply(LPARAM lParam) {
    CMSGCmdBlk* blk = m_dlg.ReplyBlock(lParam);
    if (!blk) return;
    // Without a device there is no row to restore and no status to write, so the block is simply
    // freed.
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    switch (blk->m_uState) {
    case STATE_BEGIN:
        // Without TLV 43 the state-3 branch follows at once: its salt step, then the set.
        m_dlg.ShapeBegin(blk, m_op, [this](CMSGCmdBlk* b) {
            MakeNewSalt(b);
            SendPassword(b);
        });
        break;
    case STATE_QUERY_CIPHER: OnCipher(blk); break;
    case STATE_QUERY_SALT:
        // The salt step of this operation takes the place of the shared salt update.
        MakeNewSalt(blk);
        SendPassword(blk);
        break;
    case CHPWD_CHANGEPWD: OnPasswordSet(blk); break;
    case CHPWD_SAVE: OnSave(blk); break;
    default: delete blk; break;
    }
}

void PwdChangeOperation::OnCipher(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    // Mode 1 ends the operation before any password is sent; the device is given back with the
    // failure text. In the other modes the callback goes straight to SendPassword, without a
    // MakeNewSalt in this handler.
    if (PwdSecurityMode(device->GetPwdSecurity()) == 1) {
        TulLog(0, L"workaround wrong password security");
        m_dlg.SetStatusText(device, m_dlg.String(7169));
        m_dlg.Restore(blk, m_op.queryAgain);
        return;
    }
    m_dlg.ShapeCipher(blk, m_op, [this](CMSGCmdBlk* b) { SendPassword(b); });
}

void PwdChangeOperation::MakeNewSalt(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    DWORD mode = 0;
    // The mode is read even when the call returns false, which is how mode 4 reaches the second
    // branch. On success the new salt is one byte, drawn with the device's present salt as the
    // excluded value. If neither branch applies, the record's salts stay as they are.
    if (DecryptDeviceSalt(*device, &mode)) {
        BYTE salt = 0;
        RandomByteExcept(device->GetSalt(), &salt);
        device->SetNewSalt(salt);
    } else if (mode == 4) {
        // The device's own Salt TLV bytes stay in the salt buffer for the set's request side.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        BYTE salt[kMode4SaltLength];
        // The remainder keeps the index inside the alphabet: a random value of 100 gives 100 % 62
        // = 38, the character 'c'.
        for (BYTE& c : salt) c = static_cast<BYTE>(kSaltAlphabet[std::rand() % kSaltAlphabetSize]);
        device->SetRawSalt(salt, kMode4SaltLength);
    }
}

void PwdChangeOperation::SendPassword(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    // The device pointer was taken from the block beforehand, so the status line does not need the
    // block after it has been handed over. The progress text appears only when the request was
    // queued.
    if (m_dlg.QueueRequest(blk, m_op, REQ_SET, CHPWD_CHANGEPWD, {23}, SharedStateName(STATE_QUERY_SALT), 7169))
        m_dlg.SetStatusText(device, m_dlg.String(7167));
}

void PwdChangeOperation::OnPasswordSet(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    m_dlg.SetStatusText(device, m_dlg.ResultText(*device, 7168, 7169, 7170));
    // Any state but done leaves the stored password and salt alone, so later requests go on using
    // the old credential.
    if (device->GetCmdState() != CMDSTATE_DONE) {
        m_dlg.Restore(blk, m_op.queryAgain);
        return;
    }
    // From now on the device's requests are authenticated with the new password.
    device->SetPassword(device->GetNewPassword());
    // Salt and salt buffer change together with the password, and before the save below is queued,
    // since that request already needs the new credential.
    device->SetSalt(device->GetNewSalt());
    const auto raw = device->GetRawSalt();
    device->SetSaltBuffer(raw.data(), kMode4SaltLength);

    // The same block is used again for the save and ends in OnSave, hence the return without a
    // Restore here.
    if (device->IsApplyAndSave()) {
        if (m_dlg.QueueRequest(blk, m_op, REQ_SET, CHPWD_SAVE, {34}, L"CHANGEPWD", 7173))
            m_dlg.SetStatusText(device, m_dlg.String(7171));
        return;
    }
    if (device->IsApplyOnly()) m_dlg.PostDevice(WM_ADD_UNSAVED, device);
    m_dlg.Restore(blk, m_op.queryAgain);
}

void PwdChangeOperation::OnSave(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    m_dlg.SetStatusText(device, m_dlg.ResultText(*device, 7172, 7173, 7174));
    // Only a confirmed save clears the unsaved mark; after a failed one the new password is still
    // the one in the record.
    if (device->GetCmdState() == CMDSTATE_DONE) m_dlg.PostDevice(WM_REMOVE_UNSAVED, device);
    m_dlg.Restore(blk, m_op.queryAgain);
}
