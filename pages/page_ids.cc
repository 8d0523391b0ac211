#include "pages/page_ids.h"

#include "config/language.h"

namespace {
constexpr const char *page_names[PG_LAST] = {
    "Main page",            // PG_MAIN
    "",                     // PG_MENU
    "Reverse",              // PG_REVERSE
    "D/R & Exp",            // PG_DREXP
    "Subtrim",              // PG_SUBTRIM
    "Travel adjust",        // PG_TRAVELADJ
    "Throttle curves",      // PG_THROCURVES
    "Pitch curves",         // PG_PITCURVES
    "Throttle hold",        // PG_THROHOLD
    "Gyro sense",           // PG_GYROSENSE
    "Swash",                // PG_SWASH
    "Fail-safe",            // PG_FAILSAFE
    "Switch assignment",    // PG_SWITCHASSIGN
    "Mixer",                // PG_MIXER
    "Model setup",          // PG_MODEL
    "Timers",               // PG_TIMER
    "Set permanent timer",  // PG_SETTIMER
    "Telemetry config",     // PG_TELEMCONFIG
    "Trims",                // PG_TRIM
    "Datalog",              // PG_DATALOG
    "Main page config",     // PG_MAINLAYOUT
    "Transmitter config",   // PG_TXCONFIG
    "Telemetry monitor",    // PG_TELEMMON
    "Channel monitor",      // PG_CHANMON
    "Range Test",           // PG_RANGE
    "Scanner",              // PG_SCANNER
    "About Norvatex",       // PG_ABOUT
    "USB",                  // PG_USB
    "Welcome",              // PG_SPLASH
};
}  // namespace

const char *PAGE_BaseName(unsigned id) { return id < PG_LAST ? page_names[id] : ""; }

const char *PAGE_GetName(unsigned id) {
    if (id == PG_MAIN || id == PG_MENU) return _tr("None");
    if (id >= PG_LAST) return "";
    return _tr(page_names[id]);
}

unsigned PAGE_GetStartPage() { return 1; }
unsigned PAGE_GetNumPages() { return PG_LAST; }
