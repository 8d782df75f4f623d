// Runs the handlers and the credential code of every mode at debug level with a known password
// and searches the log file for it and for every credential made from it.
#include "core/device/DeviceCredentials.h"
#include "core/device/OdpTlvHandlers.h"
#include "core/runtime/ovAppCore.h"
#include "core/base/ovLogger.h"

#include "CryptoReference.h"
#include "platform/win32/TextCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace devtest;

const BYTE kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(LogSecrecy, NoPasswordOrCredentialInTheLog) {
    const std::string pw = "Pw-Known-4711", npw = "Pw-Next-0815";
    // The process id separates parallel runs, and the remove below drops leftovers so that only
    // this run's lines are searched.
    std::string path = ::testing::TempDir() + "tul-secrecy-" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    ScopedSiteConfig config;
    ovAppCore app;
    ovLogger logger(1, text::FromUtf8(path), ovLogger::kStampTime, 0xA00000);
    app.SetLogger(&logger);
    // The clear passwords come first. Each round adds the keys and the token derived from them.
    std::vector<std::string> secrets = {pw, npw};
    {
        FakeCore core;
        ovDevice& dev = core.Add(kMac);
        // Nine bytes, the text and its NUL. It is sent as it stands when the low byte of the
        // security word is 4; other words get the salt TLV built for "99".
        const std::string salt4 = std::string("rawsalt9") + '\0';
        for (DWORD word : {0x0000u, 0x0101u, 0x0202u, 0x0303u, 0x0004u, 0x0502u}) {
            dev.SetPwdSecurity(word);
            dev.SetPassword(text::FromLatin1(pw));
            dev.SetNewPassword(text::FromLatin1(npw));
            std::string tlv = (word & 0xFF) == 4 ? salt4 : SaltTlvFor("99");
            odp_exchange_t x = Exchange(kMac);
            std::uint8_t slot[256] = {};
            std::memcpy(slot, tlv.data(), tlv.size());
            ASSERT_EQ(set_salt(44, static_cast<std::uint8_t>(tlv.size()), slot, &x), 0);
            UpdateDeviceSalt(dev);
            dev.SetNewSalt(100);
            // get_key is asked in both phases, since the reply phase can select another credential
            // than the request phase. Both results become search terms.
            for (bool reply : {false, true}) {
                reply ? dev.SetRespPhase() : dev.ClearRespPhase();
                std::uint8_t key[255];
                std::uint32_t length = 0;
                ASSERT_EQ(get_key(kMac, &length, key), 0);
                // Built with an explicit length, because a key may hold NUL bytes.
                secrets.emplace_back(reinterpret_cast<char*>(key), length);
            }
            // The loop ended in the reply phase. The set request below has to be built in the
            // request phase.
            dev.ClearRespPhase();
            const std::uint8_t types[] = {23, 22};
            dev.SetSystemName(std::wstring_view(L"sys"));
            EXPECT_EQ(odp_set_request(dev.GetOdpCtx(), kMac, types, 2), 0);
            // Room for 32 characters and the terminating NUL.
            char token[33];
            MakeSaltedToken(npw.c_str(), 100, token);
            secrets.emplace_back(token);
        }
        // An error reply and a few values on the receive side.
        odp_exchange_t x = Exchange(kMac);
        // Error code 1, refused type 23, extended error 0x0001 and the message "no".
        std::uint8_t err[] = {1, 23, 0, 1, 'n', 'o'};
        set_error(1, sizeof err, err, &x);
    }
    // Detached only after the inner scope has ended, so lines logged while the devices are
    // destroyed are in the file too.
    app.SetLogger(nullptr);

    std::ifstream in(path, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    std::string log = text::ToUtf8(text::FromUtf16Le(raw.str()));
    // Without these two checks an empty or missing log would pass, as nothing could be found in
    // it.
    ASSERT_NE(log.find("Decryption Salt = 99"), std::string::npos) << "the debug lines were written";
    ASSERT_NE(log.find("[get_passwd] New Salt = 100"), std::string::npos);
    for (const std::string& s : secrets) {
        // An empty string is found at position 0 of any text, and a very short one could match by
        // chance.
        ASSERT_GE(s.size(), 8u);
        EXPECT_EQ(log.find(s), std::string::npos) << "secret in the log: " << s;
        // The file is UTF-16. The raw search catches a secret that was written into it as plain
        // 8-bit bytes.
        EXPECT_EQ(raw.str().find(s), std::string::npos);
    }
    std::remove(path.c_str());
}

// Device texts are 8-bit: the log shows them as the device list does (Latin-1), and a text
// made to look like log lines or terminal commands stays inside its own line.
TEST(LogText, DeviceTextsAreLoggedAsListedAndInOneLine) {
    struct Case {
        odp_type_t type;
        std::string value;  // as received
        std::wstring shown; // in the list and in the log line
        std::wstring logged;
    };
    // The literals are split after some hex escapes because a following letter or digit such as
    // "d" or "3" would otherwise be read as part of the escape.
    const Case cases[] = {
        {22, "M\xF6" "dell", L"M\u00f6dell", L"System name = M\u00f6dell, device = [00-11-22-33-44-55]"},
        {24, "rack\r\n[2024/01/01 00:00:00 ODP_LOG_ERROR] [TUL] forged", L"rack\r\n[2024/01/01 00:00:00 ODP_LOG_ERROR] [TUL] forged",
         L"Location = rack\\r\\n[2024/01/01 00:00:00 ODP_LOG_ERROR] [TUL] forged, device = [00-11-22-33-44-55]"},
        {4, "\x1b]0;owned\x07\x1b[2J\x9b" "31m", L"\x1b]0;owned\x07\x1b[2J\x9b" L"31m",
         L"Device model = \\x1b]0;owned\\x07\\x1b[2J\\x9b31m, device = [00-11-22-33-44-55]"},
    };
    std::string path = ::testing::TempDir() + "tul-logtext-" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    ScopedSiteConfig config;
    ovAppCore app;
    // With style 0 lines carry no time, so each begins with the fixed text "[ ODP_LOG" that the
    // loop below compares.
    ovLogger logger(1, text::FromUtf8(path), 0, 0xA00000);
    app.SetLogger(&logger);
    {
        FakeCore core;
        ovDevice& dev = core.Add(kMac);
        for (const Case& c : cases) {
            odp_exchange_t x = Exchange(kMac);
            std::uint8_t slot[256] = {};
            std::memcpy(slot, c.value.data(), c.value.size());
            const auto n = static_cast<std::uint8_t>(c.value.size());
            ASSERT_EQ(c.type == 4 ? set_basic_info(c.type, n, slot, &x)
                      : c.type == 22 ? set_system_name(c.type, n, slot, &x)
                                     : set_location(c.type, n, slot, &x),
                      0);
        }
        // The record keeps the control characters unchanged. Only the log line replaces them with
        // visible escapes such as \x1b.
        EXPECT_EQ(dev.GetSystemName(), cases[0].shown);
        EXPECT_EQ(dev.GetLocation(), cases[1].shown);
        EXPECT_EQ(dev.GetModel(), cases[2].shown);
    }
    app.SetLogger(nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    std::wstring log = text::FromUtf16Le(raw.str());
    // Every line begins with the logger's own stamp: the forged one stayed inside another.
    for (size_t at = log.starts_with(L"\uFEFF") ? 1 : 0; at < log.size();) {
        EXPECT_EQ(log.compare(at, 9, L"[ ODP_LOG"), 0) << text::ToUtf8(log.substr(at, 60));
        // The search for the line end starts at the current line, and the step of 2 skips CR and
        // LF. A last line without an ending stops the loop.
        const size_t end = log.find(L"\r\n", at);
        if (end == std::wstring::npos) break;
        at = end + 2;
    }
    for (const Case& c : cases)
        EXPECT_NE(log.find(L"ODP_LOG_INFO] [TUL] " + c.logged), std::wstring::npos) << text::ToUtf8(log);
    std::remove(path.c_str());
}

} // namespace
