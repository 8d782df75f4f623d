#pragma once
// The suite of a window end-to-end test: a private network namespace, a folder with the site
// settings and the program folders, and per test the device side where the simulator runs.
#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/gui/GuiSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>

namespace e2ewnd {

class WindowSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        s_ok = testnet::EnterPrivateNetns();
        char tmpl[] = "/tmp/tul-wnd-e2e-XXXXXX";
        s_dir = mkdtemp(tmpl);
        fs::permissions(s_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        s_conf = (s_dir / "tul.conf").string();
        std::ofstream(s_conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                                 "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                                 "TokenConstant=E2E-T\nFactoryPassword=Factory-8047x\n[Poller]\nExemptPrefix=00:00:00\n";
        fs::permissions(s_conf, fs::perms::owner_read | fs::perms::owner_write);
        setenv("TUL_CONFIG", s_conf.c_str(), 1);
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
        e2e::PrepareProgramFolders(s_dir, TFTPD32_SVC, TFTPD32_MAP);
        setenv("TUL_REGISTRY_ROOT", (s_dir / "registry").c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (!std::getenv("TUL_E2E_KEEP")) std::filesystem::remove_all(s_dir);
        else std::cerr << "e2e files kept in " << s_dir << "\n";
    }
    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for network namespaces";
        guitest::EnsureApp();
        m_dev = std::make_unique<e2e::DeviceSide>(s_dir / "dev");
        ASSERT_TRUE(m_dev->Ok());
    }
    void TearDown() override { m_dev.reset(); }

    static inline bool s_ok = false;
    static inline std::filesystem::path s_dir;
    static inline std::string s_conf;  // the site settings, factory password "Factory-8047x"
    std::unique_ptr<e2e::DeviceSide> m_dev;
};

// Every device has a row whose cells hold the values of its information reply.
inline bool AllListed(CTULExecDlg& dlg, int count) {
    CMainListCtrl& list = dlg.DeviceList();
    if (list.GetItemCount() != count) return false;
    for (int row = 0; row < count; ++row)
        if (list.GetCellText(row, COL_HW).IsEmpty() || list.GetCellText(row, COL_MODEL).IsEmpty()) return false;
    return true;
}

} // namespace e2ewnd
