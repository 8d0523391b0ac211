#pragma once
// Transmissions that the receiver acknowledges on the NRF24L01: how a poll of the status
// register reads, and the acknowledgement's payload read from the receive FIFO. Payloads are
// never longer than the chip's 32-byte FIFO entry, whatever width the chip reports.
#include <cstdint>

constexpr uint8_t NRF24L01_MAX_PAYLOAD = 32;

// What the status register says about the last transmission; the values are the modules' own.
enum NrfAck : uint8_t {
    NRF_ACK_PENDING = 0,
    NRF_ACK_SENT = 1,  // TX_DS: sent (and acknowledged, with auto-acknowledge on)
    NRF_ACK_LOST = 2,  // MAX_RT: retransmissions exhausted
};

// How the two flags are read. EXACT: one flag alone decides, both or neither is pending.
// SENT_FIRST: TX_DS decides whatever MAX_RT says.
enum NrfAckRule : uint8_t { NRF_ACK_EXACT, NRF_ACK_SENT_FIRST };

NrfAck NRF24L01_AckFromStatus(uint8_t status, NrfAckRule rule);
// Reads the status register (0x07) and classifies it.
NrfAck NRF24L01_PollAck(NrfAckRule rule, uint8_t *status = nullptr);

// A width above 32 is no payload the chip can hold. CAP reads 32 bytes anyway; FLUSH empties
// the receive FIFO and reads nothing.
enum NrfOversize : uint8_t { NRF_OVERSIZE_CAP, NRF_OVERSIZE_FLUSH };

// The payload at the head of the receive FIFO into `buf` (room for NRF24L01_MAX_PAYLOAD bytes).
// Returns the bytes read, or -1 when an oversized width was flushed.
int NRF24L01_ReadAckPayload(uint8_t *buf, NrfOversize rule);
