// H8-3D small quadcopters with XN297 receivers, on the NRF24L01: ten bind packets on a fixed
// address at every start, then 20-byte packets with four stick bytes, fixed trims, switch flags
// and stick-gesture commands, hopping over four channels (two for "H20H").
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297_link.h"

namespace {

// Drives four related packet formats from one state struct, h8. A start settles the format, takes
// ID and channels from a table or derives them, sets up the radio and starts the timer. The
// callback hands phase, counter and send_packet to XNLINK_BindThenData. send_packet builds the
// packet before next_channel moves the hop state on, so a data packet names the hop it goes out
// on. The counter has two uses: it starts as the number of bind packets and later gives H20H its
// place in the hop cycle.
enum Format : int16_t { H8_3D, H20H, H20_MINI, H30_MINI };

constexpr int PACKET_SIZE = 20;
constexpr uint16_t BIND_PACKETS = 10;
constexpr uint32_t BIND_TIME_MS = 18;
constexpr uint8_t H20H_BIND_CHANNEL = 73;
constexpr uint8_t XN297_TX_CRC = 0x0E;

constexpr uint8_t rx_tx_addr[5] = {0xC4, 0x57, 0x09, 0x65, 0x21};
constexpr uint8_t h20h_rx_tx_addr[5] = {0xEE, 0xDD, 0xCC, 0xBB, 0x11};

// The H20H rows fill only two channels; the other two stay 0 and are not reached, since the H20H
// index is 0 or 1.
struct TxRf {
    uint8_t txid[4];
    uint8_t channels[4];
};
constexpr TxRf h20h_tx_rf_map[3] = {
    {{0x83, 0x3C, 0x60, 0x00}, {0x47, 0x3E}},
    {{0x5C, 0x2B, 0x60, 0x00}, {0x4A, 0x3C}},
    {{0x57, 0x07, 0x00, 0x00}, {0x41, 0x48}},
};
constexpr TxRf h20mini_tx_rf_map[4] = {
    {{0xB4, 0xBB, 0x09, 0x00}, {0x3E, 0x45, 0x47, 0x4A}},
    {{0x94, 0x9D, 0x0B, 0x00}, {0x3E, 0x43, 0x49, 0x4A}},
    {{0xD1, 0xD0, 0x00, 0x00}, {0x3F, 0x42, 0x46, 0x4A}},
    {{0xCB, 0xCD, 0x04, 0x00}, {0x41, 0x43, 0x46, 0x4A}},
};

// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},
    {LINK_WRITE, NRF_SETUP_AW, 0x03},
    {LINK_WRITE, NRF_SETUP_RETR, 0x00},
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_WRITE, NRF_DYNPD, 0x00},
    {LINK_WRITE, NRF_FEATURE, 0x01},
    {LINK_ACTIVATE, 0, 0x73},
};
// clang-format on

struct H83dState {
    uint8_t packet[PACKET_SIZE];
    uint8_t txid[4];
    uint8_t rf_channels[4];
    uint8_t rf_chan;
    uint16_t counter;
    uint8_t phase;
    uint16_t packet_period;
    uint8_t tx_power;
    int16_t format;
};
H83dState h8;

bool on(int channel) { return Channels[channel - 1] > 0; }
uint8_t bit(int channel, uint8_t value) { return on(channel) ? value : 0; }

void initialize_txid() {
    const TxRf *row = nullptr;
    switch (h8.format) {
        // Models whose IDs leave the same remainder share a row: ID 7 picks row 1 here and row 3
        // in the mini table.
        case H20H: row = &h20h_tx_rf_map[Model.fixed_id % 3]; break;
        case H20_MINI:
        case H30_MINI: row = &h20mini_tx_rf_map[Model.fixed_id & 3]; break;
        default: break;
    }
    if (row) {
        std::memcpy(h8.txid, row->txid, 4);
        std::memcpy(h8.rf_channels, row->channels, 4);
        return;
    }
    uint32_t s = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    for (int a = 0; a < 4; a++) {
        h8.txid[a] = static_cast<uint8_t>(s >> (24 - 8 * a));
        int nibbles = (h8.txid[a] >> 4) + (h8.txid[a] & 0x0F);
        // Each byte gets its own band of 15 channels, 6-20, 21-35, 36-50 and 51-65, so the four
        // never collide. For a = 1 and 0xA7 the nibbles sum to 17, which gives 15 + 2 + 6 = 23.
        h8.rf_channels[a] = static_cast<uint8_t>(15 * a + nibbles % 15 + 6);
    }
}

// The stick bytes: the packet takes the low byte. The rudder is 0 around its centre, 2..60 to
// the left and 129..188 to the right.
int32_t scale_channel(int ch) {
    int32_t v = Channels[ch];
    switch (ch) {
        case 0:
        case 1: return h8.format == H30_MINI ? SCALE_Linear(v, 187, 67) : SCALE_Linear(v, 67, 187);
        case 2: return SCALE_Linear(v, 0, 255);
        default:
            // Each scale spans the full travel but only half of it is used, so values begin near
            // 128 or near 0 just outside the dead band, which includes ±166 itself.
            if (v > 166) return SCALE_Linear(v, 68, 188);
            if (v < -166) return SCALE_Linear(v, 60, -60);
            return 0;
    }
}

int32_t h20h_scale_channel(int ch) {
    int32_t v = Channels[ch];
    // 127 is the middle of 67..187, so the output does not jump at the edge of the dead band.
    if (ch == 3 && v >= -165 && v <= 165) return 127;
    return SCALE_Linear(v, 67, 187);
}

// Works on the finished stick bytes, so p[9] to p[12] must be filled first. As H30_MINI reverses
// elevator and aileron, its gestures need those two sticks at the opposite ends.
uint8_t gestures(uint8_t thr, uint8_t rud, uint8_t ele, uint8_t ail) {
    if (h8.format == H20H) {
        if (thr <= 69 && rud <= 69 && ele <= 69 && ail <= 69) return 0x10;
        if (thr <= 69 && rud > 184 && ele <= 69 && ail > 184) return 0x20;
        return 0;
    }
    if (thr <= 5 && rud > 166 && ele <= 87 && ail > 166) return 0x20;
    // Left rudder grows from 0 to 60 and right rudder starts at 129, so the upper limit of 60
    // keeps right rudder out.
    if (thr <= 5 && rud > 38 && rud <= 60 && ele <= 87 && ail <= 87) return 0x10;
    return 0;
}

void build_packet(bool bind) {
    uint8_t *p = h8.packet;
    const bool h20h = h8.format == H20H;
    std::memset(p, 0, PACKET_SIZE);
    p[0] = h20h ? 0x14 : 0x13;
    std::memcpy(&p[1], h8.txid, 4);
    p[8] = SCALE_Sum8(h8.txid, 4);
    if (bind) {
        p[7] = 1;
    } else {
        p[5] = h8.rf_chan;
        // H20H counts down from 8 to 1 on each channel: counter 0 gives 8 and 7 gives 1, then with
        // rf_chan at 1 counter 8 gives 16 - 8 = 8 again.
        if (h20h)
            p[6] = static_cast<uint8_t>((h8.rf_chan ? 16 : 8) - h8.counter);
        else
            p[6] = 8;
        p[7] = 3;
        static constexpr int order[4] = {2, 3, 1, 0};  // throttle, rudder, elevator, aileron
        for (int i = 0; i < 4; i++) {
            int32_t v = h20h ? h20h_scale_channel(order[i]) : scale_channel(order[i]);
            p[9 + i] = static_cast<uint8_t>(v);
        }
        p[13] = p[14] = 0x20;
        p[15] = p[16] = h20h ? 0x40 : 0x20;
        // on() and bit() number channels from 1, while Channels[10] below is indexed from 0 and
        // means channel 11.
        p[17] = static_cast<uint8_t>((on(5) ? 0x0C : 0x04) | bit(6, 0x01) | bit(9, 0x10) |
                                     bit(10, 0x20));
        uint8_t b = static_cast<uint8_t>(bit(7, 0x40) | bit(8, 0x80));
        if (Channels[10] < -5000)
            b |= 0x08;
        else if (Channels[10] > 5000)
            b |= 0x04;
        p[18] = static_cast<uint8_t>(b | gestures(p[9], p[10], p[11], p[12]));
    }
    // Covers bytes 9 to 18, so it has to come last; in a bind packet these are all 0.
    p[19] = SCALE_Sum8(&p[9], 10);
}

uint8_t next_channel(bool bind) {
    if (h8.format == H20H) {
        if (bind) return H20H_BIND_CHANNEL;
        uint8_t channel = h8.rf_channels[h8.counter >> 3];
        if (++h8.counter > 15) {
            h8.counter = 0;
            h8.rf_chan = 0;
        } else if (h8.counter > 7) {
            h8.rf_chan = 1;
        }
        return channel;
    }
    // Bind packets stay on the first channel and leave rf_chan at 0 for the first data packet.
    uint8_t channel = bind ? h8.rf_channels[0] : h8.rf_channels[h8.rf_chan++];
    h8.rf_chan &= 3;
    return channel;
}

void send_packet(bool bind) {
    build_packet(bind);
    XNLINK_Send(XN297_TX_CRC, next_channel(bind), h8.packet, PACKET_SIZE);
    XNLINK_UpdatePower(&h8.tx_power);
}

uint16_t h8_3d_callback() {
    XNLINK_BindThenData(&h8.phase, &h8.counter, send_packet);
    return h8.packet_period;
}

void initialize() {
    CLOCK_StopTimer();
    h8.tx_power = static_cast<uint8_t>(Model.tx_power);
    h8.format = Model.protocol_opts[0];
    // An unknown option falls back to H8_3D here, before ID, address and period are chosen by
    // format.
    if (h8.format < H8_3D || h8.format > H30_MINI) h8.format = H8_3D;
    h8.counter = BIND_PACKETS;
    h8.rf_chan = 0;
    initialize_txid();
    const uint8_t *address = h8.format == H20H ? h20h_rx_tx_addr : rx_tx_addr;
    XNLINK_Setup(link_setup, {address, 5, PACKET_SIZE, NRF24L01_1M, h8.tx_power, false});
    h8.phase = XNLINK_START;
    h8.packet_period = h8.format == H8_3D ? 1800 : h8.format == H20H ? 9340 : 3100;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(500, h8_3d_callback);
}
}  // namespace

intptr_t H8_3D_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_H8_3D, cmd);
    }
}
