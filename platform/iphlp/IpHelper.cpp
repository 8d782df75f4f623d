/*
 * Answers two Windows IP Helper queries from Linux sources: adapters come from getifaddrs, UDP
 * endpoints from the text tables under /proc/net. Both functions clear the output first and return
 * NO_ERROR or an error number. Adapters are built in two passes, link-layer entries and then IPv4
 * addresses, joined by interface name.
 */
#include "platform/iphlp/IpHelper.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>

namespace {

// The pointer goes into the vector, so it is valid only until the next entry is added.
IP_ADAPTER_INFO* FindByName(std::vector<IP_ADAPTER_INFO>& list, const char* name) {
    for (auto& a : list)
        if (a.AdapterName == name) return &a;
    return nullptr;
}

void AddPacketEntry(std::vector<IP_ADAPTER_INFO>& list, const ifaddrs& ifa) {
    if (FindByName(list, ifa.ifa_name)) return;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa.ifa_addr);
    IP_ADAPTER_INFO info;
    info.AdapterName = ifa.ifa_name;
    info.Description = ifa.ifa_name;
    // Hardware addresses of another length are not copied, and the field keeps its default.
    if (ll->sll_halen == 6) std::memcpy(info.Address, ll->sll_addr, 6);
    if (ll->sll_hatype == ARPHRD_ETHER) info.Type = MIB_IF_TYPE_ETHERNET;
    list.push_back(std::move(info));
}

void AddIpv4(std::vector<IP_ADAPTER_INFO>& list, const ifaddrs& ifa) {
    IP_ADAPTER_INFO* info = FindByName(list, ifa.ifa_name);
    // Addresses of interfaces that the first pass left out, such as loopback, are dropped here.
    if (!info) return;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(ifa.ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) info->IpAddressList.emplace_back(text);
}

bool ReadFile(const char* path, std::string& text) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The whole text must be hex digits: an empty text, a trailing character or a value too large for
// a DWORD fails.
bool ParseHex(std::string_view text, DWORD& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

DWORD GetAdaptersInfo(std::vector<IP_ADAPTER_INFO>& out) {
    out.clear();
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) return static_cast<DWORD>(errno);
    // Link-layer entries come first in the kernel's list; collect them before the addresses.
    for (const ifaddrs* p = head; p; p = p->ifa_next)
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_PACKET && !(p->ifa_flags & IFF_LOOPBACK))
            AddPacketEntry(out, *p);
    for (const ifaddrs* p = head; p; p = p->ifa_next)
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET) AddIpv4(out, *p);
    // Names and addresses have been copied into the entries by now, so the list can go.
    freeifaddrs(head);
    // Finding no adapter counts as an error, not as an empty success.
    return out.empty() ? ERROR_NO_DATA : NO_ERROR;
}

namespace iphlp {

void ParseProcNetUdp(std::string_view text, bool ipv6, std::vector<MIB_UDPROW>& out) {
    const size_t addrDigits = ipv6 ? 32 : 8;
    size_t pos = text.find('\n'); // the first line is the header
    while (pos != std::string_view::npos && pos + 1 < text.size()) {
        size_t end = text.find('\n', pos + 1);
        std::string_view line = text.substr(pos + 1, end == std::string_view::npos ? end : end - pos - 1);
        // Advanced before the checks below, since each of them may continue and would otherwise
        // meet the same line forever.
        pos = end;
        // "  sl: local_address rem_address ...": the second field is ADDR:PORT in hex.
        size_t colon = line.find(':');
        // This first colon ends the slot number; the one between address and port is searched for
        // later, inside the field.
        if (colon == std::string_view::npos) continue;
        size_t start = line.find_first_not_of(' ', colon + 1);
        if (start == std::string_view::npos) continue;
        size_t stop = line.find(' ', start);
        std::string_view local = line.substr(start, stop == std::string_view::npos ? stop : stop - start);
        size_t sep = local.find(':');
        DWORD addr = 0, port = 0;
        // The separator's position doubles as a check on the address length, and a missing
        // separator fails it too.
        if (sep != addrDigits || !ParseHex(local.substr(sep + 1), port) || port > 0xFFFF) continue;
        // An IPv6 address does not fit the row, so those rows carry address 0 and just the port.
        if (!ipv6 && !ParseHex(local.substr(0, sep), addr)) continue;
        MIB_UDPROW row;
        row.dwLocalAddr = addr; // /proc prints the address as the host-order view of the network bytes
        row.wLocalPort = static_cast<WORD>(port);
        out.push_back(row);
    }
}

} // namespace iphlp

DWORD GetUdpTable(std::vector<MIB_UDPROW>& out, bool sorted) {
    out.clear();
    std::string text;
    // The fallback keeps the result non-zero when the open fails without setting errno.
    if (!ReadFile("/proc/net/udp", text)) return static_cast<DWORD>(errno ? errno : ENOENT);
    iphlp::ParseProcNetUdp(text, false, out);
    // This table may be absent when IPv6 is off, so failing to read it is no error.
    if (ReadFile("/proc/net/udp6", text)) iphlp::ParseProcNetUdp(text, true, out);
    // The stable sort keeps rows with equal ports in reading order, IPv4 before IPv6.
    if (sorted)
        std::stable_sort(out.begin(), out.end(),
                         [](const MIB_UDPROW& a, const MIB_UDPROW& b) { return a.wLocalPort < b.wLocalPort; });
    return NO_ERROR;
}
