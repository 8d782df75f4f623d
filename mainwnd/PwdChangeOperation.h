#pragma once
// The password change of the ticked devices: the dialog, then per device one CMD_CHANGEPWD
// block through the password-security and salt phases, the set of the new password (TLV 23),
// the adoption of the new credential and the save (TLV 34) or the unsaved mark.
#include "platform/win32/WinTypes.h"

class CMSGCmdBlk;
class CTULExecDlg;
struct ReplyOp;

// States of a CMD_CHANGEPWD block (WM_CHANGEPWD) after the shared ones.
inline constexpr UINT CHPWD_CHANGEPWD = 4;
inline constexpr UINT CHPWD_SAVE = 5;

class PwdChangeOperation {
public:
    explicit PwdChangeOperation(CTULExecDlg& dlg);

    // Button 4008.
    void Start();
    // WM_CHANGEPWD.
    void OnReply(LPARAM lParam);

private:
    // Security mode 1 is refused; the others go on as the shared cipher step does.
    void OnCipher(CMSGCmdBlk* blk);
    // The new salt the new credential needs: random in modes 2 and 3, 8 characters in mode 4.
    void MakeNewSalt(CMSGCmdBlk* blk);
    void SendPassword(CMSGCmdBlk* blk);
    void OnPasswordSet(CMSGCmdBlk* blk);
    void OnSave(CMSGCmdBlk* blk);

    CTULExecDlg& m_dlg;
    const ReplyOp& m_op;
};
