// AFHDS-2A, the two-way Flysky protocol on the A7105: up to 14 channels as pulse widths over
// 16 hop channels derived from the transmitter's identity, receiver settings and failsafe
// packets in between, a four-phase bind that learns the receiver's ID, and telemetry received
// after every packet.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/hop_draw.h"
#include "protocol/packet_math.h"
#include "protocol/protocol.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/a7105_setup.h"
#include "protocol/spi/identity.h"

namespace {

// The link runs as a state machine in afhds2a_cb, a timer callback that does one step per call and
// returns the microseconds to the next. Steps alternate between sending a packet and opening a
// receive window, and the LISTEN bit in afh.state tells which is due. What a window received is
// fetched only in the following send step, after the new packet has gone to the radio, because
// both directions share afh.packet. Binding stores the receiver's ID in the model options, and
// later normal starts reload it. The timer is stopped while initialize sets up radio, identity and
// state.
enum Option : int {
    OPT_OUTPUTS,
    OPT_SERVO_HZ,
    OPT_LQI_OUTPUT,
    OPT_FREQ_TUNE,
    OPT_RX_ID,
    OPT_RX_ID2,
};
enum Outputs : int16_t { PWM_IBUS, PPM_IBUS, PWM_SBUS, PPM_SBUS };

enum PacketType : uint8_t { PKT_STICKS, PKT_SETTINGS, PKT_FAILSAFE };

// The low seven bits name the phase and LISTEN marks its second half, so BIND3 | LISTEN is 0x82.
// Keep the order: build_bind_packet and afhds2a_cb do arithmetic on the bind values.
enum State : uint8_t {
    BIND1,
    BIND2,
    BIND3,
    BIND4,
    DATA,
    LISTEN = 0x80,  // set after a transmission: the next step opens the receive window
};

constexpr int PACKET_SIZE = 51;  // the receive buffer; 38 bytes are sent
constexpr int TX_SIZE = 38;
constexpr int NUM_CHANNELS = 14;
constexpr int NUM_HOPS = 16;
constexpr uint32_t CHIP_ID = 0x5475C52A;
// One send step and one receive window make a packet period of 1700 + 2150 = 3850 µs.
constexpr uint16_t TX_TIME = 1700;      // µs from a transmission to its receive window
constexpr uint16_t LISTEN_TIME = 2150;  // µs of the receive window
constexpr uint32_t FIRST_CALL = 50000;

constexpr uint8_t BIND_CHANNEL_EVEN = 0x8C;
constexpr uint8_t BIND_CHANNEL_ODD = 0x0D;

// clang-format off
constexpr uint8_t AFHDS2A_regs[0x32] = {
    A7105_SKIP, 0x62, 0x00, 0x25, 0x00, A7105_SKIP, A7105_SKIP, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x3C, 0x05, 0x00, 0x50,
    0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x4F,
    0x62, 0x80, A7105_SKIP, A7105_SKIP, 0x2A, 0x32, 0xC3, 0x1F,
    0x1E, A7105_SKIP, 0x00, A7105_SKIP, 0x00, 0x00, 0x3B, 0x00,
    0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00,
    0x01, 0x0F,
};
// clang-format on

struct Afhds2aState {
    // Shared by both directions: a received frame overwrites it, so the builders have to fill all
    // 38 sent bytes again instead of relying on what the last packet left.
    uint8_t packet[PACKET_SIZE];
    uint8_t txid[4];
    uint8_t rxid[4];
    uint8_t hopping_frequency[NUM_HOPS];
    uint8_t packet_type;
    uint32_t packet_count;  // unsigned: a long flight may wrap it
    uint8_t bind_reply;
    uint8_t state;
    uint8_t channel;
    uint8_t tx_power;
    int16_t freq_offset;
};
Afhds2aState afh;

int16_t option(int n) { return Model.protocol_opts[n]; }

int num_channels() { return Model.num_channels < NUM_CHANNELS ? Model.num_channels : NUM_CHANNELS; }

// The servo frame rate as the receiver takes it; a value the option cannot hold sends 50 Hz.
uint16_t servo_hz() {
    int16_t hz = option(OPT_SERVO_HZ);
    return static_cast<uint16_t>(hz < 50 || hz > 400 ? 50 : hz);
}

void put16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint8_t hop_candidate(uint32_t x, int index) {
    return static_cast<uint8_t>((x >> index) % 168 + 1);
}

constexpr HopRules HOP_RULES = {hop_candidate, true, 1, 4, {42, 85, 128}, {5, 5, 5, 5}};

// Returns 0 as soon as the IF calibration or one of the two VCO calibrations fails, otherwise 1.
// The power and frequency offset applied here are remembered in afh, so that later steps write
// them only after a change in the model.
int afhds2a_init() {
    A7105_WriteID(CHIP_ID);
    A7105_WriteTable(AFHDS2A_regs, sizeof AFHDS2A_regs);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(RADIO_TX);
    if (!A7105_CalibrateIF(true)) return 0;
    A7105_WriteReg(A7105_VCO_CURRENT, 0x13);
    A7105_WriteReg(A7105_VCO_DEVIATION, 0x3B);
    static const uint8_t vco_channels[2] = {0x00, 0xA0};
    for (uint8_t channel : vco_channels) {
        int band = A7105_CalibrateVCO(channel);
        if (band < 0 || (band & A7105_VCO_CAL_FAIL)) return 0;
    }
    A7105_WriteReg(A7105_VCO_BAND, 0x0A);
    A7105_SetTxRxMode(RADIO_TX);
    afh.tx_power = static_cast<uint8_t>(Model.tx_power);
    A7105_SetPower(afh.tx_power);
    afh.freq_offset = option(OPT_FREQ_TUNE);
    A7105_AdjustLOBaseFreq(afh.freq_offset);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(RADIO_TX);
    return 1;
}

// The ID bytes and the hop table come from one running generator state, which the loop advances
// after each byte, the fourth included. A bound receiver was given both, so changing the seed, the
// number of steps or their order would leave it unable to follow this transmitter.
void initialize_tx_id() {
    uint32_t state = ID_Derive(ID_SEED_76, ID_SERIAL, Model.fixed_id, 4);
    for (uint8_t k = 0; k < 4; k++) {
        afh.txid[k] = static_cast<uint8_t>(state);
        rand32_r(&state, k);
    }
    HOP_Draw(afh.hopping_frequency, NUM_HOPS, ID_Step(&state, 4), HOP_RULES);
}

void build_bind_packet() {
    uint8_t *p = afh.packet;
    bool confirm = afh.state == BIND4;
    p[0] = afh.state == BIND1 ? 0xBB : 0xBC;
    std::memcpy(&p[1], afh.txid, 4);
    if (confirm) {
        std::memcpy(&p[5], afh.rxid, 4);
    } else {
        std::memset(&p[5], 0xFF, 4);
    }
    // By phase: BIND1 gives 1, BIND2 (value 1) gives 0, BIND3 (value 2) gives 1 and BIND4 gives 2.
    p[9] = afh.state == BIND1 ? 0x01 : confirm ? 0x02 : static_cast<uint8_t>(afh.state - 1);
    p[10] = 0x00;
    if (confirm) {
        std::memset(&p[11], 0xFF, NUM_HOPS);
    } else {
        std::memcpy(&p[11], afh.hopping_frequency, NUM_HOPS);
    }
    p[27] = afh.state == BIND1 ? 0xFF : 0x01;
    p[28] = afh.state == BIND1 ? 0xFF : 0x80;
    std::memset(&p[29], 0xFF, 8);
    p[37] = 0x00;
}

uint16_t pulse_width(int32_t value) {
    return static_cast<uint16_t>(PKT_ScaleChannel(value, 1500, 500, 875, 2125));
}

void build_sticks_packet() {
    uint8_t *p = afh.packet;
    p[0] = 0x58;
    for (int ch = 0; ch < NUM_CHANNELS; ch++)
        put16(&p[9 + 2 * ch], ch < num_channels() ? pulse_width(Channels[ch]) : 1500);
    int lqi_channel = option(OPT_LQI_OUTPUT);
    // Option 1 lands at byte 17, the fifth channel, and option 10 at byte 35, the fourteenth, so
    // the first four channels cannot be replaced. An LQI of 87 goes out as 1870; option values
    // outside 1..10 leave the channels as they are.
    if (lqi_channel >= 1 && lqi_channel <= 10) {
        int32_t lqi = Telemetry.value[TLM_FRSKY_LQI] * 10 + 1000;
        put16(&p[2 * lqi_channel + 15], static_cast<uint32_t>(lqi < 0 ? 0 : lqi));
    }
}

void build_failsafe_packet() {
    uint8_t *p = afh.packet;
    p[0] = 0x56;
    for (int ch = 0; ch < NUM_CHANNELS; ch++) {
        const Limit &limit = Model.limits[ch];
        bool on = ch < num_channels() && (limit.flags & CH_FAILSAFE_EN);
        put16(&p[9 + 2 * ch], on ? static_cast<uint32_t>(limit.failsafe * 5 + 1500) : 0xFFFF);
    }
}

void build_settings_packet() {
    uint8_t *p = afh.packet;
    int16_t outputs = option(OPT_OUTPUTS);
    p[0] = 0xAA;
    p[9] = 0xFD;
    p[10] = 0xFF;
    put16(&p[11], servo_hz());
    p[13] = outputs == PPM_IBUS || outputs == PPM_SBUS;
    p[14] = 0x00;
    // Fills bytes 15 to 36, so it has to come before the single bytes set below.
    std::memset(&p[15], 0xFF, 22);
    p[18] = 0x05;
    p[19] = 0xDC;
    p[20] = 0x05;
    p[21] = outputs == PWM_SBUS || outputs == PPM_SBUS ? 0xDD : 0xDE;
}

void build_packet(uint8_t type) {
    switch (type) {
        case PKT_SETTINGS: build_settings_packet(); break;
        case PKT_FAILSAFE: build_failsafe_packet(); break;
        default: build_sticks_packet(); break;
    }
    std::memcpy(&afh.packet[1], afh.txid, 4);
    std::memcpy(&afh.packet[5], afh.rxid, 4);
    afh.packet[37] = 0x00;
}

void set_telemetry(unsigned n, int32_t value) { TELEMETRY_SetValue(n, value); }

void set_gps(int32_t TelemetryGpsData::*field, unsigned n, uint32_t value) {
    Telemetry.gps.*field = static_cast<int32_t>(value);
    TELEMETRY_SetUpdated(n);
}

// Pressure altitude in centimetres, relative to the first reading after a telemetry reset.
void pressure_altitude(uint32_t d) {
    // The upper 13 bits hold the temperature in tenths with an offset of 400, the lower 19 the
    // pressure. An upper part of 650 gives (650 - 400) / 10 = 25.
    set_telemetry(TLM_FRSKY_TEMP1, ((static_cast<int32_t>(d) >> 19) - 400) / 10);
    auto a = static_cast<int32_t>(100 * static_cast<int32_t>((d & 0x7FFFF) * -0.08 + 1513.0));
    // Zero marks a missing reference, so the first reading becomes ground level. A restart through
    // initialize keeps it; PCMD_TELEM_RESET clears it.
    if (Model.ground_level == 0) Model.ground_level = static_cast<uint32_t>(a);
    // Subtracting as unsigned and converting back keeps readings below ground negative: 71200
    // against a reference of 71300 gives -100, one metre down.
    set_telemetry(TLM_FRSKY_ALT,
                  static_cast<int32_t>(static_cast<uint32_t>(a) - Model.ground_level));
}

// Sensor entries from byte 9 on: type, instance, then the value. Frames of type 0xAA have
// fixed entry sizes, the others give each entry's value length.
void update_telemetry() {
    const uint8_t *p = afh.packet;
    int voltages = 0, cells = 0;
    uint16_t cell_sum = 0;
    int pos = 9;  // wide enough that no entry length can wrap it back
    // The limit of 32 keeps the reads inside the 51-byte buffer: the farthest, the altitude of an
    // 0xFD entry, ends at 32 + 13 + 3 = 48. A type of 0xFF ends the list earlier.
    while (pos <= 32 && p[pos] != 0xFF) {
        uint8_t type = p[pos];
        uint8_t instance = p[pos + 1];
        uint16_t w = le16(&p[pos + 2]);
        uint32_t d = le32(&p[pos + 3]);
        switch (type) {
            case 0x00:
                // Entries are counted in frame order. Instances 0, 1, 2 in that order fill VOLT1
                // to VOLT3, while a nonzero instance that comes first is counted but not stored.
                voltages++;
                if (instance == 0) {
                    set_telemetry(TLM_FRSKY_VOLT1, w);
                } else if (voltages == 2) {
                    set_telemetry(TLM_FRSKY_VOLT2, w);
                } else if (voltages == 3) {
                    set_telemetry(TLM_FRSKY_VOLT3, w);
                }
                break;
            case 0x01:
                if (instance < 2) set_telemetry(TLM_FRSKY_TEMP1 + instance, (w - 400) / 10);
                break;
            case 0x02: set_telemetry(TLM_FRSKY_RPM, w); break;
            case 0x04:
                if (cells < 6) {
                    set_telemetry(TLM_FRSKY_CELL1 + cells, w);
                    cell_sum = static_cast<uint16_t>(cell_sum + w);
                }
                cells++;
                break;
            case 0x05: set_telemetry(TLM_FRSKY_AMPS, w * 10); break;
            case 0x06: set_telemetry(TLM_FRSKY_FUEL, w); break;
            case 0x09: set_telemetry(TLM_FRSKY_VSI, w); break;
            case 0x41: pressure_altitude(d); break;
            case 0x80: set_gps(&TelemetryGpsData::latitude, TLM_GPS_LATITUDE, d); break;
            case 0x81: set_gps(&TelemetryGpsData::longitude, TLM_GPS_LONGITUDE, d); break;
            case 0x82: set_gps(&TelemetryGpsData::altitude, TLM_GPS_ALTITUDE, d); break;
            case 0x83: set_telemetry(TLM_FRSKY_ALT, static_cast<int32_t>(d)); break;
            case 0xFC: set_telemetry(TLM_FRSKY_RSSI, p[pos + 2]); break;
            case 0xFD:
                set_gps(&TelemetryGpsData::latitude, TLM_GPS_LATITUDE, le32(&p[pos + 5]));
                set_gps(&TelemetryGpsData::longitude, TLM_GPS_LONGITUDE, le32(&p[pos + 9]));
                set_gps(&TelemetryGpsData::altitude, TLM_GPS_ALTITUDE, le32(&p[pos + 13]));
                break;
            case 0xFE: set_telemetry(TLM_FRSKY_LQI, 100 - p[pos + 2]); break;
            default: break;
        }
        if (p[0] == 0xAA) {
            pos += (type & 0xF0) == 0x80 ? 6 : 4;
        } else {
            // Moves on by at least three bytes, even for a length of 0, so the loop is sure to
            // end.
            pos += p[pos + 2] + 3;
        }
    }
    if (cells) set_telemetry(TLM_FRSKY_ALL_CELL, cell_sum);
}

void transmit_mode() {
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(RADIO_TX);
}

uint16_t listen(uint8_t next_state) {
    A7105_SetTxRxMode(RADIO_RX);
    A7105_Strobe(A7105_RX);
    afh.state = next_state;
    return LISTEN_TIME;
}

// The channel alternates with each bind packet. As phases 1 to 3 repeat every three packets, each
// gets both channels in turn: BIND1 goes out on 0x8C at count 0 and on 0x0D at count 3.
uint8_t bind_channel() { return afh.packet_count & 1 ? BIND_CHANNEL_ODD : BIND_CHANNEL_EVEN; }

// A bind packet of phases 1..3; a reply of the receiver carries its ID.
uint16_t send_bind_request() {
    transmit_mode();
    build_bind_packet();
    A7105_WriteData(afh.packet, TX_SIZE, bind_channel());
    // Looks for what the preceding window received. This has to follow A7105_WriteData, since the
    // reply is read into the same buffer the request was built in.
    if (A7105_ReadReg(A7105_REG_MODE) == 0x1B) {
        A7105_Strobe(A7105_RST_RDPTR);
        A7105_ReadData(afh.packet, PACKET_SIZE);
        if (afh.packet[0] == 0xBC) {
            std::memcpy(afh.rxid, &afh.packet[5], 4);
            // High byte first, as initialize unpacks it: ID bytes 0x12, 0x34 are stored as 0x1234.
            Model.protocol_opts[OPT_RX_ID] = static_cast<int16_t>(afh.rxid[0] << 8 | afh.rxid[1]);
            Model.protocol_opts[OPT_RX_ID2] = static_cast<int16_t>(afh.rxid[2] << 8 | afh.rxid[3]);
            if (afh.packet[9] == 0x01) afh.state = BIND4;
        }
    }
    afh.packet_count++;
    afh.state |= LISTEN;
    return TX_TIME;
}

uint16_t send_bind_confirmation() {
    transmit_mode();
    build_bind_packet();
    A7105_WriteData(afh.packet, TX_SIZE, bind_channel());
    afh.packet_count++;
    // The fourth confirmation ends the bind. LISTEN is still set below, so a receive window
    // follows before the first data packet, which uses hop entry 1.
    if (++afh.bind_reply > 3) {
        afh.packet_count = 0;
        afh.channel = 1;
        afh.state = DATA;
        PROTOCOL_SetBindState(0);
    }
    afh.state |= LISTEN;
    return TX_TIME;
}

uint16_t send_data() {
    transmit_mode();
    build_packet(afh.packet_type);
    A7105_WriteData(afh.packet, TX_SIZE, afh.hopping_frequency[afh.channel]);
    afh.channel = (afh.channel + 1) % NUM_HOPS;

    // Chooses the type of the next packet. A count of 0 is divisible by both numbers and settings
    // are tested first, so the second data packet after a start carries settings. They repeat
    // every 1313 packets, about 5.1 s, and failsafe every 1569, about 6.0 s.
    if (afh.packet_count % 1313 == 0) {
        afh.packet_type = PKT_SETTINGS;
    } else if (afh.packet_count % 1569 == 0) {
        afh.packet_type = PKT_FAILSAFE;
    } else {
        afh.packet_type = PKT_STICKS;
    }
    if (afh.tx_power != Model.tx_power) {
        afh.tx_power = static_cast<uint8_t>(Model.tx_power);
        A7105_SetPower(afh.tx_power);
    }
    if (!(A7105_ReadReg(A7105_REG_MODE) & 0x60)) {
        A7105_Strobe(A7105_RST_RDPTR);
        // One byte is enough to recognise a telemetry frame; the read pointer is then reset so
        // that the full read starts at byte 0 again.
        A7105_ReadData(afh.packet, 1);
        if (afh.packet[0] == 0xAA || afh.packet[0] == 0xAC) {
            A7105_Strobe(A7105_RST_RDPTR);
            A7105_ReadData(afh.packet, PACKET_SIZE);
            if (afh.packet[9] == 0xFC) {
                // Overrides the choice made above, so the very next packet answers the request.
                afh.packet_type = PKT_SETTINGS;  // the receiver asks for its settings
            } else {
                update_telemetry();
            }
        }
    }
    afh.packet_count++;
    afh.state |= LISTEN;
    return TX_TIME;
}

uint16_t afhds2a_cb() {
    if (option(OPT_FREQ_TUNE) != afh.freq_offset) {
        afh.freq_offset = option(OPT_FREQ_TUNE);
        A7105_AdjustLOBaseFreq(afh.freq_offset);
    }
    switch (afh.state) {
        case BIND1:
        case BIND2:
        case BIND3: return send_bind_request();
        case BIND1 | LISTEN:
        case BIND2 | LISTEN:
        case BIND3 | LISTEN: {
            // Drops LISTEN and steps on: 0x80 gives BIND2, while 0x82 gives 3 and wraps to BIND1.
            // BIND4 is therefore reached only when a reply sets it.
            uint8_t next = static_cast<uint8_t>((afh.state & 0x7F) + 1);
            return listen(next > BIND3 ? uint8_t(BIND1) : next);
        }
        case BIND4: return send_bind_confirmation();
        case BIND4 | LISTEN: return listen(BIND4);
        case DATA: return send_data();
        case DATA | LISTEN: return listen(DATA);
        default: return TX_TIME + LISTEN_TIME;
    }
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    A7105_SetupUntilReady(afhds2a_init);
    initialize_tx_id();
    afh.packet_type = PKT_STICKS;
    afh.packet_count = 0;
    afh.bind_reply = 0;
    if (bind) {
        afh.state = BIND1;
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        afh.state = DATA;
        auto id = static_cast<uint16_t>(option(OPT_RX_ID));
        auto id2 = static_cast<uint16_t>(option(OPT_RX_ID2));
        afh.rxid[0] = static_cast<uint8_t>(id >> 8);
        afh.rxid[1] = static_cast<uint8_t>(id);
        afh.rxid[2] = static_cast<uint8_t>(id2 >> 8);
        afh.rxid[3] = static_cast<uint8_t>(id2);
    }
    afh.channel = 0;
    CLOCK_StartTimer(FIRST_CALL, afhds2a_cb);
}
}  // namespace

intptr_t AFHDS2A_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        // Both commands end a running link, which then needs PCMD_START to resume.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return A7105_Reset() ? 1 : -1;
        case PCMD_TELEM_RESET: Model.ground_level = 0; return 0;
        default: return PROTOCOL_RowAnswer(PROTOCOL_AFHDS2A, cmd);
    }
}
