// KN: one-way helicopter protocol of two families ("WLToys", "Feilun") on the NRF24L01. Four
// 10-bit sticks, three trims and a switch byte in a 16-byte packet, each packet repeated on one
// channel before the next of four hop channels. Binding tells the receiver the address, the hop
// channels and the data phase's bit rate.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/spi.h"

namespace {

constexpr int MAX_CHANNELS = 11;
constexpr int PACKET_SIZE = 16;
constexpr uint8_t BIND_CHANNEL = 83;
constexpr uint16_t BIND_PERIOD = 1000;  // µs
const uint8_t bind_addr[5] = {'K', 'N', 'D', 'Z', 'K'};

// These values are indexes into Model.protocol_opts, so their order must match the model's stored
// options.
enum Opt { OPT_REBIND, OPT_1MBPS, OPT_FORMAT, OPT_DYNTRIM };
enum Format : int16_t { FORMAT_WLTOYS = 0, FORMAT_FEILUN = 1 };
enum TxState : uint32_t { KN_BIND_START, KN_BINDING, KN_DATA_START, KN_DATA };

struct KnState {
    uint32_t tx_state_;
    uint8_t tx_addr_[5];
    uint8_t hopping_channels_[4];
    uint8_t packet_[PACKET_SIZE];
    // Time between packets in µs; the callback returns it in the data phase.
    uint16_t sending_packet_period;
    uint16_t bind_count;
    // Packets sent on one channel before hopping.
    uint8_t packet_send_count;
    uint32_t packet_sent;
    uint32_t rf_ch_idx;
    uint32_t tx_power_;
    int16_t format;
    bool one_mbps;
    bool dyn_trim;
};
KnState kn;

// Channels the model does not have read as centred; values beyond ±100 % as ±100 %.
int32_t channel(int ch) {
    int count = Model.num_channels < MAX_CHANNELS ? Model.num_channels : MAX_CHANNELS;
    if (ch >= count) return 0;
    int32_t v = Channels[ch];
    return v < -10000 ? -10000 : v > 10000 ? 10000 : v;
}

// Full deflection gives 1 and 1023 with 512 at centre, so the value fits ten bits and never
// reaches 0.
uint16_t kn_convert_channel(int ch) {
    return static_cast<uint16_t>(channel(ch) * 511 / 10000 + 512);
}

// 1..199, centre 100.
uint8_t trim_value(int ch) { return static_cast<uint8_t>(channel(ch) / 101 + 100); }

uint32_t next(uint32_t x) { return x * 0xB2C54A2Fu - 0x52FE69A0u; }

void kn_calculate_tx_addr() {
    uint8_t serial[4];
    MCU_SerialNumber(serial, 4);
    uint32_t x =
        serial[0] | serial[1] << 8 | serial[2] << 16 | static_cast<uint32_t>(serial[3]) << 24;
    // A fixed ID of zero is left out because multiplying by it would give every transmitter the
    // same address.
    if (Model.fixed_id) x *= Model.fixed_id;
    for (int i = 0; i < 8; i++) x = next(x);
    uint8_t *a = kn.tx_addr_;
    if (kn.format == FORMAT_FEILUN) {
        a[0] = static_cast<uint8_t>(x);
        // For this family the bytes are chosen by their sum. With a[0] = 200, a[1] = 30 and a step
        // of 10, a[2] is 10 and a[3] stops at 20, for a sum of 260.
        a[1] = static_cast<uint8_t>(x % 40 + 1);
        x = next(x);
        a[2] = a[0] + a[1] > 255 ? 0 : static_cast<uint8_t>(x % 40 + 1);
        // The four bytes sum to just above 256. The step equals a[2] (or a[0] + a[1] alone
        // passes 255), so a[3] never needs more than a byte.
        a[3] = 0;
        while (a[0] + a[1] + a[2] + a[3] <= 256) a[3] = static_cast<uint8_t>(a[3] + x % 40 + 1);
    } else {
        for (int i = 0; i < 4; i++) a[i] = static_cast<uint8_t>(x >> (8 * i));
    }
    a[4] = 0x4B;
}

void kn_calculate_freqency_hopping_channels() {
    const uint8_t *a = kn.tx_addr_;
    if (kn.format == FORMAT_FEILUN) {
        // The byte sum is 257..296, so the cast leaves 1..40: 260 gives channels 4 and 36. Zero
        // cannot occur, which matters because kn_send_packet reads 0 as no channel change.
        uint8_t h = static_cast<uint8_t>(a[0] + a[1] + a[2] + a[3]);
        kn.hopping_channels_[0] = kn.hopping_channels_[2] = h;
        kn.hopping_channels_[1] = kn.hopping_channels_[3] = static_cast<uint8_t>(h + 32);
        return;
    }
    // Seeding from the address makes the channels repeatable for that address.
    uint32_t s = a[0] | a[1] << 8 | a[2] << 16 | static_cast<uint32_t>(a[3]) << 24;
    int chosen = 0;
    while (chosen < 4) {
        s = s * 1664525 + 1013904223;
        // Candidates lie in 1..73. One equal or adjacent to a channel already chosen is dropped
        // and the generator steps on, so the four are at least 2 apart.
        uint8_t c = static_cast<uint8_t>((s >> 8) % 73 + 1);
        bool near = false;
        for (int i = 0; i < chosen; i++) {
            int d = kn.hopping_channels_[i] - c;
            if (d >= -1 && d <= 1) near = true;
        }
        if (!near) kn.hopping_channels_[chosen++] = c;
    }
}

void kn_init() {
    // The address must come first, as the hop channels are computed from it; both depend on
    // kn.format being set.
    kn_calculate_tx_addr();
    kn_calculate_freqency_hopping_channels();
    NRF24L01_Initialize();
    // Two-byte CRC with the power bit still clear; the last write of this register sets that bit
    // once the rest is configured.
    NRF24L01_WriteReg(NRF_CONFIG, 0x0C);
    // The link is one-way, so acknowledgements and, below, retransmissions are off. Repeating
    // packets on a channel takes their place.
    NRF24L01_WriteReg(NRF_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF_SETUP_RETR, 0x00);
    NRF24L01_SetPower(static_cast<uint8_t>(Model.tx_power));
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    NRF24L01_WriteReg(NRF_RX_PW_P0, 32);
    NRF24L01_Activate(0x73);
    NRF24L01_WriteReg(NRF_DYNPD, 0x01);
    NRF24L01_WriteReg(NRF_FEATURE, 0x04);
    kn.tx_power_ = Model.tx_power;
    NRF24L01_SetPower(static_cast<uint8_t>(kn.tx_power_));
    NRF24L01_FlushTx();
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0E);
}

void kn_send_packet(const uint8_t *packet, uint8_t channel_no) {
    // Zero means stay on the current channel, which is how repeats are sent without touching the
    // register.
    if (channel_no > 0) NRF24L01_WriteReg(NRF_RF_CH, channel_no);
    NRF24L01_WritePayload(packet, PACKET_SIZE);
}

void kn_bind_init() {
    // Binding uses 1 Mbit/s whatever the option says; byte 15 tells the receiver the rate to use
    // afterwards.
    NRF24L01_SetBitrate(NRF24L01_1M);
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, bind_addr, 5);
    uint8_t *p = kn.packet_;
    std::memset(p, 0, PACKET_SIZE);
    std::memcpy(p, bind_addr, 4);
    std::memcpy(&p[4], kn.tx_addr_, 4);
    // Feilun packets leave these bytes zero; the channels of that family follow from the address
    // bytes already sent.
    if (kn.format == FORMAT_WLTOYS) std::memcpy(&p[8], kn.hopping_channels_, 4);
    p[15] = kn.one_mbps ? 1 : 0;
    // Also selects BIND_CHANNEL, on which the callback's following bind packets remain.
    kn_send_packet(p, BIND_CHANNEL);
}

void kn_update_packet_send_count(uint32_t sent, uint32_t index) {
    // The repeat number sits above bit 5 and the channel index in bits 2 and 3: sent = 3 and index
    // = 2 give 96 + 8 = 104.
    kn.packet_[13] = kn.format == FORMAT_WLTOYS ? static_cast<uint8_t>(sent << 5 | index << 2) : 0;
}

void kn_update_packet_control_data(uint32_t sent, uint32_t index) {
    uint8_t *p = kn.packet_;
    for (int i = 0; i < 4; i++) {
        uint16_t v = kn_convert_channel(i);
        p[2 * i] = static_cast<uint8_t>(v >> 8);
        p[2 * i + 1] = static_cast<uint8_t>(v);
    }
    p[8] = trim_value(8);
    // With this option on, the trims follow the stick channels 1 to 3. Otherwise two come from
    // channels 9 and 10, and the third stays at its centre of 100.
    if (kn.dyn_trim) {
        p[9] = trim_value(1);
        p[10] = trim_value(2);
        p[11] = trim_value(3);
    } else {
        p[9] = trim_value(9);
        p[10] = trim_value(10);
        p[11] = 100;
    }
    p[12] = static_cast<uint8_t>((channel(4) > 0 ? 0x01 : 0) | (channel(5) > 0 ? 0x02 : 0) |
                                 (channel(6) > 0 ? 0x04 : 0) | (channel(7) > 0 ? 0x40 : 0));
    kn_update_packet_send_count(sent, index);
    p[14] = p[15] = 0;
    if (kn.tx_power_ != Model.tx_power) {
        kn.tx_power_ = Model.tx_power;
        NRF24L01_SetPower(static_cast<uint8_t>(kn.tx_power_));
    }
}

void kn_send_init() {
    // The bind address and rate stay in force until this point, so it has to run before the first
    // data packet.
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, kn.tx_addr_, 5);
    NRF24L01_SetBitrate(kn.one_mbps ? NRF24L01_1M : NRF24L01_250K);
    kn_update_packet_control_data(0, 0);
}

uint16_t kn_tx_callback() {
    switch (kn.tx_state_) {
        case KN_BIND_START:
            kn_bind_init();
            kn.tx_state_ = KN_BINDING;
            kn.packet_sent = 0;
            // The first call continues into the counted packets, so it sends two: the one from
            // kn_bind_init and the first of bind_count.
            [[fallthrough]];
        case KN_BINDING:
            if (kn.packet_sent < kn.bind_count) {
                kn.packet_sent++;
                kn_send_packet(kn.packet_, 0);
                return BIND_PERIOD;
            }
            PROTOCOL_SetBindState(0);
            kn.tx_state_ = KN_DATA_START;
            [[fallthrough]];
        case KN_DATA_START:
            kn.packet_sent = 0;
            kn_send_init();
            kn.rf_ch_idx = 0;
            kn.tx_state_ = KN_DATA;
            [[fallthrough]];
        case KN_DATA:
            if (kn.packet_sent < kn.packet_send_count) {
                // Only byte 13 changes between repeats; the control values remain those read at
                // the last hop.
                kn_update_packet_send_count(kn.packet_sent, kn.rf_ch_idx);
                kn_send_packet(kn.packet_, 0);
            } else {
                // Control values are read once per channel.
                kn.packet_sent = 0;
                // The mask wraps the index from 3 to 0. WLToys stays 5 x 2 ms = 10 ms on a channel
                // and Feilun 8 x 1.2 ms = 9.6 ms.
                kn.rf_ch_idx = (kn.rf_ch_idx + 1) & 3;
                kn_update_packet_control_data(0, kn.rf_ch_idx);
                kn_send_packet(kn.packet_, kn.hopping_channels_[kn.rf_ch_idx]);
            }
            kn.packet_sent++;
            return kn.sending_packet_period;
        default:
            kn.packet_sent = 0;
            kn.tx_state_ = KN_DATA_START;
            return kn.sending_packet_period;
    }
}

void kn_start_tx(bool bind) {
    CLOCK_StopTimer();
    kn = KnState{};
    // Options are copied after the reset and before kn_init, which needs the format. Later changes
    // to them wait for the next start, unlike the transmit power.
    kn.format = Model.protocol_opts[OPT_FORMAT];
    kn.one_mbps = Model.protocol_opts[OPT_1MBPS] != 0;
    kn.dyn_trim = Model.protocol_opts[OPT_DYNTRIM] != 0;
    kn.bind_count = 5;
    if (kn.format == FORMAT_FEILUN) {
        kn.sending_packet_period = 1200;
        kn.packet_send_count = 8;
    } else {
        kn.sending_packet_period = 2000;
        kn.packet_send_count = 5;
    }
    kn_init();
    if (bind) {
        // Packets times the 1000 µs bind period, divided down to milliseconds: 5.
        PROTOCOL_SetBindState(kn.bind_count * 1000 / 1000);
        kn.tx_state_ = KN_BIND_START;
    } else {
        kn.tx_state_ = KN_DATA_START;
    }
    CLOCK_StartTimer(10000, kn_tx_callback);
}
}  // namespace

// Channel counts, auto-bind, options and ID are those of the protocol's registry row.
intptr_t KN_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        // A plain start binds only when the rebind option is set; otherwise it goes straight to
        // the data phase and expects a receiver that already knows the address.
        case PCMD_START: kn_start_tx(Model.protocol_opts[OPT_REBIND] != 0); return 0;
        case PCMD_BIND: kn_start_tx(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_KN, cmd);
    }
}
