// Reverse: per channel "Normal" or "Reversed"; Right reverses, Left makes it normal again.
#include "config/language.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
const char *reverse_cb(GuiObject *, int dir, void *data) {
    unsigned ch = *static_cast<uint8_t *>(data);
    if (ch >= NUM_OUT_CHANNELS) return _tr("None");
    Limit &l = Model.limits[ch];
    if (dir > 0) l.flags |= CH_REVERSE;
    if (dir < 0) l.flags &= static_cast<uint8_t>(~CH_REVERSE);
    return (l.flags & CH_REVERSE) ? _tr("Reversed") : _tr("Normal");
}
}  // namespace

void PAGE_ReverseInit(int8_t) {
    STANDARD_Begin();
    STANDARD_Init(PAGE_GetName(PG_REVERSE), reverse_cb, nullptr);
}
