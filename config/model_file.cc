/*
 * Turns the model record into an INI text and back. CONFIG_ReadModelFile clears Model, lets the
 * INI reader hand the lines through model_ini_handler to the reader of their section, then applies
 * protocol limits, default layout and mixer set-up and takes a checksum. CONFIG_IsModelChanged
 * compares with that checksum, and CONFIG_WriteModel sends Model through write_model into a
 * temporary file that replaces the old one. Many values equal to their default are left out on
 * writing, so the defaults set before a read must match those the writer skips. Layouts and
 * templates use the same line readers on a part of the record.
 */
#include "config/model_file.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/curves.h"
#include "core/datalog.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "core/mixer_standard.h"
#include "core/remap_channels.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "core/timer.h"
#include "core/trims.h"
#include "main/printf.h"
#include "pages/main_boxes.h"
#include "pages/page_ids.h"
#include "protocol/protocol.h"

namespace {
// ---- Names stored in the file ---------------------------------------------------------------

constexpr const char *model_type_names[MODELTYPE_LAST] = {
    "heli",   // MODELTYPE_HELI
    "plane",  // MODELTYPE_PLANE
    "multi",  // MODELTYPE_MULTI
};

constexpr const char *model_icons[MODELTYPE_LAST] = {
    "modelico/heli.bmp",   // MODELTYPE_HELI
    "modelico/plane.bmp",  // MODELTYPE_PLANE
    "modelico/multi.bmp",  // MODELTYPE_MULTI
};

// find_name's index is cast straight to TxPower and write_radio indexes with the same number, so
// the order must follow the enum. A changed spelling would make the lines of existing files
// unknown.
constexpr const char *tx_power_names[TXPOWER_LAST] = {
    "100uW",  // TXPOWER_100uW
    "300uW",  // TXPOWER_300uW
    "1mW",    // TXPOWER_1mW
    "3mW",    // TXPOWER_3mW
    "10mW",   // TXPOWER_10mW
    "30mW",   // TXPOWER_30mW
    "100mW",  // TXPOWER_100mW
    "150mW",  // TXPOWER_150mW
};

constexpr const char *ppm_mode_names[] = {
    "none",     // PPMIN_NONE
    "channel",  // PPMIN_CHANNEL
    "stick",    // PPMIN_STICK
    "extend",   // PPMIN_EXTEND
};

constexpr const char *safety_names[] = {
    "none",  // SAFE_NONE
    "min",   // SAFE_MIN
    "zero",  // SAFE_ZERO
    "max",   // SAFE_MAX
};

constexpr const char *NOICON = "media/noicon.bmp";
constexpr const char *ICON_FOLDER = "modelico/";
constexpr const char *DEFAULT_LAYOUT = "layout/default.ini";
// With the 9 characters of ICON_FOLDER this makes 21, which fits the 24 bytes of Model.icon with
// its terminator.
constexpr int ICON_NAME_MAX = 12;  // 8.3
constexpr int NAME_READ_MAX = 22;  // characters of "name" kept from a file
constexpr int NO_MODEL = -1;

// Sections and keys.
constexpr const char *SECTION_RADIO = "radio";
constexpr const char *SECTION_PROTO_OPTS = "protocol_opts";
constexpr const char *SECTION_CHANNEL = "channel";
constexpr const char *SECTION_VIRTCHAN = "virtchan";
constexpr const char *SECTION_MIXER = "mixer";
constexpr const char *SECTION_PPMIN = "ppm-in";
constexpr const char *SECTION_TRIM = "trim";
constexpr const char *SECTION_SWASH = "swash";
constexpr const char *SECTION_TIMER = "timer";
constexpr const char *SECTION_TELEMALARM = "telemalarm";
constexpr const char *SECTION_DATALOG = "datalog";
constexpr const char *SECTION_SAFETY = "safety";
constexpr const char *SECTION_GUI = "gui-";
constexpr const char *SECTION_GUI_QVGA = "gui-128x64";
constexpr const char *KEY_QUICKPAGE = "quickpage";

// ---- State of one read ----------------------------------------------------------------------

uint32_t loaded_crc;
bool auto_map;               // "automap" seen during this read
bool model_read;             // a model was read: before that there is nothing of the user's to save
int unread_file = NO_MODEL;  // model whose file is there but gave no key: kept as .bak on saving

// Lives for one parse_model_file call and reaches the handler as the parser's user pointer. It is
// what ties a mixer section's later keys to the line that its "src" started.
struct ReadState {
    int mixer;          // slot of the line started last, -1 before the first "src"
    bool skip;          // the last "src" started no line: keys until the next one are dropped
    unsigned accepted;  // lines the handler took
    int mixer_line[NUM_MIXERS];  // where each line's "src" stood, for the checker
};

// ---- Small helpers --------------------------------------------------------------------------

bool same(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

bool starts_with(const char *text, const char *prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The leading decimal part of a value, as far as it goes; trailing text is no error. Values
// beyond 64 bits saturate instead of wrapping.
long long number(const char *value) { return std::strtoll(value, nullptr, 10); }

template <typename T>
T clamp_to(long long v, long long lo, long long hi) {
    // The comparison is made in 64 bits before the value is narrowed: 300 for a uint8_t field
    // gives 255, where a plain cast would give 44.
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// ---- What the file checker is told ----------------------------------------------------------

const char *line_key = "";  // key of the line being read, for the reports

// A 64-bit number as decimal text (the firmware's writer stops at 32 bits).
const char *decimal(char (&buffer)[24], long long v) {
    // The text is built backwards from the end of the buffer and the result points into it, so the
    // buffer must outlive the use of the text. For -45 the digits 5 and 4 are written first, then
    // the sign.
    char *p = buffer + sizeof buffer - 1;
    *p = '\0';
    // Negating as unsigned also works for the smallest 64-bit number, whose positive value no
    // signed type of that width holds.
    unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (v < 0) *--p = '-';
    return p;
}

// A value read as a number; the checker hears of text that is no number, or not all of it one.
long long value_number(const char *value) {
    char *end;
    long long v = std::strtoll(value, &end, 10);
    // The number is settled before this test, so reading gives the same result with and without a
    // checker. "12ab" reads as 12 and "ab" as 0 either way.
    if (!CONFIG_Reporting()) return v;
    char digits[24];
    if (end == value) {
        CONFIG_Report("\"%s\": \"%s\" is not a number and reads as 0", line_key, value);
    } else if (*end) {
        CONFIG_Report("\"%s\": \"%s\" reads as %s, the rest is ignored", line_key, value,
                      decimal(digits, v));
    }
    return v;
}

// A number limited to lo..hi, reported when the limit changes it.
void report_range(long long v, long long lo, long long hi, long long result) {
    if (result == v || !CONFIG_Reporting()) return;
    char a[24], b[24], c[24], d[24];
    CONFIG_Report("\"%s\": %s is out of range %s..%s and becomes %s", line_key, decimal(a, v),
                  decimal(b, lo), decimal(c, hi), decimal(d, result));
}

template <typename T>
T ranged(const char *value, long long lo, long long hi) {
    // "300" read through to_u8 becomes v = 300 and result = 255; report_range sees that they
    // differ and tells the checker. The target type must hold both limits, or the cast in clamp_to
    // would change them.
    long long v = value_number(value);
    T result = clamp_to<T>(v, lo, hi);
    report_range(v, lo, hi, result);
    return result;
}

// A name that the reader does not know; the line's value is then left alone.
void unknown(const char *what, const char *value) {
    CONFIG_Report("unknown %s \"%s\" is ignored", what, value);
}

int8_t to_s8(const char *v) { return ranged<int8_t>(v, INT8_MIN, INT8_MAX); }
uint8_t to_u8(const char *v) { return ranged<uint8_t>(v, 0, UINT8_MAX); }
int16_t to_s16(const char *v) { return ranged<int16_t>(v, INT16_MIN, INT16_MAX); }
uint16_t to_u16(const char *v) { return ranged<uint16_t>(v, 0, UINT16_MAX); }
// Unsigned 32-bit fields also take the negative form a signed writer would give them.
int32_t to_s32(const char *v) { return ranged<int32_t>(v, INT32_MIN, INT32_MAX); }
uint32_t to_u32(const char *v) {
    long long n = value_number(v);
    uint32_t result = clamp_to<uint32_t>(n, INT32_MIN, UINT32_MAX);
    // report_range cannot decide this alone: -1 is taken as 4294967295, which differs from the
    // number read although nothing was cut. Only a number outside both 32-bit ranges is reported.
    if (n < INT32_MIN || n > UINT32_MAX) {
        report_range(n, INT32_MIN, UINT32_MAX, result);
    }
    return result;
}

// A text field gets at most `max` characters and zeros after them: a name read over a longer one
// leaves nothing of it behind. White space where the cut falls goes too, as a file could not
// keep it.
template <size_t N>
void set_text(char (&field)[N], const char *value, size_t max) {
    std::memset(field, 0, N);
    size_t len = std::strlen(value);
    bool cut = len > max;
    if (cut) len = max;
    while (len && std::strchr(" \t\n\r\v\f", value[len - 1])) len--;
    // No terminator is copied. The callers' limits, 22 of 24 bytes and 9 of 10, leave a cleared
    // byte at the end.
    std::memcpy(field, value, len);
    if (cut)
        CONFIG_Report("\"%s\": cut to %d characters: \"%s\"", line_key, static_cast<int>(max),
                      field);
}

// Index of `text` among `count` names, or -1.
int find_name(const char *text, const char *const *names, int count, bool loose) {
    for (int i = 0; i < count; i++) {
        // The loose comparison lets a space and an underscore stand for each other; the strict one
        // only ignores case. With duplicate names the first one wins.
        if (loose ? mapstrcasecmp(names[i], text) == 0 : same(names[i], text)) return i;
    }
    return -1;
}
template <int N>
int find_name(const char *text, const char *const (&names)[N], bool loose = false) {
    return find_name(text, names, N, loose);
}

// Source whose abbreviated switch name is `text` (sources 0..54), or -1.
int find_abbrev_switch(const char *text) {
    char name[SOURCE_NAME_SIZE];
    for (unsigned i = 0; i <= SOURCE_COUNT; i++) {
        // Index 0 is a match too, the name of no source, so callers must tell 0 from -1: the first
        // is a valid choice, the second an unknown text.
        if (same(INPUT_SourceNameAbbrevSwitchReal(name, i), text)) return static_cast<int>(i);
    }
    return -1;
}

// A source, a button: a name that is none of them is reported (the field then gets none).
unsigned source_value(const char *value) {
    unsigned src = get_source(value);
    char name[SOURCE_NAME_SIZE];
    // get_source answers 0 both for None and for an unknown name. Comparing the text, without its
    // '!', with the name of None tells the two apart, so that only an unknown name is reported.
    const char *plain = value[0] == '!' ? value + 1 : value;
    if (!src && mapstrcasecmp(INPUT_SourceNameReal(name, SOURCE_NONE), plain) != 0) {
        CONFIG_Report("\"%s\": unknown source \"%s\" gives None", line_key, value);
    }
    return src;
}

unsigned button_value(const char *value) {
    unsigned button = get_button(value);
    if (!button && !same(INPUT_ButtonName(0), value)) {
        CONFIG_Report("\"%s\": unknown button \"%s\" gives None", line_key, value);
    }
    return button;
}

// A numbered section: "<prefix><n>". NOT_IT: another section; BAD: number 0 or none (the key
// is an error line); SKIP: above `max` (accepted and ignored); else the 0-based index.
enum { NOT_IT = -3, BAD = -2, SKIP = -1 };
int section_index(const char *section, const char *prefix, int max) {
    if (!starts_with(section, prefix)) return NOT_IT;
    // For "trim" with a maximum of 10, "trim3" gives index 2, "trim0" and a bare "trim" give BAD,
    // and "trim11" gives SKIP.
    long long n = number(section + std::strlen(prefix));
    if (n <= 0) return BAD;
    if (n > max) return SKIP;
    return static_cast<int>(n - 1);
}

// The reader's answer for a line of a numbered section that section_index rejected.
int rejected_section(int index, const char *section, const char *what, int max) {
    // The two cases differ in their answer to the INI reader: 0 makes the line an error line, 1
    // lets it pass, so sections numbered above the maximum do not turn a file into one with
    // errors.
    if (index == BAD) {
        CONFIG_Report("section [%s] names no %s 1..%d: the line is ignored", section, what, max);
        return 0;
    }
    CONFIG_Report("section [%s]: there is no %s of that number (1..%d), the line is ignored",
                  section, what, max);
    return 1;
}

// An icon value is a plain file name of the icon folder: nothing that leads elsewhere.
bool plain_file_name(const char *name) {
    size_t len = std::strlen(name);
    return len > 0 && len <= ICON_NAME_MAX && !std::strchr(name, '/') && !std::strchr(name, '\\') &&
           !std::strstr(name, "..");
}

// A path handed to a reader stays inside the data folder.
bool path_inside(const char *path) {
    return path[0] && path[0] != '/' && !std::strchr(path, '\\') && !std::strstr(path, "..");
}

void model_path(char *buffer, size_t size, unsigned model_num) {
    if (model_num == 0) {
        tfp_snprintf(buffer, size, "%s", "models/default.ini");
    } else {
        tfp_snprintf(buffer, size, "models/model%d.ini", model_num);
    }
}

// The sum covers the raw bytes of the record, unused ones and padding included. It stays
// meaningful because clear_model zeroes the whole record before a read and the text fields are
// zeroed before they are filled.
uint32_t model_crc() { return Crc(&Model, sizeof(Model)); }

// ---- Layout lines (the "gui-" sections and layout files) ------------------------------------

int find_free_elem() {
    for (int i = 0; i < NUM_ELEMS; i++) {
        // Position 0,0 is the mark of a free slot, so an element read at 0,0 does not hold its
        // slot: the next line takes the same one.
        if (Model.elem[i].x == 0 && Model.elem[i].y == 0) return i;
    }
    return -1;
}

// A value box's source from its stored name: a timer, a telemetry value (by its long name) or a
// channel. Sources below the channels would collide with the telemetry numbers: they give none.
unsigned box_source(const char *text) {
    char name[BOX_NAME_SIZE];
    for (unsigned t = 0; t < NUM_TIMERS; t++) {
        if (same(TIMER_Name(name, t), text)) return BOX_SRC_TIMER + t;
    }
    for (unsigned n = 1; n <= TELEM_NUM_VALUES; n++) {
        // The first test keeps an empty text from matching a telemetry number whose name is empty.
        if (text[0] && same(TELEMETRY_Name(name, n), text)) return BOX_SRC_TELEMETRY + n - 1;
    }
    for (unsigned src = SRC_CH1; src <= SOURCE_COUNT; src++) {
        // Channels are stored relative to the first one: the third channel, SRC_CH1 + 2, becomes
        // BOX_SRC_CHANNEL + 2. The search starts at SRC_CH1, so names of sources below it are not
        // found.
        if (same(INPUT_SourceNameReal(name, src), text)) return src - SRC_CH1 + BOX_SRC_CHANNEL;
    }
    return 0;
}

int short_elem(const char *key, int numbers) {
    CONFIG_Report("\"%s\" needs %d numbers at its start: the line is ignored", key, numbers);
    return 0;
}

// One element line; 1 if it was placed.
int read_elem(const char *key, const char *value) {
    char name[BOX_NAME_SIZE];
    // Everything is worked out in locals first. Model.elem is touched only after the kind, the
    // numbers and a free slot are there, so a refused line leaves the layout as it was.
    int type = -1;
    for (int t = 0; t < ELEM_LAST && type < 0; t++) {
        if (mapstrcasecmp(GetElemName(t), key) == 0) type = t;
    }
    if (type < 0) {
        CONFIG_Report("unknown layout element \"%s\": the line is ignored", key);
        return 0;
    }

    // The element type must match LIST_S16, as parse_int_list writes through an untyped pointer,
    // and five is the longest list, that of the toggle.
    int16_t nums[5] = {};
    const char *rest = value;
    unsigned src = 0;
    uint8_t extra[3] = {};
    switch (type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            // parse_int_list stops right after the comma of the last wanted number, so for
            // "10,20,Ch3" it stores 10 and 20 and rest points to "Ch3".
            if (parse_int_list(value, nums, 2, LIST_S16, &rest) != 2) return short_elem(key, 2);
            src = box_source(rest);
            if (!src && rest[0] && !same(GetBoxSourceReal(name, 0), rest)) {
                CONFIG_Report("\"%s\": unknown box source \"%s\" gives None", key, rest);
            }
            break;
        case ELEM_TOGGLE: {
            if (parse_int_list(value, nums, 5, LIST_S16, &rest) != 5) return short_elem(key, 5);
            int sw = find_abbrev_switch(rest);
            if (sw < 0) CONFIG_Report("\"%s\": unknown switch \"%s\" gives None", key, rest);
            src = sw > 0 ? static_cast<unsigned>(sw) : 0;
            // The three icon numbers follow the position: nums[2] to nums[4] go to extra[0] to
            // extra[2]. Out-of-range ones are limited to a byte.
            for (int k = 0; k < 3; k++) extra[k] = clamp_to<uint8_t>(nums[2 + k], 0, UINT8_MAX);
            break;
        }
        case ELEM_BAR: {
            if (parse_int_list(value, nums, 2, LIST_S16, &rest) != 2) return short_elem(key, 2);
            unsigned s = source_value(rest) & SOURCE_MASK;
            // A bar keeps its channel counted from 1, so that 0 can mean none. write_elem adds 20
            // to get the source back, so that number and SRC_FMODE2 must stay equal.
            src = s > SRC_FMODE2 ? s - SRC_FMODE2 : 0;
            if (s && !src) {
                CONFIG_Report("\"%s\": a bar shows channels, not \"%s\": it gets none", key, rest);
            }
            break;
        }
        case ELEM_VTRIM:
        case ELEM_HTRIM: {
            int count = parse_int_list(value, nums, 3, LIST_S16, &rest);
            if (count < 2) return short_elem(key, 2);
            // A trim number that no trim has would show nothing: keep it empty instead.
            if (count == 3 && nums[2] >= 1 && nums[2] <= NUM_TRIMS) {
                src = nums[2];
            } else {
                CONFIG_Report("\"%s\": no trim number 1..%d, the trim shows nothing", key,
                              NUM_TRIMS);
            }
            break;
        }
        default:
            if (parse_int_list(value, nums, 2, LIST_S16, &rest) != 2) return short_elem(key, 2);
            break;
    }

    int slot = find_free_elem();
    if (slot < 0) {
        CONFIG_Report("more than %d layout elements: this one is dropped", NUM_ELEMS);
        return 0;
    }
    // x and y are 9 bits wide: 600 is limited to 511, where storing it directly would keep 600 -
    // 512 = 88.
    report_range(nums[0], 0, 511, clamp_to<uint32_t>(nums[0], 0, 511));
    report_range(nums[1], 0, 511, clamp_to<uint32_t>(nums[1], 0, 511));
    LayoutElem &e = Model.elem[slot];
    std::memset(&e, 0, sizeof e);
    e.x = clamp_to<uint32_t>(nums[0], 0, 511);
    e.y = clamp_to<uint32_t>(nums[1], 0, 511);
    e.type = static_cast<uint32_t>(type);
    e.src = src;
    for (int k = 0; k < 3; k++) e.extra[k] = extra[k];
    return 1;
}

// "quickpage<n>" = page name; 1 if the key is a quick-page key (taken or ignored), 0 if not.
int read_quickpage(const char *key, const char *value, bool *is_quickpage) {
    *is_quickpage = starts_with(key, KEY_QUICKPAGE);
    if (!*is_quickpage) return 0;
    // The digits follow the key directly: "quickpage2" gives n = 2 and fills quickpage[1]. An
    // impossible number or an unknown page is reported but still answered with 1, so it is no
    // error line.
    long long n = number(key + std::strlen(KEY_QUICKPAGE));
    if (n < 1 || n > NUM_QUICKPAGES) {
        CONFIG_Report("\"%s\": there is no quick page of that number (1..%d), the line is ignored",
                      key, NUM_QUICKPAGES);
        return 1;
    }
    for (unsigned id = 0; id < PAGE_GetNumPages(); id++) {
        if (mapstrcasecmp(PAGE_GetName(id), value) == 0) {
            Model.quickpage[n - 1] = static_cast<uint8_t>(id);
            return 1;
        }
    }
    unknown("page", value);
    return 1;
}

int layout_ini_handler(void *, const char *section, const char *key, const char *value) {
    CLOCK_ResetWatchdog();  // long work: the watchdog, and the sticks' first rest positions
    line_key = key;
    bool quick;
    // Quick pages are tried before the section is looked at, so they count in any section, while
    // elements count only under "gui-128x64".
    int result = read_quickpage(key, value, &quick);
    if (quick) return result;
    if (same(section, SECTION_GUI_QVGA)) return read_elem(key, value);
    // A layout file's name or a model file's other lines are no part of the layout: the file
    // checker still hears of them, the layout still reads.
    if (section[0]) {
        CONFIG_Report("unknown key \"%s\" in section [%s] is ignored", key, section);
    } else {
        CONFIG_Report("unknown key \"%s\" at the top is ignored", key);
    }
    return 1;
}

// ---- The model handler, section by section --------------------------------------------------

int read_top(const char *key, const char *value) {
    if (same(key, "name")) {
        set_text(Model.name, value, NAME_READ_MAX);
        if (!value[0]) CONFIG_Report("empty \"name\": the model is named Model and its number");
        return 1;
    }
    if (same(key, "permanent_timer")) {
        Model.permanent_timer = to_u32(value);
        return 1;
    }
    if (same(key, "mixermode")) {
        bool known = false;
        for (unsigned mode = MIXER_ADVANCED; mode <= MIXER_STANDARD; mode++) {
            if (same(STDMIXER_ModeName(mode), value)) {
                Model.mixer_mode = static_cast<MixerMode>(mode);
                known = true;
            }
        }
        if (!known) unknown("mixer mode", value);
        return 1;
    }
    if (same(key, "icon")) {
        // Anything but a plain name of the icon folder is dropped: the type's icon shows.
        if (plain_file_name(value)) {
            // The field receives the folder and the name together, for example "modelico/" plus
            // "x.bmp"; write_top takes the folder off again.
            CONFIG_ParseIconName(Model.icon, value);
            if (CONFIG_Reporting() && !fexists(Model.icon)) {
                CONFIG_Report("icon \"%s\" does not exist: \"%s\" shows instead", Model.icon,
                              NOICON);
            }
        } else {
            CONFIG_Report("icon \"%s\" is no file name of %s: the model shows its type's icon",
                          value, ICON_FOLDER);
        }
        return 1;
    }
    if (same(key, "type")) {
        int type = find_name(value, model_type_names);
        if (type < 0) {
            CONFIG_Report("unknown model type \"%s\" (heli, plane, multi): the line is ignored",
                          value);
            return 0;
        }
        Model.type = static_cast<ModelType>(type);
        return 1;
    }
    if (same(key, "template")) return 1;
    if (same(key, "automap")) {
        // Only noted here. The remapping runs after the whole file has been read, when protocol,
        // channels and mixers are in place.
        auto_map = value_number(value) != 0;
        return 1;
    }
    return 0;
}

int read_radio(const char *key, const char *value) {
    if (same(key, "protocol")) {
        // An unknown protocol leaves Model.protocol as it was; PROTOCOL_Load is called only for a
        // known one. The line must stand before [protocol_opts], which reads the table it loads.
        int protocol = PROTOCOL_FindByName(value);
        if (protocol >= 0) {
            Model.protocol = static_cast<uint32_t>(protocol);
            PROTOCOL_Load();  // its option table for "protocol_opts"
        } else {
            unknown("protocol", value);
        }
        return 1;
    }
    if (same(key, "num_channels")) {
        Model.num_channels = to_u8(value);
        if (CONFIG_Reporting() && Model.num_channels) {
            // A trial run for the checker: the limit is applied, compared and undone. The field
            // keeps the number from the file, since the protocol may still change on a later line;
            // the real limiting follows after the read.
            uint8_t asked = Model.num_channels;
            PROTOCOL_LimitNumChannels();
            if (Model.num_channels != asked) {
                CONFIG_Report(
                    "\"num_channels\": protocol %s carries at most %d channels, %d "
                    "becomes %d",
                    PROTOCOL_Name(Model.protocol), Model.num_channels, asked, Model.num_channels);
            }
            Model.num_channels = asked;
        }
        return 1;
    }
    if (same(key, "fixed_id")) {
        Model.fixed_id = to_u32(value);
        return 1;
    }
    if (same(key, "ground_level")) {
        Model.ground_level = to_u32(value);
        return 1;
    }
    if (same(key, "tx_power")) {
        int power = find_name(value, tx_power_names);
        if (power >= 0) {
            Model.tx_power = static_cast<TxPower>(power);
        } else {
            unknown("transmit power", value);
        }
        return 1;
    }
    return 0;
}

// Options of the protocol loaded by "protocol"; without an option table every line is accepted.
int read_protocol_opts(const char *key, const char *value) {
    ProtoOptions table = PROTOCOL_GetOptions();
    if (!table) {
        CONFIG_Report("option \"%s\" is ignored: protocol %s has no options", key,
                      PROTOCOL_Name(Model.protocol));
        return 1;
    }
    for (int i = 0; i < NUM_PROTO_OPTS; i++) {
        const char *const *option = PROTOCOL_Option(table, i);
        // The table ends at the first null option, so fewer than eight options are fine, and the
        // index i is the slot in protocol_opts for reader and writer alike.
        if (!option) break;
        if (mapstrcasecmp(option[0], key) != 0) continue;
        // With null outputs the call only answers whether the option is a number range. Otherwise
        // the texts after option[0] are its values and the index is stored: for {"Mode", "Off",
        // "On"} the value "On" gives 1.
        if (PROTOCOL_OptionRange(option, nullptr, nullptr, nullptr, nullptr)) {
            Model.protocol_opts[i] = to_s16(value);
        } else {
            int v = find_name(value, option + 1, PROTOCOL_OptionValueCount(option), true);
            if (v >= 0) {
                Model.protocol_opts[i] = static_cast<int16_t>(v);
            } else {
                CONFIG_Report("option \"%s\" has no value \"%s\": it is ignored", option[0], value);
            }
        }
        return 1;
    }
    CONFIG_Report("protocol %s has no option \"%s\": the line is ignored",
                  PROTOCOL_Name(Model.protocol), key);
    return 0;
}

// A list of signed 8-bit numbers; the checker hears what the list rules drop or change.
void read_list(const char *value, int8_t *values, int count) {
    const char *end;
    int stored = parse_int_list(value, values, count, LIST_S8, &end);
    if (!CONFIG_Reporting()) return;
    // Has to hold the longest list read here: the callers ask for 13 curve points or 6 trim
    // values.
    int16_t wide[CURVE_MAX_POINTS];
    // The second pass keeps 16 bits, so the checker can compare: "200" was stored as 127, and the
    // wide copy still holds 200.
    parse_int_list(value, wide, count, LIST_S16);
    for (int k = 0; k < stored; k++) report_range(wide[k], -127, 127, values[k]);
    // Text may be left for two reasons: the list was full, or a character that belongs to no list
    // stopped the parser early.
    if (*end && stored == count) {
        CONFIG_Report("\"%s\": more than %d numbers, \"%s\" is ignored", line_key, count, end);
    } else if (*end) {
        CONFIG_Report("\"%s\": the list ends at \"%s\"", line_key, end);
    }
}

int read_template_name(const char *value, unsigned channel) {
    int t = find_name(value, CHAN_TEMPLATE_VAL, MIXERTEMPLATE_LAST, false);
    if (t >= 0) {
        Model.templates[channel] = static_cast<uint8_t>(t);
    } else {
        unknown("mixer template", value);
    }
    return 1;
}

int read_channel(int ch, const char *key, const char *value) {
    Limit &l = Model.limits[ch];
    if (same(key, "reverse")) {
        l.flags = value_number(value) ? (l.flags | CH_REVERSE) : (l.flags & ~CH_REVERSE);
    } else if (same(key, "safetysw")) {
        l.safetysw = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "safetyval")) {
        l.safetyval = to_s16(value);
    } else if (same(key, "max")) {
        l.max = to_u8(value);
    } else if (same(key, "speed")) {
        l.speed = to_u8(value);
    } else if (same(key, "scalar")) {
        l.scalar = to_u8(value);
    } else if (same(key, "scalar-")) {
        l.scalar_neg = to_u8(value);
    } else if (same(key, "subtrim")) {
        l.subtrim = to_s16(value);
    } else if (same(key, "failsafe")) {
        // "off" clears only the enable bit. Any other text is read as a number and switches the
        // failsafe on, so "failsafe=0" means on with 0 percent.
        if (same(value, "off")) {
            l.flags &= ~CH_FAILSAFE_EN;
        } else {
            l.failsafe = to_s8(value);
            l.flags |= CH_FAILSAFE_EN;
        }
    } else if (same(key, "min")) {
        // The record keeps the lower limit without its sign, so "-150" and "150" both store 150.
        // The report is made on the value without the sign too.
        long long v = value_number(value);
        l.min = clamp_to<uint8_t>(v < 0 ? -v : v, 0, UINT8_MAX);
        report_range(v < 0 ? -v : v, 0, UINT8_MAX, l.min);
    } else if (same(key, "template")) {
        return read_template_name(value, static_cast<unsigned>(ch));
    } else {
        return 0;
    }
    return 1;
}

int read_virtchan(int vch, const char *key, const char *value) {
    if (same(key, "name")) {
        set_text(Model.virtname[vch], value, VIRT_NAME_SIZE - 1);
        return 1;
    }
    if (same(key, "template")) return read_template_name(value, NUM_OUT_CHANNELS + vch);
    return 0;
}

int read_mixer(ReadState *st, const char *key, const char *value) {
    // A line begins at "src" and not at the section heading, so "src" has to come first in its
    // section; every later key goes to the slot found here.
    if (same(key, "src")) {
        unsigned src = get_source(value);
        int slot = -1;
        for (int i = 0; i < NUM_MIXERS && slot < 0 && src; i++) {
            if (Model.mixers[i].src == SOURCE_NONE) slot = i;
        }
        // With no source or no free slot the section's keys must not change the line before.
        st->skip = slot < 0;
        if (!src) {
            CONFIG_Report("\"src\": \"%s\" is no source: this mixer section starts no line", value);
        } else if (slot < 0) {
            CONFIG_Report("more than %d mixer lines: this one is dropped", NUM_MIXERS);
        }
        if (st->skip) return 1;
        Mixer &m = Model.mixers[slot];
        // The slot starts from the values write_mixer leaves out: scalar 100, trim on, all else 0.
        // A changed default here needs the same change there, and in clear_model.
        std::memset(&m, 0, sizeof m);
        m.scalar = 100;
        m.usetrim = 1;
        m.src = static_cast<uint8_t>(src);
        st->mixer = slot;
        st->mixer_line[slot] = CONFIG_ReportLine();
        return 1;
    }
    if (st->skip) {
        CONFIG_Report("\"%s\" is ignored: its mixer section starts no line", key);
        return 1;
    }
    if (st->mixer < 0) {
        CONFIG_Report("\"%s\" comes before the first \"src\" of the mixers: the line is ignored",
                      key);
        return 0;
    }
    Mixer &m = Model.mixers[st->mixer];
    if (same(key, "dest")) {
        // Anything but a channel gives a destination past the channels: the line is dropped.
        m.dest = static_cast<uint8_t>((get_source(value) & SOURCE_MASK) - SRC_CH1);
        // A source below SRC_CH1 wraps round in the uint8_t to a number far above 25, so this one
        // test catches both ends.
        if (m.dest >= NUM_CHANNELS) {
            CONFIG_Report("\"dest\": \"%s\" is no channel: the mixer line is dropped", value);
        }
    } else if (same(key, "switch")) {
        m.sw = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "scalar")) {
        m.scalar = to_s8(value);
    } else if (same(key, "offset")) {
        m.offset = to_s8(value);
    } else if (same(key, "usetrim")) {
        m.usetrim = value_number(value) != 0;
    } else if (same(key, "muxtype")) {
        int t = find_name(value, MIXER_MUXTYPE_VAL, MUX_LAST, false);
        if (t >= 0) {
            m.muxtype = static_cast<uint8_t>(t) & 0x0f;
        } else {
            unknown("mixer kind", value);
        }
    } else if (same(key, "curvetype")) {
        int t = find_name(value, MIXER_CURVETYPE_VAL, CURVE_LAST + 1, false);
        if (t >= 0) {
            m.curve.type = static_cast<uint8_t>(t) & 0x7f;
        } else {
            unknown("curve kind", value);
        }
    } else if (same(key, "points")) {
        read_list(value, m.curve.points, CURVE_MAX_POINTS);
    } else if (same(key, "smooth")) {
        m.curve.smooth = value_number(value) != 0;
    } else {
        return 0;
    }
    return 1;
}

int read_ppmin(const char *key, const char *value) {
    // The mode read so far decides how a map line is stored, so "mode" has to stand before the
    // "map" lines, as write_ppmin writes them.
    unsigned mode = PPMIN_Mode(Model.ppmin_mode);
    if (same(key, "mode")) {
        int m = find_name(value, ppm_mode_names, true);
        if (m >= 0) {
            // "stick" is index 2, giving 2 << 6 = 128; with 8 channels already in the low bits the
            // byte becomes 136.
            Model.ppmin_mode = static_cast<uint8_t>((m << 6) | (Model.ppmin_mode & 0x3f));
        } else {
            unknown("PPM input mode", value);
        }
    } else if (same(key, "num_channels")) {
        long long n = value_number(value);
        // Only the low six bits are kept and nothing is limited: 70 becomes 70 - 64 = 6.
        Model.ppmin_mode = static_cast<uint8_t>((Model.ppmin_mode & 0xc0) | (n & 0x3f));
        if (n < 0 || n > 0x3f) {
            CONFIG_Report("\"%s\": %s does not fit in 0..63 and becomes %d", key, value,
                          static_cast<int>(n & 0x3f));
        }
    } else if (same(key, "switch")) {
        Model.train_sw = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "centerpw")) {
        Model.ppmin_centerpw = to_u16(value);
    } else if (same(key, "deltapw")) {
        Model.ppmin_deltapw = to_u16(value);
    } else if (starts_with(key, "map")) {
        long long n = number(key + 3);
        if (n < 1 || n > MAX_PPM_IN_CHANNELS) {
            CONFIG_Report("\"%s\": there is no map 1..%d of that number, the line is ignored", key,
                          MAX_PPM_IN_CHANNELS);
            return 0;
        }
        unsigned src = source_value(value);
        // Channel mode stores a channel index from 0, with -1 for a source that is no channel. The
        // other modes store the whole source byte, inversion included, so None is 0 there and not
        // -1.
        if (mode == PPMIN_CHANNEL) {
            unsigned num = src & SOURCE_MASK;
            Model.ppm_map[n - 1] = num >= SRC_CH1 ? static_cast<int8_t>(num - SRC_CH1) : -1;
        } else {
            Model.ppm_map[n - 1] = static_cast<int8_t>(src);
        }
    } else {
        return 0;
    }
    return 1;
}

int read_trim(int idx, const char *key, const char *value) {
    Trim &t = Model.trims[idx];
    if (same(key, "src")) {
        t.src = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "pos")) {
        t.pos = static_cast<uint8_t>(button_value(value));
    } else if (same(key, "neg")) {
        t.neg = static_cast<uint8_t>(button_value(value));
    } else if (same(key, "step")) {
        t.step = to_u8(value);
    } else if (same(key, "switch")) {
        // Trim switches are stored under their abbreviated name. A known None gives 0 and is
        // stored; an unknown name leaves the field alone.
        int sw = find_abbrev_switch(value);
        if (sw >= 0) {
            t.sw = static_cast<uint8_t>(sw);
        } else {
            unknown("switch", value);
        }
    } else if (same(key, "value")) {
        read_list(value, t.value, NUM_TRIM_ELEMS);
    } else {
        return 0;
    }
    return 1;
}

int read_swash(const char *key, const char *value) {
    // The mix index is not the row number: swashmix is ordered aileron, elevator, collective,
    // while the rows start with the elevator.
    static constexpr struct {
        const char *inv;
        const char *mix;
        uint8_t bit;
        int mix_index;
    } axes[] = {
        {"ele_inv", "ele_mix", SWASH_INV_ELEVATOR, 1},
        {"ail_inv", "ail_mix", SWASH_INV_AILERON, 0},
        {"col_inv", "col_mix", SWASH_INV_COLLECTIVE, 2},
    };
    if (same(key, "type")) {
        bool known = false;
        for (unsigned t = 0; t < SWASH_TYPE_LAST; t++) {
            if (same(MIXER_SwashType(t), value)) {
                Model.swash_type = static_cast<SwashType>(t);
                known = true;
            }
        }
        if (!known) unknown("swash type", value);
        return 1;
    }
    for (const auto &a : axes) {
        if (same(key, a.inv)) {
            // A 0 does not take the bit away; it is clear at the start because both kinds of
            // clear_model zero swash_invert.
            if (value_number(value)) Model.swash_invert |= a.bit;
            return 1;
        }
        if (same(key, a.mix)) {
            Model.swashmix[a.mix_index] = to_u8(value);
            return 1;
        }
    }
    return 0;
}

int read_timer(int idx, const char *key, const char *value) {
    Timer &t = Model.timer[idx];
    if (same(key, "type")) {
        int type = find_name(value, TIMER_TYPE_VAL);
        if (type >= 0) {
            t.type = static_cast<TimerType>(type);
        } else {
            unknown("timer kind", value);
        }
    } else if (same(key, "src")) {
        t.src = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "resetsrc")) {
        t.resetsrc = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "time")) {
        t.time = to_u16(value);
    } else if (same(key, "val")) {
        t.val = to_s32(value);
    } else {
        return 0;
    }
    return 1;
}

int read_telemalarm(int idx, const char *key, const char *value) {
    // Alarm idx has bit idx: [telemalarm3] is index 2 and uses bit value 4. Six alarms fit the
    // byte.
    const uint8_t bit = static_cast<uint8_t>(1u << idx);
    if (same(key, "source")) {
        char name[TELEM_NAME_SIZE];
        int count = TELEMETRY_GetNumTelemSrc();
        for (int n = 1; n <= count; n++) {
            if (same(TELEMETRY_ShortName(name, n), value)) {
                Model.telem_alarm[idx] = static_cast<uint8_t>(n);
                return 1;
            }
        }
        CONFIG_Report("unknown telemetry value \"%s\": the line is ignored", value);
        return 0;
    }
    if (same(key, "above")) {
        Model.telem_flags =
            value_number(value) ? (Model.telem_flags | bit) : (Model.telem_flags & ~bit);
        return 1;
    }
    if (same(key, "value")) {
        Model.telem_alarm_val[idx] = to_s32(value);
        return 1;
    }
    return 0;
}

int read_safety(const char *key, const char *value) {
    int kind = find_name(value, safety_names);
    // Here the key is the source and the value the kind of check. Element 0 belongs to "auto", and
    // get_source also gives 0 for unknown names, so the next test looks at the key again.
    // Inversion is masked off to get a plain index.
    unsigned src = same(key, "auto") ? 0 : get_source(key) & SOURCE_MASK;
    if (src == 0 && !same(key, "auto")) {
        CONFIG_Report("unknown source \"%s\": the safety line is ignored", key);
        return 0;
    }
    if (kind < 0) {
        CONFIG_Report("unknown safety setting \"%s\" (none, min, zero, max): the line is ignored",
                      value);
        return 0;
    }
    Model.safety[src] = static_cast<uint8_t>(kind);
    return 1;
}

int read_datalog(const char *key, const char *value) {
    if (same(key, "switch")) {
        Model.datalog_enable = static_cast<uint8_t>(source_value(value));
    } else if (same(key, "rate")) {
        int r = find_name(value, DATALOG_RATE_VAL, true);
        if (r >= 0) {
            Model.datalog_rate = static_cast<uint8_t>(r);
        } else {
            unknown("log rate", value);
        }
    } else if (same(key, "source")) {
        char name[DATALOG_NAME_SIZE];
        for (unsigned n = 0; n < DLOG_LAST; n++) {
            // The test of name[0] keeps an empty value from picking a log value that has no name.
            if (mapstrcasecmp(DATALOG_Source(name, n), value) == 0 && name[0]) {
                // Each "source" line adds one value to the bit mask, so the key may be repeated.
                DATALOG_ApplyMask(n, 1);
                return 1;
            }
        }
        unknown("log value", value);
    } else {
        CONFIG_Report("unknown key \"%s\" in section [%s] is ignored", key, SECTION_DATALOG);
    }
    return 1;
}

int read_gui(const char *section, const char *key, const char *value) {
    bool quick;
    int result = read_quickpage(key, value, &quick);
    if (quick) return result;
    if (same(section, SECTION_GUI_QVGA)) return read_elem(key, value);
    CONFIG_Report("section [%s] is for another screen: the line is ignored", section);
    return 1;
}

int model_line(ReadState *st, const char *section, const char *key, const char *value) {
    int i;
    if (section[0] == '\0') return read_top(key, value);
    if (same(section, SECTION_RADIO)) return read_radio(key, value);
    // Only the start of the name is compared, so a numbered mixer section is read like a plain
    // one; the number has no meaning.
    if (starts_with(section, SECTION_MIXER)) return read_mixer(st, key, value);
    // Each numbered kind is tried in turn. NOT_IT goes on to the next kind, other negative results
    // end the search with rejected_section.
    if ((i = section_index(section, SECTION_CHANNEL, NUM_OUT_CHANNELS)) != NOT_IT) {
        if (i < 0) return rejected_section(i, section, "channel", NUM_OUT_CHANNELS);
        return read_channel(i, key, value);
    }
    if ((i = section_index(section, SECTION_VIRTCHAN, NUM_VIRT_CHANNELS)) != NOT_IT) {
        if (i < 0) return rejected_section(i, section, "virtual channel", NUM_VIRT_CHANNELS);
        return read_virtchan(i, key, value);
    }
    if (same(section, SECTION_PPMIN)) return read_ppmin(key, value);
    if ((i = section_index(section, SECTION_TRIM, NUM_TRIMS)) != NOT_IT) {
        if (i < 0) return rejected_section(i, section, "trim", NUM_TRIMS);
        return read_trim(i, key, value);
    }
    if (same(section, SECTION_SWASH)) return read_swash(key, value);
    if ((i = section_index(section, SECTION_TIMER, NUM_TIMERS)) != NOT_IT) {
        if (i < 0) return rejected_section(i, section, "timer", NUM_TIMERS);
        return read_timer(i, key, value);
    }
    if ((i = section_index(section, SECTION_TELEMALARM, NUM_TELEM_ALARMS)) != NOT_IT) {
        if (i < 0) return rejected_section(i, section, "telemetry alarm", NUM_TELEM_ALARMS);
        return read_telemalarm(i, key, value);
    }
    if (same(section, SECTION_DATALOG)) return read_datalog(key, value);
    if (starts_with(section, SECTION_SAFETY)) return read_safety(key, value);
    if (starts_with(section, SECTION_GUI)) return read_gui(section, key, value);
    if (same(section, SECTION_PROTO_OPTS)) return read_protocol_opts(key, value);
    CONFIG_Report("unknown section [%s]: the line is ignored", section);
    return 0;
}

int model_ini_handler(void *user, const char *section, const char *key, const char *value) {
    CLOCK_ResetWatchdog();  // long work: the watchdog, and the sticks' first rest positions
    auto *st = static_cast<ReadState *>(user);
    line_key = key;
    int result = model_line(st, section, key, value);
    // Lines that are taken but without effect count as well. Zero at the end tells
    // CONFIG_ReadModelFile that the file held nothing it could use.
    if (result == 1) st->accepted++;
    return result;
}

// A model's mixer list keeps only the lines of channels with a line template (not "None" and
// not cyclic): the others are dropped once the model is read.
void report_dropped_lines(const char *path, const ReadState &st) {
    if (!CONFIG_Reporting()) return;
    for (int i = 0; i < NUM_MIXERS; i++) {
        const Mixer &m = Model.mixers[i];
        if (m.src == SOURCE_NONE || m.dest >= NUM_CHANNELS) continue;
        unsigned t = Model.templates[m.dest];
        // Only channels without a template and the three cyclic templates go on to the report;
        // simple, expo and complex ones keep their lines.
        if (t != MIXERTEMPLATE_NONE && (t < MIXERTEMPLATE_CYC1 || t > MIXERTEMPLATE_CYC3)) continue;
        char channel[8];
        if (m.dest < NUM_OUT_CHANNELS) {
            tfp_snprintf(channel, sizeof channel, "Ch%d", m.dest + 1);
        } else {
            tfp_snprintf(channel, sizeof channel, "Virt%d", m.dest - NUM_OUT_CHANNELS + 1);
        }
        // mixer_line is indexed by slot, so this must run before anything moves the mixers to
        // other slots.
        CONFIG_ReportAt(
            path, st.mixer_line[i],
            t == MIXERTEMPLATE_NONE
                ? "mixer line of %s: the channel has no template, the line is dropped"
                : "mixer line of %s: a cyclic channel has no lines, the line is dropped",
            channel);
    }
}

// The reader's result (0 every line taken, -1 no file); `accepted`: the lines it took. A model
// file (not a template, whose lines may go to channels the model has) reports the lines that
// its mixer list drops.
int parse_model_file(const char *path, unsigned *accepted = nullptr, bool model = false) {
    ReadState st = {-1, false, 0, {}};
    int result = CONFIG_IniParse(path, model_ini_handler, &st);
    if (accepted) *accepted = st.accepted;
    if (model) report_dropped_lines(path, st);
    return result;
}

// Copies the file at `path` to `backup` whole, or returns 0.
int copy_file(const char *path, const char *backup) {
    FILE *in = std::fopen(path, "rb");
    if (!in) return 0;
    FILE *out = std::fopen(backup, "wb");
    bool ok = out != nullptr;
    char buffer[512];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = std::fwrite(buffer, 1, n, out) == n;
    }
    // fflush hands the library's buffer to the system and fsync hands that to the disk, in this
    // order; only then may the original be replaced.
    ok = ok && !std::ferror(in) && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    // fclose stands first in the expression so that the file is closed even when ok is already
    // false.
    if (out) ok = std::fclose(out) == 0 && ok;
    std::fclose(in);
    if (!ok) std::remove(backup);
    return ok;
}

// ---- The writer -----------------------------------------------------------------------------

struct Writer {
    FILE *f;
    // One buffer for all names: a text made in it lasts only until the next name, so no line may
    // use two.
    char name[BOX_NAME_SIZE];

    void line(const char *text) { tfp_fprintf(f, "%s\n", text); }
    void section(const char *s) { tfp_fprintf(f, "[%s]\n", s); }
    void section(const char *s, int n) { tfp_fprintf(f, "[%s%d]\n", s, n); }
    void str(const char *key, const char *value) { tfp_fprintf(f, "%s=%s\n", key, value); }
    void num(const char *key, int value) { tfp_fprintf(f, "%s=%d\n", key, value); }
    // Unsigned fields such as fixed_id go through here, since %d would print values from
    // 2147483648 on as negative.
    void unum(const char *key, uint32_t value) { tfp_fprintf(f, "%s=%u\n", key, value); }
    void src(const char *key, unsigned s) { str(key, INPUT_SourceNameReal(name, s)); }
};

const char *name_or_empty(const char *const *names, unsigned count, unsigned index) {
    return index < count ? names[index] : "";
}

// A failsafe value counts only while the failsafe is on: off, it is not written either.
bool limit_is_default(const Limit &l) {
    Limit d = {};
    MIXER_SetDefaultLimit(&d);
    // failsafe is the one field left out of the comparison. A failsafe that is on still counts,
    // through its bit in flags.
    return l.flags == d.flags && l.safetysw == d.safetysw && l.safetyval == d.safetyval &&
           l.max == d.max && l.min == d.min && l.scalar == d.scalar &&
           l.scalar_neg == d.scalar_neg && l.speed == d.speed && l.subtrim == d.subtrim;
}

void write_top(Writer &w) {
    w.str("name", Model.name);
    if (Model.permanent_timer) w.unum("permanent_timer", Model.permanent_timer);
    w.str("mixermode", STDMIXER_ModeName(Model.mixer_mode));
    if (Model.icon[0]) {
        size_t skip = std::strlen(ICON_FOLDER);
        // The folder's 9 characters are taken off, "modelico/heli.bmp" becoming "heli.bmp",
        // because the reader refuses an icon value with a slash.
        w.str("icon", std::strlen(Model.icon) > skip ? Model.icon + skip : "");
    }
    if (Model.type != MODELTYPE_HELI && Model.type < MODELTYPE_LAST) {
        w.str("type", model_type_names[Model.type]);
    }
}

void write_radio(Writer &w) {
    w.section(SECTION_RADIO);
    // The protocol goes before its options, since reading it loads the table that they are matched
    // against.
    w.str("protocol", PROTOCOL_Name(Model.protocol));
    if (Model.num_channels) w.num("num_channels", Model.num_channels);
    if (Model.fixed_id) w.unum("fixed_id", Model.fixed_id);
    if (Model.ground_level) w.unum("ground_level", Model.ground_level);
    w.str("tx_power", name_or_empty(tx_power_names, TXPOWER_LAST, Model.tx_power));
    w.line("");

    ProtoOptions table = PROTOCOL_GetOptions();
    if (!table) return;
    w.section(SECTION_PROTO_OPTS);
    for (int i = 0; i < NUM_PROTO_OPTS; i++) {
        const char *const *option = PROTOCOL_Option(table, i);
        if (!option) break;
        // Eight bytes hold the longest 16-bit number, "-32768", and its terminator.
        char number[8];
        w.str(option[0],
              PROTOCOL_OptionText(option, Model.protocol_opts[i], number, sizeof number));
    }
    w.line("");
}

void write_limit(Writer &w, int ch) {
    const Limit &l = Model.limits[ch];
    w.section(SECTION_CHANNEL, ch + 1);
    if (l.flags & CH_REVERSE) w.num("reverse", 1);
    if (l.safetysw) w.src("safetysw", l.safetysw);
    if (l.safetyval) w.num("safetyval", l.safetyval);
    // The skipped values 150 and 100 must be those of MIXER_SetDefaultLimit: a key that is missing
    // in the file reads back as that default.
    if (l.max != 150) w.num("max", l.max);
    if (l.speed) w.num("speed", l.speed);
    if (l.scalar != 100) w.num("scalar", l.scalar);
    if (l.scalar_neg) w.num("scalar-", l.scalar_neg);
    if (l.subtrim) w.num("subtrim", l.subtrim);
    if (l.flags & CH_FAILSAFE_EN) w.num("failsafe", l.failsafe);
    // Written with the sign that the record does not keep: 100 becomes "min=-100", and
    // read_channel takes it off again.
    if (l.min != 150) w.num("min", -static_cast<int>(l.min));
    if (Model.templates[ch]) {
        w.str("template",
              name_or_empty(CHAN_TEMPLATE_VAL, MIXERTEMPLATE_LAST, Model.templates[ch]));
    }
}

void write_mixer(Writer &w, const Mixer &m) {
    w.section(SECTION_MIXER);
    // "src" goes first because read_mixer starts a line with it; keys before it would land in the
    // line before.
    w.src("src", m.src);
    w.src("dest", m.dest + SRC_CH1);
    if (m.sw) w.src("switch", m.sw);
    if (m.scalar != 100) w.num("scalar", m.scalar);
    if (m.offset) w.num("offset", m.offset);
    if (!m.usetrim) w.num("usetrim", 0);
    // Kinds from MUX_LAST up have no name and act as replace, so they are written like replace, by
    // leaving the key out.
    if (m.muxtype != MUX_REPLACE && m.muxtype < MUX_LAST) {
        w.str("muxtype", MIXER_MUXTYPE_VAL[m.muxtype]);
    }
    if (m.curve.type != CURVE_NONE && m.curve.type <= CURVE_LAST) {
        w.str("curvetype", MIXER_CURVETYPE_VAL[m.curve.type]);
        unsigned points = CURVE_NumPoints(&m.curve);
        if (points) {
            tfp_fprintf(w.f, "%s=", "points");
            for (unsigned k = 0; k < points; k++) {
                tfp_fprintf(w.f, k ? ",%d" : "%d", m.curve.points[k]);
            }
            w.line("");
        }
        if (m.curve.smooth) w.num("smooth", 1);
    }
}

// Lines of one channel, in list order; whether there were any.
bool write_mixers_of(Writer &w, unsigned channel) {
    bool any = false;
    for (const Mixer &m : Model.mixers) {
        // Lines are picked channel by channel, so after saving and reading a line may sit in
        // another slot; the order within its channel stays.
        if (m.src == SOURCE_NONE || m.dest != channel) continue;
        write_mixer(w, m);
        any = true;
    }
    return any;
}

void write_channels(Writer &w) {
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        bool any = false;
        if (!limit_is_default(Model.limits[ch]) || Model.templates[ch]) {
            write_limit(w, ch);
            any = true;
        }
        // The call comes first, as "any || ..." would skip the mixers of a channel whose limits
        // were written.
        any = write_mixers_of(w, ch) || any;
        if (any) w.line("");
    }
    for (int v = 0; v < NUM_VIRT_CHANNELS; v++) {
        unsigned ch = NUM_OUT_CHANNELS + v;
        if (Model.virtname[v][0] || Model.templates[ch]) {
            w.section(SECTION_VIRTCHAN, v + 1);
            if (Model.virtname[v][0]) w.str("name", Model.virtname[v]);
            if (Model.templates[ch]) {
                w.str("template",
                      name_or_empty(CHAN_TEMPLATE_VAL, MIXERTEMPLATE_LAST, Model.templates[ch]));
            }
        }
        if (write_mixers_of(w, ch)) w.line("");
    }
}

void write_ppmin(Writer &w) {
    unsigned mode = PPMIN_Mode(Model.ppmin_mode);
    // With the trainer input off, nothing of it is stored: switch, maps and widths read back as
    // the defaults.
    if (mode == PPMIN_NONE) return;
    w.section(SECTION_PPMIN);
    w.str("mode", ppm_mode_names[mode]);
    w.num("num_channels", PPMIN_NumChannels(Model.ppmin_mode));
    if (mode != PPMIN_EXTEND) w.src("switch", Model.train_sw);
    // Also a 0, which a reader would otherwise replace by the default widths.
    w.num("centerpw", Model.ppmin_centerpw);
    w.num("deltapw", Model.ppmin_deltapw);
    if (mode != PPMIN_EXTEND) {
        for (int k = 0; k < MAX_PPM_IN_CHANNELS; k++) {
            int map = Model.ppm_map[k];
            if (map == -1) continue;
            char key[8];
            tfp_snprintf(key, sizeof key, "map%d", k + 1);
            // A source byte with its top bit set is negative in the int8_t map; the uint8_t cast
            // brings the byte back. Channel indices are turned into sources by adding SRC_CH1.
            unsigned src = mode == PPMIN_CHANNEL ? static_cast<unsigned>(map + SRC_CH1)
                                                 : static_cast<uint8_t>(map);
            w.src(key, src);
        }
    }
    w.line("");
}

void write_trims(Writer &w) {
    for (int i = 0; i < NUM_TRIMS; i++) {
        const Trim &t = Model.trims[i];
        if (t.src == SOURCE_NONE) continue;
        w.section(SECTION_TRIM, i + 1);
        unsigned num = t.src & SOURCE_MASK;
        // The four stick sources are written under their names in tx_stick_names, which get_source
        // turns back into 1 to 4.
        if (num >= SRC_AIL && num <= SRC_RUD) {
            tfp_fprintf(w.f, "%s=%s%s\n", "src", (t.src & SOURCE_INVERT) ? "!" : "",
                        tx_stick_names[num - 1]);
        } else {
            w.src("src", t.src);
        }
        if (t.pos) w.str("pos", INPUT_ButtonName(t.pos));
        if (t.neg) w.str("neg", INPUT_ButtonName(t.neg));
        if (t.step != 1) w.num("step", t.step);
        if (t.sw) w.str("switch", INPUT_SourceNameAbbrevSwitchReal(w.name, t.sw));
        bool any = false;
        // All six values are written as soon as one is not 0, since the reader fills them by
        // position.
        for (int8_t v : t.value) any = any || v;
        if (any) {
            tfp_fprintf(w.f, "%s=%d,%d,%d,%d,%d,%d\n", "value", t.value[0], t.value[1], t.value[2],
                        t.value[3], t.value[4], t.value[5]);
        }
    }
}

void write_swash(Writer &w) {
    if (Model.swash_type == SWASH_TYPE_NONE) return;
    w.section(SECTION_SWASH);
    w.str("type", MIXER_SwashType(Model.swash_type));
    if (Model.swash_invert & SWASH_INV_ELEVATOR) w.num("ele_inv", 1);
    if (Model.swash_invert & SWASH_INV_AILERON) w.num("ail_inv", 1);
    if (Model.swash_invert & SWASH_INV_COLLECTIVE) w.num("col_inv", 1);
    // 60 is the mix that clear_model sets, so a missing key reads back as 60.
    if (Model.swashmix[0] != 60) w.num("ail_mix", Model.swashmix[0]);
    if (Model.swashmix[1] != 60) w.num("ele_mix", Model.swashmix[1]);
    if (Model.swashmix[2] != 60) w.num("col_mix", Model.swashmix[2]);
}

void write_timers(Writer &w) {
    for (int i = 0; i < NUM_TIMERS; i++) {
        const Timer &t = Model.timer[i];
        // A stopwatch without a source is what a cleared timer looks like. Its reset source alone
        // does not get it a section.
        if (t.type == TIMER_STOPWATCH && t.src == SOURCE_NONE) continue;
        w.section(SECTION_TIMER, i + 1);
        if (t.type != TIMER_STOPWATCH && t.type < TIMER_LAST) w.str("type", TIMER_TYPE_VAL[t.type]);
        if (t.src) w.src("src", t.src);
        if (t.resetsrc) w.src("resetsrc", t.resetsrc);
        bool countdown = t.type == TIMER_COUNTDOWN || t.type == TIMER_COUNTDOWN_PROP;
        // time and val depend on the kind: a start value only for countdowns, a stored value only
        // for the permanent timer. What another kind has in these fields is not saved.
        if (countdown && t.time) w.num("time", t.time);
        if (t.type == TIMER_PERMANENT && t.val) w.num("val", t.val);
    }
}

void write_telemalarms(Writer &w) {
    char name[TELEM_NAME_SIZE];
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (!Model.telem_alarm[i]) continue;
        w.section(SECTION_TELEMALARM, i + 1);
        w.str("source", TELEMETRY_ShortName(name, Model.telem_alarm[i]));
        if (Model.telem_flags & (1u << i)) w.num("above", 1);
        w.num("value", Model.telem_alarm_val[i]);
    }
}

void write_datalog(Writer &w) {
    char name[DATALOG_NAME_SIZE];
    w.section(SECTION_DATALOG);
    w.src("switch", Model.datalog_enable);
    w.str("rate", DATALOG_RateString(Model.datalog_rate));
    for (unsigned n = 0; n < DLOG_LAST; n++) {
        // Value n sits in byte n / 8, bit n % 8: value 10 is bit 2 of byte 1.
        if (Model.datalog_source[n / 8] & (1u << (n % 8))) w.str("source", DATALOG_Source(name, n));
    }
}

void write_safety(Writer &w) {
    w.section(SECTION_SAFETY);
    for (unsigned i = 0; i <= SOURCE_COUNT; i++) {
        unsigned kind = Model.safety[i];
        if (kind == SAFE_NONE) continue;
        const char *key = i == 0 ? "Auto" : INPUT_SourceNameReal(w.name, i);
        w.str(key, name_or_empty(safety_names, 4, kind));
    }
}

void write_elem(Writer &w, const LayoutElem &e) {
    const char *kind = GetElemName(e.type);
    int x = static_cast<int>(e.x), y = static_cast<int>(e.y);
    switch (e.type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            tfp_fprintf(w.f, "%s=%d,%d,%s\n", kind, x, y, GetBoxSourceReal(w.name, e.src));
            break;
        case ELEM_TOGGLE: {
            // A switch without three positions has no use for a third icon, so 0 goes out,
            // whatever the record holds; the line still needs all five numbers to be read back.
            int third = INPUT_NumSwitchPos(e.src & SOURCE_MASK) == 3 ? e.extra[2] : 0;
            tfp_fprintf(w.f, "%s=%d,%d,%d,%d,%d,%s\n", kind, x, y, e.extra[0], e.extra[1], third,
                        INPUT_SourceNameAbbrevSwitchReal(w.name, e.src));
            break;
        }
        case ELEM_BAR:
            tfp_fprintf(w.f, "%s=%d,%d,%s\n", kind, x, y, INPUT_SourceNameReal(w.name, e.src + 20));
            break;
        case ELEM_VTRIM:
        case ELEM_HTRIM:
            tfp_fprintf(w.f, "%s=%d,%d,%d\n", kind, x, y, static_cast<int>(e.src));
            break;
        default: tfp_fprintf(w.f, "%s=%d,%d\n", kind, x, y); break;
    }
}

void write_gui(Writer &w) {
    w.section(SECTION_GUI_QVGA);
    for (const LayoutElem &e : Model.elem) {
        // The first free slot ends the list, as in the record's own rule, so elements after a gap
        // are not written.
        if (e.x == 0 && e.y == 0) break;
        if (e.type >= ELEM_LAST) break;
        write_elem(w, e);
    }
    for (int k = 0; k < NUM_QUICKPAGES; k++) {
        unsigned page = Model.quickpage[k];
        // Page numbers up to PG_MENU count as not set, and numbers past the list have no name.
        if (page <= PG_MENU || page >= PAGE_GetNumPages()) continue;
        tfp_fprintf(w.f, "%s%d=%s\n", KEY_QUICKPAGE, k + 1, PAGE_GetName(page));
    }
}

void write_model(FILE *f) {
    // The keys of write_top belong to no section and must come before the first heading. This
    // function is the callback of FS_ReplaceFile, called while translation is off so that names go
    // out untranslated.
    Writer w = {f, {}};
    write_top(w);
    write_radio(w);
    write_channels(w);
    write_ppmin(w);
    write_trims(w);
    write_swash(w);
    write_timers(w);
    write_telemalarms(w);
    write_datalog(w);
    write_safety(w);
    write_gui(w);
}

}  // namespace

// ---- Interfaces -----------------------------------------------------------------------------

int mapstrcasecmp(const char *a, const char *b) {
    auto fold = [](unsigned char c) -> int {
        // A space equals an underscore, so "fixed id" matches "FIXED_ID".
        if (c == ' ') return '_';
        // Subtracting 32 makes capitals of a to z and also folds the few signs after z, so '{'
        // equals '['. Bytes from 0x80 on, such as those of accented UTF-8 letters, stay as they
        // are.
        return (c > '`' && c < 0x80) ? c - 32 : c;
    };
    for (;; a++, b++) {
        int ca = fold(static_cast<unsigned char>(*a)), cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

unsigned get_source(const char *text) {
    unsigned invert = 0;
    if (*text == '!') {
        invert = SOURCE_INVERT;
        text++;
    }
    char name[SOURCE_NAME_SIZE];
    for (unsigned i = 0; i <= SOURCE_COUNT; i++) {
        // "!None" gives 0 too: without a source the inversion is dropped, so callers can test for
        // 0.
        if (mapstrcasecmp(INPUT_SourceNameReal(name, i), text) == 0) return i ? i | invert : 0;
    }
    // Names are tried in the order of current source names, stick names, then aliases, and the
    // first match wins. Stick name i stands for source i + 1.
    for (unsigned i = 0; i < 4; i++) {
        if (mapstrcasecmp(tx_stick_names[i], text) == 0) return (i + 1) | invert;
    }
    unsigned src;
    for (unsigned i = 0; const char *alias = INPUT_MapSourceName(i, &src); i++) {
        if (mapstrcasecmp(alias, text) == 0) return src | invert;
    }
    return 0;
}

unsigned get_button(const char *text) {
    for (unsigned i = 0; i <= 18; i++) {
        if (same(INPUT_ButtonName(i), text)) return i;
    }
    return 0;
}

int parse_int_list(const char *text, void *values, int count, IntListKind kind, const char **end) {
    constexpr long long LIMIT = 1LL << 40;  // far beyond every element, and no overflow
    int stored = 0;
    long long acc = 0;
    bool negative = false, in_number = false;
    const char *p = text;
    while (stored < count) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            acc = acc * 10 + (c - '0');
            // The cap is applied after every digit, so acc * 10 + 9 stays far inside 64 bits,
            // however long the number. The limits of the element type are applied later.
            if (acc > LIMIT) acc = LIMIT;
            in_number = true;
        } else if (c == '-') {
            negative = true;
            // The sign counts wherever it stands in an element, and "-" alone reads as 0.
            in_number = true;
        } else if (c == ',' || c == '\0') {
            // An empty element is passed over and does not count as 0: "1,,3" stores 1 and 3.
            if (in_number) {
                long long v = negative ? -acc : acc;
                switch (kind) {
                    case LIST_S8:
                        static_cast<int8_t *>(values)[stored] = clamp_to<int8_t>(v, -127, 127);
                        break;
                    case LIST_U8:
                        static_cast<uint8_t *>(values)[stored] = clamp_to<uint8_t>(v, 0, 255);
                        break;
                    case LIST_S16:
                        static_cast<int16_t *>(values)[stored] =
                            clamp_to<int16_t>(v, INT16_MIN, INT16_MAX);
                        break;
                }
                stored++;
            }
            acc = 0;
            negative = in_number = false;
            if (c == '\0') break;
        } else {
            // Any other character ends the list, a space too, and drops the number it follows:
            // "10,20x" stores only 10 and end points to "x".
            break;
        }
        p++;
    }
    if (end) *end = p;
    return stored;
}

const char *CONFIG_GetIcon(unsigned type) {
    return model_icons[type < MODELTYPE_LAST ? type : MODELTYPE_HELI];
}

const char *CONFIG_GetCurrentIcon() {
    if (!Model.icon[0]) return CONFIG_GetIcon(Model.type);
    return fexists(Model.icon) ? Model.icon : NOICON;
}

void CONFIG_ParseIconName(char *dest, const char *filename) {
    std::memset(dest, 0, MODEL_ICON_SIZE);  // nothing of a longer name before stays behind
    tfp_snprintf(dest, MODEL_ICON_SIZE, "%s%s", ICON_FOLDER, filename);
}

unsigned CONFIG_ParseModelType(const char *text) {
    int type = find_name(text, model_type_names);
    return type < 0 ? MODELTYPE_HELI : static_cast<unsigned>(type);
}

unsigned CONFIG_GetCurrentModel() { return Transmitter.current_model; }

int CONFIG_ReadLayout(const char *path) {
    // Cleared before the path is checked, so a refused path or a missing file leaves an empty
    // layout and no quick pages.
    std::memset(Model.elem, 0, sizeof(Model.elem));
    std::memset(Model.quickpage, 0, sizeof(Model.quickpage));
    if (!path_inside(path)) return 0;
    // 1 only when every line was accepted; the number of an error line and -1 for a missing file
    // both give 0, though the elements read are kept.
    return CONFIG_IniParse(path, layout_ini_handler, nullptr) == 0;
}

int CONFIG_ReadModel(unsigned model_num) {
    char path[32];
    model_path(path, sizeof path, model_num);
    return CONFIG_ReadModelFile(path, model_num);
}

int CONFIG_ReadModelFile(const char *path, unsigned model_num) {
    loaded_crc = 0;
    Transmitter.current_model = static_cast<uint8_t>(model_num);
    clear_model(1);
    auto_map = false;
    unsigned accepted;
    // A file that gave nothing (another encoding, a binary file) is still the user's: it does
    // not count as changed, and is kept as .bak before anything replaces it.
    bool unread = parse_model_file(path, &accepted, true) != -1 && accepted == 0;
    unread_file = unread ? static_cast<int>(model_num) : NO_MODEL;
    PROTOCOL_LimitNumChannels();  // the count is read as it stands, whatever the protocol
    // A model without elements gets the default layout. CONFIG_ReadLayout clears the quick pages
    // too, so those of the model file are replaced with it.
    if (Model.elem[0].x == 0 && Model.elem[0].y == 0) CONFIG_ReadLayout(DEFAULT_LAYOUT);
    if (!PROTOCOL_HasPowerAmp(Model.protocol)) Model.tx_power = TXPOWER_150mW;
    MIXER_SetMixers(nullptr, 0);
    // Remapping waits for the complete file and comes before the checksum, so it does not count as
    // a change by the user.
    if (auto_map) RemapChannelsForProtocol(EATRG);
    TIMER_Init();
    MIXER_RegisterTrimButtons();
    // The reference is taken after the fix-ups but before the name below. A nameless model
    // therefore counts as changed and gets its name into the file on the next save.
    loaded_crc = model_crc();
    if (!Model.name[0]) tfp_snprintf(Model.name, sizeof Model.name, "Model%d", model_num);
    // For an unread file the reference is taken again with the name in it, so that the model is
    // not saved over the file merely for being loaded.
    if (unread) loaded_crc = model_crc();
    if (PPMIN_Mode(Model.ppmin_mode) != PPMIN_NONE) {
        PPMin_Start();
    } else {
        PPMin_Stop();
    }
    STDMIXER_Preset();
    auto_map = false;
    model_read = true;
    return 1;
}

int CONFIG_WriteModel(unsigned model_num) {
    char path[32], temp[32];
    model_path(path, sizeof path, model_num);
    if (unread_file == static_cast<int>(model_num)) {
        strlcpy(temp, path, sizeof temp);
        std::strcpy(std::strrchr(temp, '.'), ".bak");
        // Without a backup the save is refused and the mark stays, so the next try makes the copy
        // first again.
        if (!copy_file(path, temp)) return 0;
        unread_file = NO_MODEL;
    }
    // The new text goes beside the old file and replaces it only once it is complete.
    strlcpy(temp, path, sizeof temp);
    std::strcpy(std::strrchr(temp, '.'), ".tmp");
    // Translation must be off while names are looked up for the file; this call and the one after
    // the write have to stay paired, as they nest.
    CONFIG_EnableLanguage(0);
    int ok = FS_ReplaceFile(path, temp, write_model);
    CONFIG_EnableLanguage(1);
    return ok;
}

int CONFIG_WriteModelFile(const char *path, const char *temp) {
    CONFIG_EnableLanguage(0);
    int ok = FS_ReplaceFile(path, temp, write_model);
    CONFIG_EnableLanguage(1);
    return ok;
}

// Any byte that differs from the state after the last read counts, also one that the writer does
// not store.
unsigned CONFIG_IsModelChanged() { return model_crc() != loaded_crc; }

void CONFIG_SaveModelIfNeeded() {
    // USB mode ends the program before any model was read: there is nothing to save then.
    if (model_read && CONFIG_IsModelChanged()) CONFIG_WriteModel(CONFIG_GetCurrentModel());
}

void CONFIG_ResetModel() {
    // Both numbers are saved first, because CONFIG_ReadModel(0) sets current_model to 0 and
    // rewrites unread_file.
    unsigned num = CONFIG_GetCurrentModel();
    int unread = unread_file;
    PROTOCOL_DeInit();
    CONFIG_ReadModel(0);
    // The file of this number is the one a save replaces.
    unread_file = unread == static_cast<int>(num) ? unread : NO_MODEL;
    Transmitter.current_model = static_cast<uint8_t>(num);
    // Set after the checksum was taken, so the reset model normally counts as changed and is saved
    // under its own number.
    tfp_snprintf(Model.name, sizeof Model.name, "Model%d", num);
}

int CONFIG_ReadTemplate(const char *name) {
    char path[32];
    if (!plain_file_name(name)) {
        // A refused name clears the mixers just like a template that cannot be opened, so both
        // failures look the same.
        clear_model(0);
        auto_map = false;
        return 0;
    }
    tfp_snprintf(path, sizeof path, "template/%s", name);
    return CONFIG_ReadTemplateFile(path);
}

int CONFIG_ReadTemplateFile(const char *path) {
    // The partial clear keeps limits, trainer input, name and radio settings; the template's lines
    // then go on top of them.
    clear_model(0);
    auto_map = false;
    int error = parse_model_file(path);
    PROTOCOL_LimitNumChannels();  // a template may bring its own radio settings
    // A single error line is enough to return 0. The lines read stay in Model, but remapping, trim
    // buttons and the standard mixer's preset are left out.
    if (error != 0) return 0;
    if (auto_map) RemapChannelsForProtocol(EATRG);
    MIXER_RegisterTrimButtons();
    STDMIXER_Preset();
    if (Model.mixer_mode == MIXER_STANDARD) STDMIXER_SetChannelOrderByProtocol();
    auto_map = false;
    return 1;
}

void CONFIG_ResetModelFile() {
    loaded_crc = 0;
    auto_map = false;
    // CONFIG_SaveModelIfNeeded writes nothing until the next read sets this again.
    model_read = false;
    unread_file = NO_MODEL;
}
