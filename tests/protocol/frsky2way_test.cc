/*
 * Checks the two-way FrSky protocol on the CC2500 in both directions: the packets and hops it
 * sends, and the telemetry it takes from received packets. For the downlink, arrive() queues a
 * byte count and the FIFO contents as scripted register reads, which the protocol picks up in its
 * next receive window; the tests then look at Telemetry. A script therefore has to be in place
 * before the clock passes the window. Advancing by START + TO_FIRST_WINDOW ends exactly with the
 * first window, and each further CYCLE adds one more.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The module's delays in µs are the virtual clock's milliseconds.
constexpr uint32_t START = 10000;
// Spacing of bind packets, and of data packets that have no receive window between them.
constexpr uint32_t PACKET = 9000;
constexpr uint32_t CYCLE = 36000;  // three packets and the receive window
// From the end of the bind to the first receive window: packets 2 and 3 and the window.
constexpr uint32_t TO_FIRST_WINDOW = 9000 + 7500 + 1300 + 9200;
constexpr uint8_t REG_RXBYTES = 0x3B;  // read as 0xFB
// Read for received bytes once the count in REG_RXBYTES is known.
constexpr uint8_t REG_FIFO = 0x3F;

// Positions in Model.protocol_opts.
enum Opt { TELEMETRY, FREQ_FINE, FREQ_COARSE, AD2GAIN, RSSI_CHAN };

// (index × 30) mod 235, plus 1 for 3, 23 and 47.
int chan(int i) { return i > 47 ? 0 : i * 30 % 235 + (i == 3 || i == 23 || i == 47); }

class Frsky2WayTest : public HeadlessTest {
  protected:
    uint16_t id = 0;
    void SetUp() override {
        // The clock wraps 4096 ms after the start, before the first packet, so times are compared
        // as differences.
        headless::reset(0xFFFFF000u);
        Transmitter.module_enable[CC2500].port = 1;
        Model.protocol = PROTOCOL_FRSKY2WAY;
        Model.num_channels = 8;
        Model.fixed_id = 77;
        // All 16 bits of the derived id are kept.
        id = static_cast<uint16_t>(ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, 77, 1));
    }
    std::vector<Bytes> packets(uint32_t ms) {
        headless::advance_ms(ms);
        return radio_bus::payloads(CC2500);
    }
    // The count is scripted along with the data, because the protocol decides by it how much to
    // read.
    static void arrive(const Bytes &p) {
        radio_bus::script_reads(CC2500, REG_RXBYTES, {uint8_t(p.size())});
        radio_bus::script_reads(CC2500, REG_FIFO, p);
    }
    // A downlink packet: voltages, RSSI, hub bytes with their sequence, chip RSSI and LQI.
    Bytes downlink(uint8_t v1, uint8_t v2, uint8_t rssi, uint8_t seq, Bytes hub) {
        // 20 bytes in all: the length byte 0x11 = 17, the 17 bytes it counts, and two status bytes
        // from the chip. The hub count is stored before the padding to ten below, so it gives the
        // real number of hub bytes.
        Bytes p = {0x11, uint8_t(id), uint8_t(id >> 8), v1, v2, rssi, uint8_t(hub.size()), seq};
        hub.resize(10);
        p.insert(p.end(), hub.begin(), hub.end());
        p.push_back(0xEC);  // -20
        // The top bit says the CRC was right, the other seven hold the link quality.
        p.push_back(0x80 | 0x2A);
        return p;
    }
};

TEST_F(Frsky2WayTest, GetChanNum) {
    EXPECT_EQ(chan(0), 0);
    // The products 90, 690 and 1410 leave 90, 220 and 0, so the extra 1 turns the last into
    // channel 1.
    EXPECT_EQ(chan(1), 30);
    EXPECT_EQ(chan(3), 91);
    EXPECT_EQ(chan(23), 221);
    EXPECT_EQ(chan(47), 1);
    EXPECT_EQ(chan(48), 0);
}

TEST_F(Frsky2WayTest, SetUpWithOptionsAndBindRegister) {
    Model.protocol_opts[FREQ_FINE] = -3;
    Model.protocol_opts[FREQ_COARSE] = 2;
    Model.tx_power = TXPOWER_3mW;  // 0x57
    PROTOCOL_Init(1);
    Lines start = radio_bus::trace(CC2500);
    // Splits the log, as the bind runs through the whole set-up again and is compared on its own.
    radio_bus::clear();
    PROTOCOL_Bind();
    Lines bind = radio_bus::trace(CC2500);
    char addr[12];
    std::snprintf(addr, sizeof addr, "W 09 %02X", id & 0xFF);
    // Fine tuning is written as it is, -3 = FD. Coarse tuning is added to 0x27, so 2 gives 29.
    Lines expected = {"reset 1", "W 17 0C", "W 18 18", "W 06 19", "W 07 04", "W 08 05", "W 3E FF",
                      "W 0B 08", "W 0C FD", "W 0D 5C", "W 0E 76", "W 0F 29", "W 10 AA", "W 11 39",
                      "W 12 11", "W 13 23", "W 14 7A", "W 15 42", "W 19 16", "W 1A 6C", "W 1B 43",
                      "W 1C 40", "W 1D 91", "W 21 56", "W 22 10", "W 23 A9", "W 24 0A", "W 25 00",
                      "W 26 11", "W 29 59", "W 2C 88", "W 2D 31", "W 2E 0B", "W 03 07", "W 09 00",
                      "W 00 2F", "W 02 6F", "W 3E 57", "S 36",    "W 09 03", "W 07 04", "S 36",
                      "W 0A 00", "W 23 89", "S 3A"};
    EXPECT_EQ(bind, expected);
    // Without bind: register 0x1B = 0x03 and this transmitter's address.
    expected[20] = "W 1B 03";
    // Index 39 is the write to register 0x09, which takes the id's low byte here and the fixed 03
    // while binding.
    expected[39] = addr;
    EXPECT_EQ(start, expected);
}

TEST_F(Frsky2WayTest, BindPacketsThenData) {
    PROTOCOL_Init(1);
    radio_bus::clear();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    auto sent = packets(START + 9 * PACKET);
    ASSERT_EQ(sent.size(), 10u);
    for (int k = 0; k < 10; k++) {
        // Ten packets of five entries cover the indexes 0 to 49; chan() gives 0 for the last two.
        int i = k * 5;
        Bytes expected = {0x11,
                          0x03,
                          0x01,
                          uint8_t(id),
                          uint8_t(id >> 8),
                          uint8_t(i),
                          uint8_t(chan(i)),
                          uint8_t(chan(i + 1)),
                          uint8_t(chan(i + 2)),
                          uint8_t(chan(i + 3)),
                          uint8_t(chan(i + 4)),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0x01};
        EXPECT_EQ(sent[k], expected) << k;
    }
    // Entry 47 of the last packet is 1, entries past it 0.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[9].begin() + 5, sent[9].begin() + 11)),
              "2D AF CD 01 00 00");
    radio_bus::clear();
    // The data packet follows one normal spacing after the last bind packet.
    sent = packets(PACKET);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][3], 1);  // the packet counter of the first data packet
}

TEST_F(Frsky2WayTest, DataPacketsChannelsAndHops) {
    Model.num_channels = 3;
    Channels[0] = 10000;   // 2850 = 0xB22
    Channels[2] = -10000;  // 1650 = 0x672
    PROTOCOL_Init(1);
    radio_bus::clear();
    // Three packets go out in this time, at START, START + 9000 and START + 27000, the last as the
    // window ends.
    auto sent = packets(START + TO_FIRST_WINDOW);
    ASSERT_EQ(sent.size(), 3u);
    // Channels 4..8 are beyond the model's count: 2250 = 0x8CA.
    EXPECT_EQ(radio_bus::hex(sent[0]), "11 " + radio_bus::hex({uint8_t(id), uint8_t(id >> 8)}) +
                                           " 01 08 01 22 CA 72 CA 8B 86 CA CA CA CA 88 88");
    // The counter is also the hop index: packet 3 goes out on chan(3) = 91 = 0x5B.
    EXPECT_EQ(sent[1][3], 2);
    EXPECT_EQ(sent[2][3], 3);
    Lines channels;
    for (const auto &line : radio_bus::trace(CC2500))
        if (line.rfind("W 0A", 0) == 0) channels.push_back(line);
    // Set-up, packets 1 and 2, the receive window on the channel of packet 2, packet 3.
    EXPECT_EQ(channels, (Lines{"W 0A 00", "W 0A 1E", "W 0A 3C", "W 0A 3C", "W 0A 5B"}));
}

TEST_F(Frsky2WayTest, CycleTiming) {
    PROTOCOL_Init(1);
    radio_bus::clear();
    headless::advance_ms(START + TO_FIRST_WINDOW + CYCLE);
    std::vector<uint32_t> tx, rx_on;
    for (const auto &op : radio_bus::ops()) {
        if (op.kind == radio_bus::Op::TX) tx.push_back(op.ms - 0xFFFFF000u);
        // 0x34 is the CC2500 strobe that switches the receiver on.
        if (op.kind == radio_bus::Op::STROBE && op.reg == 0x34)
            rx_on.push_back(op.ms - 0xFFFFF000u);
    }
    uint32_t w = START + TO_FIRST_WINDOW;
    // The window stretches one gap per cycle to 18000, from w + 18000 to w + CYCLE; the other
    // packets are 9000 apart.
    EXPECT_EQ(tx, (std::vector<uint32_t>{START, START + 9000, w, w + 9000, w + 18000, w + CYCLE}));
    EXPECT_EQ(rx_on, (std::vector<uint32_t>{w - 9200, w + CYCLE - 9200}));
}

TEST_F(Frsky2WayTest, RssiOnTheLastChannelStaysInItsField) {
    // 222 is the largest value below the limit: 222 * 11 + 1650 = 4092. 255 would give 4455, more
    // than the 12 bits of a channel can hold, and has to stop at 4095.
    for (int32_t rssi : {100, 222, 255}) {
        SetUp();
        Model.protocol_opts[RSSI_CHAN] = 1;
        PROTOCOL_Init(1);
        Telemetry.value[TLM_FRSKY_RSSI] = rssi;
        auto sent = packets(START);
        ASSERT_EQ(sent.size(), 1u);
        // The low eight bits of channel 8 are in byte 15, the high four in the upper half of byte
        // 17, whose lower half belongs to channel 7.
        int value = sent[0][15] | (sent[0][17] & 0xF0) << 4;
        EXPECT_EQ(value, std::min(rssi * 11 + 1650, 4095)) << rssi;
        PROTOCOL_DeInit();
    }
}

TEST_F(Frsky2WayTest, DownlinkVoltagesRssiAndHubStream) {
    Model.protocol_opts[AD2GAIN] = 200;
    PROTOCOL_Init(1);
    // Sequence 9 follows the start's 8; a hub frame with the fuel level.
    arrive(downlink(0x45, 0x64, 0x4B, 9, {0x5E, 0x04, 0x2A, 0x00, 0x5E}));
    headless::advance_ms(START + TO_FIRST_WINDOW);
    // 69 * 52 / 10 = 358 with the fraction dropped. The second voltage takes the gain option into
    // account: 100 * 200 * 132 / 1000 = 2640.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 0x45 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT2], 100 * 200 * 132 / 1000);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 0x4B);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LQI], 0x2A);
    // The chip byte 0xEC is signed: -20 / 2 - 70 = -80.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LRSSI], -80);
    // Between the 0x5E marks stand the item number 04 and its value, low byte first: 2A 00 = 42.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_FUEL], 42);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_FRSKY_FUEL));
}

TEST_F(Frsky2WayTest, DropsBadPacketsAndRestartsTheStreamOnASequenceJump) {
    // The three bad packets are copies of this valid one with one change each, so a rejection can
    // be put down to that change.
    Bytes good = downlink(0x45, 0, 0x4B, 9, {0x5E, 0x04, 0x2A, 0x00, 0x5E});
    Bytes no_crc = good;
    no_crc[19] &= 0x7F;  // 20 bytes: the CRC flag in the last
    Bytes foreign = good;
    foreign[1] ^= 1;
    Bytes longer = good;
    longer.push_back(0);
    for (const Bytes &p : {no_crc, foreign, longer}) {
        SetUp();
        PROTOCOL_Init(1);
        arrive(p);
        headless::advance_ms(START + TO_FIRST_WINDOW);
        // RSSI is not zero in the packet, so a zero here means that the packet was dropped whole.
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 0);
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_FUEL], 0);
        PROTOCOL_DeInit();
    }
    // A frame split over two packets is lost when the sequence jumps between them.
    SetUp();
    PROTOCOL_Init(1);
    arrive(downlink(0, 0, 1, 9, {0x5E, 0x04, 0x2A}));
    headless::advance_ms(START + TO_FIRST_WINDOW);
    // 10 would follow 9. After the jump to 12 the bytes kept from the first packet must not be
    // joined to these, or the fuel level would come out as 42.
    arrive(downlink(0, 0, 1, 12, {0x00, 0x5E}));
    headless::advance_ms(CYCLE);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_FUEL], 0);
}

// A count the chip reports beyond the longest packet is not read into memory.
TEST_F(Frsky2WayTest, ReceivedCountsAreCappedAtTheBuffer) {
    PROTOCOL_Init(1);
    // One count for each of the two windows. 39 is still read in full; 64 must cause no FIFO read,
    // which the single entry in reads confirms.
    radio_bus::script_reads(CC2500, REG_RXBYTES, {39, 64});
    radio_bus::script_reads(CC2500, REG_FIFO, Bytes(39, 0x11));
    headless::advance_ms(START + TO_FIRST_WINDOW + CYCLE);
    std::vector<size_t> reads;
    for (const auto &op : radio_bus::ops())
        if (op.kind == radio_bus::Op::RX) reads.push_back(op.data.size());
    EXPECT_EQ(reads, (std::vector<size_t>{39}));
}

// With no receiver the desktop plays its recorded packets through the same receive path.
TEST_F(Frsky2WayTest, RecordedDownlinkFillsTheTelemetryValues) {
    PROTOCOL_Init(1);
    // The first window plays record 0 and each further cycle one more, so 16 cycles end on record
    // 16.
    headless::advance_ms(START + TO_FIRST_WINDOW + 16 * CYCLE);  // all 17 records
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_FUEL], 100);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_TEMP1], 26);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_TEMP2], -20);
    // 70 m and 100 hundredths set the ground; 70 and 26 hundredths (high precision) later.
    EXPECT_EQ(Model.ground_level, 7100u);
    // Altitude is relative to the ground level, so the small drop since the first reading gives
    // -74.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_ALT], 7026 - 7100);
    // Record 16: 0x44, RSSI 0x4B, chip bytes 0x49 0xAE.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 0x44 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 0x4B);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LRSSI], 0x49 / 2 - 70);
    // The CRC flag is masked off: 0xAE & 0x7F = 0x2E.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LQI], 0x2E);
    PROTOCOL_ResetTelemetry();
    EXPECT_EQ(Model.ground_level, 0u);
    // The lowest cell goes back to 500 and not to 0, as no later reading could fall below a zero.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_MIN_CELL], 500);
}

TEST_F(Frsky2WayTest, FrequencyOptionsApplyWhileRunning) {
    PROTOCOL_Init(1);
    headless::advance_ms(START);
    radio_bus::clear();
    Model.protocol_opts[FREQ_FINE] = 5;
    Model.protocol_opts[FREQ_COARSE] = -1;
    headless::advance_ms(PACKET);
    Lines trace = radio_bus::trace(CC2500);
    // Looked up anywhere in the trace, since the position within the packet's writes is not what
    // is tested. Coarse -1 gives 0x27 - 1 = 0x26.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 0C 05"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 0F 26"), trace.end());
}

TEST_F(Frsky2WayTest, AnswersAboutItselfAndRestartsFromScratch) {
    auto cmds = PROTOCOL_Info(PROTOCOL_FRSKY2WAY).cmds;
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 8);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), 1);
    // The option counts the other way round: 0 reports telemetry as on, 1 as off.
    Model.protocol_opts[TELEMETRY] = 1;
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), 0);
    EXPECT_EQ(cmds(PCMD_TELEM_KIND), PROTO_TELEM_FRSKY);
    EXPECT_EQ(cmds(PCMD_CURRENT_ID), 77);
    PROTOCOL_Init(1);
    // Runs into the second cycle, so packet counter and hop index have moved on before the restart
    // has to bring them back.
    auto first = packets(START + 5 * PACKET);
    PROTOCOL_Init(1);
    radio_bus::clear();
    auto again = packets(START);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], first[0]);
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(cmds(PCMD_MODULE_CHECK), -1);
    radio_bus::clear();
    // After the failed module check a whole cycle passes without a packet.
    EXPECT_TRUE(packets(CYCLE).empty());
}

}  // namespace
