/*
 * Runs the Loli protocol on a simulated NRF24L01 through bind, output configuration, failsafe,
 * data and telemetry. A start sends a failsafe burst if there are values for it, then ten
 * configuration packets, then data, and most tests count packets to know which phase they see.
 * Byte 0 gives the kind: A0 for bind and failsafe, A1 for data, A2 for configuration. What the
 * chip receives is scripted through the status and payload registers; unscripted, it seems to hold
 * a packet of FF bytes, so tests without telemetry call quiet() first.
 */
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint8_t REG_STATUS = 0x07;
constexpr uint8_t R_RX_PAYLOAD = 0x61;
constexpr uint32_t FIRST = 500;
constexpr uint32_t CYCLE = 20000;

// SBUS shares the value 2 with PWM, so the number alone does not tell them apart; the output it is
// set for does.
enum Out : int16_t { SERVO, SW, PWM, PPM, SBUS = 2 };

using Sent = radio_bus::NrfPacket;

class LoliTest : public HeadlessTest {
  protected:
    Bytes addr;
    Bytes hops;

    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;
        Model.protocol = PROTOCOL_LOLI;
        Model.num_channels = 8;
        Model.fixed_id = 4321;
        identity();
    }
    // Address and hop channels from the serial number and the fixed ID.
    void identity() {
        // The draws must keep this order: four address bytes from the derived value, the fifth
        // from the next step, then one step for each hop. Another order would give other channels.
        uint32_t s = ID_Derive(ID_SEED_B2, ID_SERIAL, Model.fixed_id, 4);
        addr = {uint8_t(s >> 24), uint8_t((s >> 16 & 0xFF) % 48), uint8_t(s >> 8), uint8_t(s)};
        addr.push_back(uint8_t(ID_Step(&s, 1) >> 24));
        hops.clear();
        for (int k = 0; k < 5; k++) {
            // Each hop lies 0 to 17 above its base of 0, 17, 34, 51 or 68, so the highest is 85.
            // Channel 33 belongs to the bind and can come up just for k = 1, as 17 + 16; it is
            // moved to 34.
            uint8_t c = uint8_t(17 * k + ID_Step(&s, 1) % 18);
            hops.push_back(c == 33 ? 34 : c);
        }
    }
    static std::vector<Sent> sent() { return radio_bus::nrf_packets(); }
    // Nothing received in the listening windows.
    static void quiet() { radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E}, true); }
    // Starts without binding and runs past the output configuration burst and `data` cycles.
    std::vector<Sent> data_packets(unsigned data) {
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST + 1 + 10 * CYCLE + (data - 1) * CYCLE);
        std::vector<Sent> s = sent();
        return std::vector<Sent>(s.begin() + 10, s.end());
    }
};

TEST_F(LoliTest, SetUpProgramsTheChipInOrder) {
    // A bind listens on "LOVE!", a plain start on the derived address; the rest is the same:
    // 250 kbit/s, then 30 mW (RF_PWR 2), over the power-on RF_SETUP of 0x0F.
    struct Case {
        ProtoCmds cmd;
        std::string addr;
    } cases[] = {{PCMD_BIND, "4C 4F 56 45 21"}, {PCMD_START, radio_bus::hex(addr)}};
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.tx_power = TXPOWER_30mW;
        LOLI_Cmds(c.cmd);
        // Writing the rate turns 0x0F into 0x27, and power 2 then makes it 0x25. Register 0x11
        // gets 0x0B for eleven-byte packets, and the same address goes to 0x0A for receiving and
        // 0x10 for sending.
        const std::vector<std::string> expected = {
            "S E1",    "S E2",    "W 07 70",        "W 01 00",       "W 02 01",
            "W 04 00", "W 11 0B", "W 06 27",        "W 06 25",       "W 07 70",
            "W 00 0E", "W 00 0A", "W 0A " + c.addr, "W 10 " + c.addr};
        EXPECT_EQ(radio_bus::setup_lines(NRF24L01), expected) << c.addr;
    }
}

TEST_F(LoliTest, BindRepeatsUntilTheReceiverAnswersOk) {
    LOLI_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // The desktop's chip always seems to hold a packet, of 0xFF bytes: no "OK", so the bind
    // packet goes out again after 51 polls.
    headless::advance_ms(FIRST + 2 * (2000 + 1 + 51 * 1000));
    auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    // The type, five hop channels and five address bytes fill the eleven bytes. The receiver
    // learns here where the data will be sent.
    Bytes bind = {0xA0};
    bind.insert(bind.end(), hops.begin(), hops.end());
    bind.insert(bind.end(), addr.begin(), addr.end());
    for (const auto &x : s) {
        EXPECT_EQ(x.packet, bind);
        EXPECT_EQ(x.channel, 33);
        EXPECT_EQ(x.addr, (Bytes{'L', 'O', 'V', 'E', '!'}));
    }
    EXPECT_NE(PROTOCOL_Binding(), 0u);

    // "OK" at the third poll ends the bind on the data address.
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x00, 0x00, 0x40, 0x00}, true);
    radio_bus::script_reads(NRF24L01, R_RX_PAYLOAD, {'O', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The third bind packet is already in the log; clearing it leaves what is sent after the
    // answer.
    radio_bus::clear();
    headless::advance_ms(53001);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    s = sent();
    ASSERT_GE(s.size(), 1u);
    // Then the output configuration, on the data address and hop channels.
    for (const auto &x : s) {
        EXPECT_EQ(x.packet[0], 0xA2);
        EXPECT_EQ(x.addr, addr);
        EXPECT_NE(x.channel, 33);
    }
    for (uint8_t h : hops) EXPECT_NE(h, 33);
}

TEST_F(LoliTest, DataPacketsHopOverFiveChannels) {
    quiet();
    auto s = data_packets(6);
    ASSERT_EQ(s.size(), 6u);
    // Eight ten-bit values are packed without gaps, high bits first. Centre is 511, binary
    // 0111111111, and four of them fill five bytes as 7F DF F7 FD FF.
    EXPECT_EQ(radio_bus::hex(s[0].packet), "A1 7F DF F7 FD FF 7F DF F7 FD FF");
    // The configuration burst took hops 1..5, 1..5; data goes on from hop 1.
    for (int i = 0; i < 6; i++) EXPECT_EQ(s[i].channel, hops[(i + 1) % 5]) << i;
    EXPECT_EQ(s[0].addr, addr);
}

// The range -100 % to +100 % maps to 0 to 1023 and is held at both ends. One channel is up and the
// rest are at 0, so a value placed at the wrong bit would show.
TEST_F(LoliTest, ChannelScaling) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        const char *bytes;
    } cases[] = {
        {"first up, others down",
         {{0, 10000},
          {1, -10000},
          {2, -10000},
          {3, -10000},
          {4, -10000},
          {5, -10000},
          {6, -10000},
          {7, -10000}},
         "A1 FF C0 00 00 00 00 00 00 00 00"},
        {"beyond the limits",
         {{0, 25000},
          {1, -25000},
          {2, -25000},
          {3, -25000},
          {4, -25000},
          {5, -25000},
          {6, -25000},
          {7, -30000}},
         "A1 FF C0 00 00 00 00 00 00 00 00"},
        // the fourth value ends byte 5: 1023 in its low 2 bits of byte 4 and all of byte 5
        {"fourth up",
         {{0, -10000},
          {1, -10000},
          {2, -10000},
          {3, 10000},
          {4, -10000},
          {5, -10000},
          {6, -10000},
          {7, -10000}},
         "A1 00 00 00 03 FF 00 00 00 00 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        quiet();
        auto s = data_packets(1);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(radio_bus::hex(s[0].packet), c.bytes) << c.name;
    }
}

TEST_F(LoliTest, OutputConfigurationBurstAtStartAndOnOptionChange) {
    Model.protocol_opts[0] = PPM;
    Model.protocol_opts[2] = SW;
    quiet();
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST + 1 + 10 * CYCLE);
    auto s = sent();
    ASSERT_EQ(s.size(), 11u);
    for (int i = 0; i < 10; i++) {
        // Byte 2 has one bit per output for SW, the first output in bit 7: the third gives 0x20.
        // PPM on the first output shows in byte 1 as 0x80.
        EXPECT_EQ(s[i].packet[0], 0xA2);
        EXPECT_EQ(s[i].packet[1], 0x80);
        EXPECT_EQ(s[i].packet[2], 0x20);
    }
    EXPECT_EQ(s[10].packet[0], 0xA1);

    Model.protocol_opts[0] = PWM;
    Model.protocol_opts[1] = PWM;
    Model.protocol_opts[2] = SERVO;
    Model.protocol_opts[4] = SBUS;
    Model.protocol_opts[6] = PWM;
    Model.protocol_opts[7] = SW;
    // New options take effect through this command, unlike failsafe values, which are noticed
    // without one.
    LOLI_Cmds(PCMD_OPTIONS_CHANGED);
    radio_bus::clear();
    headless::advance_ms(11 * CYCLE);
    s = sent();
    ASSERT_EQ(s.size(), 10u);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(s[i].packet[0], 0xA2);
        // The two PWM outputs at the front, the SBUS output and the PWM on the seventh make up
        // 0x4E. The third output is back to SERVO, which has no bit, so byte 2 keeps just the 0x01
        // of the eighth.
        EXPECT_EQ(s[i].packet[1], 0x08 | 0x04 | 0x40 | 0x02);
        EXPECT_EQ(s[i].packet[2], 0x01);
    }
}

TEST_F(LoliTest, FailsafeBurstWhenTheValuesChange) {
    Model.limits[0].failsafe = 100;
    quiet();
    PROTOCOL_Init(1);
    // Eleven failsafe and ten configuration packets come first, so the 22nd is the first data
    // packet.
    headless::advance_ms(FIRST + 2 + 21 * CYCLE);
    auto s = sent();
    ASSERT_EQ(s.size(), 22u);
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(radio_bus::hex(s[i].packet), "A0 FF DF F7 FD FF 7F DF F7 FD FF") << i;
    for (int i = 11; i < 21; i++) EXPECT_EQ(s[i].packet[0], 0xA2) << i;
    EXPECT_EQ(s[21].packet[0], 0xA1);

    // Unchanged values send nothing more; a change of one sends the burst again.
    radio_bus::clear();
    headless::advance_ms(5 * CYCLE);
    for (const auto &x : sent()) EXPECT_EQ(x.packet[0], 0xA1);
    // The eighth value falls to 0 and clears the last ten bits: FD FF becomes FC 00, while the
    // first value keeps its FF.
    Model.limits[7].failsafe = -100;
    radio_bus::clear();
    headless::advance_ms(12 * CYCLE);
    s = sent();
    std::vector<Bytes> failsafe;
    for (const auto &x : s)
        if (x.packet[0] == 0xA0) failsafe.push_back(x.packet);
    ASSERT_EQ(failsafe.size(), 11u);
    EXPECT_EQ(radio_bus::hex(failsafe[0]), "A0 FF DF F7 FD FF 7F DF F7 FC 00");
}

TEST_F(LoliTest, NoFailsafeBurstForZeroValues) {
    // A failsafe burst would push the later phases back, and the three packets looked at would
    // then not be A1.
    quiet();
    auto s = data_packets(3);
    for (const auto &x : s) EXPECT_EQ(x.packet[0], 0xA1);
}

TEST_F(LoliTest, TelemetryFromTheReply) {
    EXPECT_EQ(LOLI_Cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(LOLI_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_FRSKY);
    // The first data step finds nothing; the one after the first listening window a reply.
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E, 0x40, 0x0E}, true);
    // The first byte is doubled, 0x2D = 45 giving 90. The voltages are two bytes each, high byte
    // first: 0x012C = 300 and 0x007B = 123.
    radio_bus::script_reads(NRF24L01, R_RX_PAYLOAD, {0x2D, 0x01, 0x2C, 0x00, 0x7B});
    PROTOCOL_Init(1);
    EXPECT_EQ(Telemetry.kind_flags & TELEM_FLAG_FRSKY, TELEM_FLAG_FRSKY);
    headless::advance_ms(FIRST + 1 + 11 * CYCLE);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 90);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 300);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT2], 123);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_FRSKY_VOLT2));
}

TEST_F(LoliTest, DesktopChipGivesFixedTelemetry) {
    // Without quiet() the FF bytes are taken as a reply: 255 * 2 = 510, and 0xFFFF = 65535 for
    // both voltages.
    data_packets(2);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 510);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 65535);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT2], 65535);
}

TEST_F(LoliTest, StopAndAnswers) {
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(LOLI_Cmds(PCMD_STOP), 1);
    radio_bus::clear();
    // Three cycles would bring several packets if the callback were still running.
    headless::advance_ms(3 * CYCLE);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(LOLI_Cmds(PCMD_MAX_CHANNELS), 8);
    EXPECT_EQ(LOLI_Cmds(PCMD_AUTOBIND), 0);
}

}  // namespace
