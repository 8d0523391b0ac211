/*
 * Tests the HITEC protocol on a simulated CC2500 and a virtual clock, from set-up and hop
 * calibration through data frames and binding to telemetry. SetUp works out the ID, address bytes
 * and hop list that the tests expect. arrive queues a received packet for the next receive window,
 * and packets runs the clock and returns the logged payloads. A frame sends four copies of a
 * packet on one channel and then reads the receiver, so a queued bind reply shows its effect in
 * the following frame.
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
constexpr uint32_t T0 = 0xFFFFF000u;
constexpr uint32_t START = 10000;
constexpr uint32_t FRAME = 22500;
// Set-up and calibration of the 21 hop channels (14 while binding), 2 ms a step.
constexpr uint32_t FIRST_FRAME = START + 2000 + 21 * 2000;
// Comes to 40000 ms, against 54000 for the first data frame, as fewer channels are calibrated.
constexpr uint32_t FIRST_BIND_FRAME = START + 2000 + 14 * 2000;
// The first copy goes out this long after the frame starts; the other three follow 2736 apart.
constexpr uint32_t FIRST_SEND = 462;
// Comes to 16042 ms of a 22500 ms frame. A reply must be queued before this point to be read in
// the same frame.
constexpr uint32_t RX_READ = 462 + 4 * 2736 + 4636;  // from the frame's start
constexpr uint8_t REG_RXBYTES = 0x3B;                // read as 0xFB
constexpr uint8_t REG_FIFO = 0x3F;

// Indexes into Model.protocol_opts.
enum Opt { FORMAT, FREQ_FINE };

// The hop list by its rule: an LCG from the ID, even channels 0..140, no repeats, at most 8 per
// band.
Bytes hop_list(uint32_t id) {
    Bytes list;
    int bands[3] = {};
    uint32_t x = id;
    while (list.size() < 21) {
        // The product wraps at 32 bits, which is the generator's modulus. A rejected draw still
        // advances x, so the order of draw and test decides the whole list.
        x = x * 1664525u + 1013904223u;
        // Gives 0 to 140 and then clears the low bit, so a draw of 93 becomes 92.
        uint8_t c = ((x >> 8) % 141) & 0xFE;
        int band = c <= 47 ? 0 : c <= 93 ? 1 : 2;
        // Three bands of 8 have room for 24 channels, so the cap cannot keep the list from
        // reaching 21.
        if (std::find(list.begin(), list.end(), c) != list.end() || bands[band] == 8) continue;
        bands[band]++;
        list.push_back(c);
    }
    return list;
}

class HitecTest : public HeadlessTest {
  protected:
    uint32_t id = 0;
    Bytes addr;  // rx_tx_addr[1..3]
    Bytes hops;
    void SetUp() override {
        // Starts the clock 4096 ms before it wraps at 32 bits. The wrap then falls inside the
        // 10000 ms before set-up, and the tests' schedules run across it.
        headless::reset(T0);
        Transmitter.module_enable[CC2500].port = 1;
        Model.protocol = PROTOCOL_HITEC;
        Model.num_channels = 8;
        Model.fixed_id = 4242;
        id = ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, 4242, 1);
        // The ID's low three bytes, high byte first. Packets carry them in bytes 1 to 3, and the
        // last two also make the sync word.
        addr = {uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
        hops = hop_list(id);
    }
    // Returns what was logged since the last clear, not just what these milliseconds added, so a
    // test that wants only the new packets clears first.
    std::vector<Bytes> packets(uint32_t ms) {
        headless::advance_ms(ms);
        return radio_bus::payloads(CC2500);
    }
    // Channels tuned to: CHANNR writes that follow an idle strobe (not the register table's).
    static Bytes channel_writes() {
        Bytes channels;
        const auto &ops = radio_bus::ops();
        // Starts at 1 because a write is judged by the operation before it. The register table
        // writes 0x0A too, but straight after another write.
        for (size_t i = 1; i < ops.size(); i++) {
            const auto &op = ops[i];
            if (op.kind == radio_bus::Op::WRITE && op.reg == 0x0A &&
                ops[i - 1].kind == radio_bus::Op::STROBE && ops[i - 1].reg == 0x36)
                channels.push_back(op.data[0]);
        }
        return channels;
    }
    // The byte count covers the whole vector, including the length byte and the two status bytes
    // that the chip appends.
    static void arrive(const Bytes &p) {
        radio_bus::script_reads(CC2500, REG_RXBYTES, {uint8_t(p.size())});
        radio_bus::script_reads(CC2500, REG_FIFO, p);
    }
    // A telemetry packet: length byte, ID, 0, item type, six data bytes, 0, chip RSSI and LQI.
    Bytes telemetry(uint8_t type, Bytes data) {
        // 12 counts what lies between the length byte and the two status bytes: 15 - 1 - 2.
        Bytes p = {12, addr[0], addr[1], addr[2], 0, type};
        // Pads short data with zeros, so a case lists only the bytes it needs.
        data.resize(6);
        p.insert(p.end(), data.begin(), data.end());
        p.push_back(0);
        p.push_back(0xEC);  // -20
        // Bit 7 says that the chip's CRC check passed; the low seven bits are the LQI, here 42.
        p.push_back(0x80 | 0x2A);
        return p;
    }
};

TEST_F(HitecTest, HopListFromTheIdCalibratedOnceAtStart) {
    EXPECT_EQ(hops.size(), 21u);
    int bands[3] = {};
    for (uint8_t c : hops) {
        EXPECT_EQ(c % 2, 0);
        EXPECT_LE(c, 140);
        bands[c <= 47 ? 0 : c <= 93 ? 1 : 2]++;
    }
    for (int b : bands) EXPECT_LE(b, 8);
    Bytes sorted = hops;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());

    PROTOCOL_Init(1);
    // Stops 1 ms short of the first frame, which would tune to a hop again and add a 22nd entry.
    headless::advance_ms(FIRST_FRAME - 1);
    EXPECT_EQ(channel_writes(), hops);
    // The same ID gives the same list again.
    PROTOCOL_Init(1);
    // The new run reaches its set-up 10000 ms later, so clearing here drops only the first run's
    // writes.
    radio_bus::clear();
    headless::advance_ms(FIRST_FRAME - 1);
    EXPECT_EQ(channel_writes(), hops);
}

TEST_F(HitecTest, SetUpTableSyncWordAndTuning) {
    Model.protocol_opts[FREQ_FINE] = -2;
    Model.tx_power = TXPOWER_150mW;
    PROTOCOL_Init(1);
    radio_bus::clear();
    headless::advance_ms(START + 2000);  // set-up and the first calibration read
    const uint8_t table[39] = {0x2F, 0x2E, 0x2F, 0x07, 0xD3, 0x91, 0xFF, 0x04, 0x45, 0x00,
                               0x00, 0x12, 0x00, 0x5C, 0x85, 0xE8, 0x3D, 0x3B, 0x73, 0x73,
                               0x7A, 0x01, 0x07, 0x30, 0x08, 0x1D, 0x1C, 0xC7, 0x00, 0xB0,
                               0x87, 0x6B, 0xF8, 0xB6, 0x10, 0xEA, 0x0A, 0x00, 0x11};
    Lines expected = {"S 36"};
    char line[16];
    for (int r = 0; r < 39; r++) {
        std::snprintf(line, sizeof line, "W %02X %02X", r, table[r]);
        expected.push_back(line);
    }
    auto add = [&](const char *fmt, int v) {
        std::snprintf(line, sizeof line, fmt, v);
        expected.push_back(line);
    };
    // The fine tune of -2 as a two's complement byte. This write and the sync word must come after
    // the table, which fills the same registers.
    expected.push_back("W 0C FE");
    expected.push_back("W 00 2F");
    expected.push_back("W 02 6F");
    expected.push_back("W 3E FF");
    // The sync word is the address's last two bytes, the lowest of them in register 04.
    add("W 05 %02X", addr[1]);
    add("W 04 %02X", addr[2]);
    expected.push_back("S 36");
    add("W 0A %02X", hops[0]);
    // One calibration step: flush, calibrate and transmit strobes, then 2000 ms later a read of
    // register 25 and an idle strobe before the next channel. The run ends inside the second step,
    // so that one has no read yet.
    for (const char *s : {"S 3B", "S 33", "S 35", "R 25 00", "S 36"}) expected.push_back(s);
    add("W 0A %02X", hops[1]);
    for (const char *s : {"S 3B", "S 33", "S 35"}) expected.push_back(s);
    EXPECT_EQ(radio_bus::trace(CC2500), expected);
}

TEST_F(HitecTest, DataFramesChannelsTrailersAndCopies) {
    // A value becomes 10822 plus about 0.4714 times itself: 10000 gives 10822 + 4714 = 15536. By
    // the same rule -25000 would give about -963, which is held at 0.
    Channels[0] = 0;       // 10822 = 2A 46
    Channels[1] = 8008;    // 14597 = 39 05
    Channels[2] = -8008;   // 7047 = 1B 87
    Channels[3] = 10000;   // 15536
    Channels[4] = -10000;  // 6108
    Channels[5] = 15000;   // 17893
    Channels[6] = -15000;  // 3751
    Channels[7] = -25000;  // below the field: 0, not a wrap to a large value
    Channels[8] = 0;
    PROTOCOL_Init(1);
    // Three whole frames of four copies and the first copy of the fourth frame make 13 packets.
    auto sent = packets(FIRST_FRAME + 3 * FRAME + FIRST_SEND);
    ASSERT_EQ(sent.size(), 13u);
    // 0x1A is 26, the 27-byte packet less its length byte.
    Bytes head = {0x1A, addr[0], addr[1], addr[2]};
    for (int v : {10822, 14597, 7047, 15536, 6108, 17893, 3751, 0, 10822}) {
        head.push_back(uint8_t(v >> 8));
        head.push_back(uint8_t(v));
    }
    head.push_back(0xEE);
    for (int k = 0; k < 4; k++) {
        const Bytes &p = sent[k];
        ASSERT_EQ(p.size(), 27u);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 23), head) << k;
        // A single bit tells the copies apart: 80, 40, 20, 10.
        EXPECT_EQ(p[23], 0x80 >> k) << k;
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 24, p.end())), "00 00 00") << k;
    }
    // Every other frame carries the F5 trailer; the first of nine is DB.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[4].begin() + 24, sent[4].end())), "F5 DB 00");
    EXPECT_EQ(radio_bus::hex(Bytes(sent[8].begin() + 24, sent[8].end())), "00 00 00");
    EXPECT_EQ(radio_bus::hex(Bytes(sent[12].begin() + 24, sent[12].end())), "F5 DF 00");

    // A frame's copies go out on one channel, the next frame on the next hop.
    std::vector<uint32_t> at;
    // The subtraction is unsigned, so the times stay right although the clock has wrapped since
    // T0.
    for (const auto &op : radio_bus::ops())
        if (op.kind == radio_bus::Op::TX) at.push_back(op.ms - T0);
    uint32_t f = FIRST_FRAME + FIRST_SEND;
    EXPECT_EQ(std::vector<uint32_t>(at.begin(), at.begin() + 5),
              (std::vector<uint32_t>{f, f + 2736, f + 2 * 2736, f + 3 * 2736, f + FRAME}));
    Bytes tuned = channel_writes();
    // The 21 calibration writes come first in the list, so the tunings of the four frames are its
    // last entries.
    EXPECT_EQ(Bytes(tuned.end() - 4, tuned.end()), (Bytes{hops[0], hops[1], hops[2], hops[3]}));
}

TEST_F(HitecTest, TrailerCounterRunsOverFiftyNineAndStartsAgainAtEveryStart) {
    PROTOCOL_Init(1);
    auto sent = packets(FIRST_FRAME + 120 * FRAME + FIRST_SEND);
    ASSERT_EQ(sent.size(), 120u * 4 + 1);
    std::string seconds;
    // Trailers sit in the odd frames, and frame * 4 is the index of a frame's first copy. 120
    // frames give 60 trailers, one more than the counter has values, so its restart is seen.
    for (int frame = 1; frame < 120; frame += 2) {
        uint8_t b = sent[frame * 4][25];
        EXPECT_EQ(sent[frame * 4][24], 0xF5);
        seconds += b == 0xDB ? 'B' : b == 0xDF ? 'F' : '?';
    }
    // Counter 0, 9, .., 54 of 59 give DB, then 0 again.
    std::string expected;
    // c = 54 gives B, c = 58 leaves 4 and gives F, and c = 59 is 0 again and gives B.
    for (int c = 0; c < 60; c++) expected += c % 59 % 9 == 0 ? 'B' : 'F';
    EXPECT_EQ(seconds, expected);
    PROTOCOL_Init(1);
    radio_bus::clear();
    sent = packets(FIRST_FRAME + FRAME + FIRST_SEND);
    EXPECT_EQ(sent[0][24], 0x00);
    EXPECT_EQ(radio_bus::hex(Bytes(sent[4].begin() + 24, sent[4].begin() + 26)), "F5 DB");
}

TEST_F(HitecTest, BindPacketsByPhaseAndFormat) {
    struct Case {
        int16_t format;
        std::vector<Bytes> firsts;  // bytes 4..11 of the four copies of the first frame
    };
    // Bind packets carry the channels halved. Hops are even, so nothing is lost: 140 becomes 70.
    auto half = [&](int i) { return uint8_t(hops[i] >> 1); };
    // Format 1 alternates two packets among the four copies, 0x82 with the hops from 0 on and 0x83
    // with those from 14 on. Format 0 sends the same 0x72 packet four times.
    Bytes r = {0x82, half(0), half(1), half(2), half(3), half(4), half(5), half(6)};
    Bytes s = {0x83, half(14), half(15), half(16), half(17), half(18), half(19), half(20)};
    Case cases[] = {
        {0, {Bytes{0x72, half(0), half(1), half(2), half(3), half(4), half(5), half(6)}}},
        {1, {r, s, r, s}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol_opts[FORMAT] = c.format;
        PROTOCOL_Init(1);
        radio_bus::clear();
        PROTOCOL_Bind();
        EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
        auto sent = packets(FIRST_BIND_FRAME + FRAME + FIRST_SEND);
        ASSERT_EQ(sent.size(), 5u);
        // Bind channels 0, 10, .., 130 are calibrated.
        Bytes tuned = channel_writes();
        EXPECT_EQ(Bytes(tuned.begin(), tuned.begin() + 14),
                  (Bytes{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130}));
        for (int k = 0; k < 4; k++) {
            const Bytes &p = sent[k];
            ASSERT_EQ(p.size(), 23u);
            EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x16, addr[0], addr[1], addr[2]}));
            const Bytes &want = c.firsts[c.format ? k : 0];
            EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 12), want) << c.format << k;
            // Bytes 12..18 keep the first half's hops 7..13.
            EXPECT_EQ(p[18], half(13));
            // The copy's bit starts lower than in a data packet: 8, 4, 2, 1.
            EXPECT_EQ(p[19], 8 >> k);
            EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 20, p.end())), "00 00 EE");
        }
        // The F5 trailer of a bind packet is one higher.
        EXPECT_EQ(radio_bus::hex(Bytes(sent[4].begin() + 20, sent[4].end())), "F5 DC EE");
        PROTOCOL_DeInit();
    }
}

// The receiver's echo moves the bind phase on; the last phase ends the bind after 164 frames.
TEST_F(HitecTest, BindPhasesFollowTheReceiversEcho) {
    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    // Builds the receiver's answer: length 10 for 13 bytes read, the address, the phase echoed,
    // and a last byte with bit 7 set for a good CRC.
    auto echo = [&](uint8_t phase) {
        Bytes p = {10, addr[0], addr[1], addr[2], phase, 5, 6, 7, 8, 9, 0, 0x20, 0x80};
        arrive(p);
    };
    // An echo makes the next frame send the phase one higher: 0x72 leads to 0x73, 0x73 to 0x74 and
    // 0x7A to 0x7B. It has to be queued before the window that is to read it.
    echo(0x72);
    headless::advance_ms(FIRST_BIND_FRAME + RX_READ);
    // Each frame's packets carry the phase the last echo asked for.
    echo(0x73);
    radio_bus::clear();
    auto sent = packets(FRAME);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0][4], 0x73);
    // Phase 0x73 carries the last third of the list, from hop 14 in byte 5 to hop 20 in byte 11.
    EXPECT_EQ(sent[0][5], hops[14] >> 1);
    EXPECT_EQ(sent[0][11], hops[20] >> 1);
    EXPECT_EQ(sent[0][12], 0);

    // Read only at the end of the coming frame, which therefore still sends 0x74, as the echo of
    // 0x73 asked.
    echo(0x7A);
    radio_bus::clear();
    sent = packets(FRAME);
    EXPECT_EQ(radio_bus::hex(Bytes(sent[0].begin() + 4, sent[0].begin() + 9)), "74 00 00 55 55");

    radio_bus::clear();
    sent = packets(FRAME);
    EXPECT_EQ(sent[0][4], 0x7B);
    EXPECT_EQ(sent[0][5], hops[13] >> 1);
    EXPECT_EQ(sent[0][6], 0);
    // The window that read the echo 0x7A, the frame checked above, these 161 and one more make the
    // 164.
    headless::advance_ms(161 * FRAME);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    headless::advance_ms(FRAME);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Then set up again for the hop channels with this transmitter's sync word.
    radio_bus::clear();
    // Covers the calibration of 21 channels with a frame to spare on either side, so that the last
    // packet is a data packet.
    sent = packets(FRAME + 21 * 2000 + FRAME);
    EXPECT_EQ(channel_writes()[0], hops[0]);
    EXPECT_EQ(sent.back()[0], 0x1A);
}

TEST_F(HitecTest, WithoutEchoTheBindRunsItsFullLength) {
    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    // Frames 0 to 443 are 444 in all. The bind ends in the receive window of the last one, so the
    // clock stops 1 ms before it and then steps onto it.
    headless::advance_ms(FIRST_BIND_FRAME + 443 * FRAME + RX_READ - 1);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    auto sent = radio_bus::payloads(CC2500);
    EXPECT_EQ(sent.back()[4], 0x72);
    headless::advance_ms(1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(HitecTest, TelemetryItemsWithTheirUnits) {
    // RPM and amps arrive low byte first (10 27 is 10000), the other words high byte first.
    // Latitude and longitude are the second word times 1000 plus the first: 45 * 1000 + 500 =
    // 45500, and -123 * 1000 - 200 = -123200. Temperatures have 40 taken off, so 20 gives -20, and
    // altitude is multiplied by 10. Seconds keep the low six bits of their byte: 0x7E becomes
    // 0x3E.
    struct Case {
        const char *name;
        uint8_t type;
        Bytes data;  // bytes 6..11
        unsigned n;  // FrSky value or GPS number
        int64_t expected;
    } cases[] = {
        {"volt1 of 0x00", 0x00, {0, 0, 0, 0, 0x01, 0x5E}, TLM_FRSKY_VOLT1, 1200},
        {"volt1 of 0x11", 0x11, {0, 0, 0, 0x00, 0xA8}, TLM_FRSKY_VOLT1, 600},
        {"latitude", 0x12, {0x01, 0xF4, 0x00, 0x2D, 0x7E}, TLM_GPS_LATITUDE, 45500},
        {"seconds", 0x12, {0x01, 0xF4, 0x00, 0x2D, 0x7E}, TLM_GPS_TIME, 0x3E},
        {"longitude", 0x13, {0xFF, 0x38, 0xFF, 0x85, 65}, TLM_GPS_LONGITUDE, -123200},
        {"temp2", 0x13, {0xFF, 0x38, 0xFF, 0x85, 65}, TLM_FRSKY_TEMP2, 25},
        {"altitude", 0x14, {0x03, 0xE8, 0x01, 0x00, 20}, TLM_GPS_ALTITUDE, 2560},
        {"speed", 0x14, {0x03, 0xE8, 0x01, 0x00, 20}, TLM_GPS_SPEED, 1000},
        {"temp1", 0x14, {0x03, 0xE8, 0x01, 0x00, 20}, TLM_FRSKY_TEMP1, -20},
        {"fuel", 0x15, {75, 0x10, 0x27}, TLM_FRSKY_FUEL, 75},
        {"rpm", 0x15, {75, 0x10, 0x27}, TLM_FRSKY_RPM, 10000},
        {"date and time",
         0x16,
         {26, 12, 22, 13, 45},
         TLM_GPS_TIME,
         26ll << 26 | 12 << 22 | 22 << 17 | 13 << 12 | 45 << 6},
        {"heading", 0x17, {0x0E, 0x10, 9}, TLM_GPS_HEADING, 3600},
        {"satellites", 0x17, {0x0E, 0x10, 9}, TLM_GPS_SATCOUNT, 9},
        {"volt2", 0x18, {0x01, 0x5E, 0x52, 0x03}, TLM_FRSKY_VOLT2, 1200},
        // (850 - 180) / 14 = 47, × 10
        {"amps", 0x18, {0x01, 0x5E, 0x52, 0x03}, TLM_FRSKY_AMPS, 470},
        {"unknown type: link values only", 0x05, {1, 2, 3, 4, 5, 6}, TLM_FRSKY_LQI, 0x2A},
    };
    for (const auto &c : cases) {
        SetUp();
        PROTOCOL_Init(1);
        arrive(telemetry(c.type, c.data));
        // Runs to the first frame's receive window, where the queued item is read.
        headless::advance_ms(FIRST_FRAME + RX_READ);
        int64_t got = 0;
        // GPS numbers stand for fields of Telemetry.gps; the others index Telemetry.value.
        switch (c.n) {
            case TLM_GPS_LATITUDE: got = Telemetry.gps.latitude; break;
            case TLM_GPS_LONGITUDE: got = Telemetry.gps.longitude; break;
            case TLM_GPS_ALTITUDE: got = Telemetry.gps.altitude; break;
            case TLM_GPS_SPEED: got = Telemetry.gps.velocity; break;
            case TLM_GPS_TIME: got = Telemetry.gps.time; break;
            case TLM_GPS_HEADING: got = Telemetry.gps.heading; break;
            case TLM_GPS_SATCOUNT: got = Telemetry.gps.satcount; break;
            default: got = Telemetry.value[c.n];
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // The raw -20 comes out as -80, which fits half of it less 70. The link values are due
        // with each item, even one of unknown type.
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_LRSSI], -80) << c.name;
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_LQI], 0x2A) << c.name;
        EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_FRSKY_LRSSI)) << c.name;
        PROTOCOL_DeInit();
    }
}

TEST_F(HitecTest, DropsForeignAndBrokenPackets) {
    // Each variant breaks one check on a packet that would otherwise set fuel to 75: length 11
    // instead of 12, one flipped ID bit, the CRC bit cleared in the last byte, or byte 4 not 0.
    Bytes good = telemetry(0x15, {75});
    Bytes length = good;
    length[0] = 11;
    Bytes foreign = good;
    foreign[3] ^= 1;
    Bytes crc = good;
    crc[14] &= 0x7F;
    Bytes not_telemetry = good;
    not_telemetry[4] = 1;
    for (const Bytes &p : {length, foreign, crc, not_telemetry}) {
        SetUp();
        PROTOCOL_Init(1);
        arrive(p);
        headless::advance_ms(FIRST_FRAME + RX_READ);
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_FUEL], 0);
        EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_FRSKY_LQI));
        // The frames go on.
        radio_bus::clear();
        // A dropped packet must not stall the schedule: the next frame still sends its four
        // copies.
        EXPECT_EQ(packets(FRAME).size(), 4u);
        PROTOCOL_DeInit();
    }
}

// With no receiver the desktop answers each frame with one item of a recorded set, through the
// same checks as a received packet; a bind gets no echo.
TEST_F(HitecTest, SimulatedReceiverFillsTheTelemetryValues) {
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST_FRAME + 7 * FRAME + RX_READ);  // eight receive windows
    const auto &v = Telemetry.value;
    EXPECT_EQ(v[TLM_FRSKY_VOLT1], 600);
    EXPECT_EQ(Telemetry.gps.latitude, 4000500);
    EXPECT_EQ(Telemetry.gps.longitude, 8000100);
    EXPECT_EQ(v[TLM_FRSKY_TEMP2], 25);
    EXPECT_EQ(Telemetry.gps.altitude, 100000);
    EXPECT_EQ(Telemetry.gps.velocity, 2000);
    EXPECT_EQ(v[TLM_FRSKY_TEMP1], 22);
    EXPECT_EQ(v[TLM_FRSKY_FUEL], 80);
    EXPECT_EQ(v[TLM_FRSKY_RPM], 3000);
    EXPECT_EQ(Telemetry.gps.time, 26u << 26 | 12u << 22 | 22u << 17 | 10u << 12 | 30u << 6);
    EXPECT_EQ(Telemetry.gps.heading, 1800);
    EXPECT_EQ(Telemetry.gps.satcount, 9);
    EXPECT_EQ(v[TLM_FRSKY_VOLT2], 1200);
    EXPECT_EQ(v[TLM_FRSKY_AMPS], 470);
    EXPECT_EQ(v[TLM_FRSKY_LRSSI], -80);
    EXPECT_EQ(v[TLM_FRSKY_LQI], 42);
    for (unsigned n : {unsigned(TLM_FRSKY_VOLT1), unsigned(TLM_FRSKY_FUEL),
                       unsigned(TLM_FRSKY_AMPS), unsigned(TLM_GPS_TIME)})
        EXPECT_TRUE(TELEMETRY_IsUpdated(n)) << n;

    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    // Four receive windows pass without an echo, so the phase must still be the first one.
    headless::advance_ms(FIRST_BIND_FRAME + 3 * FRAME + RX_READ);
    EXPECT_EQ(radio_bus::payloads(CC2500).back()[4], 0x72);
}

TEST_F(HitecTest, FineTuneChangeSetsUpAndCalibratesAgain) {
    PROTOCOL_Init(1);
    // Stops 1 ms before the second frame, so the new fine tune is in place when that frame starts.
    headless::advance_ms(FIRST_FRAME + FRAME - 1);
    Model.protocol_opts[FREQ_FINE] = 3;
    radio_bus::clear();
    // An ordinary frame would send four packets in this time; the new set-up and calibration take
    // their place.
    auto sent = packets(FRAME - 1);
    EXPECT_TRUE(sent.empty());
    Lines trace = radio_bus::trace(CC2500);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "W 0C 03");
    EXPECT_EQ(trace[1], "S 36");
    EXPECT_EQ(trace[2], "W 00 2F");  // the register table again
}

TEST_F(HitecTest, AnswersAboutItself) {
    auto cmds = PROTOCOL_Info(PROTOCOL_HITEC).cmds;
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 8);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_KIND), PROTO_TELEM_FRSKY);
    EXPECT_EQ(cmds(PCMD_CURRENT_ID), 4242);
    // With the chip's reset reported as failed, the stop command answers -1.
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(cmds(PCMD_STOP), -1);
}

}  // namespace
