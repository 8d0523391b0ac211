// CG023 small quadcopters with XN297 receivers, on the NRF24L01: 20 bind packets on a fixed
// address and channel at every start, then 15-byte packets on one channel derived from the
// transmitter ID, in two variants, optionally with trims that follow the sticks.
#include <cstring>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297_link.h"

namespace {

// Sends the sticks and switches as 15-byte packets from a timer callback. CG023_Cmds starts it
// through initialize, which fills the shared state cg from the model, derives the ID and data
// channel, sets up the radio and starts the timer last. On a tick, cg023_callback passes the
// phase, the counter and send_packet to XNLINK_BindThenData, and send_packet rebuilds the packet
// in cg.packet. Format and trim mode are read at start, so changing them takes a restart.
enum Format : int16_t { CG023, YD829 };
enum Option { OPT_FORMAT, OPT_DYN_TRIMS };

constexpr int PACKET_SIZE = 15;
constexpr uint16_t BIND_PACKETS = 20;
constexpr uint8_t BIND_CHANNEL = 45;
constexpr uint8_t XN297_TX_CRC = 0x0E;

constexpr uint8_t rx_tx_addr[5] = {0x26, 0xA8, 0x67, 0x35, 0xCC};

// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_STATUS, 0x70},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},
    {LINK_WRITE, NRF_RF_SETUP, 0x07},
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
    {LINK_READ, NRF_FEATURE, 0},
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_READ, NRF_FEATURE, 0},
    {LINK_WRITE, NRF_DYNPD, 0x00},
    {LINK_WRITE, NRF_FEATURE, 0x00},
};
// clang-format on

struct Cg023State {
    uint8_t packet[PACKET_SIZE];
    uint8_t txid[2];
    uint8_t rf_chan;
    uint16_t counter;
    uint8_t phase;
    uint16_t packet_period;
    uint8_t tx_power;
    int16_t format;
    bool dyn_trims;
};
Cg023State cg;

// Channel numbers count from 1 here, unlike the 0-based index of scale_channel: on(5) reads
// Channels[4]. Exactly zero counts as off.
bool on(int channel) { return Channels[channel - 1] > 0; }
uint8_t bit(int channel, uint8_t value) { return on(channel) ? value : 0; }

// Channels are limited to ±100 % first, so that an over-driven stick never wraps into the far
// end of its byte (throttle at -150 % would otherwise be sent as three-quarter throttle).
uint8_t scale_channel(int ch, int32_t a, int32_t b) {
    return static_cast<uint8_t>(SCALE_Linear(Channels[ch], a, b));
}

void initialize_txid() {
    uint32_t c;
    if (Model.fixed_id) {
        uint8_t id[4];
        for (int i = 0; i < 4; i++) id[i] = static_cast<uint8_t>(Model.fixed_id >> (8 * i));
        c = Crc(id, sizeof id);
    } else {
        // Without a fixed ID, the ID follows the contents of both whole structures.
        c = Crc(&Model, sizeof Model) + Crc(&Transmitter, sizeof Transmitter);
    }
    // Keeps the first byte in 0x80..0xBF, which puts the data channel in 3..66.
    cg.txid[0] = static_cast<uint8_t>((c & 0x3F) | 0x80);
    // Must stay ahead of the channel calculation: 0xAA is 170, and 170 - 125 = 45 is the bind
    // channel, while 0xAB gives 46.
    if (cg.txid[0] == 0xAA) cg.txid[0] = 0xAB;  // 0xAA starts bind packets
    cg.txid[1] = static_cast<uint8_t>(c >> 8);
    cg.rf_chan = static_cast<uint8_t>(cg.txid[0] - 125);
}

void build_packet(bool bind) {
    uint8_t *p = cg.packet;
    p[0] = bind ? 0xAA : 0x55;
    p[1] = cg.txid[0];
    p[2] = cg.txid[1];
    p[3] = p[4] = 0;
    p[5] = scale_channel(2, 0, 255);
    // Two separate ranges meet at centre: full negative to centre sends 60 down to 0, and the
    // positive half sends 128 up to 188, so bit 7 tells the direction.
    p[6] = Channels[3] <= 0 ? scale_channel(3, 60, -60) : scale_channel(3, 68, 188);
    p[7] = scale_channel(1, 187, 67);
    p[8] = scale_channel(0, 67, 187);
    // Mirrors the byte modulo 256: 67 becomes 187, 187 becomes 67, and the centre value 127 stays.
    if (cg.format == YD829) p[8] = static_cast<uint8_t>(-p[8] - 2);
    p[9] = 0x20;
    // The trims cover 16..48 and 96..32, so centred sticks give 0x20 and 0x40, the same values as
    // the fixed trims.
    if (cg.dyn_trims) {
        p[10] = scale_channel(3, 16, 48);
        p[11] = scale_channel(1, 96, 32);
        p[12] = scale_channel(0, 96, 32);
    } else {
        p[10] = 0x20;
        p[11] = p[12] = 0x40;
    }
    // The two variants place the switches in different bits. For CG023, channels 5 and 7 on give
    // 0x50 | 0x08 = 0x58.
    if (cg.format == YD829)
        p[13] = static_cast<uint8_t>((on(6) ? 0x09 : 0x08) | bit(7, 0x80) | bit(8, 0x40) |
                                     bit(9, 0x20));
    else
        p[13] = static_cast<uint8_t>((on(5) ? 0x50 : 0x40) | bit(6, 0x01) | bit(7, 0x08) |
                                     bit(8, 0x04) | bit(9, 0x02));
    p[14] = 0;
}

void send_packet(bool bind) {
    build_packet(bind);
    XNLINK_Send(XN297_TX_CRC, bind ? BIND_CHANNEL : cg.rf_chan, cg.packet, PACKET_SIZE);
    XNLINK_UpdatePower(&cg.tx_power);
}

uint16_t cg023_callback() {
    XNLINK_BindThenData(&cg.phase, &cg.counter, send_packet);
    return cg.packet_period;
}

void initialize() {
    CLOCK_StopTimer();
    cg.tx_power = static_cast<uint8_t>(Model.tx_power);
    // Any option value other than YD829 runs as CG023.
    cg.format = Model.protocol_opts[OPT_FORMAT] == YD829 ? YD829 : CG023;
    cg.dyn_trims = Model.protocol_opts[OPT_DYN_TRIMS] == 1;
    cg.counter = BIND_PACKETS;
    initialize_txid();
    XNLINK_Setup(link_setup, {rx_tx_addr, 5, PACKET_SIZE, NRF24L01_1M, cg.tx_power, false});
    cg.phase = XNLINK_START;
    cg.packet_period = cg.format == YD829 ? 4100 : 8200;
    // 20 packets take 164 ms at 8200 µs and 82 ms at 4100 µs.
    PROTOCOL_SetBindState(static_cast<uint32_t>(cg.packet_period) * BIND_PACKETS / 1000);
    CLOCK_StartTimer(500, cg023_callback);
}
}  // namespace

intptr_t CG023_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        // The check resets the chip, so it stops a running protocol as well.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_CG023, cmd);
    }
}
