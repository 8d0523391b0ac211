// V202: WLToys V202-family helicopters and quadcopters (and, with "Format" "JXD-506", a related
// model) on the NRF24L01 with plain packets: 16 bytes every 4 ms over 16 hop channels picked
// from four rows by the transmitter ID, two packets per channel. Channel 5 sets an LED blink
// rate that the module realises itself by toggling a flag bit.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/nrf24l01_ack.h"
#include "protocol/spi/spi.h"

namespace {

// Sends control packets from a timer callback that enters through a bind or a plain start phase
// and ends in the data phase. Each data tick first checks the previous transmission, then steps
// the LED blink, reads the channels, builds the packet and loads it on the next hop channel. The
// v202 object holds all state; its flags persist between packets, and its counter first counts
// bind packets and then the blink. Hop channels and ID must be derived before the timer starts.
constexpr int MAX_CHANNELS = 12;
constexpr int PACKET_SIZE = 16;
constexpr uint16_t PACKET_PERIOD = 4000;  // µs
constexpr uint16_t POLL_PERIOD = 100;     // µs
// A transmission without acknowledgement is on the air for well under 1 ms. A chip that has not
// reported it after this many polls never will (the desktop has no chip): send the next one.
constexpr uint8_t MAX_POLLS = 10;
constexpr uint32_t BIND_TIME_MS = 20;
constexpr uint16_t BIND_PACKETS = 5;

// The first two are entry points for starting with or without a bind; both lead to PHASE_DATA.
enum Phase : uint8_t { PHASE_BIND_START = 0, PHASE_START = 1, PHASE_BIND = 3, PHASE_DATA = 4 };
enum Format : int16_t { FORMAT_V202 = 0, FORMAT_JXD506 = 1 };

// Laid out as sent: the low byte goes to packet byte 14, the high byte to byte 10.
enum Flags : uint16_t {
    FLAG_CH7 = 0x0001,
    FLAG_CH8 = 0x0002,
    FLAG_CH6 = 0x0004,
    FLAG_LED = 0x0010,
    FLAG_BIND = 0x00C0,
    FLAG_CH9 = 0x0200,
    FLAG_CH10 = 0x0800,
    FLAG_CH11 = 0x2000,
    FLAG_JXD_CH11 = 0x8000,
};

const uint8_t freq_hopping[4][16] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D,
     0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34,
     0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C,
     0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20,
     0x1F},
};
const uint8_t tx_rx_addr[5] = {0x66, 0x88, 0x68, 0x68, 0x68};
const uint8_t rx_p1_addr[5] = {0x88, 0x66, 0x86, 0x86, 0x86};

struct V202State {
    uint8_t packet[PACKET_SIZE];
    bool packet_sent;
    uint8_t polls;
    uint8_t tx_id[3];
    uint8_t rf_channels[16];
    // Runs 0..31, two steps per hop channel; the entry used is rf_ch_num >> 1.
    uint8_t rf_ch_num;
    // Bind packets left, then data packets until the LED bit toggles. It must be above zero when
    // led_step() counts it down, or it would wrap to 65535.
    uint16_t counter;
    uint32_t packet_counter;
    uint8_t tx_power;
    uint16_t led_blink_count;
    uint8_t throttle, rudder, elevator, aileron;
    uint16_t flags;
    uint8_t phase;
    int16_t format;
};
V202State v202;

int channel_count() {
    return Model.num_channels < MAX_CHANNELS ? Model.num_channels : MAX_CHANNELS;
}

// Channels the model does not have read as centred.
int32_t channel(int ch) {
    if (ch >= channel_count()) return 0;
    int32_t v = Channels[ch];
    return v < -10000 ? -10000 : v > 10000 ? 10000 : v;
}

uint8_t convert_channel(int ch) {
    // Maps -10000 to 0, centre to 128 and +10000 to 255.
    return static_cast<uint8_t>((channel(ch) * 255 / 10000 + 256) >> 1);
}

// Bit 7 gives the direction, the low bits the deflection.
uint8_t convert_stick(int ch) {
    uint8_t c = convert_channel(ch);
    // Centre stays 0x80 and full positive is 0xFF; the negative side is mirrored so that it grows
    // with deflection, from 0 to 127.
    return c >= 128 ? c : static_cast<uint8_t>(127 - c);
}

void set_flag(uint16_t flag, bool on) {
    // Touches only the given bit, so the LED bit survives the reading of the switches.
    v202.flags = static_cast<uint16_t>(on ? v202.flags | flag : v202.flags & ~flag);
}

void read_controls() {
    v202.throttle = convert_channel(2);
    v202.rudder = convert_stick(3);
    v202.elevator = convert_stick(1);
    v202.aileron = convert_stick(0);

    // Blink period in packets from channel 5: beyond -100 % steady on, beyond +100 % off.
    int32_t v = channel(4);
    // Between the ends the count runs from 511 (v = -9999) over 288 (centre) to 65 (v = 9999). The
    // values 513 and 63 lie outside that range and mark steady on and off for led_step().
    uint16_t blink = v == -10000  ? 513
                     : v == 10000 ? 63
                                  : static_cast<uint16_t>(288 - v * 448 / 20000);
    if (blink != v202.led_blink_count) {
        // A shorter setting takes effect at once: with 400 packets left and a new count of 65, the
        // wait is cut to 65.
        if (v202.counter > blink) v202.counter = blink;
        v202.led_blink_count = blink;
    }

    int count = channel_count();
    set_flag(FLAG_CH6, channel(5) > 0);
    if (count > 6) set_flag(FLAG_CH7, channel(6) > 0);
    if (count > 7) set_flag(FLAG_CH8, channel(7) > 0);
    if (count > 8) set_flag(FLAG_CH9, channel(8) > 0);
    if (v202.format == FORMAT_JXD506) {
        if (count > 10) set_flag(FLAG_JXD_CH11, channel(10) > 0);
    } else {
        if (count > 9) set_flag(FLAG_CH10, channel(9) > 0);
        if (count > 10) set_flag(FLAG_CH11, channel(10) > 0);
    }
}

void build_packet(bool bind) {
    uint8_t *p = v202.packet;
    if (bind) {
        // Replaces all flags, so the callback must clear them after the last bind packet.
        v202.flags = FLAG_BIND;
        std::memset(p, 0, 7);
    } else {
        read_controls();
        p[0] = v202.throttle;
        p[1] = v202.rudder;
        p[2] = v202.elevator;
        p[3] = v202.aileron;
        p[4] = p[5] = p[6] = 0x40;
    }
    std::memcpy(&p[7], v202.tx_id, 3);
    p[10] = static_cast<uint8_t>(v202.flags >> 8);
    p[11] = p[12] = p[13] = 0;
    if (v202.format == FORMAT_JXD506) {
        // In this format channel 10 travels here instead of in the flags.
        if (channel(9) > 0) p[11] = 0x40;
        if (channel_count() > 11) {
            // Channel 12 acts as a three-way switch: below -4999 adds 2, above 4999 adds 1, and
            // the middle adds nothing.
            if (channel(11) < -4999) p[11] += 2;
            if (channel(11) > 4999) p[11] += 1;
        }
        p[12] = p[13] = 0x40;
    }
    p[14] = static_cast<uint8_t>(v202.flags);
    // Sum of the first 15 bytes modulo 256, taken last because it covers the ID and flags too.
    uint8_t sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++) sum = static_cast<uint8_t>(sum + p[i]);
    p[15] = sum;
}

void send_packet(bool bind) {
    build_packet(bind);
    v202.packet_sent = false;
    v202.polls = 0;
    NRF24L01_WriteReg(NRF_RF_CH, v202.rf_channels[v202.rf_ch_num >> 1]);
    // The mask wraps after 32 packets, one full pass over the 16 channels.
    v202.rf_ch_num = (v202.rf_ch_num + 1) & 0x1F;
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(v202.packet, PACKET_SIZE);
    v202.packet_counter++;
    v202.packet_sent = true;
    // A power change waits for the end of a pass, at most 32 packets.
    if (v202.rf_ch_num == 0 && v202.tx_power != Model.tx_power) {
        v202.tx_power = static_cast<uint8_t>(Model.tx_power);
        NRF24L01_SetPower(v202.tx_power);
    }
}

void initialize_tx_id() {
    uint32_t state = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    v202.tx_id[0] = static_cast<uint8_t>(state >> 16);
    v202.tx_id[1] = static_cast<uint8_t>(state >> 8);
    v202.tx_id[2] = static_cast<uint8_t>(state);
    uint8_t sum = static_cast<uint8_t>(v202.tx_id[0] + v202.tx_id[1] + v202.tx_id[2]);
    const uint8_t *row = freq_hopping[sum & 3];
    // Bits 2 to 4 of the sum give an offset of 0..7. A sum of 0x0C selects row 0 and offset 3, so
    // 0x27 becomes 0x2A, and 0x2D becomes 0x30 and is then lowered to 0x2D.
    uint8_t inc = (sum & 0x1E) >> 2;
    for (int i = 0; i < 16; i++) {
        uint8_t v = static_cast<uint8_t>(row[i] + inc);
        // A channel ending in a zero low digit is moved down.
        if ((v & 0x0F) == 0) v = static_cast<uint8_t>(v - 3);
        v202.rf_channels[i] = v;
    }
}

void v202_init() {
    NRF24L01_Initialize();
    // Leaves the chip powered down; V202_init2() powers it up from the first callback.
    NRF24L01_WriteReg(NRF_CONFIG, 0x0C);
    NRF24L01_WriteReg(NRF_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x3F);
    NRF24L01_WriteReg(NRF_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF_SETUP_RETR, 0xFF);
    NRF24L01_WriteReg(NRF_RF_CH, 0x08);
    NRF24L01_SetBitrate(Model.protocol_opts[2] ? NRF24L01_250K : NRF24L01_1M);
    NRF24L01_SetPower(v202.tx_power);
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    for (uint8_t i = 0; i < 4; i++)
        NRF24L01_WriteReg(static_cast<uint8_t>(NRF_RX_ADDR_P2 + i), static_cast<uint8_t>(0xC3 + i));
    for (uint8_t i = 0; i < 6; i++)
        NRF24L01_WriteReg(static_cast<uint8_t>(NRF_RX_PW_P0 + i), PACKET_SIZE);
    NRF24L01_WriteReg(NRF_FIFO_STATUS, 0x00);
    NRF24L01_WriteRegisterMulti(NRF_RX_ADDR_P0, tx_rx_addr, 5);
    NRF24L01_WriteRegisterMulti(NRF_RX_ADDR_P1, rx_p1_addr, 5);
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, tx_rx_addr, 5);
}

void V202_init2() {
    NRF24L01_FlushTx();
    // With nothing sent yet, waiting() lets the first packet through without polling.
    v202.packet_sent = false;
    v202.rf_ch_num = 0;
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0E);
}

// The chip has not yet reported the last transmission: poll again, within a bound.
bool waiting() {
    if (!v202.packet_sent || NRF24L01_PollAck(NRF_ACK_EXACT) == NRF_ACK_SENT) return false;
    // Ten polls at 100 µs delay the next packet by about 1 ms at most; send_packet() resets the
    // count.
    if (v202.polls >= MAX_POLLS) return false;
    v202.polls++;
    return true;
}

// Runs before the packet is built, so a blink setting read in one packet acts from the next. At
// centre the bit toggles every 288 packets, roughly 1.15 s.
void led_step() {
    if (v202.led_blink_count > 512) {
        v202.flags |= FLAG_LED;
    } else if (v202.led_blink_count <= 63) {
        v202.flags &= ~FLAG_LED;
    } else if (--v202.counter == 0) {
        v202.counter = v202.led_blink_count;
        v202.flags ^= FLAG_LED;
    }
}

uint16_t v202_callback() {
    switch (v202.phase) {
        case PHASE_BIND_START:
            V202_init2();
            v202.phase = PHASE_BIND;
            return 150;
        case PHASE_START:
            V202_init2();
            v202.phase = PHASE_DATA;
            return 150;
        case PHASE_BIND:
            if (waiting()) return POLL_PERIOD;
            send_packet(true);
            if (--v202.counter == 0) {
                v202.phase = PHASE_DATA;
                // Bind packets do not read the controls, so this is still the initial 512; the
                // first data packet may cut it down.
                v202.counter = v202.led_blink_count;
                v202.flags = 0;
                PROTOCOL_SetBindState(0);
            }
            return PACKET_PERIOD;
        case PHASE_DATA:
            if (waiting()) return POLL_PERIOD;
            // The blink counts packets, so it steps only with a packet sent.
            led_step();
            send_packet(false);
            return PACKET_PERIOD;
        default: return PACKET_PERIOD;
    }
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    // Zeroes flags, packet state and hop position; format and power are filled in before
    // v202_init() uses the power.
    v202 = V202State{};
    v202.format = Model.protocol_opts[0];
    v202.tx_power = static_cast<uint8_t>(Model.tx_power);
    v202.led_blink_count = 512;
    v202_init();
    if (bind) {
        v202.phase = PHASE_BIND_START;
        v202.counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_TIME_MS);
    } else {
        v202.phase = PHASE_START;
        v202.counter = 250;
    }
    // The chip setup does not need the ID, but the first packet does, so this comes before the
    // timer starts.
    initialize_tx_id();
    CLOCK_StartTimer(50000, v202_callback);
}
}  // namespace

// Channel counts, auto-bind, options and ID are those of the protocol's registry row.
intptr_t V202_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(Model.protocol_opts[1] != 0); return 0;  // "Re-bind"
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        // The timer stops first, so the callback cannot access the chip during the reset.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_V202, cmd);
    }
}
