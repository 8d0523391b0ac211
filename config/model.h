#pragma once
// The model record: everything about the model being flown, one global, fixed size, no
// pointers. Field order and widths are fixed: the change detection takes a checksum over the
// whole record, and every page edits it in place.
#include <cstdint>

#include "core/inputs.h"

constexpr int NUM_OUT_CHANNELS = OUT_CHANNEL_COUNT;
constexpr int NUM_VIRT_CHANNELS = VIRT_CHANNEL_COUNT;
constexpr int NUM_CHANNELS = NUM_OUT_CHANNELS + NUM_VIRT_CHANNELS;  // channel indices 0..25
constexpr int NUM_MIXERS = 104;
constexpr int NUM_TRIMS = 10;
constexpr int NUM_TRIM_ELEMS = 6;  // stored values of one trim
constexpr int NUM_TIMERS = 4;
constexpr int NUM_TELEM_ALARMS = 6;
constexpr int NUM_PROTO_OPTS = 8;
constexpr int MAX_PPM_IN_CHANNELS = PPM_INPUT_COUNT;
constexpr int NUM_ELEMS = 27;
constexpr int NUM_QUICKPAGES = 4;
constexpr int NUM_DATALOG_BYTES = 15;  // 120 loggable values, one bit each
constexpr int MODEL_NAME_SIZE = 24;
constexpr int MODEL_ICON_SIZE = 24;
constexpr int VIRT_NAME_SIZE = 10;
constexpr int CURVE_MAX_POINTS = 13;

// Curve kinds; the number of points of a point kind t is 2t - 15.
enum CurveType : uint8_t {
    CURVE_NONE,
    CURVE_FIXED,
    CURVE_MIN_MAX,
    CURVE_ZERO_MAX,
    CURVE_GT_ZERO,
    CURVE_LT_ZERO,
    CURVE_ABSVAL,
    CURVE_EXPO,
    CURVE_DEADBAND,
    CURVE_3POINT,
    CURVE_5POINT,
    CURVE_7POINT,
    CURVE_9POINT,
    CURVE_11POINT,
    CURVE_13POINT,
    CURVE_LAST = CURVE_13POINT,
};

struct Curve {
    uint8_t type : 7;                 // CurveType
    uint8_t smooth : 1;               // point kinds: monotone spline instead of straight segments
    int8_t points[CURVE_MAX_POINTS];  // percent
};

// How a mixer line combines with the value its channel already has; 7..15 act as replace.
enum MuxType : uint8_t {
    MUX_REPLACE,
    MUX_MULTIPLY,
    MUX_ADD,
    MUX_MAX,
    MUX_MIN,
    MUX_DELAY,
    MUX_BEEP,
    MUX_LAST,
};

struct Mixer {
    Curve curve;
    uint8_t src;    // source byte; 0 marks a free slot
    uint8_t dest;   // channel index 0..25
    uint8_t sw;     // source byte of the switch that enables the line; 0 = always
    int8_t scalar;  // percent
    int8_t offset;  // percent
    uint8_t muxtype : 4;
    uint8_t usetrim : 1;
    uint8_t beep_sounded;  // run-time state of a "beep" line, never stored in the file
};

enum LimitFlags : uint8_t {
    CH_REVERSE = 0x01,
    CH_FAILSAFE_EN = 0x02,
};

struct Limit {
    uint8_t flags;       // LimitFlags
    uint8_t safetysw;    // source byte; while on, the channel is forced to safetyval
    int16_t safetyval;   // percent
    uint8_t max;         // percent, upper limit +max
    uint8_t min;         // percent, lower limit -min
    uint8_t scalar;      // percent, scale of positive values
    uint8_t scalar_neg;  // percent, scale of negative values; 0 = scalar
    int8_t failsafe;     // percent
    uint8_t speed;       // maximum rate of change, 0 = unlimited
    int16_t subtrim;     // tenths of a percent
};

// Step codes above 190 make the trim buttons act as a switch.
enum TrimStep : uint8_t {
    TRIM_ONOFF = 191,
    TRIM_TOGGLE = 192,
    TRIM_MOMENTARY = 193,
    TRIM_SWITCH_3POS = 194,
};

struct Trim {
    uint8_t src;   // trimmed source; 1..4 follow the stick mode; 0 = unused
    uint8_t pos;   // button number that moves the trim up
    uint8_t neg;   // button number that moves it down
    uint8_t step;  // step code, see TrimStep and the trim module
    uint8_t sw;    // first position of the switch that selects the value; 0 = value[0]
    int8_t value[NUM_TRIM_ELEMS];
};

enum TimerType : uint32_t {
    TIMER_STOPWATCH,
    TIMER_STOPWATCH_PROP,
    TIMER_COUNTDOWN,
    TIMER_COUNTDOWN_PROP,
    TIMER_PERMANENT,
    TIMER_LAST,
};

struct Timer {
    uint8_t src;       // source byte: start/stop, or the rate of a proportional timer
    uint8_t resetsrc;  // source byte: resets the timer while on
    uint16_t time;     // seconds, start value of countdowns
    int32_t val;       // milliseconds, stored value of a permanent timer
    TimerType type;
};

enum ElemType : uint8_t {
    ELEM_SMALLBOX,
    ELEM_BIGBOX,
    ELEM_TOGGLE,
    ELEM_BAR,
    ELEM_VTRIM,
    ELEM_HTRIM,
    ELEM_MODELICO,
    ELEM_BATTERY,
    ELEM_TXPOWER,
    ELEM_LAST,
};

// One main-page element; free when x and y are both 0, and the first free one ends the list.
struct LayoutElem {
    uint32_t x : 9;
    uint32_t y : 9;
    uint32_t type : 4;      // ElemType
    uint32_t reserved : 2;  // kept as read
    uint32_t src : 8;       // meaning depends on the kind
    uint8_t extra[3];       // kind-specific, e.g. the icons of a toggle's positions
};

enum ModelType : uint32_t {
    MODELTYPE_HELI,
    MODELTYPE_PLANE,
    MODELTYPE_MULTI,
    MODELTYPE_LAST,
};

enum TxPower : uint32_t {
    TXPOWER_100uW,
    TXPOWER_300uW,
    TXPOWER_1mW,
    TXPOWER_3mW,
    TXPOWER_10mW,
    TXPOWER_30mW,
    TXPOWER_100mW,
    TXPOWER_150mW,
    TXPOWER_LAST,
};

enum SwashType : uint32_t {
    SWASH_TYPE_NONE,
    SWASH_TYPE_120,
    SWASH_TYPE_120X,
    SWASH_TYPE_140,
    SWASH_TYPE_90,
    SWASH_TYPE_LAST,
};

enum SwashInvert : uint8_t {
    SWASH_INV_ELEVATOR = 0x01,
    SWASH_INV_AILERON = 0x02,
    SWASH_INV_COLLECTIVE = 0x04,
};

enum MixerMode : uint32_t {
    MIXER_ADVANCED,
    MIXER_STANDARD,
};

// Trainer input: mode in bits 6 and 7 of ppmin_mode, channel count in bits 0..5.
enum PpmInMode : uint8_t {
    PPMIN_NONE,
    PPMIN_CHANNEL,
    PPMIN_STICK,
    PPMIN_EXTEND,
};
constexpr unsigned PPMIN_Mode(uint8_t ppmin_mode) { return ppmin_mode >> 6; }
constexpr unsigned PPMIN_NumChannels(uint8_t ppmin_mode) { return ppmin_mode & 0x3f; }

enum ChanTemplate : uint8_t {
    MIXERTEMPLATE_NONE,
    MIXERTEMPLATE_SIMPLE,
    MIXERTEMPLATE_EXPO_DR,
    MIXERTEMPLATE_COMPLEX,
    MIXERTEMPLATE_CYC1,
    MIXERTEMPLATE_CYC2,
    MIXERTEMPLATE_CYC3,
    MIXERTEMPLATE_LAST,
};

// Start-up safety check of a source.
enum SafetyKind : uint8_t {
    SAFE_NONE,
    SAFE_MIN,
    SAFE_ZERO,
    SAFE_MAX,
};

struct ModelData {
    uint32_t fixed_id;
    ModelType type;
    uint32_t protocol;  // protocol number, 0 = none
    int16_t protocol_opts[NUM_PROTO_OPTS];
    uint8_t num_channels;
    uint8_t ppmin_mode;
    uint16_t ppmin_centerpw;  // microseconds
    uint16_t ppmin_deltapw;   // microseconds
    uint8_t train_sw;         // source byte
    TxPower tx_power;
    SwashType swash_type;
    uint8_t swash_invert;  // SwashInvert bits
    uint8_t swashmix[3];   // aileron, elevator, collective percent
    char name[MODEL_NAME_SIZE];
    char icon[MODEL_ICON_SIZE];
    char virtname[NUM_VIRT_CHANNELS][VIRT_NAME_SIZE];
    uint8_t templates[NUM_CHANNELS];        // ChanTemplate per channel index
    uint8_t safety[SOURCE_COUNT + 1];       // SafetyKind; element 0 is the automatic throttle check
    uint8_t telem_alarm[NUM_TELEM_ALARMS];  // telemetry value number, 0 = unused
    int32_t telem_alarm_val[NUM_TELEM_ALARMS];
    uint8_t telem_flags;  // bit n: alarm n fires at or below its value, else above
    MixerMode mixer_mode;
    int8_t ppm_map[MAX_PPM_IN_CHANNELS];  // -1 = none
    uint32_t permanent_timer;
    Trim trims[NUM_TRIMS];
    Mixer mixers[NUM_MIXERS];
    Limit limits[NUM_OUT_CHANNELS];
    Timer timer[NUM_TIMERS];
    LayoutElem elem[NUM_ELEMS];
    uint8_t quickpage[NUM_QUICKPAGES];
    uint8_t datalog_enable;  // source byte
    uint8_t datalog_rate;    // 0 "1 sec" .. 4 "60 sec"
    uint8_t datalog_source[NUM_DATALOG_BYTES];
    uint32_t ground_level;
};

extern ModelData Model;

// Full (non-zero): every byte 0; partial: only the mixers, templates, trims and swash type and
// inversion. Then in both cases the defaults that are not 0.
void clear_model(int full);
