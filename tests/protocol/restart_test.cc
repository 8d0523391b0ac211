// A restart of a protocol module forgets everything of the run before: the stop, the chip
// set-up and the first packets after it are byte for byte those of an earlier restart.
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Lines = std::vector<std::string>;

class RestartTest : public HeadlessTest {};

Lines run_from_start(uint32_t ms) {
    radio_bus::clear();
    PROTOCOL_Init(1);
    headless::advance_ms(ms);
    return radio_bus::trace();
}

TEST_F(RestartTest, EveryStartBeginsAfresh) {
    struct Case {
        Protocols protocol;
        int module;
        int16_t format;
        uint32_t first_ms, later_ms;  // some packets; then long enough for counters to move
    } cases[] = {
        {PROTOCOL_AFHDS2A, A7105, 0, 50000 + 3850 * 3, 3850 * 40},
        {PROTOCOL_FLYSKY, A7105, 3, 2400 + 1510 * 3, 1510 * 37},
        {PROTOCOL_HUBSAN, A7105, 0, 10000 + 8000 * 3, 300000},   // H107: the bind handshake
        {PROTOCOL_HUBSAN, A7105, 2, 10000 + 10000 * 3, 150000},  // H501: data
        {PROTOCOL_BUGS3, A7105, 0, 100 + 5100 * 3, 5100 * 23},
        {PROTOCOL_JOYSWAY, A7105, 0, 2400 + 6000 * 3, 6000 * 300},
        {PROTOCOL_BUGS3MINI, NRF24L01, 0, 500 + 6840 * 3, 6840 * 23},
    };
    for (const auto &c : cases) {
        headless::reset();
        Transmitter.module_enable[c.module].port = 0xAAAAAAAA;  // fitted
        Model.protocol = c.protocol;
        Model.num_channels = 8;
        Model.fixed_id = 0x100;
        Model.protocol_opts[0] = c.format;
        Model.protocol_opts[1] = 50;  // AFHDS-2A servo rate; Flysky tune; Hubsan fills its vTX
        for (int ch = 0; ch < 8; ch++) Channels[ch] = ch * 2500 - 10000;
        PROTOCOL_Init(1);
        headless::advance_ms(1000);
        Lines first = run_from_start(c.first_ms);
        headless::advance_ms(c.later_ms);
        Lines again = run_from_start(c.first_ms);
        EXPECT_GT(first.size(), 20u) << c.protocol;
        EXPECT_EQ(again, first) << PROTOCOL_Name(c.protocol) << " " << c.format;
    }
}
}  // namespace
