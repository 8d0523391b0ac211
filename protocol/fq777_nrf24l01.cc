// FQ777 small quadcopters, on the NRF24L01: their receiver chip frames packets its own way, so
// each frame is built here (a 9-bit control field, the payload and a CRC-16 over address,
// control field and payload, whitened and shifted by one bit) and the NRF24L01, without its own
// CRC, sends it after its address. 20 bind packets on a fixed address at every start; each
// packet goes out three times on the next of four fixed channels.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/scale.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "protocol/spi/xn297_link.h"

namespace {

constexpr int PAYLOAD_SIZE = 8;
constexpr int FRAME_SIZE = PAYLOAD_SIZE + 4;
constexpr uint16_t PERIOD = 2000;  // µs
constexpr uint16_t BIND_PACKETS = 20;
constexpr uint32_t BIND_TIME_MS = 40;
constexpr uint8_t SENDS_PER_PACKET = 3;
constexpr uint16_t TRIM_CYCLE = 144;  // data packets
constexpr uint16_t CRC_INIT = 0x3C18;
constexpr uint8_t CONFIG_TX_NO_CRC = 0x02;
constexpr uint8_t TX_ADDR = 0x10;

constexpr uint8_t bind_addr[5] = {0xE7, 0xE7, 0xE7, 0xE7, 0x67};
constexpr uint8_t hopping_frequency[4] = {0x4D, 0x43, 0x27, 0x07};
constexpr uint8_t ssv_xor[30] = {
    0x80, 0x44, 0x64, 0x75, 0x6C, 0x71, 0x2A, 0x36, 0x7C, 0xF1, 0x6E, 0x52, 0x09, 0x9D, 0x1F,
    0x78, 0x3F, 0xE1, 0xEE, 0x16, 0x6D, 0xE8, 0x73, 0x09, 0x15, 0xD7, 0x92, 0xE7, 0x03, 0xBA,
};

// clang-format off
constexpr LinkStep link_setup[] = {
    {LINK_INITIALIZE, 0, 0},
    {LINK_TX_MODE, 0, 0},
    {LINK_TX_ADDR, 0, 0},
    {LINK_FLUSH, 0, 0},
    {LINK_WRITE, NRF_EN_AA, 0x00},
    {LINK_WRITE, NRF_EN_RXADDR, 0x00},
    {LINK_WRITE, NRF_SETUP_AW, 0x03},  // 5-byte addresses
    {LINK_WRITE, NRF_SETUP_RETR, 0x00},
    {LINK_BITRATE, 0, 0},
    {LINK_POWER, 0, 0},
    {LINK_ACTIVATE, 0, 0x73},
    {LINK_WRITE, NRF_DYNPD, 0x00},
    {LINK_WRITE, NRF_FEATURE, 0x01},
    {LINK_ACTIVATE, 0, 0x73},
};
// clang-format on

struct Fq777State {
    uint8_t rx_tx_addr[5];
    uint16_t bind_counter;
    uint32_t packet_count;
    uint8_t hopping_frequency_no;
    uint8_t packet[FRAME_SIZE];
    uint8_t tx_power;
};
Fq777State fq;

uint8_t scale_channel(int ch, int32_t out_min, int32_t out_max) {
    return static_cast<uint8_t>(SCALE_Linear(Channels[ch], out_min, out_max));
}

// A frame of `*len` payload bytes for address `addr` with packet id `pid`; `*len` becomes the
// frame's length (payload + 4). The CRC covers the address (last byte first) and the control
// field as one right-aligned 49-bit sequence, then the payload.
void ssv_pack_dpl(const uint8_t addr[5], uint8_t pid, uint8_t *len, const uint8_t *payload,
                  uint8_t *out) {
    const uint8_t n = *len;
    const uint16_t c = static_cast<uint16_t>((n & 0x3F) << 3 | (pid & 3) << 1);
    const uint8_t header[7] = {
        static_cast<uint8_t>(addr[4] >> 7),
        static_cast<uint8_t>(addr[4] << 1 | addr[3] >> 7),
        static_cast<uint8_t>(addr[3] << 1 | addr[2] >> 7),
        static_cast<uint8_t>(addr[2] << 1 | addr[1] >> 7),
        static_cast<uint8_t>(addr[1] << 1 | addr[0] >> 7),
        static_cast<uint8_t>(addr[0] << 1 | c >> 8),
        static_cast<uint8_t>(c & 0xFF),
    };
    uint16_t crc = CRC_INIT;
    for (uint8_t b : header) crc = crc16_update(crc, b, 8);
    for (uint8_t i = 0; i < n; i++) crc = crc16_update(crc, payload[i], 8);

    uint8_t whitened[PAYLOAD_SIZE];
    for (uint8_t i = 0; i < n; i++) whitened[i] = payload[i] ^ ssv_xor[i];
    const uint8_t crc_high = static_cast<uint8_t>((crc >> 8) ^ ssv_xor[n]);
    const uint8_t crc_low = static_cast<uint8_t>((crc & 0xFF) ^ ssv_xor[n + 1]);
    crc = static_cast<uint16_t>(crc_high << 8 | crc_low);

    out[0] = static_cast<uint8_t>(c >> 1);
    out[1] = static_cast<uint8_t>((c & 1) << 7 | whitened[0] >> 1);
    for (uint8_t i = 0; i + 1 < n; i++)
        out[i + 2] = static_cast<uint8_t>(whitened[i] << 7 | whitened[i + 1] >> 1);
    out[n + 1] = static_cast<uint8_t>(whitened[n - 1] << 7 | crc_high >> 1);
    out[n + 2] = static_cast<uint8_t>(crc >> 1);
    out[n + 3] = static_cast<uint8_t>((crc & 1) << 7);
    *len = static_cast<uint8_t>(n + 4);
}

// The trim bytes follow a fixed pattern over each cycle of 144 data packets.
uint8_t trim_pattern(uint32_t p) {
    if (p >= 36 && p <= 71) return 0x20;
    if (p >= 109) return 0xA0;
    return 0x60;
}

void build_payload(bool bind, uint8_t *payload) {
    if (bind) {
        payload[0] = 0x20;
        payload[1] = 0x15;
        payload[2] = 0x05;
        payload[3] = 0x06;
        std::memcpy(&payload[4], fq.rx_tx_addr, 3);
        payload[7] = SCALE_Sum8(fq.rx_tx_addr, 3);
        return;
    }
    uint32_t p = fq.packet_count++ % TRIM_CYCLE;
    payload[0] = scale_channel(2, 0, 100);  // throttle
    payload[1] = scale_channel(3, 100, 0);  // rudder
    payload[2] = scale_channel(1, 0, 100);  // elevator
    payload[3] = scale_channel(0, 100, 0);  // aileron
    payload[4] = trim_pattern(p);
    uint8_t flags = Channels[5] > 0 ? 0xC1 : 0x41;
    if (Channels[8] > 0) flags |= 0x04;
    if (Channels[9] > 0) flags &= ~0x40;
    payload[5] = flags;
    payload[6] = 0;
    payload[7] = SCALE_Sum8(payload, 7);
}

void send_packet(bool bind) {
    uint8_t payload[PAYLOAD_SIZE];
    build_payload(bind, payload);
    uint8_t len = PAYLOAD_SIZE;
    ssv_pack_dpl(bind ? bind_addr : fq.rx_tx_addr, fq.hopping_frequency_no, &len, payload,
                 fq.packet);
    NRF24L01_WriteReg(NRF_CONFIG, CONFIG_TX_NO_CRC);
    NRF24L01_WriteReg(NRF_RF_CH, hopping_frequency[fq.hopping_frequency_no]);
    fq.hopping_frequency_no = (fq.hopping_frequency_no + 1) & 3;
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    NRF24L01_FlushTx();
    for (int i = 0; i < SENDS_PER_PACKET; i++) NRF24L01_WritePayload(fq.packet, len);
    XNLINK_UpdatePower(&fq.tx_power);
}

uint16_t fq777_callback() {
    if (fq.bind_counter == 0) {
        send_packet(false);
        return PERIOD;
    }
    send_packet(true);
    if (--fq.bind_counter == 0) {
        NRF24L01_WriteRegisterMulti(TX_ADDR, fq.rx_tx_addr, 5);
        PROTOCOL_SetBindState(0);
    }
    return PERIOD;
}

void initFQ777() {
    CLOCK_StopTimer();
    fq.tx_power = static_cast<uint8_t>(Model.tx_power);
    PROTOCOL_SetBindState(BIND_TIME_MS);
    fq.bind_counter = BIND_PACKETS;
    fq.packet_count = 0;
    uint32_t s = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    fq.rx_tx_addr[0] = static_cast<uint8_t>(s >> 8);
    fq.rx_tx_addr[1] = static_cast<uint8_t>(s);
    fq.rx_tx_addr[2] = 0x00;
    fq.rx_tx_addr[3] = 0xE7;
    fq.rx_tx_addr[4] = 0x67;
    fq.hopping_frequency_no = 0;
    XNLINK_Setup(link_setup, {bind_addr, 5, 0, NRF24L01_250K, fq.tx_power, true});
    CLOCK_StartTimer(500, fq777_callback);
}
}  // namespace

intptr_t FQ777_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initFQ777(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(PROTOCOL_FQ777, cmd);
    }
}
