// QARO, the native protocol of the transmitter's own receivers, on the CYRF6936: up to 12
// channels in groups of four, three hop channels chosen by a survey, failsafe beacons, and
// telemetry received between packets.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/cyrf6936_link.h"

namespace {

// Data packets run from state 3 to 11 and the beacon is state 12, after which the count restarts
// at 3, so one packet in ten is a beacon. QST_BIND and QST_BIND_DATA alternate until bind_counter
// runs out, and QST_BOUND then waits for the last bind packet to finish.
enum PacketState : uint32_t {
    QST_BIND = 0,
    QST_BIND_DATA = 1,
    QST_BOUND = 2,
    QST_DATA = 3,  // 3..11
    QST_BEACON = 12,
};

// TELEM_OFF selects the transmit-only callback. The other two share the telemetry callback and
// differ only in how coordinate() scales a GPS position.
enum TelemetryOption : int16_t { TELEM_ON = 0, TELEM_X350 = 1, TELEM_OFF = 2 };

constexpr int PACKET_SIZE = 16;
// Both callbacks must add up to this period: 1200 + 1200 without telemetry, and 900 + 1500 or 900
// + 1300 + 200 with it.
constexpr uint16_t PACKET_PERIOD = 2400;  // µs
constexpr uint32_t BIND_TIME_MS = 12000;

// Row 0 serves while binding. Once bound, the row is picked from the chip's manufacturing ID.
const uint8_t sopcodes[10][8] = {
    {0x3c, 0x37, 0xcc, 0x91, 0xe2, 0xf8, 0xcc, 0x91},
    {0x9b, 0xc5, 0xa1, 0x0f, 0xad, 0x39, 0xa2, 0x0f},
    {0xef, 0x64, 0xb0, 0x2a, 0xd2, 0x8f, 0xb1, 0x2a},
    {0x66, 0xcd, 0x7c, 0x50, 0xdd, 0x26, 0x7c, 0x50},
    {0x5c, 0xe1, 0xf6, 0x44, 0xad, 0x16, 0xf6, 0x44},
    {0x5a, 0xcc, 0xae, 0x46, 0xb6, 0x31, 0xae, 0x46},
    {0xa1, 0x78, 0xdc, 0x3c, 0x9e, 0x82, 0xdc, 0x3c},
    {0xb9, 0x8e, 0x19, 0x74, 0x6f, 0x65, 0x18, 0x74},
    {0xdf, 0xb1, 0xc0, 0x49, 0x62, 0xdf, 0xc1, 0x49},
    {0x97, 0xe5, 0x14, 0x72, 0x7f, 0x1a, 0x14, 0x72},
};

// The chip's set-up: register, value.
const uint8_t init_sequence[][2] = {
    {0x1D, 0x38},  // mode override
    {0x03, 0x0F},  // transmit configuration
    {0x06, 0x4A},  // receive configuration
    {0x0B, 0x00},  // power control
    {0x10, 0xA4},  // framing configuration
    {0x11, 0x05},  // data threshold, 32 chips
    {0x12, 0x0E},  // data threshold, 64 chips
    {0x1B, 0x55},  // transmit offset, low byte
    {0x1C, 0x05},  // transmit offset, high byte
    {0x32, 0x3C},  // automatic calibration time
    {0x35, 0x14},  // automatic calibration offset
    {0x39, 0x01},  // analog control
    {0x1E, 0x10},  // receive override
    {0x1F, 0x00},  // transmit override
    {0x01, 0x10},  // transmit length
    {0x27, 0x02},  // clock override
    {0x28, 0x02},  // clock enable
};

struct QaroState {
    // One buffer serves sending and receiving, so a received telemetry packet overwrites the last
    // one sent.
    uint8_t packet[PACKET_SIZE];
    uint8_t cyrfmfg_id[6];
    // The repeated entries let code read the current channel and the next two through radio_ch_ptr
    // without wrapping, provided the pointer stays within the first three.
    uint8_t radio_ch[5];  // c0, c1, c2, then c0, c1 again
    uint8_t *radio_ch_ptr;
    // Only the low 24 bits go on air, and telemetry is matched on the same 24 bits.
    uint32_t fixed_id;
    bool use_fixed_id;
    // Packets still to be sent as bind packets; while it is above zero no receive window is
    // opened.
    int16_t bind_counter;
    uint32_t state;
    // Step within the packet period: 0 builds and sends, 1 checks the transmission, 2 ends the
    // receive window.
    uint8_t txState;
    // Position 0..3 of the next packet among the four sent on each hop channel.
    uint8_t pkt_num;
    uint8_t num_channels;
    uint8_t ch_idx;
    bool failsafe_pkt;
};
QaroState qaro;

int16_t telemetry_option() { return Model.protocol_opts[0]; }

void cyrf_init() {
    for (const auto &step : init_sequence) CYRF_WriteRegister(step[0], step[1]);
}

// Derives both codes from the manufacturing ID, which must have been read before. For ID bytes
// 0x40, 0xC0, 0x10 the seed is 0x40 + 3 + 0x10 = 0x53, sent as 0x5353, and the index is 0x1D0 cut
// to 0xD0 = 208, modulo 10 = 8.
void cyrf_set_bound_sop_code() {
    const uint8_t *m = qaro.cyrfmfg_id;
    uint8_t seed = static_cast<uint8_t>(m[0] + (m[1] >> 6) + m[2]);
    // Binding uses CRC seed 0, so a sum that wraps to 0 is moved to 1 to keep the two apart.
    if (seed == 0) seed = 1;
    uint8_t index = static_cast<uint8_t>((m[0] << 2) + m[1] + m[2]) % 10;
    CYRF_SetTxRxMode(RADIO_TX);
    CYRF_ConfigCRCSeed(static_cast<uint16_t>(seed * 257));
    CYRF_ConfigSOPCode(sopcodes[index]);
    CYRF_SetPower(static_cast<uint8_t>(Model.tx_power));
}

void set_radio_channels() {
    CYRF_FindBestChannels(qaro.radio_ch, 3, 4, 4, 80);
    qaro.radio_ch[3] = qaro.radio_ch[0];
    qaro.radio_ch[4] = qaro.radio_ch[1];
}

// Runs once per four packets. Setting the power here lets a change in the model take effect
// without a restart.
void hop() {
    CYRF_SetPower(static_cast<uint8_t>(Model.tx_power));
    qaro.radio_ch_ptr =
        qaro.radio_ch_ptr == &qaro.radio_ch[2] ? qaro.radio_ch : qaro.radio_ch_ptr + 1;
    CYRF_ConfigRFChannel(*qaro.radio_ch_ptr);
}

// Fills bytes 10..15, common to all packet kinds. It reads pkt_num and radio_ch_ptr, so it must
// run before pkt_num advances.
void add_pkt_suffix() {
    uint8_t flags = 0x00;
    // A generated ID sends no flags. A fixed ID sends 0x80, or 0xC0 while a bind is being counted
    // down.
    if (qaro.use_fixed_id) flags = qaro.bind_counter > 0 ? 0xC0 : 0x80;
    // The low bits count the packets left on this channel, 3 down to 0, and the next two bytes
    // tell the receiver where the hops go. On the third channel those are entries 3 and 4, the
    // copies of the first two.
    qaro.packet[10] = static_cast<uint8_t>(flags | (3 - qaro.pkt_num));
    qaro.packet[11] = qaro.radio_ch_ptr[1];
    qaro.packet[12] = qaro.radio_ch_ptr[2];
    qaro.packet[13] = static_cast<uint8_t>(qaro.fixed_id);
    qaro.packet[14] = static_cast<uint8_t>(qaro.fixed_id >> 8);
    qaro.packet[15] = static_cast<uint8_t>(qaro.fixed_id >> 16);
}

// XORing bytes 1..15 with the identity bytes both scrambles and unscrambles.
void scramble_pkt() {
    // Byte 0 stays readable. The four key bytes repeat, so the ID in bytes 13..15 meets key bytes
    // 0..2.
    for (int i = 1; i < PACKET_SIZE; i++) qaro.packet[i] ^= qaro.cyrfmfg_id[(i - 1) & 3];
}

// Sent without scramble_pkt, since bytes 6..9 carry the very key the receiver needs to unscramble
// later packets. With 12 channels byte 0 is 0xCA.
void build_bind_pkt() {
    qaro.packet[0] = static_cast<uint8_t>((qaro.num_channels << 4) | 0x0A);
    qaro.packet[1] = static_cast<uint8_t>(qaro.bind_counter);
    qaro.packet[2] = static_cast<uint8_t>(qaro.bind_counter >> 8);
    std::memcpy(&qaro.packet[3], qaro.radio_ch_ptr, 3);
    std::memcpy(&qaro.packet[6], qaro.cyrfmfg_id, 4);
    add_pkt_suffix();
    // Only the ID is masked, with the same key bytes scramble_pkt would use at these positions.
    for (int i = 0; i < 3; i++) qaro.packet[13 + i] ^= qaro.cyrfmfg_id[i];
}

// Sends one group of four channels and moves to the next, so 12 channels take three data packets.
// Byte 0 ends in 0x0B, 0x0C or 0x0D to name the group.
void build_data_pkt() {
    uint8_t group = qaro.ch_idx;
    qaro.packet[0] = static_cast<uint8_t>((qaro.num_channels << 4) | (0x0B + group));
    uint8_t signs = 0x0B;
    for (int i = 0; i < 4; i++) {
        // Full scale 10000 becomes 1600. Values go out as magnitude plus sign bit: -5000 gives
        // 800, bytes 0x20 and 0x03, with the sign in bit 7 of byte 9 for the group's first channel
        // and bit 4 for its last.
        int32_t value = Channels[4 * group + i] * 1600 / 10000;
        if (value < 0) {
            signs |= static_cast<uint8_t>(1 << (7 - i));
            value = -value;
        }
        qaro.packet[1 + 2 * i] = static_cast<uint8_t>(value);
        qaro.packet[2 + 2 * i] = static_cast<uint8_t>(value >> 8);
    }
    qaro.packet[9] = signs;
    add_pkt_suffix();
    qaro.ch_idx++;
    // num_channels is a multiple of four, so the index wraps exactly after the last group.
    if (4 * qaro.ch_idx >= qaro.num_channels) qaro.ch_idx = 0;
}

// Failsafe values of channels 1..8 (lower half) or 9..12 (upper half). An upper-half beacon
// leaves bytes 5..8 as the previous packet left them.
void build_beacon_pkt(bool upper) {
    int first = upper ? 8 : 0;
    int count = upper ? 4 : 8;
    qaro.packet[0] = static_cast<uint8_t>((qaro.num_channels << 4) | (upper ? 8 : 7));
    uint8_t carried = 0;
    for (int i = 0; i < count; i++) {
        int ch = first + i;
        int8_t value = 0;
        // The bit in byte 9 separates a real failsafe of 0 from a channel with none. Failsafe -100
        // on channel 3 gives 0x9C in byte 3 and bit 0x20.
        if (ch < Model.num_channels && (Model.limits[ch].flags & CH_FAILSAFE_EN)) {
            value = Model.limits[ch].failsafe;
            carried |= static_cast<uint8_t>(0x80 >> i);
        }
        qaro.packet[1 + i] = static_cast<uint8_t>(value);
    }
    qaro.packet[9] = carried;
    add_pkt_suffix();
}

// Builds the packet for the current state and chooses the next state. Because pkt_num advances
// here, callbacks that see 0 afterwards know the fourth packet on this channel was just built.
void QARO_BuildPacket() {
    switch (qaro.state) {
        case QST_BIND:
            qaro.bind_counter--;
            build_bind_pkt();
            qaro.state = QST_BIND_DATA;
            break;
        case QST_BIND_DATA:
            qaro.bind_counter--;
            build_data_pkt();
            scramble_pkt();
            // The counter drops before each build, so a start value of 4 gives bind, data, bind,
            // data and then QST_BOUND.
            if (qaro.bind_counter > 0) {
                qaro.state = QST_BIND;
            } else {
                qaro.state = QST_BOUND;
                PROTOCOL_SetBindState(0);
            }
            break;
        case QST_BEACON:
            // Up to 8 channels, every beacon is the lower half; above that the halves alternate.
            build_beacon_pkt(qaro.num_channels > 8 && qaro.failsafe_pkt);
            qaro.failsafe_pkt = !qaro.failsafe_pkt;
            scramble_pkt();
            qaro.state = QST_DATA;
            break;
        default:  // QST_BOUND and the data states
            build_data_pkt();
            scramble_pkt();
            qaro.state++;
            // Counts down a bind asked for with a fixed ID. The decrement follows the build, so a
            // count of 4 flags four data packets.
            if (qaro.bind_counter > 0 && --qaro.bind_counter == 0) PROTOCOL_SetBindState(0);
            break;
    }
    qaro.pkt_num = (qaro.pkt_num + 1) % 4;
}

// The first transmission completed after binding moves on to the bound codes.
void leave_bound_state() {
    if (qaro.state != QST_BOUND) return;
    // Starting at 5 rather than 3 brings the first beacon after seven data packets. The codes
    // change only now because the last bind packet still had to go out on the bind codes.
    qaro.state = 5;
    cyrf_set_bound_sop_code();
}

// Transmit-only timing: one call builds and sends, the next, half a period later, checks the
// result and hops if the channel's four packets are done.
uint16_t qaro_cb() {
    if (qaro.txState == 0) {
        qaro.txState = 1;
        QARO_BuildPacket();
        CYRF_WriteDataPacket(qaro.packet);
        return PACKET_PERIOD / 2;
    }
    qaro.txState = 0;
    if (!(CYRF_PollTransmit(21) & 0x02)) return PACKET_PERIOD / 2;
    leave_bound_state();
    if (qaro.pkt_num == 0) hop();
    return PACKET_PERIOD / 2;
}

// Digits as characters, without any checking.
int32_t text_to_int(const uint8_t *text, int len) {
    int32_t value = 0;
    // "42" gives 42. A character below '0' counts as negative: a space adds -16.
    for (int i = 0; i < len; i++) value = value * 10 + (text[i] - '0');
    return value;
}

// A decimal text of up to 7 characters with at most three decimals, scaled by 1000 when it has
// a decimal point ("123.45" is 123450, "123" is 123).
int32_t float_to_int(const uint8_t *text, int room) {
    int32_t value = 0;
    // -1 means no decimal point yet; afterwards it counts the decimals taken and indexes the
    // scale.
    int decimals = -1;
    static const int32_t scale[3] = {100, 10, 1};
    // Stops at a zero byte, the room given or 7 characters. For "12.5" the value goes 1, 12,
    // 12000, 12500. At most six digits can precede a point, so the multiplication by 1000 fits.
    for (int i = 0; i < 7 && i < room && text[i]; i++) {
        uint8_t c = text[i];
        if (c == '.') {
            if (decimals >= 0) break;
            value *= 1000;
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (decimals < 0) {
            value = value * 10 + (c - '0');
        } else {
            value += (c - '0') * scale[decimals];
            if (++decimals == 3) break;
        }
    }
    return value;
}

// The value is stored in any case; a zero source only keeps it from being marked as updated.
void set_value(unsigned n, int32_t value, uint8_t source) {
    Telemetry.value[n] = value;
    if (source) TELEMETRY_SetUpdated(n);
}

// Milliseconds of arc from degrees, a second field and a fraction, as the receiver's GPS sends
// them in the chosen format.
// Garbage digits may overflow: the arithmetic wraps as the receiver's would.
int32_t negated(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

int32_t coordinate(int32_t deg, int32_t second, int32_t frac) {
    auto d = static_cast<uint32_t>(deg), s = static_cast<uint32_t>(second);
    auto f = static_cast<uint32_t>(frac);
    // A degree is 3600000 units. The X350 form is decimal degrees, the second field in hundredths:
    // 52 and 50 give 189000000, or 52.5 degrees. The other form has minutes and ten-thousandths of
    // a minute: 52, 30 and 5000 give 189030000.
    uint32_t v = telemetry_option() == TELEM_X350 ? d * 3600000 + s * 36000 + f * 36 / 10
                                                  : d * 3600000 + s * 60000 + f * 6;
    return static_cast<int32_t>(v);
}

// Unscrambles the buffer in place, so calling it twice on the same bytes scrambles them again.
void parse_telemetry_packet() {
    scramble_pkt();
    const uint8_t *p = qaro.packet;
    uint32_t id = p[13] | (p[14] << 8) | (static_cast<uint32_t>(p[15]) << 16);
    // Packets of another transmitter, or of a type outside 0x30..0x3F, change no telemetry.
    if (p[0] < 0x30 || p[0] > 0x3F || id != (qaro.fixed_id & 0xFFFFFF)) return;
    switch (p[0]) {
        case '0':
            set_value(TLM_QARO_VOLT1, p[1], p[1]);
            set_value(TLM_QARO_VOLT2, p[3], p[3]);
            set_value(TLM_QARO_VOLT3, p[5], p[5]);
            set_value(TLM_QARO_RPM1, p[7] * 120, p[7]);
            set_value(TLM_QARO_RPM2, p[9] * 120, p[9]);
            break;
        case '1':
            for (int i = 0; i < 4; i++) {
                uint8_t t = p[1 + i];
                // 0xFF and 0 are stored but not marked as updated.
                set_value(TLM_QARO_TEMP1 + i, t, t != 0xFF ? t : 0);
            }
            break;
        case '2': {
            int32_t v =
                coordinate(text_to_int(&p[1], 3), text_to_int(&p[4], 2), text_to_int(&p[7], 4));
            Telemetry.gps.longitude = p[11] == 'W' ? negated(v) : v;
            TELEMETRY_SetUpdated(TLM_GPS_LONGITUDE);
            break;
        }
        case '3': {
            int32_t v =
                coordinate(text_to_int(&p[1], 2), text_to_int(&p[3], 2), text_to_int(&p[6], 4));
            Telemetry.gps.latitude = p[10] == 'S' ? negated(v) : v;
            TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
            break;
        }
        case '4':
            Telemetry.gps.altitude = float_to_int(&p[1], PACKET_SIZE - 1);
            TELEMETRY_SetUpdated(TLM_GPS_ALTITUDE);
            break;
        case '5':
            Telemetry.gps.velocity = float_to_int(&p[7], PACKET_SIZE - 7);
            // An empty speed text stores 0 without marking it updated.
            if (p[7]) TELEMETRY_SetUpdated(TLM_GPS_SPEED);
            break;
        case '6': {
            uint32_t hours = static_cast<uint32_t>(text_to_int(&p[1], 2));
            uint32_t minutes = static_cast<uint32_t>(text_to_int(&p[3], 2));
            uint32_t seconds = static_cast<uint32_t>(text_to_int(&p[5], 2));
            uint32_t day = static_cast<uint32_t>(text_to_int(&p[7], 2));
            uint32_t month = static_cast<uint32_t>(text_to_int(&p[9], 2));
            uint32_t year = static_cast<uint32_t>(text_to_int(&p[11], 2));
            Telemetry.gps.time = TELEMETRY_PackGpsTime(year, month, day, hours, minutes, seconds);
            TELEMETRY_SetUpdated(TLM_GPS_TIME);
            break;
        }
        default: break;  // accepted, not used
    }
}

// No receiver answers on the desktop: each receive window ends with a made-up packet, so that
// the telemetry pages show changing values. Bytes 13..15 still hold this transmitter's ID.
void simulate_telemetry() {
    // The type is one of the seven that the parser handles, and it survives because byte 0 is not
    // scrambled.
    qaro.packet[0] = static_cast<uint8_t>('0' + rand32() % 7);
    for (int i = 1; i <= 12; i++) qaro.packet[i] = static_cast<uint8_t>(rand32());
    parse_telemetry_packet();
    // Marks everything updated, whatever the parser accepted.
    for (auto &word : Telemetry.updated) word = 0xFF;
}

// Sends, checks 900 µs later, and then either listens for 1300 µs or idles until the next packet.
uint16_t qaro_telemetry_cb() {
    switch (qaro.txState) {
        case 0:
            QARO_BuildPacket();
            CYRF_WriteDataPacket(qaro.packet);
            qaro.txState = 1;
            return 900;
        case 1: {
            // After the reset the registers, codes and current channel have to be written again
            // before the next packet.
            if (CYRF_TransmitFailed(CYRF_PollTransmit(20))) {
                CYRF_Reset();
                cyrf_init();
                cyrf_set_bound_sop_code();
                CYRF_ConfigRFChannel(*qaro.radio_ch_ptr);
            } else {
                leave_bound_state();
                // Only the first three packets on a channel are followed by a receive window; the
                // fourth is followed by the hop.
                if (qaro.pkt_num != 0 && qaro.bind_counter == 0) {
                    CYRF_SetTxRxMode(RADIO_RX);
                    CYRF_WriteRegister(CYRF_REG_RX_CTRL, 0x80);
                    qaro.txState = 2;
                    return 1300;
                }
            }
            if (qaro.pkt_num == 0) hop();
            qaro.txState = 0;
            return 1500;
        }
        default: {
            if (CYRF_Receive(qaro.packet, PACKET_SIZE) >= 0) parse_telemetry_packet();
            CYRF_SetTxRxMode(RADIO_TX);
            simulate_telemetry();
            qaro.txState = 0;
            return 200;
        }
    }
}

// The timer stops first so that no callback runs on a half-prepared state. The manufacturing ID
// must be read before the generated ID and bound codes are derived from it.
void initialize() {
    CLOCK_StopTimer();
    CYRF_Reset();
    cyrf_init();
    CYRF_GetMfgData(qaro.cyrfmfg_id);
    CYRF_SetTxRxMode(RADIO_TX);
    CYRF_ConfigCRCSeed(0);
    CYRF_ConfigSOPCode(sopcodes[0]);
    set_radio_channels();

    qaro.use_fixed_id = false;
    qaro.failsafe_pkt = false;
    // Must be set before the first packet, whose suffix reads through this pointer.
    qaro.radio_ch_ptr = qaro.radio_ch;
    CYRF_ConfigRFChannel(qaro.radio_ch[0]);

    // Whatever the model holds, the packets carry at most the protocol's 12 channels: more
    // would read past them and overflow the count nibble of byte 0.
    unsigned count = Model.num_channels;
    unsigned max = static_cast<unsigned>(PROTOCOL_RowAnswer(PROTOCOL_QARO, PCMD_MAX_CHANNELS));
    if (count > max) count = max;
    // Rounds up to whole groups: 5 becomes 8, and 12 stays 12.
    qaro.num_channels = static_cast<uint8_t>((count + 3) / 4 * 4);
    qaro.pkt_num = qaro.ch_idx = qaro.txState = 0;

    const uint8_t *m = qaro.cyrfmfg_id;
    if (Model.fixed_id == 0) {
        // Mixes the surveyed channels with all six chip ID bytes, then keeps the result below
        // 1000000. Another survey result can thus give another ID.
        uint32_t id = static_cast<uint32_t>((qaro.radio_ch[0] ^ m[0] ^ m[3]) << 16 |
                                            (qaro.radio_ch[1] ^ m[1] ^ m[4]) << 8 |
                                            (qaro.radio_ch[2] ^ m[2] ^ m[5]));
        qaro.fixed_id = id % 1000000;
        qaro.bind_counter = 4;
        qaro.state = QST_BIND;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    } else {
        // A fixed ID skips the bind states and starts directly on the bound codes.
        qaro.fixed_id = Model.fixed_id;
        qaro.use_fixed_id = true;
        qaro.state = QST_DATA;
        qaro.bind_counter = 0;
        cyrf_set_bound_sop_code();
    }
    // The callback is chosen only here, so switching telemetry on or off takes a restart, which
    // PCMD_OPTIONS_CHANGED brings about.
    CLOCK_StartTimer(PACKET_PERIOD, telemetry_option() == TELEM_OFF ? qaro_cb : qaro_telemetry_cb);
}

// Offered only for models with a fixed ID: the next data packets carry the bind flag.
void qaro_bind() {
    // Leaves the timer, codes and packet state alone; add_pkt_suffix and QARO_BuildPacket react to
    // the new counter.
    qaro.fixed_id = Model.fixed_id;
    qaro.bind_counter = 4;
    qaro.use_fixed_id = true;
    PROTOCOL_SetBindState(BIND_TIME_MS);
}
}  // namespace

// Channel counts, auto-bind, options and telemetry are those of the protocol's registry row.
intptr_t QARO_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(); return 0;
        case PCMD_STOP:
        // A module check also ends a running transmission, since it stops the timer and resets the
        // chip.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CYRF_Reset() ? 1 : -1;
        case PCMD_BIND: qaro_bind(); return 0;
        case PCMD_CURRENT_ID: return qaro.fixed_id;
        case PCMD_OPTIONS_CHANGED: PROTOCOL_Init(0); return 0;
        default: return PROTOCOL_RowAnswer(PROTOCOL_QARO, cmd);
    }
}
