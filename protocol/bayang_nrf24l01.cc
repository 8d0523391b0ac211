// Bayang toy quadcopters with XN297 receivers, on the NRF24L01: a bind on a fixed address at
// every start, then 15-byte packets hopping over four channels, in five receiver variants, and
// optional telemetry (voltages, signal counters) received between packets.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "protocol/spi/xn297_link.h"

namespace {

enum Format : int16_t { REGULAR, X16_AH, IRDRONE, DHD_D4, H8S_3D };
enum Phase : uint8_t { PHASE_START, PHASE_BIND, PHASE_DATA };
enum Option { OPT_TELEMETRY, OPT_FORMAT, OPT_ANALOG_AUX };

constexpr int PACKET_SIZE = 15;
constexpr uint16_t CALL_PERIOD = 450;  // µs
// Calls, not packets: with one packet in four calls, the 1st, 5th and 9th send, so a bind is three
// packets in about 4.5 ms.
constexpr uint16_t BIND_CALLS = 10;
constexpr uint32_t BIND_TIME_MS = 4;
constexpr uint16_t TELEMETRY_WINDOW = 1000;  // calls between counter reports
constexpr int32_t TELEMETRY_VOLT_START = 888;

constexpr uint8_t STATUS_RX_DR = 0x40;
constexpr uint8_t CONFIG_LISTEN = 0x03;  // powered, receiving, the chip's own CRC off
constexpr uint8_t XN297_TX_CRC = 0x0E;
constexpr uint8_t TELEMETRY_TYPE = 0x85;

constexpr uint8_t bind_address[5] = {0, 0, 0, 0, 0};

// The radio set-up. The XN297 CRC is switched on before the first bind frame goes out.
// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_EN_AA, 0x00},       // no auto-acknowledge
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},   // pipe 0
    {LINK_PAYLOAD_WIDTH, 0, 0},
    {LINK_WRITE, NRF_SETUP_RETR, 0x00},  // no retransmit
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_WRITE, NRF_DYNPD, 0x00},
    {LINK_WRITE, NRF_FEATURE, 0x01},     // EN_DYN_ACK
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_TX_MODE, 0, 0},
    {LINK_CONFIGURE, 0, XN297_TX_CRC},
};
// clang-format on

struct BayangState {
    // Shared by both directions: check_rx reads received frames into it, and build_packet fills
    // all 15 bytes again before a send.
    uint8_t packet[PACKET_SIZE];
    uint8_t phase;
    uint16_t counter;
    uint8_t bay_count;
    bool telemetry;
    bool analogaux;
    int16_t format;
    uint8_t tx_power;
    uint8_t txid[3];
    uint8_t rx_tx_addr[5];
    uint8_t rf_channels[4];
    uint8_t rf_chan;
    uint8_t bind_chan;
    uint16_t telemetry_count;
    uint16_t last_telemetry_count;
    uint16_t loopcount;
};
BayangState bay;

// Channel numbers here and in scale count from 1, while the array counts from 0.
bool on(int channel) { return Channels[channel - 1] > 0; }
int32_t scale(int channel, int32_t low, int32_t high) {
    return SCALE_Linear(Channels[channel - 1], low, high);
}

void initialize_txid() {
    uint32_t s = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    bay.txid[0] = static_cast<uint8_t>(s >> 8);
    bay.txid[1] = static_cast<uint8_t>(s >> 16);
    bay.txid[2] = static_cast<uint8_t>(s >> 24);
    bay.rx_tx_addr[0] = static_cast<uint8_t>(s);
    s = ID_Step(&s, 4);
    for (int i = 0; i < 4; i++) bay.rx_tx_addr[1 + i] = static_cast<uint8_t>(s >> (8 * i));
    s = ID_Step(&s, 4);
    // Depends on bay.format, which initialize must set first. The DHD_D4 variant gets 1, 3, 5 or
    // 7, the others 0.
    bay.rf_channels[0] = bay.format == DHD_D4 ? (bay.txid[2] & 6) | 1 : 0;
    // Lies between 0x10 and 0x2F. The next two channels are each 0x20 higher, so the three cannot
    // coincide and the last is at most 0x6F.
    bay.rf_channels[1] = static_cast<uint8_t>((s & 0x1F) + 0x10);
    bay.rf_channels[2] = static_cast<uint8_t>(bay.rf_channels[1] + 0x20);
    bay.rf_channels[3] = static_cast<uint8_t>(bay.rf_channels[2] + 0x20);
}

// A stick value 0..1023 in two bytes: its upper six bits shifted up beside its top two bits,
// then its low byte.
void put_stick(uint8_t *p, int32_t v) {
    // For 300 (0x12C), 300 >> 4 is 18, shifted up to 72, and the top bits add 1, which gives 0x49
    // followed by 0x2C.
    p[0] = static_cast<uint8_t>((((v >> 4) & 0x3F) << 2) | (v >> 8));
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

// Bytes 12 and 13 of every packet, 10 and 11 of a bind packet: fixed by the receiver variant.
void put_variant_bytes(bool bind) {
    uint8_t *p = bay.packet;
    // These derived values stand unless the variant replaces them. Data packets skip b10 and b11,
    // because bytes 10 and 11 already carry channel 4.
    uint8_t b10 = bay.txid[0], b11 = bay.txid[1], b12 = bay.txid[2], b13 = 0x0A;
    switch (bay.format) {
        case X16_AH: b10 = b11 = b12 = b13 = 0; break;
        case IRDRONE: b10 = 0x30, b11 = 0x01, b12 = 0xE0, b13 = 0x2E; break;
        case DHD_D4: b10 = 0xC8, b11 = 0x99, b12 = 0x37, b13 = 0xED; break;
        case H8S_3D: b13 = 0x34; break;
        default:  // regular
            if (bay.analogaux) b13 = static_cast<uint8_t>(scale(14, 0, 255));
            break;
    }
    if (bind) p[10] = b10, p[11] = b11;
    p[12] = b12;
    p[13] = b13;
}

void build_packet(bool bind) {
    uint8_t *p = bay.packet;
    if (bind) {
        // The first byte tells which of telemetry and analog channels are in use. The rest hands
        // over the address and the four channels that the data packets will use.
        if (bay.telemetry)
            p[0] = bay.analogaux ? 0xA1 : 0xA3;
        else
            p[0] = bay.analogaux ? 0xA2 : 0xA4;
        std::memcpy(&p[1], bay.rx_tx_addr, 5);
        std::memcpy(&p[6], bay.rf_channels, 4);
    } else {
        p[0] = bay.format == X16_AH || bay.format == IRDRONE ? 0xA6 : 0xA5;
        p[1] = bay.analogaux ? static_cast<uint8_t>(scale(13, 0, 255)) : 0xFA;
        p[2] = static_cast<uint8_t>((on(6) ? 0x08 : 0) | (on(9) ? 0x02 : 0) | (on(10) ? 0x01 : 0) |
                                    (on(8) ? 0x10 : 0) | (on(7) ? 0x20 : 0));
        p[3] = static_cast<uint8_t>((on(5) ? 0x80 : 0) | (on(11) ? 0x20 : 0) | (on(12) ? 0x04 : 0));
        put_stick(&p[4], scale(1, 1023, 0));
        put_stick(&p[6], scale(2, 0, 1023));
        int32_t t = scale(3, 0, 1023);
        // Unlike the other sticks, the top two bits are added to a fixed 0x7C: 1023 gives 0x7F and
        // 0xFF, 0 gives 0x7C and 0x00.
        p[8] = static_cast<uint8_t>((t >> 8) + 0x7C);
        p[9] = static_cast<uint8_t>(t & 0xFF);
        put_stick(&p[10], scale(4, 1023, 0));
    }
    put_variant_bytes(bind);
    // Sums the 14 bytes before it, so it must come after the variant bytes are in place.
    p[14] = SCALE_Sum8(p, 14);
}

void send_packet(bool bind) {
    build_packet(bind);
    uint8_t channel = bay.bind_chan;
    if (!bind) {
        // Data packets take the four channels in turn, while bind packets stay on bind_chan.
        channel = bay.rf_channels[bay.rf_chan];
        bay.rf_chan = (bay.rf_chan + 1) % 4;
    }
    XNLINK_Send(0, channel, bay.packet, PACKET_SIZE);
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    NRF24L01_SetTxRxMode(RADIO_TX);
    XN297_Configure(XN297_TX_CRC);
    // With telemetry the radio is left listening after a packet, so that the check_rx calls before
    // the next one can find an answer.
    if (bay.telemetry) NRF24L01_WriteReg(NRF_CONFIG, CONFIG_LISTEN);
    XNLINK_UpdatePower(&bay.tx_power);
}

void check_rx() {
    if (!(NRF24L01_ReadReg(NRF_STATUS) & STATUS_RX_DR)) return;
    uint8_t *p = bay.packet;
    XN297_ReadPayload(p, PACKET_SIZE);
    // The chip clears its status flags when ones are written to them. Together with the flush this
    // keeps the next call from taking the same frame again.
    NRF24L01_WriteReg(NRF_STATUS, 0xFF);
    NRF24L01_FlushRx();
    if (p[0] != TELEMETRY_TYPE || p[14] != SCALE_Sum8(p, 14)) return;
    // Eleven bits, the upper three from the low bits of the first byte: 0x0B and 0x78 give 3 * 256
    // + 120 = 888. Bit 3 of that first byte is the separate flag read below.
    TELEMETRY_SetValue(TLM_DSM_VOLT1, ((p[3] & 7) << 8) | p[4]);
    TELEMETRY_SetValue(TLM_DSM_VOLT2, ((p[5] & 7) << 8) | p[6]);
    TELEMETRY_SetValue(TLM_DSM_HOLDS, p[7] * 2);
    TELEMETRY_SetValue(TLM_DSM_FADES_L, (p[3] & 0x08) ? 100 : 0);
    static constexpr unsigned counter_value[4] = {TLM_DSM_FADES_A, TLM_DSM_FADES_B, TLM_DSM_FADES_R,
                                                  0};
    // The top two bits choose the counter and the other 14 are its value: 0x45 and 0x10 choose
    // entry 1 with 5 * 256 + 16 = 1296.
    TELEMETRY_SetValue(counter_value[p[8] >> 6], ((p[8] & 0x3F) << 8) | p[9]);
    bay.telemetry_count++;
}

// Packets received per window of calls; marked fresh only when the count fell.
void report_telemetry_count() {
    // The count is reported on the 1001st call, about every 0.45 s, and then starts again from 0.
    if (++bay.loopcount <= TELEMETRY_WINDOW) return;
    bay.loopcount = 0;
    Telemetry.value[TLM_DSM_LOSS] = bay.telemetry_count;
    if (bay.telemetry_count < bay.last_telemetry_count) TELEMETRY_SetUpdated(TLM_DSM_LOSS);
    bay.last_telemetry_count = bay.telemetry_count;
    bay.telemetry_count = 0;
}

uint16_t bay_callback() {
    switch (bay.phase) {
        case PHASE_START: bay.phase = PHASE_BIND; break;
        case PHASE_BIND:
            if (bay.bay_count == 0) send_packet(true);
            bay.bay_count = (bay.bay_count + 1) & 3;
            // The tenth call ends the bind and moves both addresses from the bind address to the
            // model's own. bay_count is 2 by then, so data starts on the third call without
            // telemetry and on the fourth with it.
            if (--bay.counter == 0) {
                XN297_SetTXAddr(bay.rx_tx_addr, 5);
                XN297_SetRXAddr(bay.rx_tx_addr, 5);
                bay.phase = PHASE_DATA;
                PROTOCOL_SetBindState(0);
            }
            break;
        default:
            if (!bay.telemetry) {
                // Sends on every second call, a packet each 900 µs.
                if (bay.bay_count == 0) send_packet(false);
                bay.bay_count = (bay.bay_count + 1) & 1;
                break;
            }
            report_telemetry_count();
            // One call sends and the next four listen, so packets are 2250 µs apart with
            // telemetry.
            if (bay.bay_count == 0)
                send_packet(false);
            else
                check_rx();
            bay.bay_count = (bay.bay_count + 1) % 5;
            break;
    }
    return CALL_PERIOD;
}

void initialize() {
    // The callback works on the same bay state, so it must be stopped before the fields are set up
    // again.
    CLOCK_StopTimer();
    bay.tx_power = static_cast<uint8_t>(Model.tx_power);
    bay.counter = BIND_CALLS;
    bay.telemetry_count = bay.last_telemetry_count = 0;
    bay.telemetry = Model.protocol_opts[OPT_TELEMETRY] == 1;
    bay.analogaux = Model.protocol_opts[OPT_ANALOG_AUX] == 1;
    bay.format = Model.protocol_opts[OPT_FORMAT];
    if (bay.telemetry) {
        Telemetry.value[TLM_DSM_VOLT1] = TELEMETRY_VOLT_START;
        Telemetry.value[TLM_DSM_VOLT2] = TELEMETRY_VOLT_START;
    }
    initialize_txid();
    bay.bind_chan = bay.format == X16_AH || bay.format == IRDRONE ? 10 : 0;
    XNLINK_Setup(link_setup, {bind_address, 5, PACKET_SIZE, NRF24L01_1M, bay.tx_power, false});
    bay.phase = PHASE_START;
    bay.bay_count = bay.rf_chan = 0;
    bay.loopcount = 0;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    // Started last, when the state and the radio are ready. The first call merely enters the bind
    // phase, and the first packet follows one period later.
    CLOCK_StartTimer(500, bay_callback);
}
}  // namespace

intptr_t Bayang_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        // The timer is stopped before the chip is reset, so the callback cannot use the radio
        // meanwhile. The answer is 1 if the reset succeeds, else -1.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_BAYANG, cmd);
    }
}
