/*
 * Records the frames of one EtherType with libpcap and works out how long the devices take to
 * answer. The constructor opens the capture and starts the thread only if each step succeeds; Ok
 * tells which. Loop appends frames under m_lock, Take removes them, and Turnaround evaluates the
 * list.
 */
#include "bench/common/WireCapture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int kEthHeader = 14;

} // namespace

WireCapture::WireCapture(const std::string& iface, const std::uint8_t pcMac[6]) {
    std::copy(pcMac, pcMac + 6, m_pcMac.begin());
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* h = pcap_create(iface.c_str(), err);
    bpf_program code{};
    // Snapshot length, timeout and immediate mode must be set before activation, the filter
    // compiled after it. Activation may return a positive warning, hence the test for >= 0.
    bool ok = h && pcap_set_snaplen(h, 64) == 0 && pcap_set_timeout(h, 100) == 0 &&
              pcap_set_immediate_mode(h, 1) == 0 && pcap_activate(h) >= 0 &&
              pcap_compile(h, &code, "ether proto 0xc1c1", 1, PCAP_NETMASK_UNKNOWN) == 0;
    if (ok) {
        ok = pcap_setfilter(h, &code) == 0;
        pcap_freecode(&code);
    }
    if (!ok) {
        if (h)
            pcap_close(h);
        return;
    }
    // Set before the thread starts, because Loop reads it.
    m_handle = h;
    m_thread = std::thread([this] { Loop(); });
}

WireCapture::~WireCapture() {
    if (!m_handle)
        return;
    m_stop = true;
    pcap_breakloop(m_handle);
    // The handle may be closed only after the join, as Loop may still be reading from it.
    m_thread.join();
    pcap_close(m_handle);
}

void WireCapture::Loop() {
    while (!m_stop) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        int rc = pcap_next_ex(m_handle, &header, &data);
        if (rc < 0)
            break;
        // A result of 0 is a timeout without a packet, so header must not be read then.
        if (rc == 0 || header->caplen < kEthHeader + 4)
            continue;
        WireFrame f;
        f.ms = static_cast<double>(header->ts.tv_sec) * 1000.0 +
               static_cast<double>(header->ts.tv_usec) / 1000.0;
        f.fromPc = std::memcmp(data + 6, m_pcMac.data(), 6) == 0;
        // The code is big-endian at bytes 16 and 17: 01 02 gives 0x0102.
        f.code = static_cast<std::uint16_t>((data[kEthHeader + 2] << 8) | data[kEthHeader + 3]);
        std::lock_guard guard(m_lock);
        m_frames.push_back(f);
    }
}

std::vector<WireFrame> WireCapture::Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_frames, {});
}

// Requests at 10 and 20 answered at 12 and 25 give 2 + 5 = 7. An unanswered request adds nothing;
// overlapping ones each count their full wait.
double Turnaround(const std::vector<WireFrame>& frames) {
    double sum = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].fromPc)
            continue;
        auto reply = std::find_if(frames.begin() + static_cast<long>(i) + 1, frames.end(),
                                  [](const WireFrame& f) { return !f.fromPc; });
        if (reply != frames.end())
            sum += reply->ms - frames[i].ms;
    }
    return sum;
}
