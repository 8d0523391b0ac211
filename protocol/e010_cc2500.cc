// E010 and Phoenix quadcopters from the CC2500: their XN297L receivers' frames (preamble,
// address last byte first, bit-reversed payload, whitening and CRC) are built here and sent as
// raw bytes. Every start binds: 20 bind packets on four fixed channels, then data on the four
// channels of the fixed ID's map entry.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/xn297.h"

namespace {

enum Format : int16_t { FORMAT_E010, FORMAT_PHOENIX };
enum Option { OPT_FORMAT, OPT_FREQ_FINE };
enum Phase : uint8_t { E010_BIND, E010_DATA };

constexpr int PACKET_SIZE = 16;
constexpr uint16_t BIND_PACKETS = 20;
constexpr uint32_t BIND_TIME_MS = 3;
constexpr uint16_t PACKET_PERIOD = 150;
constexpr int ADDR_SIZE = 5;
constexpr int FRAME_SIZE = ADDR_SIZE + PACKET_SIZE + 2;

constexpr uint8_t xn297_preamble[3] = {0x71, 0x0F, 0x55};
constexpr uint8_t e010_address[ADDR_SIZE] = {0x6D, 0x6A, 0x77, 0x77, 0x77};
// In NRF24L01 channel units (1 MHz); the CC2500 takes three times the number.
constexpr uint8_t bind_channels[4] = {0x36, 0x3E, 0x46, 0x2E};

struct TxRfMap {
    uint16_t txid;
    uint8_t channels[4];
};
constexpr TxRfMap e010_tx_rf_map[8] = {
    {0x1C4F, {0x3A, 0x35, 0x4A, 0x45}}, {0x1C90, {0x2E, 0x36, 0x3E, 0x46}},
    {0x3624, {0x32, 0x3E, 0x42, 0x4E}}, {0x407A, {0x2E, 0x3C, 0x3E, 0x4C}},
    {0x3161, {0x2F, 0x3B, 0x3F, 0x4B}}, {0x375D, {0x33, 0x3B, 0x43, 0x4B}},
    {0x4FFD, {0x33, 0x3B, 0x43, 0x4B}}, {0x3C86, {0x34, 0x3E, 0x44, 0x4E}},
};

// Register, value: 2-FSK at 1 Mbit/s raw data, variable length, no CRC of the CC2500's own.
constexpr uint8_t xn297l_init_vals[][2] = {
    {CC2500_REG_PKTCTRL0, 0x01},  // variable packet length, no CRC
    {0x0B, 0x0A},                 // IF frequency
    {0x0C, 0x00},                 // frequency offset
    {0x0D, 0x5C},                 // frequency, high byte
    {0x0E, 0x4E},                 // frequency, middle byte
    {0x0F, 0xC3},                 // frequency, low byte
    {0x10, 0x8D},                 // modem configuration 4: bandwidth
    {0x11, 0x3B},                 // modem configuration 3: data rate
    {0x12, 0x10},                 // modem configuration 2: GFSK, no sync word
    {0x13, 0x23},                 // modem configuration 1: preamble
    {0x14, 0xA4},                 // modem configuration 0: channel spacing
    {0x15, 0x62},                 // deviation
    {0x18, 0x18},                 // main radio state machine 0
    {0x19, 0x1D},                 // frequency offset compensation
    {0x1A, 0x1C},                 // bit synchronisation
    {0x1B, 0xC7},                 // automatic gain control 2
    {0x1C, 0x00},                 // automatic gain control 1
    {0x1D, 0xB0},                 // automatic gain control 0
    {0x21, 0xB6},                 // front end receive configuration
    {0x23, 0xEA},                 // frequency synthesizer calibration 3
    {0x25, 0x00},                 // frequency synthesizer calibration 1
    {0x26, 0x11},                 // frequency synthesizer calibration 0
};

struct E010 {
    uint8_t phase;
    uint16_t counter;
    uint8_t txid[3];
    uint8_t rf_channels[4];
    uint8_t rf_chan;
    uint8_t packet[PACKET_SIZE];
    uint8_t tx_power;
    uint8_t fine;
    uint8_t xn297_addr_len;
    uint8_t xn297_tx_addr[ADDR_SIZE];
};
E010 e010;

int16_t format() { return Model.protocol_opts[OPT_FORMAT]; }
uint8_t fine_option() { return static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_FINE]); }
const TxRfMap &map_entry() { return e010_tx_rf_map[Model.fixed_id & 7]; }

void XN297L_init() {
    CC2500_Reset();
    CC2500_Strobe(CC2500_SIDLE);
    for (const auto &step : xn297l_init_vals) CC2500_WriteReg(step[0], step[1]);
    CC2500_SetTxRxMode(RADIO_TX);
}

void XN297L_SetTXAddr(const uint8_t *addr, uint8_t len) {
    if (len > 5) len = 5;
    if (len < 3) len = 3;
    e010.xn297_addr_len = len;
    std::memcpy(e010.xn297_tx_addr, addr, len);
}

void XN297L_WritePayload(const uint8_t *data, uint8_t n) {
    // The length byte, the preamble, then the XN297 frame.
    uint8_t buf[1 + sizeof xn297_preamble + FRAME_SIZE];
    uint8_t *f = buf + 1 + sizeof xn297_preamble;
    if (n > PACKET_SIZE) n = PACKET_SIZE;
    for (int j = 0; j < ADDR_SIZE; j++) f[j] = e010.xn297_tx_addr[4 - j] ^ xn297_scramble[j];
    for (int j = 0; j < n; j++)
        f[ADDR_SIZE + j] = bit_reverse(data[j]) ^ xn297_scramble[ADDR_SIZE + j];
    int len = ADDR_SIZE + n;
    uint16_t crc = XN297_CRC_INIT;
    for (int j = 0; j < len; j++) crc = crc16_update(crc, f[j], 8);
    crc ^= xn297_crc_xorout_scrambled[ADDR_SIZE - 3 + n];
    f[len++] = static_cast<uint8_t>(crc >> 8);
    f[len++] = static_cast<uint8_t>(crc);
    buf[0] = static_cast<uint8_t>(len + sizeof xn297_preamble);
    std::memcpy(buf + 1, xn297_preamble, sizeof xn297_preamble);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_Strobe(CC2500_SFTX);
    CC2500_WriteRegisterMulti(CC2500_REG_TXFIFO, buf, static_cast<uint8_t>(1 + buf[0]));
    CC2500_Strobe(CC2500_STX);
}

// Sign in bit 7, magnitude 0..127 for 0..100 %.
uint8_t convert_channel(int ch) {
    int32_t v = Channels[ch];
    if (v > 10000) v = 10000;
    if (v < -10000) v = -10000;
    auto magnitude = static_cast<uint8_t>((v < 0 ? -v : v) * 127 / 10000);
    return static_cast<uint8_t>((v < 0 ? 0x80 : 0) | magnitude);
}

bool on(int channel) { return Channels[channel - 1] > 0; }  // 1-based

uint8_t checksum(const uint8_t *p) { return SCALE_Sum8(p, PACKET_SIZE - 1); }

// A trim byte from a stick byte: half its distance from the centre.
uint8_t trim_of(uint8_t stick) {
    if (on(9)) return 0x40;
    return stick & 0x80 ? stick >> 1 : static_cast<uint8_t>((127 - stick) >> 1);
}

void send_packet(bool bind) {
    uint8_t *p = e010.packet;
    uint8_t throttle = convert_channel(2);
    p[0] = throttle & 0x80 ? static_cast<uint8_t>(127 - (throttle & 0x7F))
                           : static_cast<uint8_t>(128 + throttle);
    p[1] = convert_channel(3);
    p[2] = convert_channel(1) ^ 0x80;
    p[3] = convert_channel(0);
    p[4] = 0x40;
    p[5] = trim_of(p[2]);
    p[6] = trim_of(p[3]);
    std::memcpy(&p[7], e010.txid, 3);
    p[10] = static_cast<uint8_t>((on(10) ? 2 : 0) | (on(9) ? 1 : 0));
    const bool phoenix = format() == FORMAT_PHOENIX;
    if (!bind && phoenix) p[10] |= on(5) ? 0xA0 : 0x20;
    p[11] = p[12] = p[13] = 0;
    if (bind) {
        p[14] = 0xC0;
    } else {
        p[14] = static_cast<uint8_t>((on(6) ? 5 : 4) | (on(7) ? 0x08 : 0) | (on(8) ? 0x10 : 0) |
                                     (Channels[4] < 0 ? 0x20 : 0));
        if (phoenix) p[14] &= static_cast<uint8_t>(~(0x20 | 0x04));
    }
    p[15] = checksum(p);

    CC2500_WriteReg(CC2500_REG_CHANNR,
                    static_cast<uint8_t>(3 * e010.rf_channels[e010.rf_chan >> 1]));
    e010.rf_chan = (e010.rf_chan + 1) & 7;
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_Strobe(CC2500_SFTX);
    XN297L_WritePayload(p, PACKET_SIZE);
    if (e010.tx_power != Model.tx_power) {
        e010.tx_power = static_cast<uint8_t>(Model.tx_power);
        CC2500_SetPower(e010.tx_power);
    }
}

uint16_t e010_callback() {
    if (e010.phase == E010_BIND) {
        if (e010.counter) {
            send_packet(true);
            e010.counter--;
        }
        if (e010.counter == 0) {
            std::memcpy(e010.rf_channels, map_entry().channels, 4);
            e010.phase = E010_DATA;
            PROTOCOL_SetBindState(0);
        }
    } else {
        if (fine_option() != e010.fine) {
            e010.fine = fine_option();
            CC2500_WriteReg(CC2500_REG_FSCTRL0, e010.fine);
        }
        send_packet(false);
    }
    return PACKET_PERIOD;
}

void e010_init() {
    XN297L_init();
    CC2500_WriteReg(CC2500_REG_FSCTRL0, e010.fine);
    std::memcpy(e010.rf_channels, bind_channels, 4);
    XN297L_SetTXAddr(e010_address, ADDR_SIZE);
    CC2500_SetPower(e010.tx_power);
}

void initialize() {
    CLOCK_StopTimer();
    e010.tx_power = static_cast<uint8_t>(Model.tx_power);
    e010.fine = fine_option();
    e010.counter = BIND_PACKETS;
    e010.rf_chan = 0;
    uint16_t id = map_entry().txid;
    e010.txid[0] = static_cast<uint8_t>(id);
    e010.txid[1] = static_cast<uint8_t>(id >> 8);
    e010.txid[2] = 0;
    e010_init();
    e010.phase = E010_BIND;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(500, e010_callback);
}
}  // namespace

intptr_t E010_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_E010, cmd);
    }
}
