// WFLY on the CYRF6936: up to 9 channels of 10 bits packed into a packet of variable length,
// four hop channels in a fixed cycle, every fourth packet telling the receiver the hop channels.
// The bind answers the receiver's replies until it reports itself bound.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/cyrf6936_link.h"
#include "protocol/spi/identity.h"

namespace {

enum Phase : uint8_t {
    WFLY_BIND_TX,
    WFLY_BIND_PREP_RX,
    WFLY_BIND_RX,
    WFLY_DATA_INIT,
    WFLY_DATA,
};

constexpr int PACKET_SIZE = 20;
constexpr int BIND_PACKET_SIZE = 16;
constexpr uint32_t BIND_PACKETS = 1500;
constexpr uint32_t BIND_TIME_MS = 1500000;
constexpr uint8_t BIND_CHANNEL = 9;
constexpr uint8_t MIN_CHANNELS = 4, MAX_CHANNELS = 9;
constexpr uint8_t BOUND = 0x64;  // byte 2 of the receiver's last bind reply

constexpr uint8_t WFLY_sop_bind[8] = {0x5A, 0xCC, 0xAE, 0x46, 0xB6, 0x31, 0xAE, 0x46};
constexpr uint8_t WFLY_sop_data[8] = {0xEF, 0x64, 0xB0, 0x2A, 0xD2, 0x8F, 0xB1, 0x2A};
constexpr uint8_t WFLY_bind_packet[BIND_PACKET_SIZE] = {
    0x1C, 0xA7, 0x60, 0x04, 0x04, 0xBF, 0x13, 0x15, 0xC5, 0x40, 0x8A, 0x37, 0xE0, 0xE8, 0x03, 0xA3};

// Register, value. The data phase takes the first 11 and sets the CRC seed itself.
constexpr uint8_t WFLY_init_vals[][2] = {
    {0x1D, 0x19},  // mode override
    {0x32, 0x3C},  // automatic calibration time
    {0x35, 0x14},  // automatic calibration offset
    {0x1B, 0x55},  // transmit offset, low byte
    {0x1C, 0x05},  // transmit offset, high byte
    {0x06, 0x4A},  // receive configuration
    {0x10, 0xE8},  // framing configuration
    {0x03, 0x0F},  // transmit configuration
    {0x0C, 0xC4},  // crystal control
    {0x0D, 0x04},  // I/O configuration
    {0x0F, 0x21},  // transaction configuration
    {0x1E, 0x00},  // receive override
    {0x15, 0x00},  // CRC seed, low byte
    {0x16, 0x00},  // CRC seed, high byte
};
constexpr int DATA_INIT_STEPS = 11;

// Microseconds after each packet of the hop cycle.
constexpr uint16_t hop_period[4] = {1393, 1330, 1555, 1093};

struct Wfly {
    uint8_t packet[PACKET_SIZE];
    uint8_t pkt[PACKET_SIZE];
    uint8_t rx_tx_addr[5];
    uint8_t hopping_frequency[4];
    uint8_t rf_ch_num;
    uint32_t bind_counter;
    uint32_t packet_count;
    uint8_t phase;
    uint8_t tx_power;
    int16_t fine;
    uint8_t retry;
};
Wfly wfly;

int16_t fine_option() { return Model.protocol_opts[0]; }

void WFLY_tune_cyrf() {
    auto t = static_cast<uint16_t>(wfly.fine + 0x555);
    CYRF_WriteRegister(CYRF_REG_TX_OFFSET_LSB, static_cast<uint8_t>(t));
    CYRF_WriteRegister(CYRF_REG_TX_OFFSET_MSB, static_cast<uint8_t>(t >> 8));
}

void write_init_vals(int count) {
    for (int i = 0; i < count; i++) CYRF_WriteRegister(WFLY_init_vals[i][0], WFLY_init_vals[i][1]);
}

void WFLY_cyrf_bind_config() {
    write_init_vals(sizeof WFLY_init_vals / sizeof WFLY_init_vals[0]);
    CYRF_ConfigSOPCode(WFLY_sop_bind);
    CYRF_ConfigRFChannel(BIND_CHANNEL);
    WFLY_tune_cyrf();
    CYRF_SetTxRxMode(RADIO_TX);
}

void WFLY_cyrf_data_config() {
    write_init_vals(DATA_INIT_STEPS);
    CYRF_ConfigCRCSeed(static_cast<uint16_t>(wfly.rx_tx_addr[3] << 8 | wfly.rx_tx_addr[2]));
    CYRF_ConfigSOPCode(WFLY_sop_data);
    wfly.tx_power = static_cast<uint8_t>(Model.tx_power);
    CYRF_SetPower(wfly.tx_power);
    WFLY_tune_cyrf();
    CYRF_SetTxRxMode(RADIO_TX);
}

uint8_t sum_of(const uint8_t *bytes, int count) {
    uint8_t sum = 0;
    for (int i = 0; i < count; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

// 499 ± 348 for ±100 %, held to what 10 bits can carry.
uint16_t channel_value(int ch) {
    int32_t v = 499 + Channels[ch] * 348 / 10000;
    if (v < 0) v = 0;
    if (v > 1023) v = 1023;
    return static_cast<uint16_t>(v);
}

// Builds the next data packet; returns its length without the checksum byte.
int build_data_packet() {
    wfly.packet_count++;
    unsigned k = wfly.packet_count & 3;
    uint8_t *p = wfly.packet;
    p[0] = wfly.rx_tx_addr[2];
    p[1] = wfly.rx_tx_addr[3];
    if (k == 3) {
        const uint8_t *h = wfly.hopping_frequency;
        const uint8_t info[8] = {0x70, 0x04, 0x00, 0x04, h[0], h[0], h[1], h[2]};
        std::memcpy(&p[2], info, sizeof info);
        return 10;
    }
    int n = Model.num_channels;
    if (n < MIN_CHANNELS) n = MIN_CHANNELS;
    if (n > MAX_CHANNELS) n = MAX_CHANNELS;
    p[2] = static_cast<uint8_t>(n - 3);
    // Ten bits a channel, least significant first, from bit 6 of byte 3 on.
    uint32_t bits = (wfly.packet_count >> 2) & 0xFF;
    int used = 6;
    int len = 3;
    for (int ch = 0; ch < n; ch++) {
        bits |= uint32_t{channel_value(ch)} << used;
        used += 10;
        while (used >= 8) {
            p[len++] = static_cast<uint8_t>(bits);
            bits >>= 8;
            used -= 8;
        }
    }
    if (used > 0) p[len++] = static_cast<uint8_t>(bits);
    return len;
}

uint16_t WFLY_send_data_packet() {
    int len = build_data_packet();
    wfly.packet[len] = sum_of(wfly.packet, len);
    if (wfly.tx_power != Model.tx_power) {
        wfly.tx_power = static_cast<uint8_t>(Model.tx_power);
        CYRF_SetPower(wfly.tx_power);
    }
    if (wfly.fine != fine_option()) {
        wfly.fine = fine_option();
        WFLY_tune_cyrf();
    }
    unsigned k = wfly.packet_count & 3;
    CYRF_ConfigRFChannel(wfly.hopping_frequency[k]);
    CYRF_WriteDataPacketLen(wfly.packet, static_cast<uint8_t>(len + 1));
    return hop_period[k];
}

// A reply that matches most of what was sent and sums right: the receiver is bound, or it
// hands back the next bind packet.
uint16_t bind_answer() {
    uint8_t status = CYRF_ReceiveStatus();
    CYRF_WriteRegister(CYRF_REG_RX_IRQ_STATUS, 0x80);
    if ((status & 0x07) == 0x02 && CYRF_ReadRegister(CYRF_REG_RX_COUNT) == BIND_PACKET_SIZE) {
        CYRF_ReadDataPacketLen(wfly.pkt, BIND_PACKET_SIZE);
        int matches = 0;
        for (int i = 0; i < BIND_PACKET_SIZE - 1; i++) matches += wfly.pkt[i] == wfly.packet[i];
        if (wfly.pkt[15] == sum_of(wfly.pkt, BIND_PACKET_SIZE - 1) && matches > 9) {
            if (wfly.pkt[2] == BOUND) {
                PROTOCOL_SetBindState(0);
                wfly.phase = WFLY_DATA_INIT;
                return 10000;
            }
            std::memcpy(wfly.packet, wfly.pkt, BIND_PACKET_SIZE);
        }
        wfly.phase = WFLY_BIND_TX;
        return 200;
    }
    if (!(status & 0x85) && --wfly.retry != 0) return 700;
    CYRF_WriteRegister(CYRF_REG_RX_ABORT, 0x20);  // abort the reception
    CYRF_WriteRegister(CYRF_REG_XACT_CFG, 0x21);
    CYRF_WriteRegister(CYRF_REG_RX_ABORT, 0x00);
    wfly.phase = WFLY_BIND_TX;
    return 700;
}

uint16_t WFLY_callback() {
    switch (wfly.phase) {
        case WFLY_BIND_TX:
            CYRF_SetTxRxMode(RADIO_TX);
            CYRF_WriteDataPacketLen(wfly.packet, BIND_PACKET_SIZE);
            wfly.phase = WFLY_BIND_PREP_RX;
            if (--wfly.bind_counter == 0) {
                PROTOCOL_SetBindState(0);
                wfly.phase = WFLY_DATA_INIT;
            }
            return 2500;
        case WFLY_BIND_PREP_RX:
            CYRF_WaitTransmitIdle(50);
            CYRF_SetTxRxMode(RADIO_RX);
            CYRF_WriteRegister(CYRF_REG_RX_CTRL, 0x83);
            wfly.retry = 10;
            wfly.phase = WFLY_BIND_RX;
            return 700;
        case WFLY_BIND_RX: return bind_answer();
        case WFLY_DATA_INIT:
            WFLY_cyrf_data_config();
            wfly.packet_count = 0;
            wfly.phase = WFLY_DATA;
            [[fallthrough]];
        case WFLY_DATA: CYRF_WaitTransmitIdle(50); return WFLY_send_data_packet();
        default: return 1000;
    }
}

void initWFLY(bool bind) {
    CLOCK_StopTimer();
    uint32_t id = ID_Derive(ID_SEED_B2, ID_SERIAL, Model.fixed_id, 4);
    for (int k = 0; k < 4; k++) wfly.rx_tx_addr[k] = static_cast<uint8_t>(id >> (8 * k));
    wfly.rx_tx_addr[4] = 0;

    auto c = static_cast<uint8_t>(rand32() % 14 + 10);
    if (c % 3 == 0) c++;
    wfly.rf_ch_num = static_cast<uint8_t>((wfly.rx_tx_addr[1] & 3) * 3 + 12);
    const uint8_t hops[4] = {c, static_cast<uint8_t>(c + 30), static_cast<uint8_t>(c + 45),
                             wfly.rf_ch_num};
    std::memcpy(wfly.hopping_frequency, hops, sizeof hops);

    CYRF_Reset();
    wfly.fine = fine_option();
    wfly.packet_count = 0;
    wfly.retry = 0;
    if (bind) {
        wfly.bind_counter = BIND_PACKETS;
        WFLY_cyrf_bind_config();
        std::memcpy(wfly.packet, WFLY_bind_packet, BIND_PACKET_SIZE);
        wfly.packet[5] = wfly.rx_tx_addr[2];
        wfly.packet[6] = wfly.rx_tx_addr[3];
        wfly.packet[7] = wfly.rf_ch_num;
        wfly.packet[15] = sum_of(wfly.packet, BIND_PACKET_SIZE - 1);
        PROTOCOL_SetBindState(BIND_TIME_MS);
        wfly.phase = WFLY_BIND_TX;
    } else {
        wfly.bind_counter = 0;
        wfly.phase = WFLY_DATA_INIT;
    }
    CLOCK_StartTimer(50000, WFLY_callback);
}
}  // namespace

intptr_t WFLY_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: initWFLY(false); return 0;
        case PCMD_BIND: initWFLY(true); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return CYRF_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_WFLY, cmd);
    }
}
