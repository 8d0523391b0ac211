/*
 * Runs a module's set-up table against the NRF24L01 and sends its packets, either in XN297 framing
 * or plain. Both send functions share the same preparation and differ in the framing and mode
 * calls around it. Bind progress stays with the caller, whose phase and counter
 * XNLINK_BindThenData advances one step per call.
 */
#include "protocol/spi/xn297_link.h"

#include "config/model.h"
#include "protocol/protocol.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/spi.h"
#include "protocol/spi/xn297.h"

namespace {
constexpr uint8_t RF_CH = 0x05;
constexpr uint8_t STATUS = 0x07;
constexpr uint8_t RX_PW_P0 = 0x11;
constexpr uint8_t TX_ADDR = 0x10;
constexpr uint8_t CLEAR_IRQS = 0x70;

void start_packet(uint8_t channel) {
    if (channel != LINK_SAME_CHANNEL) NRF24L01_WriteReg(RF_CH, channel);
    // A pending MAX_RT flag blocks transmission, so the flags are cleared before a new payload;
    // the flush drops packets still unsent.
    NRF24L01_WriteReg(STATUS, CLEAR_IRQS);
    NRF24L01_FlushTx();
}
}  // namespace

// Steps run strictly in table order. LINK_TX_MODE writes CONFIG with the chip's CRC on, so a
// LINK_CONFIGURE before it loses its effect on that register.
void XNLINK_Setup(const LinkStep *steps, size_t count, const Xn297Link &link) {
    for (size_t i = 0; i < count; i++) {
        const LinkStep &s = steps[i];
        switch (s.op) {
            case LINK_INITIALIZE: NRF24L01_Initialize(); break;
            case LINK_TX_MODE: NRF24L01_SetTxRxMode(RADIO_TX); break;
            case LINK_TX_ADDR:
                if (link.plain) {
                    NRF24L01_WriteRegisterMulti(TX_ADDR, link.address, link.address_len);
                } else {
                    XN297_SetTXAddr(link.address, link.address_len);
                }
                break;
            case LINK_RX_ADDR: XN297_SetRXAddr(link.address, link.address_len); break;
            case LINK_FLUSH:
                NRF24L01_FlushTx();
                NRF24L01_FlushRx();
                break;
            case LINK_WRITE: NRF24L01_WriteReg(s.reg, s.value); break;
            case LINK_READ: NRF24L01_ReadReg(s.reg); break;
            case LINK_PAYLOAD_WIDTH: NRF24L01_WriteReg(RX_PW_P0, link.payload_width); break;
            case LINK_BITRATE: NRF24L01_SetBitrate(link.bitrate); break;
            case LINK_POWER: NRF24L01_SetPower(link.power); break;
            case LINK_ACTIVATE: NRF24L01_Activate(s.value); break;
            case LINK_CONFIGURE: XN297_Configure(s.value); break;
        }
    }
}

void XNLINK_Send(uint8_t config, uint8_t channel, const uint8_t *packet, uint8_t len) {
    // Comes before the frame is built, since it decides whether a CRC is added.
    if (config) XN297_Configure(config);
    start_packet(channel);
    XN297_WritePayload(packet, len);
}

void XNLINK_SendPlain(uint8_t channel, const uint8_t *packet, uint8_t len) {
    start_packet(channel);
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WritePayload(packet, len);
}

void XNLINK_UpdatePower(uint8_t *last) {
    auto power = static_cast<uint8_t>(Model.tx_power);
    if (power == *last) return;
    *last = power;
    NRF24L01_SetPower(power);
}

// With 2 bind packets left at the start, the calls give: nothing, bind, bind, true, then data from
// the fifth on.
bool XNLINK_BindThenData(uint8_t *phase, uint16_t *bind_left, void (*send)(bool bind)) {
    switch (*phase) {
        case XNLINK_START: *phase = XNLINK_BIND; return false;
        case XNLINK_BIND:
            if (*bind_left == 0) {
                *phase = XNLINK_DATA;
                PROTOCOL_SetBindState(0);
                return true;
            }
            send(true);
            (*bind_left)--;
            return false;
        default: send(false); return false;
    }
}
