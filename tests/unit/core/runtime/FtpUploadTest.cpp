/*
 * Runs the upload code against a real FTP server, first through FtpUpload alone and then through
 * the whole upgrade task. The plain tests open a session, change folder, send an image and compare
 * the bytes on the server's disk. The task tests queue an upgrade command, have a scripted device
 * acknowledge the set request and then read the outcome from the block posted to the window and
 * from the device state. Without root or an installed server they are skipped.
 */
#include "FtpServer.h"
#include "PipelineFixture.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ParseUpgradeSource.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "platform/inet/CInternetException.h"
#include "platform/inet/FtpUpload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

const char* kPassword = "dev-pass-1";

std::string ReadFile(const std::string& path) {
    // A missing file reads as an empty string, so a comparison with the image fails.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An image with every byte value, so a text-mode transfer would show.
std::string WriteImage(const std::string& path) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>(i % 256));
    // Mixed line ends, including a lone LF and a lone CR, are what a text-mode transfer would
    // rewrite.
    bytes += "\r\n\n\r";
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

class FtpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        // A skip here leaves SetUp before the image path is set, but TearDown still runs, so it
        // tests the path before deleting.
        if (!m_server.Start("admin", kPassword, &reason))
            GTEST_SKIP() << reason;
        m_image = std::filesystem::temp_directory_path() / ("tul-image-" + std::to_string(getpid()) + ".bin");
        m_bytes = WriteImage(m_image);
    }
    void TearDown() override {
        if (!m_image.empty())
            std::filesystem::remove(m_image);
    }

    FtpServer m_server;
    std::string m_image;
    std::string m_bytes;
};

TEST_F(FtpTest, UploadsBinaryIntoTheFolder) {
    FtpUpload ftp;
    ASSERT_TRUE(ftp.Open("127.0.0.1", m_server.Port(), "admin", kPassword, {}));
    std::string current;
    EXPECT_TRUE(ftp.GetCurrentDirectory(&current));
    EXPECT_FALSE(current.empty());
    // The folder is relative to the login directory, so the upload has to appear under Root()/fw
    // on the local disk.
    EXPECT_TRUE(ftp.SetCurrentDirectory("fw"));
    ASSERT_TRUE(ftp.PutFile(m_image, "img.bin")) << ftp.GetErrorText();
    EXPECT_EQ(ftp.GetLastError(), 0u);
    EXPECT_EQ(ReadFile(m_server.Root() + "/fw/img.bin"), m_bytes);
}

TEST_F(FtpTest, MissingFolderLeavesTheUploadInTheLoginDirectory) {
    FtpUpload ftp;
    ASSERT_TRUE(ftp.Open("127.0.0.1", m_server.Port(), "admin", kPassword, {}));
    // A refused folder change does not end the session. The current directory stays as it was, so
    // the file lands in the login directory.
    EXPECT_FALSE(ftp.SetCurrentDirectory("nowhere"));
    ASSERT_TRUE(ftp.PutFile(m_image, "img.bin")) << ftp.GetErrorText();
    EXPECT_EQ(ReadFile(m_server.Root() + "/img.bin"), m_bytes);
}

TEST_F(FtpTest, RefusedLoginAndCancelledTransfer) {
    FtpUpload refused;
    EXPECT_FALSE(refused.Open("127.0.0.1", m_server.Port(), "admin", "wrong", {}));
    EXPECT_EQ(refused.GetLastError(), ERROR_INTERNET_LOGIN_FAILURE);
    // The error text must not reveal the password that was tried.
    EXPECT_EQ(refused.GetErrorText().find("wrong"), std::string::npos);

    bool stop = false;
    FtpUpload::Options options;
    // The callback holds a reference to stop, so the flag can change after Open. It is false
    // during the login and true before PutFile, which puts the cancellation in the transfer.
    options.cancelled = [&] { return stop; };
    FtpUpload ftp;
    ASSERT_TRUE(ftp.Open("127.0.0.1", m_server.Port(), "admin", kPassword, options));
    stop = true;
    EXPECT_FALSE(ftp.PutFile(m_image, "img.bin"));
    EXPECT_EQ(ftp.GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
}

// The upgrade task against the real server: set acknowledged, upload, progress; or a refused login.
class FtpRunTest : public PipelineTest {
  protected:
    void SetUp() override {
        std::string reason;
        // The server starts before the pipeline, so a skip leaves no core behind. TearDown
        // recognises this by the missing controller and then does nothing.
        if (!m_server.Start("admin", kPassword, &reason))
            GTEST_SKIP() << reason;
        PipelineTest::SetUp();
        m_image = std::filesystem::temp_directory_path() / ("tul-image-" + std::to_string(getpid()) + ".bin");
        m_bytes = WriteImage(m_image);
    }
    void TearDown() override {
        if (!m_pController)
            return;
        PipelineTest::TearDown();
        std::filesystem::remove(m_image);
    }

    // Prepares a device whose address and upgrade source both lead to the local server, then
    // queues the upgrade. The password argument decides whether the FTP login succeeds.
    ovDevice* UpgradeDevice(const wchar_t* password) {
        const Mac mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        ovDevice* device = AddDevice(mac);
        const BYTE loopback[4] = {127, 0, 0, 1};
        device->SetIPv4Address(loopback);
        device->SetPassword(password);
        device->SetNewPassword(password);
        device->SetFwFile(std::filesystem::path(m_image).wstring());
        const std::wstring source = L"ftp://127.0.0.1:" + std::to_wstring(m_server.Port()) + L"/fw/img.bin";
        ParseUpgradeSource(source, device->GetUpgradeSource(), UPGRADE_PARSE_ADDRESS);
        // The script must be in place before the command is queued, as the task may send its set
        // request at once. It answers set requests only, and it copies mac because it runs after
        // this method's locals may be gone.
        m_pWire->SetScript([mac](const OdpRequest& request) {
            std::vector<OdpReply> replies;
            if (request.code == ODP_SET_REQUEST) {
                OdpReply ack;
                ack.code = ODP_SET_RESPONSE;
                ack.sender = mac;
                replies.push_back(ack);
            }
            return replies;
        });
        Queue(NewBlock(CMD_FWUPGRADE, REQ_SET, 5, device, {32}, WM_FWUPGRADE));
        return device;
    }

    FtpServer m_server;
    std::string m_image;
    std::string m_bytes;
};

TEST_F(FtpRunTest, UploadsAfterTheAcknowledgedSet) {
    ovDevice* device = UpgradeDevice(L"dev-pass-1");
    // TakeBlock hands over the block, and the unique_ptr frees it.
    std::unique_ptr<CMSGCmdBlk> progress(m_window.TakeBlock(WM_FWUPGRADE));
    ASSERT_TRUE(progress);
    // A non-zero progress value marks a good report; the refused login below delivers 0.
    EXPECT_NE(progress->ProgressOf(), 0u);
    EXPECT_EQ(ReadFile(m_server.Root() + "/fw/img.bin"), m_bytes);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_DONE);
    // The finished command does not release the device: it stays busy after the upload.
    EXPECT_TRUE(m_pFactory->IsBusy(device->GetId())); // now following the reboot
    StopCore();                                       // with the task in flight
}

TEST_F(FtpRunTest, RefusedLoginFailsTheUpgrade) {
    ovDevice* device = UpgradeDevice(L"not-the-password");
    std::unique_ptr<CMSGCmdBlk> final(m_window.TakeBlock(WM_FWUPGRADE));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->ProgressOf(), 0u);
    EXPECT_EQ(final->m_uState, 7u);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_ERROR);
    // A failed login must leave no file on the server, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(m_server.Root() + "/fw/img.bin"));
}

} // namespace
