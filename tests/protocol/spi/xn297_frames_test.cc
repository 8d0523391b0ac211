// The test-side XN297 decoder, checked against frames worked out by hand from the frame layout
// (the same frames the driver's own tests expect), so that module tests can rely on it.
#include "tests/support/xn297_frames.h"

#include "config/tx.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using xn297_frames::Bytes;

Bytes bytes(const char *hex) {
    Bytes out;
    unsigned v;
    int n;
    while (std::sscanf(hex, " %2x%n", &v, &n) == 1) {
        out.push_back(static_cast<uint8_t>(v));
        hex += n;
    }
    return out;
}

class Xn297FramesTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
        NRF24L01_Initialize();
    }
};

TEST_F(Xn297FramesTest, DecodesHandMadeFrames) {
    struct Case {
        const char *raw;
        unsigned address_len;
        bool scrambled, crc;
        const char *address, *payload;
        bool valid, crc_ok;
    } cases[] = {
        {"55 44 33 22 11 80 48", 5, false, false, "11 22 33 44 55", "01 12", true, false},
        {"B6 F5 78 C8 94 3C AD", 5, true, false, "11 22 33 44 55", "01 12", true, false},
        {"55 CC BB AA 0F", 3, false, false, "AA BB CC", "F0", true, false},
        {"55 44 33 22 11 82 9A", 5, false, true, "11 22 33 44 55", "", true, true},
        {"B6 F5 78 C8 94 3E 7F", 5, true, true, "11 22 33 44 55", "", true, true},
        {"55 2F 0A E1 6A C5 2C 4A", 3, true, true, "AA BB CC", "01 02", true, true},
        // One bit off in the payload, or in the CRC itself.
        {"55 2F 0A E1 6A C4 2C 4A", 3, true, true, "AA BB CC", "01 82", true, false},
        {"B6 F5 78 C8 94 3E 7E", 5, true, true, "11 22 33 44 55", "", true, false},
        // A 3-byte address always has the 0x55 in front; frames too short for their address.
        {"54 CC BB AA 0F", 3, false, false, "", "", false, false},
        {"55 44 33", 5, false, false, "", "", false, false},
        {"55 44 33 22 11 82", 5, false, true, "", "", false, false},
    };
    for (const auto &c : cases) {
        auto f = xn297_frames::decode(bytes(c.raw), c.address_len, {c.scrambled, c.crc});
        EXPECT_EQ(f.valid, c.valid) << c.raw;
        EXPECT_EQ(f.crc_ok, c.crc_ok) << c.raw;
        EXPECT_EQ(radio_bus::hex(f.address), c.address) << c.raw;
        EXPECT_EQ(radio_bus::hex(f.payload), c.payload) << c.raw;
    }
}

TEST_F(Xn297FramesTest, BitSerialCrcMatchesTheStandardCheckValue) {
    Bytes text(std::begin("123456789"), std::end("123456789") - 1);
    EXPECT_EQ(xn297_frames::crc_bits(0xFFFF, text, 72), 0x29B1);
}

// What the NRF24L01 reads for a payload comes back as that payload through the driver.
TEST_F(Xn297FramesTest, ReceiveBytesReadBackAsThePayload) {
    const uint8_t addr[5] = {1, 2, 3, 4, 5};
    const Bytes payload = {0x85, 0x00, 0x7F, 0xFF, 0x12};
    for (bool scrambled : {true, false}) {
        XN297_SetScrambledMode(scrambled);
        XN297_SetTXAddr(addr, 5);
        radio_bus::script_reads(NRF24L01, 0x61, xn297_frames::receive_bytes(payload, 5, scrambled));
        uint8_t got[5];
        XN297_ReadPayload(got, 5);
        EXPECT_EQ(Bytes(got, got + 5), payload) << scrambled;
    }
}

// The frames on the bus carry the channel and address width set before them.
TEST_F(Xn297FramesTest, SentFramesFollowChannelAndAddressWidth) {
    const uint8_t addr5[5] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    const uint8_t addr3[3] = {0xA1, 0xA2, 0xA3};
    const uint8_t msg[2] = {0x55, 0xAA};
    XN297_Configure(0x0E);
    XN297_SetTXAddr(addr5, 5);
    NRF24L01_WriteReg(0x05, 0x21);
    XN297_WritePayload(msg, 2);
    XN297_SetTXAddr(addr3, 3);
    NRF24L01_WriteReg(0x05, 0x42);
    XN297_WritePayload(msg, 1);
    auto sent = xn297_frames::sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].channel, 0x21);
    EXPECT_EQ(radio_bus::hex(sent[0].frame.address), "C1 C2 C3 C4 C5");
    EXPECT_EQ(sent[0].payload(), "55 AA");
    EXPECT_TRUE(sent[0].frame.crc_ok);
    EXPECT_EQ(sent[1].channel, 0x42);
    EXPECT_EQ(radio_bus::hex(sent[1].frame.address), "A1 A2 A3");
    EXPECT_EQ(sent[1].payload(), "55");
    EXPECT_TRUE(sent[1].frame.crc_ok);
}

}  // namespace
