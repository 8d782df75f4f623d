#pragma once
// What the shared shape of the operation replies knows of each operation: the handler's and the
// states' names for the log, the TLVs the device must support, the name in text 7211 and
// whether the end of the operation queries a device of old firmware again.
#include "core/protocol/odp_tlv.h"
#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// States every shaped handler shares.
inline constexpr UINT STATE_BEGIN = 1;
inline constexpr UINT STATE_QUERY_CIPHER = 2;
inline constexpr UINT STATE_QUERY_SALT = 3;

struct ReplyOp {
    int cmd;                             // command id
    const wchar_t* handler;              // L"OnWMReDHCP"
    const wchar_t* prefix;               // L"REDHCP"
    std::vector<odp_type_t> required;    // BEGIN: the device supports one of them (none: no check)
    UINT nameId;                         // the operation's name in 7211 "Not support %1%."
    bool queryAgain;                     // the restore re-queries a device of old firmware
};

// The operations of the shape, one per command id that has a shaped reply handler.
const std::vector<ReplyOp>& ReplyOps();
// The operation of a command id; null for one without a shaped handler.
const ReplyOp* FindReplyOp(int cmd);

// "[OnWMReDHCP REDHCP_QUERY_CIPHER]" for the state name "QUERY_CIPHER".
std::wstring ReplyTag(const ReplyOp& op, std::wstring_view stateName);
// The security mode 0 to 4 of a password-security word (its low byte's row of the table).
int PwdSecurityMode(DWORD word);
// The name of the shared states 1 to 3 ("BEGIN", "QUERY_CIPHER", "QUERY_SALT"); empty otherwise.
const wchar_t* SharedStateName(UINT state);
