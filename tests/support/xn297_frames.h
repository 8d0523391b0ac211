#pragma once
// The receiving side of the XN297 framing, for tests: turns the frames a module hands the
// NRF24L01 back into the address and payload an XN297 receiver would see (prefix, whitening,
// bit order, CRC check), and builds the raw bytes an NRF24L01 reads for a given XN297 payload.
// The CRC is worked bit by bit here, apart from the firmware's byte table.
#include <cstdint>
#include <string>
#include <vector>

namespace xn297_frames {
using Bytes = std::vector<uint8_t>;

struct Format {
    bool scrambled = true;
    bool crc = true;
};

struct Frame {
    bool valid = false;   // prefix right and long enough for address (and CRC)
    bool crc_ok = false;  // with CRC: it matched
    Bytes address;        // least significant byte first, as given to XN297_SetTXAddr
    Bytes payload;
};

// One frame as written to the TX FIFO, sent with an address of `address_len` (3..5) bytes.
Frame decode(const Bytes &raw, unsigned address_len, Format format = {});

// The bytes an NRF24L01 receiving on the XN297 address reads for `payload` (what
// XN297_ReadPayload turns back into `payload`).
Bytes receive_bytes(const Bytes &payload, unsigned address_len, bool scrambled = true);

// A payload written to the NRF24L01, the RF channel in effect and the time it happened.
struct Sent {
    uint32_t ms;
    int channel;  // -1 before any RF_CH write
    Frame frame;
    Bytes raw;                    // as written to the TX FIFO
    std::string payload() const;  // hex, "AA 01 02"
};
// Every NRF24L01 payload recorded on the radio bus, decoded with the address width of the
// SETUP_AW write before it (5 bytes before any).
std::vector<Sent> sent(Format format = {});

// The CRC-16 (0x1021, MSB first) of `bits` bits of `data` from `init`, one bit at a time.
uint16_t crc_bits(uint16_t init, const Bytes &data, unsigned bits);

}  // namespace xn297_frames
