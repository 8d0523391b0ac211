// HiSky: one-way protocol on the NRF24L01 in two formats. "Default" sends 8 channels as 10-bit
// values at 1 Mbit/s over 20 hop channels; "HK310 3Ch" sends three channels for surface models
// at 250 kbit/s, each packet twice, with a fail-safe packet once per hop cycle. A cycle of short
// steps drives both; while binding, bind packets on a fixed address and channel are mixed in.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/spi.h"

namespace {

// Runs a transmit cycle in 100 µs steps, with counter1ms as the step number rather than a time. A
// start clears hisky, derives address and hop list, packs both into four bind packets and then
// loads the radio; each stage reads what the one before it stored. After that hisky_cb tunes,
// builds and sends, mixing in bind packets while counter is above 0. The default format walks
// through steps 1 to 9, while HK310 jumps over some and finishes a cycle in five calls.
constexpr int MAX_CHANNELS = 7;
constexpr int PAYLOAD_SIZE = 10;
constexpr int HOPS = 20;
constexpr uint8_t BIND_CHANNEL = 81;
constexpr uint16_t STEP_PERIOD = 100;  // µs
constexpr uint32_t BIND_TIME_MS = 8000;
const uint8_t binding_adr_rf[5] = {0x12, 0x23, 0x23, 0x45, 0x78};

enum Format : int16_t { FORMAT_DEFAULT = 0, FORMAT_HK310 = 1 };

struct HiskyState {
    uint8_t rf_adr_buf[5];
    uint8_t hopping_frequency[HOPS];
    uint8_t hopping_frequency_no;
    uint8_t bind_buf_arry[4][PAYLOAD_SIZE];
    uint8_t binding_idx;
    uint32_t counter;
    uint8_t counter1ms;
    uint8_t payload[PAYLOAD_SIZE];
    int16_t format;
};
HiskyState hisky;

int channel_count() {
    return Model.num_channels < MAX_CHANNELS ? Model.num_channels : MAX_CHANNELS;
}

// Channels the model does not have read as centred.
int32_t channel(int ch) { return ch < channel_count() ? Channels[ch] : 0; }

void calc_fh_channels(uint32_t seed) {
    uint32_t x = seed;
    int chosen = 0;
    uint8_t band[3] = {0, 0, 0};
    while (chosen < HOPS) {
        x = x * 1664525 + 1013904223;
        uint8_t b = static_cast<uint8_t>((x >> 8) % 73);
        // Keeps only channels of the opposite parity to the seed, which puts any two hops at least
        // 2 apart; c has the same parity as b.
        if ((b & 1) == (seed & 1)) continue;
        uint8_t c = static_cast<uint8_t>(b + 2);
        bool used = false;
        for (int i = 0; i < chosen; i++) used |= hisky.hopping_frequency[i] == c;
        if (used) continue;
        int k = c <= 26 ? 0 : c <= 50 ? 1 : 2;
        // At most 8 hops come from each of 2-26, 27-50 and 51-74, which spreads them over the
        // range. The quotas allow 24, enough for the 20 needed. b = 25 gives c = 27, the lowest of
        // the middle band.
        if (band[k] >= 8) continue;
        band[k]++;
        hisky.hopping_frequency[chosen++] = c;
    }
}

void calc_hk310_fh_channels(uint32_t seed) {
    // Gives twenty channels in a row: seed 123 yields 23 to 42, and the highest possible is 49 +
    // 19 = 68.
    uint8_t a = static_cast<uint8_t>(seed % 50);
    for (int i = 0; i < HOPS; i++) hisky.hopping_frequency[i] = static_cast<uint8_t>(a + i);
}

void initialize_tx_id() {
    uint32_t state = ID_Derive(ID_SEED_76, 0, Model.fixed_id, 5);
    for (uint8_t k = 0; k < 5; k++) {
        hisky.rf_adr_buf[k] = static_cast<uint8_t>(state);
        rand32_r(&state, k);
    }
    ID_Step(&state, 4);
    if (hisky.format == FORMAT_HK310)
        calc_hk310_fh_channels(state);
    else
        calc_fh_channels(state);
}

void build_binding_packet() {
    hisky.counter1ms = 0;
    hisky.hopping_frequency_no = 0;
    hisky.binding_idx = 0;
    unsigned sum = 0;
    for (uint8_t b : hisky.rf_adr_buf) sum += b;
    uint8_t(*p)[PAYLOAD_SIZE] = hisky.bind_buf_arry;
    std::memset(p, 0, sizeof hisky.bind_buf_arry);
    p[0][0] = 0xFF;
    p[0][1] = 0xAA;
    p[0][2] = 0x55;
    std::memcpy(&p[0][3], hisky.rf_adr_buf, 5);
    for (int i = 1; i < 4; i++) {
        p[i][0] = static_cast<uint8_t>(sum);
        p[i][1] = static_cast<uint8_t>(sum >> 8);
        p[i][2] = static_cast<uint8_t>(i - 1);
    }
    std::memcpy(&p[1][3], &hisky.hopping_frequency[0], 7);
    std::memcpy(&p[2][3], &hisky.hopping_frequency[7], 7);
    // 7 + 7 + 6 make up the 20 hops; the last byte of this packet stays 0 from the memset.
    std::memcpy(&p[3][3], &hisky.hopping_frequency[14], 6);
}

void hisky_init() {
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF_EN_AA, 0x00);
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, hisky.rf_adr_buf, 5);
    NRF24L01_WriteRegisterMulti(NRF_RX_ADDR_P0, hisky.rf_adr_buf, 5);
    NRF24L01_WriteReg(NRF_RX_PW_P0, PAYLOAD_SIZE);
    NRF24L01_WriteReg(NRF_RF_CH, BIND_CHANNEL);
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0E);
    NRF24L01_WriteReg(NRF_SETUP_AW, 0x03);
    NRF24L01_SetBitrate(hisky.format == FORMAT_HK310 ? NRF24L01_250K : NRF24L01_1M);
    NRF24L01_SetPower(static_cast<uint8_t>(Model.tx_power));
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
}

// 0..1000, centre 500; channel 3 reversed, channel 7 a switch.
void build_ch_data() {
    uint8_t *p = hisky.payload;
    p[8] = p[9] = 0;
    for (int i = 0; i < 8; i++) {
        int32_t v = 500;
        if (i < channel_count()) {
            // Full travel of ±10000 gives 50 to 950, which leaves some room for overtravel before
            // the clamp.
            v = Channels[i] * 450 / 10000 + 500;
            if (i == 2) v = 1000 - v;
            if (i == 6) v = Channels[i] > 0 ? 3 : 0;
            v = v < 0 ? 0 : v > 1000 ? 1000 : v;
        }
        p[i] = static_cast<uint8_t>(v);
        // The two high bits of each value share p[8] or p[9], which must start at 0 for the OR.
        // 950 = 0x3B6 in slot 5 stores 0xB6 in p[5] and adds 3 << 2 to p[9].
        p[8 + i / 4] |= static_cast<uint8_t>(((v >> 8) & 3) << (2 * (i % 4)));
    }
}

uint16_t convert_hk310_channel(int ch) {
    uint16_t pulse = static_cast<uint16_t>(channel(ch) * 400 / 10000 + 1500);
    // At centre the pulse is 1500, which gives 2000 and, inverted, 0xF82F: the value the fail-safe
    // packet uses for channels 1 and 2 without a setting.
    return static_cast<uint16_t>(~(4 * pulse / 3));
}

uint16_t convert_failsafe_channel(int ch) {
    // Same scale as convert_hk310_channel: a setting of 0 gives 1500, 100 gives 1900 and -100
    // gives 1100.
    uint16_t pulse = static_cast<uint16_t>(4 * (Model.limits[ch].failsafe + 375));
    return static_cast<uint16_t>(~(4 * pulse / 3));
}

void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void build_hk310_ch_data(bool failsafe) {
    uint8_t *p = hisky.payload;
    if (!failsafe) {
        for (int i = 0; i < 3; i++) put16(&p[2 * i], convert_hk310_channel(i));
        p[7] = 0x55;
        p[8] = 0x67;
        return;
    }
    bool any = false;
    uint16_t last = 0;
    for (int i = 0; i < 3; i++) {
        uint16_t v;
        if (Model.limits[i].flags & CH_FAILSAFE_EN) {
            v = convert_failsafe_channel(i);
            any = true;
        } else {
            v = i < 2 ? 0xF82F : last;  // channel 3 repeats channel 2
        }
        put16(&p[2 * i], v);
        last = v;
    }
    p[7] = 0xAA;
    p[8] = any ? 0x5A : 0x5B;
}

uint16_t hisky_cb() {
    hisky.counter1ms++;
    // Changing counter1ms here selects the case that the second switch runs in the same call. The
    // five HK310 calls reach it with 2, 3, 6, 8 and 9, so the flushes and build_ch_data are left
    // out.
    if (hisky.format == FORMAT_HK310) {
        switch (hisky.counter1ms) {
            case 1:
                NRF24L01_SetPower(static_cast<uint8_t>(Model.tx_power));
                hisky.counter1ms = 2;
                break;
            case 3:
                // Second copy of the packet sent at step 9, still on the same channel because step
                // 6 has not hopped yet. While binding, a bind packet takes this place.
                if (hisky.counter == 0) NRF24L01_WritePayload(hisky.payload, PAYLOAD_SIZE);
                break;
            case 4: hisky.counter1ms = 6; break;
            case 7:
                // Step 6 has already advanced the index, so 0 here means that this packet goes out
                // on entry 19, the last hop of the list.
                build_hk310_ch_data(hisky.hopping_frequency_no == 0);
                hisky.counter1ms = 8;
                break;
        }
    }
    switch (hisky.counter1ms) {
        case 1: NRF24L01_FlushTx(); break;
        case 2:
            if (hisky.counter > 0) {
                NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, binding_adr_rf, 5);
                NRF24L01_WriteReg(NRF_RF_CH, BIND_CHANNEL);
            }
            break;
        case 3:
            if (hisky.counter > 0) {
                // Starting from 5, the bind packets go out as 0, 1, 2, 3 and 0 again, and the bind
                // state ends with the fifth.
                if (--hisky.counter == 0) PROTOCOL_SetBindState(0);
                NRF24L01_WritePayload(hisky.bind_buf_arry[hisky.binding_idx], PAYLOAD_SIZE);
                hisky.binding_idx = (hisky.binding_idx + 1) % 4;
            }
            break;
        case 4:
            if (hisky.counter > 0) NRF24L01_FlushTx();
            break;
        case 5: NRF24L01_SetPower(static_cast<uint8_t>(Model.tx_power)); break;
        case 6:
            // Needed in each cycle while binding, since step 2 moved the radio to the bind address
            // and channel.
            NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, hisky.rf_adr_buf, 5);
            NRF24L01_WriteReg(NRF_RF_CH, hisky.hopping_frequency[hisky.hopping_frequency_no]);
            hisky.hopping_frequency_no = (hisky.hopping_frequency_no + 1) % HOPS;
            break;
        case 7: build_ch_data(); break;
        case 9:
            hisky.counter1ms = 0;
            NRF24L01_WritePayload(hisky.payload, PAYLOAD_SIZE);
            break;
    }
    return STEP_PERIOD;
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    // This also zeroes the payload; HK310 does not write bytes 6 and 9, so they stay 0.
    hisky = HiskyState{};
    hisky.format = Model.protocol_opts[0];
    initialize_tx_id();
    build_binding_packet();
    hisky_init();
    // With a fixed ID of 0 a plain start binds as well.
    if (bind || Model.fixed_id == 0) {
        hisky.counter = 5;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    } else {
        hisky.counter = 0;
    }
    CLOCK_StartTimer(1000, hisky_cb);
}
}  // namespace

// Channel counts, auto-bind, options and ID are those of the protocol's registry row.
intptr_t HiSky_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_HISKY, cmd);
    }
}
