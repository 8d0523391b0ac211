#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/xn297.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"
#include "tests/support/xn297_frames.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint32_t FIRST_CALL = 500;
constexpr uint32_t PERIOD = 2000 + 4840;
constexpr uint8_t REG_STATUS = 0x07;
constexpr uint8_t READ_PAYLOAD = 0x61;
enum Opt { FORMAT, RX_ID };
enum Format : int16_t { MINI, H3 };

// The map entries: txid, address byte, 15 channels.
const Bytes MAP[4] = {
    {0xA8, 0xE6, 0x32, 0x6C, 0x22, 0x2F, 0x3A, 0x14, 0x20, 0x2D, 0x38, 0x18, 0x26, 0x32, 0x11, 0x1D,
     0x29, 0x35, 0x17},
    {0xDD, 0xAB, 0xFD, 0x9E, 0x3D, 0x34, 0x2B, 0x22, 0x19, 0x40, 0x37, 0x2E, 0x25, 0x1C, 0x3A, 0x31,
     0x28, 0x1F, 0x16},
    {0x90, 0x9E, 0x4A, 0x3D, 0x12, 0x20, 0x2F, 0x1A, 0x28, 0x38, 0x14, 0x23, 0x32, 0x1C, 0x2C, 0x3B,
     0x17, 0x26, 0x34},
    {0x20, 0x28, 0xBA, 0xB3, 0x13, 0x25, 0x37, 0x1F, 0x31, 0x17, 0x28, 0x3A, 0x1C, 0x2E, 0x22, 0x33,
     0x19, 0x2B, 0x3D},
};

// The entry the identity picks: the state 0xB2C54A2F fed four zeros, its low two bits.
const Bytes &map_entry() {
    uint32_t s = 0xB2C54A2F;
    for (int i = 0; i < 4; i++) rand32_r(&s, 0);
    return MAP[s & 3];
}

// The frames sent, as an XN297 receiver sees them; every one must pass its CRC.
struct Frame {
    Bytes address;  // least significant byte first, as the module keeps it
    Bytes payload;
    int channel;  // the last channel written before it
    uint32_t ms;
};

std::vector<Frame> frames() {
    std::vector<Frame> out;
    for (const auto &s : xn297_frames::sent()) {
        EXPECT_TRUE(s.frame.valid && s.frame.crc_ok) << s.payload();
        out.push_back({s.frame.address, s.frame.payload, s.channel, s.ms});
    }
    return out;
}

// What the chip hands over for a received payload `msg`.
Bytes raw_reply(const Bytes &msg) { return xn297_frames::receive_bytes(msg, 5); }

uint8_t xor_all(const Bytes &b) {
    uint8_t x = 0;
    for (uint8_t v : b) x ^= v;
    return x;
}

class Bugs3MiniTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 0xAAAAAAAA;  // fitted
        Model.protocol = PROTOCOL_BUGS3MINI;
        Model.num_channels = 10;
        Channels[4] = -10000;
    }
    static void nothing_received() { radio_bus::script_reads(NRF24L01, REG_STATUS, {0x00}, true); }
};

TEST_F(Bugs3MiniTest, ChipSetUpAndTheDataAddress) {
    const Bytes &entry = map_entry();
    PROTOCOL_Init(1);
    Lines trace;
    for (const auto &line : radio_bus::trace(NRF24L01))
        if (line.rfind("wait", 0) && line.rfind("switch", 0)) trace.push_back(line);
    // "RX Id" 0: 0x52 and 0x66 stand in for its bytes, and the search for them ends at entry
    // 11 of the end words (0x4BB2).
    Bytes address = {0x52, entry[3], 0x66, 0x4B, 0xB2};
    Bytes rx(5);
    for (int i = 0; i < 5; i++) rx[i] = address[i] ^ xn297_scramble[4 - i];
    EXPECT_EQ(trace,
              (Lines{"W 07 70", "W 00 0E", "S E1", "S E2", "W 07 70", "W 01 00", "W 02 01",
                     "W 11 10", "W 06 07", "W 06 07", "W 06 01", "S 50 73", "W 1C 00", "W 1D 00",
                     "W 03 03", "W 10 55 0F 71 0C 00", "W 03 03", "W 0A " + radio_bus::hex(rx)}));
    nothing_received();
    headless::advance_ms(FIRST_CALL);
    auto sent = frames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, address);
}

TEST_F(Bugs3MiniTest, AddressSearch) {
    struct Case {
        uint16_t rx_id;
        Bytes ends;  // address bytes 0, 2, 3, 4
    } cases[] = {
        {0x0000, {0x52, 0x66, 0x4B, 0xB2}},
        {0xFFFF, {0x52, 0x66, 0x4B, 0xB2}},
        {0x1234, {0x12, 0x34, 0x3D, 0x5A}},  // entry 10: 55 + 15 - 0x12 = 0x34
        {0x0008, {0x52, 0x08, 0xB8, 0x95}},  // entry 7: 7 + 83 - 0x52 = 0x08
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        nothing_received();
        Model.protocol_opts[RX_ID] = static_cast<int16_t>(c.rx_id);
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST_CALL);
        auto sent = frames();
        ASSERT_EQ(sent.size(), 1u);
        const Bytes &a = sent[0].address;
        EXPECT_EQ(radio_bus::hex({a[0], a[2], a[3], a[4]}), radio_bus::hex(c.ends)) << c.rx_id;
    }
}

TEST_F(Bugs3MiniTest, BindPacketsUntilTheModelAnswers) {
    const Bytes &entry = map_entry();
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x00, 0x00, 0x40, 0x00}, true);
    Bytes reply(16, 0);
    reply[1] = 0x12;
    reply[2] = 0x34;
    radio_bus::script_reads(NRF24L01, READ_PAYLOAD, raw_reply(reply));
    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    uint32_t t0 = CLOCK_getms();
    headless::advance_ms(FIRST_CALL + PERIOD * 3);
    auto sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 2; i++) {
        const Frame &f = sent[i];
        EXPECT_EQ(radio_bus::hex(f.address), "6D 6A 78 52 43");  // "mjxRC"
        ASSERT_EQ(f.payload.size(), 24u);
        EXPECT_EQ(Bytes(f.payload.begin() + 1, f.payload.begin() + 4),
                  Bytes(entry.begin(), entry.begin() + 3));
        EXPECT_EQ(radio_bus::hex(Bytes(f.payload.begin() + 4, f.payload.end())),
                  std::string("00 7D 7D 7D 20 20 20 40 ") + (i == 0 ? "40" : "00") +
                      " 60 00 00 00 00 00 00 00 00 00 00");
        EXPECT_EQ(xor_all(f.payload), 0x6D);
        EXPECT_EQ(f.ms, t0 + FIRST_CALL + PERIOD * i);
    }
    // Bit 6 of byte 12 clear: the second packet moved on to the next bind channel.
    EXPECT_EQ(sent[1].channel, 0x23);
    EXPECT_EQ(Model.protocol_opts[RX_ID], 0x1234);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The answer came at the start of the third period: data 6840 µs later on its address.
    EXPECT_EQ(sent[2].ms, t0 + FIRST_CALL + PERIOD * 3);
    EXPECT_EQ(radio_bus::hex(sent[2].address), radio_bus::hex({0x12, entry[3], 0x34, 0x3D, 0x5A}));
}

TEST_F(Bugs3MiniTest, DataPackets) {
    struct Case {
        bool arm;
        std::vector<int32_t> values;  // channels 1..4, 6..10
        Format format;
        std::string bytes;  // 4..13
    } cases[] = {
        {true, {0, 0, 0, 0}, MINI, "7D 7D 7D 7D 20 20 20 40 C4 60"},
        {false, {0, 0, 10000, 0}, MINI, "00 7D 7D 7D 20 20 20 40 C4 20"},
        // aileron +100 % → 0, elevator +150 % → 500, throttle 251 (odd), rudder -100 % → 500
        {true, {10000, 15000, 40, -10000}, MINI, "7D FA FA 00 07 39 39 C0 C4 60"},
        // channels 6..10 on: the light bit depends on the model
        {true, {0, 0, 0, 0, 1, 1, 1, 1, 1}, MINI, "7D 7D 7D 7D 20 20 20 40 CF E2"},
        {true, {0, 0, 0, 0, 1, 1, 1, 1, 1}, H3, "7D 7D 7D 7D 20 20 20 40 CF E4"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        nothing_received();
        Model.protocol_opts[FORMAT] = c.format;
        for (size_t i = 0; i < c.values.size(); i++) Channels[i < 4 ? i : i + 1] = c.values[i];
        PROTOCOL_Init(1);
        if (c.arm) Channels[4] = 10000;
        headless::advance_ms(FIRST_CALL);
        auto sent = frames();
        ASSERT_EQ(sent.size(), 1u);
        const Bytes &p = sent[0].payload;
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 4, p.begin() + 14)), c.bytes);
        EXPECT_EQ(xor_all(p), 0x6D);
    }
}

TEST_F(Bugs3MiniTest, DataHopsEverySecondPacket) {
    const Bytes &entry = map_entry();
    nothing_received();
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST_CALL + PERIOD * 31);
    auto sent = frames();
    ASSERT_EQ(sent.size(), 32u);
    // The first packet goes out before any hop; packets 1 and 2 on channel index 1, 3 and 4
    // on index 2, ...; index 0 comes round after 14.
    for (int i = 1; i < 32; i++) EXPECT_EQ(sent[i].channel, entry[4 + (i + 1) / 2 % 15]) << i;
}

TEST_F(Bugs3MiniTest, RepliesWithTheirCheckByte) {
    struct Case {
        Format format;
        uint8_t level;
        bool intact;
        int32_t volts;
    } cases[] = {
        {MINI, 0x80, true, 840}, {MINI, 0xC0, true, 840}, {MINI, 0x40, true, 710},
        {MINI, 0x00, true, 640}, {H3, 0x40, true, 710},   {H3, 0xC0, true, 710},
        {H3, 0x80, true, 640},   {H3, 0x00, true, 840},   {MINI, 0x80, false, 0},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.protocol_opts[FORMAT] = c.format;
        Bytes reply(12, 0);
        reply[3] = 55;
        reply[11] = c.level;
        reply[0] = uint8_t(0x6D + 55 + c.level + (c.intact ? 0 : 1));
        radio_bus::script_reads(NRF24L01, REG_STATUS, {0x40, 0x00}, true);
        radio_bus::script_reads(NRF24L01, READ_PAYLOAD, raw_reply(reply));
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST_CALL);
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], c.volts) << c.format << " " << int(c.level);
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], c.intact ? 55 : 0);
        EXPECT_EQ(TELEMETRY_IsUpdated(TLM_FRSKY_RSSI), c.intact);
    }
}

// The desktop's NRF24L01 reads 0xFF: an answer always seems to wait, so a bind ends at once.
TEST_F(Bugs3MiniTest, DesktopBindEndsAtTheFirstCallback) {
    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    headless::advance_ms(FIRST_CALL);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    uint8_t b1 = bit_reverse(0xFF) ^ bit_reverse(xn297_scramble[6]);
    uint8_t b2 = bit_reverse(0xFF) ^ bit_reverse(xn297_scramble[7]);
    EXPECT_EQ(Model.protocol_opts[RX_ID], static_cast<int16_t>(b1 << 8 | b2));
    EXPECT_EQ(BUGS3MINI_Cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(BUGS3MINI_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(BUGS3MINI_Cmds(PCMD_MAX_CHANNELS), 10);
    EXPECT_EQ(BUGS3MINI_Cmds(PCMD_STOP), 1);
}
}  // namespace
