// GD00X small model aircraft with XN297 receivers, on the NRF24L01: 19 bind packets on channel
// 2 at every start, then data packets over four hop channels, one packet on every 100 µs call.
#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297_link.h"

namespace {

// Sends a stream of 15-byte control packets from a timer callback until stopped. A start stops the
// timer, derives the address and hop list, sets up the radio and arms the bind counter. From then
// on the callback first decides the phase, then builds and sends one packet for that phase.
// Everything is kept in gd, so the timer must not run while gd is being filled.
enum Phase : uint8_t { PHASE_BIND, PHASE_DATA };

constexpr int PACKET_SIZE = 15;
constexpr uint16_t CALL_PERIOD = 100;  // µs
constexpr uint16_t BIND_CALLS = 20;
constexpr uint32_t BIND_TIME_MS = 2;
constexpr uint8_t BIND_CHANNEL = 2;
constexpr uint8_t XN297_TX_CRC = 0x0E;

constexpr uint8_t tx_address[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_WRITE, NRF_RF_CH, BIND_CHANNEL},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_STATUS, 0x70},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
};
// clang-format on

struct Gd00xState {
    uint8_t packet[PACKET_SIZE];
    uint8_t rx_tx_addr[4];
    uint8_t hopping_frequency[4];
    uint8_t hopping_frequency_no;
    uint16_t bind_counter;
    uint8_t phase;
    uint8_t tx_power;
};
Gd00xState gd;

void GD00X_initialize_txid() {
    uint32_t s = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    // Only the low 16 bits of s reach the address, so models that agree in them share address and
    // hop list.
    gd.rx_tx_addr[0] = static_cast<uint8_t>(s);
    gd.rx_tx_addr[1] = static_cast<uint8_t>(s >> 8);
    gd.rx_tx_addr[2] = 0x12;
    gd.rx_tx_addr[3] = 0x13;
    // The two low address bits pick one of four bases, 76 to 79. With 0x06 the base is 0x4E = 78
    // and the hops are 78, 76, 74 and 72.
    uint8_t base = static_cast<uint8_t>((gd.rx_tx_addr[0] & 3) | 0x4C);
    for (int b = 0; b < 4; b++) gd.hopping_frequency[b] = static_cast<uint8_t>(base - 2 * b);
}

// Stores the scaled value low byte first, 1500 as 0xDC 0x05; passing a greater than b reverses the
// direction.
void put_channel(uint8_t *p, int ch, int32_t a, int32_t b) {
    auto v = static_cast<uint16_t>(SCALE_Linear(Channels[ch], a, b));
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void build_packet() {
    uint8_t *p = gd.packet;
    p[0] = gd.phase == PHASE_BIND ? 0xAA : 0x55;
    for (int i = 0; i < 4; i++) p[1 + i] = gd.rx_tx_addr[i];
    put_channel(&p[5], 0, 2000, 1000);  // channel 1 reversed
    put_channel(&p[7], 2, 1000, 2000);  // throttle
    put_channel(&p[9], 0, 1000, 2000);  // channel 1 again
    p[11] = Channels[4] > 0 ? 0x0C : 0x08;
    p[12] = p[13] = p[14] = 0;
}

void GD00X_send_packet() {
    build_packet();
    uint8_t channel = LINK_SAME_CHANNEL;  // bind packets stay on channel 2
    if (gd.phase == PHASE_DATA) {
        channel = gd.hopping_frequency[gd.hopping_frequency_no];
        // The mask wraps 3 to 0. The index moves in the data phase alone, so the first data packet
        // uses entry 0.
        gd.hopping_frequency_no = (gd.hopping_frequency_no + 1) & 3;
    }
    XNLINK_Send(XN297_TX_CRC, channel, gd.packet, PACKET_SIZE);
    XNLINK_UpdatePower(&gd.tx_power);
}

uint16_t GD00X_callback() {
    // The test comes before sending, so the 20th call changes the phase and itself sends the first
    // data packet; both the packet header and the channel choice read the phase.
    if (gd.phase == PHASE_BIND && --gd.bind_counter == 0) {
        PROTOCOL_SetBindState(0);
        gd.phase = PHASE_DATA;
    }
    GD00X_send_packet();
    return CALL_PERIOD;
}

void initialize() {
    CLOCK_StopTimer();
    gd.tx_power = static_cast<uint8_t>(Model.tx_power);
    PROTOCOL_SetBindState(BIND_TIME_MS);
    GD00X_initialize_txid();
    XNLINK_Setup(link_setup, {tx_address, 5, PACKET_SIZE, NRF24L01_250K, gd.tx_power, false});
    gd.hopping_frequency_no = 0;
    gd.bind_counter = BIND_CALLS;
    gd.phase = PHASE_BIND;
    CLOCK_StartTimer(500, GD00X_callback);
}
}  // namespace

intptr_t GD00X_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        // The timer stops first so that no callback uses the radio during the reset.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_GD00X, cmd);
    }
}
