/*
 * Runs the data logger against a datalog.bin of fixed size and compares the resulting bytes. A
 * test selects values, `start` writes the file and lets DATALOG_Init find where its data ends, and
 * `run` advances the clock and calls DATALOG_Update. The log is a chain of blocks: an 18-byte
 * header holding the rate and the selection, then records of a 0xFF marker followed by the
 * selected values, low byte first. DATALOG_Remaining gives the bytes left behind the write
 * position. Tests that start the logger repeatedly call DATALOG_ResetState in between.
 */
#include "core/datalog.h"

#include <fstream>
#include <string>
#include <vector>

#include "config/model.h"
#include "core/inputs.h"
#include "core/telemetry.h"
#include "core/timer.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/data_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Clears the whole selection first, because DATALOG_ApplyMask changes a single bit and earlier
// choices would otherwise stay. The order of the arguments has no effect on the record layout.
void select(std::initializer_list<unsigned> numbers) {
    for (uint8_t &b : Model.datalog_source) b = 0;
    for (unsigned n : numbers) DATALOG_ApplyMask(n, 1);
}

// Loggable number of a source.
constexpr unsigned logged(unsigned src) { return DLOG_INPUTS + src - 1; }

// Expected header for the selection in Model at the time of the call, so build it before changing
// the selection again. The three leading bytes and the 15 selection bytes fill the 18 exactly.
Bytes header(uint8_t rate) {
    Bytes h(18, 0);
    h[0] = 3;
    h[1] = 10;
    h[2] = rate;
    for (int i = 0; i < NUM_DATALOG_BYTES; i++) h[3 + i] = Model.datalog_source[i];
    return h;
}

// Fixture with logging switched on and a folder of its own for each test.
class DatalogTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Model.datalog_enable = SRC_GEAR1;
        // The two gear positions are kept opposite, here and wherever a test flips the switch.
        headless::set_input(SRC_GEAR1, 10000);
        headless::set_input(SRC_GEAR0, -10000);
        cycles();
    }

    // A log file of `size` zero bytes, or of the given contents, then the start-up.
    void start(size_t size) { start(Bytes(size, 0)); }
    // The file has to be in place before DATALOG_Init, which takes the write position from its
    // contents and does not create a file.
    void start(const Bytes &contents) {
        folder.write("datalog.bin", text_of(contents));
        DATALOG_Init();
    }

    // User-interface ticks with the logger, every 100 ms.
    static void run(uint32_t ms) {
        // Rounds up to whole ticks, so run(3900) makes 39 updates. The clock moves before each
        // update, which puts the first update 100 ms after the call.
        for (uint32_t t = 0; t < ms; t += 100) {
            headless::advance_ms(100);
            DATALOG_Update();
        }
    }

    // Reads the file afresh on each call, so a copy taken earlier does not follow later writes.
    Bytes file() const { return bytes_of(folder.read("datalog.bin")); }

    DataFolder folder{DataFolder::EMPTY};
};

TEST_F(DatalogTest, RecordsHoldTheSelectedValuesInOrder) {
    Model.timer[0].type = TIMER_STOPWATCH;
    TIMER_Reset(0);
    TIMER_StartStop(0);
    for (int i = 0; i < 10; i++) {  // 1 s of timer 1
        headless::advance_ms(100);
        TIMER_Update();
    }
    // The array index is one higher than the offset from DLOG_TELEMETRY: value[2] is logged as
    // DLOG_TELEMETRY + 1. Of 0x12345, 0x2345 remains and is stored as 0x45, 0x23.
    Telemetry.value[2] = 0x12345;  // low 16 bits logged
    Telemetry.gps.latitude = -2;
    Telemetry.gps.longitude = 0x01020304;
    Telemetry.gps.time = 0xA0B0C0D0;
    headless::set_input(SRC_AIL, -10000);
    headless::set_input(SRC_THR, 5555);
    cycles();
    Model.datalog_rate = DLOG_RATE_1SEC;
    // The values take 2 + 2 + 1 + 1 + 8 + 4 = 18 bytes, which makes records of 19 with the marker.
    select({DLOG_TIMER1, DLOG_TELEMETRY + 1, logged(SRC_AIL), logged(SRC_THR), DLOG_GPS_COORDS,
            DLOG_GPS_TIME});
    start(200);
    run(1100);  // the first record at once, the next a second later

    // Used twice below: `run` does not call TIMER_Update, so the stopwatch still shows 1 s in the
    // second record.
    Bytes record = {0xFF, 0x01, 0x00,  // 1 s
                    0x45, 0x23,        // telemetry value 2
                    0x9C,              // -100 %
                    0x37,              // 55 %
                    0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0};
    Bytes expected = header(DLOG_RATE_1SEC);
    expected.insert(expected.end(), record.begin(), record.end());
    expected.insert(expected.end(), record.begin(), record.end());
    expected.resize(200, 0);
    EXPECT_EQ(file(), expected);
    EXPECT_EQ(DATALOG_Remaining(), 200u - 18 - 2 * 19);
}

TEST_F(DatalogTest, SourcePercentagesAreLimitedToOneByte) {
    // Hundredths of a percent are cut towards zero, so -199 becomes -1 (0xFF) and 199 becomes 1.
    // The result is then held to the range of a signed byte: 147 becomes 127, and -147 becomes
    // -128 (0x80).
    struct Case {
        int32_t value;
        uint8_t logged;
    } cases[] = {
        {10000, 100}, {-10000, 0x9C}, {-199, 0xFF}, {199, 1}, {14700, 127}, {-14700, 0x80},
    };
    // Channel 1 carries the value through one mixer line with offset, so it can pass ±128 %.
    Model.limits[0].max = Model.limits[0].min = 150;
    Model.limits[0].scalar = 100;
    select({logged(SRC_CH1)});
    // Exactly one header and one two-byte record per case, so no space is left for extra records.
    start(18 + 2 * std::size(cases));
    for (const Case &c : cases) {
        Model.mixers[0] = make_line(SRC_AUX4, 0, 100);
        // The input reaches ±100 % at most and the line's offset adds the rest in whole percents:
        // 14700 is split into a knob of 10000 and an offset of 47.
        int32_t knob = c.value > 10000 ? 10000 : c.value < -10000 ? -10000 : c.value;
        Model.mixers[0].offset = static_cast<int8_t>((c.value - knob) / 100);
        headless::set_input(SRC_AUX4, knob);
        cycles(2);
        // One record falls into each run, so record i belongs to case i.
        run(1000);
    }
    Bytes f = file();
    ASSERT_EQ(f.size(), 18 + 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(f[18 + 2 * i], 0xFF);
        EXPECT_EQ(f[18 + 2 * i + 1], cases[i].logged) << cases[i].value;
    }
}

TEST_F(DatalogTest, StopsWhenTheNextRecordDoesNotFit) {
    select({DLOG_TELEMETRY, DLOG_TELEMETRY + 1, DLOG_TELEMETRY + 2, DLOG_TELEMETRY + 3,
            DLOG_TELEMETRY + 4});  // 10 bytes: records of 11
    // 1000 - 18 leaves 982 bytes, which is 89 records of 11 and 3 bytes over. The 100 seconds that
    // follow are more than enough to reach that limit.
    start(1000);
    run(100 * 1000);
    Bytes f = file();
    ASSERT_EQ(f.size(), 1000u) << "the file never grows";
    EXPECT_EQ(DATALOG_Remaining(), 3u);
    size_t records = 0;
    // Counts markers at their expected places and stops at the first gap, so a shifted or partly
    // written record would lower the count.
    for (size_t pos = 18; pos + 11 <= f.size() && f[pos] == 0xFF; pos += 11) records++;
    EXPECT_EQ(records, 89u);
    EXPECT_EQ(f[997], 0);
    EXPECT_EQ(f[998], 0);
    EXPECT_EQ(f[999], 0);
}

TEST_F(DatalogTest, FilesTooSmallOrMissingAreLeftAlone) {
    select({DLOG_TIMER1});
    // The first three sizes cannot hold a header. 20 can, but a header and a timer record need 21
    // bytes, so not even the header may be written.
    for (size_t size : {0, 1, 17, 20}) {
        start(size);
        run(3000);
        EXPECT_EQ(file(), Bytes(size, 0)) << size;
        EXPECT_EQ(DATALOG_Remaining(), size) << size;
        DATALOG_ResetState();
    }
    folder.remove("datalog.bin");
    // Start-up, updates and reset each get a chance to create the file, and none may do so.
    DATALOG_Init();
    run(3000);
    DATALOG_Reset();
    EXPECT_EQ(DATALOG_Remaining(), 0u);
    EXPECT_FALSE(folder.exists("datalog.bin")) << "never created";
}

TEST_F(DatalogTest, WritePositionFoundAfterExistingData) {
    // A header with just its first selection byte filled in: 0x01 selects timer 1, 0x03 timers 1
    // and 2.
    auto block = [](uint8_t first_selection_byte) {
        Bytes b(18, 0);
        b[0] = 3;
        b[1] = 10;
        b[3] = first_selection_byte;
        return b;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Bytes rec3 = {0xFF, 1, 2};        // timer 1 only
    const Bytes rec5 = {0xFF, 1, 2, 3, 4};  // timers 1 and 2
    // The walk needs each header's selection to know the record length. With two blocks the data
    // ends at 18 + 3 + 18 + 2 * 5 = 49. Before any header, a 0xFF counts as a record of one byte.
    // In the last row the selection makes records of 17 bytes, and 18 + 17 passes the end at 30,
    // so the file counts as full, as it does for garbage and for a cut-off header.
    struct Case {
        const char *what;
        Bytes contents;
        size_t size;
        long position;  // where the data ends
    } cases[] = {
        {"empty", {}, 64, 0},
        {"one block", join({block(0x01), rec3, rec3}), 64, 24},
        {"two blocks", join({block(0x01), rec3, block(0x03), rec5, rec5}), 64, 49},
        {"record before any header", {0xFF, 0xFF}, 64, 2},
        {"all records", Bytes(64, 0xFF), 64, 64},
        {"garbage", Bytes(64, 0x55), 64, 64},
        {"header cut off", join({Bytes(60, 0xFF), {3, 10}}), 62, 62},
        {"record past the end", join({block(0xFF), {0xFF}}), 30, 30},
    };
    for (const Case &c : cases) {
        Bytes contents = c.contents;
        // Pads with zeros, which mark free space to the walk.
        contents.resize(c.size, 0);
        start(contents);
        EXPECT_EQ(DATALOG_Remaining(), c.size - c.position) << c.what;
        DATALOG_ResetState();
    }

    // Logging goes on behind what is there; the old data stays as it was.
    Bytes old = join({block(0x03), rec5});
    Bytes contents = old;
    contents.resize(100, 0);
    // Differs from the old block's selection, so the new records need their own header: it fills
    // bytes 23 to 40 and the first marker follows at 41.
    select({DLOG_TIMER1});
    start(contents);
    run(100);
    Bytes f = file();
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 23), old);
    EXPECT_EQ(Bytes(f.begin() + 23, f.begin() + 41), header(Model.datalog_rate));
    EXPECT_EQ(f[41], 0xFF);
    EXPECT_EQ(f.size(), 100u);
}

// Read system calls of this process so far (Linux's I/O accounting), or -1 without it.
long long read_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    // Each line is a name with its colon and a number, so splitting at white space is enough.
    // Without the file the first read fails and the loop is skipped.
    while (io >> key >> value) {
        if (key == "syscr:") return value;
    }
    return -1;
}

// A log of several scan blocks: a header that straddles a block boundary, records across the
// others. And the walk reads a long log in blocks, not record by record.
TEST_F(DatalogTest, LongLogsAreWalkedInBlocks) {
    Bytes contents(18, 0);
    contents[0] = 3, contents[1] = 10, contents[3] = 0x01;  // timer 1: records of 3 bytes
    for (int i = 0; i < 1357; i++) contents.insert(contents.end(), {0xFF, 1, 2});
    ASSERT_EQ(contents.size(), 4089u);  // the next header runs from 4089 to 4106
    Bytes next(18, 0);
    next[0] = 3, next[1] = 10, next[3] = 0x03;  // timers 1 and 2: records of 5 bytes
    contents.insert(contents.end(), next.begin(), next.end());
    for (int i = 0; i < 1000; i++) contents.insert(contents.end(), {0xFF, 1, 2, 3, 4});
    // The data ends at 4107 + 5000 = 9107, so its records also cross the boundary at 8192. The
    // zeros behind it are the free space.
    contents.resize(3 * 4096 + 100, 0);
    start(contents);
    EXPECT_EQ(DATALOG_Remaining(), contents.size() - (4107 + 5000));
    DATALOG_ResetState();

    // With no header, each 0xFF is a record of its own, the worst case for a walk that reads
    // record by record: about a million reads.
    const size_t size = 1 << 20;  // a megabyte of records of one byte each
    folder.write("datalog.bin", std::string(size, '\xFF'));
    long long before = read_calls();
    // Leaves the test here, after the position check above has already run.
    if (before < 0) GTEST_SKIP() << "no I/O accounting here";
    DATALOG_Init();
    long long reads = read_calls() - before;
    EXPECT_EQ(DATALOG_Remaining(), 0u);
    // Blocks of 4096 bytes need about 256 reads. The limit of 1024 leaves room for the few made by
    // the counter itself.
    EXPECT_LT(reads, static_cast<long long>(size / 1024)) << "reads for " << size << " bytes";
}

TEST_F(DatalogTest, EnableSwitchRateAndNewHeaders) {
    select({DLOG_TIMER1});
    Model.datalog_rate = DLOG_RATE_5SEC;
    headless::set_input(SRC_GEAR1, -10000);
    headless::set_input(SRC_GEAR0, 10000);
    cycles();
    start(200);
    run(10000);
    // Not even a header is written while the switch is off.
    EXPECT_EQ(DATALOG_Remaining(), 200u) << "switch off";

    headless::set_input(SRC_GEAR1, 10000);
    headless::set_input(SRC_GEAR0, -10000);
    cycles();
    run(10000);  // at once, then every 5 s
    // The 100 updates log at 100 ms and at 5100 ms. A third record would fall just after the run.
    EXPECT_EQ(DATALOG_Remaining(), 200u - 18 - 2 * 3);

    // A rate change from the page: its own header; the block before stays readable.
    Model.datalog_rate = DLOG_RATE_1SEC;
    run(2000);
    Bytes f = file();
    EXPECT_EQ(Bytes(f.begin() + 24, f.begin() + 42), header(DLOG_RATE_1SEC));
    // Two headers and four records of 3 bytes: two at the old rate and two at the new one.
    EXPECT_EQ(DATALOG_Remaining(), 200u - 2 * 18 - 4 * 3);

    // A selection change: a header first, and nothing for four seconds.
    select({DLOG_TIMER1, DLOG_GPS_SPEED});
    DATALOG_UpdateState();
    size_t before = DATALOG_Remaining();
    run(3900);
    EXPECT_EQ(DATALOG_Remaining(), before);
    run(200);
    // One header and one record of 1 + 2 + 4 = 7 bytes: marker, timer and GPS speed.
    EXPECT_EQ(DATALOG_Remaining(), before - 18 - 7);
}

TEST_F(DatalogTest, ResetEmptiesTheFileInPlace) {
    select({DLOG_TIMER1});
    start(300);
    run(5000);
    ASSERT_LT(DATALOG_Remaining(), 300u);
    DATALOG_Reset();
    EXPECT_EQ(file(), Bytes(300, 0));
    EXPECT_EQ(DATALOG_Remaining(), 300u);
    // Long enough for a pause of four seconds like the one after a selection change. Logging then
    // begins at the start of the file with a new header.
    run(4100);
    Bytes f = file();
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 18), header(Model.datalog_rate));
    EXPECT_EQ(f[18], 0xFF);
    EXPECT_EQ(f.size(), 300u);
}

TEST_F(DatalogTest, ShippedFileIsEmpty) {
    // Set up after the fixture's empty folder. The final check shows that DATALOG_Init then opens
    // the shipped file and finds all of it free.
    DataFolder shipped(DataFolder::SHIPPED);
    Bytes f = bytes_of(shipped.read("datalog.bin"));
    ASSERT_EQ(f.size(), 65536u);
    EXPECT_EQ(f, Bytes(65536, 0));
    DATALOG_Init();
    EXPECT_EQ(DATALOG_Remaining(), 65536u);
}

TEST(DatalogTables, SizesNamesAndRates) {
    uint8_t selection[NUM_DATALOG_BYTES] = {};
    EXPECT_EQ(DATALOG_GetSize(selection), 0u);
    // A null selection counts everything: timers, telemetry values, one-byte sources, GPS
    // coordinates and three more GPS values, 198 bytes in all. The record marker is not included.
    EXPECT_EQ(DATALOG_GetSize(nullptr), 4 * 2 + 58 * 2 + 54 + 8 + 3 * 4u);
    struct Case {
        unsigned n;
        unsigned size;
        const char *name;
    } cases[] = {
        {DLOG_TIMER1, 2, "Timer1"},
        {DLOG_TIMER1 + 3, 2, "Timer4"},
        {DLOG_TELEMETRY, 2, "TelemV1"},
        {DLOG_INPUTS - 1, 2, ""},  // telemetry value 58: none in this kind
        {DLOG_INPUTS, 1, "AIL"},
        {logged(SRC_CH1), 1, "Ch1"},
        {DLOG_GPS_COORDS - 1, 1, "PPM8"},
        {DLOG_GPS_COORDS, 8, "GPS Coords"},
        {DLOG_GPS_ALTITUDE, 4, "GPS Alt."},
        {DLOG_GPS_SPEED, 4, "GPS Speed"},
        {DLOG_GPS_TIME, 4, "GPS Time"},
        {DLOG_LAST, 0, ""},
    };
    char name[DATALOG_NAME_SIZE];
    for (const Case &c : cases) {
        uint8_t one[NUM_DATALOG_BYTES] = {};
        // DLOG_LAST has no bit of its own, so its selection stays empty and its size is 0.
        if (c.n < DLOG_LAST) one[c.n / 8] = static_cast<uint8_t>(1u << (c.n % 8));
        EXPECT_EQ(DATALOG_GetSize(one), c.size) << c.n;
        EXPECT_STREQ(DATALOG_Source(name, c.n), c.name) << c.n;
    }
    EXPECT_STREQ(DATALOG_RateString(DLOG_RATE_1SEC), "1 sec");
    EXPECT_STREQ(DATALOG_RateString(DLOG_RATE_60SEC), "60 sec");
    EXPECT_STREQ(DATALOG_RateString(DLOG_RATE_LAST), "");

    Model.datalog_source[14] = 0;
    // 119 is byte 14, bit 7, the last valid number, as the 4 timers, 58 telemetry values, 54
    // sources and 4 GPS entries make 120. Number 120 would fall in a byte past the array, so
    // setting it has to leave the selection unchanged.
    DATALOG_ApplyMask(119, 1);
    EXPECT_EQ(Model.datalog_source[14], 0x80);
    DATALOG_ApplyMask(119, 0);
    DATALOG_ApplyMask(120, 1);
    EXPECT_EQ(Model.datalog_source[14], 0);
}

}  // namespace
