#include "protocol/spi/identity.h"

#include <vector>

#include "config/tx.h"
#include "core/misc.h"
#include "core/target.h"
#include "tests/support/headless.h"

namespace {
using Bytes = std::vector<uint8_t>;

uint32_t fed(uint32_t seed, const Bytes &bytes) {
    for (uint8_t b : bytes) rand32_r(&seed, b);
    return seed;
}

class IdentityTest : public HeadlessTest {};

// The feeds the modules describe, byte by byte.
TEST_F(IdentityTest, FeedsInTheirOrder) {
    struct Case {
        const char *name;
        uint32_t seed;
        unsigned feed;
        uint32_t fixed_id;
        int zero_steps;
        Bytes bytes;
    } cases[] = {
        // no fixed ID: every transmitter has the same identity
        {"fixed 0", ID_SEED_B2, 0, 0, 4, {0, 0, 0, 0}},
        // fixed ID 1: fed 01 00 00 00 before the four zero bytes
        {"fixed 1", ID_SEED_B2, 0, 1, 4, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"least significant first", ID_SEED_B2, 0, 0x12345678, 0, {0x78, 0x56, 0x34, 0x12}},
        {"always", ID_SEED_76, ID_FIXED_ALWAYS, 0, 1, {0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ID_Derive(c.seed, c.feed, c.fixed_id, c.zero_steps), fed(c.seed, c.bytes))
            << c.name;
    }
}

TEST_F(IdentityTest, SerialNumberComesFirst) {
    Transmitter.txid = 0x1234;
    uint8_t serial[12];
    MCU_SerialNumber(serial, 12);
    Bytes bytes(serial, serial + 12);
    for (uint8_t b : {0x05, 0x00, 0x00, 0x00, 0x00, 0x00}) bytes.push_back(b);
    EXPECT_EQ(ID_Derive(ID_SEED_76, ID_SERIAL, 5, 2), fed(ID_SEED_76, bytes));
    // A different transmitter ID gives a different identity from the same model.
    uint32_t first = ID_Derive(ID_SEED_76, ID_SERIAL, 5, 2);
    Transmitter.txid = 0x1235;
    EXPECT_NE(ID_Derive(ID_SEED_76, ID_SERIAL, 5, 2), first);
}

TEST_F(IdentityTest, StepsFeedZeros) {
    uint32_t state = ID_SEED_B2;
    EXPECT_EQ(ID_Step(&state, 3), fed(ID_SEED_B2, {0, 0, 0}));
    EXPECT_EQ(state, fed(ID_SEED_B2, {0, 0, 0}));
}
}  // namespace
