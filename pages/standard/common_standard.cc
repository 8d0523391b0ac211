// What the standard-mode pages share: the function lines of a channel, channel and mode names,
// the graph function, the per-channel list, and the "Invalid model ini!" screen.
#include <cstring>

#include "config/language.h"
#include "core/curves.h"
#include "core/mixer.h"
#include "display/lcd.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "pages/standard/standard.h"
#include "protocol/protocol.h"

namespace {
// These helpers give the standard-mode pages a common start, a common error screen and common
// access to the model's mixer lines. A page calls STANDARD_Begin first; one that shows a plain
// channel list then calls STANDARD_Init with its two callbacks, which row_cb attaches to every row
// it builds. Pages that edit mixers fetch pointers with STDMIX_GetMixers and draw curves through
// STDMIX_EvalMixerCb.
constexpr int MAX_ROWS_SHOWN = 8;

struct ListObjs {
    GuiScrollable scrollable;
    GuiLabel name[MAX_ROWS_SHOWN];
    GuiTextSelect value[MAX_ROWS_SHOWN];
    // The channel number behind each visible row; the row's controls keep pointers to these
    // entries.
    uint8_t channel[MAX_ROWS_SHOWN];
    GuiValueCallback value_cb;
    GuiSelectCallback press_cb;
};

struct InvalidObjs {
    GuiLabel text;
};

int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    ListObjs *o = PAGE_Objs<ListObjs>();
    // Scrolling gives a screen row another channel, so the number is stored before the controls
    // that read it are created.
    o->channel[relrow] = static_cast<uint8_t>(absrow);
    int h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->name[relrow], 0, y, 0, h, &Display.label[LABEL_DEFAULT],
                       STDMIX_channelname_cb, nullptr, &o->channel[relrow]);
    GUI_CreateTextSelectPlate(&o->value[relrow], 60, y, 59, h, &Display.label[LABEL_DEFAULT],
                              o->press_cb, o->value_cb, &o->channel[relrow]);
    return 1;
}

GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    // Only the value can be selected, not the name beside it.
    return &PAGE_Objs<ListObjs>()->value[relrow];
}
}  // namespace

// The results point into Model.mixers, so they must be fetched again after the mixers are
// rewritten. The search ends at the first line without a source. Matches past max are not counted,
// so a result equal to max can mean that there are more; unused entries are null.
int STDMIX_GetMixers(Mixer **out, unsigned channel, int max) {
    int n = 0;
    for (Mixer &m : Model.mixers) {
        if (m.src == SOURCE_NONE) break;
        if (m.dest == channel && n < max) out[n++] = &m;
    }
    for (int i = n; i < max; i++) out[i] = nullptr;
    return n;
}

const char *STDMIX_channelname_cb(GuiObject *, const void *data) {
    // Eight buffers are used in turn, so a returned name is overwritten by the eighth call after
    // it.
    static char names[MAX_ROWS_SHOWN][SOURCE_NAME_SIZE];
    static unsigned next;
    char *buf = names[next++ % MAX_ROWS_SHOWN];
    unsigned ch = *static_cast<const uint8_t *>(data);
    const uint8_t *map = PROTOCOL_ChannelMap(Model.protocol);
    char abbrev[SOURCE_NAME_SIZE];
    if (ch < 5 && map) {
        tfp_snprintf(buf, SOURCE_NAME_SIZE, "%d-%s", ch + 1,
                     INPUT_SourceNameAbbrevSwitch(abbrev, map[ch]));
    } else if (ch == 5) {
        tfp_snprintf(buf, SOURCE_NAME_SIZE, "%d-%s", ch + 1, _tr("PIT"));
    } else {
        tfp_snprintf(buf, SOURCE_NAME_SIZE, "%d-%s%d", ch + 1, _tr("AUX"), ch + 1 - 5);
    }
    return buf;
}

const char *STDMIX_ModeName(int position) {
    switch (position) {
        case 0: return _tr("Normal");
        case 1: return _tr("Idle Up 1");
        case 2: return _tr("Idle Up 2");
        // Position 3 stands for the hold on the curves page.
        default: return _tr("Thr hold");
    }
}

// The buffer must have room for SOURCE_NAME_SIZE characters; a longer title is cut.
const char *STDMIX_TitleString(char *buffer, const char *page, unsigned sw) {
    char name[SOURCE_NAME_SIZE];
    tfp_snprintf(buffer, SOURCE_NAME_SIZE, "%s - %s", page, INPUT_SourceNameAbbrevSwitch(name, sw));
    return buffer;
}

int32_t STDMIX_EvalMixerCb(int32_t x, const Mixer *line, int32_t max, int32_t min) {
    // The scale is a percentage and the offset is in hundredths of full travel: a curve value of
    // 5000 with scale 50 and offset 10 gives 2500 + 1000 = 3500, then limited to min and max.
    int32_t v = CURVE_Evaluate(x, &line->curve) * line->scalar / 100 + line->offset * 100;
    return v > max ? max : v < min ? min : v;
}

void STANDARD_Begin() {
    PAGE_SetModal(0);
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    PAGE_RemoveAllObjects();
}

void STANDARD_ShowInvalid() {
    PAGE_RemoveAllObjects();
    InvalidObjs *o = PAGE_NewObjs<InvalidObjs>();
    GUI_CreateLabelBox(&o->text, 0, 0, LCD_WIDTH, LCD_HEIGHT, &Display.label[LABEL_DEFAULT],
                       nullptr, nullptr, _tr("Invalid model ini!"));
}

void STANDARD_Init(const char *title, GuiValueCallback value_cb, GuiSelectCallback press_cb) {
    ListObjs *o = PAGE_NewObjs<ListObjs>();
    // row_cb reads both callbacks from the page objects, so they are stored before the scrollable
    // is created.
    o->value_cb = value_cb;
    o->press_cb = press_cb;
    PAGE_ShowHeader(title);
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, Model.num_channels, row_cb, getobj_cb, nullptr,
                         nullptr);
}
