// SymaX: Syma X-series quadcopters on the NRF24L01 with the chip's own framing. The standard
// format sends 10-byte packets at 250 kbit/s and hops over channels derived from its address;
// the X5C format sends 16-byte packets at 1 Mbit/s over a fixed list. Every start binds: a start
// packet, five bind packets, then data, two packets per channel.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/spi.h"

namespace {

// Drives a quadcopter link from a timer callback that moves through four phases, doing one setup
// step or sending one packet per tick. Sticks and switches go from Channels through
// sign-and-magnitude bytes into one of two packet builders, chosen by symax.x5c, and send_packet()
// puts the result on the current hop channel. All state sits in the one symax object, which
// initialize() clears and fills while the timer is stopped. The format and power must be set
// before the radio setup, and a hop list must be loaded before a packet is sent.
constexpr int MAX_CHANNELS = 9;
constexpr int MAX_PACKET = 16;
constexpr uint8_t STANDARD_PACKET = 10;
constexpr uint8_t X5C_PACKET = 16;
constexpr uint16_t PACKET_PERIOD = 4000;  // µs
constexpr uint32_t BIND_TIME_MS = 17;
constexpr int BIND_PACKETS = 4;  // after the first one

// The phases follow one another in this order, and data lasts until initialize() goes back to
// PHASE_START.
enum Phase : uint8_t { PHASE_START, PHASE_BIND_FIRST, PHASE_BIND, PHASE_DATA };

const uint8_t standard_bind_addr[5] = {0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
const uint8_t x5c_addr[5] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
const uint8_t start_packet[15] = {0xF9, 0x96, 0x82, 0x1B, 0x20, 0x08, 0x08, 0xF2,
                                  0x7D, 0xEF, 0xFF, 0x00, 0x00, 0x00, 0x00};
const uint8_t standard_bind_chans[4] = {0x4B, 0x30, 0x40, 0x20};
const uint8_t x5c_bind_chans[16] = {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36,
                                    0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18};
const uint8_t x5c_data_chans[15] = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                                    0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
const uint8_t start_chans_1[4] = {0x0A, 0x1A, 0x2A, 0x3A};
const uint8_t start_chans_2[4] = {0x2A, 0x0A, 0x42, 0x22};
const uint8_t start_chans_3[4] = {0x1A, 0x3A, 0x12, 0x32};

// These bits are internal. Each builder moves them to its own positions: channel 6 becomes 0x40 in
// byte 6 of the standard packet but 0x01 in byte 14 of the X5C one.
enum Flags : uint8_t { FLAG_CH6 = 0x01, FLAG_CH8 = 0x02, FLAG_CH7 = 0x04, FLAG_CH9 = 0x08 };

struct SymaxState {
    uint8_t packet[MAX_PACKET];
    uint8_t packet_size;
    // Must be set before symax_init(), which picks bit rate, address and packet size by it.
    bool x5c;
    uint16_t counter;
    // Only the lowest bit matters: an odd count marks the second packet on a channel, so this is
    // zeroed together with current_chan.
    uint32_t packet_counter;
    uint8_t tx_power;
    uint8_t throttle, rudder, elevator, aileron;
    uint8_t flags;
    uint8_t rx_tx_addr[5];
    // Sized for the longest list, the 16 X5C bind channels; only the first num_rf_channels entries
    // count.
    uint8_t chans[16];
    uint8_t current_chan;
    uint8_t num_rf_channels;
    uint8_t phase;
};
SymaxState symax;

// Channels the model does not have read as centred.
int32_t channel(int ch) {
    int count = Model.num_channels < MAX_CHANNELS ? Model.num_channels : MAX_CHANNELS;
    if (ch >= count) return 0;
    // Without the clamp, 12000 would give a magnitude of 152 in convert_channel() and run into the
    // sign bit.
    int32_t v = Channels[ch];
    return v < -10000 ? -10000 : v > 10000 ? 10000 : v;
}

// Sign and magnitude: bit 7 for negative values, 0..127 below it.
uint8_t convert_channel(int ch) {
    int32_t v = channel(ch);
    // +5000 gives 63 (0x3F) and -5000 gives 0xBF. The division truncates, so -50 becomes 0x80, a
    // zero with the sign set.
    uint8_t magnitude = static_cast<uint8_t>((v < 0 ? -v : v) * 127 / 10000);
    return static_cast<uint8_t>((v < 0 ? 0x80 : 0) | magnitude);
}

void read_controls() {
    symax.aileron = convert_channel(0);
    symax.elevator = convert_channel(1);
    uint8_t t = convert_channel(2);
    uint8_t magnitude = t & 0x7F;
    // Turns sign and magnitude into one rising scale: -10000 gives 127 - 127 = 0, centre gives
    // 128, +10000 gives 255.
    symax.throttle = static_cast<uint8_t>(t & 0x80 ? 127 - magnitude : 128 + magnitude);
    symax.rudder = convert_channel(3);
    symax.flags = 0;
    if (channel(5) > 0) symax.flags |= FLAG_CH6;
    if (channel(6) > 0) symax.flags |= FLAG_CH7;
    if (channel(7) > 0) symax.flags |= FLAG_CH8;
    if (channel(8) > 0) symax.flags |= FLAG_CH9;
}

// XORs the first nine bytes and adds 0x55 modulo 256, so bytes 0 to 8 must be final before the
// call.
uint8_t checksum(const uint8_t *p) {
    uint8_t sum = p[0];
    for (int i = 1; i < STANDARD_PACKET - 1; i++) sum ^= p[i];
    return static_cast<uint8_t>(sum + 0x55);
}

void build_packet(bool bind) {
    uint8_t *p = symax.packet;
    if (bind) {
        // Hands over the data address, last byte first; symax_init2() switches the transmitter to
        // it after binding.
        for (int i = 0; i < 5; i++) p[i] = symax.rx_tx_addr[4 - i];
        p[5] = p[6] = p[7] = 0xAA;
    } else {
        read_controls();
        p[0] = symax.throttle;
        p[1] = symax.elevator;
        p[2] = symax.rudder;
        p[3] = symax.aileron;
        p[4] = static_cast<uint8_t>((symax.flags & FLAG_CH8 ? 0x80 : 0) |
                                    (symax.flags & FLAG_CH7 ? 0x40 : 0));
        // The stick byte moves down two bits, which puts its sign in bit 5 and leaves bits 6 and 7
        // free for flags: elevator 0xBF gives 0x2F, sent as 0xEF.
        p[5] = static_cast<uint8_t>((symax.elevator >> 2) | 0xC0);
        p[6] = static_cast<uint8_t>((symax.rudder >> 2) | (symax.flags & FLAG_CH6 ? 0x40 : 0));
        p[7] = static_cast<uint8_t>((symax.aileron >> 2) | (symax.flags & FLAG_CH9 ? 0x80 : 0));
    }
    p[8] = 0;
    p[9] = checksum(p);
}

// Maps a sign-and-magnitude byte to 32..95. A set sign bit counts down from 63 (0x80) to 32
// (0xFF), a clear one counts up from 64 (0x00) to 95 (0x7F).
uint8_t x5c_trim(uint8_t b) {
    return static_cast<uint8_t>((b & 0x80 ? (255 - b) >> 2 : (b + 128) >> 2) + 0x20);
}

void build_packet_x5c(bool bind) {
    uint8_t *p = symax.packet;
    std::memset(p, 0, X5C_PACKET);
    if (bind) {
        // These bytes are constant, so the checksum is too: 0xAE + 0xA9 + 0xC0 = 0x217, of which
        // 0x17 is kept.
        p[7] = 0xAE;
        p[8] = 0xA9;
        p[14] = 0xC0;
        p[15] = 0x17;
        return;
    }
    read_controls();
    p[0] = symax.throttle;
    p[1] = symax.rudder;
    p[2] = symax.elevator ^ 0x80;
    p[3] = symax.aileron;
    // Rudder and aileron enter with the sign flipped, so full positive gives 32 and full negative
    // 95; the elevator below runs the other way.
    p[4] = x5c_trim(symax.rudder ^ 0x80);
    p[5] = x5c_trim(symax.elevator);
    p[6] = x5c_trim(symax.aileron ^ 0x80);
    p[7] = 0xAE;
    p[8] = 0xA9;
    p[14] = static_cast<uint8_t>(0x04 | (symax.flags & FLAG_CH6 ? 0x01 : 0) |
                                 (symax.flags & FLAG_CH7 ? 0x08 : 0) |
                                 (symax.flags & FLAG_CH8 ? 0x10 : 0));
    uint8_t sum = 0;
    for (int i = 0; i < X5C_PACKET - 1; i++) sum = static_cast<uint8_t>(sum + p[i]);
    p[15] = sum;
}

// Takes the low byte of the state four times, stepping the generator after each. The last address
// byte is fixed, and byte 0 later selects the hop channels.
void initialize_rx_tx_addr() {
    uint32_t state = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    symax.rx_tx_addr[4] = 0xA2;
    for (uint8_t k = 0; k < 4; k++) {
        symax.rx_tx_addr[k] = static_cast<uint8_t>(state);
        rand32_r(&state, k);
    }
}

void use_channels(const uint8_t *chans, uint8_t count) {
    std::memcpy(symax.chans, chans, count);
    symax.num_rf_channels = count;
}

// Four hop channels from the address byte.
void set_channels(uint8_t a) {
    // Only the low five bits count, giving 32 cases. For n = 5 the first branch yields 0x0F, 0x1F,
    // 0x2F, 0x3F.
    uint8_t n = a & 0x1F;
    uint8_t *c = symax.chans;
    symax.num_rf_channels = 4;
    if (n < 0x10) {
        // An offset of 6 would give 0x10, 0x20, 0x30, 0x40. Using 7 avoids a zero low digit, so
        // addresses ending in 6 and 7 share channels here.
        if (n == 6) n = 7;
        for (int i = 0; i < 4; i++) c[i] = static_cast<uint8_t>(start_chans_1[i] + n);
    } else if (n < 0x18) {
        for (int i = 0; i < 4; i++) c[i] = static_cast<uint8_t>(start_chans_2[i] + (n & 7));
        // The same rule: 0x30 and 0x10 become 0x31 and 0x11, while 0x48 and 0x28 stay.
        if (n == 0x16) c[0]++, c[1]++;
    } else if (n < 0x1E) {
        for (int i = 0; i < 4; i++) c[i] = static_cast<uint8_t>(start_chans_3[i] + (n & 7));
    } else if (n == 0x1E) {
        static const uint8_t last[4] = {0x21, 0x41, 0x18, 0x38};
        std::memcpy(c, last, 4);
    } else {
        static const uint8_t last[4] = {0x21, 0x41, 0x19, 0x39};
        std::memcpy(c, last, 4);
    }
}

void symax_init() {
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_ReadReg(NRF_STATUS);
    // Configured with the power-up bit clear; the last write of this function sets it, once the
    // other registers are in place.
    NRF24L01_WriteReg(NRF_CONFIG, 0x0C);
    NRF24L01_WriteReg(NRF_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x3F);
    NRF24L01_WriteReg(NRF_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF_SETUP_RETR, 0xFF);
    NRF24L01_WriteReg(NRF_RF_CH, 0x08);
    if (symax.x5c) {
        NRF24L01_SetBitrate(NRF24L01_1M);
        symax.packet_size = X5C_PACKET;
    } else {
        NRF24L01_SetBitrate(NRF24L01_250K);
        symax.packet_size = STANDARD_PACKET;
    }
    NRF24L01_SetPower(symax.tx_power);
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    NRF24L01_WriteReg(NRF_OBSERVE_TX, 0x00);
    NRF24L01_WriteReg(NRF_CD, 0x00);
    for (uint8_t i = 0; i < 4; i++)
        NRF24L01_WriteReg(static_cast<uint8_t>(NRF_RX_ADDR_P2 + i), static_cast<uint8_t>(0xC3 + i));
    for (uint8_t i = 0; i < 6; i++) NRF24L01_WriteReg(static_cast<uint8_t>(NRF_RX_PW_P0 + i), 0x0A);
    NRF24L01_WriteReg(NRF_FIFO_STATUS, 0x00);
    // The standard format binds on this shared address and leaves it in symax_init2(); X5C keeps
    // its address for data as well.
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, symax.x5c ? x5c_addr : standard_bind_addr, 5);
    NRF24L01_ReadReg(NRF_STATUS);
    NRF24L01_FlushTx();
    NRF24L01_ReadReg(NRF_STATUS);
    NRF24L01_WriteReg(NRF_STATUS, 0x0E);
    NRF24L01_ReadReg(NRF_CONFIG);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0C);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0E);
}

void symax_init1() {
    NRF24L01_FlushTx();
    NRF24L01_WriteReg(NRF_RF_CH, 0x08);
    NRF24L01_WritePayload(start_packet, sizeof start_packet);
    if (symax.x5c) {
        use_channels(x5c_bind_chans, sizeof x5c_bind_chans);
    } else {
        // Must come before the first bind packet, which carries this address.
        initialize_rx_tx_addr();
        use_channels(standard_bind_chans, sizeof standard_bind_chans);
    }
    // Five bind packets at two per channel use 0x4B twice, 0x30 twice and 0x40 once in the
    // standard format.
    symax.current_chan = 0;
    symax.packet_counter = 0;
}

void symax_init2() {
    if (symax.x5c) {
        use_channels(x5c_data_chans, sizeof x5c_data_chans);
    } else {
        // The hop list comes from the address sent while binding, so both must change together at
        // this point.
        set_channels(symax.rx_tx_addr[0]);
        NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, symax.rx_tx_addr, 5);
    }
    symax.current_chan = 0;
    symax.packet_counter = 0;
}

void send_packet(bool bind) {
    if (symax.x5c)
        build_packet_x5c(bind);
    else
        build_packet(bind);
    // Writing ones clears the interrupt flags left by the previous packet.
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    NRF24L01_WriteReg(NRF_CONFIG, 0x2E);
    NRF24L01_WriteReg(NRF_RF_CH, symax.chans[symax.current_chan]);
    // Drops a payload still queued, so that old control data cannot go out on the new channel.
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(symax.packet, symax.packet_size);
    // Each channel carries two packets.
    if (symax.packet_counter & 1)
        symax.current_chan = static_cast<uint8_t>((symax.current_chan + 1) % symax.num_rf_channels);
    symax.packet_counter++;
    // Power follows the model while running; a change is written after the payload is loaded.
    if (symax.tx_power != Model.tx_power) {
        symax.tx_power = static_cast<uint8_t>(Model.tx_power);
        NRF24L01_SetPower(symax.tx_power);
    }
}

uint16_t symax_callback() {
    switch (symax.phase) {
        case PHASE_START:
            symax_init1();
            symax.phase = PHASE_BIND_FIRST;
            // The start packet is followed almost at once by the first bind packet, not after a
            // full period.
            return 1;
        case PHASE_BIND_FIRST:
            symax.counter = BIND_PACKETS;
            symax.phase = PHASE_BIND;
            send_packet(true);
            break;
        case PHASE_BIND:
            // This tick sends nothing: it loads the data address and channels, and the first data
            // packet follows one period later.
            if (symax.counter == 0) {
                symax_init2();
                symax.phase = PHASE_DATA;
                PROTOCOL_SetBindState(0);
            } else {
                send_packet(true);
                symax.counter--;
            }
            break;
        default: send_packet(false); break;
    }
    return PACKET_PERIOD;
}

void initialize() {
    // The callback works on symax, so it must not run while the state is cleared and the chip set
    // up.
    CLOCK_StopTimer();
    symax = SymaxState{};
    symax.x5c = Model.protocol_opts[0] != 0;
    symax.tx_power = static_cast<uint8_t>(Model.tx_power);
    symax_init();
    symax.phase = PHASE_START;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(500, symax_callback);
}
}  // namespace

// Channel counts, auto-bind, options and ID are those of the protocol's registry row.
intptr_t SYMAX_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_SYMAX, cmd);
    }
}
