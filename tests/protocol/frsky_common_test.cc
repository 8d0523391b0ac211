/*
 * Feeds readings to the FrSky telemetry decoder and checks the numbers it leaves in Telemetry and
 * Model. Input enters at three depths: finished hub pairs of id and value, eight-byte Smart Port
 * packets, and raw byte streams that must first be framed and unescaped. The decoder keeps state
 * between calls, such as a pending integer part, the ground level, the lowest cell and the running
 * discharge, so the order of calls within a test is part of what it checks. Loops over cases reset
 * the headless environment and run SetUp again before each case.
 */
#include "protocol/frsky_common.h"

#include <string>
#include <vector>

#include "config/model.h"
#include "core/telemetry.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"

namespace {
using Bytes = std::vector<uint8_t>;

class FrskyCommonTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        TELEMETRY_SetType(TLM_KIND_FRSKY);
        FRSKY_TelemetryStart();
    }
    static void hub(uint8_t id, uint16_t value) { FRSKY_ProcessHubPacket(id, value); }
    // Id and value go in low byte first: sport(0x0500, 12000) sends 1A 10 00 05 E0 2E 00 00. The
    // gain only matters for A2, where 100 leaves the factor 132 / 100.
    static void sport(uint16_t id, uint32_t value, int32_t gain = 100) {
        const uint8_t p[8] = {0x1A,
                              0x10,
                              uint8_t(id),
                              uint8_t(id >> 8),
                              uint8_t(value),
                              uint8_t(value >> 8),
                              uint8_t(value >> 16),
                              uint8_t(value >> 24)};
        FRSKY_ProcessSportPacket(p, gain);
    }
    // The parser remembers its position between calls, so a frame may be split over two of them;
    // the restart check relies on that.
    static void hub_stream(const Bytes &bytes) {
        for (uint8_t b : bytes) FRSKY_ParseHubByte(b);
    }
    static void sport_stream(const Bytes &bytes) {
        for (uint8_t b : bytes) FRSKY_ParseSportByte(b, 100);
    }
    static int32_t v(unsigned n) { return Telemetry.value[n]; }
};

// The fixed ID is fed also when it is 0, so a model without one has an ID of its own.
TEST_F(FrskyCommonTest, TransmitterIdFeedsSerialAndFixedIdAlways) {
    for (uint32_t fixed : {0u, 1u, 0x12345678u}) {
        Model.fixed_id = fixed;
        EXPECT_EQ(FRSKY_TxId(), ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, fixed, 1));
    }
    // Without ID_FIXED_ALWAYS a fixed ID of 0 derives another number, so dropping the flag would
    // change the ID of models that have none.
    Model.fixed_id = 0;
    uint32_t without = FRSKY_TxId();
    EXPECT_NE(without, ID_Derive(ID_SEED_76, ID_SERIAL, 0, 1));
}

TEST_F(FrskyCommonTest, HubValuesWithTheirUnits) {
    struct Step {
        uint8_t id;
        uint16_t value;
    };
    // Signed readings come as 16-bit two's complement: 0xFFEC is -20 and 0xFF38 is -200. Volt3 has
    // two scales: 2500 - 2000 = 500, but 150 × 10 = 1500. A decimal part counts only after the
    // integer part of its own kind, so 0x3B after 0x10 yields nothing.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        unsigned n;  // FrSky value, or a GPS number
        // The time packs year, month, day, hour, minute and second from bit 26 downwards. 0x0C16
        // holds month 12 above day 22, and 0x2D0D minute 45 above hour 13. 64 bits hold both this
        // unsigned value and the negative longitudes.
        int64_t expected;
    } cases[] = {
        {"temp1 signed", {{0x02, 0xFFEC}}, TLM_FRSKY_TEMP1, -20},
        {"rpm", {{0x03, 3000}}, TLM_FRSKY_RPM, 3000},
        {"fuel", {{0x04, 80}}, TLM_FRSKY_FUEL, 80},
        {"temp2", {{0x05, 25}}, TLM_FRSKY_TEMP2, 25},
        {"vsi signed", {{0x30, 0xFF38}}, TLM_FRSKY_VSI, -200},
        {"volt3 above 1999", {{0x39, 2500}}, TLM_FRSKY_VOLT3, 500},
        {"volt3 × 10", {{0x39, 150}}, TLM_FRSKY_VOLT3, 1500},
        // (12 × 21000 + 6 × 2100) / 110
        {"voltage parts", {{0x3A, 12}, {0x3B, 6}}, TLM_FRSKY_VOLT_A, 2405},
        {"voltage without its integer part", {{0x10, 12}, {0x3B, 6}}, TLM_FRSKY_VOLT_A, 0},
        {"id above 0x3B ignored", {{0x40, 5}}, TLM_FRSKY_RPM, 0},
        // (123 × 100 + 45) × 10 mm
        {"gps altitude", {{0x01, 123}, {0x09, 45}}, TLM_GPS_ALTITUDE, 123450},
        // (10 × 100 + 50) × 5556 / 1080
        {"gps speed", {{0x11, 10}, {0x19, 50}}, TLM_GPS_SPEED, 5401},
        // (122 × 60 + 15) × 60000 + 5000 × 6, west
        {"longitude", {{0x12, 12215}, {0x1A, 5000}, {0x22, 'W'}}, TLM_GPS_LONGITUDE, -440130000},
        {"latitude", {{0x13, 4530}, {0x1B, 5000}, {0x23, 'N'}}, TLM_GPS_LATITUDE, 163830000},
        {"time",
         {{0x15, 0x0C16}, {0x16, 26}, {0x17, 0x2D0D}, {0x18, 30}},
         TLM_GPS_TIME,
         26ll << 26 | 12 << 22 | 22 << 17 | 13 << 12 | 45 << 6 | 30},
    };
    for (const auto &c : cases) {
        // A value or integer part left by the previous row could make this one pass or fail
        // wrongly.
        headless::reset();
        SetUp();
        for (const auto &s : c.steps) hub(s.id, s.value);
        int64_t got = 0;
        switch (c.n) {
            case TLM_GPS_ALTITUDE: got = Telemetry.gps.altitude; break;
            case TLM_GPS_SPEED: got = Telemetry.gps.velocity; break;
            case TLM_GPS_LONGITUDE: got = Telemetry.gps.longitude; break;
            case TLM_GPS_LATITUDE: got = Telemetry.gps.latitude; break;
            case TLM_GPS_TIME: got = Telemetry.gps.time; break;
            default: got = v(c.n);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // The rows expecting 0 are those whose input is ignored, so no update is demanded of them.
        if (c.expected) {
            EXPECT_TRUE(TELEMETRY_IsUpdated(c.n)) << c.name;
        }
    }
}

TEST_F(FrskyCommonTest, HubAltitudeFromItsPartsAgainstTheGroundLevel) {
    // High precision: a decimal part above 9 is taken as it is, and stays so.
    hub(0x10, 70);
    // The first complete altitude, 70 × 100 + 100 = 7100, becomes the ground level, and the
    // altitude relative to it is 0.
    hub(0x21, 100);
    EXPECT_EQ(Model.ground_level, 7100u);
    EXPECT_EQ(v(TLM_FRSKY_ALT), 0);
    hub(0x10, 72);
    // A 5 would be low precision in a fresh decoder; after the 100 above it adds a full 5, giving
    // 7205.
    hub(0x21, 5);
    EXPECT_EQ(v(TLM_FRSKY_ALT), 7205 - 7100);
    // A negative integer part subtracts the decimals.
    hub(0x10, 0xFFFD);
    // 0xFFFD is -3, so the altitude is -300 - 50; adding the decimals would give -250.
    hub(0x21, 50);
    EXPECT_EQ(v(TLM_FRSKY_ALT), -350 - 7100);

    // Low precision: decimals 0..9 count as hundredths of the hundredths.
    headless::reset();
    // The precision stays once chosen, so the low one can only be seen after a new start.
    SetUp();
    hub(0x10, 70);
    hub(0x21, 5);
    EXPECT_EQ(Model.ground_level, 7000u);
    // Decimals without a pending integer part are dropped.
    hub(0x3A, 1);
    hub(0x21, 50);
    EXPECT_EQ(Model.ground_level, 7000u);
    EXPECT_EQ(v(TLM_FRSKY_ALT), 0);
}

TEST_F(FrskyCommonTest, HubCellsSumAndLowest) {
    // Cell number in bits 4..7; voltage: high nibble in bits 0..3, low byte in bits 8..15.
    hub(0x06, 0x3418);  // cell 1: 0x834 = 2100 / 5 = 420
    EXPECT_EQ(v(TLM_FRSKY_CELL2), 420);
    // The lowest cell waits for cell 0, the start of a round; taking it from cell 1 alone would
    // show 420 here.
    EXPECT_EQ(v(TLM_FRSKY_MIN_CELL), 0);  // cell 0 not seen yet
    hub(0x06, 0xD007);                    // cell 0: 0x7D0 = 2000 / 5 = 400
    EXPECT_EQ(v(TLM_FRSKY_CELL1), 400);
    EXPECT_EQ(v(TLM_FRSKY_ALL_CELL), 820);
    EXPECT_EQ(v(TLM_FRSKY_MIN_CELL), 400);
    // The sum is built from the stored cells, so one changed cell gives 400 + 418 without the
    // other being sent again.
    hub(0x06, 0x3418 - 0x0A00);  // cell 1 drops to 0x82A = 2090 / 5 = 418
    EXPECT_EQ(v(TLM_FRSKY_ALL_CELL), 818);
    // Cell numbers past six are not stored over the values that follow the cells.
    Telemetry.value[TLM_FRSKY_FUEL] = 55;
    Telemetry.value[TLM_FRSKY_AMPS] = 66;
    // 0x68 names cell 6 and 0x78 cell 7. Counting starts at 0, so 5 is the last cell with a place
    // of its own, and the planted 55 and 66 would show a write beyond it.
    hub(0x06, 0x3468);
    hub(0x06, 0x3478);
    EXPECT_EQ(v(TLM_FRSKY_FUEL), 55);
    EXPECT_EQ(v(TLM_FRSKY_AMPS), 66);
    EXPECT_EQ(v(TLM_FRSKY_ALL_CELL), 818);
    EXPECT_EQ(v(TLM_FRSKY_MIN_CELL), 400);
}

// 1.0 A in tenths for 3600 ms is 36000 mA·ms/100, one unit of consumed capacity. The first
// value only starts the integration, whatever the clock shows, and the clock may wrap.
TEST_F(FrskyCommonTest, CurrentIntegratesFromTheFirstValue) {
    for (bool smart_port : {false, true}) {
        // The clock starts 4096 ms before its wrap, so the second interval, from 3600 to 5400 ms,
        // runs across it.
        headless::reset(0xFFFFF000u);
        SetUp();
        auto current = [&](uint16_t value) {
            if (smart_port)
                sport(0x0200, value);
            else
                hub(0x28, value);
        };
        current(10);
        EXPECT_EQ(FRSKY_DischargeDAms(), 0u) << smart_port;
        EXPECT_EQ(v(TLM_FRSKY_DIS), 0);
        headless::advance_ms(3600);
        current(10);
        EXPECT_EQ(FRSKY_DischargeDAms(), 36000u) << smart_port;
        EXPECT_EQ(v(TLM_FRSKY_DIS), 1);
        EXPECT_EQ(v(TLM_FRSKY_AMPS), 10);
        headless::advance_ms(1800);
        // The interval is charged at the value that ends it: 20 × 1800 = 36000 more makes 72000,
        // or 2 units. Charging the earlier 10 would give 54000 and still 1.
        current(20);
        EXPECT_EQ(v(TLM_FRSKY_DIS), 2);
    }
}

TEST_F(FrskyCommonTest, SmartPortSensorsWithTheirUnits) {
    // Products are cut, not rounded: 255 × 1.32 = 336.6 gives 336. Ids such as 0x0215 and 0x041F
    // select the same value as the start of their group of sixteen. For positions bit 31 picks
    // longitude and bit 30 the negative side, and the remaining number is multiplied by 6:
    // 73350000 becomes -440100000.
    struct Case {
        const char *name;
        uint16_t id;
        uint32_t value;
        unsigned n;
        int64_t expected;
    } cases[] = {
        {"A1 × 1.32", 0xF102, 255, TLM_FRSKY_VOLT3, 336},
        {"A1 low byte", 0xF102, 0x1264, TLM_FRSKY_VOLT3, 132},
        {"A2 × 132 × gain / 10000", 0xF103, 211, TLM_FRSKY_VOLT2, 278},
        {"battery", 0xF104, 50, TLM_FRSKY_VOLT_A, 66},
        {"vario signed", 0x0110, 0xFFFFFF2D, TLM_FRSKY_VSI, -211},
        {"0x0210 voltage", 0x0215, 1234, TLM_FRSKY_VOLT_A, 1234},
        {"temp1", 0x0400, 0xFFFFFFF6, TLM_FRSKY_TEMP1, -10},
        {"temp2", 0x041F, 40, TLM_FRSKY_TEMP2, 40},
        {"rpm", 0x0500, 12000, TLM_FRSKY_RPM, 12000},
        {"fuel", 0x0600, 75, TLM_FRSKY_FUEL, 75},
        {"hub value below 0x100", 0x0004, 0x10050, TLM_FRSKY_FUEL, 0x50},
        // 45° 30.5' N: minutes × 10000
        {"latitude", 0x0800, 27305000, TLM_GPS_LATITUDE, 163830000},
        {"longitude west", 0x0800, 0xC0000000u | 73350000, TLM_GPS_LONGITUDE, -440100000},
        {"gps altitude", 0x0820, 12345, TLM_GPS_ALTITUDE, 123450},
        {"gps speed", 0x0830, 10800, TLM_GPS_SPEED, 5556},
        {"unknown", 0x0700, 5, TLM_FRSKY_RPM, 0},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        sport(c.id, c.value);
        int64_t got = 0;
        switch (c.n) {
            case TLM_GPS_ALTITUDE: got = Telemetry.gps.altitude; break;
            case TLM_GPS_SPEED: got = Telemetry.gps.velocity; break;
            case TLM_GPS_LONGITUDE: got = Telemetry.gps.longitude; break;
            case TLM_GPS_LATITUDE: got = Telemetry.gps.latitude; break;
            default: got = v(c.n);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // A frame type other than 0x10 carries no sensor value.
    headless::reset();
    SetUp();
    // Apart from its type 0x32 this is a valid RPM packet with value 16, so the 0 below comes from
    // the type check alone.
    const uint8_t p[8] = {0x1A, 0x32, 0x00, 0x05, 0x10, 0x00, 0x00, 0x00};
    FRSKY_ProcessSportPacket(p, 100);
    EXPECT_EQ(v(TLM_FRSKY_RPM), 0);
}

TEST_F(FrskyCommonTest, SmartPortAltitudeCellsAndDateTime) {
    sport(0x0100, 1500);
    EXPECT_EQ(Model.ground_level, 1500u);
    // Smart Port altitudes arrive whole, so each packet is enough: 1750 - 1500 = 250.
    sport(0x0101, 1750);
    EXPECT_EQ(v(TLM_FRSKY_ALT), 250);

    // First cell 0 of 2: 4.20 V in bits 8..19, 4.00 V in bits 20..31, both in 2 mV.
    sport(0x0300, 0x20u | 2100u << 8 | 2000u << 20);
    // In the low byte 0x20 the upper nibble is the cell count and the lower one the first cell.
    // Each voltage is divided by 5: 2100 gives 420.
    EXPECT_EQ(v(TLM_FRSKY_CELL1), 420);
    EXPECT_EQ(v(TLM_FRSKY_CELL2), 400);
    EXPECT_EQ(v(TLM_FRSKY_ALL_CELL), 820);
    EXPECT_EQ(v(TLM_FRSKY_MIN_CELL), 400);
    // The second value of the last cell of the count is not a cell.
    sport(0x0300, 0x32u | 2050u << 8 | 1000u << 20);
    // 0x32 means cell 2 of 3, so only 2050 / 5 = 410 is stored. Taking the 1000 too would put 200
    // in cell 4 and pull the lowest cell down to it.
    EXPECT_EQ(v(TLM_FRSKY_CELL3), 410);
    EXPECT_EQ(v(TLM_FRSKY_CELL4), 0);
    EXPECT_EQ(v(TLM_FRSKY_MIN_CELL), 400);
    // Cell numbers past six leave the following values alone.
    Telemetry.value[TLM_FRSKY_FUEL] = 55;
    sport(0x0300, 0x86u | 2050u << 8 | 1000u << 20);
    EXPECT_EQ(v(TLM_FRSKY_FUEL), 55);

    sport(0x0850, 26u << 24 | 12u << 16 | 22u << 8 | 0xFF);  // date
    // A low byte of 0xFF marks a date, which is held back until a time packet completes it.
    EXPECT_EQ(Telemetry.gps.time, 0u);
    sport(0x0850, 13u << 24 | 45u << 16 | 30u << 8);  // time
    EXPECT_EQ(Telemetry.gps.time, 26u << 26 | 12u << 22 | 22u << 17 | 13u << 12 | 45u << 6 | 30u);
}

TEST_F(FrskyCommonTest, HubStreamFramesEscapesAndResets) {
    // A frame is 5E, id, value low byte, value high byte, 5E. After 5D the next byte is XORed with
    // 0x60, so 3E stands for 5E. The id 0x44 would pass for fuel if just its low six bits were
    // looked at.
    struct Case {
        const char *name;
        Bytes bytes;
        unsigned n;
        int32_t expected;
    } cases[] = {
        {"one frame", {0x5E, 0x02, 0x1A, 0x00, 0x5E}, TLM_FRSKY_TEMP1, 26},
        {"closing 5E opens the next",
         {0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x04, 0x10, 0x00, 0x5E},
         TLM_FRSKY_FUEL,
         16},
        {"escaped 5E", {0x5E, 0x04, 0x5D, 0x3E, 0x00, 0x5E}, TLM_FRSKY_FUEL, 0x5E},
        {"escaped 5D", {0x5E, 0x04, 0x5D, 0x3D, 0x00, 0x5E}, TLM_FRSKY_FUEL, 0x5D},
        {"bytes before a start",
         {0x02, 0x1A, 0x00, 0x5E, 0x04, 0x07, 0x00, 0x5E},
         TLM_FRSKY_FUEL,
         7},
        {"no closing 5E", {0x5E, 0x04, 0x10, 0x00, 0x01, 0x5E}, TLM_FRSKY_FUEL, 0},
        {"id of 64 and above", {0x5E, 0x44, 0x10, 0x00, 0x5E}, TLM_FRSKY_FUEL, 0},
        {"a start inside a frame restarts it",
         {0x5E, 0x04, 0x10, 0x5E, 0x04, 0x11, 0x00, 0x5E},
         TLM_FRSKY_FUEL,
         0x11},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        hub_stream(c.bytes);
        EXPECT_EQ(v(c.n), c.expected) << c.name;
    }
    // A restart drops a frame in progress.
    headless::reset();
    SetUp();
    hub_stream({0x5E, 0x04, 0x10});
    // Without the restart the two bytes that follow would complete the frame and set fuel to 16.
    FRSKY_HubStreamRestart();
    hub_stream({0x00, 0x5E});
    EXPECT_EQ(v(TLM_FRSKY_FUEL), 0);
}

TEST_F(FrskyCommonTest, SmartPortStreamUnescapesAndDecodesEightBytes) {
    // 7D 5E is 0x7E inside the packet.
    sport_stream({0x7E, 0x1A, 0x10, 0x00, 0x04, 0x7D, 0x5E, 0x00, 0x00, 0x00});
    // 7D XORs the next byte with 0x20: 5E becomes 7E as data and does not start a packet.
    EXPECT_EQ(v(TLM_FRSKY_TEMP1), 0x7E);
    // A start inside a packet begins a new one.
    sport_stream({0x7E, 0x1A, 0x10, 0x00, 0x05, 0x7E, 0x1A, 0x10, 0x00, 0x06, 0x2A, 0, 0, 0});
    EXPECT_EQ(v(TLM_FRSKY_RPM), 0);
    EXPECT_EQ(v(TLM_FRSKY_FUEL), 42);
    // Bytes after a decoded packet wait for the next start.
    sport_stream({0x1A, 0x10, 0x00, 0x05, 0x01, 0, 0, 0});
    EXPECT_EQ(v(TLM_FRSKY_RPM), 0);
    sport_stream({0x7E, 0x1A, 0x10, 0x00, 0x05});
    // The four bytes sent next would otherwise fill the packet up to eight and set the RPM to 1.
    FRSKY_SportStreamRestart();
    sport_stream({0x01, 0, 0, 0});
    EXPECT_EQ(v(TLM_FRSKY_RPM), 0);
}

TEST_F(FrskyCommonTest, ResetClearsGroundDischargeAndLowestCell) {
    hub(0x10, 70);
    hub(0x21, 100);
    hub(0x28, 10);
    headless::advance_ms(3600);
    hub(0x28, 10);
    hub(0x06, 0xD007);
    // The lowest cell must have left its starting value, or the check after the reset would prove
    // nothing.
    ASSERT_EQ(v(TLM_FRSKY_MIN_CELL), 400);
    FRSKY_TelemetryReset();
    EXPECT_EQ(Model.ground_level, 0u);
    EXPECT_EQ(FRSKY_DischargeDAms(), 0u);
    // 500 is 5.00 V, above the cells used here, so the next real cell can be the lower one.
    EXPECT_EQ(v(TLM_FRSKY_MIN_CELL), 500);
    // The next altitude sets the ground level again.
    hub(0x10, 80);
    hub(0x21, 0);
    // 80 × 100 + 0 = 8000; a level that survived the reset would still be 7100.
    EXPECT_EQ(Model.ground_level, 8000u);
}

}  // namespace
