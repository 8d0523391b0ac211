/*
 * Runs the Skyartec protocol on a virtual clock and compares its CC2500 traffic with exact traces,
 * packets and send times. A cycle is twelve steps with a packet on every second one: the first
 * slot carries the bind packet while binding lasts, the other five carry channel data. The bind
 * packet goes out under fixed address bytes and announces the ID-derived ones that the data
 * packets use, so several tests follow the ID from its source to both packet types. Model settings
 * have to be made before PROTOCOL_Init, and the bus record cleared when set-up writes would get in
 * the way.
 */
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The module's delays in µs are the virtual clock's milliseconds.
constexpr uint32_t T0 = 0xFFFFF000u;
// The first packet is sent exactly at this delay; the clock's 32-bit wrap falls within it.
constexpr uint32_t START = 10000;
constexpr uint32_t STEP = 3000;
constexpr uint32_t CYCLE = 12 * STEP;
// From 0x30 on, the CC2500 shares addresses between command strobes and status registers. The read
// bit 0x80 and burst bit 0x40 select the register, where a bare 0x30 would reset the chip.
constexpr uint8_t REG_PARTNUM = 0x30;  // read as 0xF0
constexpr uint8_t REG_VERSION = 0x31;

class SkyartecTest : public HeadlessTest {
  protected:
    void SetUp() override {
        headless::reset(T0);
        Transmitter.module_enable[CC2500].port = 1;
        Model.protocol = PROTOCOL_SKYARTEC;
        Model.num_channels = 7;
    }
    std::vector<Bytes> packets(uint32_t ms) {
        headless::advance_ms(ms);
        return radio_bus::payloads(CC2500);
    }
    // The channel, address and sync words written before each packet.
    static std::vector<Lines> addressing() {
        // Writes are gathered until a send closes the group, so result[n] belongs to packet n and
        // writes after the last send are dropped. Set-up writes some of these registers too and
        // would join the first group unless the record was cleared.
        std::vector<Lines> result;
        Lines current;
        for (const auto &op : radio_bus::ops()) {
            if (op.kind == radio_bus::Op::WRITE &&
                (op.reg == 0x04 || op.reg == 0x05 || op.reg == 0x09 || op.reg == 0x0A))
                current.push_back(op.str());
            if (op.kind == radio_bus::Op::TX) {
                result.push_back(current);
                current.clear();
            }
        }
        return result;
    }
};

// The whole order is fixed, including the two chip identity reads that come last, after the chip
// has been put back to idle.
TEST_F(SkyartecTest, SetUp) {
    Model.tx_power = TXPOWER_100mW;
    PROTOCOL_Init(1);
    EXPECT_EQ(radio_bus::trace(CC2500),
              (Lines{"reset 1", "W 16 07", "W 17 30", "W 1E 87", "W 1F 6B", "W 20 F8", "W 2A 7F",
                     "W 2B 3F", "W 0B 09", "W 0C 00", "W 0D 5D", "W 0E 93", "W 0F B1", "W 10 2D",
                     "W 11 20", "W 12 73", "W 13 22", "W 14 F8", "W 0A CD", "W 15 50", "W 21 B6",
                     "W 22 10", "W 18 18", "W 19 1D", "W 1A 1C", "W 1B C7", "W 1C 00", "W 1D B2",
                     "W 23 EA", "W 24 0A", "W 25 00", "W 26 11", "W 29 59", "W 2C 88", "W 2D 31",
                     "W 2E 0B", "W 07 05", "W 08 05", "W 09 43", "W 06 FF", "W 04 13", "W 05 18",
                     "W 00 2F", "W 02 6F", "W 3E FE", "S 3B",    "S 3A",    "S 32",    "S 36",
                     "R 30 00", "R 31 00"}));
}

TEST_F(SkyartecTest, IdFromTheFixedIdOrTheChip) {
    // The four ID bytes go to the registers lowest first: for 0xB2C44A2E, 2E and 4A are the sync
    // words, C4 the address and B2 the channel.
    struct Case {
        uint32_t fixed_id;
        uint8_t part, version;
        Lines data_regs;  // sync high, sync low, address, channel
    } cases[] = {
        // 0xB2C54A2F ^ 0x00010001 = 0xB2C44A2E
        {1, 0, 0, {"W 04 2E", "W 05 4A", "W 09 C4", "W 0A B2"}},
        // The chip's bytes read 0 on the desktop: the base ID.
        {0, 0, 0, {"W 04 2F", "W 05 4A", "W 09 C5", "W 0A B2"}},
        // ^ 0x80 << 24, ^ 0x03 << 16, ^ 0x38 << 8, ^ 0x800 << 8: 0x32CE722F
        {0, 0x80, 0x03, {"W 04 2F", "W 05 72", "W 09 CE", "W 0A 32"}},
        // 0x002F002F clears the low byte, which takes the base's 0x2F again: 0xB2EA4A2F
        {0x2F, 0, 0, {"W 04 2F", "W 05 4A", "W 09 EA", "W 0A B2"}},
    };
    for (const auto &c : cases) {
        // The framework calls SetUp once per test, so each case calls it again to start from a
        // reset clock, bus and model.
        SetUp();
        Model.fixed_id = c.fixed_id;
        // Scripted before PROTOCOL_Init, because set-up is what reads the chip's identity.
        radio_bus::script_reads(CC2500, REG_PARTNUM, {c.part});
        radio_bus::script_reads(CC2500, REG_VERSION, {c.version});
        PROTOCOL_Init(1);
        radio_bus::clear();
        headless::advance_ms(START + 2 * STEP);
        auto regs = addressing();
        ASSERT_EQ(regs.size(), 2u);
        // The bind packet uses the same 7D words for every ID; only the packet after it is
        // addressed by the ID.
        EXPECT_EQ(regs[0], (Lines{"W 04 7D", "W 05 7D", "W 09 7D", "W 0A 7D"})) << c.fixed_id;
        EXPECT_EQ(regs[1], c.data_regs) << c.fixed_id;
        auto sent = radio_bus::payloads(CC2500);
        // Skips the five characters of "W 09 " and parses the rest as hex, so the register text
        // also gives the address byte expected in both packets.
        uint8_t addr = static_cast<uint8_t>(std::stoul(c.data_regs[2].substr(5), nullptr, 16));
        EXPECT_EQ(sent[1][1], addr);
        EXPECT_EQ(sent[0][10], addr);
        PROTOCOL_DeInit();
    }
}

TEST_F(SkyartecTest, PacketsOfOneCycle) {
    Model.fixed_id = 1;  // 0xB2C44A2E
    PROTOCOL_Init(1);
    // One millisecond before the next cycle's first packet, which keeps the count at six.
    auto sent = packets(START + CYCLE - 1);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(radio_bus::hex(sent[0]),
              "0B 7D 01 01 B2 C4 4A 2E 00 00 C4 " +
                  radio_bus::hex({uint8_t(1 ^ 0xB2 ^ 0xC4 ^ 0x4A ^ 0x2E ^ 0xC4)}));
    // All centred: 640 = 02 80; byte 17 0x82, byte 18 0, byte 19 6 × 2.
    for (int k = 1; k < 6; k++)
        EXPECT_EQ(radio_bus::hex(sent[k]),
                  "13 C4 01 02 80 02 80 02 80 02 80 02 80 02 80 02 80 82 00 0C")
            << k;
    std::vector<uint32_t> at;
    for (const auto &op : radio_bus::ops())
        if (op.kind == radio_bus::Op::TX) at.push_back(op.ms - T0);
    EXPECT_EQ(at, (std::vector<uint32_t>{START, START + 2 * STEP, START + 4 * STEP,
                                         START + 6 * STEP, START + 8 * STEP, START + 10 * STEP}));
}

// Channels map to 0..1280 with the centre at 640 and go out high byte first: 5000 gives 640 + 320
// = 960, sent as 03 C0.
TEST_F(SkyartecTest, ChannelValuesStayInTheirRange) {
    Model.fixed_id = 1;
    Channels[0] = 10000;   // 1280
    Channels[1] = -10000;  // 0
    Channels[2] = 15000;   // limited to 1280
    Channels[3] = -15000;  // limited to 0
    Channels[4] = 5000;    // 960
    PROTOCOL_Init(1);
    auto sent = packets(START + 2 * STEP);
    ASSERT_EQ(sent.size(), 2u);
    Bytes p = sent[1];
    EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 3, p.begin() + 17)),
              "05 00 00 00 05 00 00 00 03 C0 02 80 02 80");
    // The three check bytes cover different spans: the XOR of all seven channels, the XOR of the
    // first six, and the sum of the high bytes of the first six. For these values they are C3, 41
    // and 0F.
    uint8_t x17 = 0, x18 = 0, sum = 0;
    for (int i = 3; i <= 16; i++) x17 ^= p[i];
    for (int i = 3; i <= 14; i++) x18 ^= p[i];
    for (int i = 3; i <= 13; i += 2) sum = uint8_t(sum + p[i]);
    EXPECT_EQ(p[17], x17);
    EXPECT_EQ(p[18], x18);
    EXPECT_EQ(p[19], sum);
}

// For the first 10000 cycles the first slot carries the bind packet; then data only.
TEST_F(SkyartecTest, BindPacketsForTenThousandCycles) {
    Model.fixed_id = 1;
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Far behind its deadline the callback runs one step per tick.
    headless::set_time(CLOCK_getms() + 0x40000000);
    radio_bus::recording = false;
    // 9999 cycles of 12 ticks leave the last bind cycle for the recorded part. Recording is off
    // meanwhile, so the record starts with that cycle.
    headless::advance_ms(9999 * 12);
    radio_bus::recording = true;
    // Two cycles of six packets: packet 0 opens the 10000th cycle and packet 6 the first one
    // without a bind packet.
    auto sent = packets(24);
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent[0][0], 0x0B);  // the last bind packet
    EXPECT_EQ(sent[6][0], 0x13);
    for (size_t k = 1; k < sent.size(); k++) EXPECT_EQ(sent[k][0], 0x13) << k;
    // Binding is reported as 0 both during and after the bind packets, so this value does not tell
    // the two phases apart.
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(SkyartecTest, PowerOncePerCycleBindLikeStartAndStop) {
    PROTOCOL_Init(1);
    headless::advance_ms(START);
    Model.tx_power = TXPOWER_1mW;
    radio_bus::clear();
    // One full cycle starting just after a send, so it holds exactly one power update wherever in
    // the cycle that takes place.
    headless::advance_ms(CYCLE);
    int power = 0;
    for (const auto &line : radio_bus::trace(CC2500)) power += line == "W 3E 46";
    EXPECT_EQ(power, 1);
    radio_bus::clear();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    auto sent = packets(START);
    ASSERT_EQ(sent.size(), 1u);
    // A bind packet straight after the start delay shows that binding restarts the cycle from its
    // first slot.
    EXPECT_EQ(sent[0][0], 0x0B);
    EXPECT_EQ(SKYARTEC_Cmds(PCMD_MAX_CHANNELS), 7);
    EXPECT_EQ(SKYARTEC_Cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(SKYARTEC_Cmds(PCMD_GET_OPTIONS), 0);
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(SKYARTEC_Cmds(PCMD_STOP), -1);
}

}  // namespace
