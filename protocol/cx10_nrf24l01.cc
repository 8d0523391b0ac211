// CX10 toy quadcopters with XN297 receivers, on the NRF24L01: eight variants of one packet
// layout (four sticks as pulse widths and two flag bytes), a short bind on channel 2 at every
// start (a handshake with the model for "Blue-A"), then one packet per hop over four channels.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "protocol/spi/xn297_link.h"

namespace {

// Drives eight packet variants through one small state machine run by the timer. CX10_Cmds calls
// initialize, which picks packet size, period and first bind phase by format; cx10_callback then
// moves from the start phase through binding to data. Blue-A waits in the handshake phase for the
// model's answer, while the others send a fixed number of bind packets. Bind and data packets
// share build_packet and the buffer cx10.packet, which also receives the answer, so bytes that a
// format does not write keep their earlier contents.
enum Format : int16_t { GREEN, BLUE_A, DM007, Q282, JC3015_1, JC3015_2, MK33041, Q242 };
enum Phase : uint8_t { PHASE_START, PHASE_BIND, PHASE_HANDSHAKE, PHASE_DATA };

constexpr int MAX_PACKET = 21;
constexpr uint16_t PERIOD = 1316;         // µs
constexpr uint16_t BLUE_A_PERIOD = 6000;  // µs
constexpr uint16_t BIND_PACKETS = 4;
constexpr uint8_t BIND_CHANNEL = 2;
constexpr uint8_t XN297_TX_CRC = 0x0E;
constexpr uint8_t XN297_RX_CRC = 0x0F;
constexpr uint8_t STATUS_RX_DR = 0x40;
constexpr uint8_t BOUND = 1;  // byte 9 of the model's answer once it is bound

constexpr uint8_t rx_tx_addr[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_RX_ADDR, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_STATUS, 0x70},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},
    {LINK_PAYLOAD_WIDTH, 0, 0},
    {LINK_WRITE, NRF_RF_CH, BIND_CHANNEL},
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

struct Cx10State {
    // Used for sending and receiving, and kept between packets. For Blue-A, build_packet leaves
    // bytes 5 to 8 alone: they are 0xFF at first, and once an answer has been read they go back
    // out as received.
    uint8_t packet[MAX_PACKET];
    uint8_t packet_size;
    uint16_t packet_period;
    uint8_t phase;
    // The phase entered after PHASE_START: the handshake for Blue-A, otherwise plain binding.
    uint8_t bind_phase;
    uint16_t bind_counter;
    uint8_t tx_power;
    uint8_t current_chan;
    int16_t format;
    uint8_t txid[4];
    uint8_t rf_chans[4];
};
Cx10State cx10;

bool on(int channel) { return Channels[channel - 1] > 0; }
uint8_t bit(int channel, uint8_t value) { return on(channel) ? value : 0; }

// 1000..2000 µs around 1500.
uint16_t convert_channel(int ch) {
    return static_cast<uint16_t>(SCALE_Centred(Channels[ch], 1500, 500));
}
// Mirrors a pulse width around 1500: 1200 becomes 1800.
uint16_t reversed(uint16_t v) { return static_cast<uint16_t>(3000 - v); }

// A toggle of the video bits (5 and 0) of `flags` by channel `ch`.
uint8_t set_video(int32_t value, uint8_t flags) {
    if (value > 0) return (flags & 0x20) ? flags : flags ^ 0x21;
    return (flags & 0x20) ? flags & 1 : flags;
}

void initialize_txid() {
    uint32_t s = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    cx10.txid[0] = static_cast<uint8_t>(s >> 24);
    // Limiting this byte to 0..47 leaves its high half at 0..2, so the fourth derived channel
    // stays in 64..66.
    cx10.txid[1] = static_cast<uint8_t>(((s >> 16) & 0xFF) % 48);
    cx10.txid[2] = static_cast<uint8_t>(s >> 8);
    cx10.txid[3] = static_cast<uint8_t>(s);
    static constexpr uint8_t q282_chans[4] = {70, 72, 74, 76};
    static constexpr uint8_t q242_chans[4] = {72, 74, 76, 78};
    // The format must be set before this runs. These two formats use fixed channels whatever the
    // ID.
    if (cx10.format == Q282) {
        std::memcpy(cx10.rf_chans, q282_chans, 4);
    } else if (cx10.format == Q242) {
        std::memcpy(cx10.rf_chans, q242_chans, 4);
    } else {
        // Each half of a byte picks a channel in its own band: 0x5A gives 10 + 3 = 13 and 5 + 22 =
        // 27.
        cx10.rf_chans[0] = static_cast<uint8_t>((cx10.txid[0] & 0x0F) + 3);
        cx10.rf_chans[1] = static_cast<uint8_t>((cx10.txid[0] >> 4) + 22);
        cx10.rf_chans[2] = static_cast<uint8_t>((cx10.txid[1] & 0x0F) + 45);
        cx10.rf_chans[3] = static_cast<uint8_t>((cx10.txid[1] >> 4) + 64);
    }
}

// Low byte first: 1500 (0x05DC) is stored as DC 05.
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void build_packet(bool bind) {
    uint16_t a = convert_channel(0), e = convert_channel(1), t = convert_channel(2),
             r = convert_channel(3);
    // The variants differ in stick direction; throttle is never reversed.
    switch (cx10.format) {
        case DM007: a = reversed(a), e = reversed(e), r = reversed(r); break;
        case Q282:
        case Q242: a = reversed(a), e = reversed(e); break;
        case JC3015_1:
        case JC3015_2: a = reversed(a), r = reversed(r); break;
        case MK33041: r = reversed(r); break;
        default: e = reversed(e), r = reversed(r); break;  // Green, Blue-A
    }
    uint8_t *p = cx10.packet;
    // Blue-A has four extra bytes after the ID, so its sticks and flags sit four places later.
    const int o = cx10.format == BLUE_A ? 4 : 0;
    p[0] = bind ? 0xAA : 0x55;
    std::memcpy(&p[1], cx10.txid, 4);
    put16(&p[5 + o], a);
    put16(&p[7 + o], e);
    put16(&p[9 + o], t);
    put16(&p[11 + o], r);
    // The high byte of a pulse width up to 2000 is at most 0x07, which leaves bit 4 free for
    // channel 6. put16 has just rewritten the byte, so an old flag cannot linger.
    p[12 + o] = static_cast<uint8_t>(p[12 + o] | bit(6, 0x10));
    p[13 + o] = 0;
    // Three steps from channel 5: 0 when off, 1 up to 4999 (just under half travel), 2 above that.
    if (on(5)) p[13 + o] = Channels[4] > 4999 ? 2 : 1;

    switch (cx10.format) {
        // This is the same byte that just received the channel 5 step (13 + 4). Channel 7 works
        // inverted: its bit is set while the channel is off.
        case BLUE_A: p[17] = static_cast<uint8_t>(p[17] | (on(7) ? 0 : 0x10) | bit(8, 8)); break;
        case DM007:
            p[13] = static_cast<uint8_t>(p[13] | bit(9, 4));
            p[14] = static_cast<uint8_t>(bit(7, 4) | bit(8, 2));
            break;
        case Q282:
        case Q242: {
            static constexpr uint8_t tail[2][6] = {{0x10, 0x10, 0xAA, 0xAA, 0x00, 0x00},
                                                   {0x10, 0x10, 0x00, 0x00, 0x00, 0x00}};
            const bool q282 = cx10.format == Q282;
            // Overwrites the channel 5 step stored above; for these formats channel 5 goes into
            // bit 6 of byte 14 instead.
            p[13] = static_cast<uint8_t>((q282 ? 0x03 : 0x02) | bit(10, 0x80));
            uint8_t flags = static_cast<uint8_t>(bit(6, 0x80) | bit(5, 0x40) | bit(9, 8) |
                                                 bit(11, 4) | bit(12, 2));
            if (q282) {
                flags = static_cast<uint8_t>(flags | bit(7, 0x10));
                // No earlier flag uses bits 0 or 5, so channel 8 adds 0x21 when on and nothing
                // when off.
                flags = static_cast<uint8_t>(flags | set_video(Channels[7], flags & 0x21));
            } else {
                flags = static_cast<uint8_t>(flags | bit(7, 1) | bit(8, 0x10));
            }
            p[14] = flags;
            std::memcpy(&p[15], tail[q282 ? 0 : 1], 6);
            break;
        }
        case JC3015_1: p[14] = static_cast<uint8_t>(bit(7, 8) | bit(8, 0x10)); break;
        case JC3015_2:
            p[14] = bit(7, 8);
            // Gives channel 6 a third position: from just above 0 to 5000 it sets bit 4 of byte
            // 12, and beyond that the bit moves to byte 14.
            if (Channels[5] > 5000) {
                p[12] = static_cast<uint8_t>(p[12] & ~0x10);
                p[14] = static_cast<uint8_t>(p[14] | 0x10);
            }
            break;
        case MK33041:
            p[13] = static_cast<uint8_t>(p[13] | bit(7, 0x80) | bit(10, 4));
            p[14] = static_cast<uint8_t>(bit(8, 1) | bit(9, 0x20));
            break;
        default: break;  // Green: byte 14 carries nothing
    }
}

void send_packet(bool bind) {
    build_packet(bind);
    uint8_t channel = BIND_CHANNEL;
    // Bind packets stay on the bind channel and leave the hop position alone, so data starts at
    // the first hop channel.
    if (!bind) {
        channel = cx10.rf_chans[cx10.current_chan];
        cx10.current_chan = (cx10.current_chan + 1) & 3;
    }
    XNLINK_Send(XN297_TX_CRC, channel, cx10.packet, cx10.packet_size);
    XNLINK_UpdatePower(&cx10.tx_power);
}

// "Blue-A": a bind packet, then listening until the model answers that it is bound.
void handshake() {
    // Checks for the answer to the previous tick's bind packet before sending another.
    if (NRF24L01_ReadReg(NRF_STATUS) & STATUS_RX_DR) {
        XN297_ReadPayload(cx10.packet, cx10.packet_size);
        NRF24L01_SetTxRxMode(RADIO_IDLE);
        NRF24L01_SetTxRxMode(RADIO_TX);
        // For Blue-A bind_counter is 0, so the next tick passes straight through PHASE_BIND to
        // data. Any other answer leaves the phase alone, and the next tick sends a new bind packet
        // unless more data has arrived.
        if (cx10.packet[9] == BOUND) cx10.phase = PHASE_BIND;
        return;
    }
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    NRF24L01_SetTxRxMode(RADIO_TX);
    send_packet(true);
    // Gives the packet time to go out before the radio leaves transmit mode; the rest of the 6000
    // µs period is spent listening.
    _usleep(300);
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    NRF24L01_FlushRx();
    NRF24L01_SetTxRxMode(RADIO_RX);
    // Sending uses a different XN297 configuration, so the receive one is set again after each
    // bind packet.
    XN297_Configure(XN297_RX_CRC);
}

uint16_t cx10_callback() {
    switch (cx10.phase) {
        // The first tick sends nothing, which leaves one full period before binding.
        case PHASE_START: cx10.phase = cx10.bind_phase; break;
        case PHASE_BIND:
            // Tested before sending, so four bind packets go out on four ticks and the fifth only
            // switches to data.
            if (cx10.bind_counter == 0) {
                cx10.phase = PHASE_DATA;
                PROTOCOL_SetBindState(0);
            } else {
                send_packet(true);
                cx10.bind_counter--;
            }
            break;
        case PHASE_HANDSHAKE: handshake(); break;
        default: send_packet(false); break;
    }
    return cx10.packet_period;
}

void initialize() {
    CLOCK_StopTimer();
    cx10.tx_power = static_cast<uint8_t>(Model.tx_power);
    cx10.format = Model.protocol_opts[0];
    // Removes leftovers of an earlier run. Green depends on it, because build_packet never writes
    // its byte 14.
    std::memset(cx10.packet, 0, sizeof cx10.packet);
    cx10.current_chan = 0;
    if (cx10.format == BLUE_A) {
        cx10.packet_size = 19;
        cx10.packet_period = BLUE_A_PERIOD;
        cx10.bind_phase = PHASE_HANDSHAKE;
        cx10.bind_counter = 0;
        // Must follow the clearing above, which would otherwise erase these four bytes.
        std::memset(&cx10.packet[5], 0xFF, 4);
        // The handshake has no fixed length, so no real duration is given; the callback clears the
        // state once the model has answered.
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        // The two long formats need 21 bytes for the six-byte tail at byte 15. The size must be
        // known before XNLINK_Setup, which receives it.
        cx10.packet_size = cx10.format == Q282 || cx10.format == Q242 ? 21 : 15;
        cx10.packet_period = PERIOD;
        cx10.bind_phase = PHASE_BIND;
        cx10.bind_counter = BIND_PACKETS;
        // About the four bind packets: 1316 µs × 4.36 = 5.7 ms.
        PROTOCOL_SetBindState(static_cast<uint32_t>(cx10.packet_period * 4.36 / 1000));
    }
    initialize_txid();
    XNLINK_Setup(link_setup, {rx_tx_addr, 5, cx10.packet_size, NRF24L01_1M, cx10.tx_power, false});
    cx10.phase = PHASE_START;
    CLOCK_StartTimer(500, cx10_callback);
}
}  // namespace

intptr_t CX10_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        // Start and bind are the same here, since each start binds again.
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_CX10, cmd);
    }
}
