/*
 * Each kind of state has its own protection. Numbers are atomics used in place; texts and byte
 * arrays pass through private helpers that hold m_lock for one copy; the MAC, the id and the
 * protocol context are set during construction and only read until destruction. A single call is
 * thus consistent by itself, but two calls in a row are not one step. Value setters do not touch
 * the received mask, so whoever stores a reported value must also call SetReceived. The upgrade
 * record stands apart, since callers work on it through a pointer.
 */
#pragma once
// The record of one device heard on the segment (or of the discovery pseudo-device): what it
// reported in its TLVs, the credentials entered for it, its salt material, its ODP context and
// the counters and flags the request road, the tasks, the poller and the main window share.
//
// Every accessor is safe to call from any thread: counters and flags are atomic, texts, byte
// arrays, the salt buffers and the supported-type list sit behind a lock private to the record.
#include "core/device/UpgradeSource.h"
#include "core/protocol/odp_requester.h"
#include "platform/win32/Win32Mutex.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Command state of a device.
enum : int {
    // A new record starts here and not at 0, so CMDSTATE_DONE is seen only after a SetCmdState
    // call.
    CMDSTATE_PENDING = -1,
    CMDSTATE_DONE = 0,
    CMDSTATE_ERROR = 1,
    CMDSTATE_AUTH_ERROR = 2,
    CMDSTATE_WAIT_REBOOT = 3,
    CMDSTATE_SILENT = 4,
    CMDSTATE_BACK = 5,
};

// Save mode of a pending configuration change.
enum : DWORD {
    // IsUnsaved, IsApplyOnly and IsApplyAndSave compare with the plain numbers, so renumbering
    // these values means changing those methods too.
    SAVEMODE_NONE = 0,
    SAVEMODE_APPLY = 1,
    SAVEMODE_APPLY_SAVE = 2,
    SAVEMODE_UNSAVED = 3,
    SAVEMODE_UNSAVED_APPLY_SAVE = 4,
};

// All bits set, so an address of 0 counts as a real value and not as unknown.
inline constexpr DWORD kIPv4Unknown = 0xFFFFFFFF;
// Its low byte, 0xFF, is a row outside the five-row password-security table, so a row lookup with
// it yields nothing.
inline constexpr DWORD kPwdSecurityUnknown = 0xFFFF;
// SetRawSalt cuts longer input to this size, and GetRawSalt returns this many bytes however few
// were written.
inline constexpr DWORD kRawSaltSize = 256;
// SetSaltBuffer stores at most one byte less than this, 255.
inline constexpr DWORD kSaltCapacity = 256;

// The received-TLV mask bit of a type, 0 for a type without one.
DWORD ReceivedBit(odp_type_t type);

// The private helpers do the locking, and the public accessors are thin wrappers that choose a
// field. A new text or byte field should go through the same helpers, and a new number should be
// atomic, to keep the promise that any thread may call the accessors.
class ovDevice {
  public:
    using Mac = std::array<BYTE, 6>;
    using IPv6 = std::array<BYTE, 16>;

    // Both pointers must lead to six readable bytes, which are copied. The first address fixes the
    // MAC, the id and the mutex name for good; the second can be replaced later with SetDestAddr.
    ovDevice(const BYTE address[6], const BYTE destination[6]);
    ~ovDevice();
    // A copy would share m_pOdpCtx, and both destructors would then pass it to odp_exit.
    ovDevice(const ovDevice&) = delete;
    ovDevice& operator=(const ovDevice&) = delete;

    // The record owns the context and ends it in its destructor, so the pointer must not be used
    // after the device is gone.
    odp_ctx_t* GetOdpCtx() const { return m_pOdpCtx; }

    // Addresses and identifier.
    const BYTE* GetMac() const { return m_abMac; }
    // Six address bytes are reduced to 32 bits, so two devices can have the same id; compare the
    // MACs where identity matters.
    DWORD GetId() const { return m_nId; }
    // An id of 0 is reserved for "not valid", even if it came from hashing an address.
    bool HasValidId() const { return m_nId != 0; }
    Mac GetDestAddr() const;
    void SetDestAddr(const BYTE addr[6]);
    Mac GetSystemMac() const;
    void SetSystemMac(const BYTE mac[6]);

    // Texts. 8-bit arguments are device texts (Latin-1); wide ones come from the user.
    std::wstring GetModel() const { return GetText(m_strModel); }
    std::wstring GetFwVersion() const { return GetText(m_strFwVersion); }
    std::wstring GetNtp1Name() const { return GetText(m_strNtp1Name); }
    std::wstring GetSnmpGetCommunity() const { return GetText(m_strSnmpGetCommunity); }
    std::wstring GetSnmpSetCommunity() const { return GetText(m_strSnmpSetCommunity); }
    std::wstring GetSnmpTrapCommunity() const { return GetText(m_strSnmpTrapCommunity); }
    std::wstring GetSyslog1Name() const { return GetText(m_strSyslog1Name); }
    std::wstring GetSyslog2Name() const { return GetText(m_strSyslog2Name); }
    std::wstring GetSystemName() const { return GetText(m_strSystemName); }
    // The caller gets a copy of its own, which a later wipe of the record's field does not reach.
    std::wstring GetPassword() const { return GetText(m_strPassword); }
    std::wstring GetNewPassword() const { return GetText(m_strNewPassword); }
    std::wstring GetLocation() const { return GetText(m_strLocation); }
    std::wstring GetWebUrl() const { return GetText(m_strWebUrl); }
    std::wstring GetFwUpgradeInfo1() const { return GetText(m_strFwUpgradeInfo1); }
    std::wstring GetFwUpgradeInfo2() const { return GetText(m_strFwUpgradeInfo2); }
    std::wstring GetFwFile() const { return GetText(m_strFwFile); }
    std::wstring GetSerialNumber() const { return GetText(m_strSerialNumber); }
    std::wstring GetHwVersion() const { return GetText(m_strHwVersion); }
    std::wstring GetAcDiscoveryText() const { return GetText(m_strAcDiscovery); }
    std::wstring GetErrorText() const { return GetText(m_strError); }
    std::wstring GetStatus() const { return GetText(m_strStatus); }

    void SetModel(std::string_view s) { SetText(m_strModel, s); }
    void SetFwVersion(std::string_view s) { SetText(m_strFwVersion, s); }
    void SetNtp1Name(std::string_view s) { SetText(m_strNtp1Name, s); }
    void SetSnmpGetCommunity(std::string_view s) { SetText(m_strSnmpGetCommunity, s); }
    void SetSnmpSetCommunity(std::string_view s) { SetText(m_strSnmpSetCommunity, s); }
    void SetSnmpTrapCommunity(std::string_view s) { SetText(m_strSnmpTrapCommunity, s); }
    void SetSyslog1Name(std::string_view s) { SetText(m_strSyslog1Name, s); }
    void SetSyslog2Name(std::string_view s) { SetText(m_strSyslog2Name, s); }
    void SetSystemName(std::string_view s) { SetText(m_strSystemName, s); }
    // The argument type alone picks the overload: a narrow text is decoded from Latin-1, a wide
    // one is stored unchanged.
    void SetSystemName(std::wstring_view s) { SetText(m_strSystemName, s); }
    void SetLocation(std::string_view s) { SetText(m_strLocation, s); }
    void SetLocation(std::wstring_view s) { SetText(m_strLocation, s); }
    void SetWebUrl(std::string_view s) { SetText(m_strWebUrl, s); }
    void SetFwUpgradeInfo1(std::string_view s) { SetText(m_strFwUpgradeInfo1, s); }
    void SetFwUpgradeInfo2(std::string_view s) { SetText(m_strFwUpgradeInfo2, s); }
    void SetSerialNumber(std::string_view s) { SetText(m_strSerialNumber, s); }
    void SetHwVersion(std::string_view s) { SetText(m_strHwVersion, s); }
    void SetAcDiscoveryText(std::string_view s) { SetText(m_strAcDiscovery, s); }
    void SetAcDiscoveryText(std::wstring_view s) { SetText(m_strAcDiscovery, s); }
    void SetErrorText(std::string_view s) { SetText(m_strError, s); }
    // The explicit wide view selects one SetText overload; a bare {} would fit both and not
    // compile.
    void ClearErrorText() { SetText(m_strError, std::wstring_view()); }
    // Passwords go through SetSecret and not SetText, so that the replaced value is wiped before
    // its memory is freed.
    void SetPassword(std::wstring_view s) { SetSecret(m_strPassword, s); }
    void SetNewPassword(std::wstring_view s) { SetSecret(m_strNewPassword, s); }
    void SetStatus(std::wstring_view s) { SetText(m_strStatus, s); }
    void SetFwFile(std::wstring_view s) { SetText(m_strFwFile, s); }

    // Numbers and addresses (IPv4 in network order inside the u32).
    DWORD GetDhcpSetting() const { return m_nDhcpSetting; }
    // Returns kIPv4Unknown until a setter has run, as do the other IPv4 getters here; check for it
    // before using the value as an address.
    DWORD GetIPv4Address() const { return m_dwIPv4; }
    DWORD GetNetmask() const { return m_dwNetmask; }
    DWORD GetGateway() const { return m_dwGateway; }
    DWORD GetDns1() const { return m_dwDns1; }
    DWORD GetDns2() const { return m_dwDns2; }
    DWORD GetNtp1() const { return m_dwNtp1; }
    DWORD GetSnmpTrapServer() const { return m_dwSnmpTrapServer; }
    DWORD GetSyslog1() const { return m_dwSyslog1; }
    DWORD GetSyslog2() const { return m_dwSyslog2; }
    DWORD GetDeviceType() const { return m_nDeviceType; }
    DWORD GetApMode() const { return m_nApMode; }
    DWORD GetUptime() const { return m_dwUptime; }
    DWORD GetDhcpStatus() const { return m_nDhcpStatus; }
    DWORD GetLocatorControl() const { return m_nLocatorCtrl; }
    DWORD GetLocatorMinutes() const { return m_nLocatorMinutes; }
    DWORD GetSkyvane() const { return m_nSkyvane; }
    DWORD GetAcDiscovery() const { return m_nAcDiscovery; }
    DWORD GetPwdSecurity() const { return m_dwPwdSecurity; }
    DWORD GetExtError() const { return m_nExtError; }
    DWORD GetTransId() const { return m_dwTransId; }
    DWORD GetQueryTime() const { return m_tQueryTime; }
    DWORD GetFwInfo2() const { return m_bFwInfo2; }
    DWORD GetSaveMode() const { return m_nSaveMode; }
    int GetCmdState() const { return m_nCmdState; }
    int GetListRow() const { return m_nListRow; }
    BYTE GetSalt() const { return m_bySalt; }
    BYTE GetNewSalt() const { return m_byNewSalt; }
    const void* GetFwModelPos() const { return m_posFwModel; }
    // Copies 16 bytes into the caller's array and returns that same array, so the call can stand
    // inside an expression.
    BYTE* GetIPv6Global(BYTE out[16]) const;
    BYTE* GetIPv6LinkLocal(BYTE out[16]) const;

    // A literal 0 fits this overload and the pointer one equally well and does not compile; pass a
    // DWORD.
    void SetIPv4Address(DWORD v) { m_dwIPv4 = v; }
    // Needs four readable bytes in network order and stores them in that order, so no byte swap
    // may be added on either side.
    void SetIPv4Address(const BYTE b[4]) { m_dwIPv4 = Wire(b); }
    void SetNetmask(DWORD v) { m_dwNetmask = v; }
    void SetNetmask(const BYTE b[4]) { m_dwNetmask = Wire(b); }
    void SetGateway(DWORD v) { m_dwGateway = v; }
    void SetGateway(const BYTE b[4]) { m_dwGateway = Wire(b); }
    void SetDns1(DWORD v) { m_dwDns1 = v; }
    void SetDns1(const BYTE b[4]) { m_dwDns1 = Wire(b); }
    void SetDns2(DWORD v) { m_dwDns2 = v; }
    void SetDns2(const BYTE b[4]) { m_dwDns2 = Wire(b); }
    void SetNtp1(const BYTE b[4]) { m_dwNtp1 = Wire(b); }
    void SetSnmpTrapServer(const BYTE b[4]) { m_dwSnmpTrapServer = Wire(b); }
    void SetSyslog1(const BYTE b[4]) { m_dwSyslog1 = Wire(b); }
    void SetSyslog2(const BYTE b[4]) { m_dwSyslog2 = Wire(b); }
    void SetIPv6Global(const BYTE b[16]);
    void SetIPv6LinkLocal(const BYTE b[16]);
    void SetDhcpSetting(DWORD v) { m_nDhcpSetting = v; }
    void SetDhcpStatus(DWORD v) { m_nDhcpStatus = v; }
    void SetDeviceType(DWORD v) { m_nDeviceType = v; }
    void SetApMode(DWORD v) { m_nApMode = v; }
    void SetUptime(DWORD ms) { m_dwUptime = ms; }
    void SetLocatorControl(DWORD v) { m_nLocatorCtrl = v; }
    void SetLocatorMinutes(DWORD v) { m_nLocatorMinutes = v; }
    void SetPwdSecurity(DWORD v) { m_dwPwdSecurity = v; }
    void SetExtError(DWORD v) { m_nExtError = v; }
    void SetCmdState(int v) { m_nCmdState = v; }
    void SetTransId(DWORD v) { m_dwTransId = v; }
    void SetListRow(int v) { m_nListRow = v; }
    void SetSaveMode(DWORD v) { m_nSaveMode = v; }
    void SetQueryTime(DWORD tick) { m_tQueryTime = tick; }
    void SetFwInfo2(DWORD v) { m_bFwInfo2 = v; }
    // Only the pointer is stored; the record neither follows nor frees it, so its target has to be
    // kept alive elsewhere.
    void SetFwModelPos(const void* pos) { m_posFwModel = pos; }
    void SetSkyvane(DWORD v) { m_nSkyvane = v; }
    void SetAcDiscovery(DWORD v) { m_nAcDiscovery = v; }
    // Independent of SetSkyvane: neither setter changes what the other one stored.
    void SetSkyvanePending(DWORD v) { m_bSkyvanePending = v; }
    void SetAcDiscoveryPending(DWORD v) { m_bAcDiscoveryPending = v; }
    void SetSalt(BYTE v) { m_bySalt = v; }
    void SetNewSalt(BYTE v) { m_byNewSalt = v; }

    // Salt material: copies in and out.
    std::vector<BYTE> GetSaltBuffer() const;
    void SetSaltBuffer(const BYTE* bytes, DWORD n);
    std::array<BYTE, kRawSaltSize> GetRawSalt() const;
    // Writes n bytes (at most kRawSaltSize) at the start of the raw salt.
    void SetRawSalt(const BYTE* bytes, DWORD n);

    // The upgrade record itself (filled before a task starts, read by the task).
    UpgradeSource* GetUpgradeSource() { return &m_UpgradeSrc; }

    // Flags.
    bool IsLocatorOn() const { return m_nLocatorCtrl == 1; }
    // Only 1 counts as on; any other stored value, such as 2, reads as off.
    bool IsSkyvaneOn() const { return m_nSkyvane == 1; }
    bool IsAcDiscoveryOn() const { return m_nAcDiscovery == 1; }
    DWORD IsSkyvanePending() const { return m_bSkyvanePending; }
    DWORD IsAcDiscoveryPending() const { return m_bAcDiscoveryPending; }
    DWORD IsBusy() const { return m_bBusy; }
    DWORD IsNewFwAvailable() const { return m_bNewFw; }
    // Remembers the current value for RestoreSkyvane. There is one saved slot, so a second save
    // replaces the first; load() is needed because one atomic cannot be assigned to another.
    void SaveSkyvane() { m_nSkyvaneSaved = m_nSkyvane.load(); }
    void SaveAcDiscovery() { m_nAcDiscoverySaved = m_nAcDiscovery.load(); }
    // Leaves the saved value in place, so restoring twice gives the same result. Without an
    // earlier save it yields the initial 1.
    void RestoreSkyvane() { m_nSkyvane = m_nSkyvaneSaved.load(); }
    void RestoreAcDiscovery() { m_nAcDiscovery = m_nAcDiscoverySaved.load(); }
    void ParseAcDiscovery();
    void SetNewFwAvailable() { m_bNewFw = 1; }
    void ClearNewFwAvailable() { m_bNewFw = 0; }

    // Received-TLV mask.
    void SetReceived(DWORD mask) { m_dwReceived.fetch_or(mask); }
    // Drops exactly the given bits in one atomic step, so bits that another thread sets at the
    // same moment survive.
    void ClearReceivedMask(DWORD mask) { m_dwReceived.fetch_and(~mask); }
    void ClearReceived(odp_type_t type);
    // Also drops the bits that ClearReceived(type) leaves alone, such as those of types 2 and 47.
    void ClearAllReceived() { m_dwReceived = 0; }
    // True only if every bit of the mask is there: with 0x1 received, a mask of 0x3 gives false. A
    // mask of 0, which ReceivedBit returns for a type without a bit, gives true.
    bool HasReceived(DWORD mask) const { return (m_dwReceived & mask) == mask; }
    bool HasAnyReceived() const { return m_dwReceived != 0; }
    DWORD GetReceived() const { return m_dwReceived; }

    // Supported-type list; callers that test several types in a row hold Lock() for the series.
    void AddSupportedType(odp_type_t type);
    void ClearSupportedTypes();
    bool IsTypeListEmpty() const;
    bool IsSupport(odp_type_t type) const;
    std::vector<odp_type_t> GetSupportedTypes() const;
    // The list methods take only the short internal lock, not this one. A series of tests
    // therefore sees one unchanged list only if the code that rewrites the list holds Lock() as
    // well. Each call needs a matching Unlock() on the same thread.
    void Lock();
    void Unlock();

    // Liveness, busy flag and poll grace.
    void MarkAlive() { m_nLiveness = 5; }
    // Skips the countdown: IsGrayedOut is true at once, until MarkAlive sets the count back to 5.
    void ClearLiveness() { m_nLiveness = 0; }
    void DecLiveness();
    // False after the first DecLiveness, while IsGrayedOut becomes true only after the fifth. With
    // counts 4 to 1 a device is neither.
    bool IsMarkedAlive() const { return m_nLiveness == 5; }
    bool IsGrayedOut() const { return m_nLiveness == 0; }
    DWORD GetLiveness() const { return m_nLiveness; }
    // Also takes the grace to 0, so IsPollReady is false while the device is busy unless the grace
    // is raised meanwhile.
    void SetBusy() {
        m_bBusy = 1;
        m_nPollGrace = 0;
    }
    // The grace is set before the flag falls, so a thread that sees the device no longer busy does
    // not find the earlier grace of 0. From 1, one IncPollGrace makes it ready again.
    void ClearBusy() {
        m_nPollGrace = 1;
        m_bBusy = 0;
    }
    // From 0 it takes two IncPollGrace calls to reach the ready value 2; from InitPollGrace's 1 it
    // takes one.
    void ClearPollGrace() { m_nPollGrace = 0; }
    void InitPollGrace() { m_nPollGrace = 1; }
    void IncPollGrace();
    bool IsPollReady() const { return m_nPollGrace == 2; }
    DWORD GetPollGrace() const { return m_nPollGrace; }

    // Reply phase: which password and salt make the key.
    void SetRespPhase() { m_nRespPhase = 1; }
    void ClearRespPhase() { m_nRespPhase = 0; }
    // Only 0 and 1 are ever stored in m_nRespPhase, so exactly one of the two phase tests holds at
    // a time.
    bool IsReqPhase() const { return m_nRespPhase == 0; }
    bool IsRespPhase() const { return m_nRespPhase == 1; }

    // Save mode.
    bool IsUnsaved() const { return m_nSaveMode == 3 || m_nSaveMode == 4; }
    bool IsApplyOnly() const { return m_nSaveMode == 1; }
    bool IsApplyAndSave() const { return m_nSaveMode == 2 || m_nSaveMode == 4; }

  private:
    void Reset();
    void SetMac(const BYTE mac[6]);
    void SetId(const BYTE mac[6]);
    void MakeContext();
    void OpenMutex();

    static DWORD Wire(const BYTE b[4]);
    void ReadBytes(const BYTE* field, BYTE* out, size_t n) const;
    void WriteBytes(BYTE* field, const BYTE* in, size_t n);
    // The field must be a member of this record, because the lock taken is this record's own.
    std::wstring GetText(const std::wstring& field) const;
    void SetText(std::wstring& field, std::string_view latin1);
    void SetText(std::wstring& field, std::wstring_view text);
    void SetSecret(std::wstring& field, std::wstring_view text);

    // Guards the texts, byte arrays, salt buffers and the supported-type list.
    mutable std::mutex m_lock;

    odp_ctx_t* m_pOdpCtx = nullptr;
    BYTE m_abRawSalt[kRawSaltSize] = {};
    std::atomic<int> m_nListRow{-1};
    std::atomic<DWORD> m_dwReceived{0};
    // In order of arrival and possibly with duplicates; lookups scan it from the front.
    std::vector<odp_type_t> m_SupportedTypes;
    BYTE m_abMac[6] = {};
    BYTE m_abSystemMac[6] = {};
    BYTE m_abDestAddr[6] = {};
    DWORD m_nId = 0;
    std::wstring m_strModel, m_strFwVersion;
    std::atomic<DWORD> m_nDhcpSetting{0};
    std::atomic<DWORD> m_dwIPv4{kIPv4Unknown};
    BYTE m_abIPv6LinkLocal[16] = {};
    BYTE m_abIPv6Global[16] = {};
    std::atomic<DWORD> m_dwNetmask{kIPv4Unknown}, m_dwGateway{kIPv4Unknown}, m_dwDns1{kIPv4Unknown},
        m_dwDns2{kIPv4Unknown}, m_dwNtp1{kIPv4Unknown};
    std::wstring m_strNtp1Name, m_strSnmpGetCommunity, m_strSnmpSetCommunity, m_strSnmpTrapCommunity;
    std::atomic<DWORD> m_dwSnmpTrapServer{kIPv4Unknown}, m_dwSyslog1{kIPv4Unknown};
    std::wstring m_strSyslog1Name;
    std::atomic<DWORD> m_dwSyslog2{kIPv4Unknown};
    std::wstring m_strSyslog2Name, m_strSystemName, m_strPassword, m_strNewPassword, m_strLocation,
        m_strWebUrl, m_strFwUpgradeInfo1, m_strFwUpgradeInfo2, m_strFwFile;
    std::atomic<DWORD> m_nDeviceType{0}, m_nApMode{0}, m_dwUptime{0}, m_nDhcpStatus{2}, m_nLocatorCtrl{0};
    std::atomic<DWORD> m_nSkyvane{1}, m_nSkyvaneSaved{1}, m_bSkyvanePending{0};
    std::atomic<DWORD> m_nAcDiscovery{1}, m_nAcDiscoverySaved{1}, m_bAcDiscoveryPending{0};
    std::atomic<DWORD> m_nLocatorMinutes{0};
    std::wstring m_strSerialNumber, m_strHwVersion;
    std::atomic<DWORD> m_dwPwdSecurity{kPwdSecurityUnknown};
    std::wstring m_strAcDiscovery;
    // Its size is the number of salt bytes held, unlike m_abRawSalt, whose length is fixed.
    std::vector<BYTE> m_bufSalt;
    std::atomic<BYTE> m_bySalt{0}, m_byNewSalt{0};
    std::atomic<DWORD> m_nExtError{0};
    std::wstring m_strError;
    // Not covered by m_lock; only the order of filling it first and reading it afterwards keeps it
    // consistent.
    UpgradeSource m_UpgradeSrc;
    std::atomic<DWORD> m_bFwInfo2{0}, m_nSaveMode{0};
    std::atomic<int> m_nCmdState{CMDSTATE_PENDING};
    std::wstring m_strStatus;
    std::atomic<DWORD> m_dwTransId{0}, m_nRespPhase{0};
    std::atomic<const void*> m_posFwModel{nullptr};
    // Liveness runs from 5 down to 0 and grace from 0 up to 2. A new record starts alive, idle and
    // ready to be polled.
    std::atomic<DWORD> m_nLiveness{5}, m_bBusy{0}, m_nPollGrace{2};
    std::atomic<DWORD> m_tQueryTime{0};
    std::atomic<DWORD> m_bNewFw{0};
    // Shared with other holders of the same name; null if it could not be opened, and Lock() then
    // uses m_fallbackLock.
    std::shared_ptr<Win32Mutex> m_hMutex;
    // Guards the supported-type series when the named mutex could not be had.
    std::recursive_mutex m_fallbackLock;
};
