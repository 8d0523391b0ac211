// Every CC2500 row of this group from start through bind to data, as the model page drives it.
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {

class Cc2500RowsTest : public HeadlessTest {};

TEST_F(Cc2500RowsTest, StartBindAndData) {
    struct Row {
        Protocols protocol;
        const char *name;
        bool binds;        // has a bind state that the module ends
        int steps_to_end;  // callback steps until the bind is over
        size_t packet;     // bytes of a data packet
    } rows[] = {
        {PROTOCOL_FRSKYX, "FrskyX", true, 51, 30},
        {PROTOCOL_FRSKY2WAY, "Frsky", true, 11, 18},
        {PROTOCOL_FRSKY1WAY, "Frsky-V8", true, 201, 15},
        {PROTOCOL_HITEC, "Hitec", true, 1 + 14 + 444 * 7, 27},
        {PROTOCOL_SFHSS, "S-FHSS", false, 0, 13},
        {PROTOCOL_SKYARTEC, "Skyartec", false, 0, 20},
    };
    for (const auto &r : rows) {
        headless::reset(0xFFFFF000u);
        Transmitter.module_enable[CC2500].port = 1;
        EXPECT_EQ(PROTOCOL_FindByName(r.name), r.protocol);
        Model.protocol = r.protocol;
        Model.num_channels = static_cast<uint8_t>(PROTOCOL_DefaultNumChannels());
        ASSERT_NE(PROTOCOL_Info(r.protocol).cmds, nullptr) << r.name;
        PROTOCOL_Init(0);
        ASSERT_TRUE(PROTOCOL_State() & PSTATE_STARTED) << r.name;
        if (!PROTOCOL_AutoBindEnabled()) PROTOCOL_Bind();
        EXPECT_EQ(PROTOCOL_Binding() != 0, r.binds) << r.name;
        // Far behind its deadline the callback runs one step per tick.
        headless::set_time(CLOCK_getms() + 0x40000000);
        headless::advance_ms(static_cast<uint32_t>(r.steps_to_end));
        EXPECT_EQ(PROTOCOL_Binding(), 0u) << r.name;
        radio_bus::clear();
        headless::advance_ms(200);
        auto sent = radio_bus::payloads(CC2500);
        ASSERT_FALSE(sent.empty()) << r.name;
        EXPECT_EQ(sent.back().size(), r.packet) << r.name;
        PROTOCOL_DeInit();
    }
}

}  // namespace
