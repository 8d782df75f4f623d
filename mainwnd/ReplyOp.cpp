/*
 * Holds the fixed table that describes each shaped operation and the small lookups over it.
 * Handlers find their row by command id and use it for support checks, log tags and the choice
 * made at the end.
 */
#include "mainwnd/ReplyOp.h"

#include "core/device/ovDigest.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "platform/win32/Format.h"

// Built on the first call and never changed afterwards, so pointers and references to its rows
// stay valid.
const std::vector<ReplyOp>& ReplyOps() {
    static const std::vector<ReplyOp> ops = {
        {CMD_IPCONFIG, L"OnWMIPConfig", L"IPCONFIG", {}, 0, false},
        {CMD_REDHCP, L"OnWMReDHCP", L"REDHCP", {25}, 7048, true},
        {CMD_REBOOT, L"OnWMReboot", L"REBOOT", {26}, 7049, true},
        {CMD_LOCATOR, L"OnWMLocator", L"LOCATOR", {27, 40, 39}, 7050, true},
        {CMD_WEBSITE, L"OnWMWebSite", L"WEBSITE", {28}, 7051, false},
        {CMD_FWUPGRADE, L"OnWMFwUpgrade", L"FWUPGRADE", {32}, 7052, false},
        {CMD_CHANGEPWD, L"OnWMChangePwd", L"CHPWD", {23}, 7053, false},
        {CMD_RESETDEFAULT, L"OnWMResetDefault", L"RESETDEFAULT", {36}, 7055, true},
        {CMD_EXPLICITSAVE, L"OnWMExplicitSave", L"EXPLICITSAVE", {34}, 7058, false},
        {CMD_SKCAC, L"OnWMSkyvane", L"SKCAC", {45, 46}, 7054, false},
        {CMD_SN, L"OnWMSN", L"SN", {41}, 7025, false},
    };
    return ops;
}

// The first row with the id wins, so a second row for the same command would never be reached.
const ReplyOp* FindReplyOp(int cmd) {
    for (const ReplyOp& op : ReplyOps())
        if (op.cmd == cmd) return &op;
    return nullptr;
}

// The view is copied into a string because a view need not end in a null character.
std::wstring ReplyTag(const ReplyOp& op, std::wstring_view stateName) {
    return FormatW(L"[%s %s_%s]", op.handler, op.prefix, std::wstring(stateName));
}

const wchar_t* SharedStateName(UINT state) {
    switch (state) {
    case STATE_BEGIN: return L"BEGIN";
    case STATE_QUERY_CIPHER: return L"QUERY_CIPHER";
    case STATE_QUERY_SALT: return L"QUERY_SALT";
    default: return L"";
    }
}

// The higher bytes are masked off: 0x0203 is looked up as 0x03.
int PwdSecurityMode(DWORD word) { return static_cast<int>(ovDigest::SecurityMode(word & 0xFF)); }
