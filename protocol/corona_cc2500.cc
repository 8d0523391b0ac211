// Corona on the CC2500, three receiver generations: 8 channels as 12-bit pulse widths in an
// 18-byte packet over three hop channels derived from the identity, with identification packets
// on channel 0 after every V2 start and after every third FDV3 data packet.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/identity.h"

namespace {

// Builds and sends one packet per timer tick and lets its kind set the delay to the next tick.
// Corona_Cmds calls initialize, which derives the address, then the hop channels from it, then
// programs the radio. After that corona_cb sends bind packets while bind_counter lasts, and later
// the packets of CORONA_build_packet. The shared state corona holds the address, hop position and
// counters that these steps hand on to each other. The format is read from the model at each use,
// whereas addresses and registers are set up only at start.
enum Format : int16_t { CORONA_V1, CORONA_V2, CORONA_FDV3 };
enum Option { OPT_FORMAT, OPT_FREQ_FINE };

constexpr int PACKET_SIZE = 20;
// 400 packets at 6647 µs take about 2.7 s before the first V2 data packet.
constexpr uint16_t V2_ID_PACKETS = 400;

// Registers 0x00..0x2E: variable-length packets with CRC, channel 0xD1.
constexpr uint8_t CORONA_init_values[47] = {
    0x29, 0x2E, 0x06, 0x07, 0xD3, 0x91, 0xFF, 0x04, 0x05, 0x00, 0xD1, 0x06, 0x00, 0x5C, 0x4E, 0xC4,
    0x5B, 0xF8, 0x03, 0x23, 0xF8, 0x47, 0x07, 0x30, 0x18, 0x16, 0x6C, 0x43, 0x40, 0x91, 0x87, 0x6B,
    0xF8, 0x56, 0x10, 0xA9, 0x0A, 0x00, 0x11, 0x41, 0x00, 0x59, 0x7F, 0x3F, 0x81, 0x35, 0x0B};
// Register, value.
constexpr uint8_t v2_values[][2] = {
    {0x0A, 0xB8},  // channel of the bind packets
    {0x0E, 0x80},  // frequency, middle byte
    {0x0F, 0x00},  // frequency, low byte
    {0x15, 0x50},  // deviation
    {0x17, 0x00},  // main radio state machine 1
    {0x1B, 0x67},  // automatic gain control 2
    {0x1C, 0xFB},  // automatic gain control 1
    {0x1D, 0xDC},  // automatic gain control 0
};
// FDV3 changes just this register, so its bind packets stay on the common table's channel 0xD1,
// while V2 binds on 0xB8.
constexpr uint8_t FDV3_DEVIATION[2] = {0x15, 0x50};

// Delays after the data packets of hop slots 0, 1, 2.
constexpr uint16_t v1_period[3] = {4991, 4991, 12520};
// One V2 cycle takes 4248 + 4345 + 13468 = 22061 µs, most of it the pause after slot 2.
constexpr uint16_t v2_period[3] = {4248, 4345, 13468};

struct Corona {
    uint8_t rx_tx_addr[4];
    // Four channels are derived but data packets hop over the first three. The fourth appears in
    // the V1 bind packet and serves FDV3 as the last address byte.
    uint8_t hopping_frequency[4];
    uint8_t hopping_frequency_no;
    uint16_t bind_counter;
    uint8_t packet[PACKET_SIZE];
    // Identification packets still to send; it is reset at any start but counted down only for V2.
    uint16_t state;
    uint8_t fine;
    bool fdv3_id_send;
    uint16_t packet_period;
};
Corona corona;

int16_t format() { return Model.protocol_opts[OPT_FORMAT]; }
uint8_t fine_option() { return static_cast<uint8_t>(Model.protocol_opts[OPT_FREQ_FINE]); }

void initialize_rx_tx_addr() {
    uint32_t state = ID_Derive(ID_SEED_B2, ID_SERIAL, Model.fixed_id, 4);
    for (uint8_t k = 0; k < 4; k++) {
        // The first byte comes straight from the derived value, and the generator is stepped
        // before each later one.
        corona.rx_tx_addr[k] = static_cast<uint8_t>(state);
        rand32_r(&state, k);
    }
}

// One hop channel in each of 2..40, 42..80, 82..120 and 122..160, in an order set by the ID.
void CORONA_init() {
    uint8_t *addr = corona.rx_tx_addr;
    uint8_t s = addr[3] & 3;
    // The XOR fills each slot exactly once: with s = 2, the bands land in slots 2, 3, 0, 1. This
    // must run before the address bytes are changed below, because it uses their original values.
    for (uint8_t i = 0; i < 4; i++)
        corona.hopping_frequency[s ^ i] = static_cast<uint8_t>(addr[3 - i] % 39 + 40 * i + 2);
    if (format() == CORONA_FDV3) {
        addr[1] = 0xFA;
        // The fourth hop channel replaces the last address byte; CORONA_build_packet later tunes
        // to it for the identification packet.
        addr[3] = corona.hopping_frequency[3];
        return;
    }
    // Bytes 0 and 2 end up with opposite lowest bits, and the lowest bit of byte 3 decides which
    // of them is odd.
    if (addr[3] & 1) {
        addr[0] |= 1;
        addr[2] &= 0xFE;
    } else {
        addr[0] &= 0xFE;
        addr[2] |= 1;
    }
    addr[1] = 0xFE;
}

void CORONA_rf_init() {
    CC2500_Strobe(CC2500_SIDLE);
    for (uint8_t reg = 0; reg < sizeof CORONA_init_values; reg++)
        CC2500_WriteReg(reg, CORONA_init_values[reg]);
    CC2500_Strobe(CC2500_SCAL);
    CC2500_ReadReg(CC2500_REG_FSCAL1);
    if (format() == CORONA_V2) {
        // Has to follow the common table, which writes the same registers and would undo these
        // values.
        for (const auto &step : v2_values) CC2500_WriteReg(step[0], step[1]);
    } else if (format() == CORONA_FDV3) {
        CC2500_WriteReg(FDV3_DEVIATION[0], FDV3_DEVIATION[1]);
    }
    // The common table also covers this register, so the fine tuning is written after it.
    CC2500_WriteReg(CC2500_REG_FSCTRL0, corona.fine);
    CC2500_SetTxRxMode(RADIO_TX);
    CC2500_SetPower(0);  // each data packet applies the model's power
}

// 1500 ± 500 µs for ±100 %, within the 12 bits of the field.
uint16_t convert_channel_ppm(int ch) {
    int32_t v = 1500 + Channels[ch] * 500 / 10000;
    // These limits act only far outside the normal range; 0, for example, is reached at -300 %.
    if (v < 0) v = 0;
    if (v > 0xFFF) v = 0xFFF;
    return static_cast<uint16_t>(v);
}

uint16_t CORONA_build_bind_pkt() {
    uint8_t *p = corona.packet;
    if (format() == CORONA_V1) {
        // V1 alternates address and hop packets. The counter has already been decremented, so a
        // bind of 1400 starts at 1399 with the address and ends at 0 with the hop channels.
        if (corona.bind_counter & 1) {
            p[0] = 4;
            std::memcpy(&p[1], corona.rx_tx_addr, 4);
            p[5] = 0xCD;
            return 3689;
        }
        p[0] = 3;
        std::memcpy(&p[1], corona.hopping_frequency, 4);
        return 3438;
    }
    p[0] = 4;
    std::memcpy(&p[1], corona.rx_tx_addr, 4);
    p[5] = 0;
    return format() == CORONA_V2 ? 26791 : 5000;
}

uint16_t CORONA_build_packet() {
    uint8_t *p = corona.packet;
    // Applied for each packet, so a new power setting takes effect without a restart.
    CC2500_SetPower(static_cast<uint8_t>(Model.tx_power));
    // Comes before any data: V2 announces its three hop channels and address until the count runs
    // out.
    if (format() == CORONA_V2 && corona.state) {
        CC2500_WriteReg(CC2500_REG_CHANNR, 0);
        corona.state--;
        p[0] = 7;
        std::memcpy(&p[1], corona.hopping_frequency, 3);
        std::memcpy(&p[4], corona.rx_tx_addr, 4);
        p[8] = 0;
        return 6647;
    }
    if (corona.fdv3_id_send) {
        corona.fdv3_id_send = false;
        // Uses the channel that CORONA_init stored in the last address byte, so it lies outside
        // the three data channels.
        CC2500_WriteReg(CC2500_REG_CHANNR, corona.rx_tx_addr[3]);
        p[0] = 7;
        std::memcpy(&p[1], corona.rx_tx_addr, 4);
        std::memcpy(&p[5], corona.hopping_frequency, 3);
        p[8] = 0;
        return 8000;
    }
    const uint8_t slot = corona.hopping_frequency_no;
    CC2500_WriteReg(CC2500_REG_CHANNR, corona.hopping_frequency[slot]);
    p[0] = 0x10;
    // The high halves are ORed in below, so the previous packet's bits must be cleared first.
    std::memset(&p[9], 0, 4);
    for (int i = 0; i < 8; i++) {
        uint16_t v = convert_channel_ppm(i);
        p[1 + i] = static_cast<uint8_t>(v);
        // Two channels share a byte, the even index in the low half. For i = 1 and 2000 µs
        // (0x7D0), p[2] is 0xD0 and p[9] gains 0x70.
        p[9 + i / 2] |= static_cast<uint8_t>((v >> 8) << (i & 1 ? 4 : 0));
    }
    std::memcpy(&p[13], corona.rx_tx_addr, 4);
    p[17] = 0;
    uint16_t period;
    if (format() == CORONA_V1) {
        period = v1_period[slot];
    } else {
        period = v2_period[slot];
        // The nonzero last byte goes out with the V2 packet that precedes the long pause.
        if (format() == CORONA_V2 && slot == 2) p[17] = 3;
    }
    corona.hopping_frequency_no++;
    if (format() == CORONA_FDV3) {
        // Replaces the table value. A full FDV3 cycle is 4000 + 4000 + 6000 + 8000 = 22000 µs,
        // including the identification packet.
        period = 4000;
        if (corona.hopping_frequency_no == 3) {
            period = 6000;
            corona.fdv3_id_send = true;
        }
    }
    corona.hopping_frequency_no %= 3;
    return period;
}

uint16_t corona_cb() {
    // Lets the fine tuning be adjusted while the protocol runs, writing the register only on a
    // change.
    if (fine_option() != corona.fine) {
        corona.fine = fine_option();
        CC2500_WriteReg(CC2500_REG_FSCTRL0, corona.fine);
    }
    if (corona.bind_counter) {
        // Decrementing before building still sends the packet that reaches 0, so a count of n
        // gives n bind packets.
        if (--corona.bind_counter == 0) PROTOCOL_SetBindState(0);
        corona.packet_period = CORONA_build_bind_pkt();
    } else {
        corona.packet_period = CORONA_build_packet();
    }
    // The length byte does not count itself or the trailing byte, hence + 2: 0x10 sends 18 bytes,
    // p[0] to p[17].
    CC2500_WriteData(corona.packet, static_cast<uint8_t>(corona.packet[0] + 2));
    return corona.packet_period;
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    if (bind) {
        static constexpr uint32_t bind_ms[3] = {5000, 5000, 10000};
        // The counts match the times above: 187 × 26791 µs is about 5 s, and 2000 × 5000 µs is 10
        // s.
        static constexpr uint16_t bind_packets[3] = {1400, 187, 2000};
        // Keeps an unknown format from indexing outside the two tables.
        int f = format() >= CORONA_V1 && format() <= CORONA_FDV3 ? format() : int{CORONA_V1};
        PROTOCOL_SetBindState(bind_ms[f]);
        corona.bind_counter = bind_packets[f];
    } else {
        corona.bind_counter = 0;
    }
    corona.state = V2_ID_PACKETS;
    corona.hopping_frequency_no = 0;
    corona.fdv3_id_send = false;
    // Must be set before CORONA_rf_init, which writes it to the radio.
    corona.fine = fine_option();
    initialize_rx_tx_addr();
    CORONA_init();
    CORONA_rf_init();
    CLOCK_StartTimer(10, corona_cb);
}
}  // namespace

intptr_t Corona_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_CORONA, cmd);
    }
}
