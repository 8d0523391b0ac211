#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint32_t FIRST_CALL = 10000;
constexpr uint32_t PERIOD = 10000;
constexpr uint8_t REG_MODE = 0x00;
constexpr uint8_t REG_FIFO = 0x05;
constexpr uint8_t ALLOWED[12] = {0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46,
                                 0x50, 0x5A, 0x64, 0x6E, 0x78, 0x82};
enum Opt { FORMAT, VTX, TELEMETRY, FREQ_TUNE };
enum Format : int16_t { H107, H301, H501 };

struct Sent {
    Bytes data;
    uint8_t channel;
    uint32_t ms;
};

std::vector<Sent> transmissions() {
    std::vector<Sent> sent;
    const auto &ops = radio_bus::ops();
    for (size_t i = 0; i + 1 < ops.size(); i++) {
        if (ops[i].chip == A7105 && ops[i].kind == radio_bus::Op::TX)
            sent.push_back({ops[i].data, ops[i + 1].data.at(0), ops[i].ms});
    }
    return sent;
}

// The session ID: the generator state 0xB2C54A2F fed four zeros (no fixed ID).
uint32_t session_id() {
    uint32_t s = 0xB2C54A2F;
    for (int i = 0; i < 4; i++) rand32_r(&s, 0);
    return s;
}

std::string id_bytes(uint32_t id) {
    return radio_bus::hex({uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)});
}

uint8_t sum(const Bytes &b) {
    uint8_t s = 0;
    for (uint8_t v : b) s = uint8_t(s + v);
    return s;
}

class HubsanTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[A7105].port = 0xAAAAAAAA;  // fitted
        Model.protocol = PROTOCOL_HUBSAN;
        Model.protocol_opts[TELEMETRY] = 1;  // "Off"
        channel = ALLOWED[session_id() % 12];
    }
    uint8_t channel;
    void start(Format format) {
        Model.protocol_opts[FORMAT] = format;
        PROTOCOL_Init(1);
    }
    // The four answers of a handshake that binds under the first ID.
    static void answers() {
        Bytes reply(16, 0);
        Bytes fifo(reply);                                                   // to the first packet
        reply[2] = 0x11, reply[3] = 0x22, reply[4] = 0x33, reply[5] = 0x44;  // the new chip ID
        fifo.insert(fifo.end(), reply.begin(), reply.end());
        fifo.insert(fifo.end(), 16, 0);
        Bytes last(16, 0);
        last[1] = 9;
        fifo.insert(fifo.end(), last.begin(), last.end());
        radio_bus::script_reads(A7105, REG_FIFO, fifo);
    }
};

TEST_F(HubsanTest, ChipSetUp) {
    Model.protocol_opts[FREQ_TUNE] = 300;  // 614 = 0x0266
    start(H107);
    EXPECT_EQ(
        radio_bus::trace(A7105),
        (Lines{"reset 1", "W 06 55 20 10 41", "W 01 63", "W 03 0F", "W 0D 05", "W 0E 04", "W 15 2B",
               "W 18 62", "W 19 80",          "W 1C 0A", "W 1F 07", "W 20 17", "W 29 47", "S A0",
               "W 02 01", "R 02 00",          "R 22 00",             // IF
               "W 0F 00", "W 02 02",          "R 02 00", "R 25 00",  // VCO on 0
               "W 0F A0", "W 02 02",          "R 02 00", "R 25 00",  // VCO on 0xA0
               "W 0B 33", "W 0C 31",          "W 28 00", "W 11 4B", "W 12 02", "W 13 66", "S A0"}));
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);  // an H107 binds at every start
    EXPECT_EQ(Model.protocol_opts[VTX], 5885);
}

TEST_F(HubsanTest, H107HandshakeThenData) {
    answers();
    start(H107);
    uint32_t t0 = CLOCK_getms();
    // Three rounds of send, listen, answer; the last send and its answer bind.
    uint32_t bound_at = FIRST_CALL + 4 * (3000 + 4500) + 3 * 500;
    headless::advance_ms(bound_at + 28000 + PERIOD * 4);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 4u + 5u);
    std::string s = id_bytes(session_id());
    const char *types[4] = {"01", "03", "01", "09"};
    const uint32_t at[4] = {0, 8000, 16000, 24000};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(radio_bus::hex(Bytes(sent[i].data.begin(), sent[i].data.begin() + 15)),
                  std::string(types[i]) + " " + radio_bus::hex({channel}) + " " + s +
                      " 08 E4 EA 9E 50 DB 04 26 79")
            << i;
        EXPECT_EQ(sum(sent[i].data), 0) << i;
        EXPECT_EQ(sent[i].channel, channel);
        EXPECT_EQ(sent[i].ms, t0 + FIRST_CALL + at[i]) << i;
    }
    auto trace = radio_bus::trace(A7105);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 06 11 22 33 44"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 1F 0F"), trace.end());
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    // Data every 10 ms; the fifth packet of each five goes out 0x23 higher.
    for (int i = 4; i < 9; i++) {
        EXPECT_EQ(sent[i].ms, t0 + bound_at + 28000 + PERIOD * (i - 4)) << i;
        EXPECT_EQ(sent[i].channel, i == 8 ? channel + 0x23 : channel) << i;
        EXPECT_EQ(sum(sent[i].data), 0) << i;
    }
    // The first data packet sets the video frequency 5885 (0x16FD).
    EXPECT_EQ(radio_bus::hex(Bytes(sent[4].data.begin(), sent[4].data.begin() + 4)), "40 16 FD 82");
    // Sticks at 0: 128, inverted 0x7F for rudder and elevator; arming flag 0x0E.
    EXPECT_EQ(radio_bus::hex(sent[5].data), "20 00 80 00 7F 00 7F 00 80 0E 64 DB 04 26 79 F2");
}

// No answer to the first packet starts the handshake again; none, or one that is not the bind
// reply, to the last packet sends that packet again after a longer wait.
TEST_F(HubsanTest, MissingAnswerSendsAgain) {
    struct Case {
        const char *name;
        Bytes mode;     // register 0x00 reads: bit 0 set while nothing was received
        uint8_t reply;  // byte 1 of the fourth answer in the FIFO, read only when one arrived
        size_t sends;
        uint8_t type;  // of the last send
        uint32_t at;
    } cases[] = {
        {"first packet", {0x00, 0x01}, 9, 2, 1, FIRST_CALL + 3000 + 4500 + 4500},
        {"last packet", {0, 0, 0, 0, 0, 0, 0, 0x01}, 9, 5, 9, FIRST_CALL + 24000 + 7500 + 15000},
        {"reply not 9", {}, 8, 5, 9, FIRST_CALL + 24000 + 7500 + 15000},
    };
    for (const auto &c : cases) {
        SetUp();
        radio_bus::script_reads(A7105, REG_MODE, c.mode);
        Bytes fifo(64, 0);
        fifo[48 + 1] = c.reply;
        radio_bus::script_reads(A7105, REG_FIFO, fifo);
        start(H107);
        uint32_t t0 = CLOCK_getms();
        headless::advance_ms(c.at);
        auto sent = transmissions();
        ASSERT_EQ(sent.size(), c.sends) << c.name;
        EXPECT_EQ(sent.back().data[0], c.type) << c.name;
        EXPECT_EQ(sent.back().ms, t0 + c.at) << c.name;
        EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu) << c.name;
        PROTOCOL_DeInit();
    }
}

TEST_F(HubsanTest, BindSwitchesItsIdAfterTwentyRoundsAndBindsUnderIt) {
    Bytes mode;
    for (int i = 0; i < 20; i++) mode.insert(mode.end(), {0x00, 0x01});
    radio_bus::script_reads(A7105, REG_MODE, mode);  // then every answer arrives
    answers();  // the reply to the last packet does not bind under the second ID
    start(H107);
    radio_bus::clear();
    headless::advance_ms(FIRST_CALL + 20 * 12000);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 21u);
    for (int i = 0; i < 20; i++) EXPECT_EQ(sent[i].data[6], 0x08) << i;
    // The second ID's packet has no tail before the handshake is under way.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[20].data.begin() + 6, sent[20].data.begin() + 15)),
              "00 00 00 00 00 00 00 00 00");
    auto trace = radio_bus::trace(A7105);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 06 AA 20 10 41"), 1);

    // Then 62 16 in bytes 7, 8; the last packet goes out again, counting in byte 2, until the
    // one with 9 binds.
    uint32_t t1 = sent[20].ms;
    headless::advance_ms(24000 + 9 * 22500 + 7500 + 4 * PERIOD);
    sent = transmissions();
    ASSERT_EQ(sent.size(), 21u + 2u + 10u + 5u);
    std::string s = id_bytes(session_id());
    std::string ch = radio_bus::hex({channel});
    std::string tail = " 00 62 16 00 00 00 00 00 00";
    auto head = [](const Sent &x) {
        return radio_bus::hex(Bytes(x.data.begin(), x.data.begin() + 15));
    };
    EXPECT_EQ(head(sent[21]), "03 " + ch + " " + s + tail);
    EXPECT_EQ(head(sent[22]), "01 " + ch + " " + s + tail);
    for (int k = 0; k < 10; k++) {
        const Sent &x = sent[23 + k];
        EXPECT_EQ(head(x), "09 " + ch + " 0" + std::to_string(k) + s.substr(2) + tail) << k;
        EXPECT_EQ(sum(x.data), 0) << k;
        EXPECT_EQ(x.ms, t1 + 24000 + 22500 * k) << k;
    }
    trace = radio_bus::trace(A7105);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 06 11 22 33 44"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 1F 0F"), trace.end());
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Bound under the second ID, an H107 sends the other layout, all on the bind channel.
    for (int i = 33; i < 38; i++) {
        EXPECT_EQ(sent[i].channel, channel) << i;
        EXPECT_EQ(sent[i].ms, t1 + 24000 + 22500 * 9 + 7500 + PERIOD * (i - 33)) << i;
    }
    EXPECT_EQ(radio_bus::hex(sent[34].data), "20 00 80 64 80 64 80 64 80 06 19 00 5C 00 49 F0");
}

TEST_F(HubsanTest, H301StartsBoundWithItsPackets) {
    Channels[0] = 10000;   // aileron 256 → 255
    Channels[1] = -10000;  // elevator 0, inverted 0xFF
    Channels[2] = 0;       // throttle 128
    Channels[3] = 10000;   // rudder 255, inverted 0
    start(H301);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    auto trace = radio_bus::trace(A7105);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 06 " + id_bytes(session_id())), trace.end());
    headless::advance_ms(FIRST_CALL + PERIOD * 101);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 102u);
    EXPECT_EQ(radio_bus::hex(sent[0].data), "40 16 FD 82 00 00 FF 00 FF 02 18 00 5C 00 F6 C1");
    EXPECT_EQ(radio_bus::hex(sent[1].data), "20 00 80 00 00 00 FF 00 FF 02 18 00 5C 00 F6 F6");
    for (const auto &s : sent) EXPECT_EQ(s.channel, channel);
    // After the first 100 packets (counting the frequency packet twice) the frequency is sent
    // again and the switches take over byte 9.
    EXPECT_EQ(sent[98].data[0], 0x20);
    EXPECT_EQ(sent[99].data[0], 0x40);
    EXPECT_EQ(sent[100].data[9], 0x00);
    PROTOCOL_DeInit();

    radio_bus::reset();
    Channels[4] = Channels[9] = 1;  // channels 5 and 10 on
    start(H301);
    headless::advance_ms(FIRST_CALL + PERIOD * 100);
    sent = transmissions();
    ASSERT_EQ(sent.size(), 101u);
    EXPECT_EQ(sent[100].data[9], 0x50);
}

// Stick values past full throw hold the field's limit instead of wrapping.
TEST_F(HubsanTest, SticksBeyondFullThrowHoldTheirLimits) {
    struct Case {
        int32_t aileron, elevator, throttle, rudder;
        const char *packet;
    } cases[] = {
        // -150 % is 128 - 192 = -64 → 0; +150 % is 320 → 255; rudder and elevator inverted.
        {-15000, 15000, 15000, -15000, "20 00 FF 00 FF 00 00 00 00 02 18 00 5C 00 F6 76"},
        {15000, -15000, -15000, 15000, "20 00 00 00 00 00 FF 00 FF 02 18 00 5C 00 F6 76"},
    };
    for (const auto &c : cases) {
        SetUp();
        Channels[0] = c.aileron;
        Channels[1] = c.elevator;
        Channels[2] = c.throttle;
        Channels[3] = c.rudder;
        start(H301);
        headless::advance_ms(FIRST_CALL + PERIOD);
        auto sent = transmissions();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(radio_bus::hex(sent[1].data), c.packet) << c.aileron;
        PROTOCOL_DeInit();
    }
}

TEST_F(HubsanTest, H501PacketsAndTheirMarkers) {
    Channels[11] = -1;  // channel 12 negative: byte 11 = 0x41
    start(H501);
    headless::advance_ms(FIRST_CALL + PERIOD * 29);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 30u);
    // Arming packets: sticks 0x80, byte 9 = 6, byte 13 = 0; bytes 3, 5, 7 = 0.
    EXPECT_EQ(radio_bus::hex(sent[1].data), "20 00 80 00 80 00 80 00 80 06 00 41 00 00 00 99");
    EXPECT_EQ(radio_bus::hex(sent[9].data), "E8 00 00 00 00 00 00 00 00 00 00 00 00 00 00 18");
    EXPECT_EQ(radio_bus::hex(sent[19].data), "E9 00 00 00 00 00 00 00 00 00 00 00 00 00 00 17");
    EXPECT_EQ(sent[29].data[0], 0xE8);
    EXPECT_EQ(sent[10].data[0], 0x20);
}

TEST_F(HubsanTest, VideoFrequencyChangeSendsItsPacket) {
    start(H301);
    headless::advance_ms(FIRST_CALL + PERIOD);
    radio_bus::clear();
    Model.protocol_opts[VTX] = 5645;  // 0x160D
    headless::advance_ms(PERIOD * 2);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(radio_bus::hex(Bytes(sent[0].data.begin(), sent[0].data.begin() + 4)), "40 16 0D 82");
    EXPECT_EQ(sent[1].data[0], 0x20);
}

TEST_F(HubsanTest, TelemetryWithItsChecksum) {
    struct Case {
        uint8_t type;
        bool intact;
        bool stored;
    } cases[] = {{0xE1, true, true}, {0xE7, true, true}, {0xE1, false, false}, {0xE2, true, false}};
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.protocol_opts[TELEMETRY] = 0;  // "On"
        Bytes reply(16, 0);
        reply[0] = c.type;
        reply[13] = 42;
        reply[15] = uint8_t(-(c.type + 42) + (c.intact ? 0 : 1));
        radio_bus::script_reads(A7105, REG_FIFO, reply);
        start(H301);
        headless::advance_ms(FIRST_CALL + 3000 + 1000);  // the receive window's first poll
        EXPECT_EQ(Telemetry.value[TLM_QARO_VOLT1], c.stored ? 42 : 0) << int(c.type);
        EXPECT_EQ(TELEMETRY_IsUpdated(TLM_QARO_VOLT1), c.stored) << int(c.type);
        auto trace = radio_bus::trace(A7105);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "S C0"), 2);  // listen, and again
    }
}

TEST_F(HubsanTest, AnswersAboutItself) {
    EXPECT_EQ(HUBSAN_Cmds(PCMD_MAX_CHANNELS), 13);
    EXPECT_EQ(HUBSAN_Cmds(PCMD_AUTOBIND), 1);
    Model.protocol_opts[FORMAT] = H501;
    EXPECT_EQ(HUBSAN_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(HUBSAN_Cmds(PCMD_TELEM_STATE), 0);
    Model.protocol_opts[TELEMETRY] = 0;
    EXPECT_EQ(HUBSAN_Cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(HUBSAN_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_QARO);
    EXPECT_EQ(HUBSAN_Cmds(PCMD_CURRENT_ID), 0);
    Model.protocol_opts[VTX] = 0;
    HUBSAN_Cmds(PCMD_GET_OPTIONS);
    EXPECT_EQ(Model.protocol_opts[VTX], 5885);
}
}  // namespace
