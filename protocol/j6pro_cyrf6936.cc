// J6Pro on the CYRF6936: 8 channels of 10 bits, the same packet on three surveyed channels (the
// first one twice) in a frame of 24.55 ms. Binding is a handshake: the receiver must echo the
// identity offered, which is then confirmed six times.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/cyrf6936_link.h"

namespace {

// The values are used as numbers. The callback advances with state++, so the sixth confirmation
// (9) runs on into J6_DATA_INIT (10), and the distance from J6_DATA indexes radio_ch. Renumbering
// would break both.
enum J6State : uint32_t {
    J6_BIND_INIT = 0,
    J6_BIND_OFFER = 1,
    J6_BIND_LISTEN = 2,
    J6_BIND_ANSWER = 3,
    J6_BIND_CONFIRM = 4,  // 4..9
    J6_DATA_INIT = 10,
    J6_DATA = 11,  // 11..14: the four transmissions of a frame
};

constexpr int PACKET_SIZE = 16;
// Three header bytes and the six-byte identity.
constexpr int OFFER_SIZE = 9;
constexpr int ANSWER_SIZE = 15;
constexpr uint8_t NUM_CHANNELS = 8;
constexpr uint8_t SLOTS = 12;
// The offer repeats until a receiver answers, so the bind state has no time limit; J6_DATA_INIT
// ends it.
constexpr uint32_t BIND_FOREVER = 0xFFFFFFFF;
constexpr uint8_t OFFER_CHANNEL = 0x52, LISTEN_CHANNEL = 0x53, CONFIRM_CHANNEL = 0x54;

constexpr uint8_t sopcodes[19][8] = {
    {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91},
    {0x9B, 0xC5, 0xA1, 0x0F, 0xAD, 0x39, 0xA2, 0x0F},
    {0xEF, 0x64, 0xB0, 0x2A, 0xD2, 0x8F, 0xB1, 0x2A},
    {0x66, 0xCD, 0x7C, 0x50, 0xDD, 0x26, 0x7C, 0x50},
    {0x5C, 0xE1, 0xF6, 0x44, 0xAD, 0x16, 0xF6, 0x44},
    {0x5A, 0xCC, 0xAE, 0x46, 0xB6, 0x31, 0xAE, 0x46},
    {0xA1, 0x78, 0xDC, 0x3C, 0x9E, 0x82, 0xDC, 0x3C},
    {0xB9, 0x8E, 0x19, 0x74, 0x6F, 0x65, 0x18, 0x74},
    {0xDF, 0xB1, 0xC0, 0x49, 0x62, 0xDF, 0xC1, 0x49},
    {0x97, 0xE5, 0x14, 0x72, 0x7F, 0x1A, 0x14, 0x72},
    {0x82, 0xC7, 0x90, 0x36, 0x21, 0x03, 0xFF, 0x17},
    {0xE2, 0xF8, 0xCC, 0x91, 0x3C, 0x37, 0xCC, 0x91},
    {0xAD, 0x39, 0xA2, 0x0F, 0x9B, 0xC5, 0xA1, 0x0F},
    {0xD2, 0x8F, 0xB1, 0x2A, 0xEF, 0x64, 0xB0, 0x2A},
    {0xDD, 0x26, 0x7C, 0x50, 0x66, 0xCD, 0x7C, 0x50},
    {0xAD, 0x16, 0xF6, 0x44, 0x5C, 0xE1, 0xF6, 0x44},
    {0xB6, 0x31, 0xAE, 0x46, 0x5A, 0xCC, 0xAE, 0x46},
    {0x9E, 0x82, 0xDC, 0x3C, 0xA1, 0x78, 0xDC, 0x3C},
    {0x6F, 0x65, 0x18, 0x74, 0xB9, 0x8E, 0x19, 0x74},
};
constexpr uint8_t bind_sop_code[8] = {0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};
constexpr uint8_t data_code[16] = {0x02, 0xF9, 0x93, 0x97, 0x02, 0xFA, 0x5C, 0xE3,
                                   0x01, 0x2B, 0xF1, 0xDB, 0x01, 0x32, 0xBE, 0x6F};

// Register, value.
constexpr uint8_t init_vals[][2] = {
    {0x28, 0x02},  // clock enable
    {0x32, 0x3C},  // automatic calibration time
    {0x35, 0x14},  // automatic calibration offset
    {0x1C, 0x05},  // transmit offset, high byte
    {0x1B, 0x55},  // transmit offset, low byte
    {0x06, 0x4A},  // receive configuration
    {0x03, 0x2F},  // transmit configuration
    {0x12, 0x0E},  // data threshold, 64 chips
    {0x10, 0xEE},  // framing configuration
    {0x1F, 0x00},  // transmit override
    {0x1E, 0x00},  // receive override
};
constexpr uint32_t PREAMBLE = 0x333302;

struct J6Pro {
    uint32_t state;
    // One buffer for both directions: the answer is read over the offer and then, with its first
    // byte changed, sent back as the confirmation.
    uint8_t packet[PACKET_SIZE];
    uint8_t radio_ch[4];
    uint8_t num_channels;
    uint8_t cyrfmfg_id[6];
};
J6Pro j6;

void cyrf_init() {
    // CYRF_Reset comes just before this in initialize, so the registers are written again on each
    // start.
    for (const auto &step : init_vals) CYRF_WriteRegister(step[0], step[1]);
    CYRF_ConfigDataCode(data_code, sizeof data_code);
    CYRF_WritePreamble(PREAMBLE);
    CYRF_GetMfgData(j6.cyrfmfg_id);
    // CYRF_GetMfgData refills the array on each start, so the XOR does not accumulate and the same
    // fixed_id gives the same identity. 0x00012345 is applied as 0x45, 0x23, 0x01 and 0x00; zero
    // leaves the chip's own bytes. The last two bytes never change.
    for (int k = 0; k < 4; k++) j6.cyrfmfg_id[k] ^= static_cast<uint8_t>(Model.fixed_id >> (8 * k));
}

void build_bind_packet() {
    j6.packet[0] = 0x01;
    j6.packet[1] = 0x01;
    j6.packet[2] = 0x56;
    std::memcpy(&j6.packet[3], j6.cyrfmfg_id, 6);
}

void cyrf_bindinit() {
    // Binding runs at level 7 whatever the model says; the first data frame applies the model's
    // power.
    CYRF_SetPower(7);
    // Code and seed are fixed here because the receiver does not yet know the identity from which
    // cyrf_datainit derives them.
    CYRF_ConfigSOPCode(bind_sop_code);
    CYRF_ConfigCRCSeed(0);
    build_bind_packet();
}

void cyrf_datainit() {
    const uint8_t *m = j6.cyrfmfg_id;
    // The cast comes before the modulo, so a negative sum cannot give a negative index: -10
    // becomes 246, and 246 % 19 is 18, the last row.
    CYRF_ConfigSOPCode(sopcodes[static_cast<uint8_t>(m[0] + m[1] + m[2] + m[3] - m[5]) % 19]);
    // Both halves of the seed wrap to eight bits separately, so no carry passes from the low half
    // to the high one.
    auto high = static_cast<uint8_t>(m[2] + m[3] - m[4] + m[5]);
    auto low = static_cast<uint8_t>(m[1] - m[4] + m[5]);
    CYRF_ConfigCRCSeed(static_cast<uint16_t>(high << 8 | low));
}

void set_radio_channels() {
    CYRF_FindBestChannels(j6.radio_ch, 3, 5, 8, 77);
    // Repeating the first channel in the last entry lets the callback index the array by
    // transmission number with no special case.
    j6.radio_ch[3] = j6.radio_ch[0];
}

// 512 ± 512 for ±100 %, within 10 bits; their top two bits in a word after the channels.
void build_data_packet() {
    j6.packet[0] = 0xAA;
    uint32_t upper = 0;
    for (int i = 0; i < SLOTS; i++) {
        // Slots beyond the eight channels hold 0xFF, and their bit pairs in upper stay 0.
        if (i >= j6.num_channels) {
            j6.packet[i + 1] = 0xFF;
            continue;
        }
        // Full positive deflection gives 1024, one more than ten bits hold, hence the upper clamp.
        // A value of 700 (0x2BC) leaves 0xBC in its slot and 2 in its bit pair.
        int32_t v = 512 + Channels[i] * 512 / 10000;
        if (v < 0) v = 0;
        if (v > 1023) v = 1023;
        j6.packet[i + 1] = static_cast<uint8_t>(v);
        upper |= static_cast<uint32_t>(v >> 8) << (2 * i);
    }
    // Eight channels fill 16 bits of upper, so bytes 13 and 14 carry them and byte 15 is 0.
    j6.packet[13] = static_cast<uint8_t>(upper);
    j6.packet[14] = static_cast<uint8_t>(upper >> 8);
    j6.packet[15] = static_cast<uint8_t>(upper >> 16);
}

// The receiver's answer must carry the identity offered.
bool answer_received() {
    // Demands the receive-complete flag together with the flags for at least one and at least
    // eight bytes in the buffer.
    if ((CYRF_ReadRegister(CYRF_REG_RX_IRQ_STATUS) & 0x1A) != 0x1A) return false;
    if (CYRF_ReadRegister(CYRF_REG_RX_LENGTH) != ANSWER_SIZE) return false;
    // The announced length and the number of bytes received must both be 15. These checks come
    // before the read, so a packet of another size leaves the offer in j6.packet intact.
    if (CYRF_ReadRegister(CYRF_REG_RX_COUNT) != ANSWER_SIZE) return false;
    CYRF_ReadDataPacketLen(j6.packet, ANSWER_SIZE);
    return j6.packet[0] == 0x03 && std::memcmp(&j6.packet[3], j6.cyrfmfg_id, 6) == 0;
}

uint16_t j6pro_cb() {
    switch (j6.state) {
        case J6_BIND_INIT:
            cyrf_bindinit();
            j6.state = J6_BIND_OFFER;
            [[fallthrough]];
        // An unanswered round takes 3 ms for the offer, 30 ms of listening and 0.5 ms before the
        // next offer, 33.5 ms in all. The answer is looked for just once, at the end of the
        // listening time.
        case J6_BIND_OFFER:
            CYRF_ConfigRFChannel(OFFER_CHANNEL);
            CYRF_SetTxRxMode(RADIO_TX);
            CYRF_WriteDataPacketLen(j6.packet, OFFER_SIZE);
            j6.state = J6_BIND_LISTEN;
            return 3000;
        case J6_BIND_LISTEN:
            // The offer has to be finished before the radio changes channel and direction.
            CYRF_PollTransmit(21, 0x06);
            CYRF_ConfigRFChannel(LISTEN_CHANNEL);
            CYRF_SetTxRxMode(RADIO_RX);
            // Sets the bit that starts reception.
            CYRF_WriteRegister(CYRF_REG_RX_CTRL, 0x80);
            j6.state = J6_BIND_ANSWER;
            return 30000;
        case J6_BIND_ANSWER:
            if (answer_received()) {
                // The other 14 bytes are the receiver's own answer and go back unchanged.
                j6.packet[0] = 0x05;
                CYRF_ConfigRFChannel(CONFIRM_CHANNEL);
                CYRF_SetTxRxMode(RADIO_TX);
                j6.state = J6_BIND_CONFIRM;
                return 2000;
            }
            // The answer was read over the offer: offer this transmitter's identity again.
            build_bind_packet();
            j6.state = J6_BIND_OFFER;
            return 500;
        case J6_BIND_CONFIRM:
        case J6_BIND_CONFIRM + 1:
        case J6_BIND_CONFIRM + 2:
        case J6_BIND_CONFIRM + 3:
        case J6_BIND_CONFIRM + 4:
        case J6_BIND_CONFIRM + 5:
            CYRF_WriteDataPacketLen(j6.packet, ANSWER_SIZE);
            // Confirmations are sent without listening in between; after the sixth this step
            // reaches J6_DATA_INIT.
            j6.state++;
            return 4600;
        // Reached after the last confirmation and directly from a normal start, so the channels
        // are surveyed anew on both paths.
        case J6_DATA_INIT:
            PROTOCOL_SetBindState(0);
            set_radio_channels();
            cyrf_datainit();
            j6.state = J6_DATA;
            [[fallthrough]];
        case J6_DATA:
        case J6_DATA + 1:
        case J6_DATA + 2:
        case J6_DATA + 3:
            // A frame's packet is built once and sent on each of the four channels.
            if (j6.state == J6_DATA) {
                // Reading the power at the start of a frame lets a change in the model take effect
                // without a restart.
                CYRF_SetPower(static_cast<uint8_t>(Model.tx_power));
                build_data_packet();
            }
            CYRF_ConfigRFChannel(j6.radio_ch[j6.state - J6_DATA]);
            CYRF_SetTxRxMode(RADIO_TX);
            CYRF_WriteDataPacket(j6.packet);
            if (j6.state == J6_DATA + 3) {
                j6.state = J6_DATA;
                // Three gaps of 3550 µs and this one of 13900 µs make up the 24.55 ms frame.
                return 13900;
            }
            j6.state++;
            return 3550;
        default: return 0;
    }
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    CYRF_Reset();
    cyrf_init();
    j6.num_channels = NUM_CHANNELS;
    if (bind) {
        j6.state = J6_BIND_INIT;
        PROTOCOL_SetBindState(BIND_FOREVER);
    } else {
        // A normal start skips the handshake and relies on an earlier bind. Code and seed match
        // that bind as long as the identity is the same.
        j6.state = J6_DATA_INIT;
    }
    CLOCK_StartTimer(2400, j6pro_cb);
}
}  // namespace

intptr_t J6PRO_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CYRF_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_J6PRO, cmd);
    }
}
