/*
 * Runs the INAV protocol on a simulated nRF24L01 and compares register writes, sent packets and
 * decoded telemetry with expected values. The fixture fixes the model and works out the data
 * address that the protocol should derive from the same ID. A test sets channels and scripts the
 * chip's read values, starts the protocol, then advances the clock and reads back what reached the
 * bus. Scripts and channels go in before the start because the steps consume them in order: up to
 * four bind packets, one step that switches to the data phase, then one data packet per period.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/inav_whiten.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint8_t REG_STATUS = 0x07;
constexpr uint8_t REG_OBSERVE_TX = 0x08;
// This and the next value are SPI commands, not register addresses; the simulated bus scripts
// their answers in the same way.
constexpr uint8_t R_RX_PL_WID = 0x60;
constexpr uint8_t R_RX_PAYLOAD = 0x61;
constexpr uint32_t FIRST = 500 + 1;  // to the first bind step
constexpr uint32_t PERIOD = 4000;
// Four bind packets and the step that enters the data phase.
constexpr uint32_t TO_DATA = FIRST + 4 * PERIOD;

struct Sent {
    uint8_t channel;
    Bytes addr;
    Bytes packet;  // de-whitened
};

// One call serves both directions: it de-whitens packets taken from the bus and whitens telemetry
// frames before they are scripted as received. The argument is a copy, so the caller's bytes stay
// as they were.
Bytes whiten(Bytes b) {
    INAV_WhitenPayload(b.data(), static_cast<uint8_t>(b.size()));
    return b;
}

class InavTest : public HeadlessTest {
  protected:
    Bytes addr;

    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;
        Model.protocol = PROTOCOL_INAV;
        Model.num_channels = 16;
        Model.fixed_id = 99;
        // Repeats the ID derivation for the fixed ID 99 set above. Each address byte is the low
        // byte of the state, and the byte's index is fed to the generator before the next one, so
        // the order of the two statements matters.
        uint32_t s = ID_Derive(ID_SEED_B2, 0, 99, 4);
        addr.assign(5, 0);
        for (uint8_t k = 0; k < 4; k++) {
            addr[k] = uint8_t(s);
            rand32_r(&s, k);
        }
        // With the top bit of bytes 1 and 3 clear, each pair of address bytes fits a non-negative
        // int16_t option: at most 0xFF | 0x7F << 8 = 32767.
        addr[1] &= 0x7F;
        addr[3] &= 0x7F;
        addr[4] = 0xD2;
    }
    static std::vector<Sent> sent() {
        std::vector<Sent> out;
        for (auto &p : radio_bus::nrf_packets())
            out.push_back({p.channel, p.addr, whiten(p.packet)});
        return out;
    }
    // Returns the data packets alone by dropping the first four. This holds only when the bind
    // runs its full length, so call status() first; an acknowledged bind would send fewer bind
    // packets and shift the split.
    std::vector<Sent> data(unsigned count) {
        PROTOCOL_Init(1);
        headless::advance_ms(TO_DATA + count * PERIOD);
        auto s = sent();
        return std::vector<Sent>(s.begin() + 4, s.end());
    }
    // Statuses of the four bind polls and the first data steps: nothing reported.
    static void status(std::vector<uint8_t> data_steps) {
        // 0x0E has no event flag set and marks the receive FIFO as empty. The four bind values are
        // queued ahead of those for the data steps, and the last argument is true just for
        // whichever script comes last.
        radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E, 0x0E, 0x0E, 0x0E}, data_steps.empty());
        if (!data_steps.empty()) radio_bus::script_reads(NRF24L01, REG_STATUS, data_steps, true);
    }
};

TEST_F(InavTest, SetUpProgramsTheChipInOrder) {
    Model.tx_power = TXPOWER_30mW;
    PROTOCOL_Init(1);
    // Bind channel 76 and the bind address; 250 kbit/s, then 30 mW (RF_PWR 2), over the
    // power-on RF_SETUP of 0x0F. The feature register is read before and after the activation.
    const std::string bind = "4B 5C 6D 7E 8F";
    // Register 06 starts at 0x0F: setting bit 5 and clearing bit 3 for the data rate gives 0x27,
    // then power 2 in bits 2..1 gives 0x25. Registers 0A and 10 hold the same address because an
    // acknowledgement comes back on pipe 0 under the transmit address. 0x4C is channel 76.
    const std::vector<std::string> expected = {
        "W 00 0E", "W 01 01", "W 02 01", "W 03 03",      "W 04 91",      "W 05 4C",
        "W 06 27", "W 06 25", "W 07 70", "W 0A " + bind, "W 10 " + bind, "R 1D FF",
        "S 50 73", "R 1D FF", "W 1C 01", "W 1D 06",      "W 07 70",      "W 00 0E"};
    EXPECT_EQ(radio_bus::setup_lines(NRF24L01), expected);
}

TEST_F(InavTest, BindsWithFourPacketsWhenNoneIsAcknowledged) {
    // The desktop's chip answers 0xFF: sent, with a payload width of 255, which is flushed.
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 17u);
    EXPECT_EQ(INAV_Cmds(PCMD_MAX_CHANNELS), 16);
    EXPECT_EQ(Model.protocol_opts[1], int16_t(addr[0] | addr[1] << 8));
    EXPECT_EQ(Model.protocol_opts[2], int16_t(addr[2] | addr[3] << 8));
    headless::advance_ms(TO_DATA + PERIOD);
    auto s = sent();
    ASSERT_EQ(s.size(), 5u);
    // The bind packet carries the five bytes of the data address, which the fifth packet is then
    // sent to.
    Bytes bind = {0xAD, 0xC9, addr[0], addr[1], addr[2], addr[3], addr[4], 4,
                  16,   16,   0,       0,       0,       0,       0,       0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s[i].packet, bind) << i;
        EXPECT_EQ(s[i].channel, 76);
        EXPECT_EQ(s[i].addr, (Bytes{0x4B, 0x5C, 0x6D, 0x7E, 0x8F}));
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    uint8_t c = uint8_t((addr[0] & 7) + 16);
    EXPECT_EQ(s[4].channel, c);
    EXPECT_EQ(s[4].addr, addr);
    auto trace = radio_bus::trace(NRF24L01);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "S E2"), trace.end());  // oversized: flushed
}

TEST_F(InavTest, AnAcknowledgedBindPacketEndsTheBind) {
    // 0x2E is 0x0E plus bit 5, the flag for a packet sent and acknowledged. The second poll
    // reports it, so one bind packet goes out instead of four, and the scripted width of 0 means
    // that no payload came with it.
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E, 0x2E, 0x0E}, true);
    radio_bus::script_reads(NRF24L01, R_RX_PL_WID, {0});
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST + 3 * PERIOD);
    auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].channel, 76);
    EXPECT_EQ(s[1].packet[0], 0);  // data
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(InavTest, DataPacketsHopOverFourChannels) {
    status({});
    auto s = data(9);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(radio_bus::hex(s[0].packet), "00 00 7D 7D 7D 7D 00 01 00 7D 7D 7D 7D 00 7D 7D");
    uint8_t c = uint8_t((addr[0] & 7) + 16);
    // The first channel lies in 16..23 and the hops are 12 apart. From 16 the order is 16, 28, 40,
    // 52 and then 16 again, so nine packets go round twice and start a third round.
    for (int i = 0; i < 9; i++) EXPECT_EQ(s[i].channel, c + 12 * (i % 4)) << i;
}

TEST_F(InavTest, ChannelValues) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        const char *bytes;
    } cases[] = {
        // +100 % 1000 (FA), -100 % 0; 30 is 501 (7D, low bits 1), 60 is 503 (low bits 3)
        {"sticks", {{0, 10000}, {1, -10000}, {2, 30}, {3, 60}}, "00 00 FA 00 7D 7D D0 01"},
        {"beyond the limits", {{0, 20000}, {1, -20000}}, "00 00 FA 00 7D 7D 00 01"},
        {"switch up", {{4, 1}}, "00 00 7D 7D 7D 7D 00 02"},
        {"switch down", {{4, -1}}, "00 00 7D 7D 7D 7D 00 00"},
    };
    for (const auto &c : cases) {
        // GoogleTest calls SetUp once per test, so each case in the loop resets the state and sets
        // up again before it writes its channels.
        headless::reset();
        SetUp();
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        status({});
        auto s = data(1);
        ASSERT_EQ(s.size(), 1u);
        Bytes p = s[0].packet;
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin(), p.begin() + 8)), c.bytes) << c.name;
    }
    headless::reset();
    SetUp();
    // Indices count from 0, so these are channels 6 to 10, and the two below are channels 11 and
    // 12.
    Channels[5] = Channels[6] = Channels[7] = Channels[8] = Channels[9] = 10000;
    Channels[10] = -10000;
    Channels[11] = 30;
    status({});
    Bytes p = data(1).at(0).packet;
    // switches, channels 9..12 (FA FA 00 7D, low bits of 501 in 7..6), channels 7 and 8 / 4
    EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 8, p.end())), "1F FA FA 00 7D 40 FA FA");
}

TEST_F(InavTest, TelemetryFramesFromAcknowledgementPayloads) {
    struct Case {
        const char *name;
        Bytes frame;
        std::function<void()> check;
    };
    // A latitude of 150 degrees' worth overflows 32 bits when multiplied by 18.
    Bytes g = {0,    0,    'G',  0x40, 0x42, 0x0F, 0x00,  // 1000000
               0x80, 0xC3, 0xC9, 0x01,                    // 30000000
               12,   0x40, 0xE2, 0x01, 0x00,              // 123456
               0x2B};
    Bytes big = g;
    // 150000000 * 18 is 2700000000, above the int32_t limit of 2147483647, though the result after
    // dividing by 5, 540000000, fits. The negative longitude tests the same on the other side.
    big[3] = 0x80, big[4] = 0xD1, big[5] = 0xF0, big[6] = 0x08;      // 150000000
    big[7] = 0x80, big[8] = 0x01, big[9] = 0xDE, big[10] = 0xF5;     // -170000000
    big[12] = 0x00, big[13] = 0xE1, big[14] = 0xF5, big[15] = 0x05;  // 100000000: 1e9 fits
    // 0xFF9C must be read as signed to give -100. The last word, 0x0708, is stored both as the
    // heading and as the holds value.
    Bytes a = {0, 0, 'A', 0x9C, 0xFF, 0x10, 0x00, 0x08, 0x07};
    Bytes s = {0, 0, 'S', 0xE8, 0x03, 0x2C, 0x01, 0, 42};
    Case cases[] = {
        {"G", g,
         [] {
             EXPECT_EQ(Telemetry.gps.latitude, 3600000);
             EXPECT_EQ(Telemetry.gps.longitude, 108000000);
             EXPECT_EQ(Telemetry.gps.velocity, 12000);
             EXPECT_EQ(Telemetry.gps.altitude, 1234560);
             EXPECT_EQ(Telemetry.gps.satcount, 0x2B >> 2);
             EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_GPS_LATITUDE));
             EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_GPS_SATCOUNT));
         }},
        {"G beyond 32 bits", big,
         [] {
             EXPECT_EQ(Telemetry.gps.latitude, 540000000);
             EXPECT_EQ(Telemetry.gps.longitude, -612000000);
             EXPECT_EQ(Telemetry.gps.altitude, 1000000000);
         }},
        {"A", a,
         [] {
             EXPECT_EQ(Telemetry.gps.heading, 0x0708);
             EXPECT_EQ(Telemetry.value[TLM_DSM_FADES_L], -100);
             EXPECT_EQ(Telemetry.value[TLM_DSM_FADES_R], 16);
             EXPECT_EQ(Telemetry.value[TLM_DSM_HOLDS], 0x0708);
             EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_GPS_HEADING));
         }},
        {"S", s,
         [] {
             EXPECT_EQ(Telemetry.value[TLM_DSM_VOLT2], 1000);
             EXPECT_EQ(Telemetry.value[TLM_DSM_AMPS], 300);
             EXPECT_EQ(Telemetry.value[TLM_DSM_AIRSPD], 42);
         }},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        // The payload arrives with the first data step's poll; the next step parses it.
        status({0x2E, 0x0E});
        radio_bus::script_reads(NRF24L01, R_RX_PL_WID, {uint8_t(c.frame.size())});
        // The frame is scripted whitened, as it would arrive over the air, so the parser sees the
        // plain bytes only if the protocol de-whitens them.
        radio_bus::script_reads(NRF24L01, R_RX_PAYLOAD, whiten(c.frame));
        radio_bus::script_reads(NRF24L01, REG_OBSERVE_TX, {0}, true);
        data(2);
        EXPECT_EQ(Telemetry.kind_flags & TELEM_FLAG_DSM, TELEM_FLAG_DSM) << c.name;
        c.check();
    }
}

TEST_F(InavTest, LinkQualityIsSkippedUntilAPacketIsCountedAndStaysInRange) {
    // Lost counts in bits 7..4 of the observe register, one read per data step.
    status({});
    // The lost counts add up over the steps, and the stored value is 100 minus the percentage
    // lost, so higher is better. The last read adds 15 to the 2 already lost, 17 against 4 sent,
    // which would fall far below 0 without the limit.
    radio_bus::script_reads(NRF24L01, REG_OBSERVE_TX, {0x00, 0x10, 0x00, 0x10, 0xF0}, true);
    PROTOCOL_Init(1);
    headless::advance_ms(TO_DATA + PERIOD);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_DSM_LOSS));  // the first data step: none counted yet
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 0);  // 1 lost of 1 sent
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 50);  // 1 of 2
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 34);  // 2 of 3: 100 - 66
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_DSM_LOSS], 0);  // more lost than sent: not below 0
}

TEST_F(InavTest, AnswersAndStop) {
    EXPECT_EQ(INAV_Cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(INAV_Cmds(PCMD_DEFAULT_CHANNELS), 16);
    EXPECT_EQ(INAV_Cmds(PCMD_CURRENT_ID), 0);
    EXPECT_EQ(INAV_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_DSM);
    EXPECT_EQ(INAV_Cmds(PCMD_TELEM_STATE), 1);
    Model.protocol_opts[0] = 1;
    EXPECT_EQ(INAV_Cmds(PCMD_TELEM_STATE), 0);
    PROTOCOL_Init(1);
    EXPECT_EQ(INAV_Cmds(PCMD_STOP), 1);
    radio_bus::clear();
    // This span would otherwise contain the whole bind, so an empty list shows that the stop
    // command ended the scheduled steps.
    headless::advance_ms(TO_DATA);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
