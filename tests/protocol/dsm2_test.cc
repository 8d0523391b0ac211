/*
 * Runs the DSM2 and DSMX protocol code against a recorded radio bus, on a clock the tests advance,
 * and compares register writes, packets, channels, codes and timing with worked-out values.
 * DsmTest starts the protocol, with a bind if asked, and rebuilds the transmissions from the bus
 * log; the bind packet supplies the identity that other expectations are derived from.
 * DsmTelemetryTest adds queued register reads that play the receiver's replies. Tests share the
 * global Model, Channels and Telemetry and the bus log, so Model must be set before a start, and
 * loops over cases call SetUp again.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t REG_CHANNEL = 0x00;
constexpr uint8_t REG_TX_IRQ_STATUS = 0x04;
constexpr uint8_t REG_RX_IRQ_STATUS = 0x07;
constexpr uint8_t REG_RX_COUNT = 0x09;
constexpr uint8_t REG_CRC_SEED_LSB = 0x15;
constexpr uint8_t REG_CRC_SEED_MSB = 0x16;
constexpr uint8_t REG_RX_BUFFER = 0x21;
constexpr uint8_t REG_SOP_CODE = 0x22;
constexpr uint8_t REG_DATA_CODE = 0x23;

// Indexes into Model.protocol_opts, so the order must match the protocol's own option list:
// HIGHSPEED has to stay 2 for the high-speed case to switch the right option.
enum Opt { TELEMETRY, ORANGERX, HIGHSPEED, FLOG_FILTER };

// One transmission: when, on which channel, with which codes and seed.
struct Transmission {
    // Absolute clock time of the bus operation; tests subtract started, or the time of another
    // transmission, before comparing.
    uint32_t at;
    uint8_t channel;
    uint16_t seed;
    Bytes sop, data_code, payload;
};

class DsmTest : public HeadlessTest {
  protected:
    // Clock at the last start(). The clock is not set back between runs of one test, so offsets
    // are taken from here.
    uint32_t started = 0;

    // Called again inside loops to give each case the same base. It overwrites the protocol and
    // the channel count, so a case has to write its own settings after this call.
    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_DSM2;
        Model.num_channels = 7;
    }
    // The time is taken after the init and before the bind command, with no clock advance in
    // between, so offsets with and without a bind count from the same moment.
    void start(Protocols protocol, bool bind = false) {
        Model.protocol = protocol;
        PROTOCOL_Init(1);
        started = CLOCK_getms();
        if (bind) DSM2_Cmds(PCMD_BIND);
    }
    // The transmissions so far, each with the channel, codes and seed last written before it.
    static std::vector<Transmission> transmissions() {
        std::vector<Transmission> result;
        // Kept across the whole loop: a register that is not rewritten between two packets keeps
        // its last value for the second one. After the log is cleared the values begin at zero and
        // empty again until the next write.
        Transmission now{};
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != CYRF6936) continue;
            if (op.kind == radio_bus::Op::WRITE) {
                switch (op.reg) {
                    case REG_CHANNEL: now.channel = op.data.at(0); break;
                    // Each half replaces just its own byte, so the two seed writes may come in
                    // either order: 0x34 here and 0x12 for the high half give 0x1234.
                    case REG_CRC_SEED_LSB: now.seed = (now.seed & 0xFF00) | op.data.at(0); break;
                    case REG_CRC_SEED_MSB:
                        now.seed = static_cast<uint16_t>((now.seed & 0xFF) | op.data.at(0) << 8);
                        break;
                    case REG_SOP_CODE: now.sop = op.data; break;
                    case REG_DATA_CODE: now.data_code = op.data; break;
                }
            } else if (op.kind == radio_bus::Op::TX) {
                now.at = op.ms;
                now.payload = op.data;
                result.push_back(now);
            }
        }
        return result;
    }
    // Drops the two header bytes and prints the rest as two-digit hex with spaces. One word takes
    // six characters, so word n starts at character 6 * n; the failsafe test relies on this to cut
    // out slot 4 at 24.
    static std::string words(const Bytes &packet) {
        return radio_bus::hex(Bytes(packet.begin() + 2, packet.end()));
    }
    // The bind packet: the identity the module uses is read back from it.
    Bytes bind_packet() {
        // The log is emptied first, so that the single payload expected below can only come from
        // this start.
        radio_bus::reset();
        start(static_cast<Protocols>(Model.protocol), true);
        // The bind packet leaves 10000 after the start and the clock stops right there. What a
        // caller advances afterwards therefore counts from the bind packet; the first data packet
        // is 20000 further on.
        headless::advance_ms(10000);
        auto sent = radio_bus::payloads(CYRF6936);
        EXPECT_EQ(sent.size(), 1u);
        // Sixteen zero bytes on failure let callers go on indexing the packet after the
        // expectation above has reported the problem.
        return sent.empty() ? Bytes(16) : sent[0];
    }
};

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Checks the register writes in their order, first those made during the start itself, then those
// of the callback that changes to the transfer settings. A different order fails even if the final
// register contents would be the same.
TEST_F(DsmTest, ChipSetUpForStartBindAndTransfer) {
    const Lines startup = {"W 03 3F", "W 06 4A", "W 12 0A", "W 1B 55", "W 1C 05",
                           "W 32 3C", "W 35 14", "W 01 10", "W 28 02", "W 24 04 33 33"};
    const Lines bind = {"W 03 3F",
                        "W 10 4A",
                        "W 1E 14",
                        "W 1F 04",
                        "W 14 02",
                        "W 00 0D",
                        "W 23 D7 A1 54 B1 5E 89 AE 86 D7 A1 54 B1 5E 89 AE 86"};
    const Lines transfer = {"W 03 2F", "W 10 EA", "W 1E 00", "W 1F 00"};
    const Lines transmit = {"W 0F 28", "W 0E 80"};
    struct Case {
        Protocols protocol;
        bool bind;
        uint32_t transfer_at;  // the callback that switches to the transfer settings
    } cases[] = {
        {PROTOCOL_DSMX, false, 10000},
        {PROTOCOL_DSMX, true, 10000 + 8500 + 1500},
        {PROTOCOL_DSM2, false, 10000},  // the channel survey comes between
        {PROTOCOL_DSM2, true, 10000 + 8500 + 1500},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol = c.protocol;
        // Init and bind command are given by hand here, and the log is read before the clock
        // moves, so setup holds just what the start wrote.
        PROTOCOL_Init(1);
        if (c.bind) DSM2_Cmds(PCMD_BIND);
        started = CLOCK_getms();
        Lines setup = radio_bus::writes(CYRF6936);
        Lines tail = c.bind ? join({bind, transmit}) : transmit;
        if (c.protocol == PROTOCOL_DSMX) {
            EXPECT_EQ(setup, join({startup, tail})) << c.bind;
        } else {
            // On DSM2 further writes lie between the start-up list and the tail, so the two ends
            // are compared separately. The size is asserted first because the iterators below
            // would otherwise run outside the list.
            ASSERT_GE(setup.size(), startup.size() + tail.size());
            EXPECT_EQ(Lines(setup.begin(), setup.begin() + long(startup.size())), startup);
            EXPECT_EQ(Lines(setup.end() - long(tail.size()), setup.end()), tail) << c.bind;
        }
        // Stopping one tick early, clearing the log and then taking the last tick leaves the
        // writes of the switching callback at the front. A switch that came too early would be
        // cleared away and the comparison would fail.
        headless::advance_ms(c.transfer_at - 1);
        radio_bus::clear();
        headless::advance_ms(1);
        Lines writes = radio_bus::writes(CYRF6936);
        // Six is the four transfer settings plus the two transmit writes; whatever the callback
        // writes after them is not compared.
        ASSERT_GE(writes.size(), 6u);
        EXPECT_EQ(Lines(writes.begin(), writes.begin() + 6), join({transfer, transmit}))
            << PROTOCOL_Name(c.protocol) << " " << c.bind;
    }
    // With telemetry a failed transmission resets the chip and sets it up again at once.
    SetUp();
    Model.protocol_opts[TELEMETRY] = 1;
    radio_bus::script_reads(CYRF6936, REG_TX_IRQ_STATUS, {0x20}, true);
    start(PROTOCOL_DSM2);
    // 20000 after the start the first data packet goes out; its status is looked at 1550 later,
    // which is the step taken after the log is cleared.
    headless::advance_ms(20000);
    radio_bus::clear();
    headless::advance_ms(1550);
    Lines writes = radio_bus::writes(CYRF6936);
    // The expected restart goes from the start-up list straight to the transfer settings, with no
    // bind settings, since the model is already in normal operation.
    Lines again = join({startup, transfer, transmit});
    ASSERT_GE(writes.size(), again.size());
    EXPECT_EQ(Lines(writes.begin(), writes.begin() + long(again.size())), again);
}

TEST_F(DsmTest, BindPacketCarriesTheIdentityAndItsSums) {
    struct Case {
        Protocols protocol;
        uint8_t channels;
        int16_t telemetry;
        // Byte 11 is the channel count held within 6 to 12. Byte 12 depends on protocol, count and
        // telemetry: on DSMX 7 channels give 0xA2, and either telemetry or 12 channels makes it
        // 0xB2.
        uint8_t byte11, byte12;
    } cases[] = {
        {PROTOCOL_DSM2, 7, 0, 7, 0x01},   {PROTOCOL_DSM2, 8, 0, 8, 0x02},
        {PROTOCOL_DSM2, 4, 0, 6, 0x01},    // at least 6 channels
        {PROTOCOL_DSM2, 16, 0, 12, 0x02},  // at most 12
        {PROTOCOL_DSMX, 7, 0, 7, 0xA2},   {PROTOCOL_DSMX, 7, 1, 7, 0xB2},
        {PROTOCOL_DSMX, 12, 0, 12, 0xB2},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol = c.protocol;
        Model.num_channels = c.channels;
        Model.protocol_opts[TELEMETRY] = c.telemetry;
        Bytes p = bind_packet();
        // The four identity bytes are sent twice, and both copies go into the sum below.
        EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 8), Bytes(p.begin(), p.begin() + 4));
        // Worked example for DSM2 with 7 channels and identity bytes all 0x01: 0x170 + 8 = 0x178,
        // so bytes 8 and 9 are 01 78. Adding these two and the bytes 01 07 01 00 gives 0x1FA, so
        // bytes 14 and 15 are 01 FA.
        unsigned sum = 0x170;
        for (int i = 0; i < 8; i++) sum += p[i];
        EXPECT_EQ(p[8] << 8 | p[9], sum & 0xFFFF);
        EXPECT_EQ(p[10], 1);
        EXPECT_EQ(p[11], c.byte11);
        EXPECT_EQ(p[12], c.byte12);
        EXPECT_EQ(p[13], 0);
        // The sum is not restarted: the second one continues from the first and also covers the
        // two bytes that hold it.
        for (int i = 8; i < 14; i++) sum += p[i];
        EXPECT_EQ(p[14] << 8 | p[15], sum & 0xFFFF);
        EXPECT_EQ(PROTOCOL_Binding(),
                  1u);  // 2000 ms asked for, over, still on until the sticks move
    }
}

// Looks at the clock on both sides of the first data packet: one tick before it is due the count
// is still one, on the tick it is two. This pins the moment exactly, where a single look
// afterwards would accept an early packet.
TEST_F(DsmTest, BindIsSentOnChannel13ThenTheFrameBegins) {
    bind_packet();
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].channel, 13);
    EXPECT_EQ(radio_bus::hex(tx[0].data_code), "D7 A1 54 B1 5E 89 AE 86 D7 A1 54 B1 5E 89 AE 86");
    EXPECT_EQ(tx[0].at - started, 10000u);
    // 8500 + 1500 to the transfer settings, 10000 more to the first data packet.
    headless::advance_ms(8500 + 1500 + 10000 - 1);
    EXPECT_EQ(transmissions().size(), 1u);
    headless::advance_ms(1);
    EXPECT_EQ(transmissions().size(), 2u);
}

// Channels 1..7 at +100, -100, 0, +160, -160, +50 and -50 %, in the order of ch_map7:
// output channels 1, 5, 2, 3, 0, 4, 6 (0-based), each word value | channel << bits.
TEST_F(DsmTest, DataPacketsScaleAndPlaceTheChannels) {
    // In units of a hundredth of a percent, so 10000 is full deflection; the two 16000 values lie
    // far enough out to run into the clamp at either end.
    const int32_t values[7] = {10000, -10000, 0, 16000, -16000, 5000, -5000};
    struct Case {
        Protocols protocol;
        // First word on DSM2: output channel 1 at -100 % is 171 = 0xAB, and 1 << 10 = 0x400,
        // giving 04 AB. On DSMX the value is 342 = 0x156 and 1 << 11 = 0x800, giving 09 56.
        const char *words;
    } cases[] = {
        // 10 bits: 512 ± 341 at 100 %; 853, 171, 512, 1023 (clamped), 0 (clamped), 682, 342
        {PROTOCOL_DSM2, "04 AB 16 AA 0A 00 0F FF 03 55 10 00 19 56"},
        // 11 bits: 1024 ± 682; 1706, 342, 1024, 2047, 0, 1365, 683
        {PROTOCOL_DSMX, "09 56 2D 55 14 00 1F FF 06 AA 20 00 32 AB"},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol = c.protocol;
        Bytes bind = bind_packet();
        std::copy(values, values + 7, Channels);
        headless::advance_ms(8500 + 1500 + 10000);
        auto tx = transmissions();
        ASSERT_EQ(tx.size(), 2u);
        const Bytes &p = tx[1].payload;
        EXPECT_EQ(words(p), c.words);
        // The header: DSMX sends the identity bytes 2 and 3, DSM2 their complements.
        uint8_t flip = c.protocol == PROTOCOL_DSMX ? 0xFF : 0x00;
        // The bind packet holds the complements, so an identity byte 0xA5 appears there as 0x5A;
        // the DSM2 header repeats 0x5A and the DSMX header carries 0xA5.
        EXPECT_EQ(p[0], bind[2] ^ flip);
        EXPECT_EQ(p[1], bind[3] ^ flip);
    }
}

TEST_F(DsmTest, ChannelMapsByCountAndHighSpeed) {
    struct Case {
        uint8_t channels;
        int16_t highspeed;
        // A centred word is channel << 11 | 0x400, so channel 5 reads 2C 00 and channel 10 reads
        // 54 00. The first word of a second half also has its top bit set: channel 0 becomes 84 00
        // there. FF FF marks a slot without a channel. With high speed on, channels 1, 5, 2 and 3
        // appear in both halves.
        std::vector<std::string> halves;  // all channels centred (1024 on DSMX)
    } cases[] = {
        {12,
         0,
         {"0C 00 2C 00 14 00 24 00 34 00 54 00 FF FF",
          "84 00 3C 00 1C 00 44 00 4C 00 5C 00 FF FF"}},
        // channels 10..12 are not sent
        {9,
         0,
         {"0C 00 2C 00 14 00 24 00 34 00 FF FF FF FF",
          "84 00 3C 00 1C 00 44 00 FF FF FF FF FF FF"}},
        {9,
         1,
         {"0C 00 2C 00 14 00 1C 00 24 00 34 00 44 00",
          "8C 00 2C 00 14 00 1C 00 04 00 3C 00 FF FF"}},
        // 6 channels: every slot of the one packet carries a channel, 6 included
        {4,
         0,
         {"0C 00 2C 00 14 00 1C 00 04 00 24 00 34 00",
          "0C 00 2C 00 14 00 1C 00 04 00 24 00 34 00"}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol = PROTOCOL_DSMX;
        Model.num_channels = c.channels;
        Model.protocol_opts[HIGHSPEED] = c.highspeed;
        start(PROTOCOL_DSMX);
        headless::advance_ms(10000 + 10000 + 22000);  // to the start of the second frame
        auto tx = transmissions();
        // each packet goes out twice; the frame has one or two halves
        size_t per_frame = c.channels > 7 ? 4 : 2;
        // The extra one is the first packet of the second frame, sent on the very tick where the
        // clock stops. With a single half it is the packet that halves[1] describes.
        ASSERT_EQ(tx.size(), per_frame + 1) << int(c.channels);
        EXPECT_EQ(words(tx[0].payload), c.halves[0]);
        EXPECT_EQ(tx[1].payload, tx[0].payload);
        EXPECT_EQ(words(tx[2].payload), c.halves[1]) << int(c.channels);  // next half or frame
    }
}

// The second copy follows 4010 after the first, the second half 11000 after the first half, and
// the frame lasts 22000, so the last copy of a long frame is at 11000 + 4010 = 15010. Switching
// telemetry on must not shift any of these times.
TEST_F(DsmTest, FrameTimingWithAndWithoutTelemetry) {
    struct Case {
        uint8_t channels;
        int16_t telemetry;
        std::vector<uint32_t> offsets;  // of the transmissions in one frame and the next frame
    } cases[] = {
        {7, 0, {0, 4010, 22000}},
        {12, 0, {0, 4010, 11000, 15010, 22000}},
        {7, 1, {0, 4010, 22000}},
        {12, 1, {0, 4010, 11000, 15010, 22000}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.num_channels = c.channels;
        Model.protocol_opts[TELEMETRY] = c.telemetry;
        start(PROTOCOL_DSM2);
        // 20000 to the first data packet and one whole frame, which ends on the first transmission
        // of the next; that one is the last offset in each list.
        headless::advance_ms(20000 + 22000);
        auto tx = transmissions();
        ASSERT_EQ(tx.size(), c.offsets.size());
        for (size_t i = 0; i < tx.size(); i++)
            EXPECT_EQ(tx[i].at - started - 20000, c.offsets[i]) << int(c.channels) << " " << i;
    }
}

TEST_F(DsmTest, Dsm2AlternatesTwoSurveyedChannelsAndTheSeed) {
    Bytes bind = bind_packet();
    // The seed is made of the first two bytes of the bind packet, the higher one first.
    uint16_t crc = static_cast<uint16_t>(bind[0] << 8 | bind[1]);
    radio_bus::clear();
    headless::advance_ms(20000 + 22000 * 3);
    auto tx = transmissions();
    // Three frames of two packets each and the first packet of the fourth.
    ASSERT_EQ(tx.size(), 7u);
    // Equal noise everywhere: the ten candidates are 4, 9, .. 49, so the PN row is 4.
    std::set<uint8_t> candidates = {4, 9, 14, 19, 24, 29, 34, 39, 44, 49};
    // Which two candidates win is left open, since with equal noise none is better; they just have
    // to be different ones.
    EXPECT_TRUE(candidates.count(tx[0].channel));
    EXPECT_TRUE(candidates.count(tx[1].channel));
    EXPECT_NE(tx[0].channel, tx[1].channel);
    // The bind packet holds complements, so each 0xFF - byte is the identity byte itself. The code
    // strings below fit column 0 alone; should the module's identity change, the check that
    // follows shows why they no longer match.
    uint8_t sop_col = (0xFF - bind[0] + 0xFF - bind[1] + 0xFF - bind[2] + 2) & 7;
    EXPECT_EQ(sop_col, 0);  // so the data code is columns 7 and 8
    for (size_t i = 0; i < tx.size(); i++) {
        EXPECT_EQ(tx[i].channel, tx[i % 2].channel) << i;
        // Even packets use the seed as it is and odd ones its complement: 0x1234, 0xEDCB, 0x1234
        // and so on, in step with the two channels.
        EXPECT_EQ(tx[i].seed, i % 2 ? static_cast<uint16_t>(~crc) : crc) << i;
        EXPECT_EQ(radio_bus::hex(tx[i].sop), "E1 D6 31 26 5F BD 40 93");
        EXPECT_EQ(radio_bus::hex(tx[i].data_code),
                  "5F 30 3B 56 96 45 F4 A1 03 BC 6E 8A EF BD FE F8");
    }
}

TEST_F(DsmTest, DsmxHopsOver23ChannelsOfOneParityInThreeBands) {
    // The expected start code for each PN row. The row follows from the channel as (channel - 2) %
    // 5: channel 3 gives row 1 and channel 75 gives row 3.
    const Bytes sop_by_row[5] = {
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
        {0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
    };
    for (int16_t orange : {0, 1}) {
        SetUp();
        Model.protocol = PROTOCOL_DSMX;
        Model.protocol_opts[ORANGERX] = orange;
        Bytes bind = bind_packet();
        // hop seed = NOT(m0 m1 m2 m3) = the bind packet's first four bytes
        uint32_t seed = uint32_t{bind[0]} << 24 | bind[1] << 16 | bind[2] << 8 | bind[3];
        radio_bus::clear();
        headless::advance_ms(20000 + 22000 * 12);
        auto tx = transmissions();
        // Twelve frames of two packets give at least 24, enough for one full round of 23 hops and
        // the packet that starts the next round.
        ASSERT_GE(tx.size(), 24u);
        std::set<uint8_t> seen;
        int bands[3] = {};
        bool row3 = false;
        for (size_t i = 0; i < 23; i++) {
            uint8_t ch = tx[i].channel;
            EXPECT_TRUE(ch >= 3 && ch <= 75) << int(ch);
            // The hop channels have the opposite parity to the seed's lowest bit: an even seed
            // gives odd channels, an odd seed even ones.
            EXPECT_NE(ch & 1, seed & 1) << int(ch);
            seen.insert(ch);
            // The bands are 3 to 27, 28 to 51 and 52 to 75. Their limits of 8, 7 and 8 add up to
            // the 23 packets counted, so passing all three checks means that every band is exactly
            // full.
            bands[ch <= 27 ? 0 : ch <= 51 ? 1 : 2]++;
            int row = (ch - 2) % 5;
            EXPECT_EQ(tx[i].sop, sop_by_row[row]) << int(ch);
            // Row 3 is where the option makes a difference: the second half of the data code moves
            // back by one byte, with 88 in front and the final 93 dropped.
            if (row == 3) {
                row3 = true;
                EXPECT_EQ(radio_bus::hex(tx[i].data_code),
                          orange ? "35 D1 FC 97 23 D4 C9 88 88 E1 D6 31 26 5F BD 40"
                                 : "35 D1 FC 97 23 D4 C9 88 E1 D6 31 26 5F BD 40 93");
            }
        }
        EXPECT_EQ(seen.size(), 23u);
        EXPECT_LE(bands[0], 8);
        EXPECT_LE(bands[1], 7);
        EXPECT_LE(bands[2], 8);
        EXPECT_EQ(tx[23].channel, tx[0].channel);  // and round again
        // The data code is compared inside the row 3 branch alone, so a round without such a
        // channel would pass unnoticed without this check.
        EXPECT_TRUE(row3) << "no channel of PN row 3 to try the OrangeRx code on";
    }
}

TEST_F(DsmTest, FailsafeAfterBindUntilTheSticksMove) {
    Model.limits[0].flags |= CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -100;
    // Channel 0 stands at +50 % while its failsafe is -100 %, so the word sent tells which of the
    // two was used. Channel 1 has no failsafe enabled and shows its live value.
    Channels[0] = 5000;
    Channels[1] = 5000;
    bind_packet();
    headless::advance_ms(20000);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 2u);
    // slot 4 carries channel 0: failsafe -100 % = 512 - 341 = 171; slot 0 channel 1 at +50 %
    EXPECT_EQ(words(tx[1].payload).substr(0, 5), "06 AA");
    EXPECT_EQ(words(tx[1].payload).substr(24, 5), "00 AB");
    EXPECT_NE(PROTOCOL_Binding(), 0u);

    // Moving the four sticks ends the binding state, and with it the use of the failsafe value.
    for (int stick = 1; stick <= 4; stick++) headless::set_input(stick, 4000);
    headless::advance_ms(22000);
    tx = transmissions();
    // The bind packet, the two copies from the first frame and the first packet of the next. The
    // last one is checked because it is built after the sticks have moved.
    ASSERT_EQ(tx.size(), 4u);
    EXPECT_EQ(words(tx[3].payload).substr(24, 5), "02 AA");  // 512 + 170
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(DsmTest, PowerIsSetAfterEachFrameAndFailedTransmissionsResetWithTelemetry) {
    Model.tx_power = static_cast<TxPower>(5);
    for (int16_t telemetry : {0, 1}) {
        SetUp();
        // Written after SetUp, which prepares the model afresh for each round.
        Model.tx_power = static_cast<TxPower>(5);
        Model.protocol_opts[TELEMETRY] = telemetry;
        radio_bus::script_reads(CYRF6936, REG_TX_IRQ_STATUS, {0x20}, true);
        start(PROTOCOL_DSM2);
        headless::advance_ms(20000 + 1550);  // the first check
        int resets = 0;
        // Each comparison adds 0 or 1, which counts the resets in the log.
        for (const auto &op : radio_bus::ops()) resets += op.kind == radio_bus::Op::RESET;
        EXPECT_EQ(resets, 1 + telemetry) << telemetry;  // one at start
        radio_bus::clear();
        // 1550 + 2460 = 4010 reaches the second copy of the packet, and another 1550 reaches the
        // check that follows it.
        headless::advance_ms(2460 + 1550);
        auto trace = radio_bus::trace(CYRF6936);
        // 0x2D is 0x28 with the power setting 5 in the low bits; the transfer settings write 0x2F
        // to the same register.
        EXPECT_NE(std::find(trace.begin(), trace.end(), "W 03 2D"), trace.end());
    }
}

// Telemetry arrives in the receive window that opens 10400 µs into the frame; with up to 7
// channels a second window follows 11000 µs later.
class DsmTelemetryTest : public DsmTest {
  protected:
    // Queues what the chip will answer and then runs to the receive window. Each packet takes two
    // status reads, one count and its own bytes, in the order of the list. The replies are queued
    // before the start so that they are in place when the window opens.
    void receive(const std::vector<Bytes> &packets, int16_t filter = 0) {
        Model.protocol_opts[TELEMETRY] = 1;
        Model.protocol_opts[FLOG_FILTER] = filter;
        Bytes status, counts, bytes;
        for (const auto &p : packets) {
            status.insert(status.end(), {0x02, 0x02});
            counts.push_back(static_cast<uint8_t>(p.size()));
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        radio_bus::script_reads(CYRF6936, REG_RX_IRQ_STATUS, status);
        radio_bus::script_reads(CYRF6936, REG_RX_COUNT, counts);
        radio_bus::script_reads(CYRF6936, REG_RX_BUFFER, bytes);
        start(PROTOCOL_DSM2);
        // A second packet needs the second window, which exists with up to 7 channels; the 7 set
        // by SetUp are therefore a condition for passing two packets. The clock does not go on to
        // further windows.
        headless::advance_ms(20000 + 10400 + (packets.size() > 1 ? 11000 : 0));
    }
    static int32_t value(unsigned id) { return Telemetry.value[id]; }
    static bool updated(unsigned id) { return TELEMETRY_IsUpdated(id); }
};

// The words start at byte 2 with the high byte first, so 01 F4 at the end is 500. The FF FF in
// fourth place means no value: that item is neither marked as updated nor changed from 0.
TEST_F(DsmTelemetryTest, FlightLogWordsAndNoValueWords) {
    receive({{0x7F, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0xFF, 0xFF, 0x00, 0x05, 0x00, 0x06,
              0x01, 0xF4}});
    EXPECT_EQ(value(TLM_DSM_FADES_A), 1);
    EXPECT_EQ(value(TLM_DSM_FADES_B), 2);
    EXPECT_EQ(value(TLM_DSM_FADES_L), 3);
    EXPECT_FALSE(updated(TLM_DSM_FADES_R));
    EXPECT_EQ(TELEMETRY_GetValue(TLM_DSM_FADES_R), 0);
    EXPECT_EQ(value(TLM_DSM_LOSS), 5);
    EXPECT_EQ(value(TLM_DSM_HOLDS), 6);
    EXPECT_EQ(value(TLM_DSM_VOLT1), 500);
    EXPECT_TRUE(updated(TLM_DSM_VOLT1));
}

TEST_F(DsmTelemetryTest, FlightLogFilterDropsImplausiblePackets) {
    // Only the two fields the filter looks at vary: fades A in bytes 2 and 3, holds in bytes 12
    // and 13.
    auto log = [](uint16_t fades_a, uint16_t holds) {
        return Bytes{0xFF, 0, uint8_t(fades_a >> 8), uint8_t(fades_a), 0, 0, 0, 0, 0, 0,
                     0,    0, uint8_t(holds >> 8),   uint8_t(holds),   0, 0};
    };
    struct Case {
        Bytes second;
        int16_t filter;
        // 100 is the value of the first packet, which stays in place when the second is dropped.
        int32_t fades_a;
    } cases[] = {
        {log(600, 2), 1, 600},   // a jump of 500 is believable
        {log(611, 2), 1, 100},   // 511 is not
        {log(611, 3), 1, 611},   // unless the holds grew
        {log(611, 16), 1, 100},  // more than 15 holds: ignored altogether
        {log(611, 16), 0, 611},  // without the filter everything is taken
    };
    for (const auto &c : cases) {
        SetUp();
        // The first packet sets the reference of 100 fades and 2 holds against which the second is
        // judged.
        receive({log(100, 2), c.second}, c.filter);
        EXPECT_EQ(value(TLM_DSM_FADES_A), c.fades_a);
    }
}

TEST_F(DsmTelemetryTest, ComputedValues) {
    struct Case {
        // The first byte selects the kind of packet, and its top bit makes no difference for the
        // RPM one: 0x7E and 0xFE are read alike.
        Bytes packet;
        // Examples of the scaling: the speed controller's RPM word 0x64 = 100 becomes 1000, and
        // its last three bytes count in fives, so 8, 9 and 10 become 40, 45 and 50. The G minimum
        // 0xFFF9 is expected unsigned, as 65529 and not as -7.
        std::vector<std::pair<unsigned, int32_t>> values;
    } cases[] = {
        // RPM 60000000 / 10000; volt 400; 176 °F = 80 °C
        {{0x7E, 0, 0x27, 0x10, 0x01, 0x90, 0x00, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{TLM_DSM_RPM, 6000}, {TLM_DSM_VOLT2, 400}, {TLM_DSM_TEMP, 80}}},
        // below 200 the RPM is 0; 0x7FFF is no temperature
        {{0xFE, 0, 0x00, 0xC7, 0, 0, 0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
         {{TLM_DSM_RPM, 0}, {TLM_DSM_TEMP, 0}}},
        {{0x03, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{TLM_DSM_AMPS, 0x0102}}},
        // power box: two voltages, two capacities, alarm bits 0 and 2
        {{0x0A, 0, 0x01, 0xF4, 0x01, 0xF5, 0x03, 0xE8, 0x03, 0xE9, 0, 0, 0, 0, 0, 0x05},
         {{TLM_DSM_PBOX_V1, 500},
          {TLM_DSM_PBOX_V2, 501},
          {TLM_DSM_PBOX_C1, 1000},
          {TLM_DSM_PBOX_C2, 1001},
          {TLM_DSM_PBOX_AV1, 1},
          {TLM_DSM_PBOX_AV2, 0},
          {TLM_DSM_PBOX_AC1, 1},
          {TLM_DSM_PBOX_AC2, 0}}},
        {{0x12, 0, 0x00, 0x64, 0x00, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{TLM_DSM_ALT, 100}, {TLM_DSM_ALT_MAX, 200}}},
        // turbine, little-endian words and BCD: state 3, throttle 75, 112, 1234, RPM 0x0567 of
        // 0x8567, temperature 890, off condition 9
        {{0x15, 0, 0x03, 0x75, 0x12, 0x01, 0x34, 0x12, 0x67, 0x85, 0, 0, 0x90, 0x08, 0, 0x09},
         {{TLM_DSM_JC_STAT, 3},
          {TLM_DSM_JC_THR, 75},
          {TLM_DSM_JC_V1, 112},
          {TLM_DSM_JC_V2, 1234},
          {TLM_DSM_JC_RPM, 567},
          {TLM_DSM_JC_TEMP, 890},
          {TLM_DSM_JC_OFF, 9}}},
        {{0x18, 0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
         {{TLM_DSM_RXCAP_A, 1}, {TLM_DSM_RXCAP_C, 2}, {TLM_DSM_RXCAP_V, 3}}},
        {{0x34, 0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
         {{TLM_DSM_BTCAP_A, 1}, {TLM_DSM_BTCAP_C, 2}, {TLM_DSM_BTCAP_T, 3}}},
        // speed controller
        {{0x20, 0, 0x00, 0x64, 0x04, 0xB0, 0x00, 0x3C, 0x00, 0x0A, 0x00, 0x28, 0x07, 0x08, 0x09,
          0x0A},
         {{TLM_DSM_ESC_RPM, 1000},
          {TLM_DSM_ESC_V1, 1200},
          {TLM_DSM_ESC_T1, 60},
          {TLM_DSM_ESC_A1, 10},
          {TLM_DSM_ESC_T2, 40},
          {TLM_DSM_ESC_A2, 7},
          {TLM_DSM_ESC_V2, 40},
          {TLM_DSM_ESC_THR, 45},
          {TLM_DSM_ESC_PWR, 50}}},
        {{0x40, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7},
         {{TLM_DSM_VAR_ALT, 1}, {TLM_DSM_VAR_CR1, 2}, {TLM_DSM_VAR_CR6, 7}}},
        {{0x14, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0xFF, 0xF9},
         {{TLM_DSM_G_X, 1}, {TLM_DSM_G_MAX_Z, 6}, {TLM_DSM_G_MIN_Z, 0xFFF9}}},
        {{0x11, 0, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{TLM_DSM_AIRSPD, 42}}},
    };
    for (const auto &c : cases) {
        SetUp();
        receive({c.packet});
        for (const auto &[id, v] : c.values) {
            EXPECT_EQ(value(id), v) << std::hex << int(c.packet[0]) << " id " << std::dec << id;
            EXPECT_TRUE(updated(id)) << id;
        }
    }
}

TEST_F(DsmTelemetryTest, GpsStatisticsThenPosition) {
    // speed BCD 150 × 1389 / 27; time 12:30:45; 9 satellites; altitude high digits 01
    Bytes stats = {0x17, 0, 0x50, 0x01, 0x00, 0x45, 0x30, 0x12, 0x09, 0x01, 0, 0, 0, 0, 0, 0};
    // altitude 01 2345 00 decimal digits, negative; latitude 47° 12.3456', north; longitude
    // 22° 30.0000' + 100°, west; heading 34.5°
    Bytes position = {0x16, 0,    0x45, 0x23, 0x56, 0x34, 0x12, 0x47,
                      0x00, 0x00, 0x30, 0x22, 0x45, 0x03, 0x00, 0x85};
    // The statistics have to come first: they bring the high altitude digits that the position
    // packet's own four digits are joined to.
    receive({stats, position});
    // 150 * 1389 = 208350, and divided by 27 in whole numbers that is 7716.
    EXPECT_EQ(Telemetry.gps.velocity, 7716);
    EXPECT_EQ(Telemetry.gps.time, 12u << 12 | 30u << 6 | 45u);
    EXPECT_EQ(Telemetry.gps.satcount, 9);
    EXPECT_EQ(Telemetry.gps.altitude, -1234500);
    // A degree is 3600000 units and a minute 60000, so the minutes 12.3456, read as the digits
    // 123456, are multiplied by 6 to give 740736.
    EXPECT_EQ(Telemetry.gps.latitude, 47 * 3600000 + 123456 * 6);
    EXPECT_EQ(Telemetry.gps.longitude, -(122 * 3600000 + 300000 * 6));
    EXPECT_EQ(Telemetry.gps.heading, 345);
    for (unsigned id : {TLM_GPS_LATITUDE, TLM_GPS_LONGITUDE, TLM_GPS_ALTITUDE, TLM_GPS_SPEED,
                        TLM_GPS_TIME, TLM_GPS_HEADING, TLM_GPS_SATCOUNT})
        EXPECT_TRUE(updated(id)) << id;
}

// Digits above 9 and high altitude bytes would overflow signed arithmetic.
TEST_F(DsmTelemetryTest, GarbageGpsDigitsStayInRange) {
    Bytes stats = {0x17, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    Bytes position(16, 0xFF);
    // The type byte must stay valid, or the packet would not be read as a position at all.
    position[0] = 0x16;
    receive({stats, position});
    // 15 × (10^7 + .. + 10^2), negative by bit 7
    EXPECT_EQ(Telemetry.gps.altitude, -166666500);
    // With every digit at 15 the degrees are 15 * 10 + 15 = 165 and the minutes 15 * 111111 =
    // 1666665. Even with the extra 100 degrees the longitude is 963999990, which still fits a
    // signed 32-bit value.
    EXPECT_EQ(Telemetry.gps.latitude, 165 * 3600000 + 1666665 * 6);
    EXPECT_EQ(Telemetry.gps.longitude, 165 * 3600000 + 1666665 * 6 + 360000000);
    EXPECT_EQ(Telemetry.gps.velocity, 16665 * 1389 / 27);
}

// The chip reports 40 bytes, more than a packet holds. The read has to stop at 16, while the first
// bytes are still evaluated as usual.
TEST_F(DsmTelemetryTest, ALongReplyFillsOnlyThePacket) {
    Bytes reply(40, 0x00);
    reply[0] = 0x03;
    reply[2] = 0x12, reply[3] = 0x34;
    receive({reply});
    // Shows that the reply was really taken in; the loop below has nothing to compare if no
    // receive operation was logged.
    EXPECT_EQ(value(TLM_DSM_AMPS), 0x1234);
    for (const auto &op : radio_bus::ops())
        if (op.kind == radio_bus::Op::RX) {
            EXPECT_EQ(op.data.size(), 16u);
        }
}

// State left over from the first run, such as the place in the hop sequence or in the frame, would
// show as a difference in the second.
TEST_F(DsmTest, EveryStartSendsTheSameFrames) {
    Model.protocol = PROTOCOL_DSMX;
    Model.num_channels = 12;
    std::vector<Transmission> runs[2];
    for (auto &run : runs) {
        radio_bus::clear();
        start(PROTOCOL_DSMX, true);
        headless::advance_ms(10000 + 10000 + 22000 * 5);
        run = transmissions();
        // The protocol is stopped between the runs, so that the second begins with a complete
        // start.
        PROTOCOL_DeInit();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        EXPECT_EQ(runs[0][i].payload, runs[1][i].payload) << i;
        EXPECT_EQ(runs[0][i].channel, runs[1][i].channel) << i;
        // The clock goes on from one run to the next, so times are compared relative to each run's
        // first packet.
        EXPECT_EQ(runs[0][i].at - runs[0][0].at, runs[1][i].at - runs[1][0].at) << i;
    }
}

// The questions are asked without starting the protocol, so the answers may depend on nothing but
// the model and the chip check.
TEST_F(DsmTest, AnswersAboutItself) {
    for (Protocols p : {PROTOCOL_DSM2, PROTOCOL_DSMX}) {
        Model.protocol = p;
        EXPECT_EQ(DSM2_Cmds(PCMD_MAX_CHANNELS), 12);
        EXPECT_EQ(DSM2_Cmds(PCMD_DEFAULT_CHANNELS), 7);
        EXPECT_EQ(DSM2_Cmds(PCMD_AUTOBIND), 0);
        EXPECT_EQ(DSM2_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_DSM);
        Model.protocol_opts[TELEMETRY] = 0;
        EXPECT_EQ(DSM2_Cmds(PCMD_TELEM_STATE), 0);
        Model.protocol_opts[TELEMETRY] = 1;
        EXPECT_EQ(DSM2_Cmds(PCMD_TELEM_STATE), 1);
        Model.fixed_id = 4321;
        EXPECT_EQ(DSM2_Cmds(PCMD_CURRENT_ID), 4321);
        EXPECT_EQ(PROTOCOL_Info(p).cmds, DSM2_Cmds);
    }
    // With a reset result of 0 the chip counts as not found, and the module check must answer -1.
    radio_bus::set_reset_result(CYRF6936, 0);
    EXPECT_EQ(DSM2_Cmds(PCMD_MODULE_CHECK), -1);
}

}  // namespace
