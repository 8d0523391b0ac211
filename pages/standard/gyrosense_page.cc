// Gyro sensitivity: which output carries the gyro (GEAR or AUX2) and its gain for each position
// of the gyro switch, stored as the line's scale 2 x value - 100.
#include <cstring>

#include "config/language.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "core/mixer_standard.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"

namespace {
// Edits the scale of each mixer line on the gyro's channel and can move those lines between the
// gear and aux2 outputs. The init looks for the channel in use, and build() then fetches its
// lines, checks them against the switch and creates one channel row followed by one row per line.
// Moving the gyro rewrites the mixers and calls build() again, because both the line pointers and
// the page objects are then out of date.
struct GyroObjs {
    GuiLabel caption[1 + STD_MAX_LINES];
    GuiTextSelect value[1 + STD_MAX_LINES];
    uint8_t row[STD_MAX_LINES];
};

struct GyroState {
    uint8_t channel;  // gear or aux2
    // Pointers into Model.mixers, fetched anew by each build().
    Mixer *lines[STD_MAX_LINES];
    int count;
    char text[SOURCE_NAME_SIZE];
};

GyroState *st() { return PAGE_State<GyroState>(); }

void build();

const char *channel_cb(GuiObject *, int dir, void *) {
    GyroState *s = st();
    unsigned gear = mapped_std_channels.gear, aux2 = mapped_std_channels.aux2;
    int ch = 0;
    int on_aux2 = GUI_TextSelectHelper(s->channel == aux2, 0, 1, dir, 1, 1, &ch);
    if (ch && s->count > 0) {
        unsigned to = on_aux2 ? aux2 : gear, from = s->channel;
        // The lines are copied with their new destination before the templates and mixers are set,
        // as s->lines points into the model's own list.
        Mixer lines[STD_MAX_LINES];
        for (int i = 0; i < s->count; i++) {
            lines[i] = *s->lines[i];
            lines[i].dest = static_cast<uint8_t>(to);
        }
        MIXER_SetTemplate(to, MIXERTEMPLATE_EXPO_DR);
        MIXER_SetTemplate(from, MIXERTEMPLATE_NONE);
        MIXER_SetMixers(lines, s->count);
        s->channel = static_cast<uint8_t>(to);
        // Replaces the control this callback belongs to; the text below is made from the page
        // state, which remains.
        build();
    }
    tfp_snprintf(s->text, sizeof s->text, s->channel == aux2 ? "%s/%s7" : "%s/%s5",
                 s->channel == aux2 ? _tr("AUX2") : _tr("GEAR"), _tr("Ch"));
    return s->text;
}

const char *value_cb(GuiObject *, int dir, void *data) {
    GyroState *s = st();
    Mixer *m = s->lines[*static_cast<uint8_t *>(data)];
    int ch = 0;
    // The scale -100 to 100 is shown as 0 to 100%: a scale of 50 gives (50 + 100) / 2 = 75, and 75
    // is stored as 2 * 75 - 100 = 50. An odd scale such as 51 also shows 75 and is kept until the
    // value is edited.
    int v = GUI_TextSelectEdit((m->scalar + 100) / 2, 0, 100, dir, 1, 5, &ch);
    if (ch) m->scalar = static_cast<int8_t>(2 * v - 100);
    tfp_snprintf(s->text, sizeof s->text, "%d%%", v);
    return s->text;
}

const char *caption_cb(GuiObject *, const void *data) {
    static char text[SOURCE_NAME_SIZE];
    // The channel row passes no data; the others pass their index, so their numbers start at 0.
    if (!data) return _tr("Channel");
    tfp_snprintf(text, sizeof text, "%s %d", _tr("Value"), *static_cast<const uint8_t *>(data));
    return text;
}

void build() {
    GyroState *s = st();
    PAGE_RemoveAllObjects();
    GyroObjs *o = PAGE_NewObjs<GyroObjs>();
    s->count = STDMIX_GetMixers(s->lines, s->channel, STD_MAX_LINES);
    // There must be one line per switch position, or nothing can be edited here.
    if (s->count == 0 ||
        s->count != INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_GYROSENSE])) {
        STANDARD_ShowInvalid();
        return;
    }
    PAGE_ShowHeader(PAGE_GetName(PG_GYROSENSE));
    int top = Display.metrics.header_height;
    int h = Display.metrics.line_height;
    int sp = Display.metrics.line_space;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->caption[0], 0, top, 0, h, desc, caption_cb, nullptr, nullptr);
    GUI_CreateTextSelectPlate(&o->value[0], 60, top, 63, h, desc, nullptr, channel_cb, nullptr);
    // Entry 0 of the controls is the channel row, so line i uses entry i + 1.
    for (int i = 0; i < s->count; i++) {
        o->row[i] = static_cast<uint8_t>(i);
        GUI_CreateLabelBox(&o->caption[i + 1], 0, top + (i + 1) * sp, 0, h, desc, caption_cb,
                           nullptr, &o->row[i]);
        GUI_CreateTextSelectPlate(&o->value[i + 1], 60, top + (i + 1) * sp, 63, h, desc, nullptr,
                                  value_cb, &o->row[i]);
    }
    GUI_SetSelected(&o->value[0]);
}
}  // namespace

void PAGE_GyroSenseInit(int8_t) {
    STANDARD_Begin();
    GyroState *s = PAGE_NewState<GyroState>();
    Mixer *probe[1];
    // One match is enough to choose aux2. Otherwise gear is taken even if it has no lines, and
    // build() then shows the invalid-model screen.
    s->channel = STDMIX_GetMixers(probe, mapped_std_channels.aux2, 1) ? mapped_std_channels.aux2
                                                                      : mapped_std_channels.gear;
    build();
}
