#pragma once
// One-process pipeline for tests: the real controller, factory, tasks and device records, a
// fake engine that builds each request with the ODP module and hands the frame to a scripted
// device, whose answers go back through the dispatch path; a window that records replies.
#include "core/device/IFrameSink.h"
#include "core/protocol/odp_tlv.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/IEThInterface.h"
#include "core/runtime/ovAppCore.h"
#include "platform/win32/MessageWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class ovController;
class ovCoreFactory;
class ovDevice;

using Mac = std::array<BYTE, 6>;

// Window that records every posted message; reply blocks left in it are deleted with it.
class RecordingWindow : public MessageWindow {
  public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    ~RecordingWindow() override;
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }

    // Removes and returns the first reply block posted with msg that satisfies pred, waiting
    // for it (null when none comes).
    CMSGCmdBlk* TakeBlock(UINT msg, const std::function<bool(const CMSGCmdBlk*)>& pred = nullptr,
                          int waitMs = 20000);
    // Reply blocks with msg posted so far (not taken).
    int CountBlocks(UINT msg);
    void Refuse(bool refuse) { m_refuse = refuse; }

  private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::vector<Message> m_messages;
    std::atomic<bool> m_refuse{false};
};

// What a scripted device sees of a request and what it answers.
struct OdpRequest {
    WORD code = 0;
    DWORD transId = 0;
    Mac dest{};
    std::vector<BYTE> types;
};

struct OdpReply {
    WORD code = 0;
    Mac sender{};
    Mac frameSource{}; // Ethernet source; the sender when left zero
    DWORD transId = 0;
    std::vector<std::pair<BYTE, std::vector<BYTE>>> tlvs;
    // The device's own key for a signed reply; empty: the key the PC's record gives now.
    std::string key;
};

std::vector<BYTE> Text(const char* text);
std::vector<BYTE> U16(WORD v);

// Builds the frame of a reply (signed when its code asks for it).
std::vector<BYTE> BuildReplyFrame(const OdpReply& reply);

// The wire: captures every frame the device records send and answers it with the script.
class ScriptedWire : public IFrameSink {
  public:
    using Script = std::function<std::vector<OdpReply>(const OdpRequest&)>;

    explicit ScriptedWire(ovCoreFactory* factory) : m_pFactory(factory) {}
    bool GetOwnMac(BYTE mac[6]) override;
    bool SendFrame(const BYTE* frame, DWORD length) override;

    void SetScript(Script script);
    // Deferred: answers are kept until FlushDeferred and signed then, with the credential the
    // device record has at that moment (as a device answers after the request has left).
    void SetDeferred(bool deferred) { m_bDeferred = deferred; }
    // Waits until an answer is kept, then delivers every kept answer.
    void FlushDeferred(ovDevice* device);
    // Hands a frame to the dispatch path as the engine's dispatchers do.
    void Deliver(const std::vector<BYTE>& frame);
    int SentCount() const { return m_nSent; }
    std::vector<OdpRequest> Requests();

  private:
    ovCoreFactory* m_pFactory;
    std::mutex m_lock;
    Script m_script;
    std::vector<OdpRequest> m_requests;
    std::atomic<int> m_nSent{0};
    std::atomic<bool> m_bDeferred{false};
    std::vector<OdpReply> m_deferred;
};

// The engine's four commands, built on the ODP module as the packet engine builds them.
class FakeEngine : public IEThInterface {
  public:
    int Execute(int kind, const OdpTypeList& types, ovDevice* device) override;
    // Real time each send takes after the frame left (a slow adapter).
    void SetSendDelay(int ms) { m_nSendDelayMs = ms; }

  private:
    int Build(int kind, const OdpTypeList& types, ovDevice* device);
    std::atomic<int> m_nSendDelayMs{0};
};

class PipelineTest : public ::testing::Test {
  protected:
    static constexpr DWORD kPoolSize = 16;

    void SetUp() override;
    void TearDown() override;

    // Moves the tick clock forward (time-outs fire, nobody waits for real).
    void Advance(DWORD ms) { m_skew += ms; }
    // Moves the clock on by step until the block comes (tasks started late still time out).
    CMSGCmdBlk* AdvanceUntil(UINT msg, DWORD step,
                             const std::function<bool(const CMSGCmdBlk*)>& pred = nullptr);
    ovDevice* AddDevice(const Mac& mac);
    ovDevice* AddPseudoDevice();
    CMSGCmdBlk* NewBlock(int cmd, int kind, UINT state, ovDevice* device, OdpTypeList types, UINT msg);
    // Queues the block; the test fails when the controller refuses it.
    void Queue(CMSGCmdBlk* block);
    // Stops controller and factory as the application does, then releases them.
    void StopCore();

    std::string m_configPath;
    std::atomic<std::uint64_t> m_skew{0};
    ovAppCore m_app;
    RecordingWindow m_window;
    FakeEngine m_engine;
    ovCoreFactory* m_pFactory = nullptr;
    ovController* m_pController = nullptr;
    std::unique_ptr<ScriptedWire> m_pWire;
};
