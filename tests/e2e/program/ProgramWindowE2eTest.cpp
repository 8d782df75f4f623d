// The built program on an X server of its own (Xvfb) against the demo's devices (the simulator
// with tools/odp-sim/demo.ini on a veth pair of the test's own): the first start's initial setup
// is closed, the scan lists the devices, the screen is saved, and the close box ends the program
// in order. Needs root (network namespaces) and Xvfb.
#include "platform/win32/TextCodec.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/fixtures/program/BuiltProgram.h"
#include "tests/fixtures/x11/XServer.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Both the simulator and the program are given this one file, so they work with the same group
// address, keys and token constant. The address's first byte, 03, has its lowest bit set, which
// makes it a multicast address.
constexpr char kConf[] = "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                         "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                         "TokenConstant=XVFB1\nFactoryPassword=8047\n";
// The models of the demo's twelve devices.
const char* const kModels[] = {"OSW-2400", "OAP-1200", "OAP-3600", "OAP-2400", "OAC-0100", "OSW-0800",
                               "OGW-0500", "ORT-0900", "OXX-0001", "OSW-4800", "OAC-0200"};
constexpr int kDemoDevices = 12;

// A file that cannot be opened gives an empty string, so a log that does not exist yet reads as
// one without entries.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls until done() holds; false after ms.
bool Eventually(const std::function<bool()>& done, int ms) {
    // Only the sleeps are counted, not the time done() takes, so the real wait can exceed ms. With
    // 10000 there are up to 200 checks, 50 ms apart.
    for (int waited = 0; waited < ms; waited += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, for a condition that came true during the final sleep; it also means done()
    // runs once even when ms is 0.
    return done();
}

// The test's view of the X server: the top-level windows by title, their close box, the screen.
class XClient {
public:
    explicit XClient(const std::string& display) : m_conn(xcb_connect(display.c_str(), nullptr)) {
        // xcb_connect returns an object even when it fails, so the error has to be asked for.
        // m_screen then stays null, which is what Ok() reports; the other methods need Ok() to be
        // true.
        if (xcb_connection_has_error(m_conn)) return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_protocols = Atom("WM_PROTOCOLS");
        m_delete = Atom("WM_DELETE_WINDOW");
        m_netName = Atom("_NET_WM_NAME");
        m_utf8 = Atom("UTF8_STRING");
    }
    // xcb wants this call for a failed connection too. Copying is deleted because two owners would
    // disconnect the same connection twice.
    ~XClient() { xcb_disconnect(m_conn); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Ok() const { return m_screen != nullptr; }

    // The shown top-level window of that title.
    std::optional<xcb_window_t> Find(const std::string& title) {
        // Lists the root's direct children only; a window manager that puts windows into frames of
        // its own would move them out of this list.
        auto* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_screen->root), nullptr);
        if (!tree) return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            if (Shown(children[i]) && Title(children[i]) == title) found = children[i];
        // children points into the reply, so it is freed only after the loop.
        std::free(tree);
        return found;
    }
    // What the window manager sends when the close box is clicked.
    void Close(xcb_window_t window) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_delete;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(m_conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // xcb buffers requests; without the flush the message could stay in this process while the
        // test waits for its effect.
        xcb_flush(m_conn);
    }
    QImage Screen() {
        const uint16_t w = m_screen->width_in_pixels, h = m_screen->height_in_pixels;
        auto* image = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, 0, 0, w, h, ~0u), nullptr);
        if (!image) return {};
        // The QImage constructor only wraps the reply's memory; copy() takes the pixels out before
        // the reply is freed. Format_RGB32 reads 4 bytes per pixel, so the screen's images must
        // have that layout.
        QImage shot = QImage(xcb_get_image_data(image), w, h, QImage::Format_RGB32).copy();
        std::free(image);
        return shot;
    }

private:
    xcb_atom_t Atom(const char* name) {
        // The 0 has the server create a name it does not know yet. This client connects before the
        // program starts, so it may be the first to use these names.
        auto* reply = xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    bool Shown(xcb_window_t window) {
        auto* attrs = xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
        // A window can vanish between the listing and this request; the missing reply then counts
        // as not shown.
        const bool shown = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        return shown;
    }
    std::string Title(xcb_window_t window) {
        // The length is in units of 4 bytes, so up to 1024 bytes of title are read. A window
        // without this property, or with another type of it, gives an empty title.
        auto* reply = xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, window, m_netName, m_utf8, 0, 256), nullptr);
        std::string title;
        if (reply) title.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return title;
    }

    xcb_connection_t* m_conn;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_protocols = XCB_ATOM_NONE, m_delete = XCB_ATOM_NONE, m_netName = XCB_ATOM_NONE, m_utf8 = XCB_ATOM_NONE;
};

void Save(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("TUL_TEST_ARTIFACTS");
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromUtf8(dir));
    image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

TEST(ProgramWindow, OnAnXServerTheDemoDevicesAreListedAndTheCloseBoxEndsTheProgram) {
    if (!testnet::EnterPrivateNetns()) GTEST_SKIP() << "needs root for network namespaces";
    XServer server;
    if (!server.Started()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server.Ready());
    XClient x(server.Display());
    ASSERT_TRUE(x.Ok());

    char tmpl[] = "/tmp/tul-xvfb-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string conf = (dir / "tul.conf").string();
    std::ofstream(conf) << kConf;
    // The program refuses a site file that other users can read or write, so the mode is narrowed
    // to 0600 before anything is started with it.
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir / "run");
    // This becomes XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
    fs::permissions(dir / "run", fs::perms::owner_all);
    e2e::PrepareProgramFolders(dir, TFTPD32_SVC, TFTPD32_MAP);
    int exitCode = -1;
    std::string log;
    {
        // Declared before the program and therefore destroyed after it: the devices outlast the
        // program, also when an ASSERT leaves the block early.
        e2e::DeviceSide devices(dir / "dev");
        ASSERT_TRUE(devices.Ok());
        ASSERT_TRUE(devices.StartSim(ODP_SIM, conf, kDemoDevices, ReadAll(TUL_DEMO_SCENARIO)));
        BuiltProgram program(TUL_PROGRAM, dir / "home", {"--adapter", e2e::kPcIf},
                             {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb", "TUL_CONFIG=" + conf,
                              "TUL_REGISTRY_ROOT=" + (dir / "registry").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string()});
        const fs::path logPath = dir / "home" / "tul.log";
        auto logged = [&](const std::string& what) {
            return text::ToUtf8(text::FromUtf16Le(ReadAll(logPath))).find(what) != std::string::npos;
        };

        // The first start asks for the adapter; closed without "Go", the scan runs on the chosen one.
        std::optional<xcb_window_t> setup;
        // The condition stores the window it finds, so setup holds the id to close once the wait
        // succeeds.
        ASSERT_TRUE(Eventually([&] { return (setup = x.Find("Initial Setup")).has_value(); }, 60000)) << "no initial setup";
        x.Close(*setup);
        // The dialog must be seen open first; otherwise the next wait, for its absence, would
        // succeed before the scan had even begun.
        ASSERT_TRUE(Eventually([&] { return x.Find("Discovery").has_value(); }, 30000)) << "no scan";
        // The scan dialog closes after its fourth request, about 21 s after it opened.
        ASSERT_TRUE(Eventually([&] { return !x.Find("Discovery").has_value(); }, 60000)) << "the scan did not end";
        // Looked up once, without polling, since the scan is over; EXPECT lets one run name every
        // missing model.
        for (const char* model : kModels) EXPECT_TRUE(logged(std::string("Device model = ") + model)) << model;
        // The list painted: two grabs in a row alike.
        QImage shot = x.Screen(), before;
        EXPECT_TRUE(Eventually([&] {
            before = shot;
            shot = x.Screen();
            // Two failed grabs are both null images and would compare equal, hence the null check.
            return !shot.isNull() && shot == before;
        }, 10000));
        Save(shot, "program_xvfb_list");

        std::optional<xcb_window_t> main = x.Find("Orvex Tullan Utility");
        ASSERT_TRUE(main.has_value());
        x.Close(*main);
        exitCode = program.Wait(60000);
        // Read after the wait for the program's end, so that the lines written while closing are
        // included.
        log = text::ToUtf8(text::FromUtf16Le(ReadAll(logPath)));
    }
    EXPECT_EQ(exitCode, 0);
    // The \r ties the match to the end of the value: a result of 10 would not pass for 1.
    EXPECT_NE(log.find("stop tftp server result = 1\r"), std::string::npos) << "closed in order:\n" << log;
    if (!std::getenv("TUL_E2E_KEEP")) fs::remove_all(dir);
}

} // namespace
