// Swash: the swash type and the three mixes; a negative mix is stored as its size with the
// axis's inversion bit.
#include "config/language.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// The selector callbacks write a change straight to the model and return the text to show. A
// change of type goes through redraw, which enables or disables the three mix selectors and
// refreshes them. A mix selector finds its row of the axis table through an index byte kept with
// the page objects, so that byte has to live as long as the selector.
struct SwashObjs {
    GuiLabel caption[4];
    GuiTextSelect value[4];
    uint8_t axis[3];
};

// Rows 1..3: elevator, aileron, collective; their mix index and inversion bit.
struct Axis {
    const char *caption;
    // Index into Model.swashmix; the rows don't follow the storage order, since elevator is 1 and
    // aileron is 0.
    uint8_t mix;
    uint8_t invert;
};
constexpr Axis axes[3] = {{"ELE Mix", 1, SWASH_INV_ELEVATOR},
                          {"AIL Mix", 0, SWASH_INV_AILERON},
                          {"PIT Mix", 2, SWASH_INV_COLLECTIVE}};

void redraw() {
    SwashObjs *o = PAGE_Objs<SwashObjs>();
    // Starts at 1 because value[0] is the type selector, which stays usable when there is no
    // swash.
    for (int i = 1; i < 4; i++) {
        GUI_TextSelectEnable(&o->value[i], Model.swash_type != SWASH_TYPE_NONE);
        GUI_Redraw(&o->value[i]);
    }
}

const char *type_cb(GuiObject *, int dir, void *) {
    static char text[SOURCE_NAME_SIZE];
    int ch = 0;
    int t = GUI_TextSelectEdit(Model.swash_type, 0, SWASH_TYPE_LAST - 1, dir, 1, 1, &ch);
    if (ch) {
        Model.swash_type = static_cast<SwashType>(t);
        redraw();
    }
    // Indexed by swash type, so the order must match the enum; the second entry gives "3Servo 120"
    // in English.
    static constexpr const char *formats[SWASH_TYPE_LAST] = {"1%s", "3%s 120", "3%s 120x",
                                                             "3%s 140", "3%s 90"};
    tfp_snprintf(text, sizeof text, formats[t], _tr("Servo"));
    return text;
}

const char *mix_cb(GuiObject *, int dir, void *data) {
    static char text[SOURCE_NAME_SIZE];
    const Axis &a = axes[*static_cast<uint8_t *>(data)];
    // Returning before the edit keeps steps from changing a mix that isn't in use.
    if (Model.swash_type == SWASH_TYPE_NONE) return _tr("None");
    int v = Model.swashmix[a.mix];
    // Size and sign are joined for the edit and split again after it: 40 with the bit set edits as
    // -40, and one step up stores 39 with the bit kept. Reaching 0 clears the bit.
    if (Model.swash_invert & a.invert) v = -v;
    int ch = 0;
    v = GUI_TextSelectEdit(v, -100, 100, dir, 1, 5, &ch);
    if (ch) {
        Model.swashmix[a.mix] = static_cast<uint8_t>(v < 0 ? -v : v);
        Model.swash_invert = static_cast<uint8_t>(v < 0 ? Model.swash_invert | a.invert
                                                        : Model.swash_invert & ~a.invert);
    }
    tfp_snprintf(text, sizeof text, "%d", v);
    return text;
}

const char *text_cb(GuiObject *, const void *data) { return _tr(static_cast<const char *>(data)); }
}  // namespace

void PAGE_SwashInit(int8_t) {
    STANDARD_Begin();
    SwashObjs *o = PAGE_NewObjs<SwashObjs>();
    PAGE_ShowHeader(PAGE_GetName(PG_SWASH));
    int top = Display.metrics.header_height;
    int h = Display.metrics.line_height;
    int sp = Display.metrics.line_space;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->caption[0], 0, top, 0, h, desc, text_cb, nullptr, "SwashType");
    GUI_CreateTextSelectPlate(&o->value[0], 60, top, 63, h, desc, nullptr, type_cb, nullptr);
    for (int i = 0; i < 3; i++) {
        // The callback gets the address of this byte, because the loop variable is gone when the
        // selector is used.
        o->axis[i] = static_cast<uint8_t>(i);
        int y = top + (i + 1) * sp;
        GUI_CreateLabelBox(&o->caption[i + 1], 0, y, 0, h, desc, text_cb, nullptr, axes[i].caption);
        GUI_CreateTextSelectPlate(&o->value[i + 1], 60, y, 63, h, desc, nullptr, mix_cb,
                                  &o->axis[i]);
    }
    // Has to follow the creation of the selectors, whose enabled state it sets from the stored
    // type.
    redraw();
}
