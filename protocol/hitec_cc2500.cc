// Hitec on the CC2500, for OPTIMA and MINIMA receivers: 9 channels of 16 bits, four copies per
// 22.5 ms frame on one of 21 hop channels, then a receive window for one telemetry item; binding
// is an exchange in which the receiver echoes the transmitter's bind phase.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/frsky_common.h"
#include "protocol/protocol.h"
#include "protocol/spi/cc2500.h"

namespace {

// The values are indexes into Model.protocol_opts, so their order must match the order in which
// the options are stored there.
enum Option { OPT_FORMAT, OPT_FREQ_FINE };
enum FormatOption : int16_t { FORMAT_OPTIMA = 0, FORMAT_MINIMA = 1 };

constexpr int NUM_HOPS = 21;
constexpr int NUM_BIND_CHANNELS = 14;
constexpr int BAND_LIMIT = 8;
constexpr int PACKET_SIZE = 27;
constexpr int RX_SIZE = 28;
constexpr int NUM_SENT_CHANNELS = 9;
constexpr uint32_t BIND_FOREVER = 0xFFFFFFFF;
constexpr uint16_t BIND_FRAMES = 444;        // about 10 s
constexpr uint16_t LAST_PHASE_FRAMES = 164;  // about 3.7 s
constexpr uint8_t BIND_PHASE_FIRST = 0x72;   // "r"
constexpr uint8_t BIND_PHASE_LAST = 0x7B;    // "{"
constexpr uint8_t DATA_LEN = 0x1A;
constexpr uint8_t BIND_LEN = 0x16;

// Registers 0x00..0x26: variable-length packets with whitening and CRC, two status bytes
// appended to each received packet.
constexpr uint8_t init_values[39] = {
    0x2F, 0x2E, 0x2F, 0x07, 0xD3, 0x91, 0xFF, 0x04, 0x45, 0x00, 0x00, 0x12, 0x00,
    0x5C, 0x85, 0xE8, 0x3D, 0x3B, 0x73, 0x73, 0x7A, 0x01, 0x07, 0x30, 0x08, 0x1D,
    0x1C, 0xC7, 0x00, 0xB0, 0x87, 0x6B, 0xF8, 0xB6, 0x10, 0xEA, 0x0A, 0x00, 0x11,
};

// Frame machine: set-up, calibration, then per frame a tune, four sends and a receive window.
enum Phase : uint8_t {
    PH_INIT,
    PH_CALIBRATE,
    PH_FRAME,
    PH_SEND1,
    // The send steps move on by adding 1 to the phase, so PH_RX_ON has to stay directly behind
    // PH_SEND4.
    PH_SEND4 = PH_SEND1 + 3,
    PH_RX_ON,
    PH_RX_READ,
};
constexpr uint16_t INIT_US = 2000;
constexpr uint16_t CALIBRATE_US = 2000;
// Each delay runs from its step to the next callback. One frame is 462 + 4 * 2736 + 4636 + 6458 =
// 22500 µs, so a change to one delay must be made up in another to keep the period.
constexpr uint16_t FRAME_US = 462;
constexpr uint16_t SEND_US = 2736;
constexpr uint16_t RX_ON_US = 4636;
constexpr uint16_t RX_READ_US = 6458;
constexpr uint32_t START_DELAY_US = 10000;

// The receiver simulated on the desktop: one telemetry item a frame, bytes 4..11 of the packet
// (0, the item type, six data bytes), while the chip delivers nothing and no bind is running.
constexpr int TELEM_FRAME_SIZE = 15;
constexpr uint8_t telem_test[][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA8},  // receiver 6 V
    {0x00, 0x12, 0x01, 0xF4, 0x0F, 0xA0, 0x1E, 0x00},  // latitude, 30 s
    {0x00, 0x13, 0x00, 0x64, 0x1F, 0x40, 0x41, 0x00},  // longitude, 25 °C
    {0x00, 0x14, 0x07, 0xD0, 0x27, 0x10, 0x3E, 0x00},  // 2 m/s at 100 m, 22 °C
    {0x00, 0x15, 0x50, 0xB8, 0x0B, 0x00, 0x00, 0x00},  // fuel 80 %, 3000 rpm
    {0x00, 0x16, 0x1A, 0x0C, 0x16, 0x0A, 0x1E, 0x00},  // 2026-12-22 10:30
    {0x00, 0x17, 0x07, 0x08, 0x09, 0x00, 0x00, 0x00},  // heading 180.0°, 9 satellites
    {0x00, 0x18, 0x01, 0x5E, 0x52, 0x03, 0x00, 0x00},  // 12 V, 47 A
};
constexpr int NUM_TELEM_TEST = sizeof telem_test / sizeof telem_test[0];

struct HitecState {
    uint8_t rx_tx_addr[5];
    uint8_t hopping_frequency[NUM_HOPS];
    // Indexes the channel sequence and calData alike. Once PH_FRAME has tuned, it already names
    // the next frame's channel.
    uint8_t hopping_frequency_no;
    uint8_t rf_ch_num;
    uint8_t calData[NUM_HOPS];
    uint8_t phase;
    bool bind_in_progress;
    uint8_t bind_phase;
    uint16_t bind_counter;
    uint8_t packet[PACKET_SIZE];
    uint8_t pkt[RX_SIZE];
    uint8_t fine;
    bool F5_frame;
    uint8_t F5_counter;
    uint8_t telem_idx;
};
HitecState hitec;

int16_t option(Option o) { return Model.protocol_opts[o]; }
bool minima() { return option(OPT_FORMAT) == FORMAT_MINIMA; }

// 21 distinct even channels drawn from the ID, at most 8 of them in each third of the band.
void HITEC_RF_channels(uint32_t id) {
    hitec.rx_tx_addr[0] = static_cast<uint8_t>(id >> 24);
    hitec.rx_tx_addr[1] = static_cast<uint8_t>(id >> 16);
    hitec.rx_tx_addr[2] = static_cast<uint8_t>(id >> 8);
    hitec.rx_tx_addr[3] = static_cast<uint8_t>(id);
    hitec.rx_tx_addr[4] = 0;
    int bands[3] = {0, 0, 0};
    int count = 0;
    uint32_t x = id;
    while (count < NUM_HOPS) {
        x = x * 1664525u + 1013904223u;
        // The remainder 0..140 loses its lowest bit: 95 becomes 94 and falls in the third band.
        uint8_t c = static_cast<uint8_t>(((x >> 8) % 141) & 0xFE);
        if (std::memchr(hitec.hopping_frequency, c, count)) continue;
        int band = c <= 47 ? 0 : c <= 93 ? 1 : 2;
        if (bands[band] >= BAND_LIMIT) continue;
        bands[band]++;
        hitec.hopping_frequency[count++] = c;
    }
}

void HITEC_CC2500_init() {
    CC2500_Strobe(CC2500_SIDLE);
    for (uint8_t reg = 0; reg < sizeof init_values; reg++) CC2500_WriteReg(reg, init_values[reg]);
    // Has to follow the table, which covers this register too and would overwrite the fine tuning.
    CC2500_WriteReg(CC2500_REG_FSCTRL0, hitec.fine);
    CC2500_SetTxRxMode(RADIO_TX);
    CC2500_SetPower(Model.tx_power);
}

uint8_t channel_number() {
    return hitec.bind_in_progress ? static_cast<uint8_t>(hitec.hopping_frequency_no * 10)
                                  : hitec.hopping_frequency[hitec.hopping_frequency_no];
}

void HITEC_tune_chan() {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_REG_CHANNR, channel_number());
    CC2500_Strobe(CC2500_SFTX);
    CC2500_Strobe(CC2500_SCAL);
    CC2500_Strobe(CC2500_STX);
}

// Puts back the stored FSCAL1 value instead of calibrating again, so PH_CALIBRATE must have filled
// calData for this index first.
void HITEC_change_chan_fast() {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_REG_CHANNR, channel_number());
    CC2500_WriteReg(CC2500_REG_FSCAL1, hitec.calData[hitec.hopping_frequency_no]);
}

// The receiver's range 7047..14597 for ±80 %; wider values go on linearly as far as the field
// reaches.
uint16_t convert_channel_16b_nolimit(int ch, int32_t min, int32_t max) {
    // Channel value 0 gives w = 1024 and, with limits 7047 and 14597, 7047 + 820 * 7550 / 1640 =
    // 10822; 10000 gives w = 2048 and 15536. The clamps below keep the cast to 16 bits from
    // wrapping.
    int32_t w = Channels[ch] * 1024 / 10000 + 1024;
    int32_t value = min + (w - 204) * (max - min) / 1640;
    if (value < 0) value = 0;
    if (value > 0xFFFF) value = 0xFFFF;
    return static_cast<uint16_t>(value);
}

// Alternates between two zero bytes and an 0xF5 pair, one step per built packet, so the four
// copies of a frame carry the same trailer.
void trailer(uint8_t *bytes) {
    if (!hitec.F5_frame) {
        bytes[0] = bytes[1] = 0x00;
        hitec.F5_frame = true;
        return;
    }
    bytes[0] = 0xF5;
    // Counter values 0, 9, ... 54 select 0xDB and the other 52 of the 59 select 0xDF; binding
    // raises them to 0xDC and 0xE0.
    bytes[1] = hitec.F5_counter % 9 == 0 ? 0xDB : 0xDF;
    if (hitec.bind_in_progress) bytes[1]++;
    hitec.F5_counter = static_cast<uint8_t>((hitec.F5_counter + 1) % 59);
    hitec.F5_frame = false;
}

// Hop channels are even, so halving loses nothing: 140 is sent as 70. Fourteen entries fill bytes
// 5..18, just below the copy marker in byte 19.
void halves(int first, int count) {
    for (int i = 0; i < count; i++) hitec.packet[5 + i] = hitec.hopping_frequency[first + i] >> 1;
}

// Starts from zero for each frame, which also renews the copy marker that HITEC_send_packet()
// shifts away. Byte 0 counts the bytes after it and later tells the two packet kinds apart.
void HITEC_build_packet() {
    uint8_t *p = hitec.packet;
    std::memset(p, 0, sizeof hitec.packet);
    std::memcpy(&p[1], &hitec.rx_tx_addr[1], 3);
    p[22] = 0xEE;
    if (hitec.bind_in_progress) {
        p[0] = BIND_LEN;
        // MINIMA phases go out raised by 0x10, 0x72 as 0x82, while bind_phase keeps the plain
        // value that the switch below tests.
        p[4] = static_cast<uint8_t>(hitec.bind_phase + (minima() ? 0x10 : 0));
        switch (hitec.bind_phase) {
            case 0x72: halves(0, 14); break;
            case 0x73: halves(14, 7); break;
            case 0x74: p[7] = p[8] = 0x55; break;
            case BIND_PHASE_LAST: p[5] = hitec.hopping_frequency[13] >> 1; break;
            default: break;
        }
        p[19] = 0x08;
        trailer(&p[20]);
        return;
    }
    p[0] = DATA_LEN;
    for (int i = 0; i < NUM_SENT_CHANNELS; i++) {
        uint16_t v = convert_channel_16b_nolimit(i, 7047, 14597);
        p[4 + 2 * i] = static_cast<uint8_t>(v >> 8);
        p[5 + 2 * i] = static_cast<uint8_t>(v);
    }
    p[23] = 0x80;
    trailer(&p[24]);
}

// Each of the four copies marks its place; a MINIMA receiver also gets both halves of the hop
// list in turn while it binds.
void HITEC_send_packet() {
    uint8_t *p = hitec.packet;
    CC2500_WriteData(p, static_cast<uint8_t>(p[0] + 1));
    if (p[0] == DATA_LEN) {
        // Shifted after the write, so the copies carry 0x80, 0x40, 0x20 and 0x10; the bind marker
        // below runs 8, 4, 2, 1.
        p[23] >>= 1;
        return;
    }
    p[19] >>= 1;
    // An OPTIMA phase is at most 0x80, so these values mean MINIMA. A frame built for 0x82 sends
    // 0x82, 0x83, 0x82, 0x83.
    if (p[4] == 0x82 || p[4] == 0x83) {
        p[4] ^= 1;
        if (p[4] == 0x83)
            halves(14, 7);
        else
            halves(0, 14);
    }
}

int32_t volt(uint8_t high, uint8_t low) { return ((high << 8) | low) / 28 * 100; }
int16_t s16(const uint8_t *b) { return static_cast<int16_t>(b[0] << 8 | b[1]); }
uint16_t u16(const uint8_t *b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// Expects a packet that receive() has already checked. Signal strength and link quality are set
// even when the item type is unknown.
void update_telemetry(const uint8_t *pkt) {
    switch (pkt[5]) {
        case 0x00: FRSKY_SetTelemetry(TLM_FRSKY_VOLT1, volt(pkt[10], pkt[11])); break;
        case 0x11: FRSKY_SetTelemetry(TLM_FRSKY_VOLT1, volt(pkt[9], pkt[10])); break;
        case 0x12:
            Telemetry.gps.latitude = s16(&pkt[8]) * 1000 + s16(&pkt[6]);
            // Replaces just the low six bits, the seconds, and keeps the rest of the time as item
            // 0x16 stored it.
            Telemetry.gps.time = (Telemetry.gps.time & ~0x3Fu) | (pkt[10] & 0x3Fu);
            TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
            TELEMETRY_SetUpdated(TLM_GPS_TIME);
            break;
        case 0x13:
            Telemetry.gps.longitude = s16(&pkt[8]) * 1000 + s16(&pkt[6]);
            TELEMETRY_SetUpdated(TLM_GPS_LONGITUDE);
            FRSKY_SetTelemetry(TLM_FRSKY_TEMP2, pkt[10] - 40);
            break;
        case 0x14:
            Telemetry.gps.altitude = u16(&pkt[8]) * 10;
            TELEMETRY_SetUpdated(TLM_GPS_ALTITUDE);
            Telemetry.gps.velocity = u16(&pkt[6]);
            TELEMETRY_SetUpdated(TLM_GPS_SPEED);
            FRSKY_SetTelemetry(TLM_FRSKY_TEMP1, pkt[10] - 40);
            break;
        case 0x15:
            FRSKY_SetTelemetry(TLM_FRSKY_FUEL, pkt[6]);
            FRSKY_SetTelemetry(TLM_FRSKY_RPM, pkt[7] + pkt[8] * 256);
            break;
        case 0x16:
            Telemetry.gps.time = TELEMETRY_PackGpsTime(pkt[6], pkt[7], pkt[8], pkt[9], pkt[10], 0);
            TELEMETRY_SetUpdated(TLM_GPS_TIME);
            break;
        case 0x17:
            Telemetry.gps.heading = u16(&pkt[6]);
            Telemetry.gps.satcount = pkt[8];
            TELEMETRY_SetUpdated(TLM_GPS_HEADING);
            break;
        case 0x18:
            FRSKY_SetTelemetry(TLM_FRSKY_VOLT2, volt(pkt[6], pkt[7]));
            // Low byte first here, unlike the voltage: 0x52, 0x03 is 850, and (850 - 180) / 14 *
            // 10 = 470 for 47 A.
            FRSKY_SetTelemetry(TLM_FRSKY_AMPS, (pkt[8] + pkt[9] * 256 - 180) / 14 * 10);
            break;
        default: break;
    }
    FRSKY_SetTelemetry(TLM_FRSKY_LRSSI, static_cast<int8_t>(pkt[13]) / 2 - 70);
    FRSKY_SetTelemetry(TLM_FRSKY_LQI, pkt[14] & 0x7F);
}

// Fills pkt so that it passes the checks in receive(): byte 0 is 15 - 3 = 12, the ID bytes match
// and the CRC bit is set. Successive calls go round the test rows.
int simulate_downlink() {
    uint8_t *pkt = hitec.pkt;
    pkt[0] = TELEM_FRAME_SIZE - 3;
    std::memcpy(&pkt[1], &hitec.rx_tx_addr[1], 3);
    std::memcpy(&pkt[4], telem_test[hitec.telem_idx], 8);
    pkt[12] = 0;
    pkt[13] = 0xEC;         // -20: -80 dBm
    pkt[14] = 0x80 | 0x2A;  // CRC good, link quality 42
    hitec.telem_idx = static_cast<uint8_t>((hitec.telem_idx + 1) % NUM_TELEM_TEST);
    return TELEM_FRAME_SIZE;
}

void receive() {
    int n = CC2500_ReadReg(CC2500_REG_RXBYTES) & 0x7F;
    uint8_t *pkt = hitec.pkt;
    if (n == 0 && !hitec.bind_in_progress) {
        n = simulate_downlink();
    } else {
        if (n < 1 || n > RX_SIZE) return;
        CC2500_ReadData(pkt, static_cast<uint8_t>(n));
    }
    // The count includes the length byte and two status bytes, so byte 0 must be n - 3; the top
    // bit of the last status byte is the chip's CRC result.
    if (!(pkt[n - 1] & 0x80) || pkt[0] != n - 3 || std::memcmp(&pkt[1], &hitec.rx_tx_addr[1], 3))
        return;
    if (hitec.bind_in_progress) {
        static const uint8_t echo[6] = {5, 6, 7, 8, 9, 0};
        if (n == 13 && !std::memcmp(&pkt[5], echo, 6) && (pkt[4] & 0xF0) == 0x70) {
            // The next phase comes from the echo, not from a local count, so a lost answer just
            // has the current phase sent again. An echo of 0x7A selects 0x7B and restarts the
            // 164-frame countdown.
            hitec.bind_phase = static_cast<uint8_t>(pkt[4] + 1);
            if (hitec.bind_phase == BIND_PHASE_LAST) hitec.bind_counter = LAST_PHASE_FRAMES;
        }
    } else if (n == 15 && pkt[4] == 0 && pkt[12] == 0) {
        update_telemetry(pkt);
    }
}

uint16_t hitec_cb() {
    switch (hitec.phase) {
        case PH_INIT:
            HITEC_CC2500_init();
            hitec.bind_phase = BIND_PHASE_FIRST;
            if (hitec.bind_in_progress) {
                hitec.bind_counter = BIND_FRAMES;
                hitec.rf_ch_num = NUM_BIND_CHANNELS;
            } else {
                hitec.bind_counter = 0;
                hitec.rf_ch_num = NUM_HOPS;
                // Written after the table, whose own sync word stays in force while binding.
                CC2500_WriteReg(CC2500_REG_SYNC0, hitec.rx_tx_addr[2]);
                CC2500_WriteReg(CC2500_REG_SYNC1, hitec.rx_tx_addr[3]);
            }
            hitec.hopping_frequency_no = 0;
            HITEC_tune_chan();
            hitec.phase = PH_CALIBRATE;
            return INIT_US;
        case PH_CALIBRATE:
            // Reads the result for the channel tuned in the previous call, then tunes the next; 21
            // channels take 21 calls, or 42 ms.
            hitec.calData[hitec.hopping_frequency_no] = CC2500_ReadReg(CC2500_REG_FSCAL1);
            if (++hitec.hopping_frequency_no < hitec.rf_ch_num) {
                HITEC_tune_chan();
            } else {
                hitec.hopping_frequency_no = 0;
                hitec.phase = PH_FRAME;
            }
            return CALIBRATE_US;
        case PH_FRAME: {
            uint8_t fine = static_cast<uint8_t>(option(OPT_FREQ_FINE));
            // Both sides are compared as bytes, so an option of -10 is 0xF6. While binding, the
            // detour through PH_INIT also restarts the exchange at 0x72 with a full 444 frames.
            if (fine != hitec.fine) {  // set up and calibrate again
                hitec.fine = fine;
                CC2500_WriteReg(CC2500_REG_FSCTRL0, fine);
                hitec.phase = PH_INIT;
                return FRAME_US;
            }
            HITEC_change_chan_fast();
            // Advanced only after tuning, which needs channel and calibration value from the same
            // index. The sends and the receive window stay on the channel just set.
            if (++hitec.hopping_frequency_no >= hitec.rf_ch_num) hitec.hopping_frequency_no = 0;
            CC2500_SetPower(Model.tx_power);
            CC2500_SetTxRxMode(RADIO_TX);
            HITEC_build_packet();
            hitec.phase = PH_SEND1;
            return FRAME_US;
        }
        case PH_SEND1:
        case PH_SEND1 + 1:
        case PH_SEND1 + 2:
        case PH_SEND4:
            HITEC_send_packet();
            hitec.phase++;
            return SEND_US;
        case PH_RX_ON:
            CC2500_SetTxRxMode(RADIO_RX);
            CC2500_Strobe(CC2500_SRX);
            hitec.phase = PH_RX_READ;
            return RX_ON_US;
        default:  // PH_RX_READ
            receive();
            // receive() can return without reading the FIFO, so leftovers are flushed before the
            // next frame.
            CC2500_Strobe(CC2500_SFRX);
            hitec.phase = PH_FRAME;
            // Testing for 0 first keeps the counter from wrapping to 65535 in normal operation.
            // Binding ends here whether the last phase was reached or the 444 frames ran out.
            if (hitec.bind_counter && --hitec.bind_counter == 0) {
                hitec.bind_in_progress = false;
                PROTOCOL_SetBindState(0);
                // With bind_in_progress cleared, PH_INIT writes the ID's sync word and calibrates
                // 21 channels instead of 14.
                hitec.phase = PH_INIT;  // set up again for the hop channels
            }
            return RX_READ_US;
    }
}

void initialize(bool bind) {
    // Stopped first so that hitec_cb() cannot run on half-written state.
    CLOCK_StopTimer();
    hitec.bind_in_progress = bind;
    if (bind) PROTOCOL_SetBindState(BIND_FOREVER);
    hitec.fine = static_cast<uint8_t>(option(OPT_FREQ_FINE));
    // Every start begins a new exchange: the trailer sequence starts over with it.
    hitec.F5_frame = false;
    hitec.F5_counter = 0;
    hitec.bind_counter = 0;
    hitec.hopping_frequency_no = 0;
    hitec.telem_idx = 0;
    HITEC_RF_channels(FRSKY_TxId());
    hitec.phase = PH_INIT;
    CLOCK_StartTimer(START_DELAY_US, hitec_cb);
}
}  // namespace

intptr_t Hitec_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_HITEC, cmd);
    }
}
