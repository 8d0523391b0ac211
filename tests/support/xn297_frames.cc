/*
 * Undoes the XN297 framing in software and checks its CRC. sent() walks the recorded bus
 * operations in order, carrying the latest address width and channel forward, and passes each
 * transmitted payload to decode(). There the prefix and length are checked first, then address and
 * payload are unwhitened, and the CRC is compared last. receive_bytes() goes the opposite way for
 * a payload alone.
 */
#include "tests/support/xn297_frames.h"

#include "config/tx.h"
#include "protocol/spi/xn297.h"
#include "tests/support/radio_bus.h"

namespace xn297_frames {
namespace {
constexpr uint8_t SETUP_AW = 0x03;
constexpr uint8_t RF_CH = 0x05;

// Mirrors the bit order: 0x12 becomes 0x48. Applying it twice gives the byte back.
uint8_t reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
    return r;
}

uint8_t whitening(unsigned i, bool scrambled) {
    return scrambled && i < XN297_SCRAMBLE_SIZE ? xn297_scramble[i] : 0;
}
}  // namespace

// The caller keeps `bits` within 8 times the size of `data`, as nothing here checks it.
uint16_t crc_bits(uint16_t init, const Bytes &data, unsigned bits) {
    uint16_t crc = init;
    for (unsigned n = 0; n < bits; n++) {
        unsigned bit = (data[n / 8] >> (7 - n % 8)) & 1;
        unsigned feedback = ((crc >> 15) & 1) ^ bit;
        crc = static_cast<uint16_t>(crc << 1);
        if (feedback) crc ^= 0x1021;
    }
    return crc;
}

Frame decode(const Bytes &raw, unsigned address_len, Format format) {
    Frame f;
    if (address_len < 3 || address_len > 5) return f;
    size_t start = 0;
    // Only a 3-byte address leaves a prefix byte, 0x55, at the front of the payload; it is neither
    // whitened nor counted in the CRC.
    if (address_len == 3) {
        if (raw.empty() || raw[0] != 0x55) return f;
        start = 1;
    }
    size_t tail = format.crc ? 2 : 0;
    if (raw.size() < start + address_len + tail) return f;
    size_t len = raw.size() - start - address_len - tail;
    // The CRC step below indexes its xorout table with this sum, so longer frames are turned away
    // here, still marked invalid.
    if (address_len - 3 + len >= XN297_XOROUT_SIZE && format.crc) return f;

    f.address.resize(address_len);
    for (unsigned i = 0; i < address_len; i++)
        f.address[address_len - 1 - i] = raw[start + i] ^ whitening(i, format.scrambled);
    for (size_t i = 0; i < len; i++) {
        uint8_t b = raw[start + address_len + i] ^ whitening(address_len + i, format.scrambled);
        f.payload.push_back(reversed(b));
    }
    if (format.crc) {
        // The CRC runs over address and payload as sent, still whitened, without the prefix and
        // the two CRC bytes.
        Bytes covered(raw.begin() + start, raw.end() - 2);
        uint16_t crc = crc_bits(XN297_CRC_INIT, covered, static_cast<unsigned>(covered.size() * 8));
        unsigned index = address_len - 3 + len;
        crc ^= format.scrambled ? xn297_crc_xorout_scrambled[index] : xn297_crc_xorout[index];
        f.crc_ok = raw[raw.size() - 2] == (crc >> 8) && raw.back() == (crc & 0xFF);
    }
    f.valid = true;
    return f;
}

Bytes receive_bytes(const Bytes &payload, unsigned address_len, bool scrambled) {
    Bytes raw;
    // Whitening goes on after the address, at the same index decode() uses for the payload.
    for (size_t i = 0; i < payload.size(); i++)
        raw.push_back(reversed(payload[i]) ^ whitening(address_len + i, scrambled));
    return raw;
}

std::string Sent::payload() const { return radio_bus::hex(frame.payload); }

std::vector<Sent> sent(Format format) {
    std::vector<Sent> result;
    unsigned address_len = 5;
    int channel = -1;
    for (const auto &op : radio_bus::ops()) {
        if (op.chip != NRF24L01) continue;
        if (op.kind == radio_bus::Op::WRITE && !op.data.empty()) {
            // The register holds the width less 2, so 3 means 5 bytes. A value of 0 gives 2, which
            // decode() answers with an invalid frame.
            if (op.reg == SETUP_AW) address_len = (op.data[0] & 3) + 2u;
            if (op.reg == RF_CH) channel = op.data[0];
        } else if (op.kind == radio_bus::Op::TX) {
            result.push_back({op.ms, channel, decode(op.data, address_len, format), op.data});
        }
    }
    return result;
}

}  // namespace xn297_frames
