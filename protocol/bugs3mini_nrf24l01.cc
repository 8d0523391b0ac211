// Bugs3 Mini and Bugs 3H quadcopters on the NRF24L01 with XN297 framing: four sticks and switch
// flags in a 24-byte packet, a reply with signal strength and battery level after every packet,
// a bind that learns the receiver's ID and finds the data address from it, arming by a toggle
// of channel 5.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/arming.h"
#include "protocol/packet_math.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "protocol/spi/xn297_link.h"

namespace {

// OPT_RX_ID is not only a setting: the bind writes the receiver's ID there, and a later start
// rebuilds the address from it.
enum Option : int { OPT_FORMAT, OPT_RX_ID };
enum Format : int16_t { FORMAT_MINI, FORMAT_3H };
enum Phase : uint8_t { BIND, BIND_LISTEN, DATA, DATA_LISTEN };

constexpr int PACKET_SIZE = 24;
// The two replies differ in length. The link is set up with the bind reply's 16 bytes; a data
// reply is read as 12.
constexpr int BIND_REPLY_SIZE = 16;
constexpr int REPLY_SIZE = 12;
constexpr int NUM_HOPS = 15;
constexpr int ADDRESS_SIZE = 5;
constexpr uint8_t CHECK_INIT = 0x6D;
// Sending and listening together make a cycle of 2000 + 4840 = 6840 µs per packet.
constexpr uint16_t SEND_TIME = 2000;    // µs
constexpr uint16_t LISTEN_TIME = 4840;  // µs
constexpr uint32_t FIRST_CALL = 500;

constexpr uint8_t RX_DR = 0x40;  // a payload was received

constexpr uint8_t bind_address[ADDRESS_SIZE] = {'m', 'j', 'x', 'R', 'C'};
constexpr uint8_t bind_chans[NUM_HOPS] = {0x1A, 0x23, 0x2C, 0x35, 0x3E, 0x17, 0x20, 0x29,
                                          0x32, 0x3B, 0x14, 0x1D, 0x26, 0x2F, 0x38};
// clang-format off
// txid (3 bytes), address byte, 15 data channels.
constexpr uint8_t tx_rf_map[4][19] = {
    {0xA8, 0xE6, 0x32, 0x6C, 0x22, 0x2F, 0x3A, 0x14, 0x20, 0x2D, 0x38, 0x18, 0x26, 0x32, 0x11, 0x1D, 0x29, 0x35, 0x17},
    {0xDD, 0xAB, 0xFD, 0x9E, 0x3D, 0x34, 0x2B, 0x22, 0x19, 0x40, 0x37, 0x2E, 0x25, 0x1C, 0x3A, 0x31, 0x28, 0x1F, 0x16},
    {0x90, 0x9E, 0x4A, 0x3D, 0x12, 0x20, 0x2F, 0x1A, 0x28, 0x38, 0x14, 0x23, 0x32, 0x1C, 0x2C, 0x3B, 0x17, 0x26, 0x34},
    {0x20, 0x28, 0xBA, 0xB3, 0x13, 0x25, 0x37, 0x1F, 0x31, 0x17, 0x28, 0x3A, 0x1C, 0x2E, 0x22, 0x33, 0x19, 0x2B, 0x3D},
};
// Address bytes 3 and 4, high byte first, one entry for each of the 23 groups that make_address
// searches.
constexpr uint16_t end[23] = {
    0x2D9E, 0x95A4, 0x9C5C, 0xB4A6, 0xA9CE, 0x562B, 0x3E73, 0xB895, 0x6A82, 0x9437, 0x3D5A, 0x4BB2,
    0x6949, 0xC224, 0x6B3D, 0x23C6, 0x9EA3, 0xA498, 0x5C9E, 0xA652, 0xCE76, 0x2B4B, 0x733A,
};
// clang-format on

struct Bugs3MiniState {
    uint8_t phase;
    uint8_t txid[3];
    // The sender's part of the data address, used as byte 1.
    uint8_t tx_hash;
    // Points at the 15 channels within the chosen row of tx_rf_map, so nothing is copied.
    const uint8_t *rf_chans;
    uint8_t current_chan;
    uint8_t rx_tx_addr[ADDRESS_SIZE];
    // Used for sending and for replies. Byte 12 also keeps the alternating bit from one packet to
    // the next; a 12-byte data reply ends at byte 11 and leaves it alone.
    uint8_t packet[PACKET_SIZE];
    ArmToggle arm;
    uint8_t tx_power;
};
Bugs3MiniState mini;

int16_t option(int n) { return Model.protocol_opts[n]; }

void initialize_txid() {
    // The fixed ID selects one of four rows, and that row supplies ID, address byte and channels
    // together, so they always match.
    const uint8_t *entry = tx_rf_map[ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4) & 3];
    std::memcpy(mini.txid, entry, 3);
    mini.tx_hash = entry[3];
    mini.rf_chans = &entry[4];
}

// The receiver's ID gives address bytes 0 and 2; bytes 3 and 4 come from the position of
// those two bytes in the receivers' sequence of IDs.
void make_address() {
    auto rx_id = static_cast<uint16_t>(option(OPT_RX_ID));
    uint8_t h = rx_id >> 8, l = rx_id & 0xFF;
    // 0x00 and 0xFF are not used as address bytes. The search below works with the replacements,
    // not with the raw ID.
    mini.rx_tx_addr[0] = h == 0 || h == 0xFF ? 0x52 : h;
    mini.rx_tx_addr[1] = mini.tx_hash;
    mini.rx_tx_addr[2] = l == 0 || l == 0xFF ? 0x66 : l;
    h = mini.rx_tx_addr[0];
    l = mini.rx_tx_addr[2];
    // The test depends only on v = (h + l) & 0xFF. Group i holds the values with (v >> 4) + (v &
    // 7) == i, so each v lies in exactly one group and the search always ends in a match. For h =
    // 0x12 and l = 0x34, v is 0x46 and i = 4 + 6 = 10: s = 55, and j = 2 adds 15 to make 70. Bytes
    // 3 and 4 become 0x3D and 0x5A.
    for (int i = 0; i < 23; i++) {
        int s = i <= 7 ? i : (i - 7) * 16 + 7;
        int n = i <= 6 ? 2 * (i + 1) : i <= 15 ? 16 : 2 * (23 - i);
        for (int j = 0; j < n; j++) {
            if (static_cast<uint8_t>(7 * (j >> 1) + 8 * ((j + 1) >> 1) + s - h) == l) {
                mini.rx_tx_addr[3] = static_cast<uint8_t>(end[i] >> 8);
                mini.rx_tx_addr[4] = static_cast<uint8_t>(end[i]);
                return;
            }
        }
    }
}

// One address for both directions, so the receiver's replies come in on the address the packets go
// out on.
void set_addresses(const uint8_t *address) {
    XN297_SetTXAddr(address, ADDRESS_SIZE);
    XN297_SetRXAddr(address, ADDRESS_SIZE);
}

// The order matters at the end: on chips that lock DYNPD and FEATURE, the activate command must
// come before they are written. Automatic acknowledgement is off, as the replies are ordinary
// packets, and only pipe 0 listens.
constexpr LinkStep bugs3mini_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_STATUS, 0x70},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x01},
    {LINK_PAYLOAD_WIDTH, 0, 0},
    {LINK_WRITE, NRF_RF_SETUP, 0x07},
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_WRITE, NRF_DYNPD, 0x00},
    {LINK_WRITE, NRF_FEATURE, 0x00},
};

void bugs3mini_init() {
    // Remembers the power the link is set up with, so that XNLINK_UpdatePower in send_packet has a
    // value to compare with.
    mini.tx_power = static_cast<uint8_t>(Model.tx_power);
    Xn297Link link = {nullptr, ADDRESS_SIZE, BIND_REPLY_SIZE, NRF24L01_1M, mini.tx_power, false};
    XNLINK_Setup(bugs3mini_setup, link);
}

int32_t scale_channel(int ch, int32_t out_min, int32_t out_max) {
    return SCALE_Linear(Channels[ch], out_min, out_max);
}

// Stick fine bits and tens: (value & 1) << 7 | (value / 10 + 7).
uint8_t fine(int32_t v) { return static_cast<uint8_t>((v & 1) << 7 | (v / 10 + 7)); }

void send_packet(bool bind) {
    ARMING_Check(&mini.arm, Channels[4]);
    uint8_t *p = mini.packet;
    // Taken from the last content of byte 12, before it is overwritten. After a bind reply of 16
    // bytes this is a received byte, so the alternation goes on from there.
    uint8_t toggle = p[12] ^ 0x40;
    std::memcpy(&p[1], mini.txid, 3);
    if (bind) {
        p[4] = 0;
        p[5] = p[6] = p[7] = 0x7D;
        p[8] = p[9] = p[10] = 0x20;
        p[11] = 0x40;
        p[12] = toggle;
        p[13] = 0x60;
    } else {
        int32_t a = scale_channel(0, 500, 0), e = scale_channel(1, 0, 500);
        // Throttle is held at 0 until armed; the other sticks are sent as they are. ARMING_Check
        // has run above, so a change counts in this same packet.
        int32_t t = mini.arm.armed ? scale_channel(2, 0, 500) : 0, r = scale_channel(3, 500, 0);
        p[4] = static_cast<uint8_t>(t >> 1);
        p[5] = static_cast<uint8_t>(r >> 1);
        p[6] = static_cast<uint8_t>(e >> 1);
        p[7] = static_cast<uint8_t>(a >> 1);
        // For a = 251, byte 7 is 125 and this byte is 0x80 | (25 + 7) = 0xA0. The highest value,
        // 500, gives 57, so the tens never reach bit 7.
        p[8] = fine(a);
        p[9] = fine(e);
        p[10] = fine(r);
        p[11] = static_cast<uint8_t>((t & 1) << 7 | 0x40);
        // The mask keeps only the alternating bit, since toggle also carries the switch flags of
        // the packet before.
        p[12] = static_cast<uint8_t>((toggle & 0x40) | 0x84 | (Channels[7] > 0 ? 0x01 : 0) |
                                     (Channels[8] > 0 ? 0x02 : 0) | (Channels[6] > 0 ? 0x08 : 0));
        // The two formats expect the channel 10 switch in different bits.
        uint8_t light = option(OPT_FORMAT) == FORMAT_3H ? 0x04 : 0x02;
        p[13] = static_cast<uint8_t>(mini.arm.flags | (Channels[5] > 0 ? 0x80 : 0) |
                                     (Channels[9] > 0 ? light : 0));
    }
    p[14] = p[15] = 0;
    // Computed over the finished bytes 1 to 23, so no byte may change after it.
    p[0] = PKT_Xor(&p[1], PACKET_SIZE - 1, CHECK_INIT);

    // Bit 6 of byte 12 alternates: every channel carries two packets.
    if (!(p[12] & 0x40)) {
        mini.current_chan = static_cast<uint8_t>((mini.current_chan + 1) % NUM_HOPS);
        // The channel is written only on a hop, which is why the send below is told to keep the
        // current one. The index wraps after 15 entries and serves both lists.
        NRF24L01_WriteReg(NRF_RF_CH, (bind ? bind_chans : mini.rf_chans)[mini.current_chan]);
    }
    XNLINK_Send(0x0E, LINK_SAME_CHANNEL, p, PACKET_SIZE);
    XNLINK_UpdatePower(&mini.tx_power);
}

void update_telemetry() {
    const uint8_t *p = mini.packet;
    // Replies are checked by a sum, not by XOR as in sent packets: 0x6D plus bytes 1 to 11, modulo
    // 256, must equal byte 0. A reply that fails changes no telemetry value.
    if (static_cast<uint8_t>(CHECK_INIT + SCALE_Sum8(&p[1], REPLY_SIZE - 1)) != p[0]) return;
    TELEMETRY_SetValue(TLM_FRSKY_RSSI, p[3]);
    uint8_t level = p[11];
    int32_t volts;
    if (option(OPT_FORMAT) == FORMAT_3H) {
        // The same two bits are read differently per format, and their order of testing decides
        // when both are set. With neither set, 3H means the highest level and Mini the lowest.
        volts = level & 0x40 ? 710 : level & 0x80 ? 640 : 840;
    } else {
        volts = level & 0x80 ? 840 : level & 0x40 ? 710 : 640;
    }
    TELEMETRY_SetValue(TLM_FRSKY_VOLT1, volts);
}

bool received() { return NRF24L01_ReadReg(NRF_STATUS) & RX_DR; }

// Goes through idle so that the radio has left reception before it is switched to transmit.
void transmit_mode() {
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    NRF24L01_SetTxRxMode(RADIO_TX);
}

// Two calls per packet. The listen call only opens the receiver; what it caught is collected at
// the start of the next BIND or DATA call, before transmit_mode ends reception.
uint16_t bugs3mini_callback() {
    switch (mini.phase) {
        case BIND:
            if (received()) {
                XN297_ReadPayload(mini.packet, BIND_REPLY_SIZE);
                // Must be stored before make_address, which reads the option. Reply bytes 0x12 and
                // 0x34 give 0x1234; an ID above 0x7FFF is negative here and is cast back to
                // unsigned there.
                Model.protocol_opts[OPT_RX_ID] =
                    static_cast<int16_t>(mini.packet[1] << 8 | mini.packet[2]);
                transmit_mode();
                make_address();
                set_addresses(mini.rx_tx_addr);
                mini.phase = DATA;
                PROTOCOL_SetBindState(0);
                // Leaves one whole cycle of 6840 µs before the first data packet.
                return SEND_TIME + LISTEN_TIME;
            }
            transmit_mode();
            send_packet(true);
            mini.phase = BIND_LISTEN;
            return SEND_TIME;
        case BIND_LISTEN:
        case DATA_LISTEN:
            NRF24L01_SetTxRxMode(RADIO_IDLE);
            NRF24L01_SetTxRxMode(RADIO_RX);
            // Drops older payloads, so that received() and the next read concern the reply to the
            // packet just sent.
            NRF24L01_FlushRx();
            // Powered up, 2-byte CRC, receiver.
            XN297_Configure(0x0F);
            mini.phase = mini.phase == BIND_LISTEN ? BIND : DATA;
            return LISTEN_TIME;
        default:
            if (received()) {
                XN297_ReadPayload(mini.packet, REPLY_SIZE);
                update_telemetry();
            }
            transmit_mode();
            send_packet(false);
            mini.phase = DATA_LISTEN;
            return SEND_TIME;
    }
}

void initialize(bool bind) {
    CLOCK_StopTimer();
    // Comes before make_address, which takes tx_hash from it. Clearing the packet next makes the
    // alternating bit start from 0.
    initialize_txid();
    std::memset(mini.packet, 0, sizeof mini.packet);
    bugs3mini_init();
    mini.current_chan = 0;
    if (bind) {
        mini.phase = BIND;
        set_addresses(bind_address);
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        // No bind is needed here: the address follows from the receiver ID kept in the model's
        // options.
        make_address();
        set_addresses(mini.rx_tx_addr);
        mini.phase = DATA;
    }
    ARMING_Start(&mini.arm, Channels[4]);
    CLOCK_StartTimer(FIRST_CALL, bugs3mini_callback);
}
}  // namespace

intptr_t BUGS3MINI_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_BUGS3MINI, cmd);
    }
}
