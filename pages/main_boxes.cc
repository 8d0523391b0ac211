/*
 * Turns the numbers stored in a layout element into text: an element kind through a table, and a
 * value box source by splitting its range into none, timers, telemetry values and channels, each
 * named by its own module. The two public source functions differ only in how channels are named.
 */
#include "pages/main_boxes.h"

#include "core/inputs.h"
#include "core/misc.h"
#include "core/telemetry.h"
#include "core/timer.h"

namespace {
constexpr const char *elem_names[ELEM_LAST] = {
    "Small-box",  // ELEM_SMALLBOX
    "Big-box",    // ELEM_BIGBOX
    "Toggle",     // ELEM_TOGGLE
    "Bargraph",   // ELEM_BAR
    "V-trim",     // ELEM_VTRIM
    "H-trim",     // ELEM_HTRIM
    "Model",      // ELEM_MODELICO
    "Battery",    // ELEM_BATTERY
    "TxPower",    // ELEM_TXPOWER
};

static_assert(BOX_NAME_SIZE >= SOURCE_NAME_SIZE && BOX_NAME_SIZE >= TIMER_NAME_SIZE &&
              BOX_NAME_SIZE >= TELEM_NAME_SIZE);

// Each range is shifted to the numbering of its module: 1 becomes timer 0, 5 becomes telemetry
// value 1, and 63 becomes SRC_CH1.
char *box_source(char *buffer, unsigned src, bool real) {
    constexpr unsigned channel_source = BOX_SRC_CHANNEL - SRC_CH1;  // box src of source 0
    if (src == 0) return INPUT_SourceNameReal(buffer, SOURCE_NONE);
    if (src < BOX_SRC_TELEMETRY) return TIMER_Name(buffer, src - BOX_SRC_TIMER);
    if (src < BOX_SRC_CHANNEL) return TELEMETRY_Name(buffer, src - BOX_SRC_TELEMETRY + 1);
    unsigned source = src - channel_source;
    return real ? INPUT_SourceNameReal(buffer, source) : INPUT_SourceName(buffer, source);
}
}  // namespace

const char *GetElemName(unsigned type) { return type < ELEM_LAST ? elem_names[type] : ""; }

char *GetBoxSource(char *buffer, unsigned src) { return box_source(buffer, src, false); }
char *GetBoxSourceReal(char *buffer, unsigned src) { return box_source(buffer, src, true); }
