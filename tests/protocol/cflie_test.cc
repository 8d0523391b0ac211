/*
 * Runs the CFLIE protocol on a recorded NRF24L01 and checks its packets, its timing and the
 * telemetry it takes from acknowledgements. The fixture scripts the status register, which decides
 * whether a packet counts as delivered, lost or pending, and queues the payloads that come back
 * with acknowledgements. The clock then runs the callbacks, and sent() rebuilds each packet with
 * the channel and rate in force. Scripted payloads are used up in order, so a test must queue
 * exactly as many as the steps it runs will read. A fixed ID starts flying at once, while an ID of
 * 0 starts a search.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint8_t REG_RF_CH = 0x05;
constexpr uint8_t REG_RF_SETUP = 0x06;
constexpr uint8_t REG_STATUS = 0x07;
constexpr uint8_t REG_OBSERVE_TX = 0x08;
constexpr uint8_t R_RX_PL_WID = 0x60;
constexpr uint8_t R_RX_PAYLOAD = 0x61;
// The first callback comes 50000 steps after the start, and later steps are 10000 apart. While a
// packet is pending, the module polls again every 500.
constexpr uint32_t FIRST = 50000;
constexpr uint32_t PERIOD = 10000;

// Telem goes into protocol option 0 and Mode into option 1, so the order of the names sets the
// stored values.
enum Telem : int16_t { OFF, ACKPKT, CRTPLOG };
enum Mode : int16_t { RPYT, CPPM };

struct Sent {
    uint8_t channel;
    uint8_t rate_bits;  // RF_SETUP & 0x28: 0x20 250 kbit/s, 0x00 1 Mbit/s, 0x08 2 Mbit/s
    Bytes packet;
};

class CflieTest : public HeadlessTest {
  protected:
    // Loops over cases call this again after headless::reset() to restore the model. Fixed ID 180
    // means channel 80 at 1 Mbit/s and skips the search; tests of the search set it to 0 before
    // start().
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;
        Model.protocol = PROTOCOL_CFLIE;
        Model.num_channels = 5;
        Model.fixed_id = 180;
    }
    // The options are stored before PROTOCOL_Init so that the module starts with them.
    void start(Telem telem = OFF, Mode mode = RPYT) {
        Model.protocol_opts[0] = telem;
        Model.protocol_opts[1] = mode;
        PROTOCOL_Init(1);
    }
    // The same status is returned for every poll. Bit 5 (0x2E) reports an acknowledged packet and
    // bit 4 (0x1E) one that ran out of retries; 0x0E has neither, so the packet is still pending.
    static void acks(uint8_t status) {
        radio_bus::script_reads(NRF24L01, REG_STATUS, {status}, true);
    }
    // Acknowledgement payloads in the order the module reads them.
    static void payloads(const std::vector<Bytes> &list) {
        // The module asks for the width before it reads the payload, so both are queued for each
        // entry. An empty entry gives width 0, an acknowledgement without data.
        for (const Bytes &p : list) {
            radio_bus::script_reads(NRF24L01, R_RX_PL_WID, {uint8_t(p.size())});
            radio_bus::script_reads(NRF24L01, R_RX_PAYLOAD, p);
        }
    }
    // Replays the log and gives each packet the channel and rate last written before it. Both
    // start at 0, so after the log is cleared a packet reports channel 0 until the module writes
    // the register again.
    static std::vector<Sent> sent() {
        std::vector<Sent> out;
        uint8_t ch = 0, rate = 0;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != NRF24L01) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_RF_CH) ch = op.data.at(0);
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_RF_SETUP)
                rate = op.data.at(0) & 0x28;
            if (op.kind == radio_bus::Op::TX) out.push_back({ch, rate, op.data});
        }
        return out;
    }
    static std::string hex(const Bytes &b, size_t from, size_t n) {
        return radio_bus::hex(Bytes(b.begin() + from, b.begin() + from + n));
    }
};

TEST_F(CflieTest, FixedIdGivesChannelAndRate) {
    // In these cases the hundreds of the ID pick the rate and the rest is the channel: 180 is rate
    // 1 and channel 80.
    struct Case {
        uint32_t id;
        uint8_t channel, rate_bits;
    } cases[] = {{80, 80, 0x20}, {180, 80, 0x00}, {280, 80, 0x08}, {5, 5, 0x20}};
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.fixed_id = c.id;
        acks(0x2E);
        start();
        // With a fixed ID there is nothing to search for, so binding is already over before the
        // first callback.
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        headless::advance_ms(FIRST);
        auto s = sent();
        ASSERT_EQ(s.size(), 1u) << c.id;
        EXPECT_EQ(s[0].channel, c.channel) << c.id;
        EXPECT_EQ(s[0].rate_bits, c.rate_bits) << c.id;
    }
    // Holds the last case only, since each round resets the log. The lines are looked up one by
    // one, so their order isn't checked. Both addresses must be equal because the chip receives
    // acknowledgements on pipe 0 under the address it sends to. Registers 1C and 1D turn on
    // payloads of varying length and data in acknowledgements, which the telemetry relies on.
    auto trace = radio_bus::trace(NRF24L01);
    for (const char *line :
         {"W 00 0E", "W 01 01", "W 02 01", "W 03 03", "W 04 13", "W 07 70", "W 0A E7 E7 E7 E7 E7",
          "W 10 E7 E7 E7 E7 E7", "S 50 73", "W 1C 01", "W 1D 06"})
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
}

TEST_F(CflieTest, AttitudeCommands) {
    // Each case names just the channels it moves; the others stay at 0 after the reset. Angles are
    // expected as little-endian 32-bit floats, so -50.0 (C2480000) reads 00 00 48 C2. The X value
    // is 50 * 181 / 256 = 35.3515625, where 181 / 256 is close to the square root of one half.
    // Channel 5 at -10000 selects it, and 0 doesn't.
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        const char *roll, *pitch, *yaw, *thrust;
    } cases[] = {
        {"centred, throttle down",
         {{2, -10000}},
         "00 00 00 00",
         "00 00 00 00",
         "00 00 00 00",
         "00 00"},
        // -50.0 = C2480000
        {"roll +100 %",
         {{0, 10000}, {2, -10000}},
         "00 00 48 C2",
         "00 00 00 00",
         "00 00 00 00",
         "00 00"},
        // X configuration: roll -35.3515625 (C20D6800), pitch +35.3515625
        {"roll +100 % in X",
         {{0, 10000}, {2, -10000}, {4, -10000}},
         "00 68 0D C2",
         "00 68 0D 42",
         "00 00 00 00",
         "00 00"},
        // -400.0 = C3C80000; thrust 3 * 0 - 30001 = 35535 (8ACF)
        {"yaw +100 %, throttle centre",
         {{3, 10000}},
         "00 00 00 00",
         "00 00 00 00",
         "00 00 C8 C3",
         "CF 8A"},
        {"throttle up and beyond",
         {{2, 14000}},
         "00 00 00 00",
         "00 00 00 00",
         "00 00 00 00",
         "FF FF"},
        // 12805 * 65536 / 25 = 33567539 = 0x2003333: the mantissa keeps 800CCC, not rounded up
        {"mantissa truncated",
         {{2, -10000}, {3, 12805}},
         "00 00 00 00",
         "00 00 00 00",
         "CC 0C 00 C4",
         "00 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        acks(0x2E);
        start();
        headless::advance_ms(FIRST);
        auto s = sent();
        ASSERT_EQ(s.size(), 1u);
        const Bytes &p = s[0].packet;
        ASSERT_EQ(p.size(), 15u);
        EXPECT_EQ(p[0], 0x30);
        EXPECT_EQ(hex(p, 1, 4), c.roll) << c.name;
        EXPECT_EQ(hex(p, 5, 4), c.pitch) << c.name;
        EXPECT_EQ(hex(p, 9, 4), c.yaw) << c.name;
        // Thrust is a 16-bit number, low byte first. Full throttle gives 3 * 10000 - 30001 = -1,
        // which is FFFF. At 14000 the same sum would be 11999, almost no thrust, so the value has
        // to be held at the top. Throttle fully down is sent as 0 and not as the 5535 the sum
        // would give.
        EXPECT_EQ(hex(p, 13, 2), c.thrust) << c.name;
    }
}

TEST_F(CflieTest, PulseWidthCommands) {
    // Byte 2 counts the channels after the four sticks: 8 channels give 4, while 12 and 16 both
    // give 8, the most a packet takes. A centred channel is 1500 (05DC), and 10000 adds 500.
    // Channel 3 at -10000 shows up as the fourth value because thrust is sent last.
    struct Case {
        int channels;
        const char *bytes;
    } cases[] = {
        // roll, pitch, yaw, thrust, then channels 5.. : +100 % 2000 (07D0), -100 % 1000 (03E8)
        {8, "70 03 04 D0 07 DC 05 DC 05 E8 03 DC 05 DC 05 DC 05 DC 05"},
        {12, "70 03 08 D0 07 DC 05 DC 05 E8 03 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05"},
        {16, "70 03 08 D0 07 DC 05 DC 05 E8 03 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05"},
        // fewer than four: no further channels, not eight the model lacks
        {3, "70 03 00 D0 07 DC 05 DC 05 E8 03"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.num_channels = uint8_t(c.channels);
        Channels[0] = 10000;
        Channels[2] = -10000;
        acks(0x2E);
        start(OFF, CPPM);
        // Four sticks and eight further channels. In the other mode the limit is 5.
        EXPECT_EQ(CFlie_Cmds(PCMD_MAX_CHANNELS), 12);
        headless::advance_ms(FIRST);
        EXPECT_EQ(radio_bus::hex(sent().at(0).packet), c.bytes) << c.channels;
    }
}

TEST_F(CflieTest, SearchStepsThroughChannelsAndRatesUntilAcknowledged) {
    Model.fixed_id = 0;
    acks(0x1E);  // every search packet lost
    start();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // Each packet is reported lost at the first poll, so every period brings a new one: 128
    // packets in all. The first two after the wrap are included, to show that the rate changes
    // when the channel returns to 0.
    headless::advance_ms(FIRST + 127 * PERIOD);
    auto s = sent();
    ASSERT_EQ(s.size(), 128u);
    for (int i = 0; i < 126; i++) {
        EXPECT_EQ(s[i].channel, i + 1);
        EXPECT_EQ(s[i].rate_bits, 0x20);
        EXPECT_EQ(s[i].packet, Bytes{0xFF});
    }
    EXPECT_EQ(s[126].channel, 0);
    EXPECT_EQ(s[126].rate_bits, 0x00);  // 1 Mbit/s
    EXPECT_EQ(s[127].channel, 1);

    // Acknowledged after two polls: found, flying on that channel.
    radio_bus::reset();
    // Two pending polls, then the acknowledgement, which repeats from there on. The first poll
    // comes one period after the last search packet and the others 500 apart, hence the 2 * 500
    // below.
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E, 0x0E, 0x2E}, true);
    radio_bus::script_reads(NRF24L01, R_RX_PL_WID, {0}, true);
    headless::advance_ms(PERIOD + 2 * 500);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Finding the quadcopter sends nothing by itself; the first command follows one period later.
    headless::advance_ms(PERIOD);
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].packet[0], 0x30);
    EXPECT_EQ(s[0].channel, 0);  // no channel written since: it stays on 1
}

TEST_F(CflieTest, WaitsForTheAcknowledgementWithinABound) {
    start();
    headless::advance_ms(FIRST);
    ASSERT_EQ(sent().size(), 1u);
    // Pending, then lost: a lost packet is followed by the next command at once.
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E, 0x0E, 0x1E, 0x0E}, true);
    // Stops one step short of the third poll, at 11000, which reports the loss. The single step
    // after it must bring the next command, which pins the moment exactly.
    headless::advance_ms(PERIOD + 2 * 500 - 1);
    EXPECT_EQ(sent().size(), 1u);
    headless::advance_ms(1);
    EXPECT_EQ(sent().size(), 2u);
    // Never a report (0x0E, or the desktop's 0xFF): the packet counts as lost after 20 polls.
    headless::advance_ms(PERIOD + 19 * 500 - 1);
    // The first of the 20 polls comes after one period and the last 19 * 500 later, 19500 after
    // the packet.
    EXPECT_EQ(sent().size(), 2u);
    headless::advance_ms(1);
    EXPECT_EQ(sent().size(), 3u);

    // The search gives a silent channel the same 20 polls before it moves on.
    headless::reset();
    SetUp();
    Model.fixed_id = 0;
    start();
    headless::advance_ms(FIRST);
    ASSERT_EQ(sent().size(), 1u);
    // The first search packet went out on channel 1, so the number of packets sent always equals
    // the channel reached. That lets one variable check both.
    for (uint8_t channel = 2; channel <= 3; channel++) {
        headless::advance_ms(PERIOD + 19 * 500 - 1);
        EXPECT_EQ(sent().size(), channel - 1u);
        headless::advance_ms(1);
        auto s = sent();
        ASSERT_EQ(s.size(), channel);
        EXPECT_EQ(s.back().channel, channel);
        EXPECT_EQ(s.back().packet, Bytes{0xFF});
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
}

TEST_F(CflieTest, AckPacketTelemetry) {
    acks(0x2E);
    // Each flying step reads a payload for the telemetry and one more for the send decision.
    payloads({{0xF3, 0x01, 0x2A, 0x02, 0x10, 0x27, 0x00, 0x00}, {}, {0xF7, 0x05}, {}});
    // The upper four bits are the chip's count of lost packets: 0x30 is 3 and 0x20 is 2. They are
    // added up, so the total goes from 3 to 5.
    radio_bus::script_reads(NRF24L01, REG_OBSERVE_TX, {0x30, 0x20}, true);
    start(ACKPKT);
    EXPECT_EQ(CFlie_Cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(CFlie_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_DSM);
    // The step at FIRST only sends. The step one period later reads the first two payloads. In the
    // first of them, byte 2 is the signal value 0x2A = 42, and bytes 4 to 7 hold 0x2710 = 10000,
    // low byte first.
    headless::advance_ms(FIRST + PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_FADES_A], 42);
    EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT2], 1000);  // 10000 / 10
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 3);
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 5);
    EXPECT_EQ(Telemetry.value[TLM_DSM_FADES_A], 42);  // byte 1 is not 1
}

TEST_F(CflieTest, LossCountStopsAt255) {
    // The desktop's chip: 15 lost per call and no acknowledgement ever.
    start(ACKPKT);
    // At 15 a call, 17 calls reach 255 exactly, and the calls after that must leave it there.
    headless::advance_ms(FIRST + 10 * PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 255);
    EXPECT_GT(sent().size(), 3u);  // commands keep going out
}

TEST_F(CflieTest, LogSetUpWalksTheTableOfContents) {
    acks(0x2E);
    // An entry holds the variable's number in byte 2, its type in byte 3, then the group and the
    // name, each closed by a 0. The type and the number come back later in the packet that creates
    // the log block.
    const Bytes toc0 = {0x50, 0x00, 0x00, 0x02, 'p', 'm', 0, 'v', 'b', 'a', 't', 'M', 'V', 0};
    const Bytes toc1 = {0x50, 0x00, 0x01, 0x01, 'r', 'a', 'd', 'i', 'o', 0, 'r', 's', 's', 'i', 0};
    // Unterminated within its 13 bytes; the stale 0 after it in the buffer must not end it.
    const Bytes toc2 = {0x50, 0x00, 0x02, 0x02, 'p', 'm', 0, 'v', 'b', 'a', 't', 'M', 'V'};
    const Bytes toc3 = {0x50, 0x00, 0x03, 0x02, 'p', 'm', 0,   'e', 'x',
                        't',  'V',  'b',  'a',  't', 'M', 'V', 0};
    payloads({
        {0x50, 0x01, 0x04},  // four variables
        toc0,
        {0xF3},  // empty: back to step 1, keeping the next variable
        {0x50, 0x01, 0x04},
        toc1,
        {0x01, 0x02, 0x03},  // no answer to the question: a command goes out meanwhile
        toc2,
        toc3,
        {0x51, 0x00},
        {0x51, 0x03},
    });
    start(CRTPLOG);
    // Exactly long enough for ten set-up packets and two commands. A longer run would add commands
    // and break the comparison.
    headless::advance_ms(FIRST + 21 * PERIOD);
    std::vector<std::string> packets;
    for (const auto &x : sent()) packets.push_back(radio_bus::hex(x.packet));
    const std::string command = "30 00 00 00 00 00 00 00 00 00 00 00 00 CF 8A";
    // After the command in the middle, question 2 isn't repeated: its answer arrives with the next
    // acknowledgement. In the packet that creates block 1, each variable is a pair of type and
    // number, so 02 03 is type 2, number 3.
    std::vector<std::string> expected = {
        "50 01",
        "50 00 00",
        "50 00 01",
        "50 01",     // after the empty acknowledgement
        "50 00 01",  // the next variable was kept
        "50 00 02",
        command,  // no answer to the question yet: the quadcopter stays controlled
        "50 00 03",
        // vbat is variable 0 (not the unterminated 2), extVbat 3, rssi 1
        "51 00 01 02 00 02 03 01 01",
        "51 03 01 32",
        command,  // set up: flying
        command,
    };
    EXPECT_EQ(packets, expected);
}

TEST_F(CflieTest, LogBlockTelemetry) {
    acks(0x2E);
    payloads({{0x50, 0x01, 0x01},
              {0x50, 0x00, 0x00, 0x01, 'r', 'a', 'd', 'i', 'o', 0, 'r', 's', 's', 'i', 0},
              {0x51, 0x00},
              {0x51, 0x03}});
    start(CRTPLOG);
    headless::advance_ms(FIRST + 10 * PERIOD);
    // Set-up must be over before the log data is queued, or a set-up step would read it as the
    // answer to its question.
    ASSERT_EQ(radio_bus::hex(sent().back().packet).substr(0, 2), "30");
    radio_bus::script_reads(NRF24L01, REG_OBSERVE_TX, {0x00}, true);
    // The values sit at fixed places behind the header: 0x1068 = 4200 in bytes 5 and 6, 0x0834 =
    // 2100 in bytes 7 and 8, and the signal in byte 9. The empty payload serves the second read of
    // the same step.
    payloads({{0x52, 0x01, 0, 0, 0, 0x68, 0x10, 0x34, 0x08, 0x55}, {}});
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT2], 420);  // 4200 mV
    EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT1], 210);  // 2100 mV
    EXPECT_EQ(Telemetry.value[TLM_DSM_FADES_A], 0x55);
}

TEST_F(CflieTest, StopPowersTheChipDown) {
    start();
    // Clears the start-up writes, so the trace compared below shows that stopping writes one
    // register and nothing else. Writing 0 to the configuration register clears the power-up bit.
    radio_bus::clear();
    EXPECT_EQ(CFlie_Cmds(PCMD_STOP), 0);
    EXPECT_EQ(radio_bus::trace(NRF24L01), (std::vector<std::string>{"W 00 00"}));
    EXPECT_EQ(CFlie_Cmds(PCMD_MODULE_CHECK), 0);
    EXPECT_EQ(CFlie_Cmds(PCMD_MAX_CHANNELS), 5);
    EXPECT_EQ(CFlie_Cmds(PCMD_DEFAULT_CHANNELS), 5);
    EXPECT_EQ(CFlie_Cmds(PCMD_AUTOBIND), 0);
    // With the telemetry option off the answer is 0; with ACKPKT it is 1.
    EXPECT_EQ(CFlie_Cmds(PCMD_TELEM_STATE), 0);
}

}  // namespace
