#pragma once
// The radio protocol layer: the registry of the 59 protocol numbers (name, radio module, command
// function, channel order, channel counts, binding, telemetry, option table), the one command
// interface every protocol module answers, start and stop with the safety check, the bind state,
// module detection and the state behind the safety, binding and missing-module dialogs.
// Everything here runs in the main loop, except PROTOCOL_SetBindState and PROTOCOL_SticksMoved,
// which protocol callbacks may call from the tick.
#include <cstdint>

#include "protocol/spi/spi.h"  // PROTOCOL_SetSwitch, PROTO_CS_LO, PROTO_CS_HI

enum Protocols : uint8_t {
    PROTOCOL_NONE,
    PROTOCOL_QARO,
    PROTOCOL_WK2801,
    PROTOCOL_WK2601,
    PROTOCOL_WK2401,
    PROTOCOL_DSM2,
    PROTOCOL_DSMX,
    PROTOCOL_J6PRO,
    PROTOCOL_WFLY,
    PROTOCOL_FLYSKY,
    PROTOCOL_AFHDS2A,
    PROTOCOL_HUBSAN,
    PROTOCOL_JOYSWAY,
    PROTOCOL_BUGS3,
    PROTOCOL_FRSKY2WAY,
    PROTOCOL_FRSKY1WAY,
    PROTOCOL_FRSKYX,
    PROTOCOL_SKYARTEC,
    PROTOCOL_SFHSS,
    PROTOCOL_CORONA,
    PROTOCOL_HITEC,
    PROTOCOL_E010,
    PROTOCOL_V202,
    PROTOCOL_SLT,
    PROTOCOL_HISKY,
    PROTOCOL_YD717,
    PROTOCOL_SYMAX,
    PROTOCOL_CFLIE,
    PROTOCOL_H377,
    PROTOCOL_HM830,
    PROTOCOL_KN,
    PROTOCOL_ESKY150,
    PROTOCOL_ESKY,
    PROTOCOL_BLUEFLY,
    PROTOCOL_CX10,
    PROTOCOL_CG023,
    PROTOCOL_HONTAI,
    PROTOCOL_FY326,
    PROTOCOL_BAYANG,
    PROTOCOL_H8_3D,
    PROTOCOL_MJXQ,
    PROTOCOL_MT99XX,
    PROTOCOL_ASSAN,
    PROTOCOL_FQ777,
    PROTOCOL_INAV,
    PROTOCOL_Q303,
    PROTOCOL_GW008,
    PROTOCOL_DM002,
    PROTOCOL_BUGS3MINI,
    PROTOCOL_E012,
    PROTOCOL_E015,
    PROTOCOL_NCC1701,
    PROTOCOL_V911S,
    PROTOCOL_GD00X,
    PROTOCOL_LOLI,
    PROTOCOL_E016H,
    PROTOCOL_V761,
    PROTOCOL_PPM,
    PROTOCOL_USBHID,
    PROTOCOL_COUNT,
};

// Radio modules 0..4 are those of config/tx.h (CYRF6936 .. MULTIMOD).
constexpr int MODULE_NONE = 5;  // the protocol needs no radio chip
extern const char *const MODULE_NAME[5];

enum ProtoCmds : int {
    PCMD_START,
    PCMD_STOP,  // chip reset result (1 ok, -1 failed), or 0
    PCMD_BIND,
    PCMD_AUTOBIND,  // 1 when a start binds by itself
    PCMD_MAX_CHANNELS,
    PCMD_DEFAULT_CHANNELS,
    PCMD_CURRENT_ID,   // 0 when none
    PCMD_GET_OPTIONS,  // the option table's address, or 0
    PCMD_OPTIONS_CHANGED,
    PCMD_TELEM_STATE,  // 1 on, 0 off, -1 not supported
    PCMD_TELEM_KIND,   // ProtoTelemKind
    PCMD_TELEM_RESET,
    PCMD_MODULE_CHECK,  // 1 present, -1 missing, 0 cannot tell
};

enum ProtoTelemKind : int {
    PROTO_TELEM_FRSKY = 0,
    PROTO_TELEM_QARO = 1,
    PROTO_TELEM_DSM = 2,
};

// A command function; commands it does not handle answer 0.
using ProtoCmdFn = intptr_t (*)(ProtoCmds cmd);

// Bits of the protocol state.
enum ProtoState : uint8_t {
    PSTATE_LOADED = 0x01,
    PSTATE_STARTED = 0x02,
    PSTATE_BINDING = 0x04,
    PSTATE_BIND_DIALOG = 0x08,
    PSTATE_MODULE_DIALOG = 0x10,
};

// An option table: options one after another, each its name, its values and a null; a further
// null ends the table. See PROTOCOL_OptionRange for which options are numeric.
using ProtoOptions = const char *const *;

// How a protocol binds, and when its telemetry is on (`opt`, `value`: an option and its value).
enum BindRule : uint8_t {
    BIND_AUTO,         // every start binds
    BIND_AUTO_NO_ID,   // a start without a fixed ID binds
    BIND_AUTO_OPTION,  // a start binds while option `opt` has `value`
    BIND_REQUEST,      // only PCMD_BIND binds (a module may also bind at some starts)
};
enum TelemRule : uint8_t {
    TELEM_NONE,        // not supported
    TELEM_ALWAYS,      // always on
    TELEM_OPTION_IS,   // on while option `opt` has `value`
    TELEM_OPTION_NOT,  // on unless option `opt` has `value`
};
enum IdRule : uint8_t {
    ID_FIXED,   // the model's fixed ID
    ID_MODULE,  // an ID the module computed at start: only the module knows it
    ID_NONE,    // 0
};

struct ProtocolInfo {
    const char *name;  // shown and stored
    uint8_t module;    // CYRF6936 .. NRF24L01, or MODULE_NONE
    ProtoCmdFn cmds;   // null while the protocol's module is not part of the firmware
    const uint8_t *map;
    uint8_t max_channels;  // as far as it is fixed; some modules answer by their state
    uint8_t default_channels;
    BindRule bind;
    uint8_t bind_opt, bind_value;
    TelemRule telem;
    uint8_t telem_opt, telem_value;
    uint8_t telem_kind;  // ProtoTelemKind
    IdRule id;
    ProtoOptions options;
    void (*repair)();  // sets stored option values that cannot be right to sound ones
};

// The registry row of a protocol number (row 0 "None" for any number out of range).
const ProtocolInfo &PROTOCOL_Info(unsigned protocol);
const char *PROTOCOL_Name(unsigned protocol);
int PROTOCOL_FindByName(const char *name);  // any letter case; -1 if unknown
int PROTOCOL_GetModule(unsigned protocol);  // by number: ranges of the registry order

// Channel orders: the source expected on output channels 1..5.
extern const uint8_t EATRG[5];
extern const uint8_t TAERG[5];
extern const uint8_t AETRG[5];
const uint8_t *PROTOCOL_ChannelMap(unsigned protocol);  // null for no order

// What a protocol's row answers to a command, for modules whose answer is their row's: channel
// counts, auto-bind, current ID (ID_FIXED/ID_NONE), options (repaired first), telemetry state
// and kind. Chip commands (start, stop, bind, module check) and unknown ones answer 0.
intptr_t PROTOCOL_RowAnswer(unsigned protocol, ProtoCmds cmd);
// The row's option table after its repair, or null.
ProtoOptions PROTOCOL_RowOptions(unsigned protocol);

// Option tables. Option `index` of a table (null past its end), and its count.
const char *const *PROTOCOL_Option(ProtoOptions table, int index);
int PROTOCOL_OptionCount(ProtoOptions table);
// 1 when the option is numeric, with its range and the value selector's steps.
int PROTOCOL_OptionRange(const char *const *option, int *min, int *max, int *small_step,
                         int *big_step);
// Number of values of a list option.
int PROTOCOL_OptionValueCount(const char *const *option);
// The text of a stored value: a number (in `buffer`) or the chosen value's name; "" when the
// value is no index of a list option.
const char *PROTOCOL_OptionText(const char *const *option, int16_t value, char *buffer, int size);
// Reads a value as the model file stores it: a decimal number for numeric options (limited to
// 16 bits), a value name in any letter case for list options. 0 leaves `value` alone.
int PROTOCOL_OptionParse(const char *const *option, const char *text, int16_t *value);

// Life cycle.
void PROTOCOL_InitModules();    // start-up: detect the modules, then start or raise the dialog
void PROTOCOL_Init(int force);  // (re)start the model's protocol; force skips the safety check
void PROTOCOL_DeInit();
void PROTOCOL_Load(int unused = 0);  // select the model's protocol, switch, telemetry reset
uint8_t PROTOCOL_State();            // ProtoState bits

// Binding.
int PROTOCOL_Bind();  // 0 when the safety check holds the protocol back
int PROTOCOL_AutoBindEnabled();
void PROTOCOL_SetBindState(uint32_t msec);  // 0 ends, 0xFFFFFFFF without limit
uint32_t PROTOCOL_Binding();                // ms left, at least 1; 0xFFFFFFFF; 0 when not
int PROTOCOL_SticksMoved(int init);

// Safety.
int PROTOCOL_WaitingForSafe();
// Violated safety entries: bit 0 the automatic throttle entry, bit n the entry of source n.
uint64_t PROTOCOL_CheckSafe();

// Queries, each with its fallback when no protocol is loaded.
int PROTOCOL_NumChannels();         // 16
int PROTOCOL_DefaultNumChannels();  // 16
// Brings the model's num_channels into 1..the protocol's channel count (the registry row's
// when its module is not in this build); 0, a model that gives none, becomes the protocol's
// default. Without a protocol only the 16 outputs bound it. Called when a model or template
// has been read and when the model's protocol changes.
void PROTOCOL_LimitNumChannels();
uint32_t PROTOCOL_CurrentID();  // 0
// Without a loaded module: the row's table, so a model's values survive a missing module.
ProtoOptions PROTOCOL_GetOptions();
void PROTOCOL_SetOptions();
int PROTOCOL_GetTelemetryState();  // -1
int PROTOCOL_GetTelemetryType();   // PROTO_TELEM_QARO
void PROTOCOL_ResetTelemetry();
// 20 + the output channel (0-based) on which the protocol's order puts source `input`.
int PROTOCOL_MapChannel(int input, int def);
int PROTOCOL_HasModule(unsigned protocol);
int PROTOCOL_HasPowerAmp(unsigned protocol);

// Dialogs of the protocol states, run on every main-loop pass.
void PROTOCOL_CheckDialogs();
// The page layer's side of those dialogs. Until it registers, no dialog shows and none counts
// as visible.
struct ProtocolDialogs {
    int (*visible)();  // any dialog on screen
    void (*show_safety)();
    void (*show_binding)(int update);
    void (*close_binding)();
    void (*show_module)(const char *const missing[5]);  // MODULE_NAME per missing module
};
void PROTOCOL_SetDialogs(const ProtocolDialogs *dialogs);

// Tests: stand in a command function for one protocol, until the next reset.
void PROTOCOL_ReplaceCmds(unsigned protocol, ProtoCmdFn cmds);
void PROTOCOL_ResetState();

// Command functions of the protocol modules in the firmware.
intptr_t QARO_Cmds(ProtoCmds cmd);
intptr_t WK2x01_Cmds(ProtoCmds cmd);
intptr_t DSM2_Cmds(ProtoCmds cmd);
intptr_t J6PRO_Cmds(ProtoCmds cmd);
intptr_t WFLY_Cmds(ProtoCmds cmd);
intptr_t Corona_Cmds(ProtoCmds cmd);
intptr_t E010_Cmds(ProtoCmds cmd);
intptr_t FRSKYX_Cmds(ProtoCmds cmd);
intptr_t FRSKY2WAY_Cmds(ProtoCmds cmd);
intptr_t FRSKY1WAY_Cmds(ProtoCmds cmd);
intptr_t SKYARTEC_Cmds(ProtoCmds cmd);
intptr_t Hitec_Cmds(ProtoCmds cmd);
intptr_t SFHSS_Cmds(ProtoCmds cmd);
intptr_t PPMOUT_Cmds(ProtoCmds cmd);
intptr_t USBHID_Cmds(ProtoCmds cmd);
intptr_t SLT_Cmds(ProtoCmds cmd);
intptr_t YD717_Cmds(ProtoCmds cmd);
intptr_t H377_Cmds(ProtoCmds cmd);
intptr_t HM830_Cmds(ProtoCmds cmd);
intptr_t ESKY150_Cmds(ProtoCmds cmd);
intptr_t ESKY_Cmds(ProtoCmds cmd);
intptr_t BlueFly_Cmds(ProtoCmds cmd);
intptr_t HonTai_Cmds(ProtoCmds cmd);
intptr_t FY326_Cmds(ProtoCmds cmd);
intptr_t MT99XX_Cmds(ProtoCmds cmd);
intptr_t ASSAN_Cmds(ProtoCmds cmd);
intptr_t Q303_Cmds(ProtoCmds cmd);
intptr_t GW008_Cmds(ProtoCmds cmd);
intptr_t DM002_Cmds(ProtoCmds cmd);
intptr_t E012_Cmds(ProtoCmds cmd);
intptr_t E015_Cmds(ProtoCmds cmd);
intptr_t NCC1701_Cmds(ProtoCmds cmd);
intptr_t V911S_Cmds(ProtoCmds cmd);
intptr_t E016H_Cmds(ProtoCmds cmd);
intptr_t V761_Cmds(ProtoCmds cmd);
// The XN297 family on the NRF24L01, and FQ777.
intptr_t Bayang_Cmds(ProtoCmds cmd);
intptr_t CX10_Cmds(ProtoCmds cmd);
intptr_t MJXq_Cmds(ProtoCmds cmd);
intptr_t H8_3D_Cmds(ProtoCmds cmd);
intptr_t CG023_Cmds(ProtoCmds cmd);
intptr_t GD00X_Cmds(ProtoCmds cmd);
intptr_t FQ777_Cmds(ProtoCmds cmd);
// SymaX, V202, CFlie, iNAV, LOLI, KN and HiSky on the NRF24L01.
intptr_t SYMAX_Cmds(ProtoCmds cmd);
intptr_t V202_Cmds(ProtoCmds cmd);
intptr_t CFlie_Cmds(ProtoCmds cmd);
intptr_t INAV_Cmds(ProtoCmds cmd);
intptr_t LOLI_Cmds(ProtoCmds cmd);
intptr_t KN_Cmds(ProtoCmds cmd);
intptr_t HiSky_Cmds(ProtoCmds cmd);
// The A7105 modules, and Bugs3Mini.
intptr_t FLYSKY_Cmds(ProtoCmds cmd);
intptr_t AFHDS2A_Cmds(ProtoCmds cmd);
intptr_t HUBSAN_Cmds(ProtoCmds cmd);
intptr_t JOYSWAY_Cmds(ProtoCmds cmd);
intptr_t BUGS3_Cmds(ProtoCmds cmd);
intptr_t BUGS3MINI_Cmds(ProtoCmds cmd);
