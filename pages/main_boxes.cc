#include "pages/main_boxes.h"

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
}  // namespace

const char *GetElemName(unsigned type) { return type < ELEM_LAST ? elem_names[type] : ""; }
