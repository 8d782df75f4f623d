#pragma once
// The host's network adapters and the local UDP ports in use, as the Windows IP helper gives
// them: adapters from getifaddrs (MAC from AF_PACKET, IPv4 from AF_INET), UDP ports from
// /proc/net/udp and /proc/net/udp6 of the caller's network namespace.
#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_NO_DATA = 232;

inline constexpr UINT MIB_IF_TYPE_OTHER = 1;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;

struct IP_ADAPTER_INFO {
    std::string AdapterName;               // interface name ("eth0")
    std::string Description;               // the same name: Linux keeps no description
    BYTE Address[6] = {};
    UINT Type = MIB_IF_TYPE_OTHER;         // MIB_IF_TYPE_ETHERNET for an Ethernet link (Wi-Fi included)
    std::vector<std::string> IpAddressList; // dotted decimal, in the system's order
};

struct MIB_UDPROW {
    DWORD dwLocalAddr = 0; // IPv4 in network order; 0 for IPv6 rows
    WORD wLocalPort = 0;   // host order
};

// Every non-loopback interface that has a link-layer (AF_PACKET) address, in the system's order.
// NO_ERROR, ERROR_NO_DATA when there is none, or the errno of getifaddrs.
DWORD GetAdaptersInfo(std::vector<IP_ADAPTER_INFO>& out);

// The local UDP endpoints (IPv4 and IPv6); sorted by port when asked. NO_ERROR, or the errno
// of opening /proc/net/udp.
DWORD GetUdpTable(std::vector<MIB_UDPROW>& out, bool sorted);

namespace iphlp {
// Appends the rows of one /proc/net/udp or /proc/net/udp6 text; lines that do not parse are skipped.
void ParseProcNetUdp(std::string_view text, bool ipv6, std::vector<MIB_UDPROW>& out);
} // namespace iphlp
