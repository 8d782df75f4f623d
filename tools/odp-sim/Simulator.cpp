/*
 * Puts a set of simulated devices on one network interface from one poll loop. Open has to succeed
 * before Run: it claims the raw socket, starts the FTP servers and writes the first state files.
 * Run then turns frames, finished downloads, uploads, signals and due timers into calls on the
 * devices. A device answers a request with an Outcome, which OnOdp carries out as a frame, a
 * reboot, a download or a state write. Late answers and reboots are queued as timers instead of
 * being waited for, so one slow device does not hold up the others.
 */
#include "tools/odp-sim/Simulator.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace odpsim {
namespace {

constexpr std::uint16_t kArp = 0x0806;
constexpr auto kReplyBeforeReboot = std::chrono::milliseconds(200);

std::string FileName(const Mac& mac) { return MacText(mac, '-'); }

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old content or the new, not a half-written file. The stream is closed before it is
// tested because buffered data may fail to reach the disk only then.
bool WriteAtomically(const std::string& path, const void* data, size_t n) {
    const std::string tmp = path + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    out.close();
    return out && std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

Simulator::Simulator(const SimOptions& options, const SiteValues& site, const std::vector<DeviceSpec>& devices)
    : m_options(options), m_site(site) {
    const auto now = Clock::now();
    // Each device has its own heap object, so the pointers in m_byMac and the references held by
    // queued timers stay valid when the vector grows.
    for (const DeviceSpec& spec : devices) m_devices.push_back(std::make_unique<SimDevice>(spec, site, now));
}

// Both descriptors start at -1, so this also cleans up after an Open that gave up halfway.
Simulator::~Simulator() {
    m_ftp.clear();
    if (m_inotify >= 0) close(m_inotify);
    if (m_sock >= 0) close(m_sock);
}

// Indexes count from 1 and follow the order of the constructor's list, so index 3 is m_devices[2].
// Anything outside that range gives null.
SimDevice* Simulator::ByIndex(int index) {
    return index >= 1 && index <= static_cast<int>(m_devices.size()) ? m_devices[static_cast<size_t>(index - 1)].get()
                                                                      : nullptr;
}

bool Simulator::Open(std::string* why) {
    for (auto& dev : m_devices) {
        // Unicast requests are dispatched by destination MAC, so two devices cannot share one.
        if (!m_byMac.emplace(dev->Address(), dev.get()).second)
            return *why = "two devices with the MAC " + MacText(dev->Address()), false;
    }
    m_ifindex = static_cast<int>(if_nametoindex(m_options.iface.c_str()));
    if (!m_ifindex) return *why = "no interface " + m_options.iface, false;
    // ETH_P_ALL lets one socket receive both ARP and ODP frames; it also delivers everything else
    // on the wire, which OnFrame drops by EtherType.
    m_sock = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_sock < 0) return *why = std::string("raw socket: ") + std::strerror(errno), false;
    sockaddr_ll addr{};
    addr.sll_family = AF_PACKET;
    addr.sll_protocol = htons(ETH_P_ALL);
    addr.sll_ifindex = m_ifindex;
    if (bind(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return *why = std::string("bind: ") + std::strerror(errno), false;
    // The devices' MACs are not the interface's own, so without promiscuous mode the adapter could
    // filter out unicast requests to them.
    packet_mreq mr{};
    mr.mr_ifindex = m_ifindex;
    mr.mr_type = PACKET_MR_PROMISC;
    if (setsockopt(m_sock, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof mr) != 0)
        return *why = std::string("promiscuous mode: ") + std::strerror(errno), false;
    // 4 MiB each way for bursts, such as every device answering one discovery. The results are
    // ignored because the simulator also works with smaller buffers.
    int buf = 4 << 20;
    setsockopt(m_sock, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    setsockopt(m_sock, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);

    m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    for (auto& dev : m_devices) {
        if (!dev->Spec().ftp) continue;
        if (m_options.stateDir.empty()) return *why = "FTP devices need --state-dir", false;
        auto server = std::make_unique<FtpServer>();
        const std::string work = m_options.stateDir + "/ftp-" + FileName(dev->Address());
        const DeviceSpec& spec = dev->Spec();
        if (!server->Start(work, spec.ftpAddress, spec.ftpPort, spec.ftpFolder, why)) return false;
        for (const std::string& folder : server->UploadDirs()) {
            const std::string path = server->Root() + "/" + folder;
            // Both events mean a complete file: one closed after writing, or one renamed into the
            // folder. The watch descriptor later leads OnUpload back to the device and folder.
            const int wd = inotify_add_watch(m_inotify, path.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
            if (wd >= 0) m_uploadWatch[wd] = {dev->Index(), folder};
        }
        m_ftp[dev->Index()] = std::move(server);
    }
    // Comes before the ready file, so whoever waits for that file finds the state files written
    // and the FTP passwords set.
    WriteAllStates();
    if (!m_options.stateDir.empty()) {
        const std::string pid = std::to_string(getpid()) + "\n";
        WriteAtomically(m_options.stateDir + "/ready", pid.data(), pid.size());
    }
    std::cerr << "[odp-sim] " << m_devices.size() << " devices on " << m_options.iface << "\n";
    return true;
}

// Timers with the same due time run in the order they were added, as a multimap keeps equal keys
// in insertion order.
void Simulator::After(Clock::time_point when, std::function<void()> fn) { m_timers.emplace(when, std::move(fn)); }

void Simulator::Send(const Bytes& frame) {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_ifindex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    if (sendto(m_sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        std::cerr << "[odp-sim] send failed: " << std::strerror(errno) << "\n";
}

// Also hands the FTP server its password, so it must run after each password change. A password
// fixed in the spec wins over the device's own; when the device keeps only a token, the server
// gets an empty text and false.
void Simulator::WriteState(const SimDevice& dev) {
    auto ftp = m_ftp.find(dev.Index());
    if (ftp != m_ftp.end()) {
        const auto pw = dev.Spec().ftpPassword ? dev.Spec().ftpPassword : dev.Password();
        ftp->second->SetPassword(pw.value_or(""), pw.has_value());
    }
    if (m_options.stateDir.empty()) return;
    const std::string text = dev.StateText(Clock::now());
    WriteAtomically(m_options.stateDir + "/" + FileName(dev.Address()) + ".state", text.data(), text.size());
}

void Simulator::WriteAllStates() {
    for (auto& dev : m_devices) WriteState(*dev);
}

// Works in two timed steps. With rebootMs 3000, a request at 0 ms takes the device down at about
// 200 ms and boots it at about 3200 ms. The state file is written at both steps.
void Simulator::Reboot(SimDevice& dev, Clock::time_point now) {
    After(now + kReplyBeforeReboot, [this, &dev] {
        const auto down = Clock::now();
        dev.GoDown(down + std::chrono::milliseconds(dev.Spec().rebootMs));
        WriteState(dev);
        After(down + std::chrono::milliseconds(dev.Spec().rebootMs), [this, &dev] {
            dev.Boot(Clock::now());
            WriteState(dev);
        });
    });
}

void Simulator::OnOdp(SimDevice& dev, const Mac& from, const Pdu& pdu, const Bytes& raw, Clock::time_point now) {
    SimDevice::Outcome out = dev.Handle(pdu, raw, now);
    if (out.reply) {
        Bytes frame = BuildFrame(from, dev.Spec().sender.value_or(dev.Address()), *out.reply);
        // The limit counts the Ethernet header too: 40 leaves 14 header bytes and 26 of the PDU. A
        // limit at or above the frame's size changes nothing.
        if (out.cutFrameTo > 0 && static_cast<size_t>(out.cutFrameTo) < frame.size())
            frame.resize(static_cast<size_t>(out.cutFrameTo));
        if (out.delayMs > 0)
            After(now + std::chrono::milliseconds(out.delayMs), [this, frame] { Send(frame); });
        else
            Send(frame);
    }
    if (out.reboot) Reboot(dev, now);
    if (!out.fetchUrl.empty()) {
        std::cerr << "[odp-sim] " << dev.Tag() << ": fetching firmware from " << out.fetchUrl << "\n";
        // The sign of the index carries the wish to reboot afterwards: device 3 is passed as -3
        // for a reboot and as 3 without. OnFetched undoes this, which works only because no index
        // is 0.
        m_fetcher.Start(dev.Index() * (out.rebootAfterUpgrade ? -1 : 1), out.fetchUrl);
    }
    if (out.changed) WriteState(dev);
}

void Simulator::OnFrame(const std::uint8_t* frame, size_t n, Clock::time_point now) {
    if (n < kEthHeader) return;
    const std::uint16_t type = static_cast<std::uint16_t>(frame[12] << 8 | frame[13]);
    if (type == kArp) return OnArp(frame, n, now);
    if (type != kEtherType) return;
    Mac dst, src;
    std::copy(frame, frame + 6, dst.begin());
    std::copy(frame + 6, frame + 12, src.begin());
    // A frame bearing a simulated device's address as its source is not a request, so devices do
    // not answer each other.
    if (m_byMac.count(src)) return;
    size_t used = 0;
    std::string why;
    auto pdu = ParsePdu(frame + kEthHeader, n - kEthHeader, &used, &why);
    if (!pdu) {
        std::cerr << "[odp-sim] malformed ODP frame from " << MacText(src) << " dropped: " << why << "\n";
        return;
    }
    // Ethernet padding may follow the End TLV. The authenticator is checked over the PDU alone, so
    // only the bytes the parser used are kept.
    const Bytes raw(frame + kEthHeader, frame + kEthHeader + used);
    // Discovery is accepted only at the group address, where each device that is up answers it;
    // all other requests are accepted only at a device's own address.
    if (dst == m_site.groupAddress) {
        if (pdu->code != kDiscoveryRequest) return;
        for (auto& dev : m_devices)
            if (!dev->IsDown(now)) OnOdp(*dev, src, *pdu, raw, now);
        return;
    }
    auto it = m_byMac.find(dst);
    if (it == m_byMac.end() || it->second->IsDown(now) || pdu->code == kDiscoveryRequest) return;
    OnOdp(*it->second, src, *pdu, raw, now);
}

void Simulator::OnArp(const std::uint8_t* frame, size_t n, Clock::time_point now) {
    const std::uint8_t* a = frame + kEthHeader;
    // Accepts only an Ethernet/IPv4 ARP request: hardware type 1, protocol 0x0800, address lengths
    // 6 and 4, operation 1. The sender's MAC and IPv4 start at a + 8, the wanted IPv4 at a + 24.
    if (n < kEthHeader + 28 || a[0] != 0 || a[1] != 1 || a[2] != 8 || a[3] != 0 || a[4] != 6 || a[5] != 4 ||
        a[6] != 0 || a[7] != 1)
        return;
    const Bytes target(a + 24, a + 28);
    for (auto& dev : m_devices) {
        if (dev->IsDown(now) || dev->Ipv4() != target || dev->Spec().fault.kind == "silent") continue;
        const std::uint8_t* mac = dev->Address().data();
        // The header and ARP body take 14 + 28 = 42 bytes; the zeros after them fill the frame to
        // Ethernet's 60-byte minimum.
        Bytes reply(60, 0);
        std::memcpy(reply.data(), a + 8, 6); // to the asker
        std::memcpy(reply.data() + 6, mac, 6);
        const std::uint8_t head[10] = {0x08, 0x06, 0, 1, 8, 0, 6, 4, 0, 2};
        std::memcpy(reply.data() + 12, head, sizeof head);
        std::memcpy(reply.data() + 22, mac, 6);
        std::memcpy(reply.data() + 28, target.data(), 4);
        std::memcpy(reply.data() + 32, a + 8, 10); // the asker's MAC and IPv4
        Send(reply);
    }
}

void Simulator::OnFetched() {
    for (auto& r : m_fetcher.TakeDone()) {
        SimDevice* dev = ByIndex(std::abs(r.device));
        if (!dev) continue;
        // A failed download is only recorded; the device stays up even if a reboot was to follow.
        if (!r.ok) {
            dev->FirmwareFailed(r.url, r.error);
        } else {
            dev->StoreFirmware(r.url, r.image);
            if (!m_options.stateDir.empty())
                WriteAtomically(m_options.stateDir + "/" + FileName(dev->Address()) + ".fw", r.image.data(), r.image.size());
            if (r.device < 0) Reboot(*dev, Clock::now());
        }
        WriteState(*dev);
    }
}

void Simulator::OnUpload(int wd, const std::string& name) {
    auto it = m_uploadWatch.find(wd);
    SimDevice* dev = it == m_uploadWatch.end() ? nullptr : ByIndex(it->second.device);
    if (!dev || name.empty() || name[0] == '.') return; // the server's temporary files
    const std::string file = it->second.folder + name;
    std::ifstream in(m_ftp[dev->Index()]->Root() + "/" + file, std::ios::binary);
    const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cerr << "[odp-sim] " << dev->Tag() << ": FTP upload of " << file << " complete\n";
    // Read before StoreFirmware, so the decision rests on what the device was waiting for when the
    // file arrived. An upload it was not waiting for is stored without a reboot.
    const bool reboot = dev->AwaitsUpload();
    dev->StoreFirmware("ftp:" + file, image);
    if (!m_options.stateDir.empty())
        WriteAtomically(m_options.stateDir + "/" + FileName(dev->Address()) + ".fw", image.data(), image.size());
    if (reboot) Reboot(*dev, Clock::now());
    WriteState(*dev);
}

int Simulator::Run() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGUSR1);
    // The signals must be blocked, or their default action would end the process before signalfd
    // could report them.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sigfd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    std::vector<std::uint8_t> frame(65536);
    for (;;) {
        auto now = Clock::now();
        while (!m_timers.empty() && m_timers.begin()->first <= now) {
            // The entry is moved out and erased before the call because the function may add
            // timers itself, as Reboot's first step does.
            auto fn = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
            fn();
            now = Clock::now();
        }
        int timeout = -1;
        // The cast drops fractions, so 1 ms is added: 2.7 ms left gives 3, not 2. Otherwise the
        // loop would wake early and spin with a timeout of 0. With no timers, -1 waits for a
        // descriptor.
        if (!m_timers.empty())
            timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_timers.begin()->first - now).count() + 1);
        pollfd fds[4] = {{m_sock, POLLIN, 0}, {sigfd, POLLIN, 0}, {m_fetcher.WakeFd(), POLLIN, 0}, {m_inotify, POLLIN, 0}};
        if (poll(fds, 4, timeout) < 0 && errno != EINTR) {
            std::cerr << "[odp-sim] poll: " << std::strerror(errno) << "\n";
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo si{};
            while (read(sigfd, &si, sizeof si) == sizeof si) {
                if (si.ssi_signo == SIGUSR1) {
                    WriteAllStates();
                    std::cerr << "[odp-sim] state written\n";
                } else {
                    std::cerr << "[odp-sim] stopping\n";
                    close(sigfd);
                    return 0;
                }
            }
        }
        if (fds[0].revents & POLLIN) {
            // At most 512 frames a pass, so heavy traffic cannot starve timers and signals; what
            // remains queued makes the next poll return at once.
            for (int i = 0; i < 512; ++i) {
                sockaddr_ll from{};
                socklen_t len = sizeof from;
                ssize_t n = recvfrom(m_sock, frame.data(), frame.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) break;
                // The socket also sees frames this host sends through the interface. They are
                // skipped, so a requester has to be on the other side of it.
                if (from.sll_pkttype == PACKET_OUTGOING) continue;
                OnFrame(frame.data(), static_cast<size_t>(n), Clock::now());
            }
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            std::cerr << "[odp-sim] interface " << m_options.iface << " lost\n";
            close(sigfd);
            return 1;
        }
        if (fds[2].revents & POLLIN) OnFetched();
        if (fds[3].revents & POLLIN) {
            alignas(inotify_event) char buf[4096];
            ssize_t n;
            while ((n = read(m_inotify, buf, sizeof buf)) > 0) {
                // One read may return several events of different lengths. The name's padding is
                // counted in len, so the step to the next event is the fixed part plus len.
                for (char* p = buf; p < buf + n;) {
                    auto* ev = reinterpret_cast<inotify_event*>(p);
                    OnUpload(ev->wd, ev->len ? ev->name : "");
                    p += sizeof(inotify_event) + ev->len;
                }
            }
        }
    }
}

} // namespace odpsim
