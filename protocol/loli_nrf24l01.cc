// LOLI: two-way protocol on the NRF24L01 for receivers whose eight outputs each work as a servo,
// a switch, or on some outputs PWM, PPM or SBUS. Eight 10-bit channels every 20 ms over five hop
// channels, a listening window for the receiver's reply (signal strength, two voltages) after
// each packet, and short bursts of the output configuration and the fail-safe values whenever
// they change. Binding ends when the receiver answers "OK".
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/spi.h"
#include "protocol/spi/xn297.h"

namespace {

constexpr int NUM_CHANNELS = 8;
// The nRF24L01 uses a fixed payload width here, so packets sent, bind replies and telemetry
// replies are all read and written as 11 bytes.
constexpr int PACKET_SIZE = 11;
constexpr int HOPS = 5;
constexpr uint8_t BIND_CHANNEL = 33;
// The bind reply is polled once a millisecond and the test is ++count > 50, so the 51st empty poll
// ends the wait and another bind packet goes out.
constexpr uint8_t BIND_POLLS = 50;
constexpr uint8_t BURST = 9;  // a configuration burst ends once the count passes this
const uint8_t bind_addr[5] = {'L', 'O', 'V', 'E', '!'};

// Receive flag of the nRF24L01 status register. Writing a 1 clears it, which is why 0x70 is
// written to clear it along with the two transmit flags.
constexpr uint8_t RX_DR = 0x40;

enum Phase : uint8_t {
    LOLI_BIND_SEND,
    LOLI_BIND_LISTEN,
    LOLI_BIND_WAIT,
    LOLI_DATA,
    LOLI_DATA_LISTEN,
    LOLI_SET_RX_CONFIG,
    LOLI_SET_FAILSAFE,
};

// Option values shared by every output: 0 servo, 1 switch; the rest per output.
enum Output : int16_t { OUT_SERVO, OUT_SW, OUT_PWM_OR_SBUS, OUT_PPM };

struct LoliState {
    uint8_t phase;
    // One buffer for both directions: a reply read from the radio overwrites the last packet sent,
    // and the next packet overwrites the reply.
    uint8_t packet[PACKET_SIZE];
    uint8_t tx_power;
    uint8_t hopping_frequency[HOPS];
    uint8_t hopping_frequency_no;
    uint8_t rx_tx_addr[5];
    uint8_t count;
    // Set at every start and by PCMD_OPTIONS_CHANGED, cleared when the burst begins, so a change
    // made during a burst causes another one.
    bool rxConfigChanged;
    // Checksum of the fail-safe values last announced, not the values themselves.
    uint16_t fs_config;
};
LoliState loli;

// Eight 10-bit values into bytes 1..10, most significant bit first.
void pack10(const uint16_t *values) {
    uint8_t *p = &loli.packet[1];
    // The loop only sets bits, so the old contents have to go first.
    std::memset(p, 0, 10);
    for (int i = 0; i < 8; i++) {
        for (int bit = 0; bit < 10; bit++) {
            int pos = 10 * i + bit;
            // Value 1 starts at bit 10 of the stream: its top bit lands in byte 1 under mask 0x20,
            // right behind the last two bits of value 0.
            if (values[i] & (0x200 >> bit)) p[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
        }
    }
}

// Limits v first, so the result stays within out_min..out_max and the product fits 32 bits (at
// most 20000 * 1023). With -10000..10000 onto 0..1023, a centred 0 gives 511.
uint16_t scale_channel(int32_t v, int32_t min, int32_t max, int32_t out_min, int32_t out_max) {
    v = v < min ? min : v > max ? max : v;
    return static_cast<uint16_t>((v - min) * (out_max - out_min) / (max - min) + out_min);
}

// Channels the model does not have read as centred.
int32_t channel(int ch) { return ch < Model.num_channels ? Channels[ch] : 0; }

// Address and hop channels come from one generator state, so the order of the steps matters:
// changing it gives the model another address, and a receiver already bound would no longer hear
// it.
void init_txid() {
    uint32_t state = ID_Derive(ID_SEED_B2, ID_SERIAL, Model.fixed_id, 4);
    loli.rx_tx_addr[0] = static_cast<uint8_t>(state >> 24);
    loli.rx_tx_addr[1] = static_cast<uint8_t>((state >> 16 & 0xFF) % 48);
    loli.rx_tx_addr[2] = static_cast<uint8_t>(state >> 8);
    loli.rx_tx_addr[3] = static_cast<uint8_t>(state);
    ID_Step(&state, 1);
    loli.rx_tx_addr[4] = static_cast<uint8_t>(state >> 24);
    // Hop k lies in 17k..17k+17. Only k = 1 (17..34) can reach the bind channel, and it then moves
    // up to 34.
    for (int k = 0; k < HOPS; k++) {
        ID_Step(&state, 1);
        uint8_t ch = static_cast<uint8_t>(17 * k + state % 18);
        // 33 is the bind channel.
        loli.hopping_frequency[k] = ch == BIND_CHANNEL ? BIND_CHANNEL + 1 : ch;
    }
}

void init_RF() {
    NRF24L01_Initialize();
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    // Acknowledgement and retransmission are off because the reply is an ordinary packet, fetched
    // by switching the radio to receive.
    NRF24L01_WriteReg(NRF_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF_SETUP_RETR, 0x00);
    NRF24L01_WriteReg(NRF_RX_PW_P0, PACKET_SIZE);
    NRF24L01_SetBitrate(NRF24L01_250K);
    loli.tx_power = static_cast<uint8_t>(Model.tx_power);
    NRF24L01_SetPower(loli.tx_power);
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0A);
}

// Pipe 0 listens on the address used for sending, so the receiver replies to the address it was
// called on: the bind address at first, the model's own afterwards.
void set_addresses(const uint8_t *addr) {
    NRF24L01_WriteRegisterMulti(NRF_RX_ADDR_P0, addr, 5);
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, addr, 5);
}

// Steps before tuning, so the first packet after a start uses entry 1. Configuration and fail-safe
// packets advance the same sequence, and the reply is awaited on the channel just used.
void next_hop() {
    loli.hopping_frequency_no = static_cast<uint8_t>((loli.hopping_frequency_no + 1) % HOPS);
    NRF24L01_WriteReg(NRF_RF_CH, loli.hopping_frequency[loli.hopping_frequency_no]);
}

void write_packet() {
    // Old flags and any payload still queued are dropped first; a leftover in the FIFO would be
    // sent ahead of this packet.
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(loli.packet, PACKET_SIZE);
}

void send_packet(bool bind) {
    if (bind) {
        // The bind packet hands over everything the receiver needs to follow: five hop channels
        // and the five address bytes. The fail-safe packet also begins with 0xA0 but goes to the
        // bound address on a hop channel.
        loli.packet[0] = 0xA0;
        std::memcpy(&loli.packet[1], loli.hopping_frequency, HOPS);
        std::memcpy(&loli.packet[6], loli.rx_tx_addr, 5);
        NRF24L01_WriteReg(NRF_RF_CH, BIND_CHANNEL);
    } else {
        loli.packet[0] = 0xA1;
        uint16_t values[NUM_CHANNELS];
        for (int i = 0; i < NUM_CHANNELS; i++)
            values[i] = scale_channel(channel(i), -10000, 10000, 0, 1023);
        pack10(values);
        next_hop();
    }
    write_packet();
    // Power is written to the radio only when the model's setting has changed.
    if (loli.tx_power != Model.tx_power) {
        loli.tx_power = static_cast<uint8_t>(Model.tx_power);
        NRF24L01_SetPower(loli.tx_power);
    }
}

// Bytes 3..10 keep what the buffer holds.
void send_rx_config() {
    const int16_t *opt = Model.protocol_opts;
    loli.packet[0] = 0xA2;
    uint8_t outputs = 0;
    if (opt[0] == OUT_PPM) outputs |= 0x80;
    if (opt[0] == OUT_PWM_OR_SBUS) outputs |= 0x08;
    if (opt[1] == OUT_PWM_OR_SBUS) outputs |= 0x04;
    if (opt[4] == OUT_PWM_OR_SBUS) outputs |= 0x40;  // SBUS
    if (opt[6] == OUT_PWM_OR_SBUS) outputs |= 0x02;
    uint8_t switches = 0;
    // Output 1 is the top bit and output 8 the lowest. With output 1 on PPM and output 4 a switch,
    // byte 1 is 0x80 and byte 2 is 0x10.
    for (int i = 0; i < NUM_CHANNELS; i++)
        if (opt[i] == OUT_SW) switches |= static_cast<uint8_t>(0x80 >> i);
    loli.packet[1] = outputs;
    loli.packet[2] = switches;
    next_hop();
    write_packet();
}

void send_fs_config() {
    loli.packet[0] = 0xA0;
    uint16_t values[NUM_CHANNELS];
    for (int i = 0; i < NUM_CHANNELS; i++)
        values[i] = scale_channel(Model.limits[i].failsafe, -100, 100, 0, 1023);
    pack10(values);
    next_hop();
    write_packet();
}

// Stores the new checksum as it reports the change, so each change is seen once; a caller has to
// follow a true result with the burst.
bool fsConfigChanged() {
    uint16_t crc = 0;
    for (int i = 0; i < NUM_CHANNELS; i++)
        crc = crc16_update(crc, static_cast<uint8_t>(Model.limits[i].failsafe), 8);
    if (crc == loli.fs_config) return false;
    loli.fs_config = crc;
    return true;
}

// Reads the reply in place, so it must run before the next packet is built. The voltages are high
// byte first: 0x01, 0xF4 is 500.
void update_telemetry() {
    const uint8_t *p = loli.packet;
    TELEMETRY_SetValue(TLM_FRSKY_RSSI, p[0] * 2);
    TELEMETRY_SetValue(TLM_FRSKY_VOLT1, p[1] << 8 | p[2]);
    TELEMETRY_SetValue(TLM_FRSKY_VOLT2, p[3] << 8 | p[4]);
}

bool received() { return NRF24L01_ReadReg(NRF_STATUS) & RX_DR; }

void receive_setup() {
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    // Emptied before listening starts, so what is read later arrived in this window.
    NRF24L01_FlushRx();
    NRF24L01_SetTxRxMode(RADIO_RX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x3B);
}

void transmit_setup() {
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0A);
}

// Runs one phase per timer call and returns the microseconds until the next; 1 means go on at
// once. A data cycle is 2000 to let the packet leave plus 18000 of listening, which makes the 20
// ms period.
uint16_t LOLI_callback() {
    switch (loli.phase) {
        case LOLI_BIND_SEND:
            transmit_setup();
            send_packet(true);
            loli.phase = LOLI_BIND_LISTEN;
            return 2000;
        case LOLI_BIND_LISTEN:
            receive_setup();
            loli.count = 0;
            loli.phase = LOLI_BIND_WAIT;
            return 1;
        case LOLI_BIND_WAIT:
            if (received()) {
                NRF24L01_ReadPayload(loli.packet, PACKET_SIZE);
                if (loli.packet[0] == 'O' && loli.packet[1] == 'K') {
                    set_addresses(loli.rx_tx_addr);
                    PROTOCOL_SetBindState(0);
                    // Without this the bind reply would still be flagged in LOLI_DATA and its
                    // bytes taken for telemetry.
                    NRF24L01_WriteReg(NRF_STATUS, 0x70);
                    NRF24L01_FlushRx();
                    loli.phase = LOLI_DATA;
                    return 1;
                }
            }
            if (++loli.count > BIND_POLLS) loli.phase = LOLI_BIND_SEND;
            return 1000;
        case LOLI_DATA:
            // What arrived in the listening window; the switch to transmit clears the flag.
            if (received()) {
                NRF24L01_ReadPayload(loli.packet, PACKET_SIZE);
                update_telemetry();
            }
            transmit_setup();
            // Fail-safe goes first. If the output configuration is due too, its flag stays set and
            // is served when the fail-safe burst returns here.
            if (fsConfigChanged()) {
                loli.count = 0;
                loli.phase = LOLI_SET_FAILSAFE;
                return 1;
            }
            if (loli.rxConfigChanged) {
                loli.rxConfigChanged = false;
                loli.count = 0;
                loli.phase = LOLI_SET_RX_CONFIG;
                return 1;
            }
            send_packet(false);
            loli.phase = LOLI_DATA_LISTEN;
            return 2000;
        case LOLI_DATA_LISTEN:
            receive_setup();
            loli.phase = LOLI_DATA;
            return 18000;
        case LOLI_SET_RX_CONFIG:
            send_rx_config();
            // Counts before testing, which makes 10 packets, or 200 ms without channel data or
            // listening.
            if (++loli.count > BURST) loli.phase = LOLI_DATA;
            return 20000;
        case LOLI_SET_FAILSAFE:
        default:
            send_fs_config();
            // Tests before counting, which makes 11 packets.
            if (loli.count > BURST) loli.phase = LOLI_DATA;
            loli.count++;
            return 20000;
    }
}

void initialize(bool bind) {
    // The callback works on the state cleared below, so it must not run until the setup is
    // complete.
    CLOCK_StopTimer();
    loli = LoliState{};
    init_txid();
    init_RF();
    loli.fs_config = 0;
    loli.rxConfigChanged = true;
    if (bind) {
        loli.phase = LOLI_BIND_SEND;
        set_addresses(bind_addr);
        // No time limit: binding lasts until the reply "OK" sets the state to 0.
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        set_addresses(loli.rx_tx_addr);
        loli.phase = LOLI_DATA;
    }
    CLOCK_StartTimer(500, LOLI_callback);
}
}  // namespace

// Channel counts, auto-bind, options, ID and telemetry are those of the protocol's registry row.
intptr_t LOLI_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initialize(false); return 0;
        case PCMD_BIND: initialize(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        // Only raises the flag; the burst starts when the callback next reaches LOLI_DATA.
        case PCMD_OPTIONS_CHANGED: loli.rxConfigChanged = true; return 0;
        default: return PROTOCOL_RowAnswer(PROTOCOL_LOLI, cmd);
    }
}
