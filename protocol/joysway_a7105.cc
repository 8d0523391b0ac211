// Joysway four-channel receivers on the A7105: one byte per channel in a 16-byte packet every
// 6 ms, alternating between a fixed channel and a channel stepping through 21; every 255
// packets an announcement on a fixed channel under the chip's default ID lets a listening
// receiver learn this transmitter's ID.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/packet_math.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/a7105_setup.h"
#include "protocol/spi/identity.h"

namespace {

enum Option : int { OPT_FREQ_TUNE };

constexpr int PACKET_SIZE = 16;
constexpr int NUM_CHANNELS = 4;
constexpr uint32_t DEFAULT_ID = 0x5475C52A;
constexpr uint16_t PERIOD = 6000;  // µs
constexpr uint32_t FIRST_CALL = 2400;
constexpr uint8_t FIXED_CHANNEL = 48;
// Counted from FIXED_CHANNEL, 48 to 68 inclusive gives the 21 hop channels.
constexpr uint8_t LAST_HOP = 68;
constexpr uint8_t ANNOUNCE_CHANNEL = 10;
constexpr uint8_t ANNOUNCE_COUNT = 254;

// clang-format off
constexpr uint8_t A7105_regs[0x33] = {
    0x00, 0x62, A7105_SKIP, 0x0F, 0x00, A7105_SKIP, A7105_SKIP, 0x00,
    0x00, 0x05, 0x00, 0x01, 0x00, 0xF5, 0x00, 0x15,
    0x9E, 0x4B, 0x00, 0x03, 0x56, 0x2B, 0x12, 0x4A,
    0x02, 0x80, 0x80, 0x00, 0x0E, 0x91, 0x03, 0x0F,
    0x16, 0x2A, 0x00, A7105_SKIP, A7105_SKIP, A7105_SKIP, 0x3A, 0x06,
    0x1F, 0x47, 0x80, 0x01, 0x05, 0x45, 0x18, 0x00,
    0x01, 0x0F, 0x00,
};
// clang-format on
constexpr uint8_t chmap[NUM_CHANNELS] = {6, 7, 10, 11};

struct JoyswayState {
    uint32_t id;
    uint8_t packet[PACKET_SIZE];
    uint8_t counter;
    uint8_t next_ch;
    uint32_t tx_power;
    int16_t freq_offset;
};
JoyswayState joy;

int16_t option(int n) { return Model.protocol_opts[n]; }

// IF calibration under the ID in the chip: 1 unless it timed out or failed.
int calibrate() {
    A7105_Strobe(A7105_PLL);
    A7105_WriteReg(A7105_CALC, 0x01);
    A7105_ReadReg(A7105_CALC);
    if (!A7105_WaitCalibration()) return 0;
    A7105_Strobe(A7105_STANDBY);
    // A calibration that finishes in time can still have failed, so the flag is tested separately
    // from the timeout.
    if (A7105_ReadReg(A7105_IF_CAL) & A7105_IF_CAL_FAIL) return 0;
    A7105_WriteReg(A7105_VCO_CURRENT, 0x13);
    A7105_WriteReg(A7105_VCO_BAND, 0x09);
    return 1;
}

int joysway_init() {
    joy.counter = 0;
    joy.next_ch = FIXED_CHANNEL;
    A7105_WriteTable(A7105_regs, sizeof A7105_regs);
    // Calibration runs once under each of the two IDs used later. This transmitter's own ID is
    // written last, so the first packets go out under it.
    A7105_WriteID(DEFAULT_ID);
    if (!calibrate()) return 0;
    A7105_WriteID(joy.id);
    if (!calibrate()) return 0;
    A7105_SetTxRxMode(RADIO_TX);
    joy.tx_power = Model.tx_power;
    A7105_SetPower(static_cast<uint8_t>(joy.tx_power));
    joy.freq_offset = option(OPT_FREQ_TUNE);
    A7105_AdjustLOBaseFreq(joy.freq_offset);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

uint8_t channel_byte(int ch) {
    // The same value as the packet's constant bytes 8, 9, 12 and 13.
    if (ch >= Model.num_channels) return 100;
    return static_cast<uint8_t>(PKT_ScaleChannel(Channels[ch], 102, 102, 0, 255));
}

void flysky_build_packet() {
    uint8_t *p = joy.packet;
    // The callback must have reset the counter before this runs, as zero is what marks the
    // announcement.
    bool first = joy.counter == 0;
    p[0] = first ? 0xDD : 0xFF;
    // High byte first: 0xF8123456 is sent as F8 12 34 56. It is joy.id even while the chip
    // transmits under DEFAULT_ID.
    for (int i = 0; i < 4; i++) p[1 + i] = static_cast<uint8_t>(joy.id >> (24 - 8 * i));
    p[5] = 0;
    for (int i = 0; i < NUM_CHANNELS; i++) p[chmap[i]] = channel_byte(i);
    p[8] = p[9] = p[12] = p[13] = 100;
    p[14] = first ? 0x30 : 0xAA;
    // Sums bytes 0 to 14, so it has to come after the other bytes are set.
    p[15] = SCALE_Sum8(p, 15);
}

uint16_t joysway_cb() {
    uint8_t channel;
    // The counter restarts here, so announcements are 254 packets or 1.524 s apart. The ID stays
    // at DEFAULT_ID for the following packet on channel 48 too, until the branch for 2 restores
    // this transmitter's own.
    if (joy.counter == ANNOUNCE_COUNT) {
        joy.counter = 0;
        A7105_WriteID(DEFAULT_ID);
        channel = ANNOUNCE_CHANNEL;
    } else if (joy.counter == 2) {
        A7105_WriteID(joy.id);
        channel = FIXED_CHANNEL;
    } else {
        channel = joy.counter & 1 ? FIXED_CHANNEL : joy.next_ch;
    }
    // Steps on even counts, even when the hop channel was not the one used. After a start the
    // first packets go out on 48, 48, 48, 48 and 50: the packet at count 2 takes the fixed channel
    // while the hop moves from 49 to 50.
    if (!(joy.counter & 1)) joy.next_ch = joy.next_ch == LAST_HOP ? FIXED_CHANNEL : joy.next_ch + 1;
    flysky_build_packet();
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteData(joy.packet, PACKET_SIZE, channel);
    joy.counter++;
    // Power and frequency trim are compared with the model after sending, so changes apply from
    // the next packet without a restart.
    if (joy.tx_power != Model.tx_power) {
        joy.tx_power = Model.tx_power;
        A7105_SetPower(static_cast<uint8_t>(joy.tx_power));
    }
    if (joy.freq_offset != option(OPT_FREQ_TUNE)) {
        joy.freq_offset = option(OPT_FREQ_TUNE);
        A7105_AdjustLOBaseFreq(joy.freq_offset);
    }
    return PERIOD;
}

void initialize() {
    CLOCK_StopTimer();
    // Keeps the upper 24 derived bits and fixes the top byte at 0xF8: 0x12345678 becomes
    // 0xF8123456.
    joy.id = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4) >> 8 | 0xF8000000;
    A7105_SetupUntilReady(joysway_init);
    CLOCK_StartTimer(FIRST_CALL, joysway_cb);
}
}  // namespace

intptr_t JOYSWAY_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        // Starting and binding are the same here, because the announcement recurs throughout
        // normal transmission.
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return A7105_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_JOYSWAY, cmd);
    }
}
