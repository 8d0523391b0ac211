// The unit's identity and the wiring of its radio modules, as the platform layer gives them.
#include <cstring>
#include <string>
#include <vector>

#include "config/tx.h"
#include "core/target.h"
#include "tests/support/headless.h"

namespace {
using PlatformTest = HeadlessTest;

// The length counts the terminator: 12 just holds the eleven characters, 5 leaves room for four,
// and 1 gives an empty string.
TEST_F(PlatformTest, TxNameFitsTheBuffer) {
    struct Case {
        int length;
        std::string name;
    };
    const Case cases[] = {{12, "QARO-10-Emu"}, {5, "QARO"}, {1, ""}, {40, "QARO-10-Emu"}};
    for (const Case &c : cases) {
        char buffer[48];
        std::memset(buffer, '#', sizeof buffer);
        TxName(buffer, c.length);
        EXPECT_EQ(std::string(buffer), c.name) << "length " << c.length;
        // The byte behind the terminator must keep its filler, which shows that a large length
        // does not lead to padding.
        EXPECT_EQ(buffer[c.name.size() + 1], '#') << "length " << c.length;
    }
    char untouched = '#';
    // With length 0 there is no room even for the terminator, so nothing may be written.
    TxName(&untouched, 0);
    EXPECT_EQ(untouched, '#');
}

// A zero txid yields a fixed sequence; others yield bytes derived from the txid. A short request
// returns the beginning of the long one, and a request for 20 still yields only 12 bytes.
TEST_F(PlatformTest, SerialNumberFollowsTxid) {
    struct Case {
        uint32_t txid;
        int length;
        std::vector<uint8_t> serial;
    };
    const Case cases[] = {
        {0, 6, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {0, 12, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {0x12345678, 12, {0x1C, 0x83, 0xB8, 0xB7, 0x80, 0x38, 0x95, 0x20, 0x38, 0x15, 0x23, 0xA4}},
        {0x12345678, 4, {0x1C, 0x83, 0xB8, 0xB7}},
        {1, 20, {0xEB, 0x15, 0x81, 0x1D, 0x15, 0x41, 0x1B, 0xB1, 0x42, 0x5B, 0x93, 0x23}},
        {0xFFFFFFFF, 6, {0x94, 0xCE, 0x1A, 0x39, 0xCC, 0x9A}},
    };
    for (const Case &c : cases) {
        Transmitter.txid = c.txid;
        uint8_t buffer[24];
        std::memset(buffer, 0x5A, sizeof buffer);
        MCU_SerialNumber(buffer, c.length);
        std::vector<uint8_t> want = c.serial;
        want.resize(sizeof buffer, 0x5A);  // nothing written beyond what was asked for
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + sizeof buffer), want)
            << "txid " << c.txid << " length " << c.length;
    }
}

TEST_F(PlatformTest, InitModulesWiresTheCyrf6936) {
    // Cleared first, so that whatever is found afterwards was set by MCU_InitModules.
    std::memset(&Transmitter, 0, sizeof Transmitter);
    MCU_InitModules();
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0xBBBBBBBBu);
    // The pin field is a bit mask: 0x1000 is bit 12, the same wiring that the text "b12" describes
    // below.
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].pin, 0x1000u);
    EXPECT_EQ(Transmitter.module_poweramp, 1);
    for (int m = A7105; m < TX_MODULE_LAST; m++) EXPECT_EQ(Transmitter.module_enable[m].port, 0u);
}

// For ordinary ports the number is decimal, from 0 to 15, and becomes a mask: b12 gives 1 << 12 =
// 0x1000. After F or S it is hexadecimal and stored as it stands, with a port of all ones, and
// must fit in 32 bits. Letters may have either case.
TEST_F(PlatformTest, PinSpecifications) {
    constexpr uint32_t OLD_PORT = 0x1234, OLD_PIN = 0x5678;
    struct Case {
        const char *text;
        int result;
        uint32_t port, pin;
    };
    const Case cases[] = {
        {"A0", 1, 0xAAAAAAAA, 0x0001},
        {"b12", 1, 0xBBBBBBBB, 0x1000},
        {"C15", 1, 0xCCCCCCCC, 0x8000},
        {"D07", 1, 0xDDDDDDDD, 0x0080},
        {"e3", 1, 0xEEEEEEEE, 0x0008},
        {"G1", 1, 0xABCDEFAB, 0x0002},
        {"F1f", 1, 0xFFFFFFFF, 0x1F},
        {"s0x100", 1, 0xFFFFFFFF, 0x100},
        {"S2000000", 1, 0xFFFFFFFF, 0x2000000},
        {"None", 1, 0, 0},
        {"nONe", 1, 0, 0},
        // Not understood: the record stays as it was.
        {"B16", 0, OLD_PORT, OLD_PIN},
        {"B", 0, OLD_PORT, OLD_PIN},
        {"B-1", 0, OLD_PORT, OLD_PIN},
        {"B1x", 0, OLD_PORT, OLD_PIN},
        {"A99999999999", 0, OLD_PORT, OLD_PIN},
        {"S", 0, OLD_PORT, OLD_PIN},
        {"Sxyz", 0, OLD_PORT, OLD_PIN},
        {"F100000000", 0, OLD_PORT, OLD_PIN},
        {"H1", 0, OLD_PORT, OLD_PIN},
        {"Nonesuch", 0, OLD_PORT, OLD_PIN},
        {"", 0, OLD_PORT, OLD_PIN},
    };
    for (const Case &c : cases) {
        // The record has to be one of the chip enables, because the return value also depends on
        // where the pin lives.
        mcu_pin &pin = Transmitter.module_enable[CC2500];
        pin = {OLD_PORT, OLD_PIN};
        EXPECT_EQ(MCU_SetPin(&pin, c.text), c.result) << c.text;
        EXPECT_EQ(pin.port, c.port) << c.text;
        EXPECT_EQ(pin.pin, c.pin) << c.text;
    }
}

// A return value of 0 does not prove that the record is unchanged: here the text is understood and
// stored, yet the place is refused.
TEST_F(PlatformTest, PinOutsideTheChipEnablesIsStoredButNotAccepted) {
    mcu_pin &multimod = Transmitter.module_enable[MULTIMOD];
    mcu_pin other = {};
    for (mcu_pin *pin : {&multimod, &other}) {
        *pin = {};
        EXPECT_EQ(MCU_SetPin(pin, "S3"), 0);
        EXPECT_EQ(pin->port, 0xFFFFFFFFu);
        EXPECT_EQ(pin->pin, 3u);
    }
    // The same text is accepted for a chip enable, so the refusals above come from the record and
    // not from the text.
    EXPECT_EQ(MCU_SetPin(&Transmitter.module_enable[NRF24L01], "S3"), 1);
}
}  // namespace
