#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint32_t PERIOD = 2400;  // one packet; the clock counts the module's µs as ms
constexpr uint8_t REG_CHANNEL = 0x00;
constexpr uint8_t REG_TX_IRQ_STATUS = 0x04;
constexpr uint8_t REG_RX_IRQ_STATUS = 0x07;
constexpr uint8_t REG_RX_COUNT = 0x09;
constexpr uint8_t REG_CRC_SEED_LSB = 0x15;
constexpr uint8_t REG_RX_BUFFER = 0x21;
constexpr uint8_t REG_SOP_CODE = 0x22;
constexpr uint8_t REG_MFG_ID = 0x25;

enum Telem : int16_t { TELEM_ON, TELEM_X350, TELEM_OFF };

class QaroTest : public HeadlessTest {
  protected:
    Bytes mfg = {0, 0, 0, 0, 0, 0};

    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_QARO;
        Model.num_channels = 8;
    }
    void start(Telem telemetry = TELEM_OFF) {
        Model.protocol_opts[0] = telemetry;
        radio_bus::script_reads(CYRF6936, REG_MFG_ID, mfg);
        PROTOCOL_Init(1);
    }
    // Every transmission reports completion, so the module hops and leaves the bind phase.
    static void transmissions_complete() {
        radio_bus::script_reads(CYRF6936, REG_TX_IRQ_STATUS, {0x02}, true);
    }
    std::vector<Bytes> packets(unsigned count) {
        headless::advance_ms(PERIOD * count);
        return radio_bus::payloads(CYRF6936);
    }
    Bytes unscrambled(Bytes p) const {
        for (size_t i = 1; i < p.size(); i++) p[i] ^= mfg[(i - 1) & 3];
        return p;
    }
    // The values of consecutive writes of one register, in order.
    static Bytes writes_of(uint8_t reg) {
        Bytes values;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip == CYRF6936 && op.kind == radio_bus::Op::WRITE && op.reg == reg)
                values.push_back(op.data.at(0));
        }
        return values;
    }
};

// Without identity bytes and with equal noise on every channel the survey picks 4, 8 and 12,
// the derived ID is 0x04080C % 1000000 = 264204 (0C 08 04), and scrambling changes nothing.
TEST_F(QaroTest, BindsWithBindAndDataPacketsThenSendsData) {
    Model.num_channels = 6;
    Channels[0] = 10000;
    Channels[1] = -10000;
    Channels[2] = -50;
    start();
    EXPECT_EQ(PROTOCOL_Binding(), 12000u);
    EXPECT_EQ(QARO_Cmds(PCMD_CURRENT_ID), 264204);
    auto sent = packets(7);
    ASSERT_EQ(sent.size(), 7u);
    std::vector<std::string> expected = {
        // bind: count 3, channels 4 8 12, identity, suffix with packet 0 of the group
        "8A 03 00 04 08 0C 00 00 00 00 03 08 0C 0C 08 04",
        // channels 1..4: +1600, 1600 negative, 8 negative, 0
        "8B 40 06 40 06 08 00 00 00 6B 02 08 0C 0C 08 04",
        "8A 01 00 04 08 0C 00 00 00 00 01 08 0C 0C 08 04",
        // the bind ends with this one: channels 5..8
        "8C 00 00 00 00 00 00 00 00 0B 00 08 0C 0C 08 04",
        "8B 40 06 40 06 08 00 00 00 6B 03 08 0C 0C 08 04",
        "8C 00 00 00 00 00 00 00 00 0B 02 08 0C 0C 08 04",
        "8B 40 06 40 06 08 00 00 00 6B 01 08 0C 0C 08 04",
    };
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(radio_bus::hex(sent[i]), expected[i]) << i;
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(QaroTest, IdentityScramblesEverythingButTheTypeByte) {
    mfg = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    Channels[4] = 5000;
    start();
    // c0..c2 = 4, 8, 12: ((4^11^44) << 16 | (8^22^55) << 8 | (12^33^66)) % 1000000
    uint32_t id = ((4 ^ 0x11 ^ 0x44) << 16 | (8 ^ 0x22 ^ 0x55) << 8 | (12 ^ 0x33 ^ 0x66)) % 1000000;
    EXPECT_EQ(QARO_Cmds(PCMD_CURRENT_ID), intptr_t(id));
    auto sent = packets(2);
    ASSERT_EQ(sent.size(), 2u);
    // The bind packet is sent plain, but its ID bytes carry the identity.
    Bytes bind = sent[0];
    EXPECT_EQ(radio_bus::hex(Bytes(bind.begin(), bind.begin() + 13)),
              "8A 03 00 04 08 0C 11 22 33 44 03 08 0C");
    EXPECT_EQ(bind[13], uint8_t(id) ^ 0x11);
    EXPECT_EQ(bind[14], uint8_t(id >> 8) ^ 0x22);
    EXPECT_EQ(bind[15], uint8_t(id >> 16) ^ 0x33);
    // The data packet that follows carries channels 1..4 (all 0) scrambled.
    Bytes data = unscrambled(sent[1]);
    EXPECT_EQ(radio_bus::hex(Bytes(data.begin(), data.begin() + 13)),
              "8B 00 00 00 00 00 00 00 00 0B 02 08 0C");
    EXPECT_NE(sent[1], data);
}

TEST_F(QaroTest, FixedIdStartsBoundWithTheBoundCodes) {
    Model.fixed_id = 123456;  // 01 E2 40
    start();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // s = 0 becomes 1: CRC seed 0x0101; SOP code index 0 (sent first at start-up too).
    EXPECT_EQ(writes_of(REG_CRC_SEED_LSB), (Bytes{0x00, 0x00, 0x01}));
    auto sent = packets(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(radio_bus::hex(sent[0]), "8B 00 00 00 00 00 00 00 00 0B 83 08 0C 40 E2 01");

    // A manual bind flags the next four data packets.
    radio_bus::clear();
    QARO_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 12000u);
    sent = packets(5);
    ASSERT_EQ(sent.size(), 5u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(sent[i][10] & 0xC0, 0xC0) << i;
    EXPECT_EQ(sent[4][10] & 0xC0, 0x80);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(QaroTest, HopsAfterEveryFourthCompletedPacket) {
    Model.fixed_id = 1;
    transmissions_complete();
    start();
    radio_bus::clear();
    packets(13);  // twelve completed, the thirteenth sent
    EXPECT_EQ(writes_of(REG_CHANNEL), (Bytes{8, 12, 4}));

    // Without completion reports the module never hops.
    radio_bus::reset();
    SetUp();
    Model.fixed_id = 1;
    start();
    radio_bus::clear();
    packets(13);
    EXPECT_TRUE(writes_of(REG_CHANNEL).empty());
}

TEST_F(QaroTest, BindEndsOnTheBoundCodesAfterTheFirstCompletedTransmission) {
    // Seed byte 0x40 + (0xC0 >> 6) + 0x02 = 0x45; SOP index ((0x40 << 2) + 0xC0 + 0x02) & 0xFF
    // = 0xC2, 194 % 10 = 4.
    mfg = {0x40, 0xC0, 0x02, 0, 0, 0};
    transmissions_complete();
    start();
    radio_bus::clear();
    headless::advance_ms(PERIOD * 4 + PERIOD / 2);  // the fourth packet, the last of the bind
    EXPECT_EQ(writes_of(REG_CRC_SEED_LSB), (Bytes{0x45}));
    std::vector<Bytes> sop;
    for (const auto &op : radio_bus::ops())
        if (op.kind == radio_bus::Op::WRITE && op.reg == REG_SOP_CODE) sop.push_back(op.data);
    ASSERT_EQ(sop.size(), 1u);
    EXPECT_EQ(radio_bus::hex(sop[0]), "5C E1 F6 44 AD 16 F6 44");
}

TEST_F(QaroTest, BeaconsCarryTheFailsafeHalves) {
    Model.fixed_id = 1;
    for (int ch : {0, 9}) {
        Model.limits[ch].flags |= CH_FAILSAFE_EN;
        Model.limits[ch].failsafe = static_cast<int8_t>(ch == 0 ? -100 : 55);
    }
    struct Case {
        int channels;
        std::vector<std::string> beacons;  // type byte, first failsafe bytes, the carried mask
    } cases[] = {
        {12, {"C7 9C 00 80", "C8 00 37 40"}},
        {8, {"87 9C 00 80", "87 9C 00 80"}},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        Model.num_channels = static_cast<uint8_t>(c.channels);
        start();
        std::vector<std::string> beacons;
        for (const auto &p : packets(20)) {
            if ((p[0] & 0x0F) == 7 || (p[0] & 0x0F) == 8)
                beacons.push_back(radio_bus::hex({p[0], p[1], p[2], p[9]}));
        }
        EXPECT_EQ(beacons, c.beacons) << c.channels;
        PROTOCOL_DeInit();
    }
}

// A hostile channel count, read from a file or standing in the record, never takes the packets
// past the protocol's 12 channels: the count nibble says 12 and only groups 0..2 (types 0x0B to
// 0x0D) are sent. The sanitizer build checks that no channel beyond the outputs is read.
TEST_F(QaroTest, TwentyChannelsSendTwelve) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model1.ini", "name=Many\n[radio]\nprotocol=QARO\nnum_channels=20\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.num_channels, 12);
    for (uint8_t in_record : {12, 13, 16, 20, 255}) {
        radio_bus::reset();
        Model.fixed_id = 1;  // bound at once: data packets from the start
        Model.num_channels = in_record;
        transmissions_complete();
        start();
        std::set<int> types;
        for (const auto &p : packets(24)) {
            if ((p[0] & 0x0F) >= 0x0B) types.insert(p[0]);
        }
        EXPECT_EQ(types, (std::set<int>{0xCB, 0xCC, 0xCD})) << int(in_record);
        PROTOCOL_DeInit();
    }
}

// The receive window: a packet from the receiver is unscrambled and checked for this
// transmitter's ID. (The desktop's made-up packet that follows reuses the unscrambled ID bytes
// and so fails the ID check whenever the identity bytes are not all zero.)
class QaroTelemetryTest : public QaroTest {
  protected:
    void SetUp() override {
        QaroTest::SetUp();
        mfg = {0x01, 0x02, 0x03, 0x04, 0, 0};
        Model.fixed_id = 0x00ABCDEF;
    }
    // Starts and runs to the end of the first receive window, in which `text` arrives.
    void receive(const std::string &text, Telem option = TELEM_ON) {
        Bytes reply(16, 0);
        std::memcpy(reply.data(), text.data(), std::min<size_t>(text.size(), 13));
        reply[13] = 0xEF, reply[14] = 0xCD, reply[15] = 0xAB;
        radio_bus::script_reads(CYRF6936, REG_RX_IRQ_STATUS, {0x02, 0x02});
        radio_bus::script_reads(CYRF6936, REG_RX_COUNT, {16});
        radio_bus::script_reads(CYRF6936, REG_RX_BUFFER, unscrambled(reply));
        start(option);
        // A receive window follows each of the first three packets of a group of four.
        headless::advance_ms(PERIOD + 900 + 1300);
        ASSERT_EQ(radio_bus::payloads(CYRF6936).size(), 1u);
    }
};

TEST_F(QaroTelemetryTest, TemperaturesIncludingAMissingSensor) {
    receive(std::string("1\x14\xFF\x00\x23", 5));
    EXPECT_EQ(Telemetry.value[TLM_QARO_TEMP1], 20);
    EXPECT_EQ(Telemetry.value[TLM_QARO_TEMP2], 255);
    EXPECT_EQ(Telemetry.value[TLM_QARO_TEMP4], 35);
    // The made-up packet then marks values 0..7 fresh and clears the rest, whatever arrived.
    EXPECT_EQ(Telemetry.updated[0], 0xFFu);
}

TEST_F(QaroTelemetryTest, VoltagesAndRpm) {
    receive(std::string("0\x0A\x00\x0B\x00\x00\x00\x19\x00\x00", 10));
    EXPECT_EQ(Telemetry.value[TLM_QARO_VOLT1], 10);
    EXPECT_EQ(Telemetry.value[TLM_QARO_VOLT2], 11);
    EXPECT_EQ(Telemetry.value[TLM_QARO_RPM1], 25 * 120);
    EXPECT_EQ(Telemetry.value[TLM_QARO_RPM2], 0);
}

TEST_F(QaroTelemetryTest, ForeignIdIsIgnored) {
    mfg = {0, 0, 0, 0, 0, 0};
    Model.fixed_id = 5;  // the reply carries ABCDEF
    receive("1\x14");
    EXPECT_NE(Telemetry.value[TLM_QARO_TEMP1], 20);
}

TEST_F(QaroTelemetryTest, GpsTextsInTheirFormats) {
    struct Case {
        Telem option;
        std::string text;
        int32_t TelemetryGpsData::*field;
        int32_t value;
    } cases[] = {
        {TELEM_ON, "4123.45", &TelemetryGpsData::altitude, 123450},
        {TELEM_ON, "4123", &TelemetryGpsData::altitude, 123},
        {TELEM_ON,
         std::string("5\0\0\0\0\0\0"
                     "7.5",
                     10),
         &TelemetryGpsData::velocity, 7500},
        // degrees, minutes, ten-thousandths of a minute
        {TELEM_ON, "212345.6789W", &TelemetryGpsData::longitude,
         -(123 * 3600000 + 45 * 60000 + 6789 * 6)},
        {TELEM_ON, "35012.3456S", &TelemetryGpsData::latitude,
         -(50 * 3600000 + 12 * 60000 + 3456 * 6)},
        // degrees, hundredths of a degree, millionths of a degree
        {TELEM_X350, "212345.6789E", &TelemetryGpsData::longitude,
         123 * 3600000 + 45 * 36000 + 6789 * 36 / 10},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        receive(c.text, c.option);
        EXPECT_EQ(Telemetry.gps.*c.field, c.value) << c.text;
    }
}

TEST_F(QaroTelemetryTest, GpsTimePacksItsFields) {
    receive("6123456221226");
    EXPECT_EQ(Telemetry.gps.time, 26u << 26 | 12u << 22 | 22u << 17 | 12u << 12 | 34u << 6 | 56u);
}

TEST_F(QaroTest, MadeUpTelemetryKeepsValuesFresh) {
    start(TELEM_ON);
    headless::advance_ms(PERIOD * 20);
    EXPECT_EQ(Telemetry.updated[0], 0xFFu);
    EXPECT_EQ(Telemetry.updated[1], 0xFFu);
    EXPECT_EQ(Telemetry.updated[2], 0xFFu);
    EXPECT_EQ(QARO_Cmds(PCMD_TELEM_STATE), 1);
    Model.protocol_opts[0] = TELEM_OFF;
    EXPECT_EQ(QARO_Cmds(PCMD_TELEM_STATE), 0);
}

TEST_F(QaroTest, AnswersAboutItself) {
    EXPECT_EQ(QARO_Cmds(PCMD_MAX_CHANNELS), 12);
    EXPECT_EQ(QARO_Cmds(PCMD_DEFAULT_CHANNELS), 8);
    EXPECT_EQ(QARO_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_QARO);
    EXPECT_EQ(QARO_Cmds(PCMD_AUTOBIND), 1);
    Model.fixed_id = 5;
    EXPECT_EQ(QARO_Cmds(PCMD_AUTOBIND), 0);
    auto options = reinterpret_cast<const char *const *>(QARO_Cmds(PCMD_GET_OPTIONS));
    ASSERT_TRUE(options);
    EXPECT_STREQ(options[0], "Telemetry");
}

TEST_F(QaroTest, StopResetsTheChipAndSendsNoMore) {
    start();
    packets(2);
    radio_bus::set_reset_result(CYRF6936, 0);
    EXPECT_EQ(QARO_Cmds(PCMD_STOP), -1);
    radio_bus::clear();
    packets(5);
    EXPECT_TRUE(radio_bus::payloads(CYRF6936).empty());
}

}  // namespace
