// FrSky D, the two-way FrSky protocol on the CC2500 for the older receivers: 8 channels of 12
// bits in one packet, three packets and a receive window per cycle, hopping over 47 channels by
// a fixed rule; the downlink carries two voltages, the receiver's RSSI and a sensor-hub stream.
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

// The position of an entry is its index in Model.protocol_opts, so moving or inserting one makes
// option() read a different setting.
enum Option { OPT_TELEMETRY, OPT_FREQ_FINE, OPT_FREQ_COARSE, OPT_AD2GAIN, OPT_RSSI_CHAN };

constexpr int NUM_CHANNELS = 8;
constexpr int PACKET_SIZE = 18;  // length byte 0x11 and 17 bytes
constexpr int RX_SIZE = 40;      // the longest downlink the chip may report
constexpr int MAX_RX_COUNT = 39;
constexpr uint8_t BIND_ADDR = 0x03;
constexpr uint32_t BIND_FOREVER = 0xFFFFFFFF;
constexpr uint16_t CHANNEL_CENTRE = 2250;
constexpr uint16_t CHANNEL_MAX = 0x0FFF;

// The bind steps and DATA1 to RX_MODE advance by adding 1 to the state, so these values must stay
// consecutive. Values 0..9 have no names of their own and fall into the callback's default case.
enum State : uint32_t {
    BIND = 0,  // 0..9
    BIND_DONE = 10,
    DATA1 = 11,  // reads the receive window first
    DATA2 = 12,
    DATA3 = 13,
    RX_MODE = 14,
    RX_ON = 15,
};
// Three packets 9 ms apart, then the receive window: 36 ms a cycle.
constexpr uint16_t PACKET_US = 9000;
// Shorter than PACKET_US so that the cycle adds up: 9000 + 9000 + 7500 + 1300 + 9200 = 36000 µs.
constexpr uint16_t LAST_PACKET_US = 7500;
constexpr uint16_t RX_MODE_US = 1300;
constexpr uint16_t RX_ON_US = 9200;
constexpr uint32_t START_DELAY_US = 10000;

// The coarse option is added to this modulo 256: an option of -1 is held as 0xFF, and 0xFF + 0x27
// wraps to 0x26, one step below the base.
constexpr uint8_t FREQ0_BASE = 0x27;
constexpr uint8_t FSCAL3_VALUE = 0x89;

// The receiver simulated on the desktop: recorded downlink packets (length byte L, then L + 2
// bytes), whose bytes 1, 2 become this transmitter's ID when played.
constexpr int RECORD_SIZE = 20;
constexpr uint8_t testdata[][RECORD_SIZE] = {
    {0x11, 0x5a, 0xdf, 0x45, 0x00, 0x4b, 0x0a, 0x00, 0x10, 0x46,
     0x00, 0x5e, 0x04, 0x64, 0x00, 0x5e, 0x02, 0x1a, 0x40, 0xad},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4a, 0x0a, 0x01, 0x00, 0x5e,
     0x05, 0xec, 0xff, 0x5e, 0x02, 0x1a, 0x00, 0x5e, 0x4c, 0xad},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x0a, 0x02, 0x05, 0xec,
     0xff, 0x5e, 0x10, 0x46, 0x00, 0x5e, 0x02, 0x1a, 0x3e, 0xae},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x0a, 0x03, 0x00, 0x5e,
     0x05, 0xec, 0xff, 0x5e, 0x02, 0x1a, 0x00, 0x5e, 0x4d, 0xae},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4c, 0x0a, 0x04, 0x05, 0xec,
     0xff, 0x5e, 0x04, 0x64, 0x00, 0x5e, 0x10, 0x46, 0x3e, 0xae},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x0a, 0x05, 0x00, 0x5e,
     0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0xff, 0x5e, 0x4d, 0xac},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4a, 0x0a, 0x06, 0x10, 0x46,
     0x00, 0x5e, 0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0x3e, 0xaf},
    {0x11, 0x5a, 0xdf, 0x47, 0x00, 0x4b, 0x0a, 0x07, 0xff, 0x5e,
     0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0xff, 0x5e, 0x4d, 0xad},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4c, 0x0a, 0x00, 0x10, 0x46,
     0x00, 0x5e, 0x21, 0x64, 0x00, 0x5e, 0x02, 0x1a, 0x4b, 0xad},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4a, 0x0a, 0x01, 0x00, 0x5e,
     0x05, 0xec, 0xff, 0x5e, 0x02, 0x1a, 0x00, 0x5e, 0x3f, 0xae},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4c, 0x0a, 0x02, 0x05, 0xec,
     0xff, 0x5e, 0x10, 0x46, 0x00, 0x5e, 0x21, 0x1a, 0x4b, 0xac},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x0a, 0x03, 0x00, 0x5e,
     0x05, 0xec, 0xff, 0x5e, 0x02, 0x1a, 0x00, 0x5e, 0x3e, 0xac},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x0a, 0x04, 0x05, 0xec,
     0xff, 0x5e, 0x04, 0x64, 0x00, 0x5e, 0x10, 0x46, 0x4a, 0xae},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4a, 0x0a, 0x05, 0x00, 0x5e,
     0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0xff, 0x5e, 0x41, 0xae},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x0a, 0x06, 0x10, 0x46,
     0x00, 0x5e, 0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0x4a, 0xad},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4a, 0x0a, 0x07, 0xff, 0x5e,
     0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0xff, 0x5e, 0x41, 0xac},
    {0x11, 0x5a, 0xdf, 0x44, 0x00, 0x4b, 0x00, 0x00, 0xff, 0x5e,
     0x02, 0x1a, 0x00, 0x5e, 0x05, 0xec, 0xff, 0x5e, 0x49, 0xae},
};
constexpr int NUM_RECORDS = sizeof testdata / sizeof testdata[0];

// clang-format off
// The chip's set-up, in order, before the values that depend on the options and the bind.
constexpr uint8_t init_regs[][2] = {
    {0x17, 0x0C}, {0x18, 0x18}, {0x06, 0x19}, {0x07, 0x04}, {0x08, 0x05}, {0x3E, 0xFF},
    {0x0B, 0x08},
};
// The set-up is cut into four tables because frsky2way_init() writes a run-time value between
// them: fine tuning, coarse tuning and register 0x1B.
constexpr uint8_t init_regs2[][2] = {
    {0x0D, 0x5C}, {0x0E, 0x76},
};
constexpr uint8_t init_regs3[][2] = {
    {0x10, 0xAA}, {0x11, 0x39}, {0x12, 0x11}, {0x13, 0x23}, {0x14, 0x7A}, {0x15, 0x42},
    {0x19, 0x16}, {0x1A, 0x6C},
};
constexpr uint8_t init_regs4[][2] = {
    {0x1C, 0x40}, {0x1D, 0x91}, {0x21, 0x56}, {0x22, 0x10}, {0x23, 0xA9}, {0x24, 0x0A},
    {0x25, 0x00}, {0x26, 0x11}, {0x29, 0x59}, {0x2C, 0x88}, {0x2D, 0x31}, {0x2E, 0x0B},
    {0x03, 0x07}, {0x09, 0x00},
};
// clang-format on

struct Frsky2WayState {
    uint8_t packet[PACKET_SIZE];
    uint8_t rx[RX_SIZE];
    uint32_t state;
    // 188 is 4 × 47, so counter % 47 stays in step when the counter wraps: 187 is hop 46 and the 0
    // after it is hop 0.
    uint8_t counter;  // 0..187
    uint16_t fixed_id;
    // Like course below, this holds the tuning last written to the chip; data_step() compares it
    // with the option to notice a change made while running.
    uint8_t fine;
    uint8_t course;
    uint8_t sequence;  // of the hub stream, 5 bits
    uint8_t record;    // next simulated downlink packet
};
Frsky2WayState fd;

int16_t option(Option o) { return Model.protocol_opts[o]; }

// The table's length is deduced from its type, so a table can grow or shrink without a count to
// keep in step.
template <size_t N>
void write_regs(const uint8_t (&regs)[N][2]) {
    for (const auto &r : regs) CC2500_WriteReg(r[0], r[1]);
}

// Hop index to chip channel. For 0..46 the product modulo 235 gives 47 different multiples of 5,
// for example 8 gives 240 % 235 = 5; three indexes are moved up by one, so 3 gives 90 + 1 = 91.
// The bind packets ask for indexes up to 49: 47 gives 1, and 48 and 49 give 0.
uint8_t get_chan_num(unsigned index) {
    if (index > 47) return 0;
    unsigned channel = index * 30 % 235;
    if (index == 3 || index == 23 || index == 47) channel++;
    return static_cast<uint8_t>(channel);
}

// Reads fd.fine, fd.course and fd.fixed_id, so initialize() must fill them first. It runs again
// when the bind is done, because register 0x1B and the address differ between binding and data.
// The reset comes first, as it would wipe anything written before it.
void frsky2way_init(bool bind) {
    CC2500_Reset();
    write_regs(init_regs);
    CC2500_WriteReg(CC2500_REG_FSCTRL0, fd.fine);
    write_regs(init_regs2);
    CC2500_WriteReg(CC2500_REG_FREQ0, static_cast<uint8_t>(fd.course + FREQ0_BASE));
    write_regs(init_regs3);
    CC2500_WriteReg(0x1B, bind ? 0x43 : 0x03);
    write_regs(init_regs4);
    CC2500_SetTxRxMode(RADIO_TX);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_REG_ADDR, bind ? BIND_ADDR : static_cast<uint8_t>(fd.fixed_id));
    CC2500_WriteReg(CC2500_REG_PKTCTRL1, 0x04);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_REG_CHANNR, 0);
    CC2500_WriteReg(CC2500_REG_FSCAL3, FSCAL3_VALUE);
    // The chip accepts a flush of its receive FIFO only when idle or after an overflow, hence the
    // idle strobe above.
    CC2500_Strobe(CC2500_SFRX);
}

void build_bind_packet() {
    std::memset(fd.packet, 0, sizeof fd.packet);
    fd.packet[0] = 0x11;
    fd.packet[1] = 0x03;
    fd.packet[2] = 0x01;
    fd.packet[3] = static_cast<uint8_t>(fd.fixed_id);
    fd.packet[4] = static_cast<uint8_t>(fd.fixed_id >> 8);
    // Each bind packet carries five entries of the hop list, preceded by the index of the first.
    // States 0..9 give 0, 5 .. 45, so ten packets cover the whole list; state 9 sends entries
    // 45..49, which are 175, 205, 1, 0 and 0.
    unsigned index = fd.state % 10 * 5;
    fd.packet[5] = static_cast<uint8_t>(index);
    for (unsigned i = 0; i < 5; i++) fd.packet[6 + i] = get_chan_num(index + i);
    fd.packet[17] = 0x01;
}

// 2250 ± 600 for ±100 %, within the 12 bits the packet has for a channel.
uint16_t channel_value(int ch) {
    // A model with more than eight channels is cut to eight, and slots above a smaller model's
    // count are sent centred.
    int count = Model.num_channels < NUM_CHANNELS ? Model.num_channels : NUM_CHANNELS;
    if (ch >= count) return CHANNEL_CENTRE;
    int32_t value;
    // The last channel in use is given up for the signal strength: an RSSI of 0 gives 1650, the
    // same as -100 %, and 100 gives 2750.
    if (option(OPT_RSSI_CHAN) == 1 && ch == count - 1)
        value = Telemetry.value[TLM_FRSKY_RSSI] * 11 + 1650;
    else
        value = Channels[ch] * 600 / 10000 + CHANNEL_CENTRE;
    // Limit before the cast: a negative value would otherwise wrap and come out as a large one in
    // the 12-bit field.
    if (value < 0) value = 0;
    if (value > CHANNEL_MAX) value = CHANNEL_MAX;
    return static_cast<uint16_t>(value);
}

// Nothing clears the packet first, as the fixed bytes 0..5 and the two channel groups together
// rewrite all 18 bytes. It sends fd.sequence, so a downlink must be parsed before the packet is
// built.
void build_data_packet() {
    fd.packet[0] = 0x11;
    fd.packet[1] = static_cast<uint8_t>(fd.fixed_id);
    fd.packet[2] = static_cast<uint8_t>(fd.fixed_id >> 8);
    fd.packet[3] = fd.counter;
    fd.packet[4] = fd.sequence;
    fd.packet[5] = 0x01;
    // Each group of four channels takes six bytes: four low bytes, then two bytes of paired high
    // nibbles. Group 0 fills bytes 6..11 and group 1 bytes 12..17.
    for (int group = 0; group < 2; group++) {
        uint8_t *low = &fd.packet[6 + 6 * group];
        uint8_t *high = &fd.packet[10 + 6 * group];
        for (int i = 0; i < 4; i++) {
            uint16_t v = channel_value(4 * group + i);
            low[i] = static_cast<uint8_t>(v);
            // The even channel assigns the shared byte and the odd one ORs into it, so the even
            // one must come first. Two channels at 2250 (0x8CA) give low bytes CA, CA and the
            // shared byte 88.
            if (i % 2 == 0)
                high[i / 2] = static_cast<uint8_t>((v >> 8) & 0x0F);
            else
                high[i / 2] |= static_cast<uint8_t>((v >> 4) & 0xF0);
        }
    }
}

void frsky2way_parse_telem(const uint8_t *p, int n) {
    // The length test stands first because it makes p[n - 1] the true last byte. That byte is the
    // chip's second status byte, whose top bit says that the CRC matched.
    if (n != p[0] + 3 || p[0] <= 4 || !(p[n - 1] & 0x80) ||
        p[1] != static_cast<uint8_t>(fd.fixed_id) || p[2] != static_cast<uint8_t>(fd.fixed_id >> 8))
        return;
    // Only the low 8 bits of the option count. With a gain of 100, an input byte of 100 becomes
    // 100 * 100 * 132 / 1000 = 1320.
    uint32_t gain = static_cast<uint32_t>(option(OPT_AD2GAIN)) & 0xFF;
    FRSKY_SetTelemetry(TLM_FRSKY_VOLT1, p[3] * 52 / 10);
    FRSKY_SetTelemetry(TLM_FRSKY_VOLT2, static_cast<int32_t>(p[4] * gain * 132 / 1000));
    FRSKY_SetTelemetry(TLM_FRSKY_RSSI, p[5]);
    FRSKY_SetTelemetry(TLM_FRSKY_LQI, p[n - 1] & 0x7F);
    // The chip reports signal strength as a signed byte in half-dB steps: 64 gives 32 - 70 = -38,
    // and 0xE0 (-32) gives -16 - 70 = -86.
    FRSKY_SetTelemetry(TLM_FRSKY_LRSSI, static_cast<int8_t>(p[n - 2]) / 2 - 70);

    uint8_t count = p[6];
    // The hub bytes start at p[8] and may not run into the two status bytes: with a length byte of
    // 17 at most 10 fit, ending at p[17]. A packet without hub bytes leaves the sequence number as
    // it was.
    if (p[0] <= 6 || count == 0 || count > p[0] - 7) return;
    fd.sequence = (fd.sequence + 1) & 0x1F;
    if (p[7] != fd.sequence) {  // frames were lost: the stream starts over
        FRSKY_HubStreamRestart();
        fd.sequence = p[7];
    }
    for (int i = 0; i < count; i++) FRSKY_ParseHubByte(p[8 + i]);
}

// The desktop has no receiver: a recorded packet stands in, given this transmitter's ID.
int simulate_downlink() {
    const uint8_t *record = testdata[fd.record];
    // The length byte does not count itself or the two status bytes: 0x11 gives 17 + 3 = 20, the
    // full record.
    int len = record[0] + 3;
    std::memcpy(fd.rx, record, len);
    fd.rx[1] = static_cast<uint8_t>(fd.fixed_id);
    fd.rx[2] = static_cast<uint8_t>(fd.fixed_id >> 8);
    fd.record = static_cast<uint8_t>((fd.record + 1) % NUM_RECORDS);
    return len;
}

// A byte count of 0 or above 39 counts as no packet and plays a record instead, so the parser is
// called once in every cycle.
void receive() {
    int len = CC2500_ReadReg(CC2500_REG_RXBYTES);
    if (len >= 1 && len <= MAX_RX_COUNT) {
        if (len > RX_SIZE) len = RX_SIZE;
        CC2500_ReadData(fd.rx, static_cast<uint8_t>(len));
    } else {
        len = simulate_downlink();
    }
    frsky2way_parse_telem(fd.rx, len);
}

void tune(uint8_t channel) {
    CC2500_WriteReg(CC2500_REG_CHANNR, channel);
    CC2500_WriteReg(CC2500_REG_FSCAL3, FSCAL3_VALUE);
}

// One data packet, shared by the three data states. The window is read before the receive FIFO is
// flushed below, which would discard the downlink, and before the packet is built, so that this
// packet already carries the new sequence number.
uint16_t data_step() {
    fd.counter = static_cast<uint8_t>((fd.counter + 1) % 188);
    if (fd.state == DATA1) {
        receive();
        CC2500_SetTxRxMode(RADIO_TX);
        CC2500_SetPower(Model.tx_power);
    }
    CC2500_Strobe(CC2500_SIDLE);
    uint8_t fine = static_cast<uint8_t>(option(OPT_FREQ_FINE));
    uint8_t course = static_cast<uint8_t>(option(OPT_FREQ_COARSE));
    // Tuning changed by the user takes effect with the next packet, without a restart.
    if (fine != fd.fine || course != fd.course) {
        fd.fine = fine;
        fd.course = course;
        CC2500_WriteReg(CC2500_REG_FSCTRL0, fine);
        CC2500_WriteReg(CC2500_REG_FREQ0, static_cast<uint8_t>(course + FREQ0_BASE));
    }
    tune(get_chan_num(fd.counter % 47));
    CC2500_Strobe(CC2500_SFRX);
    build_data_packet();
    CC2500_WriteData(fd.packet, PACKET_SIZE);
    // The state is compared before it is incremented: DATA3 returns the short delay and leaves
    // RX_MODE as the next state.
    return fd.state++ == DATA3 ? LAST_PACKET_US : PACKET_US;
}

// Timer callback: it does one step and returns the time in µs until the next.
uint16_t frsky2way_cb() {
    switch (fd.state) {
        default:  // BIND .. BIND + 9
            build_bind_packet();
            CC2500_Strobe(CC2500_SIDLE);
            CC2500_WriteReg(CC2500_REG_CHANNR, 0);
            CC2500_WriteData(fd.packet, PACKET_SIZE);
            fd.state++;
            return PACKET_US;
        case BIND_DONE:
            // No receive window has been open yet, so the first cycle skips DATA1 and its read.
            // data_step() increments the counter before tuning, which puts the first packet on hop
            // 1, channel 30.
            fd.state = DATA2;
            PROTOCOL_SetBindState(0);
            frsky2way_init(false);
            fd.counter = 0;
            return data_step();
        case DATA1:
        case DATA2:
        case DATA3: return data_step();
        case RX_MODE:
            CC2500_SetTxRxMode(RADIO_RX);
            CC2500_Strobe(CC2500_SIDLE);
            // The counter has not moved since the third packet, so the window opens on the channel
            // that packet used.
            tune(get_chan_num(fd.counter % 47));
            fd.state = RX_ON;
            return RX_MODE_US;
        case RX_ON:
            CC2500_Strobe(CC2500_SRX);
            fd.state = DATA1;
            return RX_ON_US;
    }
}

void initialize(bool bind) {
    // The timer stops first so that the callback cannot run on half-set state.
    CLOCK_StopTimer();
    fd.course = static_cast<uint8_t>(option(OPT_FREQ_COARSE));
    fd.fine = static_cast<uint8_t>(option(OPT_FREQ_FINE));
    fd.fixed_id = static_cast<uint16_t>(FRSKY_TxId());
    fd.sequence = 8;
    fd.counter = 0;
    fd.record = 0;
    FRSKY_TelemetryStart();
    frsky2way_init(bind);
    if (bind) {
        PROTOCOL_SetBindState(BIND_FOREVER);
        fd.state = BIND;
    } else {
        // A normal start enters through the end of the bind, which sets the chip up for data and
        // sends the first packet.
        fd.state = BIND_DONE;
    }
    CLOCK_StartTimer(START_DELAY_US, frsky2way_cb);
}
}  // namespace

intptr_t FRSKY2WAY_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        // Stopping and probing are the same action; the result of the reset tells whether the chip
        // is there.
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        case PCMD_TELEM_RESET: FRSKY_TelemetryReset(); return 0;
        default: return PROTOCOL_RowAnswer(PROTOCOL_FRSKY2WAY, cmd);
    }
}
