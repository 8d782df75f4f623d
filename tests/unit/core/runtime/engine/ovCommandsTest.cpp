/*
 * Checks the bookkeeping that request commands do on a device before anything is sent: the command
 * state and the received bits of the types asked for. There is no engine or adapter here, so each
 * test calls Execute directly and then reads the device's state.
 */
#include "core/device/ovDevice.h"
#include "core/runtime/ovDiscovery.h"
#include "core/runtime/ovTypedCommand.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const BYTE kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Starts out finished and with three types received, so a test can see both what a command changes
// and what it leaves alone.
std::unique_ptr<ovDevice> Device() {
    auto d = std::make_unique<ovDevice>(kMac, kMac);
    d->SetCmdState(CMDSTATE_DONE);
    d->SetReceived(ReceivedBit(7) | ReceivedBit(8) | ReceivedBit(22));
    return d;
}

TEST(EngineCommands, TypeBelowTwoEndsTheRequestUnsent) {
    ovQuery query;
    ovGet get;
    ovSet set;
    const struct {
        IICommand* cmd;
        int stateAfter;
    } cases[] = {{&query, CMDSTATE_DONE}, {&get, CMDSTATE_PENDING}, {&set, CMDSTATE_PENDING}};
    for (const auto& c : cases) {
        auto d = Device();
        // The list is worked in order: 7 loses its received bit, then 1 ends the request before 8
        // is reached. A get or set has already marked the device pending by then, a query has not.
        EXPECT_EQ(c.cmd->Execute({7, 1, 8}, d.get()), -1);
        EXPECT_EQ(d->GetCmdState(), c.stateAfter);
        EXPECT_FALSE(d->HasReceived(ReceivedBit(7)));
        EXPECT_TRUE(d->HasReceived(ReceivedBit(8))); // types after the bad one stay untouched
        EXPECT_TRUE(d->HasReceived(ReceivedBit(22)));
    }
}

TEST(EngineCommands, EmptyListNoDeviceOrTooManyTypesSendNothing) {
    ovGet get;
    auto d = Device();
    EXPECT_EQ(get.Execute({}, d.get()), -1);
    EXPECT_EQ(get.Execute({7}, nullptr), -1);
    // Fifty types are refused before any bookkeeping, which the state and bit 7 show below.
    EXPECT_EQ(get.Execute(OdpTypeList(50, 7), d.get()), -1);
    EXPECT_EQ(d->GetCmdState(), CMDSTATE_DONE);
    EXPECT_TRUE(d->HasReceived(ReceivedBit(7)));
    ovDiscovery discovery;
    EXPECT_EQ(discovery.Execute({}, nullptr), -1);
}

TEST(EngineCommands, RequestsClearTheReceivedBitsTheyAskFor) {
    ovQuery query;
    auto d = Device();
    query.Execute({7, 22}, d.get()); // nothing to send through here: only the bookkeeping counts
    EXPECT_FALSE(d->HasReceived(ReceivedBit(7)));
    EXPECT_FALSE(d->HasReceived(ReceivedBit(22)));
    EXPECT_TRUE(d->HasReceived(ReceivedBit(8)));
    EXPECT_EQ(d->GetCmdState(), CMDSTATE_DONE);

    ovDiscovery discovery;
    discovery.Execute({}, d.get());
    // Bit 8 was still set after the query, so zero shows that discovery clears the whole mask,
    // even with an empty type list.
    EXPECT_EQ(d->GetReceived(), 0u);
}

} // namespace
