/*
 * Drives the J6Pro protocol on a simulated CYRF6936 and compares the recorded radio traffic with
 * expected register writes, packets and times. A test scripts the register reads it needs, calls
 * start(), moves the test clock and then reads the log, either as text lines or through
 * transmissions(). radio_bus::clear() splits the log into phases, so it has to come after the
 * calls whose traffic is to be dropped and before the advance under test. The fixture holds the
 * identity expected in the packets and the clock reading from which their times are measured.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t REG_CHANNEL = 0x00;
constexpr uint8_t REG_RX_IRQ_STATUS = 0x07;
constexpr uint8_t REG_RX_COUNT = 0x09;
constexpr uint8_t REG_RX_LENGTH = 0x0A;
constexpr uint8_t REG_RX_BUFFER = 0x21;
constexpr uint8_t REG_MFG_ID = 0x25;
// Delays between callbacks, in a clock unit that matches the µs of the comments below: AGAIN is
// the 500 µs before a repeated offer. Unanswered, the second offer falls 2400 + 3000 + 30000 + 500
// = 35900 after the start.
constexpr uint32_t FIRST_CALL = 2400;
constexpr uint32_t OFFER = 3000, LISTEN = 30000, AGAIN = 500;

struct Transmission {
    uint32_t at;
    uint8_t channel;
    Bytes payload;
};

// std::search wants the run unbroken and in order, so one unexpected line between two expected
// ones gives false. Lines before and after the run do not matter.
bool contains(const Lines &trace, const Lines &run) {
    return std::search(trace.begin(), trace.end(), run.begin(), run.end()) != trace.end();
}

// Manufacturer ID 11 22 33 44 55 66 with the fixed ID 0x01020304 over its first four bytes:
// the identity is 15 21 31 45 55 66.
class J6ProTest : public HeadlessTest {
  protected:
    uint32_t started = 0;
    // The fixed ID is XORed in low byte first: 0x11 ^ 0x04 = 0x15, 0x22 ^ 0x03 = 0x21, 0x33 ^ 0x02
    // = 0x31, 0x44 ^ 0x01 = 0x45. The last two bytes stay as the chip gave them.
    const Bytes identity = {0x15, 0x21, 0x31, 0x45, 0x55, 0x66};

    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_J6PRO;
        Model.num_channels = 6;
        Model.fixed_id = 0x01020304;
    }
    // The manufacturer ID is scripted ahead of each call that may read it, so the reply is waiting
    // when the read comes. The clock is taken last, which makes packet times count from the end of
    // the bind command when there is one.
    void start(bool bind) {
        radio_bus::script_reads(CYRF6936, REG_MFG_ID, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
        PROTOCOL_Init(1);
        if (bind) {
            radio_bus::script_reads(CYRF6936, REG_MFG_ID, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
            J6PRO_Cmds(PCMD_BIND);
        }
        started = CLOCK_getms();
    }
    // A recorded TX holds the payload but not the channel, so the log is replayed and each packet
    // gets the channel written most recently before it. Channel 0 therefore also means that no
    // channel had been set.
    static std::vector<Transmission> transmissions() {
        std::vector<Transmission> result;
        uint8_t channel = 0;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != CYRF6936) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_CHANNEL) channel = op.data.at(0);
            if (op.kind == radio_bus::Op::TX) result.push_back({op.ms, channel, op.data});
        }
        return result;
    }
    // Layout: type, two zero bytes, the identity in bytes 3 to 8, then 1 to 6 in bytes 9 to 14.
    // Those last six are distinct so that the confirmation can be seen to carry them back.
    Bytes answer(uint8_t type = 0x03) const {
        Bytes a(15, 0);
        a[0] = type;
        for (int i = 0; i < 6; i++) a[3 + i] = identity[i];
        for (int i = 0; i < 6; i++) a[9 + i] = static_cast<uint8_t>(i + 1);
        return a;
    }
    // The count register follows the real size of the answer while status and length can be set
    // apart from it, which lets a test spoil one of them and leave the payload good.
    static void script_answer(const Bytes &a, uint8_t status = 0x1A, uint8_t length = 15) {
        radio_bus::script_reads(CYRF6936, REG_RX_IRQ_STATUS, {status});
        radio_bus::script_reads(CYRF6936, REG_RX_LENGTH, {length});
        radio_bus::script_reads(CYRF6936, REG_RX_COUNT, {static_cast<uint8_t>(a.size())});
        radio_bus::script_reads(CYRF6936, REG_RX_BUFFER, a);
    }
};

TEST_F(J6ProTest, ChipSetUpThenBindOrDataSettings) {
    const Lines startup = {"W 28 02", "W 32 3C", "W 35 14", "W 1C 05", "W 1B 55", "W 06 4A",
                           "W 03 2F", "W 12 0E", "W 10 EE", "W 1F 00", "W 1E 00",
                           "W 23 02 F9 93 97 02 FA 5C E3 01 2B F1 DB 01 32 BE 6F", "W 24 02 33 33",
                           // the manufacturer ID read
                           "W 25 FF", "W 25 00"};
    // Set-up is the same for both starts; they part at the first callback, where a bind uses fixed
    // codes and a data start uses codes worked out from the identity.
    struct Case {
        bool bind;
        Lines first_call;  // the settings the first callback makes
    } cases[] = {
        // full power, the bind SOP code, CRC seed 0
        {true, {"W 03 07", "W 22 62 DF C1 49 DF B1 C0 49", "W 15 00", "W 16 00", "W 00 52"}},
        // after the survey: SOP code 70 % 19 = 13, seed 0x87 0x32 from the identity; the power
        {false,
         {"W 0F 28", "W 0E 80", "W 22 D2 8F B1 2A EF 64 B0 2A", "W 15 32", "W 16 87", "W 03 03",
          "W 00 08"}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.tx_power = static_cast<TxPower>(3);
        start(c.bind);
        EXPECT_EQ(radio_bus::writes(CYRF6936), startup) << c.bind;
        // Set-up has been compared in full; dropping it keeps the next search to the writes of the
        // first callback.
        radio_bus::clear();
        headless::advance_ms(FIRST_CALL);
        EXPECT_TRUE(contains(radio_bus::writes(CYRF6936), c.first_call)) << c.bind;
    }
}

TEST_F(J6ProTest, BindOffersTheIdentityAndListens) {
    start(true);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    radio_bus::clear();
    headless::advance_ms(FIRST_CALL);
    Lines trace = radio_bus::trace(CYRF6936);
    // full power, the bind SOP code, CRC seed 0, then the offer on channel 0x52
    EXPECT_TRUE(contains(trace, {"R 03 00", "W 03 07", "W 22 62 DF C1 49 DF B1 C0 49", "W 15 00",
                                 "W 16 00", "W 00 52", "W 0F 28", "W 0E 80", "W 01 09"}));
    // The payload has nine bytes, which is the 09 written to register 0x01 just above.
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(radio_bus::hex(tx[0].payload), "01 01 56 15 21 31 45 55 66");

    radio_bus::clear();
    // The second callback turns the radio round: it moves one channel up, to 0x53, and listens
    // there.
    headless::advance_ms(OFFER);
    trace = radio_bus::trace(CYRF6936);
    EXPECT_TRUE(contains(trace, {"W 00 53", "W 0F 2C", "W 0E 20", "W 05 80"}));

    // Nobody answers: the offer goes out again after the listening time and 500 µs.
    radio_bus::clear();
    headless::advance_ms(LISTEN + AGAIN);
    tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].at - started, FIRST_CALL + OFFER + LISTEN + AGAIN);
    EXPECT_EQ(tx[0].channel, 0x52);
}

TEST_F(J6ProTest, AnswerIsConfirmedSixTimesThenDataBegins) {
    start(true);
    script_answer(answer());
    // The answer is scripted before the clock moves but acted on when the listening time ends, at
    // 35400. Confirmations follow from 37400 to 60400 in steps of 4600, and the first data frame
    // comes at 65000, where the run stops.
    const uint32_t answered = FIRST_CALL + OFFER + LISTEN;
    headless::advance_ms(answered + 2000 + 5 * 4600 + 4600);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u + 6 + 1);
    for (int i = 1; i <= 6; i++) {
        // The confirmation is the answer with its type turned into 05: the identity and the bytes
        // 01 to 06 return unchanged. It goes out on 0x54, after 0x52 for the offer and 0x53 for
        // listening.
        EXPECT_EQ(radio_bus::hex(tx[i].payload), "05 00 00 15 21 31 45 55 66 01 02 03 04 05 06");
        EXPECT_EQ(tx[i].channel, 0x54);
        EXPECT_EQ(tx[i].at - started, answered + 2000 + (i - 1) * 4600u);
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(tx[7].payload.size(), 16u);
    EXPECT_EQ(tx[7].payload[0], 0xAA);
    EXPECT_EQ(tx[7].channel, 8);
}

// Each case spoils one condition and keeps the others good, so a refusal can be put down to that
// condition. Status 0x18 differs from the accepted 0x1A in bit 0x02.
TEST_F(J6ProTest, AnswersThatDoNotEchoTheIdentityAreIgnored) {
    struct Case {
        const char *name;
        Bytes answer;
        uint8_t status, length;
    } cases[] = {
        {"one identity byte differs", {}, 0x1A, 15},
        {"another type", {}, 0x1A, 15},
        {"status without all bits", {}, 0x18, 15},
        {"other length", {}, 0x1A, 14},
    };
    cases[0].answer = answer();
    cases[0].answer[8] ^= 1;
    cases[1].answer = answer(0x04);
    cases[2].answer = answer();
    cases[3].answer = answer();
    for (const auto &c : cases) {
        SetUp();
        start(true);
        script_answer(c.answer, c.status, c.length);
        headless::advance_ms(FIRST_CALL + OFFER + LISTEN + AGAIN);
        auto tx = transmissions();
        // Two offers prove the refusal. An accepted answer would leave one transmission here,
        // because its first confirmation is due 2000 after the listening ends and the run stops
        // 500 after it.
        ASSERT_EQ(tx.size(), 2u) << c.name;
        EXPECT_EQ(tx[1].channel, 0x52) << c.name;
        EXPECT_EQ(radio_bus::hex(tx[1].payload), "01 01 56 15 21 31 45 55 66") << c.name;
    }
}

TEST_F(J6ProTest, DataFrameOnThreeChannelsWithTheIdentityCodes) {
    // +100 % is 1024, held at 1023; -100 % 0; -150 % held at 0; +50 % 768; the rest 512.
    const int32_t values[8] = {10000, -10000, -15000, 5000, 0, 0, 0, 0};
    std::copy(values, values + 8, Channels);
    Channels[8] = 10000;  // beyond the eight channels sent
    // A count of 12 takes in the ninth channel, so its absence from the frame comes from the frame
    // format and not from the model's channel count.
    Model.num_channels = 12;
    start(false);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    headless::advance_ms(FIRST_CALL + 3 * 3550 + 13900);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 5u);
    const uint8_t channels[5] = {8, 13, 18, 8, 8};
    // The steps are 3550 three times, then 13900, so a round lasts 24550. Its fourth packet is
    // back on channel 8, where the next round starts too.
    const uint32_t offsets[5] = {0, 3550, 7100, 10650, 24550};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(tx[i].channel, channels[i]) << i;
        EXPECT_EQ(tx[i].at - started - FIRST_CALL, offsets[i]) << i;
    }
    // top bits per channel 11 00 00 11 10 10 10 10 (channel 1 lowest): 0xAAC3
    EXPECT_EQ(radio_bus::hex(tx[0].payload), "AA FF 00 00 00 00 00 00 00 FF FF FF FF C3 AA 00");
    for (int i = 1; i < 4; i++) EXPECT_EQ(tx[i].payload, tx[0].payload);

    // (m0 + m1 + m2 + m3 - m5) % 19 = 70 % 19 = 13; seed (m2 + m3 - m4 + m5) << 8 |
    // (m1 - m4 + m5) = 0x87 << 8 | 0x32
    Lines trace = radio_bus::trace(CYRF6936);
    // In decimal the identity is 21 33 49 69 85 102, so 21 + 33 + 49 + 69 - 102 = 70, 49 + 69 - 85
    // + 102 = 135 = 0x87 and 33 - 85 + 102 = 50 = 0x32. The low seed byte goes to register 0x15,
    // the high one to 0x16.
    EXPECT_TRUE(contains(trace, {"W 22 D2 8F B1 2A EF 64 B0 2A", "W 15 32", "W 16 87"}));
}

TEST_F(J6ProTest, CentredChannelsAndTheModelsPower) {
    Model.tx_power = TXPOWER_3mW;
    start(false);
    headless::advance_ms(FIRST_CALL);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    // A centred channel is 512 = 0x200: its low byte is 00 and its top bits are 10, and four such
    // pairs make 0xAA.
    EXPECT_EQ(radio_bus::hex(tx[0].payload), "AA 00 00 00 00 00 00 00 00 FF FF FF FF AA AA 00");
    EXPECT_TRUE(contains(radio_bus::trace(CYRF6936), {"R 03 00", "W 03 03"}));
}

TEST_F(J6ProTest, EveryStartSendsTheSameFrames) {
    // Off centre on purpose, 512 + 128 = 640, so that the compared frames carry a value of their
    // own.
    Channels[0] = 2500;
    std::vector<Transmission> runs[2];
    for (auto &run : runs) {
        radio_bus::clear();
        start(false);
        headless::advance_ms(FIRST_CALL + 24550 * 2);
        run = transmissions();
        PROTOCOL_DeInit();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        EXPECT_EQ(runs[0][i].payload, runs[1][i].payload);
        EXPECT_EQ(runs[0][i].channel, runs[1][i].channel);
    }
}

TEST_F(J6ProTest, AnswersAboutItself) {
    EXPECT_EQ(J6PRO_Cmds(PCMD_MAX_CHANNELS), 12);
    EXPECT_EQ(J6PRO_Cmds(PCMD_DEFAULT_CHANNELS), 6);
    EXPECT_EQ(J6PRO_Cmds(PCMD_AUTOBIND), 0);
    // The fixture has set a fixed ID, yet the answer stays 0.
    EXPECT_EQ(J6PRO_Cmds(PCMD_CURRENT_ID), 0);
    EXPECT_EQ(J6PRO_Cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(J6PRO_Cmds(PCMD_GET_OPTIONS), 0);
    EXPECT_EQ(J6PRO_Cmds(PCMD_MODULE_CHECK), 1);
}

}  // namespace
