/*
 * Holds the table of protocols and runs the one the model selects. PROTOCOL_Load turns
 * Model.protocol into a single command function, PROTO_Cmds; starting, stopping, binding and
 * queries go through it, and a module can pass a query back to its table row with
 * PROTOCOL_RowAnswer. proto_state records the stage reached: PROTOCOL_Init goes from loaded to
 * started once the safety check passes, and PROTOCOL_SetBindState marks binding.
 * PROTOCOL_CheckDialogs has to be called repeatedly, as it turns that state into dialogs and
 * resumes the start after the missing-module dialog closes.
 */
#include "protocol/protocol.h"

#include <strings.h>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "main/printf.h"

// Indexed by module number, like missing_modules, so the order has to match the module constants.
const char *const MODULE_NAME[5] = {"CYRF6936", "A7105", "CC2500", "NRF24l01", "MultiMod"};

// Output order of the first five channels, named by its letters. PROTOCOL_MapChannel looks a stick
// up here: in EATRG the throttle is at position 2, in TAERG at position 0.
const uint8_t EATRG[5] = {SRC_ELE, SRC_AIL, SRC_THR, SRC_RUD, SRC_GEAR1};
const uint8_t TAERG[5] = {SRC_THR, SRC_AIL, SRC_ELE, SRC_RUD, SRC_GEAR1};
const uint8_t AETRG[5] = {SRC_AIL, SRC_ELE, SRC_THR, SRC_RUD, SRC_GEAR1};

namespace {
// Numeric options: minimum, maximum and, when the steps are not 1, the step word (small step in
// the low 16 bits, big step in the high 16 bits).
#define STEPS_1_10 "655361"       // 10 << 16 | 1
// Written as decimal text because the tables hold strings; PROTOCOL_OptionRange parses the number
// and splits it into its two halves.
#define STEPS_10_50 "3276810"     // 50 << 16 | 10
#define STEPS_100_500 "32768100"  // 500 << 16 | 100

// clang-format off
const char *const qaro_opts[] = {
    "Telemetry", "On", "X350", "Off", nullptr,
    nullptr};
// An option is its name, its values and a null; one more null ends the table. The option's
// position is its index in Model.protocol_opts and a text's position is the stored value, so "6+1"
// is 2. Inserting or reordering entries changes what stored numbers mean to the protocol code.
const char *const wk2601_opts[] = {
    "Chan mode", "5+1", "Heli", "6+1", nullptr,
    "COL Inv", "Normal", "Inverted", nullptr,
    "COL Limit", "-100", "100", nullptr,
    nullptr};
// "On" is the second text here, hence the 1 in the telemetry columns of the DSM rows. Tables that
// list "On" first go with a 0.
const char *const dsm_opts[] = {
    "Telemetry", "Off", "On", nullptr,
    "OrangeRx", "No", "Yes", nullptr,
    "HighSpeed", "Off", "On", nullptr,
    "F.Log filter", "Off", "On", nullptr,
    nullptr};
const char *const wfly_opts[] = {
    "Freq-Fine", "-300", "300", STEPS_1_10, nullptr,
    nullptr};
const char *const flysky_opts[] = {
    "WLToys ext.", "Off", "V9x9", "V6x6", "V912", "CX20", nullptr,
    "Freq Tune", "-300", "300", STEPS_1_10, nullptr,
    nullptr};
// Servo Hz gives the single step "5", which serves as both small and big step. The two RX ID
// entries span the whole int16_t range, so any stored value is valid.
const char *const afhds2a_opts[] = {
    "Outputs", "PWM/IBUS", "PPM/IBUS", "PWM/SBUS", "PPM/SBUS", nullptr,
    "Servo Hz", "50", "400", "5", nullptr,
    "LQI output", "None", "Ch5", "Ch6", "Ch7", "Ch8", "Ch9", "Ch10", "Ch11", "Ch12", "Ch13",
        "Ch14", nullptr,
    "Freq Tune", "-300", "300", STEPS_1_10, nullptr,
    "RX ID", "-32768", "32767", "1", nullptr,
    "RX ID2", "-32768", "32767", "1", nullptr,
    nullptr};
const char *const hubsan4_opts[] = {
    "Format", "H107", "H301", "H501", nullptr,
    "vTX MHz", "5645", "5945", "5", nullptr,
    "Telemetry", "On", "Off", nullptr,
    "Freq Tune", "-300", "300", STEPS_1_10, nullptr,
    nullptr};
const char *const freq_tune_opts[] = {
    "Freq Tune", "-300", "300", STEPS_1_10, nullptr,
    nullptr};
const char *const frsky2way_opts[] = {
    "Telemetry", "On", "Off", nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    "Freq-Coarse", "-127", "127", nullptr,
    "AD2GAIN", "1", "255", nullptr,
    "RSSIChan", "None", "LastChan", nullptr,
    nullptr};
const char *const fine_coarse_opts[] = {
    "Freq-Fine", "-127", "127", nullptr,
    "Freq-Coarse", "-127", "127", nullptr,
    nullptr};
const char *const frskyx_opts[] = {
    "Failsafe", "Hold", "NoPulse", "RX", nullptr,
    "AD2GAIN", "0", "2000", STEPS_1_10, nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    "Format", "FCC", "EU", nullptr,
    "RSSIChan", "None", "LastChan", nullptr,
    nullptr};
const char *const corona_opts[] = {
    "Format", "V1", "V2", "FDV3", nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    nullptr};
const char *const hitec_opts[] = {
    "Format", "OPTIMA", "MINIMA", nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    nullptr};
const char *const e010_opts[] = {
    "Format", "E010", "Phoenix", nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    nullptr};
const char *const v202_opts[] = {
    "Format", "V202", "JXD-506", nullptr,
    "Re-bind", "No", "Yes", nullptr,
    "250kbps", "No", "Yes", nullptr,
    nullptr};
const char *const slt_opts[] = {
    "Format", "V1", "V2", "Q100", "Q200", "MR100", nullptr,
    nullptr};
const char *const hisky_opts[] = {
    "Format", "Default", "HK310 3Ch", nullptr,
    nullptr};
const char *const yd717_opts[] = {
    "Format", "YD717", "Sky Wlkr", "XinXun", "Ni Hui", "SymaX4", nullptr,
    "USE A.ACK", "Yes", "No", nullptr,
    nullptr};
const char *const symax_opts[] = {
    "SymaX5C", "Off", "On", nullptr,
    nullptr};
// Both "ACKPKT" and "CRTPLOG" mean telemetry is on, so the row tests for "not 0" instead of one
// value.
const char *const cflie_opts[] = {
    "Telemetry", "Off", "ACKPKT", "CRTPLOG", nullptr,
    "CRTP Mode", "RPYT", "CPPM", nullptr,
    nullptr};
const char *const kn_opts[] = {
    "Re-bind", "No", "Yes", nullptr,
    "1Mbps", "No", "Yes", nullptr,
    "Format", "WLToys", "Feilun", nullptr,
    "DynTrim", "Off", "On", nullptr,
    nullptr};
const char *const esky150_opts[] = {
    "Re-bind", "No", "Yes", nullptr,
    nullptr};
const char *const cx10_opts[] = {
    "Format", "Green", "Blue-A", "DM007", "Q282", "JC3015-1", "JC3015-2", "MK33041", "Q242",
        nullptr,
    nullptr};
const char *const cg023_opts[] = {
    "Format", "CG023", "YD-829", nullptr,
    "Dyn Trims", "Off", "On", nullptr,
    nullptr};
const char *const hontai_opts[] = {
    "Format", "Hontai", "JJRCX1", "FQ777-951", nullptr,
    nullptr};
const char *const fy326_opts[] = {
    "Format", "FY326", "FY319", nullptr,
    "Expert", "On", "Off", nullptr,
    nullptr};
const char *const bayang_opts[] = {
    "Telemetry", "Off", "On", nullptr,
    "Format", "regular", "X16-AH", "IRDRONE", "DHD D4", "H8S 3D", nullptr,
    "Analog Aux", "Off", "On", nullptr,
    nullptr};
const char *const h8_3d_opts[] = {
    "Format", "H8 3D", "H20H", "H20 Mini", "H30 Mini", nullptr,
    nullptr};
// The texts stand in the order of the Format enum in mjxq_nrf24l01.cc, which uses the stored
// position directly.
const char *const mjxq_opts[] = {
    "Format", "WLH08", "X600", "X800", "H26D", "H26WH", "E010", "Phoenix", nullptr,
    nullptr};
const char *const mt99xx_opts[] = {
    "Format", "MT9916", "H7", "YZ i6S", "LS114", "FY805", nullptr,
    nullptr};
const char *const fq777_opts[] = {
    "Format", "124 SSV", nullptr,
    nullptr};
const char *const inav_opts[] = {
    "Telemetry", "On", "Off", nullptr,
    "RxTx Addr1", "-32768", "32767", "1", nullptr,
    "RxTx Addr2", "-32768", "32767", "1", nullptr,
    nullptr};
const char *const q303_opts[] = {
    "Format", "Q303", "CX35", "CX10D", "CX10WD", nullptr,
    nullptr};
const char *const bugs3mini_opts[] = {
    "Format", "Bugs3 Mini", "Bugs 3H", nullptr,
    "RX Id", "-32768", "32767", "1", nullptr,
    nullptr};
// Value 2 is "PWM" for channels 1, 2 and 7 but "SBUS" for channel 5, and only channel 1 has a
// value 3. send_rx_config in the LOLI code relies on these positions.
const char *const loli_opts[] = {
    "Chan 1", "Servo", "SW", "PWM", "PPM", nullptr,
    "Chan 2", "Servo", "SW", "PWM", nullptr,
    "Chan 3", "Servo", "SW", nullptr,
    "Chan 4", "Servo", "SW", nullptr,
    "Chan 5", "Servo", "SW", "SBUS", nullptr,
    "Chan 6", "Servo", "SW", nullptr,
    "Chan 7", "Servo", "SW", "PWM", nullptr,
    "Chan 8", "Servo", "SW", nullptr,
    nullptr};
const char *const ppm_opts[] = {
    "Center PW", "1000", "1800", STEPS_10_50, nullptr,
    "Delta PW", "100", "700", STEPS_10_50, nullptr,
    "Notch PW", "100", "500", STEPS_10_50, nullptr,
    "Frame Size", "10000", "30000", STEPS_100_500, nullptr,
    nullptr};
// clang-format on

// Stored values that cannot be right: a fresh model holds zeros.
void repair_afhds2a() {
    // A zero from a fresh model, or any other rate outside 50..400, becomes 50.
    int16_t &servo_hz = Model.protocol_opts[1];
    if (servo_hz < 50 || servo_hz > 400) servo_hz = 50;
}
void repair_frskyx() {
    if (Model.protocol_opts[1] == 0) Model.protocol_opts[1] = 100;  // AD2GAIN
}
void repair_hubsan4() {
    if (Model.protocol_opts[1] == 0) Model.protocol_opts[1] = 5885;  // vTX MHz
}
void repair_ppm() {
    // A centre width of 0 marks all four values as unset, so they are filled together. The
    // defaults make a slot of 1100 + 400 + 400 = 1900, and (22500 - 400) / 1900 leaves room for 11
    // channels.
    if (Model.protocol_opts[0] != 0) return;
    Model.protocol_opts[0] = 1100;   // Center PW
    Model.protocol_opts[1] = 400;    // Delta PW
    Model.protocol_opts[2] = 400;    // Notch PW
    Model.protocol_opts[3] = 22500;  // Frame Size
}

// Short names that keep the rows of the table below readable.
constexpr uint8_t NONE = MODULE_NONE;
constexpr uint8_t FRSKY = PROTO_TELEM_FRSKY;
constexpr uint8_t QARO = PROTO_TELEM_QARO;
constexpr uint8_t DSM = PROTO_TELEM_DSM;

// Command functions of protocols whose modules are not part of the firmware yet are null.
// clang-format off
const ProtocolInfo protocols[PROTOCOL_COUNT] = {
//   name         module    cmds           map    max def bind              telemetry                    kind   id         options           repair
    {"None",      NONE,     nullptr,       nullptr, 16, 16, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,       QARO,  ID_NONE,   nullptr,          nullptr},
    {"QARO",      CYRF6936, QARO_Cmds,     EATRG, 12,  8, BIND_AUTO_NO_ID, 0, 0, TELEM_OPTION_NOT, 0, 2,   QARO,  ID_MODULE, qaro_opts,        nullptr},
    {"WK2801",    CYRF6936, WK2x01_Cmds,   EATRG,  8,  8, BIND_AUTO_NO_ID, 0, 0, TELEM_NONE, 0, 0,         FRSKY, ID_NONE,   nullptr,          nullptr},
    {"WK2601",    CYRF6936, WK2x01_Cmds,   EATRG,  7,  6, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_NONE,   wk2601_opts,      nullptr},
    {"WK2401",    CYRF6936, WK2x01_Cmds,   EATRG,  4,  4, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_NONE,   nullptr,          nullptr},
    {"DSM2",      CYRF6936, DSM2_Cmds,     TAERG, 12,  7, BIND_REQUEST, 0, 0,    TELEM_OPTION_IS, 0, 1,    DSM,   ID_FIXED,  dsm_opts,         nullptr},
    {"DSMX",      CYRF6936, DSM2_Cmds,     TAERG, 12,  7, BIND_REQUEST, 0, 0,    TELEM_OPTION_IS, 0, 1,    DSM,   ID_FIXED,  dsm_opts,         nullptr},
    {"J6Pro",     CYRF6936, J6PRO_Cmds,    AETRG, 12,  6, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_NONE,   nullptr,          nullptr},
    {"WFLY",      CYRF6936, WFLY_Cmds,     AETRG,  9,  9, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  wfly_opts,        nullptr},
    {"Flysky",    A7105,    FLYSKY_Cmds,   AETRG, 12,  8, BIND_AUTO_NO_ID, 0, 0, TELEM_NONE, 0, 0,         FRSKY, ID_MODULE, flysky_opts,      nullptr},
    {"AFHDS-2A",  A7105,    AFHDS2A_Cmds,  AETRG, 14,  8, BIND_REQUEST, 0, 0,    TELEM_ALWAYS, 0, 0,       FRSKY, ID_FIXED,  afhds2a_opts,     repair_afhds2a},
    {"Hubsan4",   A7105,    HUBSAN_Cmds,   AETRG, 13, 13, BIND_AUTO_OPTION, 0, 0, TELEM_OPTION_IS, 2, 0,   QARO,  ID_NONE,   hubsan4_opts,     repair_hubsan4},
    {"Joysway",   A7105,    JOYSWAY_Cmds,  AETRG,  4,  4, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  freq_tune_opts,   nullptr},
    {"Bugs3",     A7105,    BUGS3_Cmds,    AETRG, 10, 10, BIND_REQUEST, 0, 0,    TELEM_ALWAYS, 0, 0,       FRSKY, ID_NONE,   freq_tune_opts,   nullptr},
    {"Frsky",     CC2500,   FRSKY2WAY_Cmds, AETRG,  8,  8, BIND_REQUEST, 0, 0,    TELEM_OPTION_IS, 0, 0,    FRSKY, ID_FIXED,  frsky2way_opts,   nullptr},
    {"Frsky-V8",  CC2500,   FRSKY1WAY_Cmds, AETRG,  8,  8, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  fine_coarse_opts, nullptr},
    {"FrskyX",    CC2500,   FRSKYX_Cmds,   AETRG, 16,  8, BIND_REQUEST, 0, 0,    TELEM_ALWAYS, 0, 0,       FRSKY, ID_FIXED,  frskyx_opts,      repair_frskyx},
    // Skyartec mixes bind packets into every start but has no bind state.
    {"Skyartec",  CC2500,   SKYARTEC_Cmds, AETRG,  7,  7, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"S-FHSS",    CC2500,   SFHSS_Cmds,    AETRG,  8,  8, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  fine_coarse_opts, nullptr},
    {"Corona",    CC2500,   Corona_Cmds,   AETRG,  8,  8, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  corona_opts,      nullptr},
    {"Hitec",     CC2500,   Hitec_Cmds,    AETRG,  8,  8, BIND_REQUEST, 0, 0,    TELEM_ALWAYS, 0, 0,       FRSKY, ID_FIXED,  hitec_opts,       nullptr},
    {"E010",      CC2500,   E010_Cmds,     AETRG,  8,  8, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  e010_opts,        nullptr},
    // V202, KN and ESky150 also bind at a start while "Re-bind" is "Yes".
    {"V202",      NRF24L01, V202_Cmds,     AETRG, 12,  6, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  v202_opts,        nullptr},
    {"SLT",       NRF24L01, SLT_Cmds,      AETRG, 13, 13, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  slt_opts,         nullptr},
    // HiSky and CFlie also bind at a start without a fixed ID.
    {"HiSky",     NRF24L01, HiSky_Cmds,    AETRG,  7,  6, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  hisky_opts,       nullptr},
    {"YD717",     NRF24L01, YD717_Cmds,    AETRG,  9,  5, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  yd717_opts,       nullptr},
    {"SymaX",     NRF24L01, SYMAX_Cmds,    AETRG,  9,  6, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  symax_opts,       nullptr},
    // CFlie carries 12 channels only while "CRTP Mode" is "CPPM"; its module answers that.
    {"CFlie",     NRF24L01, CFlie_Cmds,    AETRG, 12,  5, BIND_REQUEST, 0, 0,    TELEM_OPTION_NOT, 0, 0,   DSM,   ID_FIXED,  cflie_opts,       nullptr},
    {"H377",      NRF24L01, H377_Cmds,     AETRG,  6,  6, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"HM830",     NRF24L01, HM830_Cmds,    TAERG,  5,  5, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"KN",        NRF24L01, KN_Cmds,       TAERG, 11, 11, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  kn_opts,          nullptr},
    {"ESky150",   NRF24L01, ESKY150_Cmds,  TAERG,  7,  4, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  esky150_opts,     nullptr},
    {"ESky",      NRF24L01, ESKY_Cmds,     AETRG,  6,  6, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"BlueFly",   NRF24L01, BlueFly_Cmds,  AETRG,  6,  6, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"CX10",      NRF24L01, CX10_Cmds,     AETRG, 12,  5, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  cx10_opts,        nullptr},
    {"CG023",     NRF24L01, CG023_Cmds,    AETRG,  9,  9, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  cg023_opts,       nullptr},
    {"HonTai",    NRF24L01, HonTai_Cmds,   AETRG, 11, 11, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  hontai_opts,      nullptr},
    {"FY326",     NRF24L01, FY326_Cmds,    AETRG, 11, 11, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  fy326_opts,       nullptr},
    {"Bayang",    NRF24L01, Bayang_Cmds,   AETRG, 14, 14, BIND_AUTO, 0, 0,       TELEM_OPTION_IS, 0, 1,    DSM,   ID_FIXED,  bayang_opts,      nullptr},
    {"H8-3D",     NRF24L01, H8_3D_Cmds,    AETRG, 11, 11, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  h8_3d_opts,       nullptr},
    {"MJXq",      NRF24L01, MJXq_Cmds,     AETRG, 12, 12, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  mjxq_opts,        nullptr},
    {"MT99XX",    NRF24L01, MT99XX_Cmds,   AETRG,  9,  9, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  mt99xx_opts,      nullptr},
    {"ASSAN",     NRF24L01, ASSAN_Cmds,    AETRG,  8,  8, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"FQ777",     NRF24L01, FQ777_Cmds,    AETRG, 10, 10, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  fq777_opts,       nullptr},
    // iNAV carries no channels until its module has been started once; the module answers that.
    {"iNAV",      NRF24L01, INAV_Cmds,     AETRG, 16, 16, BIND_AUTO, 0, 0,       TELEM_OPTION_IS, 0, 0,    DSM,   ID_NONE,   inav_opts,        nullptr},
    {"Q303",      NRF24L01, Q303_Cmds,     AETRG, 11, 11, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  q303_opts,        nullptr},
    {"GW008",     NRF24L01, GW008_Cmds,    AETRG,  6,  6, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"DM002",     NRF24L01, DM002_Cmds,    AETRG, 10, 10, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"Bugs3Mini", NRF24L01, BUGS3MINI_Cmds, AETRG, 10, 10, BIND_REQUEST, 0, 0,    TELEM_ALWAYS, 0, 0,       FRSKY, ID_FIXED,  bugs3mini_opts,   nullptr},
    {"E012",      NRF24L01, E012_Cmds,     AETRG, 10, 10, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"E015",      NRF24L01, E015_Cmds,     AETRG, 10, 10, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"NCC1701",   NRF24L01, NCC1701_Cmds,  AETRG,  5,  5, BIND_AUTO, 0, 0,       TELEM_ALWAYS, 0, 0,       FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"V911S",     NRF24L01, V911S_Cmds,    AETRG,  5,  5, BIND_REQUEST, 0, 0,    TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"GD00X",     NRF24L01, GD00X_Cmds,    AETRG,  5,  5, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"LOLI",      NRF24L01, LOLI_Cmds,     AETRG,  8,  8, BIND_REQUEST, 0, 0,    TELEM_ALWAYS, 0, 0,       FRSKY, ID_FIXED,  loli_opts,        nullptr},
    {"E016H",     NRF24L01, E016H_Cmds,    AETRG,  8,  8, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    {"V761",      NRF24L01, V761_Cmds,     AETRG,  5,  5, BIND_AUTO, 0, 0,       TELEM_NONE, 0, 0,         FRSKY, ID_FIXED,  nullptr,          nullptr},
    // PPM: the frame size and widths decide the channel count; the module answers that.
    {"PPM",       NONE,     PPMOUT_Cmds,   nullptr, 16, 6, BIND_AUTO, 0, 0,      TELEM_NONE, 0, 0,         FRSKY, ID_NONE,   ppm_opts,         repair_ppm},
    {"USBHID",    NONE,     USBHID_Cmds,   nullptr, 12, 6, BIND_AUTO, 0, 0,      TELEM_NONE, 0, 0,         FRSKY, ID_NONE,   nullptr,          nullptr},
};
// clang-format on

constexpr uint32_t BIND_FOREVER = 0xFFFFFFFF;
constexpr int32_t STICKS_MOVED = 3000;  // 15 % of the stick span

// Shared with the protocol callback, which only goes through PROTOCOL_SetBindState.
volatile uint8_t proto_state;
// Clock time in milliseconds at which binding is due to end, or BIND_FOREVER. It means something
// only while PSTATE_BINDING is set.
volatile uint32_t bind_time;
// Stick positions when binding began, the reference for PROTOCOL_SticksMoved.
int32_t ele_start;
int32_t ail_start;

// Null when no protocol is selected, its module is absent or it has no command function. Go
// through loaded() before calling it.
ProtoCmdFn PROTO_Cmds;
// May be null, and so may each function in it; every use checks both.
const ProtocolDialogs *dialogs;
// Names of the modules that did not answer, null for the others. It is static because the dialog
// is handed a pointer to it.
const char *missing_modules[5];
ProtoCmdFn replaced_cmds[PROTOCOL_COUNT];
// A separate flag, because a replacement may itself be null, meaning the protocol has no command
// function.
bool replaced[PROTOCOL_COUNT];

// A replacement wins over the table row. "None" and numbers past the table give null.
ProtoCmdFn command_of(unsigned protocol) {
    if (protocol == PROTOCOL_NONE || protocol >= PROTOCOL_COUNT) return nullptr;
    return replaced[protocol] ? replaced_cmds[protocol] : protocols[protocol].cmds;
}

// Model.protocol can change to "None" while PROTO_Cmds still points at the previous protocol, so
// both are tested.
bool loaded() { return Model.protocol != PROTOCOL_NONE && PROTO_Cmds; }

int option_value(unsigned opt) { return opt < NUM_PROTO_OPTS ? Model.protocol_opts[opt] : 0; }

// A protocol with telemetry starts from an empty record of its own kind.
void reset_telemetry(int kind) {
    // The record is cleared before the type is set; the other way round, clearing could wipe what
    // the type call had stored in it.
    Telemetry = TelemetryRecord{};
    TELEMETRY_SetType(kind);
}

int dialog_visible() { return dialogs && dialogs->visible ? dialogs->visible() : 0; }

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

// Counts the entries between the name and the closing null: "Telemetry", "Off", "On", null gives
// 2. The option pointer must not be null.
int value_count(const char *const *option) {
    int n = 0;
    while (option[1 + n]) n++;
    return n;
}
}  // namespace

const ProtocolInfo &PROTOCOL_Info(unsigned protocol) {
    // A number past the table answers with row 0, "None", so callers always get a valid reference.
    return protocols[protocol < PROTOCOL_COUNT ? protocol : 0u];
}

const char *PROTOCOL_Name(unsigned protocol) { return PROTOCOL_Info(protocol).name; }

// Ignores case and returns the table index, or -1 when nothing matches. "None" gives 0, so test
// for a negative result, not for zero.
int PROTOCOL_FindByName(const char *name) {
    for (int p = 0; p < PROTOCOL_COUNT; p++) {
        if (strcasecmp(name, protocols[p].name) == 0) return p;
    }
    return -1;
}

// Works by ranges of the protocol numbers, not by the module column of the table. A new protocol
// has to be placed inside its module's range, in the same position in the enum and in the table,
// or it is given the wrong module. PPM, USBHID and numbers outside the ranges need none.
int PROTOCOL_GetModule(unsigned protocol) {
    if (protocol >= PROTOCOL_QARO && protocol <= PROTOCOL_WFLY) return CYRF6936;
    if (protocol >= PROTOCOL_FLYSKY && protocol <= PROTOCOL_BUGS3) return A7105;
    if (protocol >= PROTOCOL_FRSKY2WAY && protocol <= PROTOCOL_E010) return CC2500;
    if (protocol >= PROTOCOL_V202 && protocol <= PROTOCOL_V761) return NRF24L01;
    return MODULE_NONE;
}

const uint8_t *PROTOCOL_ChannelMap(unsigned protocol) { return PROTOCOL_Info(protocol).map; }

ProtoOptions PROTOCOL_RowOptions(unsigned protocol) {
    const ProtocolInfo &row = PROTOCOL_Info(protocol);
    // The repair writes to the options of the current model, whatever row was asked for, so ask
    // only for the protocol the model uses.
    if (row.repair) row.repair();
    return row.options;
}

// Standard answers from the table, used by the protocol modules as the default case of their
// command switch. Commands without an entry here give 0.
intptr_t PROTOCOL_RowAnswer(unsigned protocol, ProtoCmds cmd) {
    const ProtocolInfo &row = PROTOCOL_Info(protocol);
    switch (cmd) {
        case PCMD_MAX_CHANNELS: return row.max_channels;
        case PCMD_DEFAULT_CHANNELS: return row.default_channels;
        case PCMD_AUTOBIND:
            switch (row.bind) {
                case BIND_AUTO: return 1;
                // Binds by itself only while the model has no fixed ID.
                case BIND_AUTO_NO_ID: return Model.fixed_id == 0;
                // For Hubsan4 the row names option 0 and value 0, so it binds by itself with
                // "H107" and on request with the other two formats.
                case BIND_AUTO_OPTION: return option_value(row.bind_opt) == row.bind_value;
                case BIND_REQUEST: return 0;
            }
            return 0;
        // Only rows marked ID_FIXED report the model's ID; the others answer 0 even if the model
        // holds one.
        case PCMD_CURRENT_ID: return row.id == ID_FIXED ? static_cast<intptr_t>(Model.fixed_id) : 0;
        case PCMD_GET_OPTIONS: return reinterpret_cast<intptr_t>(PROTOCOL_RowOptions(protocol));
        case PCMD_TELEM_STATE:
            // Three answers: -1 the protocol has no telemetry, 0 it has but the option turns it
            // off, 1 it is on. PROTOCOL_Load separates -1 from the rest, so "off" must not be
            // turned into -1.
            switch (row.telem) {
                case TELEM_NONE: return -1;
                case TELEM_ALWAYS: return 1;
                case TELEM_OPTION_IS: return option_value(row.telem_opt) == row.telem_value;
                case TELEM_OPTION_NOT: return option_value(row.telem_opt) != row.telem_value;
            }
            return -1;
        case PCMD_TELEM_KIND: return row.telem == TELEM_NONE ? 0 : row.telem_kind;
        default: return 0;
    }
}

// Returns a pointer into the table, at the option's name, which the other option functions take as
// their argument.
const char *const *PROTOCOL_Option(ProtoOptions table, int index) {
    if (!table || index < 0) return nullptr;
    const char *const *opt = table;
    // Skips an option by running to its null and stepping over it. Index 1 in dsm_opts passes
    // "Telemetry", "Off", "On" and the null and stops at "OrangeRx". The second null ends the
    // loop, so an index past the last option gives null.
    for (int i = 0; *opt; i++) {
        if (i == index) return opt;
        while (*opt) opt++;
        opt++;
    }
    return nullptr;
}

// Asks for one index after another until there is none; a null table counts 0.
int PROTOCOL_OptionCount(ProtoOptions table) {
    int n = 0;
    while (PROTOCOL_Option(table, n)) n++;
    return n;
}

int PROTOCOL_OptionValueCount(const char *const *option) {
    return option ? value_count(option) : 0;
}

// Tells numeric options from lists of texts and reads their limits. Returns 0 for a text list and
// then leaves the outputs untouched; each output pointer may be null.
int PROTOCOL_OptionRange(const char *const *option, int *min, int *max, int *small_step,
                         int *big_step) {
    if (!option) return 0;
    int count = value_count(option);
    if (count != 2 && count != 3) return 0;
    int lo = exact_atoi(option[1]);
    int hi = exact_atoi(option[2]);
    // Texts parse as 0, so "Off", "On" is recognised as a list here. A list of two or three texts
    // must therefore not have a number as its first or second text, or it would be taken for a
    // range.
    if (lo == 0 && hi == 0) return 0;
    uint32_t steps = 0;
    if (count == 3) {
        steps = static_cast<uint32_t>(exact_atoi(option[3]));
        // A third entry that is not a number, or is 0, means this is no range.
        if (steps == 0) return 0;
    }
    // STEPS_1_10 gives small 1 and big 10. A plain "5" has nothing in the high half, so both steps
    // are 5. Without a third entry both are 1.
    int small = steps & 0xFFFF ? static_cast<int>(steps & 0xFFFF) : 1;
    int big = steps > 0xFFFF ? static_cast<int>(steps >> 16) : (count == 3 ? small : 1);
    if (min) *min = lo;
    if (max) *max = hi;
    if (small_step) *small_step = small;
    if (big_step) *big_step = big;
    return 1;
}

// Writes to the buffer only for a numeric option; otherwise the result points into the table or is
// empty, so use the returned pointer and not the buffer. A value outside the list gives an empty
// text.
const char *PROTOCOL_OptionText(const char *const *option, int16_t value, char *buffer, int size) {
    if (!option) return "";
    if (PROTOCOL_OptionRange(option, nullptr, nullptr, nullptr, nullptr)) {
        tfp_snprintf(buffer, static_cast<size_t>(size), "%d", value);
        return buffer;
    }
    if (value < 0 || value >= value_count(option)) return "";
    return option[1 + value];
}

// Reverse of PROTOCOL_OptionText. Returns 1 and stores the value on success; on 0 the old value
// stays as it was.
int PROTOCOL_OptionParse(const char *const *option, const char *text, int16_t *value) {
    if (!option || !text) return 0;
    if (PROTOCOL_OptionRange(option, nullptr, nullptr, nullptr, nullptr)) {
        int v = exact_atoi(text);
        // exact_atoi gives 0 for anything but a number: only a real "0" may store it.
        if (v == 0 && !(text[0] == '0' || ((text[0] == '-' || text[0] == '+') && text[1] == '0')))
            return 0;
        *value = static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
        // The number has been limited to int16_t, not to the option's own range: "40000" is stored
        // as 32767.
        return 1;
    }
    int count = value_count(option);
    for (int i = 0; i < count; i++) {
        // Case does not matter: "on" matches "On" and stores its position.
        if (strcasecmp(text, option[1 + i]) == 0) {
            *value = static_cast<int16_t>(i);
            return 1;
        }
    }
    return 0;
}

// Points PROTO_Cmds at the model's protocol without starting it. The function is set before the
// telemetry queries below because they go through it.
void PROTOCOL_Load(int) {
    unsigned protocol = Model.protocol;
    if (!PROTOCOL_HasModule(protocol)) {
        // Without its module the protocol counts as not loaded, and the queries fall back to their
        // defaults.
        PROTO_Cmds = nullptr;
        return;
    }
    PROTO_Cmds = command_of(protocol);
    PROTOCOL_SetSwitch(PROTOCOL_GetModule(protocol));
    // Telemetry that is merely switched off also gets a fresh record; a protocol without telemetry
    // leaves the old one in place.
    if (PROTOCOL_GetTelemetryState() != -1) reset_telemetry(PROTOCOL_GetTelemetryType());
}

// Stops the timer first, so the callback cannot run while the module is being stopped. Call it
// before Model.protocol becomes "None"; after that loaded() is false and no PCMD_STOP is sent.
void PROTOCOL_DeInit() {
    CLOCK_StopTimer();
    if (loaded()) PROTO_Cmds(PCMD_STOP);
    // Clears every flag at once: loaded, started, binding and the dialogs.
    proto_state = 0;
}

// Stops what runs, loads the model's protocol and starts it. A forced call skips both the
// missing-module dialog and the safety check.
void PROTOCOL_Init(int force) {
    if (!force && (proto_state & PSTATE_MODULE_DIALOG)) return;
    PROTOCOL_DeInit();
    PROTOCOL_Load();
    proto_state = PSTATE_LOADED;
    // Leaves the state loaded but not started, which is what PROTOCOL_WaitingForSafe tests; the
    // protocol has not been told to transmit.
    if (!force && PROTOCOL_CheckSafe()) return;  // waiting for safe
    // Set before PCMD_START, so the protocol already counts as started when its start routine
    // reports binding.
    proto_state = proto_state | PSTATE_STARTED;
    if (loaded()) {
        PROTO_Cmds(PCMD_START);
    } else {
        CLOCK_StopTimer();
    }
}

// Asks each configured module whether it answers, then starts the model's protocol or shows which
// modules are missing. Every question needs some protocol of that module loaded, so the walk
// borrows Model.protocol.
void PROTOCOL_InitModules() {
    for (auto &slot : missing_modules) slot = nullptr;
    bool missing = false;
    PROTOCOL_SetSwitch(MODULE_NONE);
    // Kept because the loop overwrites it; it is put back before anything is started.
    uint32_t model_protocol = Model.protocol;
    for (int module = CYRF6936; module <= NRF24L01; module++) {
        // Port 0 marks a module that is not fitted or was switched off, so it is not reported as
        // missing.
        if (Transmitter.module_enable[module].port == 0) continue;
        for (unsigned p = PROTOCOL_QARO; p < PROTOCOL_COUNT; p++) {
            ProtoCmdFn cmds = command_of(p);
            // Only a protocol of this module that has a command function can be asked.
            if (PROTOCOL_GetModule(p) != module || !cmds) continue;
            Model.protocol = p;
            // Besides loading, this selects the module on the switch, so the check below reaches
            // the right chip.
            PROTOCOL_Load();
            intptr_t answer = cmds(PCMD_MODULE_CHECK);
            if (answer == 0) continue;  // this protocol cannot tell
            // Negative means no answer from the chip. Any answer other than 0 settles the module,
            // and the break below leaves its other protocols unasked.
            if (answer < 0) {
                missing = true;
                missing_modules[module] = MODULE_NAME[module];
                if (!(Transmitter.extra_hardware & EXTRA_HARDWARE_FORCE)) {
                    // With the port at 0, PROTOCOL_HasModule is false from now on and its
                    // protocols are not loaded. The force setting keeps the module in use even
                    // though it did not answer.
                    Transmitter.module_enable[module].port = 0;
                }
            }
            break;
        }
    }
    // The loop ends at NRF24L01, so MULTIMOD is judged here by whether the switch call returns 0.
    if (Transmitter.module_enable[MULTIMOD].port != 0 && PROTOCOL_SetSwitch(MODULE_NONE) == 0) {
        missing = true;
        missing_modules[MULTIMOD] = MODULE_NAME[MULTIMOD];
    }
    // The walk left the last protocol it asked loaded: load the model's own again, so that the
    // queries made while the dialog is up answer for it.
    Model.protocol = model_protocol;
    PROTOCOL_Load();
    if (missing) {
        // Holds back an unforced PROTOCOL_Init until PROTOCOL_CheckDialogs finds the dialog closed
        // and starts the protocol.
        proto_state = proto_state | PSTATE_MODULE_DIALOG;
        if (dialogs && dialogs->show_module) dialogs->show_module(missing_modules);
    } else {
        PROTOCOL_Init(0);
    }
}

uint8_t PROTOCOL_State() { return proto_state; }

// Loads and starts the protocol first if need be. Returns 0 without binding when the safety check
// holds the start back or nothing is loaded.
int PROTOCOL_Bind() {
    if (!(proto_state & PSTATE_LOADED)) PROTOCOL_Init(0);
    if (!(proto_state & PSTATE_STARTED)) return 0;
    if (!loaded()) return 0;
    PROTO_Cmds(PCMD_BIND);
    return 1;
}

int PROTOCOL_AutoBindEnabled() {
    // With nothing loaded the answer is 1, as it is for "None" in the table.
    return loaded() ? static_cast<int>(PROTO_Cmds(PCMD_AUTOBIND)) : 1;
}

// Called by the protocols: 0 ends binding, 0xFFFFFFFF binds without a time limit, anything else is
// a duration in milliseconds.
void PROTOCOL_SetBindState(uint32_t msec) {
    if (msec == 0) {
        proto_state = proto_state & ~PSTATE_BINDING;
        return;
    }
    uint32_t end = msec == BIND_FOREVER ? BIND_FOREVER : CLOCK_getms() + msec;
    if (msec != BIND_FOREVER && end == BIND_FOREVER) end--;  // a wrapped end is still a limit
    // Written before the flag, so PROTOCOL_Binding cannot see the flag together with an old end
    // time.
    bind_time = end;
    proto_state = proto_state | PSTATE_BINDING;
    // Notes where the sticks are now; a later call with 0 measures movement from here.
    PROTOCOL_SticksMoved(1);
}

// Gives the milliseconds left, and 0 only when not binding. A limit that has passed gives 1,
// because binding ends when the protocol says so with PROTOCOL_SetBindState(0) and not when the
// time runs out.
uint32_t PROTOCOL_Binding() {
    if (!(proto_state & PSTATE_BINDING)) return 0;
    if (bind_time == BIND_FOREVER) return BIND_FOREVER;
    // The signed difference stays right when the clock wraps: an end of 5 seen at 0xFFFFFFFE
    // leaves 7.
    int32_t left = static_cast<int32_t>(bind_time - CLOCK_getms());
    return left > 0 ? static_cast<uint32_t>(left) : 1;
}

// With init set it records the elevator and aileron positions and returns 0; otherwise it tells
// whether they have moved since.
int PROTOCOL_SticksMoved(int init) {
    int32_t ele = CHAN_ReadInput(static_cast<int>(MIXER_MapChannel(SRC_ELE)));
    int32_t ail = CHAN_ReadInput(static_cast<int>(MIXER_MapChannel(SRC_AIL)));
    if (init) {
        ele_start = ele;
        ail_start = ail;
        return 0;
    }
    // The two movements are added: 2000 and 1500 together count as moved, while 1500 and 1500 give
    // exactly 3000 and do not.
    return abs32(ele_start - ele) + abs32(ail_start - ail) > STICKS_MOVED;
}

int PROTOCOL_WaitingForSafe() {
    return (proto_state & (PSTATE_LOADED | PSTATE_STARTED)) == PSTATE_LOADED;
}

// Returns one bit for each safety rule that is broken; 0 means the protocol may start.
uint64_t PROTOCOL_CheckSafe() {
    uint64_t unsafe = 0;
    // Runs up to and including SOURCE_COUNT, since entry 0 is an extra one for the throttle and
    // source n has entry n.
    for (unsigned entry = 0; entry <= SOURCE_COUNT; entry++) {
        unsigned kind = Model.safety[entry];
        if (kind == SAFE_NONE) continue;
        // Entry 0 is the throttle, wherever the protocol's order puts it.
        unsigned index =
            entry == 0 ? static_cast<unsigned>(PROTOCOL_MapChannel(SRC_THR, 22)) : entry - 1;
        // The index counts from 0 and the mixer's sources from 1. Dividing by 100 drops the
        // fraction, so for SAFE_MIN -9900 becomes -99 and passes, while -9850 becomes -98 and is
        // refused. SAFE_ZERO accepts -199..199.
        int32_t value = MIXER_GetSourceVal(index + 1, LIMIT_STEP_SAFETY) / 100;
        bool violated = (kind == SAFE_MIN && value >= -98) ||
                        (kind == SAFE_ZERO && (value < -1 || value > 1)) ||
                        (kind == SAFE_MAX && value <= 98);
        // Bit n names entry n, as the safety dialog reads it: 0 the throttle, n source n.
        if (violated) unsafe |= 1ULL << entry;
    }
    return unsafe;
}

// The module is asked, not the table, because some counts depend on options. Without a protocol
// the limit is the number of outputs.
int PROTOCOL_NumChannels() {
    if (!loaded()) return NUM_OUT_CHANNELS;
    intptr_t n = PROTO_Cmds(PCMD_MAX_CHANNELS);
    return static_cast<int>(n < 0 ? 0 : n > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : n);
}

int PROTOCOL_DefaultNumChannels() {
    if (!loaded()) return NUM_OUT_CHANNELS;
    intptr_t n = PROTO_Cmds(PCMD_DEFAULT_CHANNELS);
    return static_cast<int>(n < 0 ? 0 : n > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : n);
}

// Brings the model's channel count within what its protocol can carry.
void PROTOCOL_LimitNumChannels() {
    auto answer = [](ProtoCmds cmd) {
        // Falls back on the table row, so the limit also holds while the protocol's module is
        // absent, where PROTOCOL_NumChannels would give all outputs.
        intptr_t n = loaded() ? PROTO_Cmds(cmd) : PROTOCOL_RowAnswer(Model.protocol, cmd);
        return static_cast<uint8_t>(n < 0 ? 0 : n > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : n);
    };
    uint8_t max = NUM_OUT_CHANNELS;
    if (Model.protocol != PROTOCOL_NONE) {
        // 0: a module that tells its count only once it has run; the outputs bound it until then.
        if (uint8_t n = answer(PCMD_MAX_CHANNELS)) max = n;
        // A count of 0 means not yet chosen and takes the protocol's default; should that be 0 as
        // well, the model gets one channel. The maximum is applied last, so it holds for the
        // default too.
        if (Model.num_channels == 0) Model.num_channels = answer(PCMD_DEFAULT_CHANNELS);
        if (Model.num_channels == 0) Model.num_channels = 1;
    }
    if (Model.num_channels > max) Model.num_channels = max;
}

uint32_t PROTOCOL_CurrentID() {
    return loaded() ? static_cast<uint32_t>(PROTO_Cmds(PCMD_CURRENT_ID)) : 0;
}

ProtoOptions PROTOCOL_GetOptions() {
    if (loaded()) return reinterpret_cast<ProtoOptions>(PROTO_Cmds(PCMD_GET_OPTIONS));
    // Without a loaded protocol the table still supplies the options, repaired in the same way, so
    // they can be shown and edited while the module is absent.
    return PROTOCOL_RowOptions(Model.protocol);
}

// To be called after the model's options change. What follows is up to the module: LOLI, for
// example, schedules a burst of its output configuration.
void PROTOCOL_SetOptions() {
    if (loaded()) PROTO_Cmds(PCMD_OPTIONS_CHANGED);
}

int PROTOCOL_GetTelemetryState() {
    // -1 is also the answer when nothing is loaded, the same as for a protocol without telemetry.
    return loaded() ? static_cast<int>(PROTO_Cmds(PCMD_TELEM_STATE)) : -1;
}

int PROTOCOL_GetTelemetryType() {
    return loaded() ? static_cast<int>(PROTO_Cmds(PCMD_TELEM_KIND)) : PROTO_TELEM_QARO;
}

void PROTOCOL_ResetTelemetry() {
    if (loaded()) PROTO_Cmds(PCMD_TELEM_RESET);
}

// Returns 20 plus the position of the stick in the protocol's order, so the rudder gives 23 in all
// three maps. An input that is not in the map, or a protocol without a map, returns def.
int PROTOCOL_MapChannel(int input, int def) {
    const uint8_t *map = PROTOCOL_ChannelMap(Model.protocol);
    if (!map) return def;
    for (int k = 0; k < 5; k++) {
        if (map[k] == input) return 20 + k;
    }
    return def;
}

int PROTOCOL_HasModule(unsigned protocol) {
    int module = PROTOCOL_GetModule(protocol);
    // Protocols that need no radio module are always available.
    return module == MODULE_NONE || Transmitter.module_enable[module].port != 0;
}

int PROTOCOL_HasPowerAmp(unsigned protocol) {
    int module = PROTOCOL_GetModule(protocol);
    // module_poweramp holds one bit per module number; a protocol without a module has no
    // amplifier.
    return module != MODULE_NONE && ((Transmitter.module_poweramp >> module) & 1);
}

// Handles one condition per call, in order of priority: missing modules, then safety, then
// binding.
void PROTOCOL_CheckDialogs() {
    if (proto_state & PSTATE_MODULE_DIALOG) {
        // With no dialog table nothing is visible, so the start goes ahead on the first call.
        if (dialog_visible()) return;
        proto_state = proto_state & ~PSTATE_MODULE_DIALOG;
        PROTOCOL_Init(0);
    } else if (PROTOCOL_WaitingForSafe()) {
        // Called again on every pass while the start is held back, so the function has to cope
        // with a dialog that is already open.
        if (dialogs && dialogs->show_safety) dialogs->show_safety();
    } else if (PROTOCOL_Binding()) {
        // 0 on the first pass, when the dialog has to be opened, and 1 on later ones, when it only
        // needs refreshing.
        int update = (proto_state & PSTATE_BIND_DIALOG) != 0;
        if (dialogs && dialogs->show_binding) dialogs->show_binding(update);
        proto_state = proto_state | PSTATE_BIND_DIALOG;
    } else if (proto_state & PSTATE_BIND_DIALOG) {
        // Reached once after binding ends: the flag still says the dialog is up, so it is closed,
        // the tune is played and the flag is cleared.
        if (dialogs && dialogs->close_binding) dialogs->close_binding();
        MUSIC_Play(MUSIC_DONE_BINDING);
        proto_state = proto_state & ~PSTATE_BIND_DIALOG;
    }
}

// Only the pointer is kept, so the table has to outlive its use here.
void PROTOCOL_SetDialogs(const ProtocolDialogs *table) { dialogs = table; }

// Takes effect at the next PROTOCOL_Load; a protocol already loaded goes on with its old function.
// Passing null makes the protocol behave as one without a command function.
void PROTOCOL_ReplaceCmds(unsigned protocol, ProtoCmdFn cmds) {
    if (protocol >= PROTOCOL_COUNT) return;
    replaced[protocol] = true;
    replaced_cmds[protocol] = cmds;
}

// Only resets variables, including the replacements and the dialog table. Stop a running protocol
// with PROTOCOL_DeInit first: afterwards PROTO_Cmds is null and no PCMD_STOP can reach it.
void PROTOCOL_ResetState() {
    proto_state = 0;
    bind_time = 0;
    ele_start = 0;
    ail_start = 0;
    PROTO_Cmds = nullptr;
    dialogs = nullptr;
    for (auto &slot : missing_modules) slot = nullptr;
    for (int p = 0; p < PROTOCOL_COUNT; p++) {
        replaced[p] = false;
        replaced_cmds[p] = nullptr;
    }
}
