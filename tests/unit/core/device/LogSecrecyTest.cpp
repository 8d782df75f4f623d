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
    std::string path = ::testing::TempDir() + "tul-secrecy-" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    ScopedSiteConfig config;
    ovAppCore app;
    ovLogger logger(1, text::FromUtf8(path), ovLogger::kStampTime, 0xA00000);
    app.SetLogger(&logger);
    std::vector<std::string> secrets = {pw, npw};
    {
        FakeCore core;
        ovDevice& dev = core.Add(kMac);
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
            for (bool reply : {false, true}) {
                reply ? dev.SetRespPhase() : dev.ClearRespPhase();
                std::uint8_t key[255];
                std::uint32_t length = 0;
                ASSERT_EQ(get_key(kMac, &length, key), 0);
                secrets.emplace_back(reinterpret_cast<char*>(key), length);
            }
            dev.ClearRespPhase();
            const std::uint8_t types[] = {23, 22};
            dev.SetSystemName(std::wstring_view(L"sys"));
            EXPECT_EQ(odp_set_request(dev.GetOdpCtx(), kMac, types, 2), 0);
            char token[33];
            MakeSaltedToken(npw.c_str(), 100, token);
            secrets.emplace_back(token);
        }
        // An error reply and a few values on the receive side.
        odp_exchange_t x = Exchange(kMac);
        std::uint8_t err[] = {1, 23, 0, 1, 'n', 'o'};
        set_error(1, sizeof err, err, &x);
    }
    app.SetLogger(nullptr);

    std::ifstream in(path, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    std::string log = text::ToUtf8(text::FromUtf16Le(raw.str()));
    ASSERT_NE(log.find("Decryption Salt = 99"), std::string::npos) << "the debug lines were written";
    ASSERT_NE(log.find("[get_passwd] New Salt = 100"), std::string::npos);
    for (const std::string& s : secrets) {
        ASSERT_GE(s.size(), 8u);
        EXPECT_EQ(log.find(s), std::string::npos) << "secret in the log: " << s;
        EXPECT_EQ(raw.str().find(s), std::string::npos);
    }
    std::remove(path.c_str());
}

} // namespace
