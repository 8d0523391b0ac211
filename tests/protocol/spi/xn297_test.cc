#include "protocol/spi/xn297.h"

#include <cstring>

#include "config/tx.h"
#include "protocol/spi/nrf24l01.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

// Expected frames below were worked out bit by bit from the frame layout (address last byte
// first, bit-reversed payload, scrambling, CRC-16 0x1021 from 0xB5D2 and the xor-out tables)
// with a separate bit-serial model, and the short ones by hand.
namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

const uint8_t ADDR5[5] = {0x11, 0x22, 0x33, 0x44, 0x55};

class Xn297Test : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
        NRF24L01_Initialize();
    }
    // The frame handed to the NRF24L01 by the last payload write.
    static Bytes last_frame() {
        auto p = radio_bus::payloads(NRF24L01);
        return p.empty() ? Bytes{} : p.back();
    }
    static void setup(const uint8_t *addr, uint8_t len, bool scramble, uint8_t config) {
        XN297_SetScrambledMode(scramble);
        XN297_SetTXAddr(addr, len);
        XN297_Configure(config);
        radio_bus::clear();
    }
};

TEST_F(Xn297Test, CrcStepMatchesTheStandardCheckValue) {
    // CRC-16 with this polynomial from 0xFFFF over "123456789" is 0x29B1.
    uint16_t crc = 0xFFFF;
    for (const char *p = "123456789"; *p; p++) crc = crc16_update(crc, *p, 8);
    EXPECT_EQ(crc, 0x29B1);
}

TEST_F(Xn297Test, CrcStepOverPartialBytes) {
    // Feeding a byte as its top nibble and then its low nibble moved up equals feeding it whole.
    const uint16_t crcs[] = {0x0000, 0xB5D2, 0xFFFF, 0x8001};
    const uint8_t bytes[] = {0x00, 0x01, 0x80, 0xA5, 0xFF};
    for (uint16_t c : crcs) {
        for (uint8_t b : bytes) {
            uint16_t halves = crc16_update(crc16_update(c, b & 0xF0, 4), uint8_t(b << 4), 4);
            EXPECT_EQ(halves, crc16_update(c, b, 8)) << std::hex << c << " " << int(b);
        }
        EXPECT_EQ(crc16_update(c, 0x5A, 0), c ^ 0x5A00);
    }
}

TEST_F(Xn297Test, TxAddressProgramsThePreambleAddress) {
    struct Case {
        uint8_t len;
        Lines trace;
    } cases[] = {
        {2, {"W 03 01", "W 10 0F 71 0C 00 00"}}, {3, {"W 03 01", "W 10 0F 71 0C 00 00"}},
        {4, {"W 03 02", "W 10 55 0F 71 0C 00"}}, {5, {"W 03 03", "W 10 55 0F 71 0C 00"}},
        {6, {"W 03 03", "W 10 55 0F 71 0C 00"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        XN297_SetTXAddr(ADDR5, c.len);
        EXPECT_EQ(radio_bus::trace(), c.trace) << int(c.len);
    }
}

TEST_F(Xn297Test, Frames) {
    const uint8_t addr3[3] = {0xAA, 0xBB, 0xCC};
    struct Case {
        const char *name;
        const uint8_t *addr;
        uint8_t addr_len;
        bool scramble;
        uint8_t config;
        Bytes msg;
        const char *frame;
    } cases[] = {
        {"plain", ADDR5, 5, false, 0x06, {0x01, 0x12}, "55 44 33 22 11 80 48"},
        {"scrambled", ADDR5, 5, true, 0x06, {0x01, 0x12}, "B6 F5 78 C8 94 3C AD"},
        {"3-byte address", addr3, 3, false, 0x06, {0xF0}, "55 CC BB AA 0F"},
        {"address only, crc", ADDR5, 5, false, 0x0E, {}, "55 44 33 22 11 82 9A"},
        {"address only, scrambled crc", ADDR5, 5, true, 0x0E, {}, "B6 F5 78 C8 94 3E 7F"},
        // The CRC leaves out the 0x55 in front of a 3-byte address.
        {"3-byte address, scrambled crc",
         addr3,
         3,
         true,
         0x0E,
         {0x01, 0x02},
         "55 2F 0A E1 6A C5 2C 4A"},
        // A 2-byte address is taken as 3 bytes, the missing one zero.
        {"short address", addr3, 2, false, 0x06, {}, "55 00 BB AA"},
    };
    for (const auto &c : cases) {
        setup(c.addr, c.addr_len, c.scramble, c.config);
        XN297_WritePayload(c.msg.data(), static_cast<uint8_t>(c.msg.size()));
        EXPECT_EQ(radio_bus::hex(last_frame()), c.frame) << c.name;
    }
}

// The CRC word that ends a frame of every address and payload length, against a bit-serial CRC
// of the test's own. Without scrambling the word comes from the chip's fixed table; with
// scrambling it also takes in the whitening of the bytes before it and of the CRC's own place:
// xorout_scrambled = xorout ^ crc(0, whitening[0 .. n-1]) ^ whitening[n, n+1] for frames of
// n = 5 .. 30 bytes. The two shortest frames do not follow that rule and are checked by value.
TEST_F(Xn297Test, CrcWordOfEveryLength) {
    const uint16_t plain_xorout[28] = {
        0x0000, 0x3D5F, 0xA6F1, 0x3A23, 0xAA16, 0x1CAF, 0x62B2, 0xE0EB, 0x0821, 0xBE07,
        0x5F1A, 0xAF15, 0x4F0A, 0xAD24, 0x5E48, 0xED34, 0x068C, 0xF2C9, 0x1852, 0xDF36,
        0x129D, 0xB17C, 0xD5F5, 0x70D7, 0xB798, 0x5133, 0x67DB, 0xD94E,
    };
    const uint8_t whitening[35] = {
        0xe3, 0xb1, 0x4b, 0xea, 0x85, 0xbc, 0xe5, 0x66, 0x0d, 0xae, 0x8c, 0x88,
        0x12, 0x69, 0xee, 0x1f, 0xc7, 0x62, 0x97, 0xd5, 0x0b, 0x79, 0xca, 0xcc,
        0x1b, 0x5d, 0x19, 0x10, 0x24, 0xd3, 0xdc, 0x3f, 0x8e, 0xc5, 0x2f,
    };
    auto crc_of = [](uint16_t crc, const uint8_t *bytes, size_t n) {
        for (size_t i = 0; i < n; i++) {
            for (int bit = 7; bit >= 0; bit--) {
                bool top = ((crc >> 15) ^ (bytes[i] >> bit)) & 1;
                crc = static_cast<uint16_t>(crc << 1) ^ (top ? 0x1021 : 0);
            }
        }
        return crc;
    };
    const uint8_t addr3[3] = {0xAA, 0xBB, 0xCC};
    uint8_t msg[26];
    for (int i = 0; i < 26; i++) msg[i] = static_cast<uint8_t>(0x3C + 7 * i);
    for (bool scramble : {false, true}) {
        for (unsigned index = 0; index < 28; index++) {
            // Indices 0 and 1 only with a 3-byte address; the rest with five bytes.
            unsigned addr_len = index < 2 ? 3 : 5;
            unsigned len = index - (addr_len - 3);
            uint16_t xorout = plain_xorout[index];
            if (scramble && index >= 2) {
                xorout ^= crc_of(0, whitening, index + 3) ^
                          (whitening[index + 3] << 8 | whitening[index + 4]);
            }
            if (scramble && index == 1) xorout = 0x3448;
            setup(addr_len == 3 ? addr3 : ADDR5, static_cast<uint8_t>(addr_len), scramble, 0x0E);
            XN297_WritePayload(msg, static_cast<uint8_t>(len));
            Bytes f = last_frame();
            size_t from = addr_len == 3 ? 1 : 0;  // the CRC leaves out the 0x55 in front
            ASSERT_EQ(f.size(), from + addr_len + len + 2) << index;
            uint16_t expected = crc_of(0xB5D2, f.data() + from, f.size() - from - 2) ^ xorout;
            EXPECT_EQ(f[f.size() - 2] << 8 | f.back(), expected)
                << "index " << index << (scramble ? ", scrambled" : "");
        }
    }
}

TEST_F(Xn297Test, ConfigureClearsTheChipCrcBits) {
    struct Case {
        uint8_t flags;
        const char *written;
        size_t frame_size;  // empty payload, 5-byte address: plus 2 with the XN297 CRC
    } cases[] = {
        {0x0E, "W 00 02", 7}, {0x0F, "W 00 03", 7}, {0x06, "W 00 02", 5}, {0x02, "W 00 02", 5}};
    for (const auto &c : cases) {
        XN297_SetTXAddr(ADDR5, 5);
        radio_bus::clear();
        XN297_Configure(c.flags);
        EXPECT_EQ(radio_bus::trace(), Lines{c.written});
        XN297_WritePayload(nullptr, 0);
        EXPECT_EQ(last_frame().size(), c.frame_size) << std::hex << int(c.flags);
    }
}

TEST_F(Xn297Test, LongPayloadsAreCutToTheFrame) {
    uint8_t msg[40] = {};
    struct Case {
        uint8_t addr_len, config;
        size_t frame_size;
    } cases[] = {{5, 0x0E, 32}, {3, 0x0E, 32}, {5, 0x06, 32}, {3, 0x06, 32}};
    for (const auto &c : cases) {
        setup(ADDR5, c.addr_len, true, c.config);
        XN297_WritePayload(msg, sizeof msg);
        EXPECT_EQ(last_frame().size(), c.frame_size);
        XN297_WriteEnhancedPayload(msg, sizeof msg, 0, 0);
        EXPECT_LE(last_frame().size(), 32u);
    }
}

TEST_F(Xn297Test, ReceiveAddressIsWhatASenderPutsOnAir) {
    struct Case {
        bool scramble;
        uint8_t len;
        Lines trace;
    } cases[] = {
        {true, 5, {"W 03 03", "W 0A 94 C8 78 F5 B6"}},
        {false, 5, {"W 03 03", "W 0A 11 22 33 44 55"}},
        {true, 3, {"W 03 01", "W 0A 5A 93 D0 00 00"}},
    };
    for (const auto &c : cases) {
        setup(ADDR5, c.len, c.scramble, 0x06);
        XN297_SetRXAddr(ADDR5, c.len);
        EXPECT_EQ(radio_bus::trace(), c.trace);
        // The NRF24L01 receives address bytes most significant first: the register reversed is
        // the start of our own frame to the same address.
        XN297_WritePayload(nullptr, 0);
        const Bytes rx = radio_bus::ops()[1].data;
        Bytes frame = last_frame();
        if (c.len == 3) frame.erase(frame.begin());
        EXPECT_EQ(Bytes(rx.rbegin() + (5 - c.len), rx.rend()), frame);
    }
}

TEST_F(Xn297Test, ReadPayloadUndoesTheFrame) {
    const Bytes msg = {0x00, 0x01, 0x7E, 0x80, 0xFF, 0x3C};
    for (bool scramble : {true, false}) {
        setup(ADDR5, 5, scramble, 0x06);
        XN297_WritePayload(msg.data(), static_cast<uint8_t>(msg.size()));
        Bytes frame = last_frame();
        radio_bus::script_reads(NRF24L01, 0x61, Bytes(frame.begin() + 5, frame.end()));
        radio_bus::script_status(NRF24L01, {0x40});
        uint8_t got[6];
        EXPECT_EQ(XN297_ReadPayload(got, 6), 0x40);
        EXPECT_EQ(Bytes(got, got + 6), msg) << scramble;
    }
}

TEST_F(Xn297Test, EnhancedFrames) {
    const Bytes msg = {0xC1, 0x80};
    struct Case {
        const char *name;
        bool scramble;
        uint8_t config, noack;
        uint16_t xorout;
        const char *frame;
    } cases[] = {
        {"plain", false, 0x06, 0, 0, "55 44 33 22 11 04 20 C0 40"},
        {"scrambled crc", true, 0x0E, 0, 0x1234, "B6 F5 78 C8 94 B8 C5 A6 69 A4 C0"},
    };
    for (const auto &c : cases) {
        XN297_ResetState();  // packet id 0
        setup(ADDR5, 5, c.scramble, c.config);
        XN297_WriteEnhancedPayload(msg.data(), 2, c.noack, c.xorout);
        EXPECT_EQ(radio_bus::hex(last_frame()), c.frame) << c.name;
    }
}

TEST_F(Xn297Test, EnhancedPacketIdCountsAndWraps) {
    const uint8_t msg[2] = {0xC1, 0x80};
    setup(ADDR5, 5, false, 0x06);
    // Control bytes of five packets: the id's high bit ends the first, its low bit starts the
    // second.
    const Bytes expected[] = {{0x04, 0x20}, {0x04, 0xA0}, {0x05, 0x20}, {0x05, 0xA0}, {0x04, 0x20}};
    for (const Bytes &control : expected) {
        XN297_WriteEnhancedPayload(msg, 2, 0, 0);
        const Bytes frame = last_frame();
        EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 7), control);
    }
    // The second packet with no-ack set and CRC: id 1 and the no-ack bit in the control byte.
    setup(ADDR5, 5, true, 0x0E);
    XN297_WriteEnhancedPayload(msg, 2, 1, 0x1234);  // id 1 after the five above
    EXPECT_EQ(radio_bus::hex(last_frame()), "B6 F5 78 C8 94 B8 05 A6 7F F0 C0");
}

TEST_F(Xn297Test, EnhancedEmptyPayload) {
    setup(ADDR5, 5, true, 0x0E);
    XN297_WriteEnhancedPayload(nullptr, 0, 0, 0);
    EXPECT_EQ(radio_bus::hex(last_frame()), "B6 F5 78 C8 94 BC D3 08 80");
}

TEST_F(Xn297Test, ReadEnhancedPayloadUndoesTheFrame) {
    const Bytes msg = {0x01, 0x80, 0x5A, 0xFF, 0x00};
    for (bool scramble : {true, false}) {
        radio_bus::reset();
        setup(ADDR5, 5, scramble, 0x0E);
        XN297_WriteEnhancedPayload(msg.data(), 5, 0, 0);
        Bytes frame = last_frame();
        radio_bus::script_reads(NRF24L01, 0x61, Bytes(frame.begin() + 5, frame.end()));
        uint8_t got[5];
        EXPECT_EQ(XN297_ReadEnhancedPayload(got, 5), 5);
        EXPECT_EQ(Bytes(got, got + 5), msg) << scramble;
        EXPECT_EQ(radio_bus::ops().back().data.size(), 7u);  // payload and the two control bytes
    }
}

class Hs6200Test : public Xn297Test {};

TEST_F(Hs6200Test, TxAddressChoosesThePreambleByTheFirstAddressBit) {
    const uint8_t high[5] = {0x01, 0x02, 0x03, 0x04, 0x85};
    struct Case {
        const uint8_t *addr;
        uint8_t len;
        Lines trace;
    } cases[] = {
        {ADDR5, 5, {"W 10 AA AA AA AA AA"}},
        {high, 5, {"W 10 55 55 55 55 55"}},
        {high, 4, {"W 10 AA AA AA AA AA"}},  // addr[3] = 04 goes first
        {high, 6, {"W 10 55 55 55 55 55"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        HS6200_SetTXAddr(c.addr, c.len);
        EXPECT_EQ(radio_bus::trace(), c.trace) << int(c.len);
    }
}

TEST_F(Hs6200Test, Frames) {
    const uint8_t addr4[4] = {0x11, 0x22, 0x33, 0x44};
    struct Case {
        const char *name;
        const uint8_t *addr;
        uint8_t addr_len, config;
        Bytes msg;
        const char *frame;
    } cases[] = {
        {"one byte", ADDR5, 5, 0x06, {0x00}, "55 44 33 22 11 11 11 04 C0 00"},
        {"two bytes", ADDR5, 5, 0x06, {0x01, 0xF5}, "55 44 33 22 11 11 11 08 C0 80 00"},
        {"two bytes, crc", ADDR5, 5, 0x0E, {0x01, 0xF5}, "55 44 33 22 11 11 11 08 C0 80 40 FB 00"},
        {"4-byte address, crc", addr4, 4, 0x0E, {0x7E}, "44 33 22 11 11 11 04 FF 74 CC 80"},
        // Three bytes are taken as four, the missing one zero.
        {"short address", addr4, 3, 0x06, {}, "00 33 22 11 11 11 00 80"},
    };
    for (const auto &c : cases) {
        XN297_ResetState();
        HS6200_SetTXAddr(c.addr, c.addr_len);
        HS6200_Configure(c.config);
        radio_bus::clear();
        HS6200_WritePayload(c.msg.data(), static_cast<uint8_t>(c.msg.size()));
        EXPECT_EQ(radio_bus::hex(last_frame()), c.frame) << c.name;
    }
}

TEST_F(Hs6200Test, PacketIdAndLengthCap) {
    uint8_t msg[20] = {};
    HS6200_SetTXAddr(ADDR5, 5);
    HS6200_Configure(0x0E);
    EXPECT_EQ(radio_bus::trace().back(), "W 00 02");
    for (uint8_t pid = 0; pid < 5; pid++) {
        HS6200_WritePayload(msg, 20);
        const Bytes frame = last_frame();
        EXPECT_EQ(frame[7], (15 << 2) | (pid & 3));
        EXPECT_EQ(frame.size(), 7u + 1 + 16 + 2);
    }
}
}  // namespace
