// MJXq toy quadcopters on the NRF24L01: seven variants of one 16-byte packet (sticks as sign
// and magnitude, two trims, the ID, two flag bytes, a sum), five over the XN297 framing and two
// as plain NRF24L01 packets; 20 bind packets at every start, then the variant's data channels,
// for some variants from built-in tables selected by the model's fixed ID.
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

// The order is that of the "Format" texts in mjxq_opts, because the model stores the position of
// the chosen text.
enum Format : int16_t { WLH08, X600, X800, H26D, H26WH, E010, PHOENIX };

constexpr int PACKET_SIZE = 16;
constexpr uint16_t CALL_PERIOD = 150;  // µs
// 20 packets at 150 µs take 3 ms, the bind time reported below; change the three constants
// together.
constexpr uint16_t BIND_PACKETS = 20;
constexpr uint32_t BIND_TIME_MS = 3;
constexpr uint8_t XN297_TX_CRC = 0x0E;

// An ID and the hop channels that go with it. For X600, X800, E010 and PHOENIX both must come from
// the same entry.
struct TxRf {
    uint8_t txid[3];
    uint8_t channels[4];
};
constexpr TxRf mjx_tx_rf_map[3] = {
    {{0xF8, 0x4F, 0x1C}, {0x0A, 0x46, 0x3A, 0x42}},
    {{0xC8, 0x6E, 0x02}, {0x0A, 0x3C, 0x36, 0x3F}},
    {{0x48, 0x6A, 0x40}, {0x0A, 0x43, 0x36, 0x3F}},
};
// Chosen by the low three bits of the fixed ID, so models whose fixed IDs differ by 8 share an
// entry.
constexpr TxRf e010_tx_rf_map[8] = {
    {{0x4F, 0x1C, 0x00}, {0x3A, 0x35, 0x4A, 0x45}}, {{0x90, 0x1C, 0x00}, {0x2E, 0x36, 0x3E, 0x46}},
    {{0x24, 0x36, 0x00}, {0x32, 0x3E, 0x42, 0x4E}}, {{0x7A, 0x40, 0x00}, {0x2E, 0x3C, 0x3E, 0x4C}},
    {{0x61, 0x31, 0x00}, {0x2F, 0x3B, 0x3F, 0x4B}}, {{0x5D, 0x37, 0x00}, {0x33, 0x3B, 0x43, 0x4B}},
    {{0xFD, 0x4F, 0x00}, {0x33, 0x3B, 0x43, 0x4B}}, {{0x86, 0x3C, 0x00}, {0x34, 0x3E, 0x44, 0x4E}},
};
// One ID for every H26WH model; the fixed ID has no influence there.
constexpr uint8_t h26wh_txid[3] = {0xA4, 0x03, 0x00};
constexpr uint8_t h26d_channels[4] = {0x32, 0x3E, 0x42, 0x4E};
constexpr uint8_t h26wh_channels[4] = {0x47, 0x42, 0x37, 0x32};
constexpr uint8_t wlh08_bind_channels[4] = {0x12, 0x22, 0x32, 0x42};
constexpr uint8_t x600_bind_channels[4] = {0x0A, 0x35, 0x42, 0x3D};
constexpr uint8_t other_bind_channels[4] = {0x36, 0x3E, 0x46, 0x2E};
constexpr uint8_t x600_address[5] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
constexpr uint8_t other_address[5] = {0x6D, 0x6A, 0x77, 0x77, 0x77};

// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_STATUS, 0x70},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},
    {LINK_WRITE, NRF_SETUP_RETR, 0x00},
    {LINK_PAYLOAD_WIDTH, 0, 0},
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_WRITE, NRF_DYNPD, 0x00},
    {LINK_WRITE, NRF_FEATURE, 0x00},
    {LINK_ACTIVATE, 0, 0x73},
};
// clang-format on

struct MjxqState {
    uint8_t packet[PACKET_SIZE];
    uint16_t counter;
    uint8_t phase;
    uint8_t tx_power;
    // Runs 0..7; the upper two bits pick one of the four channels.
    uint8_t rf_chan;
    int16_t format;
    uint8_t txid[3];
    uint8_t rf_channels[4];
    uint8_t count;
};
MjxqState mjx;

// These helpers count channels from 1, while convert_channel and pan_tilt_value index Channels
// from 0. A channel at exactly 0 is neither on nor negative.
bool on(int channel) { return Channels[channel - 1] > 0; }
bool negative(int channel) { return Channels[channel - 1] < 0; }
uint8_t bit(int channel, uint8_t value) { return on(channel) ? value : 0; }
bool plain() { return mjx.format == H26D || mjx.format == H26WH; }

// Sign in bit 7, magnitude 0..127.
uint8_t convert_channel(int ch) {
    // Half deflection gives 63 (0x3F) upward and 0xBF downward, since the division truncates.
    int32_t v = SCALE_Limit(Channels[ch]);
    uint8_t magnitude = static_cast<uint8_t>((v < 0 ? -v : v) * 127 / SCALE_FULL);
    return static_cast<uint8_t>((v < 0 ? 0x80 : 0) | magnitude);
}

const TxRf &mjx_entry() { return mjx_tx_rf_map[Model.fixed_id % 3]; }
const TxRf &e010_entry() { return e010_tx_rf_map[Model.fixed_id & 7]; }

// Needs mjx.format to be settled. WLH08 is the only format whose ID is derived from the fixed ID;
// its first byte keeps the low three bits clear.
void initialize_txid() {
    uint32_t s = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    switch (mjx.format) {
        case WLH08:
            mjx.txid[0] = static_cast<uint8_t>((s >> 16) & 0xF8);
            mjx.txid[1] = static_cast<uint8_t>(s >> 8);
            mjx.txid[2] = static_cast<uint8_t>(s);
            break;
        case H26WH: std::memcpy(mjx.txid, h26wh_txid, 3); break;
        case E010:
        case PHOENIX: std::memcpy(mjx.txid, e010_entry().txid, 3); break;
        default: std::memcpy(mjx.txid, mjx_entry().txid, 3); break;  // X600, X800, H26D
    }
}

// Loads the bind channels and sets up the radio with the address, bit rate and framing of the
// format. Power and format must be set before.
void mjxq_init() {
    bool x600 = mjx.format == X600 || mjx.format == X800;
    const uint8_t *bind = mjx.format == WLH08 ? wlh08_bind_channels
                          : x600              ? x600_bind_channels
                                              : other_bind_channels;
    std::memcpy(mjx.rf_channels, bind, 4);
    uint8_t bitrate = mjx.format == E010 || mjx.format == PHOENIX ? NRF24L01_250K : NRF24L01_1M;
    XNLINK_Setup(link_setup, {x600 ? x600_address : other_address, 5, PACKET_SIZE, bitrate,
                              mjx.tx_power, plain()});
}

// The data channels, once the bind is over.
void mjxq_init2() {
    switch (mjx.format) {
        // WLH08 stays on its bind channels for data.
        case WLH08: break;
        case X600:
        case X800: std::memcpy(mjx.rf_channels, mjx_entry().channels, 4); break;
        case H26D: std::memcpy(mjx.rf_channels, h26d_channels, 4); break;
        case H26WH: std::memcpy(mjx.rf_channels, h26wh_channels, 4); break;
        default: std::memcpy(mjx.rf_channels, e010_entry().channels, 4); break;
    }
}

// Held pan and tilt switches pulse: 16 packets with their bit, 16 without.
uint8_t pan_tilt_value() {
    // Counts on every call, so it must be called once per packet. Bit 4 is set for counts 16..31,
    // 48..63 and so on, a cycle of 32 packets or 4.8 ms; the wrap at 256 falls on a cycle
    // boundary.
    mjx.count++;
    uint8_t r = 0;
    if (!(mjx.count & 0x10)) return r;
    int32_t pan = SCALE_Limit(Channels[10]), tilt = SCALE_Limit(Channels[11]);
    // Pan and tilt use separate bits, so both can be held at once. Up to half deflection either
    // way counts as released.
    if (pan > 5000 || pan < -5000) r = pan < 0 ? 8 : 4;
    if (tilt > 5000 || tilt < -5000) r = static_cast<uint8_t>(r + (tilt < 0 ? 0x20 : 0x10));
    return r;
}

// The trim bytes follow their stick byte.
uint8_t trim(uint8_t stick) {
    if (on(9)) return 0x40;
    // Runs steadily across both signs: 0x7F gives 0, 0x00 gives 63, 0x80 gives 64 and 0xFF gives
    // 127. With channel 9 on, the trim is fixed at 0x40.
    return static_cast<uint8_t>(stick & 0x80 ? stick >> 1 : (127 - stick) >> 1);
}

void build_packet(bool bind) {
    uint8_t *p = mjx.packet;
    uint8_t throttle = convert_channel(2);
    uint8_t magnitude = throttle & 0x7F;
    // Throttle is the one stick sent as a plain 0..255 value: full down is 0, centre 128, full up
    // 255.
    p[0] = static_cast<uint8_t>(throttle & 0x80 ? 127 - magnitude : 128 + magnitude);
    p[1] = convert_channel(3);
    // This axis is sent with its sign reversed, and its trim below is taken from the reversed
    // byte.
    p[2] = convert_channel(1) ^ 0x80;
    p[3] = convert_channel(0);
    p[4] = 0x40;
    p[5] = trim(p[2]);
    p[6] = trim(p[3]);
    std::memcpy(&p[7], mjx.txid, 3);

    const uint8_t switches = static_cast<uint8_t>(bit(10, 2) | bit(9, 1));
    // Shared starting value for byte 14; the formats below keep it, mask bits out of it or build
    // their own.
    const uint8_t common =
        static_cast<uint8_t>((on(6) ? 5 : 4) | bit(7, 8) | bit(8, 0x10) | (negative(5) ? 0x20 : 0));
    uint8_t flags10 = switches, flags14 = common;
    switch (mjx.format) {
        case PHOENIX:
            if (!bind) flags10 = static_cast<uint8_t>(flags10 | (on(5) ? 0xA0 : 0x20));
            flags14 = common & ~0x24;
            break;
        // The pulse bits (4, 8, 0x10, 0x20) never meet the switch bits 1 and 2, so the addition
        // acts as an OR.
        case H26D: flags10 = static_cast<uint8_t>(pan_tilt_value() + switches); break;
        case H26WH:
            flags10 = static_cast<uint8_t>(pan_tilt_value() + switches);
            if (!bind) flags10 |= 0x40;
            flags14 = static_cast<uint8_t>((common & ~0x24) | bit(5, 2));
            break;
        case X600:
            flags10 = negative(5) ? 2 : 0;
            flags14 = static_cast<uint8_t>((on(6) ? 6 : 2) | bit(11, 0x10) | bit(9, 0x20));
            break;
        case X800:
            flags10 = static_cast<uint8_t>((negative(5) ? 0x12 : 0x10) | bit(11, 1));
            flags14 = static_cast<uint8_t>((on(6) ? 6 : 2) | bit(7, 8) | bit(8, 0x10));
            break;
        default: break;  // WLH08, E010
    }
    p[10] = flags10;
    p[11] = mjx.format == X600 ? bit(10, 1) : 0;
    p[12] = p[13] = 0;
    // While binding, every format sends 0xC0 here, whatever the switches say.
    p[14] = bind ? 0xC0 : flags14;
    // Covers all the bytes before it, so nothing in the packet may change after this.
    p[15] = SCALE_Sum8(p, 15);
}

void send_packet(bool bind) {
    build_packet(bind);
    uint8_t channel = mjx.rf_channels[mjx.rf_chan >> 1];
    mjx.rf_chan = (mjx.rf_chan + 1) & 7;  // two packets on each channel
    if (plain())
        XNLINK_SendPlain(channel, mjx.packet, PACKET_SIZE);
    else
        XNLINK_Send(XN297_TX_CRC, channel, mjx.packet, PACKET_SIZE);
    XNLINK_UpdatePower(&mjx.tx_power);
}

uint16_t mjxq_callback() {
    // The channel table is replaced only when the link helper returns true; until then send_packet
    // hops over the bind channels.
    if (XNLINK_BindThenData(&mjx.phase, &mjx.counter, send_packet)) mjxq_init2();
    return CALL_PERIOD;
}

void initialize() {
    CLOCK_StopTimer();
    mjx.tx_power = static_cast<uint8_t>(Model.tx_power);
    mjx.format = Model.protocol_opts[0];
    // An option value outside the list falls back to WLH08. This has to come before the ID and
    // radio setup, which both choose by format.
    if (mjx.format < WLH08 || mjx.format > PHOENIX) mjx.format = WLH08;
    mjx.counter = BIND_PACKETS;
    mjx.rf_chan = mjx.count = 0;
    initialize_txid();
    mjxq_init();
    mjx.phase = XNLINK_START;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(500, mjxq_callback);
}
}  // namespace

intptr_t MJXq_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_MJXQ, cmd);
    }
}
