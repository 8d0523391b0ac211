// Hubsan quadcopters (H107, H301, H501) on the A7105: a four-step bind handshake on one of
// twelve fixed channels, then a 16-byte control packet every 10 ms on that channel, a video
// frequency packet when the vTX setting changes, and battery telemetry between packets.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/packet_math.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/a7105_setup.h"
#include "protocol/spi/identity.h"

namespace {

enum Option : int { OPT_FORMAT, OPT_VTX, OPT_TELEMETRY, OPT_FREQ_TUNE };
enum Format : int16_t { FORMAT_H107, FORMAT_H301, FORMAT_H501 };
enum Telem : int16_t { TELEM_ON, TELEM_OFF };

constexpr int PACKET_SIZE = 16;
constexpr uint32_t ID_1 = 0x55201041;  // the first bind ID
constexpr uint32_t ID_2 = 0xAA201041;
constexpr int16_t VTX_DEFAULT = 5885;
// Set on an even bind state while its packet is in the air: state 2 becomes 0x82 and, once the
// chip has been turned to receive, 3.
constexpr uint8_t WAIT_TX = 0x80;  // state bit: a bind packet is on its way
constexpr uint8_t BOUND = 8;       // data states 8..12
constexpr uint8_t LAST_DATA_STATE = 12;
constexpr int BIND_ROUNDS = 20;  // bind attempts with one ID before trying the other
constexpr uint8_t HANDSHAKES = 9;
constexpr uint8_t ARMING_PACKETS = 100;

constexpr uint8_t MODE_BUSY = 0x01;  // transmission or reception still going on
constexpr uint8_t RF_TX = 0xD0;
constexpr uint8_t RF_RX = 0xC0;

constexpr uint8_t allowed_ch[12] = {0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46,
                                    0x50, 0x5A, 0x64, 0x6E, 0x78, 0x82};
constexpr uint8_t txid[4] = {0xDB, 0x04, 0x26, 0x79};
constexpr uint8_t bind_tail[9] = {0x08, 0xE4, 0xEA, 0x9E, 0x50, 0xDB, 0x04, 0x26, 0x79};

constexpr A7105Reg hubsan_regs[] = {
    {0x01, 0x63}, {0x03, 0x0F}, {0x0D, 0x05}, {0x0E, 0x04}, {0x15, 0x2B}, {0x18, 0x62},
    {0x19, 0x80}, {0x1C, 0x0A}, {0x1F, 0x07}, {0x20, 0x17}, {0x29, 0x47},
};

struct HubsanState {
    uint8_t packet[PACKET_SIZE];
    uint8_t channel;
    uint32_t sessionid;
    uint32_t id_data;
    uint8_t state;
    uint8_t packet_count;
    uint8_t bind_count;
    int16_t vtx_freq;
    int16_t freq_offset;
    uint8_t handshake_counter;
    uint8_t h501_packet;
    uint8_t txState;
    uint8_t rfMode;
};
HubsanState hub;

int16_t option(int n) { return Model.protocol_opts[n]; }
bool format_is(Format f) { return option(OPT_FORMAT) == f; }
bool on(int channel) { return Channels[channel - 1] > 0; }  // 1-based

uint8_t get_channel(int ch) {
    return static_cast<uint8_t>(PKT_ScaleChannel(Channels[ch], 128, 128, 0, 255));
}

// Byte 15 is the negated sum of bytes 0..14, so the sum over all 16 that hubsan_check_integrity()
// takes comes to 0 modulo 256: a sum of 0x34 gives 0xCC.
void update_crc() { hub.packet[15] = static_cast<uint8_t>(-SCALE_Sum8(hub.packet, 15)); }
bool hubsan_check_integrity() { return SCALE_Sum8(hub.packet, PACKET_SIZE) == 0; }

int hubsan_init() {
    A7105_WriteID(ID_1);
    A7105_WritePairs(hubsan_regs, sizeof hubsan_regs / sizeof hubsan_regs[0]);
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_CalibrateIF(false)) return 0;
    int band = A7105_CalibrateVCO(0x00);
    if (band < 0 || (band & A7105_VCO_CAL_FAIL)) return 0;
    A7105_CalibrateVCO(0xA0);
    A7105_SetTxRxMode(RADIO_TX);
    A7105_SetPower(static_cast<uint8_t>(Model.tx_power));
    hub.freq_offset = option(OPT_FREQ_TUNE);
    A7105_AdjustLOBaseFreq(hub.freq_offset);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

void hubsan_build_bind_packet(uint8_t type) {
    uint8_t *p = hub.packet;
    // The states before the handshake loop reset the count, so the loop's packets start at 0.
    if (hub.state <= 5) hub.handshake_counter = 0;
    std::memset(p, 0, PACKET_SIZE);
    p[0] = type;
    p[1] = hub.channel;
    for (int i = 0; i < 4; i++) p[2 + i] = static_cast<uint8_t>(hub.sessionid >> (24 - 8 * i));
    if (hub.id_data == ID_1 && !format_is(FORMAT_H501)) {
        std::memcpy(&p[6], bind_tail, sizeof bind_tail);
    } else {
        if (hub.state > 1) {
            p[7] = 0x62;
            p[8] = 0x16;
        }
        // Replaces the first session ID byte. Under the second ID, bind_step() takes the value 9,
        // the tenth packet of the loop, as the end of the handshake.
        if (hub.state == 6) p[2] = hub.handshake_counter++;
    }
    update_crc();
}

void build_h107_bytes(uint8_t *p) {
    // The flag byte is fixed at first, so the switches have no effect until packet_count reaches
    // 100.
    if (hub.packet_count < ARMING_PACKETS) {
        p[9] = 0x0E;
        hub.packet_count++;
    } else {
        p[9] = static_cast<uint8_t>((on(5) ? 6 : 2) | (on(6) ? 8 : 0) | (on(8) ? 1 : 0));
    }
    p[10] = 0x64;
    std::memcpy(&p[11], txid, sizeof txid);
}

void build_h301_bytes(uint8_t *p) {
    if (hub.packet_count < ARMING_PACKETS) {
        p[9] = 0x02;
        hub.packet_count++;
    } else {
        p[9] = static_cast<uint8_t>((on(5) ? 0x10 : 0) | (on(6) ? 2 : 0) | (on(8) ? 1 : 0) |
                                    (on(10) ? 0x40 : 0));
    }
    p[10] = 0x18;
    p[12] = 0x5C;
    p[14] = 0xF6;
}

// H501 models, and H107 models bound under the second ID.
void build_h501_bytes(uint8_t *p) {
    bool h501 = format_is(FORMAT_H501);
    p[3] = p[5] = p[7] = h501 ? 0x00 : 0x64;
    if (h501) {
        p[9] = static_cast<uint8_t>((on(5) ? 6 : 2) | (on(8) ? 1 : 0) | (on(13) ? 8 : 0) |
                                    (on(10) ? 0x20 : 0) | (on(11) ? 0x80 : 0) | (on(9) ? 0x40 : 0));
        p[13] = static_cast<uint8_t>((on(9) ? 2 : 0) | (on(6) ? 8 : 0) | (on(7) ? 1 : 0));
        // Three positions of channel 12: negative gives 0x41, centre 0x42, positive 0x43.
        p[11] = static_cast<uint8_t>(0x40 | (Channels[11] < 0 ? 1 : Channels[11] > 0 ? 3 : 2));
    } else {
        p[9] = static_cast<uint8_t>((on(8) ? 7 : 6) | (on(9) ? 8 : 0));
        p[10] = 0x19;
        p[12] = 0x5C;
        p[13] = static_cast<uint8_t>((on(7) ? 1 : 0) | (on(6) ? 0x80 : 0));
        p[14] = 0x49;
    }
    // Has to come after the switch bytes in order to overwrite them with fixed values while the
    // count is below 100.
    if (hub.packet_count < ARMING_PACKETS) {
        p[2] = p[4] = p[6] = p[8] = 0x80;
        p[9] = 6;
        p[13] = 0;
        hub.packet_count++;
    }
    // Count 10 replaces the finished packet with an 0xE8 one and count 20 with an 0xE9 one, then
    // the count starts over. One H501 packet in ten therefore carries no stick data.
    if (h501 && ++hub.h501_packet % 10 == 0) {
        uint8_t kind = hub.h501_packet == 20 ? 0xE9 : 0xE8;
        std::memset(p, 0, PACKET_SIZE);
        p[0] = kind;
        if (hub.h501_packet == 20) hub.h501_packet = 0;
    }
}

void hubsan_build_packet() {
    uint8_t *p = hub.packet;
    std::memset(p, 0, PACKET_SIZE);
    int16_t vtx = option(OPT_VTX);
    // initialize() sets vtx_freq to 0 and makes the option nonzero, so the first data packet is an
    // 0x40 packet. Another follows when the arming count reaches 100; the increment below then
    // moves the count to 101, so that second condition holds for one packet and does not repeat.
    if (vtx != hub.vtx_freq || hub.packet_count == ARMING_PACKETS) {
        hub.vtx_freq = vtx;
        p[0] = 0x40;
        p[1] = static_cast<uint8_t>(static_cast<uint16_t>(vtx) >> 8);
        p[2] = static_cast<uint8_t>(vtx);
        p[3] = 0x82;
        hub.packet_count++;
        hub.h501_packet = 0;
    } else {
        p[0] = 0x20;
        p[2] = get_channel(2);
    }
    // Bytes 4 and 6 are sent inverted, 0x50 as 0xAF; byte 8 is not.
    p[4] = static_cast<uint8_t>(~get_channel(3));
    p[6] = static_cast<uint8_t>(~get_channel(1));
    p[8] = get_channel(0);
    if (format_is(FORMAT_H301)) {
        build_h301_bytes(p);
    } else if (hub.id_data == ID_1 && format_is(FORMAT_H107)) {
        build_h107_bytes(p);
    } else {
        build_h501_bytes(p);
    }
    // Computed last because it covers whatever the model's builder wrote or cleared.
    update_crc();
}

void hubsan_update_telemetry() {
    if ((hub.packet[0] == 0xE1 || hub.packet[0] == 0xE7) && hubsan_check_integrity())
        TELEMETRY_SetValue(TLM_QARO_VOLT1, hub.packet[13]);
}

void bound() {
    hub.state = BOUND;
    A7105_WriteReg(A7105_REG_CODE_II, 0x0F);
    PROTOCOL_SetBindState(0);
}

// Polls for the end of a transmission or a reception: 1 when the chip finished in time.
bool wait_idle(int polls) {
    // The limit bounds the time spent in a callback when the chip stays busy.
    for (int i = 0; i < polls; i++) {
        if (!(A7105_ReadReg(A7105_REG_MODE) & MODE_BUSY)) return true;
    }
    return false;
}

// Runs one step of the handshake and returns the microseconds until the next. An even state sends,
// its WAIT_TX form turns the chip to receive, and the odd state after it reads the answer: 0,
// 0x80, 1, 2, 0x82, 3 and so on. No answer in 1, 3 or 5 leads back to 0, while 6 and 7 repeat
// until bound() moves on to the data states.
uint16_t bind_step() {
    switch (hub.state) {
        case 0:
        case 2:
        case 4:
        case 6: {
            if (hub.state == 0 && !format_is(FORMAT_H501)) {
                // Attempts 1..20 use the first ID, 21..40 the second, and so on; each pass through
                // state 0 counts as one.
                if (hub.bind_count == BIND_ROUNDS) {
                    hub.id_data = hub.id_data == ID_1 ? ID_2 : ID_1;
                    A7105_WriteID(hub.id_data);
                    hub.bind_count = 0;
                }
                hub.bind_count++;
            }
            static const uint8_t types[4] = {1, 3, 1, 9};
            hubsan_build_bind_packet(types[hub.state / 2]);
            A7105_Strobe(A7105_STANDBY);
            A7105_WriteData(hub.packet, PACKET_SIZE, hub.channel);
            hub.state |= WAIT_TX;
            return 3000;
        }
        case 0x80:
        case 0x82:
        case 0x84:
        case 0x86:
            wait_idle(20);
            A7105_SetTxRxMode(RADIO_RX);
            A7105_Strobe(A7105_RX);
            hub.state &= ~WAIT_TX;
            // WAIT_TX is cleared above so that the state compares as 6. packet[2] still holds the
            // number just sent, so under the second ID the handshake ends by count, not by an
            // answer.
            if (hub.id_data == ID_2 && hub.state == 6 && hub.packet[2] == HANDSHAKES) {
                bound();
            } else {
                hub.state++;
            }
            return 4500;
        case 1:
        case 3:
        case 5:
            A7105_SetTxRxMode(RADIO_TX);
            if (A7105_ReadReg(A7105_REG_MODE) & MODE_BUSY) {
                hub.state = 0;  // no answer: the handshake starts again
                return 4500;
            }
            A7105_ReadData(hub.packet, PACKET_SIZE);
            // The post-increment moves on from 1, 3 and 5 alike. After the second answer, the ID
            // in its bytes 2..5, high byte first, replaces the bind ID in the chip.
            if (hub.state++ == 3) {
                const uint8_t *p = hub.packet;
                A7105_WriteID(static_cast<uint32_t>(p[2]) << 24 | p[3] << 16 | p[4] << 8 | p[5]);
            }
            return 500;
        case 7:
            A7105_SetTxRxMode(RADIO_TX);
            if (!(A7105_ReadReg(A7105_REG_MODE) & MODE_BUSY)) {
                A7105_ReadData(hub.packet, PACKET_SIZE);
                if (hub.packet[1] == HANDSHAKES && hub.id_data == ID_1) {
                    bound();
                    return 28000;
                }
            }
            hub.state = 6;
            return 15000;
        default: hub.state = 0; return 4500;
    }
}

// Eight steps make one cycle: 3 ms after the send plus seven steps of 1 ms give the 10 ms period,
// with telemetry on or off.
uint16_t data_step() {
    uint16_t delay = 1000;
    if (hub.txState == 0) {
        hub.rfMode = RF_TX;
        if (hub.state == BOUND) A7105_SetPower(static_cast<uint8_t>(Model.tx_power));
        hubsan_build_packet();
        A7105_Strobe(A7105_STANDBY);
        // States 8..12 count five packets, and the fifth goes out 0x23 higher: channel 0x14
        // becomes 0x37. The highest channel, 0x82, gives 0xA5, so the sum fits in a byte.
        bool shifted =
            hub.state == LAST_DATA_STATE && hub.id_data == ID_1 && format_is(FORMAT_H107);
        A7105_WriteData(hub.packet, PACKET_SIZE,
                        static_cast<uint8_t>(shifted ? hub.channel + 0x23 : hub.channel));
        hub.state = hub.state == LAST_DATA_STATE ? BOUND : hub.state + 1;
        delay = 3000;
    } else if (option(OPT_TELEMETRY) == TELEM_ON) {
        // The first step after a send turns the chip to receive; later steps read a finished
        // packet and listen again. The answer overwrites hub.packet, which is rebuilt before the
        // next send.
        if (hub.rfMode == RF_TX) {
            wait_idle(10);
            A7105_SetTxRxMode(RADIO_RX);
            A7105_Strobe(A7105_RX);
            hub.rfMode = RF_RX;
        } else if (wait_idle(10)) {
            A7105_ReadData(hub.packet, PACKET_SIZE);
            hubsan_update_telemetry();
            A7105_Strobe(A7105_RX);
        }
    }
    if (++hub.txState == 8) {
        A7105_SetTxRxMode(RADIO_TX);
        hub.txState = 0;
    }
    return delay;
}

uint16_t hubsan_cb() {
    if (option(OPT_FREQ_TUNE) != hub.freq_offset) {
        hub.freq_offset = option(OPT_FREQ_TUNE);
        A7105_AdjustLOBaseFreq(hub.freq_offset);
    }
    return hub.state >= BOUND && hub.state <= LAST_DATA_STATE ? data_step() : bind_step();
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    // hubsan_init() writes the first bind ID, so the session ID for an immediate start must be
    // written after this call.
    A7105_SetupUntilReady(hubsan_init);
    hub.sessionid = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    hub.channel = allowed_ch[hub.sessionid % 12];
    hub.id_data = ID_1;
    // H107 models go through the handshake at every start; the others resume at once with the
    // session ID as the chip's ID.
    if (!bind && !format_is(FORMAT_H107)) {
        hub.state = BOUND;
        A7105_WriteID(hub.sessionid);
        A7105_WriteReg(A7105_REG_CODE_II, 0x0F);
        PROTOCOL_SetBindState(0);
    } else {
        PROTOCOL_SetBindState(0xFFFFFFFF);
        hub.state = 0;
    }
    hub.vtx_freq = 0;
    hub.packet_count = hub.bind_count = 0;
    hub.handshake_counter = hub.h501_packet = 0;
    hub.txState = 0;
    hub.rfMode = RF_TX;
    if (option(OPT_VTX) == 0) Model.protocol_opts[OPT_VTX] = VTX_DEFAULT;
    CLOCK_StartTimer(10000, hubsan_cb);
}
}  // namespace

intptr_t HUBSAN_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        // Stop and module check both halt the timer and reset the chip, so a check also ends a
        // running link.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return A7105_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_HUBSAN, cmd);
    }
}
