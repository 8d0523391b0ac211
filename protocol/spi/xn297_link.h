#pragma once
// The NRF24L01 set-up and send step of the protocols that speak to XN297 receivers. A module
// lists its set-up as a table of steps in the order its receivers were found to need, and the
// values only known at start (address, payload width, bit rate, power) in an Xn297Link.
#include <cstddef>
#include <cstdint>

#include "protocol/spi/nrf24l01.h"

enum LinkOp : uint8_t {
    LINK_INITIALIZE,     // NRF24L01_Initialize (XN297 scrambling on)
    LINK_TX_MODE,        // NRF24L01_SetTxRxMode (RADIO_TX)
    LINK_TX_ADDR,        // the link's address: XN297 framing, or the NRF24L01's own for plain
    LINK_RX_ADDR,        // the link's address as the XN297 receive address
    LINK_FLUSH,          // TX and RX FIFOs
    LINK_WRITE,          // register `reg` = `value`
    LINK_READ,           // register `reg` read, the value unused
    LINK_PAYLOAD_WIDTH,  // RX_PW_P0 = the link's payload width
    LINK_BITRATE,        // the link's bit rate
    LINK_POWER,          // the link's power index
    LINK_ACTIVATE,       // NRF24L01_Activate (`value`)
    LINK_CONFIGURE,      // XN297_Configure (`value`)
};

struct LinkStep {
    LinkOp op;
    uint8_t reg;
    uint8_t value;
};

struct Xn297Link {
    const uint8_t *address;  // least significant byte first
    uint8_t address_len;
    uint8_t payload_width;
    uint8_t bitrate;  // NRF24L01_1M, NRF24L01_2M, NRF24L01_250K
    uint8_t power;    // model power index
    bool plain;       // plain NRF24L01 frames: the address goes to TX_ADDR itself
};

void XNLINK_Setup(const LinkStep *steps, size_t count, const Xn297Link &link);
template <size_t N>
void XNLINK_Setup(const LinkStep (&steps)[N], const Xn297Link &link) {
    XNLINK_Setup(steps, N, link);
}

constexpr uint8_t LINK_SAME_CHANNEL = 0xFF;

// One XN297 packet: XN297_Configure (`config`) unless it is 0, RF_CH = `channel` unless it is
// LINK_SAME_CHANNEL, STATUS cleared, TX FIFO flushed, the frame written.
void XNLINK_Send(uint8_t config, uint8_t channel, const uint8_t *packet, uint8_t len);
// The same for a plain NRF24L01 packet: channel, STATUS, flush, transmit mode, payload.
void XNLINK_SendPlain(uint8_t channel, const uint8_t *packet, uint8_t len);
// Applies the model's power when it differs from `*last`, the index last written.
void XNLINK_UpdatePower(uint8_t *last);

// The sequence of modules that bind by repetition: one quiet step after the start, then
// `*bind_left` bind packets, then data for good. `send` builds and sends one packet. Returns
// true on the step that ends the bind (it sends nothing), for a module with more to do there.
enum XnLinkPhase : uint8_t { XNLINK_START, XNLINK_BIND, XNLINK_DATA };
bool XNLINK_BindThenData(uint8_t *phase, uint16_t *bind_left, void (*send)(bool bind));
