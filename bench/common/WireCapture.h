#pragma once
// Every ODP frame on an interface with its capture time, recorded on a thread of its own, for
// telling the simulator's share of a run from the core's.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <pcap/pcap.h>
#include <string>
#include <thread>
#include <vector>

struct WireFrame {
    double ms;          // capture time, milliseconds on the capture's own clock
    bool fromPc;        // sent by the PC's end of the link
    std::uint16_t code; // the PDU code
};

class WireCapture {
  public:
    WireCapture(const std::string& iface, const std::uint8_t pcMac[6]);
    ~WireCapture();
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;

    bool Ok() const { return m_handle != nullptr; }
    // The frames captured so far, and forgets them.
    std::vector<WireFrame> Take();

  private:
    void Loop();

    pcap_t* m_handle = nullptr;
    std::array<std::uint8_t, 6> m_pcMac{};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<WireFrame> m_frames;
    std::thread m_thread;
};

// Sum over the PC's requests of the time until the next frame from the devices: the devices'
// turnaround with the link, when requests are answered one at a time.
double Turnaround(const std::vector<WireFrame>& frames);
