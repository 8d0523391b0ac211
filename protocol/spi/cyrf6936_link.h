#pragma once
// The transmit and receive steps the CYRF6936 protocol modules share: waiting for the end of a
// transmission, recognising one that went wrong, and fetching a received packet.
#include <cstdint>

// Reads the transmit interrupt status (register 0x04) until one of the `done` bits shows, at
// most `polls` times; returns the last value read.
uint8_t CYRF_PollTransmit(int polls, uint8_t done = 0x02);
// The transmission ended in an error without completing, or the chip is still sending (register
// 0x02 bit 7): the chip needs a reset before the next one.
bool CYRF_TransmitFailed(uint8_t tx_status);
// Reads register 0x02 until its bit 7 (transmission under way) clears, at most `polls` times.
void CYRF_WaitTransmitIdle(int polls);

// The receive interrupt status (register 0x07), read a second time while the chip reports a
// packet still arriving without an error.
uint8_t CYRF_ReceiveStatus();
// When `rx_status` shows a complete packet without an error: acknowledges it, reads the count
// the chip gives (register 0x09), capped at `size`, and that many bytes into `buffer`. Returns
// the number of bytes read, or -1 when no packet was there.
int CYRF_ReadReceived(uint8_t rx_status, uint8_t *buffer, uint8_t size);
// CYRF_ReadReceived (CYRF_ReceiveStatus (), buffer, size).
int CYRF_Receive(uint8_t *buffer, uint8_t size);
