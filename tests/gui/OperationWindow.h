#pragma once
// The main window with listed devices for the tests of the operations: blocks handed back as the
// core posts them, the one block a handler queued next, the rows' tick images and the log.
#include "core/base/TulLog.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/MainWndFixture.h"

#include <gtest/gtest.h>

namespace opwnd {

using mwtest::DeviceSpec;

// The reply message of each command the operations send.
inline UINT ReplyMessage(int cmd) {
    switch (cmd) {
    case CMD_REDHCP: return WM_REDHCP;
    case CMD_REBOOT: return WM_REBOOT;
    case CMD_LOCATOR: return WM_LOCATOR;
    case CMD_WEBSITE: return WM_WEBSITE;
    case CMD_RESETDEFAULT: return WM_RESETDEFAULT;
    case CMD_EXPLICITSAVE: return WM_EXPLICITSAVE;
    case CMD_SN: return WM_SN;
    default: return 0;
    }
}

class OperationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dlg = mwtest::OpenWindow(app);
        // The dialogs send and post to the application's main window.
        core.SetMainWnd(dlg.get());
        SetTulLogger(&logger);
    }
    void TearDown() override {
        SetTulLogger(nullptr);
        core.SetMainWnd(nullptr);
        app.SetMainWnd(nullptr);
        dlg.reset();
    }

    // A device record with a row of the list.
    ovDevice* ListedAs(DeviceSpec spec) {
        spec.index = ++m_devices;
        ovDevice* d = mwtest::AddDevice(app, spec);
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        return d;
    }
    ovDevice* Listed(std::vector<odp_type_t> tlvs) {
        DeviceSpec spec;
        spec.tlvs = std::move(tlvs);
        return ListedAs(spec);
    }
    // The block of an operation at BEGIN, as its starter queues it and the core hands it back.
    static CMSGCmdBlk* Begin(int cmd, ovDevice* d, int kind = REQ_SET) {
        CMSGCmdBlk* blk = mwtest::Block(cmd, STATE_BEGIN, d, kind);
        blk->m_uMsgId = ReplyMessage(cmd);
        return blk;
    }
    // Hands the block to its reply handler, then runs what the handler posted.
    void Deliver(CMSGCmdBlk* blk) {
        dlg->SendMessage(blk->m_uMsgId, 0, reinterpret_cast<LPARAM>(blk));
        dlg->Pump();
    }
    // The core's answer to the request: the device's command state, and the state the core
    // moves a failed request to (0: none).
    void Answer(CMSGCmdBlk* blk, int cmdState, UINT moveTo = 0) {
        blk->m_pDevice->SetCmdState(cmdState);
        if (moveTo) blk->m_uState = moveTo;
        Deliver(blk);
    }
    // The one block queued since the last call; null, with a failure, when there is not exactly one.
    CMSGCmdBlk* Next() {
        std::vector<CMSGCmdBlk*> q = app.Recorder()->Take();
        EXPECT_EQ(q.size(), 1u) << "blocks queued";
        for (size_t i = 1; i < q.size(); ++i) delete q[i];
        return q.empty() ? nullptr : q[0];
    }
    size_t Queued() { return app.Recorder()->Count(); }
    int TickOf(ovDevice* d) { return dlg->DeviceList().GetCellImage(d->GetListRow(), COL_CHECK); }
    void SetTick(ovDevice* d) { dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 1); }
    std::wstring StatusCell(ovDevice* d) { return dlg->DeviceList().GetCellText(d->GetListRow(), COL_STATUS).str(); }
    // The device as the operation leaves it when it has given it back.
    void ExpectReleased(ovDevice* d) {
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(d->GetLiveness(), 5u);
        EXPECT_NE(TickOf(d), 2);
    }
    void ExpectHeld(ovDevice* d) {
        EXPECT_TRUE(d->IsBusy());
        EXPECT_EQ(TickOf(d), 2);
    }
    void Shot(const std::string& name) { guitest::Shot(dlg->Widget(), name); }

    ovAppCore core;
    mwtest::TestApp app;
    std::unique_ptr<mwtest::TestDlg> dlg;
    mwtest::CapturingLogger logger{L"/tmp/tul-mainwnd-ops.log"};

private:
    int m_devices = 0;
};

} // namespace opwnd
