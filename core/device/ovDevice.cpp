/*
 * Builds, guards and tears down the shared record of one device. The constructor clears the
 * fields, derives the id and the mutex name from the MAC and creates the protocol context; the
 * destructor ends that context and wipes passwords and salts. In between, text and byte accessors
 * copy or swap under m_lock, which is not recursive, so code that holds it must not call another
 * locking accessor. Lock and Unlock form a separate, outer section for a series of calls, while
 * the two bounded counters use compare-and-exchange loops instead of a lock.
 */
#include "core/device/ovDevice.h"

#include "core/device/DeviceCredentials.h"
#include "core/device/OdpTlvHandlers.h"
#include "core/device/ovDeviceServices.h"
#include "core/base/TulLog.h"
#include "platform/cryptoapi/CryptoApi.h"
#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cstring>

odp_params_t g_OdpParams = {};

namespace {

// Filling g_OdpParams and the odp_init that reads it form one step per construction.
std::mutex g_paramsLock;

constexpr DWORD kErrorAlreadyExists = 183;

// Only ClearReceived looks at clearedByQuery; ClearReceivedMask and ClearAllReceived drop a bit
// whatever it says.
struct BitRow {
    odp_type_t type;
    DWORD bit;
    bool clearedByQuery;
};

// Type numbers have gaps but the bits do not: type 11 has 0x200 and type 22 the next one, 0x400.
// The 29 rows use bits 0 to 28, so a DWORD mask has room for three more.
constexpr BitRow kBits[] = {
    {2, 0x1, false},         {3, 0x2, false},       {4, 0x4, true},        {5, 0x8, true},
    {6, 0x10, true},         {7, 0x20, true},       {8, 0x40, true},       {9, 0x80, true},
    {10, 0x100, true},       {11, 0x200, true},     {22, 0x400, true},     {24, 0x800, true},
    {28, 0x1000, true},      {29, 0x2000, true},    {30, 0x4000, true},    {33, 0x8000, true},
    {35, 0x10000, true},     {37, 0x20000, true},   {38, 0x40000, true},   {39, 0x80000, true},
    {40, 0x100000, true},    {41, 0x200000, true},  {42, 0x400000, true},  {43, 0x800000, true},
    {44, 0x1000000, true},   {45, 0x2000000, true}, {46, 0x4000000, true}, {47, 0x8000000, false},
    {48, 0x10000000, false},
};

const BitRow* FindBit(odp_type_t type) {
    for (const BitRow& r : kBits)
        if (r.type == type)
            return &r;
    return nullptr;
}

// The characters must be zeroed before clear(), which only sets the length to 0 and would leave
// them in the buffer.
void WipeText(std::wstring& s) {
    SecureZeroMemory(s.data(), s.size() * sizeof(wchar_t));
    s.clear();
}

} // namespace

DWORD ReceivedBit(odp_type_t type) {
    const BitRow* r = FindBit(type);
    return r ? r->bit : 0;
}

// The order matters: Reset zeroes the MAC and nulls the context and the mutex, so it has to run
// first, and OpenMutex builds its name from the MAC that SetMac stored.
ovDevice::ovDevice(const BYTE address[6], const BYTE destination[6]) {
    Reset();
    SetMac(address);
    SetId(address);
    SetDestAddr(destination);
    MakeContext();
    OpenMutex();
}

ovDevice::~ovDevice() {
    if (m_hMutex) {
        // Nobody is inside a section the mutex guards once we own it; let go before dropping it.
        WaitForSingleObject(m_hMutex.get(), INFINITE);
        m_hMutex->Release();
        m_hMutex.reset();
    }
    if (m_pOdpCtx)
        odp_exit(m_pOdpCtx);
    m_pOdpCtx = nullptr;
    // This guard ends with the destructor body, before the member m_lock itself is destroyed.
    std::lock_guard lock(m_lock);
    m_SupportedTypes.clear();
    WipeText(m_strPassword);
    WipeText(m_strNewPassword);
    SecureZeroMemory(m_abRawSalt, sizeof m_abRawSalt);
    SecureZeroMemory(m_bufSalt.data(), m_bufSalt.size());
}

// Only for a record under construction: it nulls m_pOdpCtx without odp_exit, so a context already
// made would be lost.
void ovDevice::Reset() {
    std::lock_guard lock(m_lock);
    m_pOdpCtx = nullptr;
    m_hMutex.reset();
    std::memset(m_abMac, 0, sizeof m_abMac);
    std::memset(m_abSystemMac, 0, sizeof m_abSystemMac);
    m_nId = 0;
    m_bufSalt.clear();
    m_SupportedTypes.clear();
    m_nListRow = -1;
    m_dwReceived = 0;
    for (std::wstring* s :
         {&m_strModel, &m_strFwVersion, &m_strNtp1Name, &m_strSnmpGetCommunity, &m_strSnmpSetCommunity,
          &m_strSnmpTrapCommunity, &m_strSyslog1Name, &m_strSyslog2Name, &m_strSystemName, &m_strLocation,
          &m_strWebUrl, &m_strFwUpgradeInfo1, &m_strFwUpgradeInfo2, &m_strFwFile, &m_strSerialNumber,
          &m_strHwVersion, &m_strAcDiscovery, &m_strStatus})
        s->clear();
    // Wiped directly, because SetSecret would lock m_lock a second time.
    WipeText(m_strPassword);
    WipeText(m_strNewPassword);
    m_nDhcpSetting = 0;
    for (std::atomic<DWORD>* a : {&m_dwIPv4, &m_dwNetmask, &m_dwGateway, &m_dwDns1, &m_dwDns2, &m_dwNtp1,
                                  &m_dwSnmpTrapServer, &m_dwSyslog1, &m_dwSyslog2})
        *a = kIPv4Unknown;
    std::memset(m_abIPv6LinkLocal, 0, sizeof m_abIPv6LinkLocal);
    std::memset(m_abIPv6Global, 0, sizeof m_abIPv6Global);
    m_nDeviceType = 0;
    m_nApMode = 0;
    m_dwUptime = 0;
    m_nDhcpStatus = 2;
    m_nLocatorCtrl = 0;
    m_nSkyvane = 1;
    m_nSkyvaneSaved = 1;
    m_nAcDiscovery = 1;
    m_nAcDiscoverySaved = 1;
    m_nLocatorMinutes = 0;
    m_dwPwdSecurity = kPwdSecurityUnknown;
    m_bySalt = 0;
    m_byNewSalt = 0;
    m_bFwInfo2 = 0;
    m_nSaveMode = 0;
    m_nCmdState = CMDSTATE_PENDING;
    m_dwTransId = 0;
    m_nRespPhase = 0;
    m_posFwModel = nullptr;
    m_nLiveness = 5;
    m_bBusy = 0;
    m_nPollGrace = 2;
    m_bNewFw = 0;
}

void ovDevice::SetMac(const BYTE mac[6]) {
    std::memcpy(m_abMac, mac, 6);
}

void ovDevice::SetId(const BYTE mac[6]) {
    m_nId = HashMac(mac);
}

void ovDevice::MakeContext() {
    std::lock_guard lock(g_paramsLock);
    // Without a sink, own_mac keeps what an earlier construction left there, or the initial zeros.
    if (IFrameSink* sink = ovDeviceServices::FrameSink())
        sink->GetOwnMac(g_OdpParams.own_mac);
    g_OdpParams.get_key = get_key;
    g_OdpParams.send_pdu = send_pdu;
    g_OdpParams.check_trans_id = check_trans_id;
    g_OdpParams.get_next_trans_id = get_next_trans_id;
    g_OdpParams.ok_cb = set_ok;
    g_OdpParams.error_cb = set_error;
    g_OdpParams.log = nullptr;
    int error = 0;
    m_pOdpCtx = odp_init(&g_OdpParams, g_OdpTlvReg, ODP_TLV_COUNT, &error);
}

void ovDevice::OpenMutex() {
    // Two hex digits per byte keep the name at a fixed length, so different MACs give different
    // names. The Global prefix makes a Windows object name visible across sessions.
    std::wstring name = FormatW(L"Global\\MutexDev%02X%02X%02X%02X%02X%02X", m_abMac[0], m_abMac[1],
                                m_abMac[2], m_abMac[3], m_abMac[4], m_abMac[5]);
    m_hMutex = OpenNamedMutex(name);
    // The table keeps no strong reference of its own: a second holder means the name existed.
    DWORD error = m_hMutex && m_hMutex.use_count() > 1 ? kErrorAlreadyExists : 0;
    TulLog(2, L"device mutex name %s, error code = %d", name, error);
}

// Keeps the bytes in memory order, without swapping: 01 02 03 04 reads as 0x04030201 on a
// little-endian machine.
DWORD ovDevice::Wire(const BYTE b[4]) {
    DWORD v;
    std::memcpy(&v, b, 4);
    return v;
}

// Passing the field by reference reads nothing yet; the copy is made while the lock is held.
std::wstring ovDevice::GetText(const std::wstring& field) const {
    std::lock_guard lock(m_lock);
    return field;
}

// Conversion happens before the lock is taken. After the swap w holds the old text, which is freed
// once the lock, declared later, has been released.
void ovDevice::SetText(std::wstring& field, std::string_view latin1) {
    std::wstring w = text::FromLatin1(latin1);
    std::lock_guard lock(m_lock);
    field.swap(w);
}

void ovDevice::SetText(std::wstring& field, std::wstring_view value) {
    std::wstring w(value);
    std::lock_guard lock(m_lock);
    field.swap(w);
}

// The swap moves the previous secret into w, where it is wiped before its memory is freed.
void ovDevice::SetSecret(std::wstring& field, std::wstring_view value) {
    std::wstring w(value);
    std::lock_guard lock(m_lock);
    field.swap(w);
    WipeText(w);
}

void ovDevice::ReadBytes(const BYTE* field, BYTE* out, size_t n) const {
    std::lock_guard lock(m_lock);
    std::memcpy(out, field, n);
}

void ovDevice::WriteBytes(BYTE* field, const BYTE* in, size_t n) {
    if (n == 0)
        return; // an empty salt comes without storage
    std::lock_guard lock(m_lock);
    std::memcpy(field, in, n);
}

ovDevice::Mac ovDevice::GetDestAddr() const {
    Mac m;
    ReadBytes(m_abDestAddr, m.data(), m.size());
    return m;
}

void ovDevice::SetDestAddr(const BYTE addr[6]) {
    WriteBytes(m_abDestAddr, addr, sizeof m_abDestAddr);
}

ovDevice::Mac ovDevice::GetSystemMac() const {
    Mac m;
    ReadBytes(m_abSystemMac, m.data(), m.size());
    return m;
}

void ovDevice::SetSystemMac(const BYTE mac[6]) {
    WriteBytes(m_abSystemMac, mac, sizeof m_abSystemMac);
}

BYTE* ovDevice::GetIPv6Global(BYTE out[16]) const {
    ReadBytes(m_abIPv6Global, out, sizeof m_abIPv6Global);
    return out;
}

BYTE* ovDevice::GetIPv6LinkLocal(BYTE out[16]) const {
    ReadBytes(m_abIPv6LinkLocal, out, sizeof m_abIPv6LinkLocal);
    return out;
}

void ovDevice::SetIPv6Global(const BYTE b[16]) {
    WriteBytes(m_abIPv6Global, b, sizeof m_abIPv6Global);
}

void ovDevice::SetIPv6LinkLocal(const BYTE b[16]) {
    WriteBytes(m_abIPv6LinkLocal, b, sizeof m_abIPv6LinkLocal);
}

std::vector<BYTE> ovDevice::GetSaltBuffer() const {
    std::lock_guard lock(m_lock);
    return m_bufSalt;
}

// Replaces the whole buffer and keeps at most 255 bytes: for n = 300 the last 45 are dropped.
void ovDevice::SetSaltBuffer(const BYTE* bytes, DWORD n) {
    std::lock_guard lock(m_lock);
    m_bufSalt.assign(bytes, bytes + std::min(n, kSaltCapacity - 1));
}

std::array<BYTE, kRawSaltSize> ovDevice::GetRawSalt() const {
    std::array<BYTE, kRawSaltSize> out;
    ReadBytes(m_abRawSalt, out.data(), out.size());
    return out;
}

// Overwrites from the start only: with n = 16, bytes 16 to 255 keep their earlier contents, and
// the length is not recorded.
void ovDevice::SetRawSalt(const BYTE* bytes, DWORD n) {
    WriteBytes(m_abRawSalt, bytes, std::min(n, kRawSaltSize));
}

// "Disable" in any letter case gives 0 and "a;b" gives 1, while an empty text or ";;" leaves the
// setting as it was.
void ovDevice::ParseAcDiscovery() {
    std::wstring s = GetAcDiscoveryText();
    if (text::EqualsNoCase(s, L"disable")) {
        m_nAcDiscovery = 0;
    } else if (text::EqualsNoCase(s, L"auto")) {
        m_nAcDiscovery = 1;
    } else if (s.find_first_not_of(L';') != std::wstring::npos) {
        m_nAcDiscovery = 1; // a list of controller addresses
    }
}

// Types 2, 3, 47 and 48 keep their bits here, and a type without a row changes nothing.
void ovDevice::ClearReceived(odp_type_t type) {
    const BitRow* r = FindBit(type);
    if (r && r->clearedByQuery)
        ClearReceivedMask(r->bit);
}

// Does not look for duplicates; a type added twice is stored twice, which IsSupport does not
// notice.
void ovDevice::AddSupportedType(odp_type_t type) {
    std::lock_guard lock(m_lock);
    m_SupportedTypes.push_back(type);
}

void ovDevice::ClearSupportedTypes() {
    std::lock_guard lock(m_lock);
    m_SupportedTypes.clear();
}

bool ovDevice::IsTypeListEmpty() const {
    std::lock_guard lock(m_lock);
    return m_SupportedTypes.empty();
}

bool ovDevice::IsSupport(odp_type_t type) const {
    std::lock_guard lock(m_lock);
    return std::find(m_SupportedTypes.begin(), m_SupportedTypes.end(), type) != m_SupportedTypes.end();
}

std::vector<odp_type_t> ovDevice::GetSupportedTypes() const {
    std::lock_guard lock(m_lock);
    return m_SupportedTypes;
}

// Waits without a time limit. m_hMutex is set at construction and dropped only in the destructor,
// so Lock and Unlock take the same branch.
void ovDevice::Lock() {
    if (m_hMutex)
        WaitForSingleObject(m_hMutex.get(), INFINITE);
    else
        m_fallbackLock.lock();
}

void ovDevice::Unlock() {
    if (m_hMutex)
        m_hMutex->Release();
    else
        m_fallbackLock.unlock();
}

// Stops at 0, where a plain unsigned decrement would wrap to 0xFFFFFFFF. A failed exchange reloads
// v, so a MarkAlive from another thread in between is not overwritten with an outdated count.
void ovDevice::DecLiveness() {
    DWORD v = m_nLiveness;
    while (v > 0 && !m_nLiveness.compare_exchange_weak(v, v - 1)) {
    }
}

// Capped at 2 because IsPollReady tests for exactly 2; a count of 3 would read as not ready.
void ovDevice::IncPollGrace() {
    DWORD v = m_nPollGrace;
    while (v < 2 && !m_nPollGrace.compare_exchange_weak(v, v + 1)) {
    }
}
