/*
 * Checks how NRF24L01 status flags become an acknowledgement result, how an acknowledgement
 * payload is read without overrunning its buffer, and how the INAV payload whitening changes
 * bytes. The status mapping and the whitening are tested as plain functions; the polling and
 * payload reads run against a scripted bus.
 */
#include "protocol/spi/nrf24l01_ack.h"

#include <vector>

#include "config/tx.h"
#include "protocol/spi/inav_whiten.h"
#include "protocol/spi/nrf24l01.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Bit 0x20 means sent and 0x10 means lost. The exact rule wants just one of them, so 0x30 stays
// pending, while the sent-first rule lets 0x20 decide alone. Other bits, such as 0x40, have no
// influence.
TEST(NrfAckTest, StatusFlagsByRule) {
    struct Case {
        uint8_t status;
        NrfAck exact, sent_first;
    } cases[] = {
        {0x0E, NRF_ACK_PENDING, NRF_ACK_PENDING},
        {0x2E, NRF_ACK_SENT, NRF_ACK_SENT},
        {0x1E, NRF_ACK_LOST, NRF_ACK_LOST},
        {0x30, NRF_ACK_PENDING, NRF_ACK_SENT},  // both flags
        {0xFF, NRF_ACK_PENDING, NRF_ACK_SENT},  // the desktop's read-back
        {0x40, NRF_ACK_PENDING, NRF_ACK_PENDING},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NRF24L01_AckFromStatus(c.status, NRF_ACK_EXACT), c.exact) << int(c.status);
        EXPECT_EQ(NRF24L01_AckFromStatus(c.status, NRF_ACK_SENT_FIRST), c.sent_first)
            << int(c.status);
    }
}

class NrfAckBusTest : public HeadlessTest {};

// One poll is a single register read. It does not clear the flags, and the raw status is handed
// back for the caller to use.
TEST_F(NrfAckBusTest, PollReadsTheStatusRegister) {
    radio_bus::script_reads(NRF24L01, 0x07, {0x2E});
    uint8_t status = 0;
    EXPECT_EQ(NRF24L01_PollAck(NRF_ACK_EXACT, &status), NRF_ACK_SENT);
    EXPECT_EQ(status, 0x2E);
    EXPECT_EQ(radio_bus::trace(NRF24L01), (std::vector<std::string>{"R 07 2E"}));
}

// The width is read first and decides the rest. At 33 the flush rule empties the receive FIFO with
// E2 and returns -1 without reading a payload, while the cap rule reads 32 bytes. A width of 0
// still issues an empty read.
TEST_F(NrfAckBusTest, PayloadReadsAreCappedAtTheFifoEntry) {
    struct Case {
        uint8_t width;
        NrfOversize rule;
        int result;
        std::vector<std::string> trace;
    } cases[] = {
        {3, NRF_OVERSIZE_FLUSH, 3, {"R 60 03", "RX 61 01 02 03"}},
        {0, NRF_OVERSIZE_CAP, 0, {"R 60 00", "RX 61"}},
        {32, NRF_OVERSIZE_FLUSH, 32, {}},
        {33, NRF_OVERSIZE_FLUSH, -1, {"R 60 21", "S E2"}},
        {255, NRF_OVERSIZE_CAP, 32, {}},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        radio_bus::script_reads(NRF24L01, 0x60, {c.width});
        radio_bus::script_reads(NRF24L01, 0x61, {1, 2, 3});
        uint8_t buf[NRF24L01_MAX_PAYLOAD + 1];
        // A guard byte just past the largest payload reveals a read that ignores the limit.
        buf[NRF24L01_MAX_PAYLOAD] = 0xA5;
        EXPECT_EQ(NRF24L01_ReadAckPayload(buf, c.rule), c.result) << int(c.width);
        EXPECT_EQ(buf[NRF24L01_MAX_PAYLOAD], 0xA5) << "nothing beyond 32 bytes";
        auto trace = radio_bus::trace(NRF24L01);
        // An empty list means the trace is not compared; those cases are checked by the length of
        // the last bus operation instead.
        if (!c.trace.empty()) {
            EXPECT_EQ(trace, c.trace) << int(c.width);
        }
        if (c.result > 0) {
            const auto &rx = radio_bus::ops().back();
            EXPECT_EQ(rx.data.size(), size_t(c.result));
        }
    }
}

TEST(InavWhitenTest, KnownSequenceAndItsOwnInverse) {
    // The register from 0x6B flips bits 1, 2, 5, 6, 7 of the first byte and 2, 4, 6, 7 of the
    // second.
    struct Case {
        Bytes in, out;
    } cases[] = {
        {{0x00, 0x00}, {0xE6, 0xD4}},
        {{0xFF}, {0x19}},
        {{0xE6, 0xD4}, {0x00, 0x00}},
    };
    for (const auto &c : cases) {
        Bytes b = c.in;
        INAV_WhitenPayload(b.data(), static_cast<uint8_t>(b.size()));
        EXPECT_EQ(b, c.out);
    }
    // Sixteen differing bytes run the sequence well past the two known values. Whitening twice
    // must restore them, since the same call serves both directions.
    Bytes packet(16);
    for (int i = 0; i < 16; i++) packet[i] = uint8_t(i * 37 + 5);
    Bytes original = packet;
    INAV_WhitenPayload(packet.data(), 16);
    EXPECT_NE(packet, original);
    INAV_WhitenPayload(packet.data(), 16);
    EXPECT_EQ(packet, original);
}

}  // namespace
