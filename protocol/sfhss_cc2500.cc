// S-FHSS on the CC2500: 8 channels of 12 bits, four per packet, each packet sent twice on one
// of 30 hop channels; the synthesizer is calibrated on all of them once at start, and failsafe
// values go out in a short window of a 10-bit packet counter. The receiver learns the ID from
// the data packets, so there is no bind of its own.
#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/frsky_common.h"
#include "protocol/protocol.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/cc2500_cal.h"

namespace {

// Indexes into Model.protocol_opts, read by tune_freq.
enum Option { OPT_FREQ_FINE, OPT_FREQ_COARSE };

constexpr int NUM_CHANNELS = 8;
constexpr int NUM_HOPS = 30;
constexpr int PACKET_SIZE = 13;
// Marks the chip's power as unknown, so that the first tune_power call after a reset writes it.
constexpr uint8_t NO_POWER = 0xFF;

// CAL_START runs once and CAL_READ once per hop channel. After that SEND_FIRST, SEND_SECOND and
// TUNE repeat every 1630 + 2020 + 3150 = 6800 µs, with one hop per round.
enum State : uint32_t {
    SEND_FIRST = 2,
    SEND_SECOND = 11,
    CAL_START = 257,
    CAL_READ = 258,
    TUNE = 259,
};
constexpr uint16_t CAL_US = 2000;
constexpr uint16_t FIRST_US = 1630;
constexpr uint16_t SECOND_US = 2020;
constexpr uint16_t TUNE_US = 3150;
constexpr uint32_t START_DELAY_US = 10000;
constexpr uint32_t FAST_TUNE_WAIT_US = 6;

constexpr uint8_t COARSE_BASE = 60;

// Registers 0x00..0x26 in one burst: 13-byte packets with CRC; 0x0C and 0x0F hold the frequency
// options' defaults.
constexpr uint8_t init_values[39] = {
    0x2F, 0x2E, 0x2F, 0x07, 0xD3, 0x91, 0x0D, 0x04, 0x0C, 0x29, 0x10, 0x06, 0x00,
    0x5C, 0x4E, 0xC4, 0x7C, 0x43, 0x83, 0x23, 0x3B, 0x44, 0x07, 0x0C, 0x08, 0x1D,
    0x1C, 0x43, 0x40, 0x91, 0x57, 0x6B, 0xF8, 0xB6, 0x10, 0xEA, 0x0A, 0x11, 0x11,
};

struct SfhssState {
    uint8_t packet[PACKET_SIZE];
    uint32_t state;
    // Hop index 0..29, not the chip's channel number; it also selects the entry in rf_cal.
    uint8_t rf_chan;
    uint8_t fhss_code;
    uint8_t tx_id[2];
    uint8_t tx_power;
    uint16_t counter;
    // The options last written to the chip, compared in tune_freq.
    uint8_t coarse, fine;
    CC2500_Cal rf_cal[NUM_HOPS];
};
SfhssState sf;

// 16 ID bits from the generator, with no run of more than seven equal bits.
void get_tx_id() {
    uint32_t r = FRSKY_TxId() & 0xFFFF;
    // Starts with the opposite of the first bit, so that bit never counts as a repeat. This helper
    // bit ends up above bit 15 and is dropped.
    uint32_t id = (r & 1) ^ 1;
    int run = 0;
    for (int i = 0; i < 16; i++) {
        id = id << 1 | (r & 1);
        r >>= 1;
        if ((id & 1) == ((id >> 1) & 1)) {
            // run counts equal neighbours, so the seventh marks an eighth equal bit, which is
            // flipped. A generator value of 0 becomes 0x0101.
            if (++run > 6) {
                id ^= 1;
                run = 0;
            }
        } else {
            run = 0;
        }
    }
    sf.tx_id[0] = static_cast<uint8_t>(id >> 8);
    sf.tx_id[1] = static_cast<uint8_t>(id);
}

// Spreads the 30 hop channels over chip channels 16 to 190 in steps of 6.
uint8_t channel_number() { return static_cast<uint8_t>(sf.rf_chan * 6 + 16); }

// Starts a calibration whose result is collected by CAL_READ on the next callback.
void tune_chan() {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_REG_CHANNR, channel_number());
    CC2500_Strobe(CC2500_SCAL);
}

// Uses the calibration stored at start instead of running a new one before each packet.
void tune_chan_fast() {
    CC2500_FastTune(channel_number(), &sf.rf_cal[sf.rf_chan]);
    _usleep(FAST_TUNE_WAIT_US);
}

void tune_freq() {
    uint8_t fine = static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_FINE]);
    uint8_t coarse = static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_COARSE]);
    // Registers are written only on a change. The stored zeros match init_values: coarse 0 gives 0
    // - 60, which as a byte is 0xC4, the value already in register 0x0F.
    if (fine == sf.fine && coarse == sf.coarse) return;
    sf.fine = fine;
    sf.coarse = coarse;
    CC2500_WriteReg(CC2500_REG_FSCTRL0, fine);
    CC2500_WriteReg(CC2500_REG_FREQ0, static_cast<uint8_t>(coarse - COARSE_BASE));
}

void tune_power() {
    if (Model.tx_power == sf.tx_power) return;
    sf.tx_power = static_cast<uint8_t>(Model.tx_power);
    CC2500_SetPower(sf.tx_power);
}

void rf_init() {
    CC2500_Reset();
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteRegisterMulti(0x00, init_values, sizeof init_values);
    CC2500_SetTxRxMode(RADIO_TX);
    sf.tx_power = NO_POWER;
    tune_power();
}

// Step fhss_code + 2 modulo 31 over channels 0..29, skipping 30.
void calc_next_chan() {
    // The step is 2..29. With fhss_code 3 it is 5: 28 goes to 33 and then 2, while 25 lands on 30,
    // steps on to 35 and becomes 4. As 31 is prime, all 30 channels are visited before one
    // repeats.
    sf.rf_chan = static_cast<uint8_t>(sf.rf_chan + sf.fhss_code + 2);
    if (sf.rf_chan >= NUM_HOPS) {
        if (sf.rf_chan == NUM_HOPS)
            sf.rf_chan = static_cast<uint8_t>(sf.rf_chan + sf.fhss_code + 2);
        sf.rf_chan = static_cast<uint8_t>(sf.rf_chan - 31);
    }
}

// 1520 centre, inverted: +100 % is 1110, -100 % 1930.
uint16_t convert_channel(int ch) {
    int32_t v = 1520 - Channels[ch] * 410 / 10000;
    // The limits are reached at ±150 % and keep the value well inside its 12 bits.
    if (v < 905) v = 905;
    if (v > 2135) v = 2135;
    return static_cast<uint16_t>(v);
}

uint16_t failsafe_value(int ch) {
    if (ch >= Model.num_channels || !(Model.limits[ch].flags & CH_FAILSAFE_EN)) return 1024;
    // A channel without failsafe sends 1024. Otherwise 100 gives 2663 and -100 gives 3481; the cap
    // catches values from -125 down, where the result would be 3584.
    int32_t v = 3072 - Model.limits[ch].failsafe * 4096 / 1000;
    return static_cast<uint16_t>(v > 3583 ? 3583 : v);
}

void build_data_packet() {
    uint8_t flags = sf.state == SEND_SECOND ? 1 : 0;
    // The counter advances only for the second packet, so the two packets on one hop channel carry
    // different halves. Each count goes out second on one channel and first on the next.
    sf.counter = static_cast<uint16_t>(sf.counter + flags);
    // The window is counts 1020 to 1023. Failsafe goes in the first packet at an even count and
    // the second at an odd one, giving both halves at 1020/1021 and again at 1022/1023, about
    // every 7 seconds.
    if ((sf.counter & 0x3FC) == 0x3FC) {
        if ((flags & 1) == (sf.counter & 1)) flags |= 4;  // failsafe values instead of channels
    } else {
        flags |= 2;
    }
    sf.counter &= 0x3FF;
    int offset = 0;
    // Odd counts carry channels 5..8, even counts 1..4.
    if (sf.counter & 1) {
        flags |= 8;
        offset = 4;
    }
    uint16_t v[4];
    for (int slot = 0; slot < 4; slot++)
        v[slot] = (flags & 4) ? failsafe_value(offset + slot) : convert_channel(offset + slot);
    if ((flags & 4) && !(flags & 8)) v[2] |= 0x800;

    uint8_t *p = sf.packet;
    p[0] = 0x81;
    p[1] = sf.tx_id[0];
    p[2] = sf.tx_id[1];
    p[3] = 0;
    p[4] = 0;
    // From here the bits run on without gaps: 5 of hop index, four 12-bit values, 5 of fhss_code,
    // then the flags. Hop index 3 and a first value of 1520 (0x5F0) give 0x1A and 0xF8.
    p[5] = static_cast<uint8_t>(sf.rf_chan << 3 | ((v[0] >> 9) & 0x07));
    p[6] = static_cast<uint8_t>(v[0] >> 1);
    p[7] = static_cast<uint8_t>((v[0] & 1) << 7 | ((v[1] >> 5) & 0x7F));
    p[8] = static_cast<uint8_t>((v[1] & 0x1F) << 3 | ((v[2] >> 9) & 0x07));
    p[9] = static_cast<uint8_t>(v[2] >> 1);
    p[10] = static_cast<uint8_t>((v[2] & 1) << 7 | ((v[3] >> 5) & 0x7F));
    p[11] = static_cast<uint8_t>((v[3] & 0x1F) << 3 | ((sf.fhss_code >> 2) & 0x07));
    p[12] = static_cast<uint8_t>((sf.fhss_code & 0x03) << 6 | flags);
}

void send_packet() {
    tune_chan_fast();
    CC2500_WriteData(sf.packet, PACKET_SIZE);
}

// Each call does one step and returns the delay in µs until the next.
uint16_t SFHSS_cb() {
    switch (sf.state) {
        case CAL_START:
            sf.rf_chan = 0;
            tune_chan();
            sf.state = CAL_READ;
            return CAL_US;
        case CAL_READ:
            // Reads the channel tuned one call earlier, so the index may advance only afterwards.
            CC2500_ReadCal(&sf.rf_cal[sf.rf_chan]);
            if (++sf.rf_chan == NUM_HOPS) {
                sf.rf_chan = 0;
                sf.counter = 0;
                sf.state = SEND_FIRST;
            } else {
                tune_chan();
            }
            return CAL_US;
        case SEND_FIRST:
            build_data_packet();
            send_packet();
            sf.state = SEND_SECOND;
            return FIRST_US;
        case SEND_SECOND:
            build_data_packet();
            send_packet();
            // Hops only after the second packet, since both packets name and use the same hop
            // index.
            calc_next_chan();
            sf.state = TUNE;
            return SECOND_US;
        case TUNE:
            // Option and power changes are applied in the pause between rounds, without a restart.
            tune_freq();
            tune_power();
            sf.state = SEND_FIRST;
            return TUNE_US;
        default: return 0;
    }
}

void initialize() {
    CLOCK_StopTimer();
    // Must agree with the defaults in init_values, or tune_freq would miss a needed write.
    sf.coarse = sf.fine = 0;
    get_tx_id();
    // At most 27, which fits the packet's 5 bits and keeps the hop step below 30.
    sf.fhss_code = static_cast<uint8_t>(rand32() % 28);
    sf.rf_chan = 0;
    sf.counter = 0;
    rf_init();
    sf.state = CAL_START;
    CLOCK_StartTimer(START_DELAY_US, SFHSS_cb);
}
}  // namespace

intptr_t SFHSS_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        // A bind is simply a restart: it draws a new hop code and calibrates again.
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_SFHSS, cmd);
    }
}
