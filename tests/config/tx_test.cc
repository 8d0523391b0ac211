/*
 * Tests how tx.ini and hardware.ini are read into the global Transmitter, and when and how it is
 * written back. Two tables of cases drive the reading: each case edits a copy of the defaults into
 * the expected record, loads its file text and compares the whole record. The other tests follow
 * the saving, which happens only after a load and a change, goes through tx.ini.new and leaves the
 * old file in place when it fails. Each test that touches files creates its DataFolder first,
 * since loading and saving work inside it.
 */
#include "config/tx.h"

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {
const std::string CALIBRATION_BLOCK = "  max=0\n  min=0\n  zero=0\n";
// Compared as a whole, so the order of keys and sections is fixed too. It has to stand below
// CALIBRATION_BLOCK, because strings at namespace scope are built in the order of their
// definitions.
const std::string FIRST_SAVE =  // the defaults with brightness 7
    "current_model=1\nlanguage=0\nmusic_shutdown=0\nmode=2\nbrightness=7\ncontrast=5\n"
    "volume=10\nvibration=0\npower_alarm=0\nbatt_alarm=8000\nbatt_critical=7500\n"
    "batt_warning_interval=30\nsplash_delay=35\n"
    "[calibrate1]\n" +
    CALIBRATION_BLOCK + "[calibrate2]\n" + CALIBRATION_BLOCK + "[calibrate3]\n" +
    CALIBRATION_BLOCK + "[calibrate4]\n" + CALIBRATION_BLOCK + "[calibrate5]\n" +
    CALIBRATION_BLOCK + "[calibrate6]\n" + CALIBRATION_BLOCK +
    "[autodimmer]\ntimer=20000\ndimvalue=0\n"
    "[countdowntimersettings]\nprealerttime=30000\nprealertinterval=10000\ntimeupinterval=10000\n"
    "[telemetry]\ntemp=celcius\nlength=meters\n";

// Resets the global record as a side effect and returns a copy, so the caller can edit the result
// without touching Transmitter.
TxSettings defaults() {
    CONFIG_ResetTx();
    return Transmitter;
}

// Compares all bytes, so a change to a field that a case does not name is noticed as well.
bool same(const TxSettings &a, const TxSettings &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// tx.ini as the record would be written: a readable picture of every tx.ini field.
std::string tx_text(const DataFolder &folder, const TxSettings &record) {
    // CONFIG_WriteTx takes no record and writes Transmitter, so the record is swapped in for the
    // call and the old one put back. The folder's tx.ini is overwritten, so a caller must be done
    // with its input file.
    TxSettings kept = Transmitter;
    Transmitter = record;
    CONFIG_WriteTx();
    Transmitter = kept;
    return folder.read("tx.ini");
}

// The fields that only hardware.ini sets.
std::string hardware_text(const TxSettings &t) {
    std::string s = "txid=" + std::to_string(t.txid) +
                    " force=" + std::to_string(t.extra_hardware) +
                    " pa=" + std::to_string(t.module_poweramp);
    // Numbers come out in decimal: a chip enabled on A3 with no configuration byte reads
    // [2863311530,8,0].
    for (int m = 0; m < TX_MODULE_LAST; m++) {
        s += " [" + std::to_string(t.module_enable[m].port) + "," +
             std::to_string(t.module_enable[m].pin) + "," + std::to_string(t.module_config[m]) +
             "]";
    }
    return s;
}

// One file text and the edit that turns the defaults into the record it should give. An edit with
// an empty body demands that the text changes nothing.
struct Case {
    const char *name;
    std::string text;
    std::function<void(TxSettings &)> change;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a test fails,
// instead of the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

using TxTest = HeadlessTest;

TEST_F(TxTest, FirstStartUsesDefaultsAndSavesOnlyChanges) {
    DataFolder folder(DataFolder::EMPTY);
    CONFIG_LoadTx();
    const TxSettings &t = Transmitter;
    EXPECT_EQ(t.current_model, 1);
    EXPECT_EQ(t.stick_mode, 2u);
    EXPECT_EQ(t.brightness, 5);
    EXPECT_EQ(t.contrast, 5);
    EXPECT_EQ(t.volume, 10);
    EXPECT_EQ(t.batt_alarm, 8000);
    EXPECT_EQ(t.batt_critical, 7500);
    EXPECT_EQ(t.batt_warning_interval, 30);
    EXPECT_EQ(t.splash_delay, 35);
    EXPECT_EQ(t.autodimmer_timer, 20000u);
    EXPECT_EQ(t.dimvalue, 0);
    EXPECT_EQ(t.prealerttime, 30000u);
    EXPECT_EQ(t.prealertinterval, 10000);
    EXPECT_EQ(t.timeupinterval, 10000);
    EXPECT_EQ(t.module_enable[CYRF6936].port, 0xBBBBBBBBu);
    EXPECT_EQ(t.module_enable[CYRF6936].pin, 0x1000u);
    // The amplifier field has one bit per module index; CYRF6936 is index 0, so its bit alone
    // gives 1.
    EXPECT_EQ(t.module_poweramp, 1);

    // Nothing has changed since loading, so even a missing tx.ini is not created.
    CONFIG_SaveTxIfNeeded();
    EXPECT_FALSE(folder.exists("tx.ini"));

    Transmitter.brightness = 7;
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(folder.read("tx.ini"), FIRST_SAVE);
    EXPECT_FALSE(folder.exists("tx.ini.new"));

    // With the file gone, a needless second save would show by bringing it back.
    folder.remove("tx.ini");
    CONFIG_SaveTxIfNeeded();  // the checksum was renewed by the save
    EXPECT_FALSE(folder.exists("tx.ini"));
}

TEST_F(TxTest, EveryFieldRoundTrips) {
    DataFolder folder(DataFolder::EMPTY);
    CONFIG_LoadTx();
    TxSettings &t = Transmitter;
    // Many values sit at the ends of their fields, such as 255, 65535 and 0, where a wrong width
    // or sign in writing or reading would show.
    t.current_model = 200;
    t.language = 3;
    t.music_shutdown = 1;
    t.stick_mode = 4;
    t.brightness = 10;
    t.contrast = 0;
    t.volume = 1;
    t.vibration = 1;
    t.power_alarm = 255;
    t.batt_alarm = 65535;
    t.batt_critical = 1;
    t.batt_warning_interval = 600;
    t.splash_delay = 0;
    for (int i = 0; i < NUM_TX_INPUTS; i++) {
        // Each input gets its own numbers, for example 10002, -10002 and -2046 for input 2, so
        // swapped inputs or swapped max, min and zero cannot pass.
        t.calibration[i] = {static_cast<int16_t>(10000 + i), static_cast<int16_t>(-10000 - i),
                            static_cast<int16_t>(-2048 + i)};
    }
    t.autodimmer_timer = 0xFFFFFFFF;  // beyond a signed number
    t.dimvalue = 9;
    t.prealerttime = 3000000000u;
    t.prealertinterval = 65535;
    t.timeupinterval = 0;
    t.telem_units = TELEM_UNIT_FAHRENHEIT | TELEM_UNIT_FEET;
    // A copy is needed because t refers to Transmitter itself, which the next load overwrites.
    const TxSettings written = t;
    ASSERT_EQ(CONFIG_WriteTx(), 1);

    CONFIG_LoadTx();
    EXPECT_TRUE(same(Transmitter, written)) << folder.read("tx.ini");
    // The text is kept before the file is removed, as the last check still searches it.
    std::string before = folder.read("tx.ini");
    folder.remove("tx.ini");
    CONFIG_SaveTxIfNeeded();  // loading kept the checksum of what was read
    EXPECT_FALSE(folder.exists("tx.ini"));
    EXPECT_NE(before.find("timer=4294967295\n"), std::string::npos);
}

class TxFileTest : public HeadlessTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TxFileTest, Reads) {
    DataFolder folder(DataFolder::EMPTY);
    // Must come before the load, because defaults() resets the very record that the load fills.
    TxSettings want = defaults();
    GetParam().change(want);
    folder.write("tx.ini", GetParam().text);
    CONFIG_LoadTx();
    TxSettings got = Transmitter;
    // The text comparison comes first for a readable difference; the byte comparison then covers
    // what tx.ini does not show.
    EXPECT_EQ(tx_text(folder, got), tx_text(folder, want));
    EXPECT_TRUE(same(got, want));
}

// Malformed and oversized numbers are treated differently: brightness=7x is dropped whole and
// leaves 5, while brightness=300 is a valid number and is clamped to 10.
const Case TX_CASES[] = {
    {"top level keys", "mode=3\nbrightness=7\nlanguage=2\ncurrent_model=12\n",
     [](TxSettings &t) {
         t.stick_mode = 3, t.brightness = 7, t.language = 2, t.current_model = 12;
     }},
    {"names in any case", "MODE=4\nBrightness=1\n[AutoDimmer]\nTIMER=5\n",
     [](TxSettings &t) { t.stick_mode = 4, t.brightness = 1, t.autodimmer_timer = 5; }},
    {"unknown keys are skipped", "bogus=1\nvolume=3\n[autodimmer]\nbright=1\ndimvalue=2\n",
     [](TxSettings &t) { t.volume = 3, t.dimvalue = 2; }},
    {"bad numbers keep the defaults",
     "volume=abc\ncontrast=\nbrightness=7x\nmode=3 4\nbatt_alarm=0x10\nsplash_delay=-\n",
     [](TxSettings &) {}},
    {"numbers are clamped to the field",
     "brightness=300\nmode=9\nbatt_alarm=70000\ncurrent_model=-3\n"
     "splash_delay=99999999999999999999999\n[autodimmer]\ntimer=-1\n",
     [](TxSettings &t) {
         // Each value ends at the nearest limit of its field: 300 becomes 10, 9 becomes 4, 70000
         // becomes 65535 and -3 becomes 1.
         t.brightness = 10, t.stick_mode = 4, t.batt_alarm = 65535, t.current_model = 1;
         // The long row of nines does not fit in 64 bits and still has to end at the upper limit,
         // not wrap to some small number.
         t.splash_delay = 255, t.autodimmer_timer = 0;
     }},
    {"stick mode 0 is mode 1", "mode=0\n", [](TxSettings &t) { t.stick_mode = 1; }},
    // Model 0 is the file that a reset loads: in use, it would be overwritten.
    {"model 0 is model 1", "current_model=0\n", [](TxSettings &t) { t.current_model = 1; }},
    {"calibration", "[calibrate2]\nmax=4000\nmin=100\nzero=2000\n[CALIBRATE6]\nMAX=1\n",
     [](TxSettings &t) {
         // Section numbers start at 1 and array indexes at 0, so calibrate2 fills entry 1 and
         // calibrate6 entry 5. Keys that a section leaves out keep their defaults.
         t.calibration[1] = {4000, 100, 2000}, t.calibration[5].max = 1;
     }},
    {"calibration out of range is dropped",
     "[calibrate0]\nmax=5\n[calibrate7]\nmax=6\n[calibrate]\nmax=7\n[calibratex]\nmax=8\n"
     "[calibrate-1]\nmax=9\n[calibrate1]\nmid=5\nzero=70000\nmin=-40000\n",
     [](TxSettings &t) { t.calibration[0].zero = 32767, t.calibration[0].min = -32768; }},
    {"fahrenheit in any case and no way back",
     "[telemetry]\ntemp=FaRenHeit\ntemp=celcius\nlength=FEET\nlength=meters\n",
     [](TxSettings &t) { t.telem_units = TELEM_UNIT_FAHRENHEIT | TELEM_UNIT_FEET; }},
    {"other units change nothing", "[telemetry]\ntemp=kelvin\nlength=\nspeed=knots\n",
     [](TxSettings &) {}},
    {"count-down settings",
     "[countdowntimersettings]\nprealerttime=4294967295\nprealertinterval=500\n"
     "timeupinterval=70000\n",
     [](TxSettings &t) {
         // The first value fills 32 bits and is kept, while 70000 is too large for the 16-bit
         // interval and is clamped.
         t.prealerttime = 4294967295u, t.prealertinterval = 500, t.timeupinterval = 65535;
     }},
    {"top-level keys only at the top", "[unknown]\nmode=3\n[autodimmer]\nvolume=3\n",
     [](TxSettings &) {}},
    {"module keys belong to hardware.ini",
     "txid=5\n[modules]\nenable-cc2500=A1\nforce=1\nhas_pa-a7105=1\n", [](TxSettings &) {}},
    {"saved on another system", "\xEF\xBB\xBFmode=3\r\n[autodimmer]\r\ntimer=1 ; short\r\n",
     [](TxSettings &t) { t.stick_mode = 3, t.autodimmer_timer = 1; }},
};
// GoogleTest numbers the cases by position, so a case inserted in the middle shifts the numbers of
// those after it; the printed name stays.
INSTANTIATE_TEST_SUITE_P(Cases, TxFileTest, ::testing::ValuesIn(TX_CASES));

class HardwareFileTest : public HeadlessTest, public ::testing::WithParamInterface<Case> {};

// The folder holds no tx.ini, so everything outside the hardware fields must still be at its
// default.
TEST_P(HardwareFileTest, Reads) {
    DataFolder folder(DataFolder::EMPTY);
    TxSettings want = defaults();
    GetParam().change(want);
    folder.write("hardware.ini", GetParam().text);
    CONFIG_LoadTx();
    EXPECT_EQ(hardware_text(Transmitter), hardware_text(want));
    EXPECT_TRUE(same(Transmitter, want));
}

// The port values expected for the letters A, C and G. G is no hexadecimal digit that could be
// repeated, so its value follows another pattern.
constexpr uint32_t PORT_A = 0xAAAAAAAA, PORT_C = 0xCCCCCCCC, PORT_G = 0xABCDEFAB;

// Numbers here are hexadecimal, and those too large are dropped, not clamped: a txid of nine
// digits exceeds 32 bits and config 100 exceeds a byte. Pins go up to 15, so B16 is refused. In
// the amplifier case, the 0 clears the default bit of CYRF6936 and leaves only 1 << 2, which is 4.
const Case HARDWARE_CASES[] = {
    {"txid", "txid=1a2B3c4D\n", [](TxSettings &t) { t.txid = 0x1A2B3C4D; }},
    {"txid with prefix", "TXID=0x10\n", [](TxSettings &t) { t.txid = 0x10; }},
    {"bad txid keeps none", "txid=zz\ntxid=123456789\ntxid=\n", [](TxSettings &) {}},
    {"other top-level keys are ignored", "name=mine\nversion=2\n", [](TxSettings &) {}},
    {"enable pins with any separator",
     "[modules]\nenable-cc2500=A3\nENABLE_A7105=c15\nenable.nrf24l01=G0\n",
     [](TxSettings &t) {
         // The pin number becomes a bit mask: A3 gives 8, c15 gives 0x8000 and G0 gives 1. The
         // letter may have either case.
         t.module_enable[CC2500] = {PORT_A, 1 << 3};
         t.module_enable[A7105] = {PORT_C, 1 << 15};
         t.module_enable[NRF24L01] = {PORT_G, 1};
     }},
    {"none removes a chip", "[Modules]\nenable-cyrf6936=none\n",
     [](TxSettings &t) {
         // This chip is enabled by default, so "none" has to overwrite the port and pin with
         // zeros; skipping the key would leave it enabled.
         t.module_enable[CYRF6936] = {0, 0};
     }},
    {"bad pin specs keep the defaults",
     "[modules]\nenable-cc2500=B16\nenable-a7105=Q1\nenable-nrf24l01=\nenable-cyrf6936=B\n"
     "enable-cyrf6936=B1x\nenable-cyrf6936=S\n",
     [](TxSettings &) {}},
    {"unknown modules", "[modules]\nenable-cc2501=A1\nenable=A1\nenable-=A1\nenablecc2500=A1\n",
     [](TxSettings &) {}},
    {"multi-module switch", "[modules]\nenable-MultiMod=S1F\n",
     [](TxSettings &t) {
         // After S, the digits are a hexadecimal value stored as it is, not a pin number to shift
         // by: S1F gives 0x1F.
         t.module_enable[MULTIMOD] = {0xFFFFFFFF, 0x1F};
     }},
    {"amplifiers", "[modules]\nhas_pa-cc2500=1\nhas_pa-cyrf6936=0\nhas_pa-a7105=x\n",
     [](TxSettings &t) { t.module_poweramp = 1 << CC2500; }},
    {"configuration bytes", "[modules]\nconfig-cc2500=1\nconfig-a7105=Ff\nconfig-nrf24l01=100\n",
     [](TxSettings &t) { t.module_config[CC2500] = 1, t.module_config[A7105] = 0xFF; }},
    {"force", "[modules]\nforce=0\nforce=x\nforce=2\n",
     [](TxSettings &t) { t.extra_hardware = EXTRA_HARDWARE_FORCE; }},
    {"force 0 changes nothing", "[modules]\nforce=0\n", [](TxSettings &) {}},
    {"keys of other sections", "[radio]\nenable-cc2500=A1\n[modules]\ntxid=5\n",
     [](TxSettings &) {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, HardwareFileTest, ::testing::ValuesIn(HARDWARE_CASES));

TEST_F(TxTest, ShippedHardwareFitsEveryChip) {
    DataFolder folder(DataFolder::SHIPPED);
    EXPECT_FALSE(folder.exists("tx.ini"));
    CONFIG_LoadTx();
    // Relies on the four chips having consecutive indexes, 0 to 3. The multi-module switch comes
    // after them and is checked separately, as it must stay disabled.
    for (int m = CYRF6936; m <= NRF24L01; m++) {
        EXPECT_NE(Transmitter.module_enable[m].port, 0u) << "module " << m;
        EXPECT_NE(Transmitter.module_poweramp & (1 << m), 0) << "module " << m;
    }
    EXPECT_EQ(Transmitter.module_enable[MULTIMOD].port, 0u);
    EXPECT_TRUE(Transmitter.extra_hardware & EXTRA_HARDWARE_FORCE);
}

TEST_F(TxTest, FailedWriteLeavesTheOldFile) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("tx.ini", "mode=3\n");
    CONFIG_LoadTx();

    // Writing a file below this path makes tx.ini.new a directory, so no file of that name can be
    // opened.
    folder.write("tx.ini.new/blocked", "");  // the new file cannot be created
    Transmitter.volume = 2;
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(folder.read("tx.ini"), "mode=3\n");
    // The direct call reports the failure as 0, and the old text has to survive this second
    // attempt too.
    EXPECT_EQ(CONFIG_WriteTx(), 0);
    EXPECT_EQ(folder.read("tx.ini"), "mode=3\n");

    folder.remove("tx.ini.new");
    CONFIG_SaveTxIfNeeded();  // the failed save is tried again at the next save point
    // The newline in front ties the match to the start of a line, so a longer key ending in
    // "volume" would not count.
    EXPECT_NE(folder.read("tx.ini").find("\nvolume=2\n"), std::string::npos);
    folder.remove("tx.ini");
    CONFIG_SaveTxIfNeeded();  // and once written, it is done
    EXPECT_FALSE(folder.exists("tx.ini"));
}

TEST_F(TxTest, NothingIsSavedBeforeTheSettingsWereRead) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("tx.ini", "mode=3\n");
    std::memset(&Transmitter, 0, sizeof Transmitter);  // as at start-up, before loading
    CONFIG_SaveTxIfNeeded();
    // A reset alone does not count as reading. If the changed volume were saved here, the defaults
    // would replace the user's mode=3.
    CONFIG_ResetTx();
    Transmitter.volume = 1;
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(folder.read("tx.ini"), "mode=3\n");
}

TEST_F(TxTest, FailedReplaceLeavesNoNewFile) {
    DataFolder folder(DataFolder::EMPTY);
    // Here tx.ini itself is a directory with a file in it, so the new file can be created and the
    // failure comes at the replacing step. The write must then remove its tx.ini.new.
    folder.write("tx.ini/keep", "x");  // tx.ini cannot be replaced
    CONFIG_LoadTx();
    EXPECT_EQ(CONFIG_WriteTx(), 0);
    EXPECT_FALSE(folder.exists("tx.ini.new"));
    EXPECT_EQ(folder.read("tx.ini/keep"), "x");
}

// The whole name has to match, in any case: a shortened name or one with a trailing space gives
// -1. The literal indexes also fix the order of the modules, on which the amplifier bits depend.
TEST_F(TxTest, ModuleIndex) {
    struct Name {
        const char *name;
        int index;
    };
    const Name cases[] = {{"CYRF6936", 0}, {"a7105", 1},  {"Cc2500", 2}, {"NRF24L01", 3},
                          {"multimod", 4}, {"cc250", -1}, {"", -1},      {"CYRF6936 ", -1}};
    for (const Name &c : cases) EXPECT_EQ(get_module_index(c.name), c.index) << c.name;
}
}  // namespace
