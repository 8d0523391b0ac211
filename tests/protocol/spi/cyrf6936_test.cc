/*
 * Pins down the CYRF6936 driver by the exact traffic it puts on a recorded radio bus. Tests script
 * what the chip will answer, call one driver function and compare the recorded bytes or trace
 * lines, including waits and switch changes, with a fixed list. The recording and the global
 * Transmitter are shared state, so the table-driven bus tests clear the recording before each
 * case, and the fixture rebuilds Transmitter before each test. The later tests cover the channel
 * survey, where scripted RSSI values decide which channels come back and in which order.
 */
#include "protocol/spi/cyrf6936.h"

#include <functional>

#include "config/tx.h"
#include "core/target.h"
#include "protocol/spi/spi.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class CyrfTest : public HeadlessTest {
  protected:
    // The base setup runs first, then Transmitter is rebuilt so that no ID or pin from an earlier
    // test survives. The enable pin sits on an ordinary port, which selects the standard module
    // handling that the survey and reset traces expect.
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
        Transmitter.module_enable[CYRF6936] = {0xBBBBBBBB, 1u << 12};
    }
};

// Each inner list is one chip select. A write sets 0x80 on the register number, so 0x0F goes out
// as 0x8F, while a read sends the plain number and one 0x00 for each byte wanted. Multi-byte
// values go low byte first: seed 0x1234 puts 0x34 in 0x15 and 0x12 in 0x16, and the preamble
// 0x99333304 sends 04 33 33, leaving its top byte out.
TEST_F(CyrfTest, OperationsByteForByte) {
    static const uint8_t data[16] = {0xAA, 0x01, 0x02, 0x03, 4,  5,  6,  7,
                                     8,    9,    10,   11,   12, 13, 14, 15};
    uint8_t buf[16];
    struct Case {
        const char *name;
        std::function<void()> op;
        std::vector<Bytes> selects;
    } cases[] = {
        {"write", [] { CYRF_WriteRegister(0x0F, 0x24); }, {{0x8F, 0x24}}},
        {"read", [] { CYRF_ReadRegister(0x10); }, {{0x10, 0x00}}},
        {"burst write", [] { CYRF_WriteRegisterMulti(0x22, data, 3); }, {{0xA2, 0xAA, 0x01, 0x02}}},
        {"burst read", [&] { CYRF_ReadRegisterMulti(0x25, buf, 2); }, {{0x25, 0x00, 0x00}}},
        {"channel", [] { CYRF_ConfigRFChannel(0x41); }, {{0x80, 0x41}}},
        {"crc seed", [] { CYRF_ConfigCRCSeed(0x1234); }, {{0x95, 0x34}, {0x96, 0x12}}},
        {"sop code",
         [] { CYRF_ConfigSOPCode(data); },
         {{0xA2, 0xAA, 0x01, 0x02, 0x03, 4, 5, 6, 7}}},
        {"data code", [] { CYRF_ConfigDataCode(data, 2); }, {{0xA3, 0xAA, 0x01}}},
        {"preamble", [] { CYRF_WritePreamble(0x99333304); }, {{0xA4, 0x04, 0x33, 0x33}}},
        {"start receive", [] { CYRF_StartReceive(); }, {{0x85, 0x80}}},
        {"packet",
         [] { CYRF_WriteDataPacketLen(data, 3); },
         {{0x81, 0x03}, {0x82, 0x40}, {0xA0, 0xAA, 0x01, 0x02}, {0x82, 0x80}}},
        {"receive packet", [&] { CYRF_ReadDataPacketLen(buf, 3); }, {{0x21, 0, 0, 0}}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        c.op();
        EXPECT_EQ(radio_bus::sent(CYRF6936), c.selects) << c.name;
    }
}

// The length must reach register 0x01 before the data: 16 bytes give 0x10 as the first write on
// the bus.
TEST_F(CyrfTest, FullPacketIsSixteenBytesInTheTransmitBuffer) {
    uint8_t data[16];
    for (int i = 0; i < 16; i++) data[i] = static_cast<uint8_t>(0xA0 + i);
    CYRF_WriteDataPacket(data);
    ASSERT_EQ(radio_bus::payloads(CYRF6936).size(), 1u);
    EXPECT_EQ(radio_bus::payloads(CYRF6936)[0], Bytes(data, data + 16));
    EXPECT_EQ(radio_bus::trace().front(), "W 01 10");
}

// Power is a read-modify-write of register 0x03 that replaces only the low three bits. For 0x2F
// and index 5, the kept part is 0x28 and the result 0x2D; for 0x08 and index 9, the index is cut
// to 1 and the result is 0x09.
TEST_F(CyrfTest, SetPowerKeepsTheOtherTxConfigBits) {
    struct Case {
        uint8_t old, index;
        Lines trace;
    } cases[] = {
        {0x28, 0, {"R 03 28", "W 03 28"}}, {0x2F, 5, {"R 03 2F", "W 03 2D"}},
        {0x00, 7, {"R 03 00", "W 03 07"}}, {0xFF, 3, {"R 03 FF", "W 03 FB"}},
        {0x08, 9, {"R 03 08", "W 03 09"}},  // only the low three bits of the index count
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        radio_bus::script_reads(CYRF6936, 0x03, {c.old});
        CYRF_SetPower(c.index);
        EXPECT_EQ(radio_bus::trace(), c.trace) << int(c.index);
    }
}

// On port 0xFFFFFFFF the upper byte of the pin word chooses the variant. With 01 the direction
// goes through register 0x0D and bit 7 of the switch, with 02 the TX and RX values of register
// 0x0E are swapped, and 03 acts as the standard module in the case tested. Register 0x0F is
// written first in each case.
TEST_F(CyrfTest, ModeSwitchPerModuleVariant) {
    struct Case {
        mcu_pin enable;
        int mode;
        Lines trace;
    } cases[] = {
        {{0xBBBBBBBB, 0x1000}, RADIO_IDLE, {"W 0F 24", "W 0E 00"}},
        {{0xBBBBBBBB, 0x1000}, RADIO_TX, {"W 0F 28", "W 0E 80"}},
        {{0xBBBBBBBB, 0x1000}, RADIO_RX, {"W 0F 2C", "W 0E 20"}},
        // A pin word with 1 in its upper byte on an ordinary port is still the standard module.
        {{0xBBBBBBBB, 0x0100}, RADIO_TX, {"W 0F 28", "W 0E 80"}},
        {{0xFFFFFFFF, 0x0105}, RADIO_TX, {"W 0F 28", "W 0D 40", "switch 8F 8E"}},
        {{0xFFFFFFFF, 0x0105}, RADIO_RX, {"W 0F 2C", "W 0D 00", "switch 0F 0E"}},
        {{0xFFFFFFFF, 0x0105}, RADIO_IDLE, {"W 0F 24", "W 0D 00", "switch 0F 0E"}},
        {{0xFFFFFFFF, 0x0203}, RADIO_TX, {"W 0F 28", "W 0E 20"}},
        {{0xFFFFFFFF, 0x0203}, RADIO_RX, {"W 0F 2C", "W 0E 80"}},
        {{0xFFFFFFFF, 0x0203}, RADIO_IDLE, {"W 0F 24", "W 0E 00"}},
        {{0xFFFFFFFF, 0x0303}, RADIO_RX, {"W 0F 2C", "W 0E 20"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        Transmitter.module_enable[CYRF6936] = c.enable;
        CYRF_SetTxRxMode(c.mode);
        EXPECT_EQ(radio_bus::trace(), c.trace) << std::hex << c.enable.pin << " mode " << c.mode;
    }
}

// The 0xFF written to register 0x25 turns on reading of the ID and has to come before the burst
// read; the 0x00 afterwards turns it off again.
TEST_F(CyrfTest, MfgDataFromTheChipWithoutTxid) {
    radio_bus::script_reads(CYRF6936, 0x25, {0x10, 0x21, 0x32, 0x43, 0x54, 0x65});
    uint8_t id[6];
    CYRF_GetMfgData(id);
    EXPECT_EQ(Bytes(id, id + 6), (Bytes{0x10, 0x21, 0x32, 0x43, 0x54, 0x65}));
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 25 FF", "R 25 10 21 32 43 54 65", "W 25 00"}));
}

// A nonzero txid replaces the chip's ID with the first six bytes of MCU_SerialNumber, so the
// result does not depend on the radio fitted.
TEST_F(CyrfTest, MfgDataFromTheTransmitterIdWithoutTouchingTheChip) {
    Transmitter.txid = 0x12345678;
    uint8_t id[6], serial[6];
    CYRF_GetMfgData(id);
    MCU_SerialNumber(serial, 6);
    EXPECT_EQ(Bytes(id, id + 6), Bytes(serial, serial + 6));
    EXPECT_TRUE(radio_bus::transactions().empty());
}

// RSSI of each channel, as the survey reads it: receive is not running, so every channel gives
// one stale reading first (scripted 0, which would win every comparison if it were used).
void script_rssi(const uint8_t (&rssi)[80]) {
    std::vector<uint8_t> reads;
    for (uint8_t r : rssi) {
        reads.push_back(0x00);
        reads.push_back(r);
    }
    // Two entries per channel make 160 reads for 80 channels. One read more or less per channel in
    // the survey would shift the later channels onto the wrong values.
    radio_bus::script_reads(CYRF6936, 0x13, reads);
}

// Four channels are wanted from 4 to 61, at least 5 apart, quietest first. Channels 20 and 40 both
// count as 1 and go in that order; 42 and 44 lie within 5 of channel 40; 10 and 50, both at 3,
// fill the last two places.
TEST_F(CyrfTest, SurveyPicksQuietChannelsKeepingTheirDistance) {
    uint8_t rssi[80];
    for (auto &r : rssi) r = 20;
    rssi[20] = 0x21;  // only the low 5 bits count: 1
    rssi[40] = 1;     // ties with 20: the lower channel goes first
    rssi[42] = 2;     // too close to 40 once 40 is taken
    // Only 4 away from channel 40, one short of the required 5, so it is passed over although it
    // is quieter than 10 and 50.
    rssi[44] = 2;
    rssi[10] = 3;
    rssi[50] = 3;
    rssi[62] = 0;  // quietest, but maxchan itself is not a candidate
    script_rssi(rssi);
    uint8_t out[4];
    CYRF_FindBestChannels(out, 4, 5, 4, 62);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{20, 40, 10, 50}));

    // Preparation happens once: the CRC seed is zeroed, the radio goes to receive and gets 1000 to
    // settle before the first channel is tuned. The survey starts at channel 0 even though minchan
    // is 4.
    Lines t = radio_bus::trace(CYRF6936);
    EXPECT_EQ(Lines(t.begin(), t.begin() + 6),
              (Lines{"W 15 00", "W 16 00", "W 0F 2C", "W 0E 20", "wait 1000", "W 00 00"}));
    // Register 0x05 reads 00, so receive is started with 0x80 and the first RSSI is thrown away.
    // The second reading, 0x14, is the 20 scripted for channel 0.
    EXPECT_EQ(
        Lines(t.begin() + 6, t.begin() + 13),
        (Lines{"wait 270", "R 05 00", "W 05 80", "wait 10", "R 13 00", "wait 15", "R 13 14"}));
    // The survey leaves the radio in transmit mode, whatever it was in before.
    EXPECT_EQ(Lines(t.end() - 2, t.end()), (Lines{"W 0F 28", "W 0E 80"}));
}

// With 0x80 already in register 0x05 there is no stale reading to discard. The last scripted RSSI
// repeats, so channels from 5 up read 3; 5 wins the tie, 6 is too close for a spacing of 2, and 7
// follows.
TEST_F(CyrfTest, SurveyReadsOnceWhenReceiveIsAlreadyRunning) {
    radio_bus::script_reads(CYRF6936, 0x05, {0x80}, true);
    radio_bus::script_reads(CYRF6936, 0x13, {7, 7, 7, 7, 7, 3}, true);  // 5.. quieter
    uint8_t out[2];
    CYRF_FindBestChannels(out, 2, 2, 4, 80);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{5, 7}));
    Lines t = radio_bus::trace(CYRF6936);
    EXPECT_EQ(Lines(t.begin() + 5, t.begin() + 9),
              (Lines{"W 00 00", "wait 270", "R 05 80", "R 13 07"}));
}

// With no chip scripted, all channels read alike and the lowest allowed one wins each round. A
// distance equal to minspace is enough: from 4 with a spacing of 30 come 34 and 64.
TEST_F(CyrfTest, SurveyWithEqualRssiSpacesByMinspace) {
    struct Case {
        uint8_t count, minspace, minchan, maxchan;
        Bytes expected;
    } cases[] = {
        {3, 4, 4, 80, {4, 8, 12}},
        {2, 1, 0, 200, {4, 5}},  // minchan raised to 4, maxchan capped at 80
        {3, 30, 4, 80, {4, 34, 64}},
        {2, 40, 50, 80, {50, 50}},  // nothing left in range: the start channel again
        {1, 2, 90, 80, {79}},       // a start beyond the band stays inside the survey
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        // The 0xEE fill is no valid channel, so an entry the survey failed to write shows up in
        // the comparison.
        uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        CYRF_FindBestChannels(out, c.count, c.minspace, c.minchan, c.maxchan);
        EXPECT_EQ(Bytes(out, out + c.count), c.expected) << int(c.minchan) << "/" << int(c.maxchan);
    }
}

// The reset is followed by a wait, the clock and power registers and idle mode, and only then is
// register 0x10 read. Its value 0xA5 is the sole evidence that a chip is present.
TEST_F(CyrfTest, SoftResetChecksTheFramingDefault) {
    radio_bus::script_reads(CYRF6936, 0x10, {0xA5});
    EXPECT_EQ(CYRF_SoftReset(), 1);
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 1D 01", "wait 200", "W 0C C0", "W 0D 04", "W 0F 24",
                                         "W 0E 00", "R 10 A5"}));
    radio_bus::clear();
    EXPECT_EQ(CYRF_SoftReset(), 0);  // no chip: the dummy byte comes back
}
}  // namespace
