/*
 * Tests the layer between the model and the protocol modules: the registry of protocols, loading
 * and starting, the safety check, the bind countdown, the dialogs, module detection and the
 * protocol options. Two recording command functions can replace real modules, and a table of
 * recording dialogs replaces the page layer, so a test sets the answers, calls the layer and reads
 * back what was sent or shown. These records are globals that SetUp clears, so answers must be set
 * after it, also where a loop calls SetUp again. A start goes through load and safety check, and
 * dialogs open or close only when PROTOCOL_CheckDialogs runs.
 */
#include "protocol/protocol.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/telemetry.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
// A port value that makes a module count as fitted; 0 means it is absent.
constexpr uint32_t FITTED = 0xBBBBBBBB;

// A module whose answers a test sets, and which records the commands it was sent.
struct Fake {
    // Indexed by command, so PCMD_MODULE_CHECK must stay the highest command that reaches a fake.
    // Answers a test does not set are 0.
    intptr_t answers[PCMD_MODULE_CHECK + 1] = {};
    std::vector<int> sent;
};
// A command function is a plain pointer without a context argument, so each fake needs its own
// function and its own global slot.
Fake fakes[2];
intptr_t fake0(ProtoCmds cmd) {
    fakes[0].sent.push_back(cmd);
    return fakes[0].answers[cmd];
}
intptr_t fake1(ProtoCmds cmd) {
    fakes[1].sent.push_back(cmd);
    return fakes[1].answers[cmd];
}

// Global because the timer callback is a lambda without captures, which can reach nothing local to
// the test.
int stray_calls;

// The page layer's dialogs, as the framework calls them.
struct Dialogs {
    // The value the layer gets when it asks whether a dialog is up; tests set it to hold a start
    // back or let it go on.
    int visible = 0;
    std::vector<std::string> calls;
    // Keeps the caller's pointer and copies nothing. Tests read it after PROTOCOL_InitModules has
    // returned, so the array must outlive that call.
    const char *const *missing = nullptr;
} shown;
// The entries are matched by position: is a dialog visible, safety, binding, close binding,
// missing modules. Their order must follow the fields of ProtocolDialogs.
const ProtocolDialogs recording_dialogs = {
    [] { return shown.visible; },
    [] { shown.calls.push_back("safety"); },
    [](int update) { shown.calls.push_back(update ? "binding update" : "binding"); },
    [] { shown.calls.push_back("close binding"); },
    [](const char *const missing[5]) {
        shown.calls.push_back("module");
        shown.missing = missing;
    },
};

class ProtocolTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        for (auto &f : fakes) f = Fake{};
        shown = Dialogs{};
        PROTOCOL_SetDialogs(&recording_dialogs);
        // Many tests use an NRF24L01 protocol such as PROTOCOL_SLT, and without a fitted chip the
        // layer would give its fallback answers instead of the protocol's.
        Transmitter.module_enable[NRF24L01].port = FITTED;
    }
    static void use(unsigned protocol) {
        Model.protocol = protocol;
        PROTOCOL_Load();
    }
    // The mixer's own input array, indexed by source number, so a test can give a source a value
    // without moving a simulated control.
    static int32_t *raw() { return MIXER_GetInputs(); }
};

TEST_F(ProtocolTest, RegistryRowsFollowTheNumberingRules) {
    for (unsigned p = 0; p < PROTOCOL_COUNT; p++) {
        const ProtocolInfo &row = PROTOCOL_Info(p);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.module, PROTOCOL_GetModule(p));
        std::string lower = row.name;
        for (char &c : lower) c = static_cast<char>(tolower(c));
        // The lower-case name must still find the row, which shows that the search ignores case
        // and that no earlier row has the same name.
        EXPECT_EQ(PROTOCOL_FindByName(lower.c_str()), static_cast<int>(p));
        EXPECT_LE(row.default_channels, row.max_channels);

        // AETRG is the rule and the tests below name the exceptions; the last one that matches
        // wins. The range from PROTOCOL_QARO to PROTOCOL_WK2401 relies on the numbering, so a
        // protocol inserted between them is expected to use EATRG unless a later test names it.
        const uint8_t *expected = AETRG;
        if (p == PROTOCOL_NONE || p == PROTOCOL_PPM || p == PROTOCOL_USBHID) expected = nullptr;
        if (p >= PROTOCOL_QARO && p <= PROTOCOL_WK2401) expected = EATRG;
        if (p == PROTOCOL_DSM2 || p == PROTOCOL_DSMX || p == PROTOCOL_HM830 || p == PROTOCOL_KN ||
            p == PROTOCOL_ESKY150)
            expected = TAERG;
        EXPECT_EQ(PROTOCOL_ChannelMap(p), expected);

        // Every option is a name with at least one value, and a model has room for all.
        ProtoOptions opts = row.options;
        EXPECT_LE(PROTOCOL_OptionCount(opts), NUM_PROTO_OPTS);
        for (int i = 0; i < PROTOCOL_OptionCount(opts); i++) {
            EXPECT_GE(PROTOCOL_OptionValueCount(PROTOCOL_Option(opts, i)), 1);
        }
    }
    EXPECT_EQ(PROTOCOL_FindByName("Frsky-V9"), -1);
    EXPECT_EQ(PROTOCOL_GetModule(PROTOCOL_WFLY), CYRF6936);
    EXPECT_EQ(PROTOCOL_GetModule(PROTOCOL_FLYSKY), A7105);
    EXPECT_EQ(PROTOCOL_GetModule(PROTOCOL_E010), CC2500);
    EXPECT_EQ(PROTOCOL_GetModule(PROTOCOL_V202), NRF24L01);
    EXPECT_EQ(PROTOCOL_GetModule(PROTOCOL_PPM), MODULE_NONE);
    EXPECT_EQ(PROTOCOL_GetModule(200), MODULE_NONE);
}

// The protocols known by their row alone, each as its row reads.
TEST_F(ProtocolTest, RowOnlyProtocolsAnswerTheirRows) {
    struct Case {
        unsigned protocol;
        int max, def, autobind, telem_state, telem_kind;
        std::vector<std::string> options;  // option names
    } cases[] = {
        {PROTOCOL_SLT, 13, 13, 1, -1, 0, {"Format"}},
        {PROTOCOL_YD717, 9, 5, 1, -1, 0, {"Format", "USE A.ACK"}},
        {PROTOCOL_H377, 6, 6, 0, -1, 0, {}},
        {PROTOCOL_HM830, 5, 5, 1, -1, 0, {}},
        {PROTOCOL_ESKY150, 7, 4, 0, -1, 0, {"Re-bind"}},
        {PROTOCOL_ESKY, 6, 6, 0, -1, 0, {}},
        {PROTOCOL_BLUEFLY, 6, 6, 0, -1, 0, {}},
        {PROTOCOL_HONTAI, 11, 11, 1, -1, 0, {"Format"}},
        {PROTOCOL_FY326, 11, 11, 1, -1, 0, {"Format", "Expert"}},
        {PROTOCOL_MT99XX, 9, 9, 1, -1, 0, {"Format"}},
        {PROTOCOL_ASSAN, 8, 8, 0, -1, 0, {}},
        {PROTOCOL_Q303, 11, 11, 1, -1, 0, {"Format"}},
        {PROTOCOL_GW008, 6, 6, 1, -1, 0, {}},
        {PROTOCOL_DM002, 10, 10, 1, -1, 0, {}},
        {PROTOCOL_E012, 10, 10, 1, -1, 0, {}},
        {PROTOCOL_E015, 10, 10, 1, -1, 0, {}},
        {PROTOCOL_NCC1701, 5, 5, 1, 1, PROTO_TELEM_FRSKY, {}},
        {PROTOCOL_V911S, 5, 5, 0, -1, 0, {}},
        {PROTOCOL_E016H, 8, 8, 1, -1, 0, {}},
        {PROTOCOL_V761, 5, 5, 1, -1, 0, {}},
    };
    // Not 0, so that the protocol's own answer for the id can be told from the fallback, which is
    // 0.
    Model.fixed_id = 123456;
    for (const auto &c : cases) {
        SCOPED_TRACE(PROTOCOL_Name(c.protocol));
        use(c.protocol);
        EXPECT_EQ(PROTOCOL_NumChannels(), c.max);
        EXPECT_EQ(PROTOCOL_DefaultNumChannels(), c.def);
        EXPECT_EQ(PROTOCOL_AutoBindEnabled(), c.autobind);
        EXPECT_EQ(PROTOCOL_GetTelemetryState(), c.telem_state);
        EXPECT_EQ(PROTOCOL_GetTelemetryType(), c.telem_kind);
        EXPECT_EQ(PROTOCOL_CurrentID(), 123456u);
        ProtoOptions opts = PROTOCOL_GetOptions();
        std::vector<std::string> names;
        for (int i = 0; i < PROTOCOL_OptionCount(opts); i++)
            names.push_back(PROTOCOL_Option(opts, i)[0]);
        EXPECT_EQ(names, c.options);

        // A start sends nothing and starts no callback; stop and module check reset the chip,
        // except on ESky, which leaves the chip alone and cannot tell.
        ProtoCmdFn cmds = PROTOCOL_Info(c.protocol).cmds;
        // Drops the radio traffic recorded so far, so that the checks below see only what these
        // commands cause.
        radio_bus::clear();
        EXPECT_EQ(cmds(PCMD_START), 0);
        EXPECT_EQ(cmds(PCMD_BIND), 0);
        EXPECT_TRUE(radio_bus::ops().empty());
        bool esky = c.protocol == PROTOCOL_ESKY;
        EXPECT_EQ(cmds(PCMD_STOP), esky ? 0 : 1);
        EXPECT_EQ(cmds(PCMD_MODULE_CHECK), esky ? 0 : 1);
        EXPECT_EQ(radio_bus::ops().empty(), esky);
        EXPECT_EQ(cmds(PCMD_OPTIONS_CHANGED), 0);
        EXPECT_EQ(cmds(PCMD_TELEM_RESET), 0);
    }
}

// Four ways to end up without a usable protocol, all with the same answers: 16 channels, automatic
// bind, no telemetry and id 0, although the model holds 77.
TEST_F(ProtocolTest, QueriesFallBackWithoutAProtocol) {
    struct Case {
        uint32_t protocol;
        bool fitted;
    } cases[] = {
        {PROTOCOL_NONE, true},
        {PROTOCOL_DSMX, true},  // its module stood in by none, as if not in the firmware
        {PROTOCOL_SLT, false},  // its chip is not fitted
        {250, true},            // no such protocol
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol);
        Transmitter.module_enable[NRF24L01].port = c.fitted ? FITTED : 0;
        Model.fixed_id = 77;
        if (c.protocol == PROTOCOL_DSMX) PROTOCOL_ReplaceCmds(PROTOCOL_DSMX, nullptr);
        use(c.protocol);
        EXPECT_EQ(PROTOCOL_NumChannels(), 16);
        EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 16);
        EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
        EXPECT_EQ(PROTOCOL_GetTelemetryState(), -1);
        EXPECT_EQ(PROTOCOL_GetTelemetryType(), PROTO_TELEM_QARO);
        EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
        // The model's option values stay readable even so.
        EXPECT_EQ(PROTOCOL_GetOptions(), PROTOCOL_Info(c.protocol).options);

        stray_calls = 0;
        // Stands for a callback left running by an earlier protocol. PROTOCOL_Init must stop it
        // even when there is nothing to start in its place.
        CLOCK_StartTimer(5, [] {
            stray_calls++;
            return uint16_t{1};
        });
        PROTOCOL_Init(0);
        // The state reads started although no module was: it says that the start was gone through,
        // not that a radio is sending.
        EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED | PSTATE_STARTED);
        headless::advance_ms(10);  // the callback was stopped
        EXPECT_EQ(stray_calls, 0);
        EXPECT_EQ(PROTOCOL_Bind(), 0);
    }
}

// Each row begins with a DSM value of 55 in place, so a load that clears or switches telemetry
// shows up in both the value and the kind.
TEST_F(ProtocolTest, LoadingStartsTelemetryAfresh) {
    struct Case {
        unsigned protocol;
        int32_t value_after;
        int kind_after;
    } cases[] = {
        {PROTOCOL_NCC1701, 0, TLM_KIND_FRSKY},  // has telemetry: cleared, FrSky values
        {PROTOCOL_SLT, 55, TLM_KIND_DSM},       // has none: left as it was
        {PROTOCOL_NONE, 55, TLM_KIND_DSM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(PROTOCOL_Name(c.protocol));
        Telemetry = TelemetryRecord{};
        TELEMETRY_SetType(TLM_KIND_DSM);
        Telemetry.value[1] = 55;
        use(c.protocol);
        EXPECT_EQ(Telemetry.value[1], c.value_after);
        EXPECT_EQ(TELEMETRY_Type(), c.kind_after);
    }
}

// Both answers lie above the limit, 20 and 17, so each query has to apply the cap itself.
TEST_F(ProtocolTest, ChannelCountsAreCappedAtSixteen) {
    fakes[0].answers[PCMD_MAX_CHANNELS] = 20;
    fakes[0].answers[PCMD_DEFAULT_CHANNELS] = 17;
    PROTOCOL_ReplaceCmds(PROTOCOL_SLT, fake0);
    use(PROTOCOL_SLT);
    EXPECT_EQ(PROTOCOL_NumChannels(), 16);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 16);
}

// Values are hundredths of a percent, cut to whole percent before the comparison. SAFE_MIN needs
// -99 or less, SAFE_ZERO -1 to 1 and SAFE_MAX 99 or more. So 199 becomes 1 and passes as zero, 200
// becomes 2 and fails, and 9899 becomes 98 and fails SAFE_MAX.
TEST_F(ProtocolTest, SafetyCheckOverTheThreeChannelOrders) {
    struct Case {
        unsigned protocol;
        unsigned entry;  // 0: automatic throttle; n: source n
        uint8_t kind;
        unsigned src;  // whose value is set
        int32_t value;
        bool violated;
    } cases[] = {
        {PROTOCOL_SLT, SRC_THR, SAFE_MIN, SRC_THR, -9999, false},  // -99 %
        {PROTOCOL_SLT, SRC_THR, SAFE_MIN, SRC_THR, -9800, true},   // -98 %
        {PROTOCOL_SLT, SRC_THR, SAFE_MIN, SRC_THR, -9899, true},   // truncates to -98 %
        {PROTOCOL_SLT, SRC_AUX4, SAFE_ZERO, SRC_AUX4, -199, false},
        {PROTOCOL_SLT, SRC_AUX4, SAFE_ZERO, SRC_AUX4, 0, false},
        {PROTOCOL_SLT, SRC_AUX4, SAFE_ZERO, SRC_AUX4, 199, false},
        {PROTOCOL_SLT, SRC_AUX4, SAFE_ZERO, SRC_AUX4, -200, true},
        {PROTOCOL_SLT, SRC_AUX4, SAFE_ZERO, SRC_AUX4, 200, true},
        {PROTOCOL_SLT, SRC_AUX5, SAFE_MAX, SRC_AUX5, 9900, false},
        {PROTOCOL_SLT, SRC_AUX5, SAFE_MAX, SRC_AUX5, 9899, true},
        {PROTOCOL_SLT, SRC_CH1 + 5, SAFE_MIN, SRC_CH1 + 5, -10000, false},  // a channel
        {PROTOCOL_SLT, SRC_VIRT1, SAFE_MIN, SRC_VIRT1, 0, true},            // a virtual one
        {PROTOCOL_SLT, SRC_PPM1, SAFE_ZERO, SRC_PPM1, 5000, true},          // a trainer input
        // The automatic entry follows the throttle: Ch3 on AETRG and EATRG, Ch1 on TAERG, Ch3
        // without an order.
        {PROTOCOL_SLT, 0, SAFE_MIN, SRC_CH1 + 2, -10000, false},
        {PROTOCOL_SLT, 0, SAFE_MIN, SRC_CH1, -10000, true},
        {PROTOCOL_QARO, 0, SAFE_MIN, SRC_CH1 + 2, -10000, false},
        {PROTOCOL_DSM2, 0, SAFE_MIN, SRC_CH1, -10000, false},
        {PROTOCOL_DSM2, 0, SAFE_MIN, SRC_CH1 + 2, -10000, true},
        {PROTOCOL_HM830, 0, SAFE_MIN, SRC_CH1, -10000, false},
        {PROTOCOL_PPM, 0, SAFE_MIN, SRC_CH1 + 2, -10000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << PROTOCOL_Name(c.protocol) << " entry " << c.entry << " value " << c.value);
        // Runs up to and including SOURCE_COUNT because sources are numbered from 1. Clearing them
        // matters for the rows that set the wrong channel: the throttle channel then stays at 0 %,
        // which breaks SAFE_MIN.
        for (int s = 0; s <= SOURCE_COUNT; s++) raw()[s] = 0;
        std::memset(Model.safety, 0, sizeof Model.safety);
        Model.protocol = c.protocol;
        Model.safety[c.entry] = c.kind;
        raw()[c.src] = c.value;
        // The result is a bit mask with the entry's number as the bit, and entry 0 gives bit 0.
        // The shift is done in 64 bits so that source numbers above 31 fit.
        EXPECT_EQ(PROTOCOL_CheckSafe(), c.violated ? 1ULL << c.entry : 0);
    }
}

// Channel 3 stands at 50 %, which would break SAFE_MIN. While the gear switch is on, the check
// sees the channel's safety value of -100 % instead; with the switch off the 50 % counts again and
// entry 0 is reported as bit 0.
TEST_F(ProtocolTest, SafetySwitchOverrideCountsForChannels) {
    Model.protocol = PROTOCOL_SLT;
    Model.safety[0] = SAFE_MIN;
    Model.limits[2].safetysw = SRC_GEAR1;
    Model.limits[2].safetyval = -100;
    raw()[SRC_CH1 + 2] = 5000;
    raw()[SRC_GEAR1] = 10000;
    EXPECT_EQ(PROTOCOL_CheckSafe(), 0u);
    raw()[SRC_GEAR1] = -10000;
    EXPECT_EQ(PROTOCOL_CheckSafe(), 1u);
}

TEST_F(ProtocolTest, SafetyHoldsTheStartUntilConfirmed) {
    // -1 says the module has no telemetry, so loading has none to reset and the list of commands
    // checked below stays short.
    fakes[0].answers[PCMD_TELEM_STATE] = -1;
    PROTOCOL_ReplaceCmds(PROTOCOL_SLT, fake0);
    Model.protocol = PROTOCOL_SLT;
    Model.safety[SRC_THR] = SAFE_MIN;
    raw()[SRC_THR] = 0;

    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 1);
    // Empties the list so that the next check proves a bind request sends nothing while the start
    // is held back.
    fakes[0].sent.clear();
    EXPECT_EQ(PROTOCOL_Bind(), 0);
    EXPECT_TRUE(fakes[0].sent.empty());
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(shown.calls, std::vector<std::string>{"safety"});

    // The throttle still stands at 0 %, so it is the argument 1 that skips the check. The old
    // callback's protocol is stopped first, then the load asks about telemetry, and the start
    // comes last.
    PROTOCOL_Init(1);  // the dialog's OK
    EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED | PSTATE_STARTED);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    EXPECT_EQ(fakes[0].sent, (std::vector<int>{PCMD_STOP, PCMD_TELEM_STATE, PCMD_START}));
    fakes[0].sent.clear();
    EXPECT_EQ(PROTOCOL_Bind(), 1);
    EXPECT_EQ(fakes[0].sent, std::vector<int>{PCMD_BIND});

    PROTOCOL_DeInit();
    EXPECT_EQ(PROTOCOL_State(), 0);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
}

// The state counts down in milliseconds but stops at 1, since only the module may end a bind, by
// setting 0. Had it run down to 0 by itself, the bind would look finished while the module was
// still at it. 0xFFFFFFFF means no time limit and does not count down.
TEST_F(ProtocolTest, BindCountsDownAndWaitsForTheModule) {
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    PROTOCOL_SetBindState(12000);
    EXPECT_EQ(PROTOCOL_Binding(), 12000u);
    headless::advance_ms(4000);
    EXPECT_EQ(PROTOCOL_Binding(), 8000u);
    headless::advance_ms(8000);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    headless::advance_ms(60000);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    PROTOCOL_SetBindState(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    PROTOCOL_SetBindState(0xFFFFFFFF);
    headless::advance_ms(100000);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    PROTOCOL_SetBindState(0);

    // A bind that ends just past the clock's wrap still counts down.
    headless::set_time(0xFFFFFFFF - 500);
    // The clock stands 501 ms before the wrap, so the end falls at 499 after it. When 700 ms have
    // passed the clock reads 199, which leaves 300.
    PROTOCOL_SetBindState(1000);
    EXPECT_EQ(PROTOCOL_Binding(), 1000u);
    headless::advance_ms(700);
    EXPECT_EQ(PROTOCOL_Binding(), 300u);

    // An end that lands on the value meaning "no limit" still ends.
    headless::set_time(0xFFFFFFFF - 1000);
    // The end works out as exactly 0xFFFFFFFF here, and must not turn a bind of one second into
    // one without a limit.
    PROTOCOL_SetBindState(1000);
    EXPECT_NE(PROTOCOL_Binding(), 0xFFFFFFFFu);
}

// The movements of both sticks are added without their signs and must come to more than 3000: 2000
// + 1001 counts as moved, 2000 + 1000 does not. They are measured from where the sticks stood when
// the bind began, hence the starting positions of 500 and -500; from the centre, the last row
// would come to 4000 and count.
TEST_F(ProtocolTest, SticksMovedSinceTheBindBegan) {
    struct Case {
        int32_t ele, ail;
        int moved;
    } cases[] = {
        {2000, 1001, 1}, {2000, 1000, 0}, {-2000, -1001, 1}, {3001, 0, 1}, {0, -3000, 0},
    };
    Transmitter.stick_mode = 2;  // elevator and throttle swapped: the mode decides the stick
    for (const auto &c : cases) {
        headless::set_input(MIXER_MapChannel(SRC_ELE), 500);
        headless::set_input(MIXER_MapChannel(SRC_AIL), -500);
        // Records the stick positions, so it has to come between the two settings of the inputs.
        PROTOCOL_SetBindState(2000);
        headless::set_input(MIXER_MapChannel(SRC_ELE), 500 + c.ele);
        headless::set_input(MIXER_MapChannel(SRC_AIL), -500 + c.ail);
        EXPECT_EQ(PROTOCOL_SticksMoved(0), c.moved) << c.ele << " " << c.ail;
    }
}

TEST_F(ProtocolTest, BindingDialogOpensUpdatesAndCloses) {
    // Must stay alive until the tones are checked, because the tune is read from this folder when
    // the bind ends.
    DataFolder folder;  // the "done_binding" tune
    Transmitter.volume = 10;
    PROTOCOL_ReplaceCmds(PROTOCOL_SLT, fake0);
    Model.protocol = PROTOCOL_SLT;
    PROTOCOL_Init(0);
    PROTOCOL_CheckDialogs();
    EXPECT_TRUE(shown.calls.empty());

    PROTOCOL_SetBindState(3000);
    PROTOCOL_CheckDialogs();
    // The second pass finds the dialog open and updates it instead of opening another.
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(shown.calls, (std::vector<std::string>{"binding", "binding update"}));
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_BIND_DIALOG);

    shown.calls.clear();
    PROTOCOL_SetBindState(0);  // the module is done
    PROTOCOL_CheckDialogs();
    // A further pass after the close does nothing: the dialog is closed once, and the tune starts
    // with its first note, g1.
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(shown.calls, std::vector<std::string>{"close binding"});
    EXPECT_FALSE(PROTOCOL_State() & PSTATE_BIND_DIALOG);
    ASSERT_FALSE(headless::tones().empty());
    EXPECT_EQ(headless::tones().front().frequency, MUSIC_NoteFrequency(MUSIC_FindNote("g1")));
}

// Puts both fakes behind CYRF6936 protocols. fake0 keeps its default answer of 0, which means it
// cannot tell, so the verdict on the chip comes from fake1: 1 for present, -1 for missing.
class ModuleDetectionTest : public ProtocolTest {
  protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // The first CYRF6936 protocol cannot tell; the walk goes on to the next one.
        PROTOCOL_ReplaceCmds(PROTOCOL_QARO, fake0);
        PROTOCOL_ReplaceCmds(PROTOCOL_DSM2, fake1);
        Model.protocol = PROTOCOL_DSM2;
    }
};

// A missing module is reported either way, but its port is cleared only without
// EXTRA_HARDWARE_FORCE. With the port cleared, the model keeps its protocol number and the layer
// falls back to no module.
TEST_F(ModuleDetectionTest, MissingModuleIsReportedAndDisabled) {
    struct Case {
        bool force;
        uint32_t port_after;
    } cases[] = {{false, 0}, {true, 0xBBBBBBBB}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.force);
        SetUp();
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Transmitter.extra_hardware = c.force ? EXTRA_HARDWARE_FORCE : 0;
        // Set after SetUp, which clears the answers of both fakes.
        fakes[1].answers[PCMD_MODULE_CHECK] = -1;

        PROTOCOL_InitModules();
        EXPECT_EQ(fakes[0].sent.back(), PCMD_MODULE_CHECK);
        EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, c.port_after);
        EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_DSM2), c.force ? 1 : 0);
        EXPECT_EQ(Model.protocol, PROTOCOL_DSM2);
        ASSERT_EQ(shown.calls, std::vector<std::string>{"module"});
        EXPECT_STREQ(shown.missing[CYRF6936], "CYRF6936");
        for (int m : {A7105, CC2500, NRF24L01, MULTIMOD}) EXPECT_EQ(shown.missing[m], nullptr);
        // The dialog bit stands alone: nothing is loaded or started until the user has seen the
        // message.
        EXPECT_EQ(PROTOCOL_State(), PSTATE_MODULE_DIALOG);

        // Nothing starts while the dialog is up; the first pass after it closed starts.
        PROTOCOL_Init(0);
        shown.visible = 1;
        PROTOCOL_CheckDialogs();
        EXPECT_EQ(PROTOCOL_State(), PSTATE_MODULE_DIALOG);
        // Cleared after the pass that had to wait, so that a PCMD_START found below can only come
        // from the pass after the dialog closed.
        fakes[1].sent.clear();
        shown.visible = 0;
        PROTOCOL_CheckDialogs();
        EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED | PSTATE_STARTED);
        bool started = !fakes[1].sent.empty() && fakes[1].sent.back() == PCMD_START;
        // The state above is the same in both rows, so only the commands sent tell a real start
        // from the fallback.
        EXPECT_EQ(started, c.force);  // a disabled module is not started
    }
}

TEST_F(ModuleDetectionTest, ModelProtocolIsLoadedAgainAfterTheWalk) {
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    Model.protocol = PROTOCOL_QARO;
    fakes[1].answers[PCMD_MODULE_CHECK] = -1;
    // The walk asks fake1 last. If its protocol were left loaded the count would be 9, and with
    // fake0 it would be 0, so 16 can only be the fallback.
    fakes[1].answers[PCMD_MAX_CHANNELS] = 9;
    PROTOCOL_InitModules();
    // The CYRF6936 was disabled, so the model's protocol has no module: the fallback answers,
    // not the last protocol the walk asked.
    EXPECT_EQ(PROTOCOL_NumChannels(), 16);
}

// With no module missing there is no dialog to wait for, and PROTOCOL_InitModules goes on to start
// the model's protocol itself.
TEST_F(ModuleDetectionTest, PresentModulesStartTheProtocol) {
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    fakes[1].answers[PCMD_MODULE_CHECK] = 1;
    PROTOCOL_InitModules();
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED | PSTATE_STARTED);
    EXPECT_EQ(fakes[1].sent.back(), PCMD_START);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0xBBBBBBBBu);
}

// With its port at 0 the CYRF6936 is not asked at all, so fake0 gets no command. The MultiMod is
// judged by the answer of the switch, not by a protocol's module check, and a result of 0 reports
// it missing.
TEST_F(ModuleDetectionTest, SwitchThatDoesNotAnswer) {
    Transmitter.module_enable[CYRF6936].port = 0;  // nothing to check: no CYRF6936
    Transmitter.module_enable[MULTIMOD].port = 0xBBBBBBBB;
    radio_bus::set_switch_result(0);
    PROTOCOL_InitModules();
    EXPECT_TRUE(fakes[0].sent.empty());
    ASSERT_EQ(shown.calls, std::vector<std::string>{"module"});
    EXPECT_STREQ(shown.missing[MULTIMOD], "MultiMod");
}

// The amplifier setting has one bit for each module number. Protocols that need no module, such as
// PROTOCOL_PPM, count as having theirs but never report an amplifier.
TEST_F(ProtocolTest, ModuleQueries) {
    Transmitter.module_enable[A7105].port = 0;
    Transmitter.module_poweramp = 1 << CYRF6936 | 1 << NRF24L01;
    struct Case {
        unsigned protocol;
        int has_module, has_pa;
    } cases[] = {
        {PROTOCOL_QARO, 1, 1}, {PROTOCOL_FLYSKY, 0, 0}, {PROTOCOL_SLT, 1, 1},
        {PROTOCOL_PPM, 1, 0},  {PROTOCOL_NONE, 1, 0},   {PROTOCOL_FRSKYX, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(PROTOCOL_Name(c.protocol));
        EXPECT_EQ(PROTOCOL_HasModule(c.protocol), c.has_module);
        EXPECT_EQ(PROTOCOL_HasPowerAmp(c.protocol), c.has_pa);
    }
}

// The result is 20 plus the place in the protocol's order: the throttle is third in EATRG, giving
// 22, and first in TAERG, giving 20. A source outside the order, or a protocol without one,
// returns the caller's default, here -7.
TEST_F(ProtocolTest, MapChannelFollowsTheOrder) {
    struct Case {
        unsigned protocol;
        int input, expected;
    } cases[] = {
        {PROTOCOL_QARO, SRC_ELE, 20},  {PROTOCOL_QARO, SRC_THR, 22}, {PROTOCOL_DSM2, SRC_THR, 20},
        {PROTOCOL_SLT, SRC_GEAR1, 24}, {PROTOCOL_SLT, SRC_AUX4, -7}, {PROTOCOL_USBHID, SRC_AIL, -7},
    };
    for (const auto &c : cases) {
        Model.protocol = c.protocol;
        EXPECT_EQ(PROTOCOL_MapChannel(c.input, -7), c.expected) << PROTOCOL_Name(c.protocol);
    }
}

TEST_F(ProtocolTest, OptionsNumericOrList) {
    // Each option is a name and its values, ended by a null, and a further null ends the table. An
    // option with two or three whole numbers is a range unless the limits are both 0 or the third
    // value is 0.
    const char *const synthetic[] = {
        "Zero",    "0",   "0",    nullptr,                     // both limits 0: a list
        "NoStep",  "10",  "20",   "0",      nullptr,           // a third value of 0: a list
        "Four",    "1",   "2",    "3",      "4",     nullptr,  // too many values: a list
        "Words",   "5+1", "Heli", nullptr,                     // not whole numbers: a list
        "Half",    "0",   "40",   nullptr,                     // one limit non-zero is enough
        "BigOnly", "0",   "9",    "196608", nullptr,           // 3 << 16: small step 1, big step 3
        nullptr};
    struct Case {
        ProtoOptions table;
        int index;
        const char *name;
        int numeric, min, max, small, big;
    } cases[] = {
        {PROTOCOL_Info(PROTOCOL_PPM).options, 0, "Center PW", 1, 1000, 1800, 10, 50},
        {PROTOCOL_Info(PROTOCOL_PPM).options, 3, "Frame Size", 1, 10000, 30000, 100, 500},
        {PROTOCOL_Info(PROTOCOL_AFHDS2A).options, 1, "Servo Hz", 1, 50, 400, 5, 5},
        {PROTOCOL_Info(PROTOCOL_AFHDS2A).options, 4, "RX ID", 1, -32768, 32767, 1, 1},
        {PROTOCOL_Info(PROTOCOL_AFHDS2A).options, 2, "LQI output", 0, 0, 0, 0, 0},
        {PROTOCOL_Info(PROTOCOL_FRSKY2WAY).options, 1, "Freq-Fine", 1, -127, 127, 1, 1},
        {PROTOCOL_Info(PROTOCOL_WFLY).options, 0, "Freq-Fine", 1, -300, 300, 1, 10},
        {PROTOCOL_Info(PROTOCOL_WK2601).options, 2, "COL Limit", 1, -100, 100, 1, 1},
        {PROTOCOL_Info(PROTOCOL_WK2601).options, 0, "Chan mode", 0, 0, 0, 0, 0},
        {PROTOCOL_Info(PROTOCOL_FQ777).options, 0, "Format", 0, 0, 0, 0, 0},
        {synthetic, 0, "Zero", 0, 0, 0, 0, 0},
        {synthetic, 1, "NoStep", 0, 0, 0, 0, 0},
        {synthetic, 2, "Four", 0, 0, 0, 0, 0},
        {synthetic, 3, "Words", 0, 0, 0, 0, 0},
        {synthetic, 4, "Half", 1, 0, 40, 1, 1},
        {synthetic, 5, "BigOnly", 1, 0, 9, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *const *opt = PROTOCOL_Option(c.table, c.index);
        ASSERT_NE(opt, nullptr);
        EXPECT_STREQ(opt[0], c.name);
        int min = 0, max = 0, small = 0, big = 0;
        EXPECT_EQ(PROTOCOL_OptionRange(opt, &min, &max, &small, &big), c.numeric);
        // A list has no range, so the limits and steps are checked only for numeric options.
        if (c.numeric) {
            EXPECT_EQ(min, c.min);
            EXPECT_EQ(max, c.max);
            EXPECT_EQ(small, c.small);
            EXPECT_EQ(big, c.big);
        }
    }
    EXPECT_EQ(PROTOCOL_Option(synthetic, 6), nullptr);
    EXPECT_EQ(PROTOCOL_OptionCount(synthetic), 6);
}

// A numeric option stores the number and a list option the index of the matching value, found
// without regard to case. Reading cuts a number to 16 bits' range but not to the option's own
// limits: 70000 becomes 32767, while 0 is taken although Servo Hz starts at 50. Text that does not
// fit, such as "55Hz", leaves the value as it was, here 99.
TEST_F(ProtocolTest, OptionValuesAsTheModelFileHoldsThem) {
    ProtoOptions afhds = PROTOCOL_Info(PROTOCOL_AFHDS2A).options;
    ProtoOptions qaro = PROTOCOL_Info(PROTOCOL_QARO).options;
    struct Case {
        const char *const *option;
        const char *text;
        int ok;
        int16_t value;  // after reading, from 99
    } cases[] = {
        {PROTOCOL_Option(afhds, 1), "55", 1, 55},
        {PROTOCOL_Option(afhds, 4), "-32768", 1, -32768},
        {PROTOCOL_Option(afhds, 4), "70000", 1, 32767},  // limited to what a model holds
        {PROTOCOL_Option(afhds, 1), "0", 1, 0},
        {PROTOCOL_Option(afhds, 1), "fifty", 0, 99},
        {PROTOCOL_Option(afhds, 1), "55Hz", 0, 99},
        {PROTOCOL_Option(qaro, 0), "x350", 1, 1},
        {PROTOCOL_Option(qaro, 0), "OFF", 1, 2},
        {PROTOCOL_Option(qaro, 0), "Maybe", 0, 99},
        {PROTOCOL_Option(afhds, 2), "ch14", 1, 10},
    };
    char buffer[12];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int16_t value = 99;
        EXPECT_EQ(PROTOCOL_OptionParse(c.option, c.text, &value), c.ok);
        EXPECT_EQ(value, c.value);
        if (!c.ok) continue;
        // What is written reads back as the same value.
        int16_t again = -1;
        const char *text = PROTOCOL_OptionText(c.option, value, buffer, sizeof buffer);
        EXPECT_EQ(PROTOCOL_OptionParse(c.option, text, &again), 1) << text;
        EXPECT_EQ(again, value);
    }
    // The option has three values, so index 3 is one past the last; like -1 it gives empty text
    // instead of reading outside the list.
    EXPECT_STREQ(PROTOCOL_OptionText(PROTOCOL_Option(qaro, 0), 3, buffer, sizeof buffer), "");
    EXPECT_STREQ(PROTOCOL_OptionText(PROTOCOL_Option(qaro, 0), -1, buffer, sizeof buffer), "");
}

// Servo Hz allows 50 to 400, so 0 and 401 go back to 50 while 400 stays. For PPM a first width of
// 0 marks a fresh model and brings in all four defaults; with 1200 there, the zeros after it are
// kept.
TEST_F(ProtocolTest, GetOptionsRepairsStoredValues) {
    struct Case {
        unsigned protocol;
        std::vector<int16_t> before, after;
    } cases[] = {
        {PROTOCOL_AFHDS2A, {0, 0}, {0, 50}},
        {PROTOCOL_AFHDS2A, {0, 401}, {0, 50}},
        {PROTOCOL_AFHDS2A, {0, 400}, {0, 400}},
        {PROTOCOL_FRSKYX, {0, 0}, {0, 100}},
        {PROTOCOL_FRSKYX, {0, 7}, {0, 7}},
        {PROTOCOL_HUBSAN, {0, 0}, {0, 5885}},
        {PROTOCOL_PPM, {0, 0, 0, 0}, {1100, 400, 400, 22500}},
        {PROTOCOL_PPM, {1200, 0, 0, 0}, {1200, 0, 0, 0}},
        {PROTOCOL_DSM2, {0, 0}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(PROTOCOL_Name(c.protocol));
        // Clears the options of the previous row, as a row lists only the first few values and the
        // rest must be 0.
        std::memset(Model.protocol_opts, 0, sizeof Model.protocol_opts);
        for (size_t i = 0; i < c.before.size(); i++) Model.protocol_opts[i] = c.before[i];
        use(c.protocol);
        EXPECT_EQ(PROTOCOL_GetOptions(), PROTOCOL_Info(c.protocol).options);
        std::vector<int16_t> after(Model.protocol_opts, Model.protocol_opts + c.after.size());
        EXPECT_EQ(after, c.after);
    }
}

}  // namespace
