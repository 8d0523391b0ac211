// Flysky, the older one-way protocol on the A7105: 8 channels as pulse widths in a 21-byte
// packet over 16 hop channels from a fixed table chosen by the transmitter ID, with the
// switch flags of four toy families that reuse it.
#include <cstring>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/packet_math.h"
#include "protocol/protocol.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/a7105_setup.h"

namespace {

// Sends one packet per timer call, first the bind packets on a fixed channel and then data over
// the hop table. initialize sets up the radio, derives the ID and from it the hops, and starts
// flysky_cb, which builds each packet from the current channels and returns the microseconds to
// the next. The state is shared through fly, where a nonzero counter means binding. The toy
// extensions are laid over the finished channel slots, so they must be applied last.
enum Option : int { OPT_WLTOYS, OPT_FREQ_TUNE };
enum WlToys : int16_t { EXT_OFF, EXT_V9X9, EXT_V6X6, EXT_V912, EXT_CX20 };

constexpr int PACKET_SIZE = 21;
constexpr int NUM_HOPS = 16;
constexpr int MAX_CHANNELS = 12;
constexpr uint32_t CHIP_ID = 0x5475C52A;
constexpr uint16_t PERIOD = 1510;       // µs
constexpr uint16_t PERIOD_CX20 = 3984;  // µs
constexpr uint32_t FIRST_CALL = 2400;
constexpr uint8_t BIND_CHANNEL = 1;
constexpr uint16_t BIND_PACKETS = 3;

// clang-format off
constexpr uint8_t A7105_regs[0x33] = {
    A7105_SKIP, 0x42, 0x00, 0x14, 0x00, A7105_SKIP, A7105_SKIP, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x21, 0x05, 0x00, 0x50,
    0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00,
    0x62, 0x80, 0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F,
    0x13, 0xC3, 0x00, A7105_SKIP, 0x00, 0x00, 0x3B, 0x00,
    0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00,
    0x01, 0x0F, A7105_SKIP,
};
// Each byte two 4-bit digits of tens of channels.
constexpr uint8_t tx_channels[8][4] = {
    {0x12, 0x34, 0x56, 0x78}, {0x18, 0x27, 0x36, 0x45}, {0x41, 0x82, 0x36, 0x57},
    {0x84, 0x13, 0x65, 0x72}, {0x87, 0x64, 0x15, 0x32}, {0x76, 0x84, 0x13, 0x52},
    {0x71, 0x62, 0x84, 0x35}, {0x71, 0x86, 0x43, 0x52},
};
// clang-format on
constexpr uint8_t v912_sequence[10] = {0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49};

struct FlyskyState {
    uint32_t id;
    uint8_t packet[PACKET_SIZE];
    // Bind packets still to send; at zero flysky_cb sends data.
    uint16_t counter;
    uint16_t packet_period;
    uint8_t hopping_frequency[NUM_HOPS];
    // Runs freely through 0..255 and is masked to 4 bits on use. 256 is a multiple of 16, so the
    // wrap does not disturb the hop order. Bind packets advance it too, so after three of them
    // data starts at hop 3.
    uint8_t hopping_frequency_no;
    uint8_t tx_power;
    int16_t freq_offset;
    uint8_t seq_counter;
};
FlyskyState fly;

int16_t option(int n) { return Model.protocol_opts[n]; }
bool cx20() { return option(OPT_WLTOYS) == EXT_CX20; }
int num_channels() { return Model.num_channels < MAX_CHANNELS ? Model.num_channels : MAX_CHANNELS; }
bool on(int channel) { return Channels[channel - 1] > 0; }  // 1-based

// Returns 1 once the chip is configured and 0 when a calibration fails. It works on a copy of the
// register table because the CX20 needs three other values.
int flysky_init() {
    A7105_WriteID(CHIP_ID);
    uint8_t regs[sizeof A7105_regs];
    std::memcpy(regs, A7105_regs, sizeof regs);
    if (cx20()) {
        regs[0x0E] = 0x01;
        regs[0x1F] = 0x1F;
        regs[0x20] = 0x1E;
    }
    A7105_WriteTable(regs, sizeof regs);
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_CalibrateIF(true)) return 0;
    A7105_WriteReg(A7105_VCO_CURRENT, 0x13);
    A7105_WriteReg(A7105_VCO_DEVIATION, 0x3B);
    // The two ends of the band: the table digits reach 8, so the highest hop before the offset is
    // 80 + 80 = 160, or 0xA0.
    static const uint8_t vco_channels[2] = {0x00, 0xA0};
    for (uint8_t channel : vco_channels) {
        int band = A7105_CalibrateVCO(channel);
        if (band < 0 || (band & A7105_VCO_CAL_FAIL)) return 0;
    }
    A7105_WriteReg(A7105_VCO_BAND, 0x08);
    A7105_SetTxRxMode(RADIO_TX);
    A7105_SetPower(static_cast<uint8_t>(Model.tx_power));
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

uint32_t derive_id() {
    uint32_t id = Model.fixed_id;
    // Without a fixed ID the number depends on every byte of the model and transmitter settings,
    // so editing either can change it. initialize therefore binds on every start in that case.
    if (!id) id = (Crc(&Model, sizeof Model) + Crc(&Transmitter, sizeof Transmitter)) % 999999;
    // Limits the second hex digit to 9: 0xA5 becomes 0x35. calc_hop_channels subtracts that digit
    // from channels as low as 10, and a larger one would wrap below zero.
    if ((id & 0xF0) > 0x90) id -= 0x70;  // keeps the hop offset within its digit
    return id;
}

// The lowest ID digit picks the table row and, if odd, reverses the order; the second digit shifts
// all channels down. ID 0x35 uses row 2, beginning 0x41, with offset 3: step 0 gives 40 - 3 = 37
// at index 15, step 1 gives 120 - 3 = 117 at index 14, step 2 gives 10 - 3 = 7 at index 13.
void calc_hop_channels() {
    uint8_t lo = fly.id & 0x0F, hi = (fly.id >> 4) & 0x0F;
    for (int i = 0; i < NUM_HOPS; i++) {
        uint8_t t = tx_channels[lo >> 1][i >> 2];
        int c = 10 * (i & 2 ? t & 0x0F : t >> 4);
        if (i & 1) c += 80;
        if (cx20()) {
            if (c == 10) c = 65;
            if (c == 160) c = hi <= 3 ? 55 : hi <= 8 ? 45 : 41;
        }
        fly.hopping_frequency[lo & 1 ? 15 - i : i] = static_cast<uint8_t>(c - hi);
    }
}

uint16_t channel_value(int ch) {
    int32_t v = PKT_ScaleChannel(Channels[ch], 1497, 497, 0, 0xFFFF);
    // Mirrors the value around 1500, so 1200 becomes 1800. Values above 3000 would turn negative
    // and are sent as 0.
    if (ch == 1 && cx20()) v = 3000 - v;  // the CX20 takes its elevator reversed
    return static_cast<uint16_t>(v < 0 ? 0 : v);
}

void apply_extension_flags() {
    uint8_t *p = fly.packet;
    int n = num_channels();
    switch (option(OPT_WLTOYS)) {
        // Bytes 10 and 12 are the high bytes of slots 2 and 3. Values below 4096 leave their upper
        // four bits free, so the flags share the byte with the channel.
        case EXT_V9X9:
            if (on(5)) p[12] |= 0x20;
            if (on(6)) p[10] |= 0x40;
            if (on(7)) p[10] |= 0x80;
            if (on(8)) p[12] |= 0x10;
            break;
        // Replaces slots 4 to 7 completely, up to the last byte of the packet. Channels 9 to 12
        // count only if the model has them.
        case EXT_V6X6: {
            static const uint8_t tail[6] = {0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02};
            p[13] = 0x03;
            p[14] = 0;
            if (on(5)) p[14] |= 0x40;
            if (on(6)) p[14] |= 0x80;
            if (on(7)) p[14] |= 0x10;
            if (on(8)) p[14] |= 0x01;
            if (n > 8 && on(9)) {
                p[13] |= 0x80;
                p[14] |= 0x20;
            }
            if (n > 9 && on(10)) p[14] |= 0x08;
            if (n > 10 && on(11)) p[14] |= 0x04;
            if (n > 11 && on(12)) p[14] |= 0x02;
            std::memcpy(&p[15], tail, sizeof tail);
            break;
        }
        case EXT_V912:
            // Counts before use and runs through 0..9, so the first packet after a start takes
            // entry 1. Byte 18 is set only when the count returns to 0.
            if (++fly.seq_counter > 9) fly.seq_counter = 0;
            p[12] |= 0x20;
            p[13] = 0;
            p[14] = static_cast<uint8_t>((on(5) ? 0x80 : 0) | (on(6) ? 0x40 : 0));
            p[15] = 0x27;
            p[16] = 0x03;
            p[17] = v912_sequence[fly.seq_counter];
            p[18] = fly.seq_counter == 0 ? 2 : 0;
            p[19] = p[20] = 0;
            break;
        case EXT_CX20:
            p[19] = 0;
            // The cast keeps only the low four bits of the hop number: hop 0x13 gives 0x3A. This
            // replaces the upper byte of slot 7.
            p[20] = static_cast<uint8_t>(fly.hopping_frequency_no << 4 | 0x0A);
            break;
        default: break;
    }
}

void build_packet(bool bind) {
    uint8_t *p = fly.packet;
    p[0] = bind ? 0xAA : 0x55;
    for (int i = 0; i < 4; i++) p[1 + i] = static_cast<uint8_t>(fly.id >> (8 * i));
    for (int i = 0; i < 8; i++) {
        // Slot i carries a value while i is at most the model's channel count.
        uint16_t v = i <= num_channels() ? channel_value(i) : 0;
        p[5 + 2 * i] = static_cast<uint8_t>(v);
        p[6 + 2 * i] = static_cast<uint8_t>(v >> 8);
    }
    apply_extension_flags();
}

uint16_t flysky_cb() {
    if (fly.counter) {
        build_packet(true);
        A7105_WriteData(fly.packet, PACKET_SIZE, BIND_CHANNEL);
        if (--fly.counter == 0) PROTOCOL_SetBindState(0);
    } else {
        build_packet(false);
        A7105_WriteData(fly.packet, PACKET_SIZE,
                        fly.hopping_frequency[fly.hopping_frequency_no & 0x0F]);
        // Power and frequency tuning are written only when the setting has changed, so both can be
        // adjusted while the link is running.
        if (fly.tx_power != Model.tx_power) {
            fly.tx_power = static_cast<uint8_t>(Model.tx_power);
            A7105_SetPower(fly.tx_power);
        }
        if (fly.freq_offset != option(OPT_FREQ_TUNE)) {
            fly.freq_offset = option(OPT_FREQ_TUNE);
            A7105_AdjustLOBaseFreq(fly.freq_offset);
        }
    }
    fly.hopping_frequency_no++;
    return fly.packet_period;
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    fly.packet_period = cx20() ? PERIOD_CX20 : PERIOD;
    A7105_SetupUntilReady(flysky_init);
    fly.id = derive_id();
    calc_hop_channels();
    fly.tx_power = static_cast<uint8_t>(Model.tx_power);
    A7105_SetPower(fly.tx_power);
    fly.freq_offset = option(OPT_FREQ_TUNE);
    A7105_AdjustLOBaseFreq(fly.freq_offset);
    fly.hopping_frequency_no = 0;
    fly.seq_counter = 0;
    if (bind || Model.fixed_id == 0) {
        fly.counter = BIND_PACKETS;
        // Gives 3775 for the normal period and 9960 for the CX20. flysky_cb ends the bind state
        // itself after the last bind packet.
        PROTOCOL_SetBindState(fly.packet_period * 2500u / 1000);
    } else {
        fly.counter = 0;
    }
    CLOCK_StartTimer(FIRST_CALL, flysky_cb);
}
}  // namespace

intptr_t FLYSKY_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return A7105_Reset() ? 1 : -1;
        // Zero until the first start, then the ID in use, whether fixed or derived.
        case PCMD_CURRENT_ID: return fly.id;
        default: return PROTOCOL_RowAnswer(PROTOCOL_FLYSKY, cmd);
    }
}
