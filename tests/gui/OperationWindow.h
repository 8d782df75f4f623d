#pragma once
// The main window as the operation tests need it: registered as the program's main window (the
// operation dialogs send and post to it), its log captured, rows made to order with their tick.
#include "core/runtime/ovAppCore.h"
#include "mainwnd/DeviceCells.h"
#include "core/runtime/ovMessages.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LoggedWindow.h"

#include <functional>
#include <gtest/gtest.h>

namespace mwtest {

struct OperationWindow : LoggedWindow {
    void SetUp() override {
        LoggedWindow::SetUp();
        core.SetMainWnd(dlg.get());
    }
    void TearDown() override {
        core.SetMainWnd(nullptr);
        LoggedWindow::TearDown();
    }
    // A listed device; tick is its check image (0 free, 1 ticked, 2 busy).
    ovDevice* Listed(int index, std::vector<odp_type_t> tlvs, int tick = 0) {
        DeviceSpec spec;
        spec.index = index;
        spec.tlvs = std::move(tlvs);
        ovDevice* d = AddDevice(app, spec);
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, tick);
        return d;
    }
    // A block at BEGIN as the button queues it.
    static CMSGCmdBlk* Begin(int cmd, UINT msg, ovDevice* d) {
        CMSGCmdBlk* blk = Block(cmd, 1, d, REQ_SET);
        blk->m_uMsgId = msg;
        return blk;
    }
    void Reply(UINT msg, CMSGCmdBlk* blk) { dlg->SendMessage(msg, 0, reinterpret_cast<LPARAM>(blk)); }
    void Click(UINT button) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }
    // The blocks queued since the last call, handed to the caller.
    std::vector<CMSGCmdBlk*> Taken() { return app.Recorder()->Take(); }
    // Plays the core from the block at BEGIN on: each request the handler queues next (one at a
    // time) goes to `answer`, which leaves in the device what the core would, and comes back as
    // its reply, until the handler queues nothing more.
    void PlayCore(UINT msg, CMSGCmdBlk* begin, const std::function<void(CMSGCmdBlk*)>& answer) {
        Reply(msg, begin);
        for (int guard = 0; guard < 10; ++guard) {
            std::vector<CMSGCmdBlk*> q = Taken();
            ASSERT_LE(q.size(), 1u);
            if (q.empty()) return;
            ASSERT_EQ(q[0]->m_TlvList.size(), 1u);
            answer(q[0]);
            Reply(msg, q[0]);
        }
        ADD_FAILURE() << "the handler kept queueing";
    }
    // The button queued one block at BEGIN per device, in this order, with the command state
    // pending; the blocks are deleted.
    void ExpectStarted(const std::vector<ovDevice*>& order, int cmd, UINT msg) {
        std::vector<CMSGCmdBlk*> q = Taken();
        ASSERT_EQ(q.size(), order.size());
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(q[i]->m_pDevice, order[i]);
            EXPECT_EQ(q[i]->m_nCmdBlk, cmd);
            EXPECT_EQ(q[i]->m_nCmdIndex, REQ_SET);
            EXPECT_EQ(q[i]->m_uState, 1u);
            EXPECT_EQ(q[i]->m_uMsgId, msg);
            EXPECT_TRUE(q[i]->m_TlvList.empty());
            EXPECT_EQ(q[i]->m_pDevice->GetCmdState(), CMDSTATE_PENDING);
            EXPECT_TRUE(q[i]->m_pDevice->IsBusy());
            delete q[i];
        }
    }

    ovAppCore core;
};

} // namespace mwtest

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

// The operation window with blocks handed back as the core posts them and the one block a handler
// queued next, for the renew, reboot, reset, locator, save, serial-number and web-page tests.
class OperationWindow : public mwtest::OperationWindow {
protected:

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

private:
    int m_devices = 0;
};

} // namespace opwnd
