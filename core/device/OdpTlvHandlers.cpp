/*
 * Moves values between ODP TLVs and device records in both directions. Two tables, one for texts
 * and one for numbers, give the simple types their log head, setter and getter; the one-line
 * handlers pass their type number to ReceiveText, ReceiveNumber or FillField, which look up the
 * row. Types with a layout of their own, such as the error report, the supported-type list and the
 * IPv6 addresses, are decoded in separate handlers. Receiving and filling both depend on finding
 * the device by the exchange's peer MAC, and an unknown device gives -1. The last functions before
 * the registration table manage transaction ids and send frames.
 */
#include "core/device/OdpTlvHandlers.h"

#include "core/device/DeviceCredentials.h"
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/ovPacket.h"
#include "core/base/TulLog.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

// The seven conversions take the six MAC bytes and then the transaction id, so a call that appends
// this tail has to end its arguments in that order.
constexpr std::wstring_view kTail = L", device = [%02X-%02X-%02X-%02X-%02X-%02X], trans id = [%08X]";
// FillText counts a closing NUL as well, so the longest text goes out as 253 + 1 = 254 bytes,
// which fits both the 255-byte buffer and the 8-bit length.
constexpr size_t kMaxSentChars = 253;

// Lookup for the receive side. The handlers test the result for null before they touch the record.
ovDevice* ByMac(const odp_exchange_t* x) {
    return ovDeviceServices::FindDeviceByMac(x->peer_mac);
}
// Lookup for the fill side: the same peer_mac goes to a different finder, the one that
// get_next_trans_id and send_pdu use as well.
ovDevice* ByAddr(const odp_exchange_t* x) {
    return ovDeviceServices::FindDeviceByAddr(x->peer_mac);
}

// One line at the given level: the head's own argument, then the peer and transaction id.
template <class... A>
void LogExchange(BYTE level, std::wstring_view head, const odp_exchange_t* x, const A&... args) {
    // The head's own arguments go before the MAC bytes because its conversions stand in front of
    // the tail's. A head with two conversions therefore needs exactly two extra arguments.
    const BYTE* m = x->peer_mac;
    TulLog(level, std::wstring(head) + std::wstring(kTail), args..., m[0], m[1], m[2], m[3], m[4], m[5],
           x->trans_id);
}

// A received text: up to the first NUL or the value's end.
std::string ReceivedText(std::uint8_t length, const std::uint8_t* value) {
    // strnlen stops at length, so a value without a NUL is not read past its end. Five bytes 'A',
    // 'P', 0, 0, 0 give "AP", and length 0 gives an empty string.
    const char* p = reinterpret_cast<const char*>(value);
    return std::string(p, strnlen(p, length));
}

// One row per text type, which also says which directions are served: a null store makes
// ReceiveText refuse the type, and a null read makes FillField end in -1, as no type has a row in
// both tables.
struct TextField {
    odp_type_t type;
    const wchar_t* head; // null: no log line
    // The view points into a local string of ReceiveText, so it is valid only during the call.
    void (*store)(ovDevice&, std::string_view);
    std::wstring (*read)(const ovDevice&);
};

// Types 14 to 16 have no head, so received community strings get no log line here. Type 31 has
// only a read, since its value goes out to the device and is not taken in.
constexpr TextField kTextFields[] = {
    {4, L"Device model = %S", [](ovDevice& d, std::string_view s) { d.SetModel(s); }, nullptr},
    {5, L"FW version = %S", [](ovDevice& d, std::string_view s) { d.SetFwVersion(s); }, nullptr},
    {13, L"DNS ntp address = %S", [](ovDevice& d, std::string_view s) { d.SetNtp1Name(s); },
     [](const ovDevice& d) { return d.GetNtp1Name(); }},
    {14, nullptr, [](ovDevice& d, std::string_view s) { d.SetSnmpGetCommunity(s); },
     [](const ovDevice& d) { return d.GetSnmpGetCommunity(); }},
    {15, nullptr, [](ovDevice& d, std::string_view s) { d.SetSnmpSetCommunity(s); },
     [](const ovDevice& d) { return d.GetSnmpSetCommunity(); }},
    {16, nullptr, [](ovDevice& d, std::string_view s) { d.SetSnmpTrapCommunity(s); },
     [](const ovDevice& d) { return d.GetSnmpTrapCommunity(); }},
    {19, L"DNS syslog server1 = %S", [](ovDevice& d, std::string_view s) { d.SetSyslog1Name(s); },
     [](const ovDevice& d) { return d.GetSyslog1Name(); }},
    {21, L"DNS syslog server2 = %S", [](ovDevice& d, std::string_view s) { d.SetSyslog2Name(s); },
     [](const ovDevice& d) { return d.GetSyslog2Name(); }},
    {22, L"System name = %S", [](ovDevice& d, std::string_view s) { d.SetSystemName(s); },
     [](const ovDevice& d) { return d.GetSystemName(); }},
    {24, L"Location = %S", [](ovDevice& d, std::string_view s) { d.SetLocation(s); },
     [](const ovDevice& d) { return d.GetLocation(); }},
    {28, L"WebSite URL = %S", [](ovDevice& d, std::string_view s) { d.SetWebUrl(s); }, nullptr},
    {29, L"Firmware upgrade info1 = %S", [](ovDevice& d, std::string_view s) { d.SetFwUpgradeInfo1(s); },
     nullptr},
    {30, L"Firmware upgrade info2 = %S", [](ovDevice& d, std::string_view s) { d.SetFwUpgradeInfo2(s); },
     nullptr},
    {31, nullptr, nullptr, [](const ovDevice& d) { return d.GetFwFile(); }},
    {41, L"Serial Number = %S", [](ovDevice& d, std::string_view s) { d.SetSerialNumber(s); }, nullptr},
    {42, L"Hardware Version = %S", [](ovDevice& d, std::string_view s) { d.SetHwVersion(s); }, nullptr},
    {46, L"AC discovery : %S",
     [](ovDevice& d, std::string_view s) {
         // ParseAcDiscovery takes no argument and works from the record, so the new text has to be
         // stored first.
         d.SetAcDiscoveryText(s);
         d.ParseAcDiscovery();
     },
     [](const ovDevice& d) { return d.GetAcDiscoveryText(); }},
};

// How a number lies in the value: U16 and U32 are big-endian, Seconds is a big-endian 32-bit count
// that is stored times 1000, and IPv4 is four bytes copied without a swap.
enum class Form { U16, U32, Seconds, IPv4 };

// One row per number type. Head and store are set in each row, and ReceiveNumber uses them without
// a test, so a new row must set both. A null read marks a type that is only received.
struct NumberField {
    odp_type_t type;
    Form form;
    const wchar_t* head;
    // The argument has already been through the form's conversion. For IPv4 rows its memory still
    // holds the bytes in wire order.
    void (*store)(ovDevice&, DWORD stored);
    DWORD (*read)(const ovDevice&);
};

DWORD Ip(const std::uint8_t* v) {
    DWORD d;
    std::memcpy(&d, v, 4);
    return d;
}

// The setters of types 12, 17, 18 and 20 take bytes, so they get the address of the lambda's own
// parameter, which lives only for that call. Types 39 and 45 are read back as a plain 1 or 0.
constexpr NumberField kNumberFields[] = {
    {6, Form::U16, L"DHCP = %X", [](ovDevice& d, DWORD v) { d.SetDhcpSetting(v); },
     [](const ovDevice& d) { return d.GetDhcpSetting(); }},
    {7, Form::IPv4, L"IPv4 address = %X", [](ovDevice& d, DWORD v) { d.SetIPv4Address(v); },
     [](const ovDevice& d) { return d.GetIPv4Address(); }},
    {8, Form::IPv4, L"Netmask address = %X", [](ovDevice& d, DWORD v) { d.SetNetmask(v); },
     [](const ovDevice& d) { return d.GetNetmask(); }},
    {9, Form::IPv4, L"Gateway address = %X", [](ovDevice& d, DWORD v) { d.SetGateway(v); },
     [](const ovDevice& d) { return d.GetGateway(); }},
    {10, Form::IPv4, L"DNS1 address = %X", [](ovDevice& d, DWORD v) { d.SetDns1(v); },
     [](const ovDevice& d) { return d.GetDns1(); }},
    {11, Form::IPv4, L"DNS2 address = %X", [](ovDevice& d, DWORD v) { d.SetDns2(v); },
     [](const ovDevice& d) { return d.GetDns2(); }},
    {12, Form::IPv4, L"NTP address = %X",
     [](ovDevice& d, DWORD v) { d.SetNtp1(reinterpret_cast<const BYTE*>(&v)); },
     [](const ovDevice& d) { return d.GetNtp1(); }},
    {17, Form::IPv4, L"SNMP Trap server = %X",
     [](ovDevice& d, DWORD v) { d.SetSnmpTrapServer(reinterpret_cast<const BYTE*>(&v)); },
     [](const ovDevice& d) { return d.GetSnmpTrapServer(); }},
    {18, Form::IPv4, L"syslog server1 = %X",
     [](ovDevice& d, DWORD v) { d.SetSyslog1(reinterpret_cast<const BYTE*>(&v)); },
     [](const ovDevice& d) { return d.GetSyslog1(); }},
    {20, Form::IPv4, L"Syslog server2 = %X",
     [](ovDevice& d, DWORD v) { d.SetSyslog2(reinterpret_cast<const BYTE*>(&v)); },
     [](const ovDevice& d) { return d.GetSyslog2(); }},
    {33, Form::U16, L"Device type = %d", [](ovDevice& d, DWORD v) { d.SetDeviceType(v); }, nullptr},
    {35, Form::U16, L"AP mode = %d", [](ovDevice& d, DWORD v) { d.SetApMode(v); }, nullptr},
    {37, Form::Seconds, L"System uptime = %d", [](ovDevice& d, DWORD v) { d.SetUptime(v); }, nullptr},
    {38, Form::U16, L"DHCP state = %d", [](ovDevice& d, DWORD v) { d.SetDhcpStatus(v); }, nullptr},
    {39, Form::U16, L"Locator ctrl = %d", [](ovDevice& d, DWORD v) { d.SetLocatorControl(v); },
     [](const ovDevice& d) { return d.IsLocatorOn() ? 1u : 0u; }},
    {40, Form::U32, L"LED Setting minute = %d", [](ovDevice& d, DWORD v) { d.SetLocatorMinutes(v); },
     [](const ovDevice& d) { return d.GetLocatorMinutes(); }},
    {45, Form::U16, L"Skyvane uesd = %d", [](ovDevice& d, DWORD v) { d.SetSkyvane(v); },
     [](const ovDevice& d) { return d.IsSkyvaneOn() ? 1u : 0u; }},
};

// The array size is deduced, so a new row needs no count kept elsewhere. The first match wins, and
// a type without a row gives null, which the callers test.
template <class T, size_t N> const T* Find(const T (&table)[N], odp_type_t type) {
    for (const T& row : table)
        if (row.type == type)
            return &row;
    return nullptr;
}

// The least length accepted on receipt and the exact length sent: 2 bytes for U16, 4 for the other
// three forms.
DWORD FormLength(Form f) {
    return f == Form::U16 ? 2 : 4;
}

// Stores a received text through its table row. The device, the row and its setter are checked
// before anything changes, so an unlisted type or type 31 leaves the record as it was and gives
// -1.
int ReceiveText(std::uint32_t type, std::uint8_t length, const std::uint8_t* value, const odp_exchange_t* x) {
    const TextField* f = Find(kTextFields, type);
    ovDevice* d = ByMac(x);
    if (!d || !f || !f->store)
        return -1;
    // The arrival of the serial number also sets the command state to done, just as set_ok does
    // for a positive reply.
    if (type == 41)
        d->SetCmdState(CMDSTATE_DONE);
    // Marks the type as received. For the types listed in ClearedByError, set_error takes this bit
    // away again when the device reports a failure.
    d->SetReceived(ReceivedBit(type));
    std::string text = ReceivedText(length, value);
    f->store(*d, text);
    if (f->head)
        LogExchange(2, f->head, x, text::FromLatin1(text)); // as the device list shows it
    return 0;
}

// Decodes a received number by its row's form, then stores and logs it. Bytes past the form's
// width are ignored, so a 4-byte value for a U16 type uses just the first two.
int ReceiveNumber(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                  const odp_exchange_t* x) {
    const NumberField* f = Find(kNumberFields, type);
    ovDevice* d = ByMac(x);
    if (!d || !f)
        return -1;
    // The check comes before SetReceived, so a value that is too short neither marks the type nor
    // changes the field.
    if (length < FormLength(f->form))
        return -1; // never read bytes this PDU did not bring
    d->SetReceived(ReceivedBit(type));
    // Two values are kept because a Seconds field is logged as it came but stored in thousandths:
    // 00 00 00 3C is logged as 60 and stored as 60000.
    DWORD received = 0, stored = 0;
    switch (f->form) {
    case Form::U16:
        received = stored = odp_get_be16(value);
        break;
    case Form::U32:
        received = stored = odp_get_be32(value);
        break;
    case Form::Seconds:
        received = odp_get_be32(value);
        stored = received * 1000u;
        break;
    case Form::IPv4:
        received = stored = Ip(value);
        break;
    }
    f->store(*d, stored);
    LogExchange(2, f->head, x, f->form == Form::U32 || f->form == Form::U16 ? stored : received);
    return 0;
}

// The 255-byte value buffer zeroed, then the text's 8-bit form with a NUL (cut to 253
// characters). A character without an 8-bit form fails the fill: nothing is sent changed.
int FillText(std::uint32_t type, std::uint8_t* length, std::uint8_t* value, const std::wstring& text) {
    // Clearing the whole buffer also supplies the closing NUL, since only the text's own bytes are
    // copied over it below.
    std::memset(value, 0, ODP_TLV_MAX_LENGTH);
    std::optional<std::string> s = text::ToLatin1(text);
    // The length is still the 0 that FillField set, so a refused text leaves an empty value
    // behind.
    if (!s) {
        TulLog(1, L"TLV %d: text has characters without an 8-bit form, not sent", type);
        return -1;
    }
    // "lab" has 3 characters and gives length 4; a text of 300 characters is cut to 253 and gives
    // length 254.
    size_t n = std::min(s->size(), kMaxSentChars);
    std::memcpy(value, s->data(), n);
    *length = static_cast<std::uint8_t>(n + 1);
    return 0;
}

// Produces the value of a set request from the device record. The length starts at 0, so a failure
// leaves an empty value. Texts are tried first, then numbers, and a type without a readable row
// gives -1.
int FillField(std::uint32_t type, std::uint8_t* length, std::uint8_t* value, const odp_exchange_t* x) {
    *length = 0;
    ovDevice* d = ByAddr(x);
    if (!d)
        return -1;
    // Having a row is not enough: type 4 has one, but without a read, so it falls through to the
    // number table and ends in -1.
    if (const TextField* f = Find(kTextFields, type); f && f->read)
        return FillText(type, length, value, f->read(*d));
    std::memset(value, 0, ODP_TLV_MAX_LENGTH);
    // Neither table has a row for 27, so without this change of type the request would end in -1.
    if (type == 27)
        type = 39; // the flash action sends the locator control's value
    if (const NumberField* f = Find(kNumberFields, type); f && f->read) {
        DWORD v = f->read(*d);
        // The reverse of the conversions in ReceiveNumber. A locator that is on reads as 1 and
        // goes out as 00 01.
        switch (f->form) {
        case Form::U16:
            odp_put_be16(value, static_cast<std::uint16_t>(v));
            break;
        case Form::U32:
            odp_put_be32(value, v);
            break;
        // Only IPv4 gets here, because the one Seconds row has no read. The bytes go out in memory
        // order, which matches the way Ip took them in.
        default:
            std::memcpy(value, &v, 4);
            break;
        }
        *length = static_cast<std::uint8_t>(FormLength(f->form));
        return 0;
    }
    return -1;
}

// Tells which types lose their received bit when the device reports them as failed. Others, such
// as 13 or 43, keep the bit.
bool ClearedByError(std::uint32_t type) {
    return (type >= 2 && type <= 11) || type == 22 || type == 24 || (type >= 28 && type <= 30) ||
           type == 33 || type == 35 || (type >= 37 && type <= 42) || type == 45 || type == 46;
}

} // namespace

// Takes a positive reply and sets the command state to done. The reply's type and value play no
// part, so those parameters have no names.
int set_ok(std::uint32_t, std::uint8_t, const std::uint8_t*, const odp_exchange_t* exchange) {
    ovDevice* d = ByMac(exchange);
    if (!d)
        return -1;
    d->SetCmdState(CMDSTATE_DONE);
    return 0;
}

// Value layout: code, failed type, big-endian extended error, then text. For example 01 07 00 05
// 'n' 'o' means code 1 on type 7 with extended error 5 and text "no"; the state ends as an
// authentication error and the IPv4 address becomes unknown.
int set_error(std::uint32_t, std::uint8_t length, const std::uint8_t* value, const odp_exchange_t* x) {
    ovDevice* d = ByMac(x);
    if (!d)
        return -1;
    // Set before the length check, so even an error report without details marks the command as
    // failed.
    d->SetCmdState(CMDSTATE_ERROR);
    if (length < 2)
        return 0;
    const int code = value[0], failed = value[1];
    const BYTE* m = x->peer_mac;
    // The first four bytes are fixed and the text takes the rest: length 6 leaves 2 characters,
    // length 4 an empty text. With 2 or 3 bytes only the code and the failed type are used.
    if (length >= 4) {
        d->SetExtError(odp_get_be16(value + 2));
        std::string message = ReceivedText(static_cast<std::uint8_t>(length - 4), value + 4);
        d->SetErrorText(message);
        LogExchange(2, L"Error code = %d, tlv = %d, extended error = %d", x, code, failed, d->GetExtError());
        // The length printed counts the bytes after the first four, which can be more than the
        // text shown when a NUL ends it early.
        TulLog(2, L"Error message = \"%S\", message length = %d" + std::wstring(kTail), text::FromLatin1(message),
               length - 4, m[0], m[1], m[2], m[3], m[4], m[5], x->trans_id);
    } else {
        LogExchange(0, L"Error code = %d, tlv type = %d", x, code, failed);
    }
    // Has to run after the general error state was set above, so that code 1 ends in the more
    // specific state.
    if (code == 1)
        d->SetCmdState(CMDSTATE_AUTH_ERROR);
    // The failed type comes from the reply and can be any byte value, so ReceivedBit is asked only
    // about types on the list.
    if (ClearedByError(failed))
        d->ClearReceivedMask(ReceivedBit(failed));
    // For types 7 to 11 the stored address is dropped too, so the record does not go on showing a
    // value that the device reported as failed.
    switch (failed) {
    case 7:
        d->SetIPv4Address(kIPv4Unknown);
        break;
    case 8:
        d->SetNetmask(kIPv4Unknown);
        break;
    case 9:
        d->SetGateway(kIPv4Unknown);
        break;
    case 10:
        d->SetDns1(kIPv4Unknown);
        break;
    case 11:
        d->SetDns2(kIPv4Unknown);
        break;
    default:
        break;
    }
    return 0;
}

// Serves types 2 to 5: the supported-type list, the system MAC and two texts that go through the
// text table. Another type would give 0 without any effect.
int set_basic_info(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                   const odp_exchange_t* x) {
    if (type == 4 || type == 5)
        return ReceiveText(type, length, value, x);
    if (type != 2 && type != 3)
        return 0;
    ovDevice* d = ByMac(x);
    if (!d)
        return -1;
    if (type == 2) {
        d->SetReceived(0x1);
        // The value is the list itself, one type number per byte: 04 05 06 adds types 4, 5 and 6.
        // A busy device keeps its earlier list, though type 2 still counts as received.
        if (!d->IsBusy()) {
            // Clearing and refilling happen under one lock, so a thread that takes the same lock
            // cannot meet a half-built list.
            d->Lock();
            d->ClearSupportedTypes();
            // The length is at most 255, so the 8-bit index can reach it and the loop ends.
            for (std::uint8_t i = 0; i < length; ++i)
                d->AddSupportedType(value[i]);
            d->Unlock();
        }
        return 0;
    }
    // SetSystemMac gets no length and the log line reads six bytes, so a shorter value has to be
    // refused here.
    if (length < 6)
        return -1;
    d->SetReceived(0x2);
    d->SetSystemMac(value);
    LogExchange(2, L"System MAC = [%02X-%02X-%02X-%02X-%02X-%02X]", x, value[0], value[1], value[2], value[3],
                value[4], value[5]);
    // A MAC report in the pending, done or waiting state leads to the wait-for-reboot state and is
    // passed to the task registry. A silent device becomes one that is back. In other states, such
    // as an error, the report changes nothing here.
    switch (d->GetCmdState()) {
    case CMDSTATE_PENDING:
    case CMDSTATE_DONE:
    case CMDSTATE_WAIT_REBOOT:
        d->SetCmdState(CMDSTATE_WAIT_REBOOT);
        // The registry may be null; the state change above does not depend on it.
        if (ITaskRegistry* tasks = ovDeviceServices::Tasks())
            tasks->NotifyHeard(d->GetId(), GetTickCount());
        break;
    case CMDSTATE_SILENT:
        d->SetCmdState(CMDSTATE_BACK);
        break;
    default:
        break;
    }
    return 0;
}

// The handlers from here to set_ac_discovery differ only in the helper they call. The type number
// passed on selects the table row, so a handler registered for the wrong type would store into
// that type's field.
int set_dhcp_setting(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_ipv4_address(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_ipv4_netmask(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_ipv4_gateway(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_dns_server1(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_dns_server2(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
// Takes the NTP server as a four-byte address under type 12; its name comes separately as type 13.
int set_ntp_server1(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_ntp_server1_name(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_snmp_get_community(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_snmp_set_community(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_snmp_trap_community(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_snmp_trap_server1(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_syslog_server1(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_syslog_server1_name(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_syslog_server2(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_syslog_server2_name(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_system_name(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_location(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_web_gui_url(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_fw_upgrade_info1(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_fw_upgrade_info2(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_device_type(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_ap_mode(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
// The row's Seconds form applies, so a device that reports 90 seconds is stored with 90000.
int set_uptime(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_dhcp_status(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_locator_led_control(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
// Type 40 is a 32-bit number, unlike the 16-bit control value of type 39, so a 2-byte value is
// refused here.
int set_locator_led_setting(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_serial_number(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_hw_version(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}
int set_skyvane(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveNumber(t, l, v, x);
}
int set_ac_discovery(std::uint32_t t, std::uint8_t l, const std::uint8_t* v, const odp_exchange_t* x) {
    return ReceiveText(t, l, v, x);
}

// At least one byte is needed. A lone 01 gives 0x0100 = 256, the same word as 01 00, and bytes
// after the second are ignored.
int set_password_security(std::uint32_t, std::uint8_t length, const std::uint8_t* value,
                          const odp_exchange_t* x) {
    ovDevice* d = ByMac(x);
    if (!d || length < 1)
        return -1;
    d->SetReceived(0x800000);
    // A single byte counts as the high byte of the word.
    DWORD word = length >= 2 ? odp_get_be16(value) : static_cast<DWORD>(value[0]) << 8;
    d->SetPwdSecurity(word);
    LogExchange(2, L"Password Security = %d", x, word);
    return 0;
}

// The salt is raw data and not text, so it is passed on with its length and is not cut at a zero
// byte. An empty value is passed on as well.
int set_salt(std::uint32_t, std::uint8_t length, const std::uint8_t* value, const odp_exchange_t* x) {
    ovDevice* d = ByMac(x);
    if (!d)
        return -1;
    d->SetReceived(0x1000000);
    d->SetSaltBuffer(value, length);
    return 0;
}

// The setter gets no length, so the 16-byte check has to be made here. Like the serial number,
// this value also sets the command state to done.
int set_ipv6_link_local(std::uint32_t, std::uint8_t length, const std::uint8_t* value,
                        const odp_exchange_t* x) {
    ovDevice* d = ByMac(x);
    if (!d || length < 16)
        return -1;
    d->SetCmdState(CMDSTATE_DONE);
    d->SetReceived(0x8000000);
    d->SetIPv6LinkLocal(value);
    return 0;
}

// Follows the same rules as the link-local handler, but with its own received bit and field.
int set_ipv6_global(std::uint32_t, std::uint8_t length, const std::uint8_t* value, const odp_exchange_t* x) {
    ovDevice* d = ByMac(x);
    if (!d || length < 16)
        return -1;
    d->SetCmdState(CMDSTATE_DONE);
    d->SetReceived(0x10000000);
    d->SetIPv6Global(value);
    return 0;
}

// The fill handlers from here to get_ac_discovery all forward to FillField, which picks the row by
// the type number.
int get_dhcp_setting(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_ipv4_address(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_ipv4_netmask(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_ipv4_gateway(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_dns_server1(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_dns_server2(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_ntp_server1(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_ntp_server1_name(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_snmp_get_community(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_snmp_set_community(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_snmp_trap_community(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_snmp_trap_server1(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_syslog_server1(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_syslog_server1_name(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_syslog_server2(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_syslog_server2_name(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_system_name(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_location(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
// Registered for types 27 and 39. FillField reads both from the row of 39, so they send the same
// two bytes.
int get_locator_led(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_tftp_fw_upgrade(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_locator_led_setting(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_skyvane(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}
int get_ac_discovery(std::uint32_t t, std::uint8_t* l, std::uint8_t* v, const odp_exchange_t* x) {
    return FillField(t, l, v, x);
}

// For types whose request carries no data: it succeeds with length 0. The device still has to be
// known, otherwise the result is -1.
int get_action(std::uint32_t, std::uint8_t* length, std::uint8_t* value, const odp_exchange_t* x) {
    *length = 0;
    if (!ByAddr(x))
        return -1;
    std::memset(value, 0, ODP_TLV_MAX_LENGTH);
    return 0;
}

// The length becomes 16 only once the address is in the buffer, so an unknown device leaves it at
// 0.
int get_ipv6_global(std::uint32_t, std::uint8_t* length, std::uint8_t* value, const odp_exchange_t* x) {
    *length = 0;
    ovDevice* d = ByAddr(x);
    if (!d)
        return -1;
    std::memset(value, 0, ODP_TLV_MAX_LENGTH);
    d->GetIPv6Global(value);
    *length = 16;
    return 0;
}

// Gives 0 for a registered id and 1 for an unknown id or a missing registry. Only the id counts;
// the other arguments are not used.
int check_trans_id(odp_ctx_t*, const std::uint8_t*, int, std::uint32_t trans_id) {
    ITransIdRegistry* ids = ovDeviceServices::TransIds();
    return ids && ids->HasTransId(trans_id) ? 0 : 1;
}

// Gives 0 only when a new id was registered and also stored in the device's record; a missing
// registry, a refused id or an unknown device gives 1.
int get_next_trans_id(odp_ctx_t*, const std::uint8_t* peer_mac, std::uint32_t* trans_id) {
    ITransIdRegistry* ids = ovDeviceServices::TransIds();
    if (!ids)
        return 1;
    DWORD id = ids->NewTransId();
    // The id is registered before it is handed out, so that check_trans_id can recognise it later.
    if (!ids->AddTransId(id))
        return 1;
    *trans_id = id;
    ovDevice* d = ovDeviceServices::FindDeviceByAddr(peer_mac);
    if (!d)
        return 1;
    d->SetTransId(id);
    return 0;
}

// Wraps a PDU in an Ethernet frame and hands it to the frame sink. The result is 0 on each path,
// also when the sink, the device or its ODP context is missing, so it does not tell whether a
// frame went out.
int send_pdu(const std::uint8_t* peer_mac, std::uint32_t length, const std::uint8_t* pdu,
             const odp_exchange_t*) {
    IFrameSink* sink = ovDeviceServices::FrameSink();
    ovDevice* d = ovDeviceServices::FindDeviceByAddr(peer_mac);
    if (!sink || !d || !d->GetOdpCtx())
        return 0;
    ovPacket frame(ODP_ETH_HEADER_SIZE);
    if (!frame.BuildFrame(peer_mac, d->GetOdpCtx()->own_mac, pdu, length))
        return 0;
    // Works on the built frame, so it has to stand between BuildFrame and SendFrame.
    frame.SwapEtherType(true);
    sink->SendFrame(frame.GetData(), frame.GetLength());
    return 0;
}

// clang-format off
const odp_tlv_reg_t g_OdpTlvReg[ODP_TLV_COUNT] = {
    {0, set_ok, nullptr},
    {1, set_error, nullptr},
    {2, set_basic_info, nullptr},
    {3, set_basic_info, nullptr},
    {4, set_basic_info, nullptr},
    {5, set_basic_info, nullptr},
    {6, set_dhcp_setting, get_dhcp_setting},
    {7, set_ipv4_address, get_ipv4_address},
    {8, set_ipv4_netmask, get_ipv4_netmask},
    {9, set_ipv4_gateway, get_ipv4_gateway},
    {10, set_dns_server1, get_dns_server1},
    {11, set_dns_server2, get_dns_server2},
    {12, set_ntp_server1, get_ntp_server1},
    {13, set_ntp_server1_name, get_ntp_server1_name},
    {14, set_snmp_get_community, get_snmp_get_community},
    {15, set_snmp_set_community, get_snmp_set_community},
    {16, set_snmp_trap_community, get_snmp_trap_community},
    {17, set_snmp_trap_server1, get_snmp_trap_server1},
    {18, set_syslog_server1, get_syslog_server1},
    {19, set_syslog_server1_name, get_syslog_server1_name},
    {20, set_syslog_server2, get_syslog_server2},
    {21, set_syslog_server2_name, get_syslog_server2_name},
    {22, set_system_name, get_system_name},
    {23, nullptr, get_passwd},
    {24, set_location, get_location},
    {25, nullptr, get_action},
    {26, nullptr, get_action},
    {27, nullptr, get_locator_led},
    {28, set_web_gui_url, nullptr},
    {29, set_fw_upgrade_info1, nullptr},
    {30, set_fw_upgrade_info2, nullptr},
    {31, nullptr, get_tftp_fw_upgrade},
    {32, nullptr, get_action},
    {33, set_device_type, nullptr},
    {34, nullptr, get_action},
    {35, set_ap_mode, nullptr},
    {36, nullptr, get_action},
    {37, set_uptime, nullptr},
    {38, set_dhcp_status, nullptr},
    {39, set_locator_led_control, get_locator_led},
    {40, set_locator_led_setting, get_locator_led_setting},
    {41, set_serial_number, nullptr},
    {42, set_hw_version, nullptr},
    {43, set_password_security, nullptr},
    {44, set_salt, nullptr},
    {45, set_skyvane, get_skyvane},
    {46, set_ac_discovery, get_ac_discovery},
    {47, set_ipv6_link_local, nullptr},
    {48, set_ipv6_global, get_ipv6_global},
};
// clang-format on
