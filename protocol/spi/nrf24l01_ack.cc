/*
 * Classifies the outcome of a transmission from two status flags and fetches the acknowledgement's
 * payload by its reported width.
 */
#include "protocol/spi/nrf24l01_ack.h"

#include "protocol/spi/nrf24l01.h"

namespace {
constexpr uint8_t STATUS = 0x07;
constexpr uint8_t TX_DS = 0x20;
constexpr uint8_t MAX_RT = 0x10;
}  // namespace

NrfAck NRF24L01_AckFromStatus(uint8_t status, NrfAckRule rule) {
    if (rule == NRF_ACK_SENT_FIRST) {
        // Status 0x30 has both flags set: sent under this rule, pending under NRF_ACK_EXACT.
        if (status & TX_DS) return NRF_ACK_SENT;
        return status & MAX_RT ? NRF_ACK_LOST : NRF_ACK_PENDING;
    }
    switch (status & (TX_DS | MAX_RT)) {
        case TX_DS: return NRF_ACK_SENT;
        case MAX_RT: return NRF_ACK_LOST;
        default: return NRF_ACK_PENDING;
    }
}

// Only reads the register, so the flags stay set until STATUS is written with ones.
NrfAck NRF24L01_PollAck(NrfAckRule rule, uint8_t *status) {
    uint8_t s = NRF24L01_ReadReg(STATUS);
    if (status) *status = s;
    return NRF24L01_AckFromStatus(s, rule);
}

int NRF24L01_ReadAckPayload(uint8_t *buf, NrfOversize rule) {
    // A width of 0 reads no bytes and returns 0.
    uint8_t width = NRF24L01_GetDynamicPayloadSize();
    if (width > NRF24L01_MAX_PAYLOAD) {
        if (rule == NRF_OVERSIZE_FLUSH) {
            NRF24L01_FlushRx();
            return -1;
        }
        width = NRF24L01_MAX_PAYLOAD;
    }
    NRF24L01_ReadPayload(buf, width);
    return width;
}
