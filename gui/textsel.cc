// Text selectors: a value between a left and a right arrow that Left and Right step, faster while
// held, with an optional press function for Enter.
#include "display/lcd.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
constexpr int ARROW_ZONE = 4;  // columns of each arrow's touch zone

// Stepping by the arrows is enabled from the start; the press function has to be enabled
// separately by the callers.
void init_select(GuiTextSelect *select, int x, int y, int width, int height, int kind,
                 const ImageMap *image, GuiSelectCallback press_cb, GuiValueCallback value_cb,
                 GuiInputCallback input_cb, void *data) {
    // Rows of a scrollable container reuse their storage: nothing of an earlier object may stay.
    *select = GuiTextSelect{};
    select->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                   static_cast<uint16_t>(height)};
    select->type = OBJ_TEXTSELECT;
    select->flags = OBJF_SELECTABLE;
    select->image = image;
    select->kind = static_cast<uint8_t>(kind);
    select->value_callback = value_cb;
    select->press_callback = press_cb;
    select->input_callback = input_cb;
    select->cb_data = data;
    select->sel_flags = SELF_ENABLED;
    connect_object(select);
}

void plate(GuiTextSelect *select, int x, int y, int width, int height, const LabelDesc *desc,
           GuiSelectCallback press_cb, GuiValueCallback value_cb, GuiInputCallback input_cb,
           void *data) {
    init_select(select, x, y, width, height, TEXTSELECT_PLATE, nullptr, press_cb, value_cb,
                input_cb, data);
    // The order matters: enabling the press replaces the style in the copied descriptor, and a
    // plate without a size then loses its style whatever was set before.
    select->desc = *desc;
    if (press_cb) GUI_TextSelectEnablePress(select, 1);
    if (width == 0 || height == 0) select->desc.style = STYLE_NONE;
}

void image_form(GuiTextSelect *select, int x, int y, int kind, GuiSelectCallback press_cb,
                GuiValueCallback value_cb, GuiInputCallback input_cb, void *data) {
    // The size comes from the first image entry for each kind, widened by 8 columns, as many as
    // the two arrow touch zones take together.
    const ImageMap *image = &image_map[0];
    init_select(select, x, y, image->width + 8, image->height, kind, image, press_cb, value_cb,
                input_cb, data);
    select->desc = Display.label[LABEL_TEXTSEL];
    // A descriptor without a font borrows that of the default label.
    if (select->desc.font == 0) select->desc.font = Display.label[LABEL_DEFAULT].font;
    // Just the flag is set here, so the style from the display settings is kept.
    if (press_cb) select->sel_flags |= SELF_PRESS_ENABLED;
}
}  // namespace

GuiObject *GUI_CreateTextSelectPlate(GuiTextSelect *select, int x, int y, int width, int height,
                                     const LabelDesc *desc, GuiSelectCallback press_cb,
                                     GuiValueCallback value_cb, void *data) {
    plate(select, x, y, width, height, desc, press_cb, value_cb, nullptr, data);
    return select;
}

GuiObject *GUI_CreateTextSourcePlate(GuiTextSelect *select, int x, int y, int width, int height,
                                     const LabelDesc *desc, GuiSelectCallback press_cb,
                                     GuiValueCallback value_cb, GuiInputCallback input_cb,
                                     void *data) {
    plate(select, x, y, width, height, desc, press_cb, value_cb, input_cb, data);
    return select;
}

GuiObject *GUI_CreateTextSelect(GuiTextSelect *select, int x, int y, int kind,
                                GuiSelectCallback press_cb, GuiValueCallback value_cb, void *data) {
    image_form(select, x, y, kind, press_cb, value_cb, nullptr, data);
    return select;
}

GuiObject *GUI_CreateTextSource(GuiTextSelect *select, int x, int y, int kind,
                                GuiSelectCallback press_cb, GuiValueCallback value_cb,
                                GuiInputCallback input_cb, void *data) {
    image_form(select, x, y, kind, press_cb, value_cb, input_cb, data);
    return select;
}

void GUI_DrawTextSelect(GuiObject *obj) {
    auto *select = static_cast<GuiTextSelect *>(obj);
    // The value callback serves both for reading and for stepping: direction 0 asks for the text
    // alone, so it must not change the value then. It runs at each draw.
    const char *text =
        select->value_callback ? select->value_callback(obj, 0, select->cb_data) : "";
    const GuiBox &b = obj->box;
    GUI_DrawBackground(b.x, b.y, b.width, b.height);
    if (select->sel_flags & SELF_ENABLED) {
        // Each arrow is two short lines meeting at the middle row and takes 3 columns. That is why
        // the text starts at 3 and is 6 narrower than the box: 54 columns in a box of 60.
        int c = b.y + b.height / 2;
        auto line = [](int x0, int y0, int x1, int y1) {
            LCD_DrawLine(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                         static_cast<uint16_t>(x1), static_cast<uint16_t>(y1), 0xFFFF);
        };
        line(b.x, c, b.x + 2, c - 2);
        line(b.x, c, b.x + 2, c + 2);
        line(b.x + b.width - 3, c - 2, b.x + b.width - 1, c);
        line(b.x + b.width - 3, c + 2, b.x + b.width - 1, c);
    } else {
        // Without arrows, the style shows whether a press does anything. It is written into the
        // descriptor and so outlasts this draw.
        select->desc.style =
            (select->sel_flags & SELF_PRESS_ENABLED) ? STYLE_ROUNDBOX : STYLE_CENTER;
    }
    // A box too narrow for the arrows is sized to its text.
    int inner = b.width > 6 ? b.width - 6 : 0;
    GUI_DrawLabelHelper(b.x + 3, b.y, inner, b.height, text, &select->desc, obj == objSELECTED);
}

// Keys are turned into a touch at a matching point, so both ways of input share one set of rules.
// In a box 60 wide, Right lands on column 57, inside the right zone that starts at 56, Left on 1
// and Enter on 30. Other buttons return 0 as not handled.
int GUI_PressTextSelect(GuiObject *obj, int button, int long_press) {
    const GuiBox &b = obj->box;
    GuiPoint p;
    if (button == BUT_RIGHT) {
        p = {static_cast<uint16_t>(b.x + b.width - 3), static_cast<uint16_t>(b.y + 1)};
    } else if (button == BUT_LEFT) {
        p = {static_cast<uint16_t>(b.x + 1), static_cast<uint16_t>(b.y + 1)};
    } else if (button == BUT_ENTER) {
        p = {static_cast<uint16_t>(b.x + b.width / 2), static_cast<uint16_t>(b.y + 1)};
    } else {
        return 0;
    }
    return GUI_TouchTextSelect(obj, &p, long_press);
}

// A short press only records where it began, and the action follows on release. Holding an arrow
// steps by 2 on each long press call, straight away. The return value tells whether the input was
// used.
int GUI_TouchTextSelect(GuiObject *obj, const GuiPoint *coords, int press_type) {
    auto *select = static_cast<GuiTextSelect *>(obj);
    if (press_type == PRESS_RELEASE) {
        int8_t state = select->press_state;
        if (state == 0) return 0;
        // The state is cleared before the callbacks run, so they find the selector released; the
        // local copy still tells what was pressed.
        select->press_state = 0;
        _GUI_Redraw(obj);
        // Holding has already changed the value, so the release must not add a single step.
        if (static_cast<uint8_t>(state) & TEXTSEL_LONG_STEPPED) return 1;
        if (state == TEXTSEL_PRESS_LEFT || state == TEXTSEL_PRESS_RIGHT) {
            if (select->value_callback)
                select->value_callback(obj, state == TEXTSEL_PRESS_LEFT ? -1 : 1, select->cb_data);
        } else if (state == TEXTSEL_PRESS_MIDDLE && select->press_callback) {
            select->press_callback(obj, select->cb_data);
        }
        return 1;
    }
    const GuiBox &b = obj->box;
    const bool left = coords->x < b.x + ARROW_ZONE;
    // In a box narrower than 8 columns the zones overlap, and the left one wins.
    const bool right = !left && coords->x >= b.x + b.width - ARROW_ZONE;
    if ((select->sel_flags & SELF_ENABLED) && (left || right)) {
        if (press_type == 0) {
            // A press already under way keeps its direction until it is released.
            if (select->press_state == 0) {
                select->press_state = left ? TEXTSEL_PRESS_LEFT : TEXTSEL_PRESS_RIGHT;
                _GUI_Redraw(obj);
            }
        } else if (select->value_callback) {
            _GUI_Redraw(obj);
            select->value_callback(obj, left ? -2 : 2, select->cb_data);
            // The flag is added to the recorded direction and stays until the release, however
            // many long steps follow.
            select->press_state = static_cast<int8_t>(select->press_state | TEXTSEL_LONG_STEPPED);
        }
        return 1;
    }
    // A disabled selector gets here from its arrow zones too, so the whole box then acts as the
    // press area. Long presses in the middle are not used, but the release still runs the press
    // function if a short press was recorded first.
    if (press_type == 0 && select->press_state == 0 && select->press_callback &&
        (select->sel_flags & SELF_PRESS_ENABLED)) {
        _GUI_Redraw(obj);
        select->press_state = TEXTSEL_PRESS_MIDDLE;
        return 1;
    }
    return 0;
}

void GUI_TextSelectEnable(GuiTextSelect *select, int enable) {
    uint8_t flags = enable ? select->sel_flags | SELF_ENABLED
                           : select->sel_flags & static_cast<uint8_t>(~SELF_ENABLED);
    // Pages may call this repeatedly with the same state without causing a redraw.
    if (flags == select->sel_flags) return;
    select->sel_flags = flags;
    _GUI_Redraw(select);
}

// Gives the masked flag bit, to be tested for zero rather than compared with 1.
int GUI_IsTextSelectEnabled(GuiTextSelect *select) { return select->sel_flags & SELF_ENABLED; }

void GUI_TextSelectEnablePress(GuiTextSelect *select, int enable) {
    if (enable) {
        select->sel_flags |= SELF_PRESS_ENABLED;
    } else {
        select->sel_flags &= static_cast<uint8_t>(~SELF_PRESS_ENABLED);
    }
    // For a plate the style given at creation is replaced, and disabling sets STYLE_CENTER rather
    // than bringing it back.
    if (select->kind == TEXTSELECT_PLATE) {
        select->desc.style = enable ? STYLE_ROUNDBOX : STYLE_CENTER;
    }
    // The image form's picture entries are empty on this display: nothing changes to redraw.
}
