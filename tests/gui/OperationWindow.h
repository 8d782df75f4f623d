#pragma once
// The main window as the operation tests need it: registered as the program's main window (the
// operation dialogs send and post to it), its log captured, rows made to order with their tick.
#include "core/runtime/ovAppCore.h"
#include "mainwnd/DeviceCells.h"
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
