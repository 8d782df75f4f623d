/*
 * Turns command-line flags and an INI scenario into the options of the run and a list of device
 * specs. Options from [sim] sections go in first and flags after them, so a flag wins. Then a spec
 * is built per device: seeded defaults, the site's factory password, the matching [device]
 * sections in file order, and last the values derived from what those sections left. Device values
 * are kept as encoded bytes under their numeric type, ready to be sent. A failure stops the work
 * at once and leaves its reason in why, with options or devices possibly half filled.
 */
#include "tools/odp-sim/Scenario.h"

#include "tools/odp-sim/SiteValues.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace odpsim {
namespace {

// Defaults picks an entry with rng() % 4, so a change in the length of this list needs a change
// there too.
const char* const kModels[] = {"OAP-1200", "OAP-2400", "OAP-3600", "OSW-0800"};

// How the text of a scenario value becomes bytes; EncodeValue has one case for each form.
enum class Form { Text, U16, U32, Ipv4, Ipv6 };
struct ValueKey {
    const char* name;
    int type;
    Form form;
};
// Scenario key, value type and text form. Names are in lower case because IniFile hands over
// lower-case keys. ApplyDevice deals with "ip" before it searches this table, since other values
// may refer to the address.
const ValueKey kValueKeys[] = {
    {"model", 4, Form::Text},         {"firmware", 5, Form::Text},      {"dhcp", 6, Form::U16},
    {"ip", 7, Form::Ipv4},            {"mask", 8, Form::Ipv4},          {"gateway", 9, Form::Ipv4},
    {"dns1", 10, Form::Ipv4},         {"dns2", 11, Form::Ipv4},         {"ntp", 12, Form::Ipv4},
    {"ntp_name", 13, Form::Text},     {"snmp_get", 14, Form::Text},     {"snmp_set", 15, Form::Text},
    {"snmp_trap", 16, Form::Text},    {"snmp_trap_server", 17, Form::Ipv4}, {"syslog1", 18, Form::Ipv4},
    {"syslog1_name", 19, Form::Text}, {"syslog2", 20, Form::Ipv4},      {"syslog2_name", 21, Form::Text},
    {"sysname", 22, Form::Text},      {"location", 24, Form::Text},     {"web", 28, Form::Text},
    {"fwinfo1", 29, Form::Text},      {"fwinfo2", 30, Form::Text},      {"type", 33, Form::U16},
    {"apmode", 35, Form::U16},        {"dhcp_status", 38, Form::U16},   {"locator_minutes", 40, Form::U32},
    {"serial", 41, Form::Text},       {"hw", 42, Form::Text},           {"skyvane", 45, Form::U16},
    {"ac", 46, Form::Text},           {"ipv6_ll", 47, Form::Ipv6},      {"ipv6", 48, Form::Ipv6},
};

// Types a device has unless its scenario gives a tlvs key, which replaces this list and does not
// add to it. Types 12 to 21 and 30 are not in it, though the scenario can give them values.
const std::vector<std::uint8_t> kDefaultTlvs = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 22, 23, 24, 25,
                                                26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                                41, 42, 43, 44, 45, 46, 47, 48};

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal: "0x10" is 16 and "010" is 8.
std::optional<long> ParseNumber(const std::string& text, long lo, long hi) {
    // strtol would turn an empty text into 0 with nothing left over, so it has to be refused here.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    // Anything after the digits refuses the whole text, so "12x" is not read as 12.
    if (*end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

// High byte first, the order of the wire: 0x1234 becomes 12 34.
Bytes U16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

Bytes U32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

Bytes TextValue(const std::string& s) {
    // The cut at 254 leaves room for the closing NUL within a one-byte length: "rack 1" takes 7
    // bytes, and the longest text takes 255.
    Bytes v(s.begin(), s.begin() + static_cast<long>(std::min<size_t>(s.size(), 254)));
    v.push_back(0);
    return v;
}

std::string Ipv4Text(const Bytes& v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    return buf;
}

// Gives the wire bytes of a scenario value, or nothing when the text does not fit its form. Text
// cannot fail; it is shortened if too long.
std::optional<Bytes> EncodeValue(Form form, const std::string& text) {
    switch (form) {
    case Form::Text: return TextValue(text);
    case Form::U16: {
        auto v = ParseNumber(text, 0, 0xFFFF);
        return v ? std::optional<Bytes>(U16(static_cast<unsigned>(*v))) : std::nullopt;
    }
    case Form::U32: {
        auto v = ParseNumber(text, 0, 0xFFFFFFFFL);
        return v ? std::optional<Bytes>(U32(static_cast<std::uint32_t>(*v))) : std::nullopt;
    }
    case Form::Ipv4: {
        auto v = ParseIpv4(text);
        // ParseIpv4 returns host order and U32 writes the high byte first, which gives network
        // order again.
        return v ? std::optional<Bytes>(U32(*v)) : std::nullopt;
    }
    case Form::Ipv6: {
        Bytes v(16);
        if (inet_pton(AF_INET6, text.c_str(), v.data()) != 1) return std::nullopt;
        return v;
    }
    }
    return std::nullopt;
}

// Reads a list such as "2-5,7" into 2, 3, 4, 5, 7. Order and duplicates are kept. Empty items are
// skipped, so an empty text gives an empty list and not a failure.
std::optional<std::vector<std::uint8_t>> ParseTypeList(const std::string& text) {
    std::vector<std::uint8_t> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = Trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // After the last item pos goes one past the size, which ends the loop; a position equal to
        // the size still gets one round, for the empty rest after a final comma.
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) continue;
        size_t dash = item.find('-');
        auto lo = ParseNumber(item.substr(0, dash), 0, 255);
        // A single number is a range of one. A reversed range such as "9-5" is refused below, and
        // so is "-5", whose lower end is empty.
        auto hi = dash == std::string::npos ? lo : ParseNumber(item.substr(dash + 1), 0, 255);
        if (!lo || !hi || *hi < *lo) return std::nullopt;
        // The counter is a long because a std::uint8_t would wrap from 255 to 0 and never pass an
        // upper end of 255.
        for (long t = *lo; t <= *hi; ++t) out.push_back(static_cast<std::uint8_t>(t));
    }
    return out;
}

// A folder name without path separators or control characters; empty is allowed.
bool IsPlainName(const std::string& name) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative there and be taken for control characters.
    const auto bad = [](char c) { return c == '/' || c == 0x7F || static_cast<unsigned char>(c) < 0x20; };
    return name != "." && name != ".." && std::none_of(name.begin(), name.end(), bad);
}

// Fills in {i}, {mac} and {ip} from the spec as it stands at the time of the call, so the address
// must be set before values that name it.
std::string Substitute(std::string text, const DeviceSpec& spec) {
    auto replace = [&](const std::string& key, const std::string& with) {
        // Each search starts again from the front, which ends only because no replacement contains
        // its own placeholder.
        for (size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), with);
    };
    replace("{i}", std::to_string(spec.index));
    replace("{mac}", MacText(spec.mac, '-'));
    auto ip = spec.values.find(7);
    if (ip != spec.values.end()) replace("{ip}", Ipv4Text(ip->second));
    return text;
}

// The link-local form is the EUI-64 rule: flip bit 0x02 of the first MAC byte and put ff fe in the
// middle, so 02:c1:00:00:00:01 gives fe80::c1:ff:fe00:1. The other form ignores the MAC and puts
// the index under the documentation prefix: index 5 gives 2001:db8::5.
Bytes Ipv6FromMac(const Mac& mac, bool linkLocal, int index) {
    Bytes v(16, 0);
    if (linkLocal) {
        v[0] = 0xfe;
        v[1] = 0x80;
        v[8] = mac[0] ^ 0x02;
        v[9] = mac[1];
        v[10] = mac[2];
        v[11] = 0xff;
        v[12] = 0xfe;
        v[13] = mac[3];
        v[14] = mac[4];
        v[15] = mac[5];
    } else {
        v[0] = 0x20;
        v[1] = 0x01;
        v[2] = 0x0d;
        v[3] = 0xb8;
        v[14] = static_cast<std::uint8_t>(index >> 8);
        v[15] = static_cast<std::uint8_t>(index);
    }
    return v;
}

} // namespace

// Host order lets callers do arithmetic on the result, such as base address plus index. inet_pton
// wants all four parts, so "10.1" is refused.
std::optional<std::uint32_t> ParseIpv4(const std::string& text) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

const char* Scenario::Usage() {
    return "usage: odp-sim --iface IF [--count N] [--seed N] [--scenario FILE] [--config SITE.conf]\n"
           "               [--state-dir DIR] [--mac-base MAC] [--ip-base IPv4]\n";
}

bool Scenario::Parse(int argc, char** argv, std::string* why) {
    std::map<std::string, std::string> flags;
    std::string scenarioPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Flags come in pairs, so a last flag without a value is refused like a word without the
        // dashes.
        if (arg.rfind("--", 0) != 0 || i + 1 >= argc) {
            *why = "bad argument " + arg;
            return false;
        }
        std::string key = arg.substr(2), value = argv[++i];
        // Makes --state-dir the same key as state_dir in a [sim] section, so ApplySim serves both.
        for (char& c : key)
            if (c == '-') c = '_';
        // The scenario path is kept out of the flags because ApplySim would refuse it as unknown,
        // and the file must be loaded before they are applied.
        if (key == "scenario")
            scenarioPath = value;
        else
            flags[key] = value;
    }
    if (!scenarioPath.empty() && !m_ini.Load(scenarioPath, why)) return false;
    for (const auto& s : m_ini.Sections())
        if (ToLower(s.name) == "sim" && !ApplySim(s.values, why)) return false;
    // Applied after the file's sections so that the command line has the last word.
    if (!ApplySim(flags, why)) return false;
    if (m_options.iface.empty()) {
        *why = "no --iface";
        return false;
    }
    return BuildDevices(why);
}

bool Scenario::ParseText(const std::string& text, std::string* why) {
    m_ini.Parse(text);
    for (const auto& s : m_ini.Sections())
        if (ToLower(s.name) == "sim" && !ApplySim(s.values, why)) return false;
    return BuildDevices(why);
}

// Sets the options present in the map and leaves the others alone, so calls can be layered. On a
// bad value the comma expression stores the reason and returns false; options handled before it
// stay changed.
bool Scenario::ApplySim(const std::map<std::string, std::string>& values, std::string* why) {
    for (const auto& [key, value] : values) {
        if (key == "iface") {
            m_options.iface = value;
        } else if (key == "count") {
            auto n = ParseNumber(value, 0, 250);
            if (!n) return *why = "count must be 0..250", false;
            m_options.count = static_cast<int>(*n);
        } else if (key == "seed") {
            auto n = ParseNumber(value, 0, 0x7FFFFFFF);
            if (!n) return *why = "bad seed", false;
            m_options.seed = static_cast<unsigned>(*n);
        } else if (key == "state_dir") {
            m_options.stateDir = value;
        } else if (key == "config") {
            m_options.sitePath = value;
        } else if (key == "mac_base") {
            auto mac = ParseMac(value);
            // The lowest bit of the first byte marks a group address, which a device cannot have
            // as its own.
            if (!mac || ((*mac)[0] & 1)) return *why = "bad mac_base (a unicast MAC)", false;
            m_options.macBase = *mac;
        } else if (key == "ip_base") {
            auto ip = ParseIpv4(value);
            if (!ip) return *why = "bad ip_base", false;
            m_options.ipBase = *ip;
        } else {
            return *why = "unknown option " + key, false;
        }
    }
    return true;
}

void Scenario::Defaults(DeviceSpec& spec) const {
    // A generator per device makes its values depend on seed and index alone, not on the count:
    // seed 1 and index 2 start from 1002. The draws below are taken in order, so a new one in
    // between changes the values after it.
    std::mt19937 rng(m_options.seed * 1000u + static_cast<unsigned>(spec.index));
    spec.mac = m_options.macBase;
    unsigned carry = static_cast<unsigned>(spec.index);
    // Adds the index to the last three bytes, with carry, and keeps the first three. Index 250 on
    // a last byte of 0x10 is 0x10A: 0x0A stays and 1 goes to the next byte.
    for (int b = 5; b >= 3 && carry; --b) {
        unsigned sum = spec.mac[b] + carry;
        spec.mac[b] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // Indexes start at 1, so the first device gets the base address itself.
    const std::uint32_t ip = m_options.ipBase + static_cast<std::uint32_t>(spec.index - 1);
    auto& v = spec.values;
    v[4] = TextValue(kModels[rng() % 4]);
    v[5] = TextValue("1." + std::to_string(rng() % 10) + "." + std::to_string(rng() % 100));
    v[6] = U16(0);
    v[7] = U32(ip);
    v[8] = U32(0xFFFFFF00);
    v[9] = U32((ip & 0xFFFFFF00) | 1);
    v[10] = U32((ip & 0xFFFFFF00) | 1);
    v[11] = U32(0);
    v[22] = TextValue("orvex-" + std::to_string(spec.index));
    v[24] = TextValue("rack " + std::to_string(spec.index));
    v[28] = TextValue("http://" + Ipv4Text(v[7]) + "/");
    v[33] = U16(1);
    v[35] = U16(1);
    v[38] = U16(0);
    v[40] = U32(5);
    char serial[16];
    std::snprintf(serial, sizeof serial, "OVX%08X", static_cast<unsigned>(rng()));
    v[41] = TextValue(serial);
    v[42] = TextValue("A" + std::to_string(1 + rng() % 3));
    v[45] = U16(1);
    v[46] = TextValue("auto");
    v[47] = Ipv6FromMac(spec.mac, true, spec.index);
    v[48] = Ipv6FromMac(spec.mac, false, spec.index);
    spec.tlvs = kDefaultTlvs;
    // 1 to 254, the same range the salt key accepts.
    spec.salt = static_cast<std::uint8_t>(1 + rng() % 254);
    const char* alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    spec.rawSalt.clear();
    for (int i = 0; i < 8; ++i) spec.rawSalt.push_back(static_cast<std::uint8_t>(alnum[rng() % 62]));
}

bool Scenario::BuildDevices(std::string* why) {
    std::string path = m_options.sitePath.empty() ? SiteValues::DefaultPath() : m_options.sitePath;
    m_options.sitePath = path;
    SiteValues site;
    std::string factory;
    // The site file may be missing or unreadable: the factory password then stays empty, and the
    // reason is wiped below so that a good run does not end with an error text.
    if (SiteValues::Load(path, &site, why)) factory = site.factoryPassword;
    why->clear();
    m_devices.clear();
    for (int i = 1; i <= m_options.count; ++i) {
        DeviceSpec spec;
        spec.index = i;
        Defaults(spec);
        spec.password = factory;
        // [device] applies to every device and [device 3] to the third. Later sections overwrite
        // earlier ones, so general sections belong before the numbered ones.
        for (const auto& s : m_ini.Sections()) {
            const std::string name = ToLower(s.name);
            if (name == "device" || name == "device " + std::to_string(i)) {
                if (!ApplyDevice(spec, s.values, why)) {
                    *why = "[" + s.name + "] " + *why;
                    return false;
                }
            }
        }
        // Done after the sections so that the FTP address follows an ip set there.
        if (spec.ftpAddress.empty()) spec.ftpAddress = Ipv4Text(spec.values[7]);
        if (!spec.values.count(29)) {
            const std::string folder = spec.ftpFolder.empty() ? "/" : "/" + spec.ftpFolder + "/";
            spec.values[29] = TextValue(spec.ftp ? "ftp://" + spec.ftpAddress + ":" + std::to_string(spec.ftpPort) +
                                                       folder + "image.bin"
                                                 : "tftp");
        }
        m_devices.push_back(std::move(spec));
    }
    return true;
}

// Lays one section over the spec; keys that are not in it keep their value. An unknown key is an
// error, so a typing mistake does not pass unnoticed.
bool Scenario::ApplyDevice(DeviceSpec& spec, const std::map<std::string, std::string>& values,
                           std::string* why) const {
    // The address first, so that {ip} in the other values names it.
    for (const char* first : {"mac", "ip"}) {
        auto it = values.find(first);
        if (it == values.end()) continue;
        if (std::string(first) == "mac") {
            auto mac = ParseMac(Substitute(it->second, spec));
            if (!mac || ((*mac)[0] & 1)) return *why = "bad mac", false;
            spec.mac = *mac;
        } else {
            auto v = EncodeValue(Form::Ipv4, Substitute(it->second, spec));
            if (!v) return *why = "bad ip", false;
            spec.values[7] = *v;
        }
    }
    for (const auto& entry : values) {
        const std::string& key = entry.first;
        if (key == "mac" || key == "ip") continue;
        const std::string value = Substitute(entry.second, spec);
        // Shared by the numeric keys below. The target is written only after the range check, and
        // the range given must fit the target's type.
        auto number = [&](long lo, long hi, auto& target) {
            auto n = ParseNumber(value, lo, hi);
            if (!n) return *why = "bad " + key, false;
            target = static_cast<std::remove_reference_t<decltype(target)>>(*n);
            return true;
        };
        bool ok = true;
        const ValueKey* vk = nullptr;
        for (const auto& k : kValueKeys)
            if (key == k.name) vk = &k;
        if (vk) {
            auto v = EncodeValue(vk->form, value);
            if (!v) return *why = "bad " + key, false;
            spec.values[vk->type] = *v;
        } else if (key == "password") {
            spec.password = value;
        } else if (key == "mode") {
            ok = number(0, 4, spec.mode);
            // Modes 1 to 3 are written into both bytes, so mode 2 gives 0x0202, while 0 and 4 stay
            // as they are. A security_word in the same section takes precedence.
            if (ok && !values.count("security_word"))
                spec.securityWord = static_cast<std::uint16_t>(spec.mode >= 1 && spec.mode <= 3 ? spec.mode * 0x101 : spec.mode);
        } else if (key == "security_word") {
            ok = number(0, 0xFFFF, spec.securityWord);
        } else if (key == "salt") {
            ok = number(1, 254, spec.salt);
        } else if (key == "raw_salt") {
            spec.rawSalt = ToBytes(value);
            // SimDevice::ReplyKey takes the first 8 bytes without checking the length.
            if (spec.rawSalt.size() < 8) return *why = "raw_salt needs 8 characters or more", false;
        } else if (key == "tlvs") {
            auto list = ParseTypeList(value);
            if (!list) return *why = "bad tlvs", false;
            spec.tlvs = *list;
        } else if (key == "fault") {
            // An empty value is allowed so that a numbered section can switch off a fault set for
            // all devices.
            if (value != "" && value != "silent" && value != "late" && value != "error" && value != "badauth" &&
                value != "short" && value != "noreply")
                return *why = "unknown fault " + value, false;
            spec.fault.kind = value;
        } else if (key == "fault_on") {
            spec.fault.on.clear();
            // A plain search for the words, so any separator will do and unknown words are
            // ignored. The first letters differ, which is enough to tell the kinds apart.
            for (const char* name : {"discovery", "query", "get", "set"})
                if (value.find(name) != std::string::npos)
                    spec.fault.on.insert(name[0] == 'd' ? Kind::Discovery : name[0] == 'q' ? Kind::Query
                                                                          : name[0] == 'g' ? Kind::Get : Kind::Set);
        } else if (key == "fault_tlv") {
            auto list = ParseTypeList(value);
            if (!list) return *why = "bad fault_tlv", false;
            spec.fault.tlvs = *list;
        } else if (key == "fault_count") {
            ok = number(0, 1000000, spec.fault.count);
        } else if (key == "fault_ms") {
            ok = number(0, 600000, spec.fault.delayMs);
        } else if (key == "error_code") {
            ok = number(0, 255, spec.fault.errorCode);
        } else if (key == "error_text") {
            spec.fault.errorText = value.substr(0, 200);
        } else if (key == "short_len") {
            ok = number(0, 60, spec.fault.shortLength);
        } else if (key == "reboot_ms") {
            ok = number(0, 3600000, spec.rebootMs);
        } else if (key == "ftp") {
            ok = number(0, 1, spec.ftp);
        } else if (key == "ftp_address") {
            if (!ParseIpv4(value)) return *why = "bad ftp_address", false;
            spec.ftpAddress = value;
        } else if (key == "ftp_port") {
            ok = number(1, 65535, spec.ftpPort);
        } else if (key == "ftp_folder") {
            if (!IsPlainName(value)) return *why = "ftp_folder must be one plain folder name, or empty", false;
            spec.ftpFolder = value;
        } else if (key == "ftp_password") {
            spec.ftpPassword = value;
        } else if (key == "sender") {
            // Any address, group and zero addresses included: it plays a device that lies.
            spec.sender = ParseMac(Substitute(value, spec));
            if (!spec.sender) return *why = "bad sender", false;
        } else {
            return *why = "unknown key " + key, false;
        }
        if (!ok) return false;
    }
    return true;
}

} // namespace odpsim
