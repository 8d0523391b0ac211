#pragma once
// XN297 and HS6200 frames emulated on the NRF24L01: the NRF24L01 runs without its own CRC on a
// fixed address that matches the other chip's preamble, and address, payload and CRC of the
// other chip's frame are built here as NRF24L01 payload (at most 32 bytes per frame).
#include <cstdint>

// One step of CRC-16 (polynomial 0x1021, MSB first) over the top `bits` bits of `byte`.
uint16_t crc16_update(uint16_t crc, uint8_t byte, uint8_t bits);
uint8_t bit_reverse(uint8_t b);

// The XN297's whitening sequence over address and payload, and the words its CRC ends with,
// indexed by address length - 3 + payload length; for modules that build XN297 frames on other
// chips. The CRC starts at XN297_CRC_INIT.
constexpr unsigned XN297_SCRAMBLE_SIZE = 35;
constexpr unsigned XN297_XOROUT_SIZE = 28;
constexpr uint16_t XN297_CRC_INIT = 0xB5D2;
extern const uint8_t xn297_scramble[XN297_SCRAMBLE_SIZE];
extern const uint16_t xn297_crc_xorout_scrambled[XN297_XOROUT_SIZE];
extern const uint16_t xn297_crc_xorout[XN297_XOROUT_SIZE];

// XN297. Addresses are 3..5 bytes (other lengths are clamped), stored least significant first.
void XN297_SetTXAddr(const uint8_t *addr, uint8_t len);
void XN297_SetRXAddr(const uint8_t *addr, uint8_t len);
// CONFIG without the NRF24L01's CRC bits; bit 3 (EN_CRC) switches the XN297 CRC on.
void XN297_Configure(uint8_t flags);
void XN297_SetScrambledMode(uint8_t on);
// Payloads longer than a 32-byte frame holds are cut to what fits.
void XN297_WritePayload(const uint8_t *msg, uint8_t len);
// The acknowledged (enhanced) format with its 2-bit packet id. Without the XN297 CRC the frame
// ends with the byte that carries the payload's last two bits.
void XN297_WriteEnhancedPayload(const uint8_t *msg, uint8_t len, uint8_t noack,
                                uint16_t crc_xorout);
uint8_t XN297_ReadPayload(uint8_t *msg, uint8_t len);          // returns the status byte
uint8_t XN297_ReadEnhancedPayload(uint8_t *msg, uint8_t len);  // returns the length field

// HS6200. Addresses are 4 or 5 bytes.
void HS6200_SetTXAddr(const uint8_t *addr, uint8_t len);
void HS6200_Configure(uint8_t flags);
void HS6200_WritePayload(const uint8_t *msg, uint8_t len);  // at most 15 bytes

void XN297_ResetState();  // back to the state before any call (tests)
