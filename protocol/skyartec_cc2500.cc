// Skyartec on the CC2500: 7 channels of 16 bits with three check bytes on one fixed channel that
// the transmitter ID chooses; the ID is also the sync word and the device address. After every
// start a bind packet takes the first slot of each cycle for the first 10000 cycles.
#include <initializer_list>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/spi/cc2500.h"

namespace {

constexpr int NUM_CHANNELS = 7;
constexpr int DATA_SIZE = 20;
constexpr int BIND_SIZE = 12;
constexpr uint32_t ID_BASE = 0xB2C54A2F;
// A cycle of twelve 3 ms steps takes 36 ms, so 10000 cycles keep binding going for 360 s.
constexpr uint32_t BIND_CYCLES = 10000;
constexpr uint8_t BIND_CODE = 0x7D;
constexpr uint32_t LAST_STEP = 11;  // twelve steps a cycle: six packets, each then idle
constexpr uint16_t STEP_US = 3000;
constexpr uint32_t START_DELAY_US = 10000;

// clang-format off
constexpr uint8_t init_regs[][2] = {
    {0x16, 0x07}, {0x17, 0x30}, {0x1E, 0x87}, {0x1F, 0x6B}, {0x20, 0xF8}, {0x2A, 0x7F},
    {0x2B, 0x3F}, {0x0B, 0x09}, {0x0C, 0x00}, {0x0D, 0x5D}, {0x0E, 0x93}, {0x0F, 0xB1},
    {0x10, 0x2D}, {0x11, 0x20}, {0x12, 0x73}, {0x13, 0x22}, {0x14, 0xF8}, {0x0A, 0xCD},
    {0x15, 0x50}, {0x21, 0xB6}, {0x22, 0x10}, {0x18, 0x18}, {0x19, 0x1D}, {0x1A, 0x1C},
    {0x1B, 0xC7}, {0x1C, 0x00}, {0x1D, 0xB2}, {0x23, 0xEA}, {0x24, 0x0A}, {0x25, 0x00},
    {0x26, 0x11}, {0x29, 0x59}, {0x2C, 0x88}, {0x2D, 0x31}, {0x2E, 0x0B}, {0x07, 0x05},
    {0x08, 0x05}, {0x09, 0x43}, {0x06, 0xFF}, {0x04, 0x13}, {0x05, 0x18},
};
// clang-format on

struct SkyartecState {
    uint32_t fixed_id;
    // Step within the cycle, 0 to LAST_STEP: even steps send a packet, odd steps idle the chip.
    uint32_t state;
    uint32_t bind_count;
    uint8_t packet[DATA_SIZE];
};
SkyartecState sky;

// Byte 0 is the least significant: for 0xB2C54A2F, id_byte(0) is 0x2F and id_byte(3) is 0xB2.
uint8_t id_byte(int n) { return static_cast<uint8_t>(sky.fixed_id >> (8 * n)); }

void skyartec_init() {
    CC2500_Reset();
    // The table's sync, address and channel values last until the first packet, whose builder
    // writes its own.
    for (const auto &r : init_regs) CC2500_WriteReg(r[0], r[1]);
    CC2500_SetTxRxMode(RADIO_TX);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SFTX);
    CC2500_Strobe(CC2500_SFRX);
    CC2500_Strobe(CC2500_SXOFF);
    CC2500_Strobe(CC2500_SIDLE);
}

// 640 ± 640 for ±100 %, within the range the receiver takes.
uint16_t channel_value(int ch) {
    // 10000 gives 1280 and -10000 gives 0; 12500 would give 1440 and is cut to 1280. The clamp
    // works on the signed value, as a negative one would wrap in the uint16_t.
    int32_t v = Channels[ch] * 640 / 10000 + 640;
    if (v < 0) v = 0;
    if (v > 1280) v = 1280;
    return static_cast<uint16_t>(v);
}

// The first check byte covers all seven channels, the second leaves out the last one, and the sum
// takes the high bytes of the first six. With every channel at 640 (0x0280) they are 0x82, 0x00
// and 0x0C.
void add_pkt_suffix() {
    uint8_t *p = sky.packet;
    uint8_t xor_all = 0, xor_part = 0, sum = 0;
    for (int i = 3; i <= 16; i++) {
        xor_all ^= p[i];
        if (i <= 14) xor_part ^= p[i];
        if (i <= 13 && i % 2) sum = static_cast<uint8_t>(sum + p[i]);
    }
    p[17] = xor_all;
    p[18] = xor_part;
    p[19] = sum;
}

void send_data_packet() {
    uint8_t *p = sky.packet;
    p[0] = DATA_SIZE - 1;
    p[1] = id_byte(2);
    p[2] = 1;
    for (int i = 0; i < NUM_CHANNELS; i++) {
        uint16_t v = channel_value(i);
        p[3 + 2 * i] = static_cast<uint8_t>(v >> 8);
        p[4 + 2 * i] = static_cast<uint8_t>(v);
    }
    add_pkt_suffix();
    // A bind packet leaves BIND_CODE in these four registers, so each data packet sets them again,
    // before CC2500_WriteData() starts the transmission.
    CC2500_WriteReg(CC2500_REG_SYNC1, id_byte(0));
    CC2500_WriteReg(CC2500_REG_SYNC0, id_byte(1));
    CC2500_WriteReg(CC2500_REG_ADDR, id_byte(2));
    CC2500_WriteReg(CC2500_REG_CHANNR, id_byte(3));
    CC2500_WriteData(p, DATA_SIZE);
}

void send_bind_packet() {
    uint8_t *p = sky.packet;
    p[0] = BIND_SIZE - 1;
    p[1] = BIND_CODE;
    p[2] = 1;
    p[3] = 1;
    for (int i = 0; i < 4; i++) p[4 + i] = id_byte(3 - i);
    p[8] = p[9] = 0;
    // Repeats p[5], so the two cancel in the XOR below: ID 0xB2C54A2F gives p[11] = 0xD6.
    p[10] = id_byte(2);
    uint8_t x = 0;
    for (int i = 3; i <= 10; i++) x ^= p[i];
    p[11] = x;
    for (uint8_t reg : {CC2500_REG_SYNC1, CC2500_REG_SYNC0, CC2500_REG_ADDR, CC2500_REG_CHANNR})
        CC2500_WriteReg(reg, BIND_CODE);
    CC2500_WriteData(p, BIND_SIZE);
}

uint16_t skyartec_cb() {
    if (sky.state & 1) {
        CC2500_Strobe(CC2500_SIDLE);
        // Power is set again once per cycle, so a changed model setting takes effect without a
        // restart.
        if (sky.state == LAST_STEP) {
            CC2500_SetPower(Model.tx_power);
            sky.state = 0;
        } else {
            sky.state++;
        }
        return STEP_US;
    }
    // While binding, a cycle is one bind and five data packets; once the count reaches 0, all six
    // carry data.
    if (sky.state == 0 && sky.bind_count) {
        send_bind_packet();
        sky.bind_count--;
    } else {
        send_data_packet();
    }
    sky.state++;
    return STEP_US;
}

// The ID comes from the model's fixed ID, or else from the chip's part number and version; no
// byte of it may be 0.
void make_id() {
    uint32_t id = ID_BASE;
    uint32_t f = Model.fixed_id;
    if (f) {
        // The factor repeats a 16-bit ID in both halves: 0x1234 becomes 0x12341234, and the result
        // is 0xA0F1581B.
        id ^= f * 65537u;
    } else {
        uint32_t p = CC2500_ReadReg(CC2500_REG_PARTNUM);
        uint32_t v = CC2500_ReadReg(CC2500_REG_VERSION);
        id ^= p << 24;
        id ^= v << 16;
        id ^= ((v << 4) | (p >> 4)) << 8;
        id ^= ((p << 4) | (v >> 4)) << 8;
    }
    for (int n = 0; n < 4; n++) {
        uint32_t mask = 0xFFu << (8 * n);
        // A zero byte takes the ID_BASE byte at the same place, none of which is 0: model ID 0x2F
        // gives 0xB2EA4A00, which becomes 0xB2EA4A2F.
        if (!(id & mask)) id |= ID_BASE & mask;
    }
    sky.fixed_id = id;
}

void initialize() {
    // The timer stays off until the registers, ID and counters are ready, so the callback cannot
    // run on a half-made state.
    CLOCK_StopTimer();
    skyartec_init();
    make_id();
    sky.bind_count = BIND_CYCLES;
    sky.state = 0;
    CLOCK_StartTimer(START_DELAY_US, skyartec_cb);
}
}  // namespace

intptr_t SKYARTEC_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CC2500_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_SKYARTEC, cmd);
    }
}
