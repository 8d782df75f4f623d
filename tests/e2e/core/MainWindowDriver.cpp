/*
 * Plays the window's part on a thread of its own: Post queues and counts messages, Loop takes them
 * one at a time, and Handle passes each block to the discovery or the operation handler. A handler
 * either sends the block back to the controller with its next state or deletes it, which ends its
 * journey. Scan, Query and Run are called from the test's thread: they insert a first block, then
 * wait until a handler has raised the scan count or stored the device's result. One mutex guards
 * the queue, counts, results and file names, and it is released before a block is inserted.
 */
#include "tests/e2e/core/MainWindowDriver.h"

#include "core/device/DeviceCredentials.h"
#include "core/device/ovDevice.h"
#include "core/device/ovDigest.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ParseUpgradeSource.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEnv.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

ovController* Controller() { return AppController(); }

std::wstring DataFolder() { return GetAppDataFolder() + L"/TUL"; }

} // namespace

// m_thread is declared last, so the lock, queue and flags exist before Loop starts to use them.
// New members that Loop needs must stay above it.
MainWindowDriver::MainWindowDriver() : m_thread([this] { Loop(); }) {}

MainWindowDriver::~MainWindowDriver() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
    // After the join no other thread takes from the queue, and Post refuses new messages, so the
    // blocks still waiting are freed here. Outside this message range lParam is not treated as a
    // block.
    for (const Msg& m : m_queue)
        if (m.msg >= WM_POLLER && m.msg <= WM_SN) delete reinterpret_cast<CMSGCmdBlk*>(m.lParam);
}

bool MainWindowDriver::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard lock(m_lock);
        if (m_stop) return false;
        m_queue.push_back({msg, wParam, lParam});
        // Counted at posting, so Count and WaitFor can report a message before its handler has
        // run.
        ++m_counts[msg];
    }
    m_cv.notify_all();
    return true;
}

void MainWindowDriver::Loop() {
    for (;;) {
        Msg m;
        {
            std::unique_lock lock(m_lock);
            m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            // Stop wins over waiting messages; the rest stays queued for the destructor to free.
            if (m_stop) return;
            m = m_queue.front();
            m_queue.pop_front();
        }
        Handle(m);
        // The handlers change m_scansDone and m_results without notifying, so this call is what
        // wakes Scan, Query and Run.
        m_cv.notify_all();
    }
}

int MainWindowDriver::Count(UINT msg) {
    std::lock_guard lock(m_lock);
    // Looking up an unseen id inserts a zero, so even this read changes the map and needs the
    // lock.
    return m_counts[msg];
}

bool MainWindowDriver::WaitFor(UINT msg, int timeoutMs) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_counts[msg] > 0; });
}

std::vector<ovDevice*> MainWindowDriver::NewDevices() {
    std::lock_guard lock(m_lock);
    return m_newDevices;
}

void MainWindowDriver::Handle(const Msg& m) {
    auto* blk = reinterpret_cast<CMSGCmdBlk*>(m.lParam);
    if (m.msg == WM_POLLER) return OnPoller(blk);
    if (m.msg > WM_POLLER && m.msg <= WM_SN) return OnOperation(blk);
}

bool MainWindowDriver::Scan(int timeoutMs) {
    int before;
    {
        // The count is read before the block goes in, so a scan that finishes at once still counts
        // as newer.
        std::lock_guard lock(m_lock);
        before = m_scansDone;
    }
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = CMD_DISCOVERY;
    blk->m_nCmdIndex = REQ_DISCOVERY;
    blk->m_uState = 1;
    blk->m_uMsgId = WM_POLLER;
    // A refused block still belongs to the caller. An accepted one may already be in use on
    // another thread and must not be touched here again.
    if (!Controller()->InsertReq(blk)) {
        delete blk;
        return false;
    }
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_scansDone > before; });
}

int MainWindowDriver::Query(ovDevice* device, const OdpTypeList& types, int timeoutMs) {
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = CMD_DISCOVERY;
    blk->m_nCmdIndex = REQ_QUERY;
    blk->m_uState = 4;
    blk->m_uMsgId = WM_POLLER;
    blk->m_pDevice = device;
    blk->m_TlvList = types;
    {
        std::lock_guard lock(m_lock);
        // Drops the previous result before queuing, otherwise the wait would end at once with the
        // old value. Query and Run share this one slot per device, so they must not overlap on the
        // same device.
        m_results.erase(device);
    }
    if (!Controller()->InsertReq(blk)) {
        delete blk;
        return kTimedOut;
    }
    std::unique_lock lock(m_lock);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_results.count(device) > 0; }))
        return kTimedOut;
    return m_results[device];
}

// The discovery handler: starts the scan's discovery, records new devices, ends queries.
void MainWindowDriver::OnPoller(CMSGCmdBlk* blk) {
    if (!blk) return;
    ovCoreFactory* factory = AppCoreFactory();
    switch (blk->m_uState) {
    // Scan's block arrives here first. It is bound to a pseudo-device with the multicast MAC,
    // created if the factory has none, and sent out again in state 2. If the device cannot be
    // added or the block is refused, m_scansDone stays as it is and Scan runs into its time-out.
    case 1: {
        blk->m_nCmdIndex = REQ_DISCOVERY;
        blk->m_uState = 2;
        ovDevice* pseudo = factory->FindDeviceByMac(g_OdpMulticastMac.Bytes());
        if (!pseudo) {
            pseudo = new ovDevice(g_OdpMulticastMac.Bytes(), g_OdpMulticastMac.Bytes());
            if (!factory->AddDevice(pseudo)) {
                delete pseudo;
                delete blk;
                return;
            }
        }
        // m_pDevice is about to be overwritten, so a device already set there moves to m_pParam.
        if (blk->m_pDevice) blk->m_pParam = blk->m_pDevice;
        blk->m_pDevice = pseudo;
        blk->m_TlvList.clear();
        if (!Controller()->InsertReq(blk)) delete blk;
        return;
    }
    case 2: {
        std::lock_guard lock(m_lock);
        ++m_scansDone;
        break;
    }
    case 3: {
        std::lock_guard lock(m_lock);
        m_newDevices.push_back(blk->m_pDevice);
        break;
    }
    case 4:
    case 5: {
        std::lock_guard lock(m_lock);
        m_results[blk->m_pDevice] = blk->m_pDevice->GetCmdState();
        break;
    }
    default: break;
    }
    delete blk;
}

// cmd must be a key of kMessages, because at() throws for any other value. This call only starts
// the chain; OnOperation drives it to Finish, whose stored command state ends the wait. kTimedOut
// covers a refused first block, an expired wait and a follow-up block refused in Queue.
int MainWindowDriver::Run(int cmd, ovDevice* device, int timeoutMs, std::wstring fwFile) {
    static const std::map<int, UINT> kMessages = {{CMD_SN, WM_SN},
                                                  {CMD_EXPLICITSAVE, WM_EXPLICITSAVE},
                                                  {CMD_CHANGEPWD, WM_CHANGEPWD},
                                                  {CMD_REBOOT, WM_REBOOT},
                                                  {CMD_FWUPGRADE, WM_FWUPGRADE}};
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = cmd;
    blk->m_nCmdIndex = cmd == CMD_SN ? REQ_GET : cmd == CMD_FWUPGRADE ? REQ_QUERY : REQ_SET;
    blk->m_uState = 1;
    blk->m_uMsgId = kMessages.at(cmd);
    blk->m_pDevice = device;
    {
        std::lock_guard lock(m_lock);
        m_results.erase(device);
        m_fwFiles[device] = fwFile;
    }
    // Set before inserting, since the answer is handled on another thread. A firmware upgrade
    // becomes pending later, in FirstRequest.
    if (cmd != CMD_FWUPGRADE) device->SetCmdState(CMDSTATE_PENDING);
    if (!Controller()->InsertReq(blk)) {
        delete blk;
        return kTimedOut;
    }
    std::unique_lock lock(m_lock);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_results.count(device) > 0; }))
        return kTimedOut;
    return m_results[device];
}

// The block and the pending state must be complete before InsertReq hands the block over. With
// pending false the command state keeps its value, so queuing a status poll does not wipe the
// outcome of the set before it.
void MainWindowDriver::Queue(CMSGCmdBlk* blk, int kind, UINT state, OdpTypeList types, bool pending) {
    blk->m_nCmdIndex = kind;
    blk->m_uState = state;
    blk->m_TlvList = std::move(types);
    if (pending) blk->m_pDevice->SetCmdState(CMDSTATE_PENDING);
    if (!Controller()->InsertReq(blk)) {
        blk->m_pDevice->SetCmdState(MainWindowDriver::kTimedOut);
        Finish(blk);
    }
}

// Stores the result, releases the device and deletes the block, so callers must return right after
// it.
void MainWindowDriver::Finish(CMSGCmdBlk* blk) {
    ovDevice* dev = blk->m_pDevice;
    {
        std::lock_guard lock(m_lock);
        m_results[dev] = dev->GetCmdState();
    }
    dev->MarkAlive();
    dev->ClearBusy();
    delete blk;
}

// The change-password salt step: a new salt for modes 1 to 3, a new 8-character salt in mode 4.
void MainWindowDriver::ChangePwdSalt(ovDevice* dev) {
    DWORD mode = 0;
    // If this succeeds, one random byte is drawn with the current salt as the exception. Otherwise
    // mode 4 gets eight characters: indexes 0 to 61 cover 26 + 10 + 26 characters and leave out
    // the terminating null.
    if (DecryptDeviceSalt(*dev, &mode)) {
        BYTE salt = 0;
        RandomByteExcept(dev->GetSalt(), &salt);
        dev->SetNewSalt(salt);
    } else if (mode == 4) {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        BYTE raw[8];
        for (BYTE& b : raw) b = static_cast<BYTE>(kAlphabet[std::rand() % 62]);
        dev->SetRawSalt(raw, 8);
    }
}

void MainWindowDriver::FirstRequest(CMSGCmdBlk* blk) {
    ovDevice* dev = blk->m_pDevice;
    switch (blk->m_nCmdBlk) {
    case CMD_SN: return Queue(blk, REQ_GET, 4, {41}, true);
    case CMD_EXPLICITSAVE: return Queue(blk, REQ_SET, 4, {34}, true);
    case CMD_CHANGEPWD: return Queue(blk, REQ_SET, 4, {23}, true);
    case CMD_REBOOT: return Queue(blk, REQ_SET, 4, {26}, true);
    case CMD_FWUPGRADE: {
        // Remembers which upgrade information state 4 has to read: the second kind if TLV 30 is
        // supported, else the first.
        dev->SetFwInfo2(dev->IsSupport(30) ? 1 : 0);
        OdpTypeList list;
        if (dev->IsSupport(29)) list.push_back(29);
        if (dev->IsSupport(30)) list.push_back(30);
        return Queue(blk, REQ_QUERY, 4, list, true);
    }
    default: delete blk;
    }
}

// The reply handlers of the operations, in the common shape: BEGIN, the password-security and
// salt queries, the operation's requests, the result.
void MainWindowDriver::OnOperation(CMSGCmdBlk* blk) {
    if (!blk) return;
    ovDevice* dev = blk->m_pDevice;
    const int cmd = blk->m_nCmdBlk;
    switch (blk->m_uState) {
    case 1:
        dev->SetBusy();
        dev->ClearLiveness();
        dev->SetPwdSecurity(kPwdSecurityUnknown);
        if (dev->IsSupport(43)) return Queue(blk, REQ_QUERY, 2, {43}, false);
        blk->m_uState = 3;
        [[fallthrough]];
    case 2:
    case 3:
        // State 3 is reached as the answer to the salt query, or straight from state 1 when TLV 43
        // is not supported. A password change in mode 4 runs 1, 2 (query 43), 3 (query 44), 4 (set
        // 23); in mode 0 an operation goes from 2 to 4 without touching a salt.
        if (blk->m_uState == 2) {
            DWORD mode = ovDigest::SecurityMode(dev->GetPwdSecurity() & 0xFF);
            if (cmd == CMD_CHANGEPWD && mode == 1) {
                dev->SetCmdState(CMDSTATE_ERROR);
                return Finish(blk);
            }
            if (mode != 0) {
                // Without TLV 44 the salt cannot be queried, so the operation ends with the
                // command state as it stands.
                if (!dev->IsSupport(44)) return Finish(blk);
                return Queue(blk, REQ_QUERY, 3, {44}, false);
            }
        } else if (cmd == CMD_CHANGEPWD) {
            ChangePwdSalt(dev);
        } else {
            UpdateDeviceSalt(*dev);
        }
        return FirstRequest(blk);
    default: break;
    }
    const UINT state = blk->m_uState;
    switch (cmd) {
    case CMD_CHANGEPWD:
        // Only a confirmed set replaces the stored password and salts; after a failure the old
        // ones remain.
        if (state == 4 && dev->GetCmdState() == CMDSTATE_DONE) {
            dev->SetPassword(dev->GetNewPassword());
            dev->SetSalt(dev->GetNewSalt());
            auto raw = dev->GetRawSalt();
            dev->SetSaltBuffer(raw.data(), 8);
        }
        return Finish(blk);
    case CMD_REBOOT:
        // Polls TLV 3 in state 5 again and again; the operation ends when the block comes back in
        // another state.
        if (state == 4 || state == 5) return Queue(blk, REQ_QUERY, 5, {3}, false);
        return Finish(blk);
    case CMD_FWUPGRADE:
        if (state == 4) {
            std::wstring info = dev->GetFwInfo2() ? dev->GetFwUpgradeInfo2() : dev->GetFwUpgradeInfo1();
            UpgradeSource* src = dev->GetUpgradeSource();
            ParseUpgradeSource(info, src, 1);
            std::wstring file;
            {
                std::lock_guard lock(m_lock);
                file = m_fwFiles[dev];
            }
            if (src->method == 2) {
                // The first octet sits in the lowest byte: 0x0A01A8C0 gives 192.168.1.10.
                src->host = text::FromUtf8(std::to_string(dev->GetIPv4Address() & 0xFF) + "." +
                                           std::to_string((dev->GetIPv4Address() >> 8) & 0xFF) + "." +
                                           std::to_string((dev->GetIPv4Address() >> 16) & 0xFF) + "." +
                                           std::to_string(dev->GetIPv4Address() >> 24));
                // The tick count keeps the copies of separate attempts apart. copy_file throws if
                // the source file is missing.
                std::wstring copy = DataFolder() + L"/" + src->file + L"-" + std::to_wstring(GetTickCount());
                std::filesystem::copy_file(text::ToUtf8(DataFolder() + L"/" + file), text::ToUtf8(copy),
                                           std::filesystem::copy_options::overwrite_existing);
                dev->SetFwFile(copy);
                return Queue(blk, REQ_SET, 5, {32}, true);
            }
            // The other methods name the file by a TFTP URL on the current adapter's address and
            // set TLV 31 as well as 32.
            dev->SetFwFile(L"tftp://" + AppEnv()->GetCurrentAdapter()->m_strIPAddress + L"/" + file);
            return Queue(blk, REQ_SET, 5, {32, 31}, true);
        }
        // The same polling as for the reboot, one state later, because state 5 is the set here.
        if (state == 5 || state == 6) return Queue(blk, REQ_QUERY, 6, {3}, false);
        return Finish(blk);
    default: return Finish(blk); // the result states of the get and the save
    }
}
