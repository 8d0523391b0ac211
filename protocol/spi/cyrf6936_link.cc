/*
 * Polls the CYRF6936's status registers to follow a packet out or in. On the transmit side a
 * status from polling is passed on to the failure test; on the receive side the status decides
 * whether the buffer is read at all. Poll counts bound the waits, so their length depends on bus
 * speed.
 */
#include "protocol/spi/cyrf6936_link.h"

#include "protocol/spi/cyrf6936.h"

namespace {
enum : uint8_t {
    TX_CTRL = 0x02,
    TX_IRQ_STATUS = 0x04,
    RX_IRQ_STATUS = 0x07,
    RX_COUNT = 0x09,
};
constexpr uint8_t TX_GO = 0x80;
constexpr uint8_t TX_DONE = 0x02, TX_ERROR = 0x20;
constexpr uint8_t RX_DONE = 0x02, RX_ERROR = 0x01, RX_STARTED = 0x04;
constexpr uint8_t RX_CLEAR = 0x80;
}  // namespace

uint8_t CYRF_PollTransmit(int polls, uint8_t done) {
    uint8_t status = 0;
    for (int i = 0; i < polls; i++) {
        status = CYRF_ReadRegister(TX_IRQ_STATUS);
        if (status & done) break;
    }
    return status;
}

bool CYRF_TransmitFailed(uint8_t tx_status) {
    // An error bit together with done (0x22) counts as completed; the chip's busy bit is then
    // still checked.
    return (tx_status & (TX_ERROR | TX_DONE)) == TX_ERROR || (CYRF_ReadRegister(TX_CTRL) & TX_GO);
}

void CYRF_WaitTransmitIdle(int polls) {
    for (int i = 0; i < polls; i++) {
        if (!(CYRF_ReadRegister(TX_CTRL) & TX_GO)) return;
    }
}

uint8_t CYRF_ReceiveStatus() {
    uint8_t status = CYRF_ReadRegister(RX_IRQ_STATUS);
    // The error bit may follow the done bit: reads of 0x02 and then 0x03 combine to 0x03, which
    // CYRF_ReadReceived() rejects.
    if ((status & (RX_DONE | RX_ERROR)) == RX_DONE) status |= CYRF_ReadRegister(RX_IRQ_STATUS);
    return status;
}

int CYRF_ReadReceived(uint8_t rx_status, uint8_t *buffer, uint8_t size) {
    if ((rx_status & (RX_DONE | RX_ERROR | RX_STARTED)) != RX_DONE) return -1;
    CYRF_WriteRegister(RX_IRQ_STATUS, RX_CLEAR);
    uint8_t len = CYRF_ReadRegister(RX_COUNT);
    // The chip counts what arrived; the buffer holds one packet.
    if (len > size) len = size;
    CYRF_ReadDataPacketLen(buffer, len);
    return len;
}

int CYRF_Receive(uint8_t *buffer, uint8_t size) {
    return CYRF_ReadReceived(CYRF_ReceiveStatus(), buffer, size);
}
