/*
 * Plays one device: takes a decoded request and works out the reply and its side effects. Handle
 * selects the kind and any configured fault, Respond checks the credential and bends the result to
 * the fault, and Answer or ApplySet does the work. Nothing is sent or fetched here; the Outcome
 * tells the caller what to send, how late, how short, and whether to reboot or fetch an image.
 * Values and credentials exist twice, running and saved: sets change the running copy, and Boot
 * goes back to the saved one.
 */
#include "tools/odp-sim/SimDevice.h"

#include "tools/odp-sim/Credential.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace odpsim {
namespace {

// The default stands for the set request alone, because Handle turns away other codes before it
// calls this.
Kind KindOf(std::uint16_t code) {
    switch (code) {
    case kDiscoveryRequest: return Kind::Discovery;
    case kQueryRequest: return Kind::Query;
    case kGetRequest: return Kind::Get;
    default: return Kind::Set;
    }
}

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Discovery: return "discovery";
    case Kind::Query: return "query";
    case Kind::Get: return "get";
    case Kind::Set: return "set";
    }
    return "?";
}

// Reads high byte first. An empty value gives 0, and of more than four bytes the last four count.
std::uint32_t U32Of(const Bytes& v) {
    std::uint32_t x = 0;
    for (std::uint8_t b : v) x = x << 8 | b;
    return x;
}

Bytes U16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

// Stops at the first NUL; a value without one is taken whole.
std::string TextOf(const Bytes& v) {
    std::string s;
    for (std::uint8_t b : v) {
        if (b == 0) break;
        s += static_cast<char>(b);
    }
    return s;
}

// Settable configuration types the state file names.
const std::pair<int, const char*> kStateNames[] = {
    {6, "dhcp"},       {7, "ip"},          {8, "mask"},         {9, "gateway"},    {10, "dns1"},
    {11, "dns2"},      {12, "ntp"},        {13, "ntp_name"},    {14, "snmp_get"},  {15, "snmp_set"},
    {16, "snmp_trap"}, {17, "snmp_trap_server"}, {18, "syslog1"}, {19, "syslog1_name"}, {20, "syslog2"},
    {21, "syslog2_name"}, {22, "sysname"}, {24, "location"},    {40, "locator_minutes"}, {45, "skyvane"},
    {46, "ac"},        {48, "ipv6"},
};

// Printable ASCII as it is; every other byte, and the backslash, as \xNN.
std::string Escaped(const Bytes& v) {
    std::string s;
    for (std::uint8_t b : v) {
        // With control bytes escaped, a newline in a salt cannot break the line format of the
        // state text; escaping the backslash keeps the result unambiguous.
        if (b >= 0x20 && b < 0x7F && b != '\\')
            s += static_cast<char>(b);
        else
            s += "\\x" + Hex(&b, 1, false);
    }
    return s;
}

bool IsTextType(int type) {
    const TlvInfo* info = FindTlv(type);
    // Text is recognised by its length limits of 1 to 255. Types 2 and 44 carry raw bytes, a type
    // list and a salt, so they are excluded by number.
    return info && info->minLength == 1 && info->maxLength == 255 && type != 2 && type != 44;
}

// The text test comes first, so a four-byte text in the range 7 to 20 is not shown as an address.
// Other short values appear as a decimal number: 00 00 00 05 gives 5. Longer ones, such as an IPv6
// address, appear in hex.
std::string Show(int type, const Bytes& v) {
    if (IsTextType(type)) return TextOf(v);
    if (v.size() == 4 && type >= 7 && type <= 20) {
        return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    }
    if (v.size() <= 4) return std::to_string(U32Of(v));
    return Hex(v.data(), v.size(), false);
}

} // namespace

// The value maps are copied from m_spec, because spec itself has been moved from by then. Running
// and saved state start out equal, so a boot before any save returns to the scenario's values.
SimDevice::SimDevice(DeviceSpec spec, const SiteValues& site, Clock::time_point now)
    : m_spec(std::move(spec)), m_site(site), m_running(m_spec.values), m_saved(m_spec.values), m_bootTime(now) {
    m_cred.password = m_spec.password;
    m_cred.salt = m_spec.salt;
    m_cred.rawSalt = m_spec.rawSalt;
    m_savedCred = m_cred;
}

std::string SimDevice::Tag() const { return "device " + std::to_string(m_spec.index) + " " + MacText(m_spec.mac); }

int SimDevice::Mode() const {
    // The low byte of the security word selects the mode, and values above 4 count as 0: 0x0202 is
    // mode 2, 0x0105 is mode 0.
    const int row = m_spec.securityWord & 0xFF;
    return row <= 4 ? row : 0;
}

// The key that requests must be signed with, and that encrypts a new password. While keyedByText
// is set, the plain password is the key whatever the mode.
Bytes SimDevice::RequestKey(const Credentials& c) const {
    if (c.keyedByText) return ToBytes(c.password.substr(0, 253));
    switch (Mode()) {
    case 1:
    case 2:
    // After a password change in mode 2 the token is all the device knows, so it goes before one
    // computed from the password.
    case 3: return ToBytes(c.token ? *c.token : SaltedToken(c.password, c.salt, m_site.tokenConstant));
    case 4: return ToBytes(SaltedSha256(c.rawSalt, c.password));
    default: return ToBytes(c.password.substr(0, 253));
    }
}

// Differs from the request key in mode 4 alone: requests use the whole raw salt, replies its first
// 8 bytes. The salt must therefore have at least 8.
Bytes SimDevice::ReplyKey(const Credentials& c) const {
    if (Mode() != 4) return RequestKey(c);
    return ToBytes(SaltedSha256(Bytes(c.rawSalt.begin(), c.rawSalt.begin() + 8), c.password));
}

Bytes SimDevice::Ipv4() const {
    auto it = m_running.find(7);
    return it == m_running.end() ? Bytes(4, 0) : it->second;
}

// Types in the switch are worked out from live state and win over a stored value of the same type;
// the rest come from the running configuration.
Bytes SimDevice::Value(int type, Clock::time_point now) const {
    switch (type) {
    case 2: return Bytes(m_spec.tlvs.begin(), m_spec.tlvs.end());
    case 3: return Bytes(m_spec.mac.begin(), m_spec.mac.end());
    case 37: {
        auto s = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now - m_bootTime).count());
        return {static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16), static_cast<std::uint8_t>(s >> 8),
                static_cast<std::uint8_t>(s)};
    }
    // Read from the LED's end time, so it falls back to 0 by itself when the time is over.
    case 39: return U16(now < m_ledUntil ? 1 : 0);
    case 43: return U16(m_spec.securityWord);
    case 44: return Mode() == 4 ? m_cred.rawSalt : EncryptedSaltValue(m_cred.salt, m_site);
    default: break;
    }
    auto it = m_running.find(type);
    if (it != m_running.end()) return it->second;
    const TlvInfo* info = FindTlv(type);
    // A type without a stored value is answered with zeros of its minimum length, so that the
    // reply keeps to the length limits.
    return Bytes(info ? info->minLength : 0, 0);
}

// Builds a response with the request's transaction id, so the requester can match the two. The
// configured sender, if there is one, replaces the device's MAC.
Bytes SimDevice::Reply(std::uint16_t code, const Pdu& request, std::vector<Tlv> tlvs, const Bytes* key) const {
    Pdu pdu;
    pdu.code = code;
    pdu.sender = m_spec.sender.value_or(m_spec.mac);
    pdu.transId = request.transId;
    pdu.tlvs = std::move(tlvs);
    Bytes bytes = EncodePdu(pdu);
    // The HMAC is computed before it is copied in, so it covers the auth field as EncodePdu left
    // it. Without a key the field stays that way.
    if (key && !key->empty()) {
        const auto auth = HmacSha1(*key, bytes.data(), bytes.size());
        std::copy(auth.begin(), auth.end(), bytes.begin() + kAuthOffset);
    }
    return bytes;
}

// The value is code, failed type, two zero bytes and the text. The text is cut at 251 so that the
// total stays within 255: "Authentication failed" has 21 characters and gives 25 bytes. Errors are
// sent without a signature.
Bytes SimDevice::ErrorReply(const Pdu& request, int code, int failedType, const std::string& text) const {
    Bytes value = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(failedType), 0, 0};
    value.insert(value.end(), text.begin(), text.begin() + static_cast<long>(std::min<size_t>(text.size(), 251)));
    return Reply(kErrorResponse, request, {{1, value}}, nullptr);
}

bool SimDevice::AuthOk(const Pdu& request, const Bytes& raw) const {
    const Bytes key = RequestKey(m_cred);
    std::array<std::uint8_t, 20> expected{};
    if (!key.empty()) {
        // The sender signed the message with a zeroed auth field, so those 20 bytes are cleared in
        // a copy before the HMAC is repeated. The raw message must reach past that field.
        Bytes zeroed = raw;
        std::fill(zeroed.begin() + kAuthOffset, zeroed.begin() + kAuthOffset + 20, 0);
        expected = HmacSha1(key, zeroed.data(), zeroed.size());
    }
    return expected == request.auth;
}

// The first TLV of the request that the fault is meant for; an empty list accepts whichever comes
// first. Null when nothing matches or the request has no TLVs.
const Tlv* SimDevice::FaultTlv(const Pdu& request) const {
    const auto& listed = m_spec.fault.tlvs;
    for (const Tlv& t : request.tlvs)
        if (listed.empty() || std::find(listed.begin(), listed.end(), t.type) != listed.end()) return &t;
    return nullptr;
}

bool SimDevice::FaultSelects(const Pdu& request, Kind kind) const {
    const FaultSpec& fault = m_spec.fault;
    if (fault.kind.empty() || !fault.on.count(kind)) return false;
    if (!fault.tlvs.empty() && !FaultTlv(request)) return false;
    // A count of 0 means no limit. With a count of 2 the fault strikes twice, and the third
    // matching request is handled normally.
    return fault.count == 0 || m_faultHits < fault.count;
}

SimDevice::Outcome SimDevice::Handle(const Pdu& request, const Bytes& raw, Clock::time_point now) {
    if (request.code != kDiscoveryRequest && request.code != kQueryRequest && request.code != kGetRequest &&
        request.code != kSetRequest)
        return {};
    const Kind kind = KindOf(request.code);
    // Counted before any check, so the difference from m_setsApplied shows sets that were refused
    // or ignored.
    if (kind == Kind::Set) ++m_setsReceived;
    const std::string fault = FaultSelects(request, kind) ? m_spec.fault.kind : "";
    // The counter is compared after the call because a fault hit alters the state text even when
    // the request itself changes nothing.
    const int hits = m_faultHits;
    Outcome out = Respond(request, raw, kind, fault, now);
    out.changed = out.changed || m_faultHits != hits || kind == Kind::Set;
    return out;
}

SimDevice::Outcome SimDevice::Respond(const Pdu& request, const Bytes& raw, Kind kind, const std::string& fault,
                                      Clock::time_point now) {
    Outcome out;
    // Tested before authentication: a silent device gives no error for a bad credential either.
    if (fault == "silent") {
        ++m_faultHits;
        std::cerr << "[odp-sim] " << Tag() << ": " << KindName(kind) << " ignored (silent)\n";
        return out;
    }
    if ((request.code & kAuthBit) && !AuthOk(request, raw)) {
        ++m_authFailures;
        std::cerr << "[odp-sim] " << Tag() << ": " << KindName(kind) << " failed authentication\n";
        out.reply = ErrorReply(request, 1, request.tlvs.empty() ? 0 : request.tlvs.front().type, "Authentication failed");
        out.changed = true;
        return out;
    }
    // Counted past the credential check: a refused request does not use up fault_count.
    if (!fault.empty()) ++m_faultHits;
    // Replaces the work altogether, so a set answered this way is not applied.
    if (fault == "error") {
        const int code = m_spec.fault.errorCode;
        const Tlv* failed = FaultTlv(request);
        std::cerr << "[odp-sim] " << Tag() << ": " << KindName(kind) << " answered with error " << code
                  << "\n";
        out.reply = ErrorReply(request, code, failed ? failed->type : 0, m_spec.fault.errorText);
        return out;
    }
    // This overwrites the whole Outcome, so the faults that adjust it have to come afterwards.
    out = kind == Kind::Set ? ApplySet(request, now) : Answer(request, kind, now);
    if (fault == "late") out.delayMs = m_spec.fault.delayMs;
    // The set has already taken effect here; the requester just does not hear of it.
    if (fault == "noreply") {
        std::cerr << "[odp-sim] " << Tag() << ": " << KindName(kind) << " carried out, reply not sent (noreply)\n";
        out.reply.reset();
    }
    if (fault == "short") out.cutFrameTo = std::max(1, m_spec.fault.shortLength);
    // Flipping one byte of the auth field is enough to make the signature fail while the rest of
    // the reply stays correct.
    if (fault == "badauth" && out.reply && (request.code & kAuthBit)) (*out.reply)[kAuthOffset] ^= 0xFF;
    return out;
}

SimDevice::Outcome SimDevice::Answer(const Pdu& request, Kind kind, Clock::time_point now) {
    Outcome out;
    std::vector<Tlv> tlvs;
    for (const Tlv& t : request.tlvs) {
        const TlvInfo* info = FindTlv(t.type);
        // The kind serves as an index into the permission table, so the order of the Kind values
        // must match the table's columns.
        const bool ok = info && info->permitted[static_cast<int>(kind)] && m_spec.Supports(t.type);
        if (!ok) {
            // Discovery leaves out what the device does not have, while a query or get fails as a
            // whole at the first such TLV.
            if (kind == Kind::Discovery) continue;
            out.reply = ErrorReply(request, 2, t.type, "TLV not supported");
            std::cerr << "[odp-sim] " << Tag() << ": " << KindName(kind) << " of unsupported TLV " << int(t.type) << "\n";
            return out;
        }
        tlvs.push_back({t.type, Value(t.type, now)});
    }
    const auto isWord = [](const Tlv& t) { return t.type == 43; };
    // Once the security word has been reported, the keys follow the mode again. This comes before
    // the key is taken below, so a get that asks for type 43 already has its reply signed the new
    // way.
    if (std::any_of(tlvs.begin(), tlvs.end(), isWord)) m_cred.keyedByText = false;
    std::cerr << "[odp-sim] " << Tag() << ": " << KindName(kind) << " of " << request.tlvs.size() << " TLVs answered\n";
    const std::uint16_t code = kind == Kind::Discovery ? kDiscoveryResponse
                             : kind == Kind::Query    ? kQueryResponse
                                                      : kGetResponse;
    const Bytes key = ReplyKey(m_cred);
    out.reply = Reply(code, request, std::move(tlvs), kind == Kind::Get ? &key : nullptr);
    return out;
}

// Turns a decrypted password value into the credential it would lead to. It works on a copy, so a
// refused value leaves m_cred as it was; an empty result means the value is malformed for the
// mode.
std::optional<SimDevice::Credentials> SimDevice::NewCredentials(const Bytes& plain) const {
    Credentials next = m_cred;
    switch (Mode()) {
    case 2: {
        // Mode 2 receives a finished token, not a password. The salt is taken out of the token,
        // and the password is cleared because it is no longer known.
        const std::string token(plain.begin(), plain.end());
        auto salt = TokenSalt(token);
        if (!salt) return std::nullopt;
        next.token = token;
        next.salt = *salt;
        next.password.clear();
        return next;
    }
    case 4: {
        // 8 salt bytes, the password, and one NUL at the very end
        if (plain.size() < 10 || plain.back() != 0) return std::nullopt;
        // The first NUL after the salt must be the last byte. The salt, "abc" and a NUL make 12
        // bytes; the minimum of 10 is a password of one character.
        if (std::find(plain.begin() + 8, plain.end() - 1, 0) != plain.end() - 1) return std::nullopt;
        next.rawSalt.assign(plain.begin(), plain.begin() + 8);
        next.password.assign(plain.begin() + 8, plain.end() - 1);
        return next;
    }
    default:
        next.password = TextOf(plain);
        next.token.reset();
        // In mode 3 the new password serves as the key in plain form until Answer next reports
        // type 43.
        next.keyedByText = Mode() == 3;
        return next;
    }
}

Bytes SimDevice::NewReplyKey(const Credentials& next) const {
    return ReplyKey(Mode() == 1 ? m_cred : next); // mode 1: both sides keep the current credential
}

void SimDevice::SetLocator(bool on, Clock::time_point now) {
    // The duration comes from type 40. A missing or zero value counts as one minute, so switching
    // on always has an effect.
    std::uint32_t minutes = U32Of(m_running[40]);
    m_ledUntil = on ? now + std::chrono::minutes(minutes ? minutes : 1) : Clock::time_point{};
    std::cerr << "[odp-sim] " << Tag() << ": locator LED " << (on ? "on for " + std::to_string(minutes ? minutes : 1) + " min" : "off")
              << "\n";
}

SimDevice::Outcome SimDevice::ApplySet(const Pdu& request, Clock::time_point now) {
    Outcome out;
    // Check everything first: a refused set changes nothing.
    std::optional<Credentials> next;
    for (const Tlv& t : request.tlvs) {
        const TlvInfo* info = FindTlv(t.type);
        if (!info || !info->permitted[static_cast<int>(Kind::Set)] || !m_spec.Supports(t.type)) {
            out.reply = ErrorReply(request, 2, t.type, "TLV not supported");
            std::cerr << "[odp-sim] " << Tag() << ": set of unsupported TLV " << int(t.type) << " refused\n";
            return out;
        }
        // Checked before anything is stored, so the second loop can use the values without looking
        // at their length.
        if (t.value.size() < info->minLength || t.value.size() > info->maxLength) {
            out.reply = ErrorReply(request, 3, t.type, "Invalid value length");
            return out;
        }
        if (t.type == 23) {
            // The value is encrypted with the key in force now. The result is only held here and
            // becomes the credential in the second loop.
            next = NewCredentials(Rc4(RequestKey(m_cred), t.value));
            if (!next) {
                out.reply = ErrorReply(request, 3, 23, "Invalid password value");
                std::cerr << "[odp-sim] " << Tag() << ": password value refused\n";
                return out;
            }
        }
    }
    // Fixed before the loop below replaces m_cred; the reply to a password change is signed by
    // NewReplyKey's rule.
    Bytes replyKey = next ? NewReplyKey(*next) : ReplyKey(m_cred);
    // A device without type 34 has no way to be told to save, so each accepted set is saved at the
    // end.
    const bool autoSave = !m_spec.Supports(34);
    // TLVs take effect in the order of the request. A save therefore covers what came before it:
    // type 22 followed by 34 keeps the new name over a reboot, the reverse order does not.
    for (const Tlv& t : request.tlvs) {
        switch (t.type) {
        case 23:
            m_cred = *next;
            std::cerr << "[odp-sim] " << Tag() << ": password changed\n";
            break;
        case 25:
            ++m_renewals;
            std::cerr << "[odp-sim] " << Tag() << ": DHCP lease renewed\n";
            break;
        case 26:
            out.reboot = true;
            break;
        case 27:
        case 39:
            m_running[39] = t.value;
            // A value of 1 switches the LED on, another value switches it off.
            SetLocator(U32Of(t.value) == 1, now);
            break;
        case 31:
            out.fetchUrl = TextOf(t.value);
            break;
        case 32:
            out.rebootAfterUpgrade = true;
            break;
        case 34:
            m_saved = m_running;
            m_savedCred = m_cred;
            ++m_saves;
            std::cerr << "[odp-sim] " << Tag() << ": configuration saved\n";
            break;
        case 36:
            // A reset goes to the saved copy as well, so it outlasts a reboot. The password
            // becomes the site's factory one, not the one from the scenario.
            m_running = m_saved = m_spec.values;
            m_cred.password = m_site.factoryPassword;
            m_cred.token.reset();
            // Reads type 33 after the values were put back, so the scenario's value decides and
            // not one set since.
            m_cred.keyedByText = U32Of(Value(33, now)) == 1 && Mode() != 4;
            // Otherwise the reply keeps the key chosen before the reset.
            if (m_cred.keyedByText) replyKey = ReplyKey(m_cred);
            m_savedCred = m_cred;
            m_ledUntil = {};
            ++m_resets;
            std::cerr << "[odp-sim] " << Tag() << ": reset to default\n";
            break;
        default:
            m_running[t.type] = t.value;
            std::cerr << "[odp-sim] " << Tag() << ": TLV " << int(t.type) << " set\n";
            break;
        }
    }
    if (autoSave) {
        m_saved = m_running;
        m_savedCred = m_cred;
    }
    // An upgrade without a URL on an FTP device means the image will be delivered to it, so it
    // waits for an upload; a URL means it fetches the image and does not wait. Other sets leave
    // the flag alone.
    if (!out.fetchUrl.empty() || (out.rebootAfterUpgrade && m_spec.ftp)) m_awaitUpload = out.fetchUrl.empty();
    ++m_setsApplied;
    out.changed = true;
    out.reply = Reply(kSetResponse, request, {}, &replyKey);
    return out;
}

// Records the outage only. Unsaved values stay in place until Boot discards them.
void SimDevice::GoDown(Clock::time_point until) {
    m_downUntil = until;
    ++m_reboots;
    std::cerr << "[odp-sim] " << Tag() << ": rebooting\n";
}

// Brings back the saved values and credential, so whatever was set but not saved is lost here.
// Uptime starts again, and the LED and a pending upload are dropped; the counters go on.
void SimDevice::Boot(Clock::time_point now) {
    m_running = m_saved;
    m_cred = m_savedCred;
    m_bootTime = now;
    m_ledUntil = {};
    m_awaitUpload = false;
    std::cerr << "[odp-sim] " << Tag() << ": up again\n";
}

void SimDevice::StoreFirmware(const std::string& source, const Bytes& image) {
    const auto d = Sha256(image);
    m_fwSource = source;
    m_fwSha256 = Hex(d.data(), d.size(), false);
    m_fwBytes = image.size();
    m_fwError.clear();
    ++m_fwCount;
    m_awaitUpload = false;
    std::cerr << "[odp-sim] " << Tag() << ": firmware image of " << image.size() << " bytes stored, sha256 " << m_fwSha256
              << "\n";
}

// The hash, size and count of the last stored image are left alone, so the state shows the failure
// next to the image the device still has.
void SimDevice::FirmwareFailed(const std::string& source, const std::string& why) {
    m_fwSource = source;
    m_fwError = why;
    std::cerr << "[odp-sim] " << Tag() << ": firmware fetch failed: " << why << "\n";
}

std::string SimDevice::StateText(Clock::time_point now) const {
    std::ostringstream s;
    const auto pwHash = [](const std::string& pw) {
        const auto d = Sha256(ToBytes(pw));
        return Hex(d.data(), d.size(), false);
    };
    s << "index=" << m_spec.index << "\nmac=" << MacText(m_spec.mac) << "\nmode=" << Mode()
      << "\nsecurity_word=" << m_spec.securityWord << "\n";
    // Passwords appear as a hash. With a token the password itself is not known, hence the fixed
    // word.
    s << "password_sha256=" << (m_cred.token ? std::string("unknown") : pwHash(m_cred.password)) << "\n";
    s << "saved_password_sha256=" << (m_savedCred.token ? std::string("unknown") : pwHash(m_savedCred.password)) << "\n";
    s << "salt=" << int(m_cred.salt) << "\nraw_salt=" << Escaped(m_cred.rawSalt) << "\n";
    for (const auto& [type, name] : kStateNames) {
        auto r = m_running.find(type);
        auto v = m_saved.find(type);
        // Running and saved values get separate lines, so a difference between them shows a change
        // that a reboot would undo. Types without a value are left out.
        if (r != m_running.end()) s << "run." << name << "=" << Show(type, r->second) << "\n";
        if (v != m_saved.end()) s << "saved." << name << "=" << Show(type, v->second) << "\n";
    }
    s << "locator=" << (now < m_ledUntil ? 1 : 0) << "\ndown=" << (IsDown(now) ? 1 : 0) << "\nreboots=" << m_reboots
      << "\nrenewals=" << m_renewals << "\nsaves=" << m_saves << "\nresets=" << m_resets
      << "\nsets_received=" << m_setsReceived << "\nsets_applied=" << m_setsApplied
      << "\nauth_failures=" << m_authFailures << "\nfault_hits=" << m_faultHits << "\nfw_count=" << m_fwCount
      << "\nfw_source=" << m_fwSource << "\nfw_sha256=" << m_fwSha256 << "\nfw_bytes=" << m_fwBytes
      << "\nfw_error=" << m_fwError << "\n";
    return s.str();
}

} // namespace odpsim
