/*
 * Builds XN297 and HS6200 frames in a zeroed 32-byte buffer and hands them to the NRF24L01 as
 * plain payload. The address setters give the chip a fixed preamble address and keep the real one
 * here; the write functions then send that address, the whitened payload and an optional CRC
 * behind it. Address length, scrambling and CRC flags are shared state, so the address and
 * XN297_Configure or HS6200_Configure come before the first write. The XN297 read functions undo
 * whitening and bit order; the chip has already matched and removed the address.
 */
#include "protocol/spi/xn297.h"

#include "protocol/spi/nrf24l01.h"

namespace {
constexpr uint8_t CONFIG = 0x00;
constexpr uint8_t SETUP_AW = 0x03;
constexpr uint8_t RX_ADDR_P0 = 0x0A;
constexpr uint8_t TX_ADDR = 0x10;
constexpr uint8_t EN_CRC = 0x08;
constexpr uint8_t CRC_BITS = 0x0C;  // EN_CRC and CRCO of the NRF24L01 itself

constexpr unsigned FRAME_SIZE = 32;

constexpr uint16_t polynomial = 0x1021;

constexpr uint8_t hs6200_scramble[15] = {
    0x80, 0xf5, 0x3b, 0x0d, 0x6d, 0x2a, 0xf9, 0xbc, 0x51, 0x8e, 0x4c, 0xfd, 0xc1, 0x65, 0xd0,
};
constexpr uint8_t HS6200_MAX_PAYLOAD = 15;

uint8_t xn297_addr_len;
uint8_t xn297_tx_addr[5];
uint8_t xn297_rx_addr[5];
bool xn297_scramble_enabled;
bool xn297_crc;
// Two-bit packet id, advanced by each enhanced write so the receiver can tell a new packet from a
// repeat.
uint8_t xn297_pid;

bool hs6200_crc;
uint16_t hs6200_crc_init;
uint8_t hs6200_tx_addr[5];
uint8_t hs6200_address_length;
uint8_t hs6200_pid;

uint8_t clamp(uint8_t v, uint8_t lo, uint8_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Copies `given` caller bytes into a 5-byte record padded with zeros, so that a length raised
// to the chip's minimum never reads past the caller's address.
void store_address(uint8_t *record, const uint8_t *addr, uint8_t given) {
    for (uint8_t i = 0; i < 5; i++) record[i] = i < given ? addr[i] : 0;
}

// With scrambling off the answer is 0, so callers can XOR without a test. Callers keep `i` below
// XN297_SCRAMBLE_SIZE.
uint8_t scramble_at(unsigned i) { return xn297_scramble_enabled ? xn297_scramble[i] : 0; }

uint16_t xorout(unsigned index) {
    return xn297_scramble_enabled ? xn297_crc_xorout_scrambled[index] : xn297_crc_xorout[index];
}

// Writes bits most significant first, continuing at any bit position of the frame.
struct BitWriter {
    uint8_t *frame;
    unsigned bit;
    // Only sets bits, so the frame must hold zeros from `bit` onward. Bits of `value` above
    // `count` are ignored.
    void put(uint32_t value, unsigned count) {
        while (count--) {
            if ((value >> count) & 1) frame[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            bit++;
        }
    }
    unsigned bytes() const { return (bit + 7) / 8; }
};

// Start of an XN297 frame: a 0x55 in front of a 3-byte address (the NRF24L01 sends at least
// 4 address bytes), then the address most significant byte first.
unsigned xn297_frame_start(uint8_t *frame, unsigned *crc_from) {
    unsigned last = 0;
    if (xn297_addr_len < 4) frame[last++] = 0x55;
    *crc_from = last;
    for (unsigned i = 0; i < xn297_addr_len; i++) {
        frame[last++] = xn297_tx_addr[xn297_addr_len - 1 - i] ^ scramble_at(i);
    }
    return last;
}

unsigned xn297_prefix() { return xn297_addr_len < 4 ? 1 : 0; }
}  // namespace

const uint8_t xn297_scramble[XN297_SCRAMBLE_SIZE] = {
    0xe3, 0xb1, 0x4b, 0xea, 0x85, 0xbc, 0xe5, 0x66, 0x0d, 0xae, 0x8c, 0x88,
    0x12, 0x69, 0xee, 0x1f, 0xc7, 0x62, 0x97, 0xd5, 0x0b, 0x79, 0xca, 0xcc,
    0x1b, 0x5d, 0x19, 0x10, 0x24, 0xd3, 0xdc, 0x3f, 0x8e, 0xc5, 0x2f,
};

// Indexed by address length - 3 + payload length.
const uint16_t xn297_crc_xorout_scrambled[XN297_XOROUT_SIZE] = {
    0x0000, 0x3448, 0x9BA7, 0x8BBB, 0x85E1, 0x3E8C, 0x451E, 0x18E6, 0x6B24, 0xE7AB,
    0x3828, 0x814B, 0xD461, 0xF494, 0x2503, 0x691D, 0xFE8B, 0x9BA7, 0x8B17, 0x2920,
    0x8B5F, 0x61B1, 0xD391, 0x7401, 0x2138, 0x129F, 0xB3A0, 0x2988,
};
const uint16_t xn297_crc_xorout[XN297_XOROUT_SIZE] = {
    0x0000, 0x3D5F, 0xA6F1, 0x3A23, 0xAA16, 0x1CAF, 0x62B2, 0xE0EB, 0x0821, 0xBE07,
    0x5F1A, 0xAF15, 0x4F0A, 0xAD24, 0x5E48, 0xED34, 0x068C, 0xF2C9, 0x1852, 0xDF36,
    0x129D, 0xB17C, 0xD5F5, 0x70D7, 0xB798, 0x5133, 0x67DB, 0xD94E,
};

namespace {
// The CRC a byte at a time and bit reversal by table: a bit at a time they took most of a
// protocol step that builds a frame.
struct ByteTables {
    uint16_t crc[256];
    uint8_t reversed[256];
};
constexpr ByteTables make_tables() {
    ByteTables t{};
    for (int b = 0; b < 256; b++) {
        uint16_t crc = static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; i++)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ polynomial : crc << 1);
        t.crc[b] = crc;
        uint8_t r = 0;
        for (int i = 0; i < 8; i++) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
        t.reversed[b] = r;
    }
    return t;
}
constexpr ByteTables tables = make_tables();
}  // namespace

uint8_t bit_reverse(uint8_t b) { return tables.reversed[b]; }

uint16_t crc16_update(uint16_t crc, uint8_t byte, uint8_t bits) {
    // The byte leaving the register picks the entry; the remaining byte moves up. The result
    // equals eight rounds of the loop below.
    if (bits == 8) return static_cast<uint16_t>(crc << 8) ^ tables.crc[(crc >> 8) ^ byte];
    // The whole byte is mixed in, so a caller clears the bits past `bits` first, as with & 0xC0
    // for two.
    crc = crc ^ static_cast<uint16_t>(byte << 8);
    while (bits--) {
        crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ polynomial)
                             : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

void XN297_ResetState() {
    xn297_addr_len = 5;
    store_address(xn297_tx_addr, nullptr, 0);
    store_address(xn297_rx_addr, nullptr, 0);
    xn297_scramble_enabled = true;
    xn297_crc = false;
    xn297_pid = 0;
    hs6200_crc = false;
    hs6200_crc_init = 0xFFFF;
    store_address(hs6200_tx_addr, nullptr, 0);
    hs6200_address_length = 5;
    hs6200_pid = 0;
}

void XN297_SetTXAddr(const uint8_t *addr, uint8_t len) {
    static const uint8_t preamble_4[5] = {0x55, 0x0F, 0x71, 0x0C, 0x00};
    static const uint8_t preamble_3[5] = {0x0F, 0x71, 0x0C, 0x00, 0x00};
    // `given` keeps the caller's real length: for 2 bytes the length becomes 3 and the third
    // stored byte is 0.
    uint8_t given = len < 5 ? len : 5;
    len = clamp(len, 3, 5);
    xn297_addr_len = len;
    NRF24L01_WriteReg(SETUP_AW, len - 2);
    NRF24L01_WriteRegisterMulti(TX_ADDR, len == 3 ? preamble_3 : preamble_4, 5);
    store_address(xn297_tx_addr, addr, given);
}

void XN297_SetRXAddr(const uint8_t *addr, uint8_t len) {
    uint8_t given = len < 5 ? len : 5;
    len = clamp(len, 3, 5);
    store_address(xn297_rx_addr, addr, given);
    uint8_t buf[5] = {};
    for (unsigned i = 0; i < xn297_addr_len; i++) {
        // Transmission starts with the highest address byte and scramble entry 0, while the
        // register takes the lowest byte first, so the index runs backwards. With 5 bytes, byte 4
        // meets entry 0. The length is the one XN297_SetTXAddr stored, so that call comes first,
        // with the same length.
        buf[i] = xn297_rx_addr[i] ^ scramble_at(xn297_addr_len - 1 - i);
    }
    NRF24L01_WriteReg(SETUP_AW, len - 2);
    NRF24L01_WriteRegisterMulti(RX_ADDR_P0, buf, 5);
}

void XN297_Configure(uint8_t flags) {
    xn297_crc = (flags & EN_CRC) != 0;
    // Flags 0x0E turn the XN297 CRC on but reach the chip as 0x02; its own CRC would append bytes
    // foreign to the frame.
    NRF24L01_WriteReg(CONFIG, flags & ~CRC_BITS);
}

void XN297_SetScrambledMode(uint8_t on) { xn297_scramble_enabled = on != 0; }

void XN297_WritePayload(const uint8_t *msg, uint8_t len) {
    uint8_t frame[FRAME_SIZE] = {};
    // A 5-byte address with CRC leaves 25 bytes, a 3-byte one 26 because of the 0x55.
    unsigned room = FRAME_SIZE - xn297_prefix() - xn297_addr_len - (xn297_crc ? 2 : 0);
    if (len > room) len = static_cast<uint8_t>(room);
    unsigned crc_from;
    unsigned last = xn297_frame_start(frame, &crc_from);
    for (unsigned i = 0; i < len; i++) {
        // Bits are reversed because the XN297 sends payload bytes lowest bit first, whereas the
        // NRF24L01 sends the highest first. Whitening goes on where the address stopped.
        frame[last++] = bit_reverse(msg[i]) ^ scramble_at(xn297_addr_len + i);
    }
    if (xn297_crc) {
        uint16_t crc = XN297_CRC_INIT;
        for (unsigned i = crc_from; i < last; i++) crc = crc16_update(crc, frame[i], 8);
        // A 5-byte address and 16 payload bytes use entry 18; the cut above keeps the index at 27
        // or less.
        crc ^= xorout(xn297_addr_len - 3 + len);
        frame[last++] = crc >> 8;
        frame[last++] = crc & 0xFF;
    }
    NRF24L01_WritePayload(frame, static_cast<uint8_t>(last));
}

void XN297_WriteEnhancedPayload(const uint8_t *msg, uint8_t len, uint8_t noack,
                                uint16_t crc_xorout) {
    uint8_t frame[FRAME_SIZE] = {};
    // Address, the two control bytes' worth of header and payload bits, and the CRC.
    unsigned room = FRAME_SIZE - xn297_prefix() - xn297_addr_len - 2 - (xn297_crc ? 2 : 0);
    if (len > room) len = static_cast<uint8_t>(room);
    unsigned crc_from;
    unsigned start = xn297_frame_start(frame, &crc_from);

    // 10 header bits (length, packet id, no-ack), then the payload: the stream ends two bits
    // into its last byte.
    BitWriter w{frame, start * 8};
    // Seven length bits and the upper id bit share this byte: length 16 with id 2 gives 0x21, and
    // the id's lower 0 follows.
    w.put(static_cast<uint32_t>(len << 1) | (xn297_pid >> 1), 8);
    w.put(xn297_pid & 1, 1);
    w.put(noack ? 1 : 0, 1);
    for (unsigned i = 0; i < len; i++) w.put(bit_reverse(msg[i]), 8);
    // With a 5-byte address and 16 payload bytes the stream has 178 bits, so its last two sit at
    // the top of byte 22.
    unsigned partial = start + len + 1;  // the byte holding the last two bits
    unsigned s = xn297_addr_len;
    for (unsigned i = start; i < partial; i++) frame[i] ^= scramble_at(s++);
    // The other six bits stay 0, since the CRC is ORed in right behind.
    frame[partial] ^= scramble_at(s) & 0xC0;

    if (xn297_crc) {
        uint16_t crc = XN297_CRC_INIT;
        for (unsigned i = crc_from; i < partial; i++) crc = crc16_update(crc, frame[i], 8);
        crc = crc16_update(crc, frame[partial] & 0xC0, 2);
        w.put(crc ^ crc_xorout, 16);
    }
    NRF24L01_WritePayload(frame, static_cast<uint8_t>(w.bytes()));
    xn297_pid = (xn297_pid + 1) & 3;
}

uint8_t XN297_ReadPayload(uint8_t *msg, uint8_t len) {
    // Keeps whitening inside its 35 entries: a 5-byte address leaves 30 bytes.
    unsigned most = sizeof(xn297_scramble) - xn297_addr_len;
    if (most > FRAME_SIZE) most = FRAME_SIZE;
    if (len > most) len = static_cast<uint8_t>(most);
    uint8_t status = NRF24L01_ReadPayload(msg, len);
    for (unsigned i = 0; i < len; i++) {
        msg[i] = bit_reverse(msg[i]) ^ bit_reverse(scramble_at(xn297_addr_len + i));
    }
    return status;
}

uint8_t XN297_ReadEnhancedPayload(uint8_t *msg, uint8_t len) {
    uint8_t raw[FRAME_SIZE];
    unsigned most = sizeof(xn297_scramble) - 2 - xn297_addr_len;
    if (most > FRAME_SIZE - 2) most = FRAME_SIZE - 2;
    if (len > most) len = static_cast<uint8_t>(most);
    // Ten header bits precede the payload, so two extra bytes cover the shift.
    NRF24L01_ReadPayload(raw, len + 2);
    const unsigned a = xn297_addr_len;
    for (unsigned i = 0; i < len; i++) {
        // Payload byte 0 is the low six bits of raw[1] and the top two of raw[2]; the whitening is
        // shifted alike before both are combined.
        uint8_t b = static_cast<uint8_t>(raw[i + 1] << 2 | raw[i + 2] >> 6);
        uint8_t s = static_cast<uint8_t>(scramble_at(a + i + 1) << 2 | scramble_at(a + i + 2) >> 6);
        msg[i] = bit_reverse(b ^ s);
    }
    // The seven length bits as sent, which can differ from `len`.
    return static_cast<uint8_t>((raw[0] ^ scramble_at(a)) >> 1);
}

void HS6200_SetTXAddr(const uint8_t *addr, uint8_t len) {
    static const uint8_t preamble_55[5] = {0x55, 0x55, 0x55, 0x55, 0x55};
    static const uint8_t preamble_aa[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    uint8_t given = len < 5 ? len : 5;
    len = clamp(len, 4, 5);
    store_address(hs6200_tx_addr, addr, given);
    hs6200_address_length = len;
    // The preamble's last bit must differ from the address's first.
    bool msb = hs6200_tx_addr[len - 1] & 0x80;
    NRF24L01_WriteRegisterMulti(TX_ADDR, msb ? preamble_55 : preamble_aa, 5);
    uint16_t crc = 0xFFFF;
    // The CRC over the address is the same for each packet, so it is computed once here and
    // HS6200_WritePayload starts from it.
    for (int i = len - 1; i >= 0; i--) crc = crc16_update(crc, hs6200_tx_addr[i], 8);
    hs6200_crc_init = crc;
}

void HS6200_Configure(uint8_t flags) {
    hs6200_crc = (flags & EN_CRC) != 0;
    NRF24L01_WriteReg(CONFIG, flags & ~CRC_BITS);
}

void HS6200_WritePayload(const uint8_t *msg, uint8_t len) {
    uint8_t frame[FRAME_SIZE] = {};
    if (len > HS6200_MAX_PAYLOAD) len = HS6200_MAX_PAYLOAD;
    unsigned last = 0;
    for (unsigned i = 0; i < hs6200_address_length; i++) {
        frame[last++] = hs6200_tx_addr[hs6200_address_length - 1 - i];
    }
    // Two copies of the lowest address byte sit between address and control byte. The CRC passes
    // over them: it goes from the address straight to `control`.
    frame[last++] = hs6200_tx_addr[0];
    frame[last++] = hs6200_tx_addr[0];
    unsigned control = last;

    // Control byte, the no-acknowledge bit (1), then the scrambled payload one bit later.
    BitWriter w{frame, last * 8};
    w.put(static_cast<uint32_t>(len << 2) | (hs6200_pid & 3), 8);
    w.put(1, 1);
    for (unsigned i = 0; i < len; i++) w.put(msg[i] ^ hs6200_scramble[i], 8);
    hs6200_pid = (hs6200_pid + 1) & 3;

    if (hs6200_crc) {
        uint16_t crc = hs6200_crc_init;
        // With a 5-byte address and 15 payload bytes `control` is 7 and byte 23 holds the last
        // payload bit in its top position.
        unsigned partial = control + 1 + len;  // holds one bit of the stream
        for (unsigned i = control; i < partial; i++) crc = crc16_update(crc, frame[i], 8);
        crc = crc16_update(crc, frame[partial] & 0x80, 1);
        w.put(crc, 16);
    }
    NRF24L01_WritePayload(frame, static_cast<uint8_t>(w.bytes()));
}
