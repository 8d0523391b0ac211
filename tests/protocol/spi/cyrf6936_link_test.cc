/*
 * Checks the CYRF6936 link helpers that poll for the end of a transmission, judge its result, wait
 * for idle and fetch a received packet. Each case scripts what the status registers answer and
 * counts or compares the resulting reads. Answers that run out become 0, which is how a poll that
 * never finishes is made. The loops must therefore end by their own limit as well as by the status
 * bits.
 */
#include "protocol/spi/cyrf6936_link.h"

#include <string>
#include <vector>

#include "config/tx.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class CyrfLinkTest : public HeadlessTest {};

TEST_F(CyrfLinkTest, TransmitPollStopsAtTheDoneBitsOrTheLimit) {
    struct Case {
        Bytes status;  // what register 0x04 answers, then 0
        int polls;
        uint8_t done;
        uint8_t result;
        size_t reads;
    } cases[] = {
        {{0x00, 0x20, 0x02}, 20, 0x02, 0x02, 3},
        {{0x20}, 5, 0x02, 0x00, 5},  // the last value read counts, not the first
        {{0x00, 0x04}, 21, 0x06, 0x04, 2},
        {{}, 21, 0x02, 0x00, 21},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        radio_bus::script_reads(CYRF6936, 0x04, c.status);
        EXPECT_EQ(CYRF_PollTransmit(c.polls, c.done), c.result);
        EXPECT_EQ(radio_bus::trace(CYRF6936).size(), c.reads);
    }
}

TEST_F(CyrfLinkTest, FailedTransmissionsNeedAReset) {
    struct Case {
        uint8_t status;
        uint8_t tx_ctrl;
        bool failed;
    } cases[] = {
        {0x20, 0x00, true},   // error without completion
        {0x22, 0x00, false},  // completed despite the error bit
        {0x02, 0x80, true},   // still sending
        {0x02, 0x40, false}, {0x00, 0x00, false},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        radio_bus::script_reads(CYRF6936, 0x02, {c.tx_ctrl});
        EXPECT_EQ(CYRF_TransmitFailed(c.status), c.failed) << int(c.status);
    }
}

TEST_F(CyrfLinkTest, WaitForIdleReadsUntilBitSevenClears) {
    radio_bus::script_reads(CYRF6936, 0x02, {0x80, 0x80, 0x00});
    CYRF_WaitTransmitIdle(50);
    EXPECT_EQ(radio_bus::trace(CYRF6936), (Lines{"R 02 80", "R 02 80", "R 02 00"}));
    radio_bus::reset();
    // The last argument keeps the answer at 0x80 for good, so only the limit of 50 reads can end
    // the wait.
    radio_bus::script_reads(CYRF6936, 0x02, {0x80}, true);
    CYRF_WaitTransmitIdle(50);
    EXPECT_EQ(radio_bus::trace(CYRF6936).size(), 50u);
}

TEST_F(CyrfLinkTest, ReceiveReadsTheCountCappedAtTheBuffer) {
    // 0x02 in register 0x07 announces a packet; only then is the status read a second time. A
    // second read of 0x00 does no harm, because the first one's bits are kept, but an error or
    // receiving bit in either gives -1 and leaves the count and FIFO unread.
    struct Case {
        Bytes rx_status;
        uint8_t count;
        int result;
        Lines trace;
    } cases[] = {
        // a packet still arriving is read again; the second read adds its bits
        {{0x02, 0x02}, 3, 3, {"R 07 02", "R 07 02", "W 07 80", "R 09 03", "RX 21 00 00 00"}},
        // a receiver that claims 40 bytes fills no more than the buffer
        {{0x02, 0x00},
         40,
         16,
         {"R 07 02", "R 07 00", "W 07 80", "R 09 28",
          "RX 21 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}},
        {{0x03}, 3, -1, {"R 07 03"}},                   // an error: no second read, nothing fetched
        {{0x02, 0x04}, 3, -1, {"R 07 02", "R 07 04"}},  // still receiving
        {{0x00}, 3, -1, {"R 07 00"}},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        radio_bus::script_reads(CYRF6936, 0x07, c.rx_status);
        radio_bus::script_reads(CYRF6936, 0x09, {c.count});
        uint8_t buffer[17] = {};
        // A guard byte just behind the 16 that the call may fill; the case claiming 40 bytes would
        // overwrite it if the count were not capped.
        buffer[16] = 0x5A;
        EXPECT_EQ(CYRF_Receive(buffer, 16), c.result);
        EXPECT_EQ(radio_bus::trace(CYRF6936), c.trace);
        EXPECT_EQ(buffer[16], 0x5A);
    }
}
}  // namespace
