#pragma once
// The far end of a test link, opened raw: frames the code under test sends are read here, and
// frames written here reach it.
#include <pcap/pcap.h>
#include <string>
#include <vector>

class RawLink {
public:
    explicit RawLink(const std::string& dev) {
        char err[PCAP_ERRBUF_SIZE] = {};
        m_h = pcap_create(dev.c_str(), err);
        if (m_h && (pcap_set_snaplen(m_h, 2048) != 0 || pcap_set_timeout(m_h, 100) != 0 ||
                    pcap_set_immediate_mode(m_h, 1) != 0 || pcap_activate(m_h) < 0)) {
            pcap_close(m_h);
            m_h = nullptr;
        }
    }
    ~RawLink() {
        if (m_h) pcap_close(m_h);
    }
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;

    bool Ok() const { return m_h != nullptr; }
    bool Send(const std::vector<unsigned char>& frame) {
        return pcap_sendpacket(m_h, frame.data(), static_cast<int>(frame.size())) == 0;
    }
    // The next frame of EtherType 0xC1C1 within about `tries` read time-outs; empty when none.
    std::vector<unsigned char> NextOdp(int tries = 20) {
        for (int i = 0; i < tries; ++i) {
            pcap_pkthdr* hdr = nullptr;
            const u_char* data = nullptr;
            if (pcap_next_ex(m_h, &hdr, &data) == 1 && hdr->caplen >= 14 && data[12] == 0xC1 && data[13] == 0xC1)
                return {data, data + hdr->caplen};
        }
        return {};
    }

private:
    pcap_t* m_h = nullptr;
};
