/*
 * Names the mixer's sources, steps through them for the selection pages and detects which input
 * the user has just moved. Source numbers run from none through physical inputs, channels and
 * virtual channels to PPM inputs, with an invert flag outside SOURCE_MASK that the selectors carry
 * over. Each switch position is an input of its own, with the positions of one switch adjacent and
 * in ascending order; the abbreviated functions rely on this to treat a switch as one entry.
 * INPUT_ScanChanges compares readings with state kept from earlier scans.
 */
#include "core/inputs.h"

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/target.h"
#include "gui/gui.h"
#include "gui/textsel_helper.h"
#include "main/printf.h"

const char *const tx_stick_names[4] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};

namespace {
// Base names; the positions of one switch share one string, and position questions compare
// the pointers.
const char AIL[] = "AIL";
const char ELE[] = "ELE";
const char THR[] = "THR";
const char RUD[] = "RUD";
const char AUX4[] = "AUX4";
const char AUX5[] = "AUX5";
const char RUD_DR[] = "RUD DR";
const char ELE_DR[] = "ELE DR";
const char AIL_DR[] = "AIL DR";
const char GEAR[] = "GEAR";
const char MIX[] = "MIX";
const char FMODE[] = "FMODE";

struct InputRow {
    const char *name;
    int8_t pos;  // -1 for an analog input
};

// Indexed by input number; row 0 is the answer for numbers that are no input.
constexpr InputRow inputs[INPUT_COUNT + 1] = {
    {"", -1},     //  0
    {AIL, -1},    //  1
    {ELE, -1},    //  2
    {THR, -1},    //  3
    {RUD, -1},    //  4
    {AUX4, -1},   //  5
    {AUX5, -1},   //  6
    {RUD_DR, 0},  //  7
    {RUD_DR, 1},  //  8
    {ELE_DR, 0},  //  9
    {ELE_DR, 1},  // 10
    {AIL_DR, 0},  // 11
    {AIL_DR, 1},  // 12
    {GEAR, 0},    // 13
    {GEAR, 1},    // 14
    {MIX, 0},     // 15
    {MIX, 1},     // 16
    {MIX, 2},     // 17
    {FMODE, 0},   // 18
    {FMODE, 1},   // 19
    {FMODE, 2},   // 20
};

struct Alias {
    const char *name;
    uint8_t src;
};

// A switch name without a position digit stands for position 1.
constexpr Alias aliases[] = {
    {"DR", SRC_AIL_DR1},      // 0
    {"AIL DR", SRC_AIL_DR1},  // 1
    {"RUD DR", SRC_RUD_DR1},  // 2
    {"ELE DR", SRC_ELE_DR1},  // 3
    {"GEAR", SRC_GEAR1},      // 4
    {"DR0", SRC_AIL_DR0},     // 5
    {"DR1", SRC_AIL_DR1},     // 6
};

constexpr const char *button_names[] = {
    "None",     // 0
    "TRIMLV-",  // 1
    "TRIMLV+",  // 2
    "TRIMRV-",  // 3
    "TRIMRV+",  // 4
    "TRIMLH-",  // 5
    "TRIMLH+",  // 6
    "TRIMRH-",  // 7
    "TRIMRH+",  // 8
    "TRIM_L-",  // 9
    "TRIM_L+",  // 10
    "TRIM_R-",  // 11
    "TRIM_R+",  // 12
    "Left",     // 13
    "Right",    // 14
    "Down",     // 15
    "Up",       // 16
    "Enter",    // 17
    "Exit",     // 18
};

// Change detection: analog readings / 128 when last reported, switch positions last seen.
int8_t last_analogs[INPUT_NUM_ANALOG + 1];
// Bit 0 belongs to SRC_RUD_DR0, the first switch input.
uint32_t last_switches;

const InputRow &row(unsigned src) { return src <= INPUT_COUNT ? inputs[src] : inputs[0]; }

// Bit n of the mask is input n. The range check keeps the shift valid and makes 0, negative
// numbers (huge once unsigned) and non-inputs count as not ignored, which is what ends the
// stepping loops below.
bool ignored(unsigned input) {
    return input >= 1 && input <= INPUT_COUNT && (Transmitter.ignored_inputs >> input) & 1;
}

// `full_switch` appends the position digit and `user_names` prefers a virtual channel's own name
// when it has one. Input 12 with the invert flag reads "!AIL DR1" in full and "!AIL DR"
// abbreviated, before translation. None never shows the "!".
char *source_name(char *buffer, unsigned src, bool full_switch, bool user_names) {
    unsigned n = src & SOURCE_MASK;
    const char *prefix = (src & SOURCE_INVERT) ? "!" : "";
    if (n == SOURCE_NONE) {
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s", _tr("None"));
    } else if (n <= INPUT_COUNT) {
        if (full_switch && inputs[n].pos >= 0) {
            tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s%d", prefix, _tr(inputs[n].name),
                         inputs[n].pos);
        } else {
            tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s", prefix, _tr(inputs[n].name));
        }
    } else if (n < SRC_VIRT1) {
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s%d", prefix, _tr("Ch"), n - (SRC_CH1 - 1));
    } else if (n < SRC_PPM1) {
        const char *user = Model.virtname[n - SRC_VIRT1];
        if (user_names && user[0]) {
            tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s", prefix, user);
        } else {
            tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s%d", prefix, _tr("Virt"),
                         n - (SRC_VIRT1 - 1));
        }
    } else {
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s%s%d", prefix, _tr("PPM"), n - (SRC_PPM1 - 1));
    }
    return buffer;
}
}  // namespace

char *INPUT_SourceName(char *buffer, unsigned src) { return source_name(buffer, src, true, true); }
char *INPUT_SourceNameReal(char *buffer, unsigned src) {
    return source_name(buffer, src, true, false);
}
char *INPUT_SourceNameAbbrevSwitch(char *buffer, unsigned src) {
    return source_name(buffer, src, false, true);
}
char *INPUT_SourceNameAbbrevSwitchReal(char *buffer, unsigned src) {
    return source_name(buffer, src, false, false);
}

const char *INPUT_ButtonName(unsigned button) {
    return button < sizeof(button_names) / sizeof(button_names[0]) ? button_names[button] : "";
}

// Callers can count `index` up from 0 until the null result; `*src` is left untouched then.
const char *INPUT_MapSourceName(unsigned index, unsigned *src) {
    if (index >= sizeof(aliases) / sizeof(aliases[0])) return nullptr;
    *src = aliases[index].src;
    return aliases[index].name;
}

int INPUT_SwitchPos(unsigned src) { return row(src).pos; }

// Walks up from `src` while the name pointer stays the same and returns the last position reached
// plus one, so any position of a switch may be passed. With nothing ignored, 15 and 16 both give
// 3. Anything but a switch gives 0.
int INPUT_NumSwitchPos(unsigned src) {
    if (src < SRC_RUD_DR0 || src > INPUT_COUNT) return 0;
    int pos = inputs[src].pos;
    while (src + 1 <= INPUT_COUNT) {
        // Compares pointers, not text, so the positions of a switch must go on sharing one string
        // object.
        if (inputs[src + 1].name != inputs[src].name) break;
        pos = inputs[src + 1].pos;
        src++;
        while (src + 1 <= INPUT_COUNT && ignored(src + 1)) src++;
    }
    return pos + 1;
}

// Subtracting the position gives position 0, as in 17 - 2 = 15; analog inputs and non-inputs come
// back unchanged.
unsigned INPUT_GetFirstSwitch(unsigned src) {
    int pos = INPUT_SwitchPos(src);
    return pos > 0 ? src - pos : src;
}

unsigned MIXER_MapChannel(unsigned input) {
    bool swap_ele_thr = false, swap_ail_rud = false;
    switch (Transmitter.stick_mode) {
        case 2: swap_ele_thr = true; break;
        case 3: swap_ail_rud = true; break;
        case 4: swap_ele_thr = swap_ail_rud = true; break;
        default: break;
    }
    // Subtracting from the sum of the pair yields the other member: 2 + 3 - 2 = 3. Applying the
    // mapping twice therefore gives the original number back.
    if (swap_ele_thr && (input == SRC_ELE || input == SRC_THR)) return SRC_ELE + SRC_THR - input;
    if (swap_ail_rud && (input == SRC_AIL || input == SRC_RUD)) return SRC_AIL + SRC_RUD - input;
    return input;
}

// The result keeps the invert flag of `current`; one set in `new_src` is dropped.
unsigned INPUT_SelectInput(unsigned current, unsigned new_src, int *changed) {
    if (changed) *changed = (current & SOURCE_MASK) != new_src;
    return (current & SOURCE_INVERT) | (new_src & SOURCE_MASK);
}

unsigned INPUT_SelectSource(unsigned current, int dir, int *changed) {
    int old = current & SOURCE_MASK;
    int n = GUI_TextSelectHelper(old, 0, SOURCE_COUNT, dir, 1, 1, nullptr);
    // With a direction of 0 an ignored input must still be left, so the search then goes down,
    // where 0 is never ignored.
    int step = dir == 0 ? -1 : dir;
    while (ignored(n)) n += step;
    // A step larger than one can jump past the ends: from ignored input 2 with a direction of -5,
    // n becomes -3.
    if (n < 0) n = 0;
    if (n > SOURCE_COUNT) n = SOURCE_COUNT;
    if (changed) *changed = n != old;
    return (current & SOURCE_INVERT) | n;
}

// Moves a selection that landed inside a switch to an entry that stands for a whole switch. Going
// up from 15 to 16 skips the rest of that switch: 16 - 1 + 3 = 18. Going down from 18 to 17 lands
// on its position 0, 15. An unchanged selection is returned as it is, whatever its position.
unsigned INPUT_GetAbbrevSource(unsigned start, unsigned cur, int dir) {
    if (cur == start || cur == SOURCE_NONE) return cur;
    int step = dir > 0 ? dir : -1;  // a direction of 0 must still leave an ignored input
    while (true) {
        int p = INPUT_SwitchPos(cur);
        if (p > 0) {
            cur = dir <= 0 ? cur - p : cur - p + INPUT_NumSwitchPos(cur);
        }
        if (!ignored(cur)) return cur;
        cur += step;
    }
}

unsigned INPUT_SelectAbbrevSource(unsigned current, int dir) {
    unsigned start = current & SOURCE_MASK;
    unsigned n = INPUT_SelectSource(current, dir, nullptr) & SOURCE_MASK;
    n = INPUT_GetAbbrevSource(start, n, dir);
    return (current & SOURCE_INVERT) | n;
}

// Reports at most one input per scan, analog inputs before switches, and returns SOURCE_NONE with
// value 0 when nothing qualifies.
unsigned INPUT_ScanChanges(int32_t *value) {
    unsigned found = SOURCE_NONE;
    int32_t found_value = 0;
    for (int i = 1; i <= INPUT_NUM_ANALOG; i++) {
        int32_t reading = CHAN_ReadInput(i);
        // Dividing by 128 fits the ±10000 scale into a signed byte; full scale becomes 78.
        int8_t v = static_cast<int8_t>(reading >> 7);
        int diff = v - last_analogs[i];
        // The reference moves only when an input is reported, so slow movement adds up over scans
        // and a second moved analog is still found next time. From a reference of 0, a reading of
        // 4608 gives 36 and is reported, while 4607 gives 35 and is not.
        if (found == SOURCE_NONE && (diff > 35 || diff < -35)) {
            // The reference stays indexed by the number that was read; only the reported number
            // follows the stick mode.
            found = MIXER_MapChannel(i);
            found_value = reading;
            last_analogs[i] = v;
        }
    }
    for (int i = SRC_RUD_DR0; i <= INPUT_COUNT; i++) {
        uint32_t bit = 1u << (i - SRC_RUD_DR0);
        bool active = CHAN_ReadInput(i) > 0;
        // Only a position becoming active counts, not one being left.
        if (found == SOURCE_NONE && active && !(last_switches & bit)) {
            found = i;
            found_value = CHAN_FULL_SCALE;
        }
        // The bit follows the switch even when another input was already found, so a position that
        // became active in that scan is not reported by a later one while it stays active.
        if (active) {
            last_switches |= bit;
        } else {
            last_switches &= ~bit;
        }
    }
    if (value) *value = found_value;
    return found;
}

void INPUT_CheckChanges() {
    int32_t value;
    // The test relies on SOURCE_NONE being 0.
    if (unsigned src = INPUT_ScanChanges(&value)) GUI_HandleInput(static_cast<int>(src), value);
}

// Afterwards the reference is centre with every switch position inactive, so the next scan can
// report a position that has been active all along.
void INPUT_ResetState() {
    for (auto &v : last_analogs) v = 0;
    last_switches = 0;
}
