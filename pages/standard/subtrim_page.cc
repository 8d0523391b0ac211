// Subtrim: per channel -50.0 .. 50.0 %, in tenths.
#include "core/inputs.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// Each channel's selector steps the subtrim held in the model, by 1 or 10 tenths, and the sign is
// printed apart from the digits so that -5 reads as -0.5 and doesn't lose its minus.
const char *subtrim_cb(GuiObject *, int dir, void *data) {
    static char text[SOURCE_NAME_SIZE];
    Limit &l = Model.limits[*static_cast<uint8_t *>(data)];
    int ch = 0;
    int v = GUI_TextSelectEdit(l.subtrim, -500, 500, dir, 1, 10, &ch);
    if (ch) l.subtrim = static_cast<int16_t>(v);
    int a = v < 0 ? -v : v;
    tfp_snprintf(text, sizeof text, "%s%d.%d", v < 0 ? "-" : "", a / 10, a % 10);
    return text;
}
}  // namespace

void PAGE_SubtrimInit(int8_t) {
    STANDARD_Begin();
    STANDARD_Init(PAGE_GetName(PG_SUBTRIM), subtrim_cb, nullptr);
}
