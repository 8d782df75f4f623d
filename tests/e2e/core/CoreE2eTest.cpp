// The core against simulated devices over real Ethernet frames: discovery, authenticated
// operations in every security mode, password changes, reboot and firmware upgrades, adapter
// loss, and the TFTP service. Needs root (network namespaces).
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEngine.h"
#include "core/runtime/ovEnv.h"
#include "core/base/ovLogger.h"
#include "core/runtime/ovMessages.h"
#include "core/base/ovSiteConfig.h"
#include "platform/iphlp/IpHelper.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/core/MainWindowDriver.h"
#include "tests/fixtures/site/SiteFile.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

using e2e::ReadAll;
using e2e::Sha256Hex;

// Every password the run uses: none of them may reach the log.
const char* const kPasswords[] = {"Factory-8047x", "Secret-mode0", "Secret-mode1", "Secret-mode2", "Secret-mode3",
                                  "Secret-mode4",  "Wrong-Guess9", "Changed-pw-0", "Changed-pw-2", "Changed-pw-3",
                                  "Changed-pw-4"};

// steady_clock never goes back and ignores changes of the system time, so the sources built on it
// hand the core a tick that only grows.
std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The MAC the simulator gives its device `index` (1-based) from the base 02:c1:00:00:00:00.
std::array<BYTE, 6> SimMac(int index, BYTE second = 0xc1) {
    // The index fills the last two bytes, high byte first: 250 gives 02:c1:00:00:00:fa, 256 would
    // give 02:c1:00:00:01:00.
    return {0x02, second, 0, 0, static_cast<BYTE>(index >> 8), static_cast<BYTE>(index)};
}

// What the password prompt writes into a device: the typed text as current and new password.
void TypePassword(ovDevice* d, const std::string& password) {
    // Both fields get the same text, so this is for commands that leave the password as it is. The
    // password change test sets the two separately.
    d->SetPassword(text::FromUtf8(password));
    d->SetNewPassword(text::FromUtf8(password));
}

// Stands in for the stored adapter choice. The fixed name is that of the veth end in the test's
// own namespace (kPcIf), so ovEnv opens that link; a new choice is discarded, which keeps each
// test starting from the same adapter.
class SavedAdapter : public IAdapterSetting {
public:
    std::wstring GetAdapter() override { return L"tulp"; }
    void SetAdapter(const std::wstring&) override {}
};

class CoreE2e : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture. The namespace comes first, since links and sockets
    // made later belong to it. A failure is only noted in s_ok here; SetUp turns it into a skip of
    // each test.
    static void SetUpTestSuite() {
        s_ok = testnet::EnterPrivateNetns();
        char tmpl[] = "/tmp/tul-e2e-XXXXXX";
        // mkdtemp creates the folder for its owner alone. The next line adds the execute bit for
        // others, so that a process under another user can pass through to the files below without
        // listing the folder.
        s_dir = mkdtemp(tmpl);
        fs::permissions(s_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        s_conf = (s_dir / "tul.conf").string();
        testsite::Write(s_conf, "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                                "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                                "TokenConstant=E2E#5\nFactoryPassword=Factory-8047x\n");
        // The variable has to be set before the two reloads, or they would not see the file just
        // written.
        setenv("TUL_CONFIG", s_conf.c_str(), 1);
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
        e2e::PrepareProgramFolders(s_dir, TFTPD32_SVC, TFTPD32_MAP);
        s_logPath = s_dir / "tul.log";
        // One logger serves the whole suite, so the log collects the output of every test and the
        // last one can search all of it. SetUp lends it to each test's application object, and
        // TearDown takes it back before the suite deletes it.
        s_logger = new ovLogger(0x1, s_logPath.wstring(), ovLogger::kStampTime, 0xA00000);
        // Five times the real pace: the core's waits (5 s scan window, 10 s of reboot silence)
        // pass in a fifth of the time.
        const std::uint64_t base = RealMillis();
        // The reading starts at base and then gains five milliseconds for each real one: 2 s after
        // this line it is base + 10000. Only this process sees that pace; the simulator and the
        // sleeps in the tests run in real time.
        tick::SetSource([base] { return base + (RealMillis() - base) * 5; });
    }
    static void TearDownTestSuite() {
        tick::ResetSource();
        delete s_logger;
        s_logger = nullptr;
        if (!std::getenv("TUL_E2E_KEEP")) fs::remove_all(s_dir); // kept for a look after a failure
        else std::cerr << "e2e files kept in " << s_dir << "\n";
    }

    // After a skip the test body does not run, but TearDown still does. It copes with that because
    // StopCore returns without an environment and m_dev is then empty.
    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for network namespaces";
        m_app.SetLogger(s_logger);
        m_app.SetMainWnd(&m_driver);
        m_dev = std::make_unique<e2e::DeviceSide>(s_dir / "dev");
        ASSERT_TRUE(m_dev->Ok());
    }
    // The core stops first, while its link, window and logger still exist. Only then is the device
    // side removed, which deletes the link, and the two pointers are cleared.
    void TearDown() override {
        StopCore();
        m_dev.reset();
        m_app.SetMainWnd(nullptr);
        m_app.SetLogger(nullptr);
    }

    // A call while a simulator runs adds another one to it. A test that wants a different set of
    // devices has to call StopSim on m_dev first.
    bool StartSim(int count, const std::string& scenario = "", const std::vector<std::string>& extra = {}) {
        return m_dev->StartSim(ODP_SIM, s_conf, count, scenario, extra);
    }
    // Creates and wires the core as the application does at start-up.
    void StartCore() {
        // Environment, frame sink and core are set up in this order and taken down by StopCore in
        // the reverse one, so the core never runs without the environment it sends through.
        m_env = std::make_unique<ovEnv>(&m_setting);
        ASSERT_NE(m_env->GetCurrentAdapter(), nullptr);
        ASSERT_EQ(m_env->GetCurrentAdapter()->m_strDescription, L"tulp");
        m_app.SetEnv(m_env.get());
        ovDeviceServices::SetFrameSink(m_env.get());
        m_app.CreateCore();
    }
    // Stops and releases it as the application does when it closes.
    void StopCore() {
        // Makes a second call harmless: tests that run several rounds stop the core themselves,
        // and TearDown calls this again.
        if (!m_env) return;
        m_app.StopCore();
        m_app.ReleaseCore();
        ovDeviceServices::SetFrameSink(nullptr);
        m_app.SetEnv(nullptr);
        m_env.reset();
    }
    // The pointer comes from the current core's factory and must not be used after StopCore. Tests
    // with several rounds look the device up again in each.
    ovDevice* Device(const std::array<BYTE, 6>& mac) { return AppCoreFactory()->FindDeviceByMac(mac.data()); }
    // A device as the list shows it: found by the scan, then its information queried.
    ovDevice* Listed(const std::array<BYTE, 6>& mac) {
        // An unknown MAC gives null without a query, so callers check the result before they use
        // it.
        ovDevice* d = Device(mac);
        if (d) m_driver.Query(d, {4, 5, 7, 22, 24, 33});
        return d;
    }
    std::map<std::string, std::string> State(const std::array<BYTE, 6>& mac) { return m_dev->State(mac.data()); }
    fs::path DataFolder() const { return s_dir / "xdg" / "TUL"; }
    // A firmware image in the data folder, readable by the TFTP service; its bytes.
    std::string WriteImage() {
        // Eight bytes of header, then a pattern with a period of 251 bytes; the first value, at i
        // = 8, is 1048 % 251 = 44. As 251 is prime, the pattern does not line up with transfer
        // blocks of 512 bytes, so a lost, repeated or swapped neighbouring block changes the hash
        // that the upgrade tests compare.
        std::string image = std::string("ORVEX-FW") + std::string(200000, '\0');
        for (size_t i = 8; i < image.size(); ++i) image[i] = static_cast<char>((i * 131) % 251);
        std::ofstream(DataFolder() / "fw-image.bin", std::ios::binary) << image;
        fs::permissions(DataFolder() / "fw-image.bin", fs::perms::owner_read | fs::perms::owner_write |
                                                         fs::perms::group_read | fs::perms::others_read);
        return image;
    }

    static bool s_ok;
    static fs::path s_dir, s_logPath;
    static std::string s_conf;
    static ovLogger* s_logger;

    // Members are destroyed from the last to the first. m_env keeps its place after m_setting
    // because it is built with a pointer to it, and m_app is handed pointers to the members that
    // follow, which StopCore and TearDown clear in time.
    ovAppCore m_app;
    MainWindowDriver m_driver;
    SavedAdapter m_setting;
    std::unique_ptr<e2e::DeviceSide> m_dev;
    std::unique_ptr<ovEnv> m_env;
};
bool CoreE2e::s_ok = false;
fs::path CoreE2e::s_dir, CoreE2e::s_logPath;
std::string CoreE2e::s_conf;
ovLogger* CoreE2e::s_logger = nullptr;

// Five devices, one per security mode, each with its own password.
std::string ModesScenario(const char* passwordPrefix = "Secret-mode") {
    // Device numbers start at 1 and modes at 0, so mode 3 belongs to "[device 4]" with the
    // password Secret-mode3. The tests reach it as SimMac(mode + 1).
    std::string s;
    for (int mode = 0; mode <= 4; ++mode)
        s += "[device " + std::to_string(mode + 1) + "]\nmode = " + std::to_string(mode) + "\npassword = " +
             passwordPrefix + std::to_string(mode) + "\n";
    return s;
}

// One device, a few, and 250, the number the next test shows to be the limit. Each round has its
// own core and simulator.
TEST_F(CoreE2e, DiscoveryFindsEveryDevice) {
    for (int count : {1, 10, 250}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(StartSim(count));
        StartCore();
        // The driver lives through all rounds and its list keeps growing, so the round's own finds
        // are the difference: 1, then 10, then 250.
        const size_t before = m_driver.NewDevices().size();
        ASSERT_TRUE(m_driver.Scan());
        EXPECT_EQ(static_cast<int>(m_driver.NewDevices().size() - before), count);
        EXPECT_EQ(AppCoreFactory()->GetDeviceCount(), count + 1); // and the multicast pseudo-device
        // The first and the last device stand for the rest; with a count of 1 the same device is
        // checked twice.
        for (int i : {1, count}) {
            ovDevice* d = Device(SimMac(i));
            ASSERT_NE(d, nullptr) << i;
            m_driver.Query(d, {22});
            EXPECT_EQ(d->GetSystemName(), L"orvex-" + std::to_wstring(i));
        }
        StopCore();
        m_dev->StopSim();
    }
}

TEST_F(CoreE2e, TheDeviceAfterTheTwoHundredFiftiethIsNotKept) {
    ASSERT_TRUE(StartSim(250));
    // The second simulator brings the total to 251 devices. It needs another MAC base, or its
    // device would have the same address as the first one of the other simulator.
    ASSERT_TRUE(StartSim(1, "", {"--mac-base", "02:c2:00:00:00:00", "--ip-base", "192.0.2.254"}));
    StartCore();
    ASSERT_TRUE(m_driver.Scan());
    EXPECT_EQ(m_driver.NewDevices().size(), 250u);
    // 250 devices and the multicast pseudo-device. The numbers are checked, not which device was
    // left out, since the order of the replies is not fixed.
    EXPECT_EQ(AppCoreFactory()->GetDeviceCount(), 251);
}

TEST_F(CoreE2e, QueryGetAndSetInEverySecurityMode) {
    ASSERT_TRUE(StartSim(5, ModesScenario()));
    StartCore();
    ASSERT_TRUE(m_driver.Scan());
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        auto mac = SimMac(mode + 1);
        ovDevice* d = Device(mac);
        ASSERT_NE(d, nullptr);
        // Has to come before the commands below, which authenticate with the password stored in
        // the device object.
        TypePassword(d, "Secret-mode" + std::to_string(mode));
        m_driver.Query(d, {22, 24});
        EXPECT_EQ(d->GetLocation(), L"rack " + std::to_wstring(mode + 1));
        EXPECT_EQ(m_driver.Run(CMD_SN, d), CMDSTATE_DONE);
        // rfind with position 0 can match only at the start, so this tests the prefix and not the
        // number after it.
        EXPECT_EQ(d->GetSerialNumber().rfind(L"OVX", 0), 0u);
        EXPECT_EQ(m_driver.Run(CMD_EXPLICITSAVE, d), CMDSTATE_DONE);
        // The state file belongs to another process and may lag behind the reply, so the value is
        // polled. Once the save shows, the failure counter read next is from the same or a later
        // state.
        EXPECT_TRUE(m_dev->WaitState(mac.data(), "saves", "1"));
        EXPECT_EQ(State(mac)["auth_failures"], "0");
    }
}

TEST_F(CoreE2e, WrongPasswordIsAnAuthenticationMismatchAndChangesNothing) {
    ASSERT_TRUE(StartSim(5, ModesScenario()));
    StartCore();
    ASSERT_TRUE(m_driver.Scan());
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        auto mac = SimMac(mode + 1);
        ovDevice* d = Device(mac);
        ASSERT_NE(d, nullptr);
        TypePassword(d, "Wrong-Guess9");
        // One command that reads and one that writes, since a device could guard only one of the
        // two.
        EXPECT_EQ(m_driver.Run(CMD_SN, d), CMDSTATE_AUTH_ERROR);
        EXPECT_EQ(m_driver.Run(CMD_EXPLICITSAVE, d), CMDSTATE_AUTH_ERROR);
        // A missing state file gives an empty map, and its lookups give "", so the comparisons
        // with "0" below fail rather than pass unnoticed.
        auto st = State(mac);
        EXPECT_EQ(st["saves"], "0");
        EXPECT_EQ(st["sets_applied"], "0");
        EXPECT_EQ(st["password_sha256"], Sha256Hex("Secret-mode" + std::to_string(mode)));
    }
}

TEST_F(CoreE2e, PasswordChangeInEveryModeThatSupportsIt) {
    ASSERT_TRUE(StartSim(5, ModesScenario()));
    StartCore();
    ASSERT_TRUE(m_driver.Scan());
    // Mode 1 is left out here and has its own check after the loop.
    for (int mode : {0, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        auto mac = SimMac(mode + 1);
        ovDevice* d = Device(mac);
        ASSERT_NE(d, nullptr);
        const std::string fresh = "Changed-pw-" + std::to_string(mode);
        // The current password proves the right to change, the new one is what the device shall
        // take. They must differ here, or the later checks could not tell old from new.
        d->SetPassword(text::FromUtf8("Secret-mode" + std::to_string(mode)));
        d->SetNewPassword(text::FromUtf8(fresh));
        d->SetSaveMode(SAVEMODE_APPLY);
        ASSERT_EQ(m_driver.Run(CMD_CHANGEPWD, d), CMDSTATE_DONE);
        // A mode-2 device keeps only the salted token of its password.
        if (mode != 2) {
            EXPECT_TRUE(m_dev->WaitState(mac.data(), "password_sha256", Sha256Hex(fresh)));
        }
        // The device object has taken the new password as its current one after the success, so a
        // following command would work without typing it again.
        EXPECT_EQ(d->GetPassword(), text::FromUtf8(fresh));
        TypePassword(d, fresh);
        EXPECT_EQ(m_driver.Run(CMD_SN, d), CMDSTATE_DONE); // the new password works
        TypePassword(d, "Secret-mode" + std::to_string(mode));
        EXPECT_EQ(m_driver.Run(CMD_SN, d), CMDSTATE_AUTH_ERROR); // the old one no longer
    }
    // Mode 1 refuses the change before anything is sent.
    ovDevice* d1 = Device(SimMac(2));
    // Both passwords are good ones, so the error comes from the mode and not from a mismatch,
    // which would be CMDSTATE_AUTH_ERROR.
    d1->SetPassword(L"Secret-mode1");
    d1->SetNewPassword(L"Changed-pw-1");
    EXPECT_EQ(m_driver.Run(CMD_CHANGEPWD, d1), CMDSTATE_ERROR);
    EXPECT_EQ(State(SimMac(2))["password_sha256"], Sha256Hex("Secret-mode1"));
}

TEST_F(CoreE2e, RebootIsTrackedToItsEnd) {
    ASSERT_TRUE(StartSim(1, "[device 1]\nmode = 2\npassword = Secret-mode2\nreboot_ms = 4000\n"));
    StartCore();
    ASSERT_TRUE(m_driver.Scan());
    ovDevice* d = Device(SimMac(1));
    ASSERT_NE(d, nullptr);
    TypePassword(d, "Secret-mode2");
    // The simulator's 4000 ms are real time and count as 20 s on the fivefold tick clock, well
    // over the 10 s of silence that a reboot is recognised by.
    EXPECT_EQ(m_driver.Run(CMD_REBOOT, d, 120000), CMDSTATE_BACK);
    EXPECT_EQ(State(SimMac(1))["reboots"], "1");
}

// The tick clock at another pace from now on, continuing from its current reading.
class ScopedPace {
public:
    // Both clocks are read at the same moment, so the new source starts at the present tick
    // without a jump: at factor 50 it is 50000 further after one real second. The values are
    // captured by copy because the source outlives this constructor. The local tick does not hide
    // the namespace, as a name before :: is not looked up among variables.
    explicit ScopedPace(std::uint64_t factor) {
        const std::uint64_t tick = GetTickCount64(), real = RealMillis();
        tick::SetSource([=] { return tick + (RealMillis() - real) * factor; });
    }
    // Returns to the suite's pace from the present reading. Putting the suite's first source back
    // would turn the clock back: 12 s at factor 50 add 600 s, where that source would have added
    // 60 s.
    ~ScopedPace() {
        const std::uint64_t tick = GetTickCount64(), real = RealMillis();
        tick::SetSource([=] { return tick + (RealMillis() - real) * 5; });
    }
};

// A reboot set that is not acknowledged: the device dropped it (and stays up), or rebooted
// without a reply. Only a device that fell silent for 10 s and answers again is back.
TEST_F(CoreE2e, UnacknowledgedRebootSetIsTrackedFromTheSilence) {
    struct Case {
        const char* name;
        const char* fault;
        int finalState;
        const char* reboots;
    };
    // The fault strikes sets only, so the scan still finds the device in both cases. A device that
    // ignores the set never falls silent and the task waits until its deadline; one that reboots
    // is away for 2000 ms, which are 100 s at this pace.
    const Case cases[] = {
        {"the device ignores the set", "silent", CMDSTATE_WAIT_REBOOT, "0"},
        {"the device reboots without a reply", "noreply", CMDSTATE_BACK, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartSim(1, std::string("[device 1]\npassword = Secret-mode0\nreboot_ms = 2000\nfault = ") +
                                    c.fault + "\nfault_on = set\n"));
        // 600 s of the task's deadline in 12 s; 10 s of silence are 200 ms.
        ScopedPace pace(50);
        StartCore();
        ASSERT_TRUE(m_driver.Scan());
        ovDevice* d = Device(SimMac(1));
        ASSERT_NE(d, nullptr);
        TypePassword(d, "Secret-mode0");
        EXPECT_EQ(m_driver.Run(CMD_REBOOT, d, 120000), c.finalState);
        EXPECT_EQ(State(SimMac(1))["reboots"], c.reboots);
        StopCore();
        m_dev->StopSim();
    }
}

// A reply from an address that is no station (a group, broadcast, zero or this adapter's own)
// lists no device: a unicast request to it would reach everybody, or nobody.
TEST_F(CoreE2e, RepliesFromNoStationAddressAreDropped) {
    std::vector<IP_ADAPTER_INFO> adapters;
    ASSERT_EQ(GetAdaptersInfo(adapters), NO_ERROR);
    // The kernel picks the address of the veth end when the link is made, so it has to be read at
    // run time to be used as a sender.
    auto pc = std::find_if(adapters.begin(), adapters.end(), [](const auto& a) { return a.AdapterName == e2e::kPcIf; });
    ASSERT_NE(pc, adapters.end());
    const BYTE* m = pc->Address;
    // Six pairs of digits and five colons are 17 characters, and one more for the terminator.
    char own[18];
    std::snprintf(own, sizeof own, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    struct Case {
        const char* name;
        std::string sender;
        size_t listed;
    };
    // The first case is the control: it shows that a reply with a replaced sender is listed when
    // the address is a station's, so the zeros below are due to the address alone.
    const Case cases[] = {
        {"a unicast address", "02:c1:00:00:00:09", 1},
        {"a group address", "01:00:5e:00:00:01", 0},
        {"the broadcast address", "ff:ff:ff:ff:ff:ff", 0},
        {"the zero address", "00:00:00:00:00:00", 0},
        {"the adapter's own address", own, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartSim(1, "[device 1]\nsender = " + c.sender + "\n"));
        StartCore();
        const size_t before = m_driver.NewDevices().size();
        ASSERT_TRUE(m_driver.Scan());
        EXPECT_EQ(m_driver.NewDevices().size() - before, c.listed);
        EXPECT_EQ(AppCoreFactory()->GetDeviceCount(), static_cast<int>(c.listed) + 1);
        StopCore();
        m_dev->StopSim();
    }
    // The log is UTF-16 and is decoded before the search. The adapter's own address is checked by
    // the device count only, not by a log line.
    const std::string log = text::ToUtf8(text::FromUtf16Le(ReadAll(s_logPath)));
    for (const char* dropped : {"[01-00-5E-00-00-01] dropped", "[FF-FF-FF-FF-FF-FF] dropped",
                                "[00-00-00-00-00-00] dropped"})
        EXPECT_NE(log.find(std::string("ODP_LOG_DEBUG] [TUL] frame from ") + dropped), std::string::npos) << dropped;
}

TEST_F(CoreE2e, FirmwareUpgradeByTftp) {
    const std::string image = WriteImage();
    ASSERT_TRUE(StartSim(1, "[device 1]\nmode = 3\npassword = Secret-mode3\nreboot_ms = 3000\n"));
    StartCore();
    // The folder is set before the service is installed and started, so it serves the image from
    // its first request. Starting reports success as 0, the other calls as 1.
    ASSERT_EQ(m_env->SetTftpBaseDirectory(DataFolder().wstring()), 1);
    ASSERT_EQ(m_env->InstallTftpService(), 1);
    ASSERT_EQ(m_env->StartTftpService(), 0u);
    ASSERT_EQ(m_env->IsTftpServiceRunning(), 1);
    ASSERT_TRUE(m_driver.Scan());
    ovDevice* d = Listed(SimMac(1));
    ASSERT_NE(d, nullptr);
    TypePassword(d, "Secret-mode3");
    EXPECT_EQ(m_driver.Run(CMD_FWUPGRADE, d, 180000, L"fw-image.bin"), CMDSTATE_BACK);
    auto st = State(SimMac(1));
    // The simulator's hash covers the bytes that arrived, so equality means the image came through
    // whole and unchanged.
    EXPECT_EQ(st["fw_sha256"], Sha256Hex(image));
    EXPECT_NE(st["fw_source"].find("tftp://192.0.2.1/fw-image.bin"), std::string::npos) << st["fw_source"];
    EXPECT_EQ(m_env->StopTftpService(), 1);
    EXPECT_EQ(m_env->RemoveTftpService(), 1);
}

TEST_F(CoreE2e, FirmwareUpgradeByFtp) {
    const std::string image = WriteImage();
    // No TFTP service is started in this test. The device is given the address that the far end of
    // the link really has, so that an FTP connection can be made to it.
    ASSERT_TRUE(StartSim(1, "[device 1]\nmode = 4\npassword = Secret-mode4\nreboot_ms = 3000\nftp = 1\n"
                            "ip = 192.0.2.2\n"));
    StartCore();
    ASSERT_TRUE(m_driver.Scan());
    ovDevice* d = Listed(SimMac(1));
    ASSERT_NE(d, nullptr);
    TypePassword(d, "Secret-mode4");
    EXPECT_EQ(m_driver.Run(CMD_FWUPGRADE, d, 180000, L"fw-image.bin"), CMDSTATE_BACK);
    auto st = State(SimMac(1));
    EXPECT_EQ(st["fw_sha256"], Sha256Hex(image));
    EXPECT_NE(st["fw_source"].find("ftp"), std::string::npos) << st["fw_source"];
}

TEST_F(CoreE2e, AdapterDeletedMidScanIsReportedOnce) {
    // The replies are held back for 1500 ms and the link goes after 300 ms, so the adapter is lost
    // while the scan still waits for its first answer.
    ASSERT_TRUE(StartSim(10, "[device]\nfault = late\nfault_ms = 1500\n"));
    StartCore();
    // Scan blocks this thread, so the link has to be removed from another one.
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_dev->RemoveLink();
    });
    m_driver.Scan(); // ends by its time-out, without the devices
    // Comes before the assertion below: that one returns on failure, and destroying a thread that
    // is not joined ends the whole process.
    unplug.join();
    ASSERT_TRUE(m_driver.WaitFor(WM_ADAPTER_LOST, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // a few more read passes
    // One message only, though the reader has had 6 s of tick time to meet the dead link again.
    EXPECT_EQ(m_driver.Count(WM_ADAPTER_LOST), 1);
    EXPECT_EQ(m_env->GetCurrentAdapter()->GetHandle(), nullptr);
}

TEST_F(CoreE2e, TftpServiceAndPortAsTheMainWindowSeesThem) {
    std::ofstream(DataFolder() / "hello.txt") << "served from the data folder\n";
    fs::permissions(DataFolder() / "hello.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    StartCore();
    EXPECT_FALSE(m_env->IsTftpPortInUse());
    EXPECT_EQ(m_env->IsTftpServiceRunning(), 0);
    ASSERT_EQ(m_env->SetTftpBaseDirectory(DataFolder().wstring()), 1);
    ASSERT_EQ(m_env->InstallTftpService(), 1);
    ASSERT_EQ(m_env->StartTftpService(), 0u);
    EXPECT_EQ(m_env->IsTftpServiceRunning(), 1);
    // A TFTP client on the device side fetches the file from the service on LocalIP.
    fs::path got = s_dir / "dev" / "hello.txt";
    // curl runs in the device namespace, so the request crosses the veth link as a real device's
    // would.
    EXPECT_EQ(m_dev->InDev({"curl", "-s", "--max-time", "10", "-o", got.string(), "tftp://192.0.2.1/hello.txt"}), 0);
    EXPECT_EQ(ReadAll(got), "served from the data folder\n");
    // A new ovEnv is asked, here and in the loop below, so the answer cannot rest on anything
    // m_env noted when it started the service.
    EXPECT_TRUE(ovEnv(&m_setting).IsTftpPortInUse()); // held by the program's own service
    EXPECT_EQ(m_env->StopTftpService(), 1);
    EXPECT_EQ(m_env->IsTftpServiceRunning(), 0);
    EXPECT_EQ(m_env->RemoveTftpService(), 1);

    // UDP port 69 held by another process: a TFTP server that is not the program's service.
    std::vector<std::string> args = {"/usr/sbin/in.tftpd", "--foreground", "--address", "192.0.2.1:69", "--secure",
                                     DataFolder().string()};
    // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t foreign = 0;
    ASSERT_EQ(posix_spawn(&foreign, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    bool held = false;
    // The server needs a moment to bind its port, so this asks up to 200 times, 20 ms apart, about
    // 4 s in all.
    for (int i = 0; i < 200 && !held; ++i) {
        held = ovEnv(&m_setting).IsTftpPortInUse();
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The result is kept in held and checked after the server has been ended and reaped, so it
    // does not go on holding the port.
    kill(foreign, SIGTERM);
    waitpid(foreign, nullptr, 0);
    EXPECT_TRUE(held);
    EXPECT_EQ(m_env->IsTftpServiceRunning(), 0);
}

// Last: the log of the whole run above.
TEST_F(CoreE2e, ZzTheLogOfTheRunHoldsNoPassword) {
    // Decoding matters here: in the raw UTF-16 bytes a zero follows each ASCII letter, so a search
    // for a password would find nothing even if it were there.
    std::string log = text::ToUtf8(text::FromUtf16Le(ReadAll(s_logPath)));
    // An unreadable or empty log would pass the search below without proving anything.
    ASSERT_FALSE(log.empty());
    // Only listed passwords are searched for, so a test that brings in a new one has to add it to
    // kPasswords.
    for (const char* pw : kPasswords) EXPECT_EQ(log.find(pw), std::string::npos) << pw;
}

} // namespace
