/*
 * Drives the Bayang protocol callback call by call on a simulated clock and compares the
 * transmitted XN297 frames, the radio register trace and the telemetry values with independently
 * computed expectations. A test sets the model, channels and scripted radio reads first.
 * start_bayang then derives the expected identity and starts the protocol, and calls advances the
 * clock so that the captured frames can be checked. Time is counted from started_ms, which links a
 * callback number to the moment its packet must leave. Tests that loop over cases reset the whole
 * environment between them, so that no frame or telemetry value carries over.
 */
#include <algorithm>
#include <cstring>

#include "core/telemetry.h"
#include "protocol/spi/xn297.h"
#include "tests/protocol/xn297_module_test.h"

namespace {

// The order matters: the value goes to the protocol as its second option, next to telemetry and
// analog aux.
enum Format : int16_t { REGULAR, X16_AH, IRDRONE, DHD_D4, H8S_3D };
// The first callback comes 500 after the start and the later ones 450 apart, so call 2 falls at
// 950 and call 14 at 6350.
constexpr uint32_t FIRST_CALL = 500, CALL = 450;

// Fixture that keeps the identity expected for the current model, so that tests can compare
// addresses, IDs and hop channels byte by byte.
class BayangTest : public Xn297ModuleTest {
  protected:
    // The identity as the generator gives it: after the fixed ID and four zero steps, txid from
    // bits 8..31 and the first address byte from bits 0..7; four steps more, the other address
    // bytes; four more, the hop seed.
    uint8_t txid[3], addr[5], hops[4];

    // Each generator call gives the state after that many zero steps, so the three stages are
    // computed separately instead of carrying one state along. It must see the same fixed ID and
    // format as the protocol start it is compared with.
    void identity(uint32_t fixed_id, int16_t format) {
        uint32_t s = generator(fixed_id, 4);
        txid[0] = uint8_t(s >> 8), txid[1] = uint8_t(s >> 16), txid[2] = uint8_t(s >> 24);
        addr[0] = uint8_t(s);
        s = generator(fixed_id, 8);
        for (int i = 0; i < 4; i++) addr[1 + i] = uint8_t(s >> (8 * i));
        s = generator(fixed_id, 12);
        hops[0] = format == DHD_D4 ? uint8_t((txid[2] & 6) | 1) : 0;
        // Five bits of the seed plus 0x10 give 0x10..0x2F, and the next two hops lie 0x20 apart. A
        // low byte of 0x25 gives 0x15, 0x35 and 0x55. The ranges do not overlap, so the hop
        // channels always differ from one another.
        hops[1] = uint8_t((s & 0x1F) + 0x10);
        hops[2] = uint8_t(hops[1] + 0x20);
        hops[3] = uint8_t(hops[2] + 0x20);
    }
    // The identity is taken from Model.fixed_id at this moment, so a test that wants another ID
    // must set it before this call.
    void start_bayang(int16_t telemetry, int16_t format, int16_t aux) {
        identity(Model.fixed_id, format);
        start(PROTOCOL_BAYANG, {telemetry, format, aux});
    }
    // Calls 1..n of the callback.
    std::vector<Sent> calls(unsigned n) { return run_ms(FIRST_CALL + CALL * (n - 1)); }
    // Uses the start time recorded in the fixture; a test that restarts the protocol without
    // start_bayang has to renew started_ms itself.
    uint32_t call_ms(unsigned n) const { return started_ms + FIRST_CALL + CALL * (n - 1); }
};

TEST_F(BayangTest, SetupConfiguresTheXn297CrcBeforeTheFirstFrame) {
    // The expected trace ends with CONFIG 0x02, which could not be told from a leftover setting if
    // the CRC had already been on. The trace is cleared afterwards so that it holds just the
    // writes of the start.
    XN297_Configure(0x06);  // a previous protocol left the XN297 CRC off
    radio_bus::clear();
    start_bayang(0, REGULAR, 0);
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 07 70",  "W 00 0E",
                                         "wait 130",                         // transmit mode
                                         "W 03 03",  "W 10 55 0F 71 0C 00",  // bind address
                                         "S E1",     "S E2",
                                         "W 01 00",  "W 02 01",
                                         "W 11 0F",  "W 04 00",
                                         "W 06 07",  "W 06 07",  // 1 Mbit/s, 150mW
                                         "S 50 73",  "W 1C 00",
                                         "W 1D 01",  "S 50 73",
                                         "W 07 70",  "W 00 0E",
                                         "wait 130", "W 00 02"}));  // XN297 CRC on
    EXPECT_EQ(PROTOCOL_Binding(), 4u);
    // Call 1 sends nothing; the first bind packet leaves on call 2, and its checksum shows that
    // the CRC setting reached the frame.
    auto sent = calls(2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].frame.crc_ok);
}

// Three bind packets on the bind channel in the ten bind calls, every fourth call from the
// second; the eleventh call ends the bind; data packets follow every other call (900 µs).
TEST_F(BayangTest, BindsOnTheZeroAddressThenHopsOnItsOwn) {
    Model.fixed_id = 0x12345678;
    start_bayang(0, REGULAR, 0);
    auto sent = calls(10);
    ASSERT_EQ(sent.size(), 3u);
    Bytes bind = {0xA4,    addr[0], addr[1], addr[2], addr[3], addr[4], hops[0],
                  hops[1], hops[2], hops[3], txid[0], txid[1], txid[2], 0x0A};
    // The last byte is the sum of the 14 bytes before it, so it has to be appended after they are
    // complete.
    bind.push_back(sum(bind, 14));
    const unsigned bind_calls[] = {2, 6, 10};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sent[i].payload(), hex(bind)) << i;
        EXPECT_EQ(hex(sent[i].frame.address), "00 00 00 00 00");
        EXPECT_EQ(sent[i].channel, 0);
        EXPECT_EQ(sent[i].ms, call_ms(bind_calls[i]));
        EXPECT_TRUE(sent[i].frame.crc_ok);
    }
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    sent = run_ms(CALL);  // call 11
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    sent = run_ms(CALL * 12);  // calls 12..23: data on calls 14, 16, .., 22
    // The list still holds the three bind packets, because running on adds to what was captured.
    // The exact total also proves that call 12 sends nothing although it is an even call.
    ASSERT_EQ(sent.size(), 3u + 5u);
    for (unsigned i = 0; i < 5; i++) {
        const Sent &s = sent[3 + i];
        EXPECT_EQ(s.ms, call_ms(14 + 2 * i)) << i;
        // The fifth data packet checks the wrap: index 4 % 4 returns to the first hop channel.
        EXPECT_EQ(s.channel, hops[i % 4]) << i;
        EXPECT_EQ(s.frame.address, Bytes(addr, addr + 5));
        EXPECT_TRUE(s.frame.crc_ok);
        EXPECT_EQ(s.frame.payload[0], 0xA5);
    }
}

TEST_F(BayangTest, BindPacketsByFormat) {
    struct Case {
        int16_t telemetry, format, aux;
        uint8_t type, bind_channel;
        // The markers are negative so that they cannot collide with a real byte value from 0 to
        // 255.
        int b10, b11, b12, b13;  // -1: the txid byte, -2: the analog channel 14
    } cases[] = {
        {0, REGULAR, 0, 0xA4, 0, -1, -1, -1, 0x0A},
        {0, REGULAR, 1, 0xA2, 0, -1, -1, -1, -2},
        {1, REGULAR, 0, 0xA3, 0, -1, -1, -1, 0x0A},
        {1, REGULAR, 1, 0xA1, 0, -1, -1, -1, -2},
        {0, X16_AH, 0, 0xA4, 10, 0, 0, 0, 0},
        {0, IRDRONE, 0, 0xA4, 10, 0x30, 0x01, 0xE0, 0x2E},
        {0, DHD_D4, 0, 0xA4, 0, 0xC8, 0x99, 0x37, 0xED},
        {0, H8S_3D, 0, 0xA4, 0, -1, -1, -1, 0x34},
    };
    for (const auto &c : cases) {
        // The framework runs SetUp once per test, not per case, so the loop repeats it by hand
        // after the reset. The case's channel values follow, before the start.
        headless::reset();
        SetUp();
        Channels[13] = 10000;  // analog aux 2 at +100 %: 255
        start_bayang(c.telemetry, c.format, c.aux);
        auto sent = calls(2);
        ASSERT_EQ(sent.size(), 1u);
        Bytes p = sent[0].frame.payload;
        ASSERT_EQ(p.size(), 15u);
        EXPECT_EQ(p[0], c.type) << c.format;
        EXPECT_EQ(Bytes(p.begin() + 1, p.begin() + 6), Bytes(addr, addr + 5));
        EXPECT_EQ(Bytes(p.begin() + 6, p.begin() + 10), Bytes(hops, hops + 4));
        const int expected[4] = {c.b10 == -1 ? txid[0] : c.b10, c.b11 == -1 ? txid[1] : c.b11,
                                 c.b12 == -1 ? txid[2] : c.b12, c.b13 == -2 ? 255 : c.b13};
        for (int i = 0; i < 4; i++) EXPECT_EQ(p[10 + i], expected[i]) << c.format << " " << i;
        EXPECT_EQ(p[14], sum(p, 14));
        EXPECT_EQ(sent[0].channel, c.bind_channel);
    }
}

// txid[2] with bits 1 and 2 of value 6 gives hop channel 7; the generator's txid here decides.
TEST_F(BayangTest, DhdD4TakesItsFirstHopFromTheId) {
    start_bayang(0, DHD_D4, 0);
    auto sent = calls(2);
    ASSERT_EQ(sent.size(), 1u);
    // Masking with 6 keeps bits 1 and 2, and the set bit 0 makes the result odd: 1, 3, 5 or 7.
    // Byte 6 of the bind packet is where the first hop channel is announced.
    EXPECT_EQ(sent[0].frame.payload[6], (txid[2] & 6) | 1);
    EXPECT_EQ(sent[0].frame.payload[6] & 1, 1);
}

TEST_F(BayangTest, DataPacketsByChannelValues) {
    struct Case {
        const char *name;
        int16_t format, aux;
        int32_t value;          // every channel
        // Each stick takes two bytes: bits 2..7 of the first repeat the value's top six bits, its
        // low two bits are the value's bits 8 and 9, and the second byte is the value's low byte.
        // So 512 gives 82 00 and 511 gives 7D FF. Bytes 8 and 9 differ: their upper six bits stay
        // at 0x7C, hence 7F FF at full and 7C 00 at the lowest. At +100 % bytes 2 and 3 are 3B A4,
        // all the flag bits together.
        const char *bytes0_13;  // "T" stands for the last two bytes' txid[2] and variant byte
    } cases[] = {
        // Aileron and rudder reversed: 512 at centre, elevator and throttle 511.
        {"centre", REGULAR, 0, 0, "A5 FA 00 00 82 00 7D FF 7D FF 82 00"},
        {"+100 %", REGULAR, 0, 10000, "A5 FA 3B A4 00 00 FF FF 7F FF 00 00"},
        {"-100 %", REGULAR, 0, -10000, "A5 FA 00 00 FF FF 00 00 7C 00 FF FF"},
        {"+150 % is limited", REGULAR, 0, 15000, "A5 FA 3B A4 00 00 FF FF 7F FF 00 00"},
        {"-150 % is limited", REGULAR, 0, -15000, "A5 FA 00 00 FF FF 00 00 7C 00 FF FF"},
        {"analog aux centre", REGULAR, 1, 0, "A5 7F 00 00 82 00 7D FF 7D FF 82 00"},
        {"analog aux +100 %", REGULAR, 1, 10000, "A5 FF 3B A4 00 00 FF FF 7F FF 00 00"},
        {"X16-AH", X16_AH, 0, 0, "A6 FA 00 00 82 00 7D FF 7D FF 82 00"},
        {"IRDRONE", IRDRONE, 0, 0, "A6 FA 00 00 82 00 7D FF 7D FF 82 00"},
        {"DHD D4", DHD_D4, 0, 0, "A5 FA 00 00 82 00 7D FF 7D FF 82 00"},
        {"H8S 3D", H8S_3D, 0, 0, "A5 FA 00 00 82 00 7D FF 7D FF 82 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (int i = 0; i < 14; i++) Channels[i] = c.value;
        start_bayang(0, c.format, c.aux);
        // Three bind packets go out on calls 2, 6 and 10, so index 3 is the first data packet, on
        // call 14.
        auto sent = calls(14);
        ASSERT_EQ(sent.size(), 4u) << c.name;
        Bytes p = sent[3].frame.payload;
        ASSERT_EQ(p.size(), 15u);
        EXPECT_EQ(hex(Bytes(p.begin(), p.begin() + 12)), c.bytes0_13) << c.name;
        uint8_t b12 = txid[2], b13 = 0x0A;
        if (c.format == X16_AH) b12 = b13 = 0;
        if (c.format == IRDRONE) b12 = 0xE0, b13 = 0x2E;
        if (c.format == DHD_D4) b12 = 0x37, b13 = 0xED;
        if (c.format == H8S_3D) b13 = 0x34;
        // Applies to the two analog rows, whose values are 0 and 10000: centre gives 127 and full
        // gives 255.
        if (c.format == REGULAR && c.aux) b13 = c.value > 0 ? 255 : 127;
        EXPECT_EQ(p[12], b12) << c.name;
        EXPECT_EQ(p[13], b13) << c.name;
        EXPECT_EQ(p[14], sum(p, 14)) << c.name;
    }
}

TEST_F(BayangTest, EachFlagChannelSetsItsBit) {
    struct Case {
        int channel;  // 1-based
        uint8_t byte2, byte3;
    } cases[] = {{5, 0, 0x80}, {6, 0x08, 0},  {7, 0x20, 0},  {8, 0x10, 0},
                 {9, 0x02, 0}, {10, 0x01, 0}, {11, 0, 0x20}, {12, 0, 0x04}};
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        // The other channels stay at 0, which counts as off, so the exact comparison of both bytes
        // also shows that no other flag is set.
        Channels[c.channel - 1] = 1;  // just above 0 is on
        start_bayang(0, REGULAR, 0);
        auto sent = calls(14);
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[3].frame.payload[2], c.byte2) << c.channel;
        EXPECT_EQ(sent[3].frame.payload[3], c.byte3) << c.channel;
    }
}

class BayangTelemetryTest : public BayangTest {
  protected:
    // Pads the payload with zeros to 15 bytes and puts the checksum in the last one, replacing
    // whatever stood there.
    static Bytes reply(Bytes p) {
        p.resize(15);
        p[14] = sum(p, 14);
        return p;
    }
    // One reply read in the first receive check after the bind, none after it.
    static void script_reply(const Bytes &plain) {
        // Bit 0x40 of the nRF24L01 status register reports received data; the following 0x0E has
        // it clear. Register read 0x61 fetches the payload, scripted here in its on-air form for a
        // five-byte address.
        radio_bus::script_reads(NRF24L01, 0x07, {0x40, 0x0E}, true);
        radio_bus::script_reads(NRF24L01, 0x61, xn297_frames::receive_bytes(plain, 5));
    }
};

// With telemetry a packet leaves every fifth call (2250 µs), four receive checks between.
TEST_F(BayangTelemetryTest, PacketsEveryFifthCallWithChecksBetween) {
    // A status without bit 0x40 keeps the receive checks empty, so the timing is seen without
    // replies.
    radio_bus::script_reads(NRF24L01, 0x07, {0x0E}, true);
    start_bayang(1, REGULAR, 0);
    EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT1], 888);
    EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT2], 888);
    // Runs one call past the last packet on call 25, so that the switch to listening is in the
    // trace too.
    auto sent = calls(11 + 15);
    // Bind ended with bay_count 2: data on calls 15, 20, 25.
    ASSERT_EQ(sent.size(), 6u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(sent[3 + i].ms, call_ms(15 + 5 * i)) << i;
    // After every packet the chip listens: CONFIG 0x03 follows the XN297 configuration.
    Lines t = radio_bus::trace(NRF24L01);
    // Searching backwards finds the last transmission, and base() of that reverse iterator points
    // just behind it, so the slice begins with the first operation after the packet.
    auto last_tx = std::find_if(t.rbegin(), t.rend(),
                                [](const std::string &l) { return l.rfind("TX", 0) == 0; });
    ASSERT_NE(last_tx, t.rend());
    Lines after(last_tx.base(), t.end());
    ASSERT_GE(after.size(), 6u);
    EXPECT_EQ(after[4], "W 00 02");
    EXPECT_EQ(after[5], "W 00 03");
}

TEST_F(BayangTelemetryTest, RepliesFillTheDsmValues) {
    // Bytes 3 and 4 carry the first voltage in ten bits: 0x0A & 3 = 2 with 0x34 gives 0x234. Bytes
    // 5 and 6 give 0x102, and byte 7 is doubled, 50 to 100. The top two bits of byte 8 choose the
    // counter and the other 14 bits are its value: 0x41 0x10 selects B with 0x110, 0xBF 0xFF
    // selects R with 0x3FFF, and selector 3 stores nothing.
    struct Case {
        Bytes reply;
        unsigned counter_value;  // 0: none
        int32_t counter;
    } cases[] = {
        {reply({0x85, 0, 0, 0x0A, 0x34, 0x01, 0x02, 50, 0x01, 0x10}), TLM_DSM_FADES_A, 0x110},
        {reply({0x85, 0, 0, 0x02, 0x34, 0x01, 0x02, 50, 0x41, 0x10}), TLM_DSM_FADES_B, 0x110},
        {reply({0x85, 0, 0, 0x0A, 0x34, 0x01, 0x02, 50, 0xBF, 0xFF}), TLM_DSM_FADES_R, 0x3FFF},
        {reply({0x85, 0, 0, 0x0A, 0x34, 0x01, 0x02, 50, 0xC1, 0x10}), 0, 0},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        script_reply(c.reply);
        start_bayang(1, REGULAR, 0);
        calls(12);  // the first receive check after the bind
        EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT1], 0x234);
        EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT2], 0x102);
        EXPECT_EQ(Telemetry.value[TLM_DSM_HOLDS], 100);
        // Bit 3 of byte 3 is a flag reported as 100 or 0; the second case, with 0x02, covers the
        // clear state.
        EXPECT_EQ(Telemetry.value[TLM_DSM_FADES_L], c.reply[3] & 8 ? 100 : 0);
        EXPECT_TRUE(updated(TLM_DSM_VOLT1) && updated(TLM_DSM_VOLT2) && updated(TLM_DSM_HOLDS));
        // Checks the counters that were not selected as well: they must stay 0 and unmarked.
        for (unsigned v : {TLM_DSM_FADES_A, TLM_DSM_FADES_B, TLM_DSM_FADES_R}) {
            EXPECT_EQ(Telemetry.value[v], v == c.counter_value ? c.counter : 0) << v;
            EXPECT_EQ(updated(v), v == c.counter_value) << v;
        }
    }
}

TEST_F(BayangTelemetryTest, ForeignOrDamagedRepliesAreIgnored) {
    Bytes bad_sum = reply({0x85, 0, 0, 0x0A, 0x34});
    // Flipping one bit of a valid checksum leaves the header correct, so the checksum alone must
    // cause the rejection; the other reply has a valid sum but a wrong first byte.
    bad_sum[14] ^= 1;
    for (const Bytes &r : {reply({0x84, 0, 0, 0x0A, 0x34}), bad_sum}) {
        headless::reset();
        SetUp();
        script_reply(r);
        start_bayang(1, REGULAR, 0);
        calls(12);
        EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT1], 888);
        EXPECT_FALSE(updated(TLM_DSM_VOLT1));
    }
}

// The received count goes to value 5 once per 1001 calls, marked fresh only when it fell.
TEST_F(BayangTelemetryTest, ReceivedCountPerWindow) {
    script_reply(reply({0x85, 0, 0, 0, 0x01}));
    start_bayang(1, REGULAR, 0);
    // The single reply raises the count from 0 to 1, which is stored without the fresh mark. The
    // next 1001 calls bring no reply, so it falls to 0 and is marked.
    calls(11 + 1001);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 1);
    EXPECT_FALSE(updated(TLM_DSM_LOSS));
    run_ms(CALL * 1001);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 0);
    EXPECT_TRUE(updated(TLM_DSM_LOSS));
}

TEST_F(BayangTest, CommandsAnswerTheirRow) {
    Model.protocol = PROTOCOL_BAYANG;
    Model.fixed_id = 77;
    // The command function is asked directly, without starting the protocol, so the answers depend
    // on the model alone.
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_BAYANG).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 14);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 14);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_CURRENT_ID), 77);
    EXPECT_EQ(cmds(PCMD_TELEM_KIND), PROTO_TELEM_DSM);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), 0);
    // Option 0 is the telemetry switch, and the state answer follows it at once.
    Model.protocol_opts[0] = 1;
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(cmds(PCMD_STOP), 1);
    EXPECT_EQ(cmds(PCMD_MODULE_CHECK), 1);
}

// A restart begins again from the first bind packet and the first hop channel.
TEST_F(BayangTest, EveryStartResetsPhaseAndCounters) {
    start_bayang(0, REGULAR, 0);
    // Data has gone out on calls 14 and 16, so a hop index that survived the restart would not
    // give hops[0] below.
    calls(17);  // into the data phase, part-way through the hop sequence
    radio_bus::clear();
    // Set by hand because the protocol is initialised directly here; the expected identity stays
    // valid since the fixed ID and format are unchanged.
    started_ms = CLOCK_getms();
    PROTOCOL_Init(1);
    auto sent = calls(14);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].ms, call_ms(2));
    EXPECT_EQ(sent[0].frame.payload[0], 0xA4);
    EXPECT_EQ(sent[3].channel, hops[0]);
    EXPECT_EQ(sent[3].ms, call_ms(14));
}

}  // namespace
