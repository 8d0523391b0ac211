// The telemetry monitor: the received values of the protocol's telemetry kind on a first
// screen, and the GPS values on a second; stale values and sounding alarms stand out.
#include <cstring>

#include "config/language.h"
#include "core/buttons.h"
#include "core/misc.h"
#include "core/telemetry.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
// A cell of a layout list: row and kind, x, width (0: as wide as the text), id.
struct Cell {
    // The low four bits are the row and the high four the kind: 0x91 is a CELL_VALUE_1 in row 1. A
    // list can therefore address rows 0 to 15.
    uint8_t row_kind;
    uint8_t x;
    uint8_t width;
    // Its meaning depends on the kind: a telemetry value for values and captions, a code of
    // heading_text for headings, the printed number for number cells. 0 ends a list, so no real
    // cell may use it.
    uint8_t id;
};

// The low four bits must stay clear, as the row is put there. Bit 0x80 is set in the value kinds
// and in no other, which is what is_value tests.
enum CellKind : uint8_t {
    CELL_NUMBER = 0x10,
    CELL_HEADING = 0x20,
    CELL_CAPTION = 0x30,
    CELL_CAPTION_LOW = 0x40,
    CELL_VALUE = 0x80,
    CELL_VALUE_1 = 0x90,
    CELL_VALUE_3 = 0xA0,
};

// A heading code whose text depends on the current screen, so the same entry can serve both
// screens.
constexpr uint8_t ARROW = 255;

struct Screen {
    const Cell *header;
    const Cell *rows;
    uint8_t num_rows;
    // Multiplies the line spacing to give the height of a scrolling row.
    uint8_t lines_per_row;
};

constexpr Cell qaro_header_basic[] = {
    {CELL_HEADING, 8, 35, 1},
    {CELL_HEADING, 48, 35, 2},
    {CELL_HEADING, 87, 35, 3},
    {CELL_HEADING, 117, 10, ARROW},
    {0, 0, 0, 0},
};
// The columns stand under the headings at x 8, 48 and 87. Not all are filled to the bottom: the
// second ends after three rows and the third after two.
constexpr Cell qaro_layout_basic[] = {
    {CELL_NUMBER | 0, 0, 8, 1},  {CELL_VALUE | 0, 8, 35, 4},
    {CELL_VALUE | 0, 48, 35, 1}, {CELL_VALUE | 0, 87, 35, 8},
    {CELL_NUMBER | 1, 0, 8, 2},  {CELL_VALUE | 1, 8, 35, 5},
    {CELL_VALUE | 1, 48, 35, 2}, {CELL_VALUE | 1, 87, 35, 9},
    {CELL_NUMBER | 2, 0, 8, 3},  {CELL_VALUE | 2, 8, 35, 6},
    {CELL_VALUE | 2, 48, 35, 3}, {CELL_NUMBER | 3, 0, 8, 4},
    {CELL_VALUE | 3, 8, 35, 7},  {0, 0, 0, 0},
};
constexpr Cell dsm_header_basic[] = {
    {CELL_HEADING, 90, 35, 13},
    {CELL_HEADING, 117, 10, ARROW},
    {0, 0, 0, 0},
};
// These rows carry their own headings beside the values, so the header needs no column titles.
constexpr Cell dsm_layout_basic[] = {
    {CELL_HEADING | 0, 0, 8, 5},   {CELL_VALUE | 0, 7, 35, 1},    {CELL_HEADING | 0, 43, 8, 6},
    {CELL_VALUE | 0, 50, 35, 2},   {CELL_HEADING | 0, 86, 8, 9},  {CELL_VALUE | 0, 93, 35, 5},
    {CELL_HEADING | 1, 0, 8, 7},   {CELL_VALUE | 1, 7, 35, 3},    {CELL_HEADING | 1, 43, 8, 8},
    {CELL_VALUE | 1, 50, 35, 4},   {CELL_HEADING | 1, 86, 8, 10}, {CELL_VALUE | 1, 93, 35, 6},
    {CELL_HEADING | 2, 0, 25, 1},  {CELL_VALUE | 2, 25, 35, 10},  {CELL_HEADING | 2, 61, 25, 11},
    {CELL_VALUE | 2, 86, 35, 7},   {CELL_HEADING | 3, 0, 25, 12}, {CELL_VALUE | 3, 25, 35, 8},
    {CELL_HEADING | 3, 61, 25, 3}, {CELL_VALUE | 3, 86, 35, 9},   {0, 0, 0, 0},
};
constexpr Cell frsky_header_basic[] = {
    {CELL_HEADING, 8, 35, 15},
    {CELL_HEADING, 48, 35, 12},
    {CELL_HEADING, 87, 35, 14},
    {CELL_HEADING, 117, 10, ARROW},
    {0, 0, 0, 0},
};
constexpr Cell frsky_layout_basic[] = {
    {CELL_NUMBER | 0, 0, 8, 1},   {CELL_VALUE | 0, 8, 35, 1},
    {CELL_VALUE | 0, 48, 35, 2},  {CELL_VALUE | 0, 86, 35, 13},
    {CELL_NUMBER | 1, 0, 8, 2},   {CELL_VALUE | 1, 8, 35, 8},
    {CELL_VALUE | 1, 48, 35, 3},  {CELL_VALUE | 1, 86, 35, 14},
    {CELL_NUMBER | 2, 0, 8, 3},   {CELL_VALUE | 2, 8, 35, 9},
    {CELL_VALUE | 2, 48, 35, 4},  {CELL_VALUE | 2, 86, 35, 15},
    {CELL_NUMBER | 3, 0, 8, 4},   {CELL_VALUE | 3, 8, 35, 10},
    {CELL_VALUE | 3, 48, 35, 11}, {CELL_VALUE | 3, 86, 35, 16},
    {CELL_NUMBER | 4, 0, 8, 5},   {CELL_VALUE | 4, 8, 35, 19},
    {CELL_VALUE | 4, 48, 35, 12}, {CELL_VALUE | 4, 86, 35, 17},
    {CELL_NUMBER | 5, 0, 8, 6},   {CELL_VALUE | 5, 8, 35, 21},
    {CELL_VALUE | 5, 48, 35, 7},  {CELL_VALUE | 5, 86, 35, 18},
    {CELL_NUMBER | 6, 0, 8, 7},   {CELL_VALUE | 6, 8, 35, 22},
    {CELL_VALUE | 6, 48, 35, 20}, {CELL_VALUE | 6, 86, 35, 23},
    {CELL_NUMBER | 7, 0, 8, 8},   {CELL_VALUE | 7, 8, 35, 5},
    {CELL_VALUE | 7, 48, 35, 6},  {0, 0, 0, 0},
};
constexpr Cell qaro_header_gps[] = {
    {CELL_HEADING, 90, 35, 4},
    {CELL_HEADING, 117, 10, ARROW},
    {0, 0, 0, 0},
};
// A row is four lines high and holds two pairs, each a caption with its value on the line below.
// The last row has one pair.
constexpr Cell qaro_layout_gps[] = {
    {CELL_CAPTION | 0, 0, 0, 59},
    {CELL_VALUE_1 | 0, 0, 121, 59},
    {CELL_CAPTION_LOW | 0, 0, 0, 60},
    {CELL_VALUE_3 | 0, 0, 121, 60},
    {CELL_CAPTION | 1, 0, 0, 61},
    {CELL_VALUE_1 | 1, 0, 121, 61},
    {CELL_CAPTION_LOW | 1, 0, 0, 62},
    {CELL_VALUE_3 | 1, 0, 121, 62},
    {CELL_CAPTION | 2, 0, 0, 63},
    {CELL_VALUE_1 | 2, 0, 121, 63},
    {0, 0, 0, 0},
};

// Indexed by current_page, so 0 is the basic screen and 1 the GPS screen, which the three kinds
// share.
constexpr Screen qaro_page[2] = {{qaro_header_basic, qaro_layout_basic, 4, 1},
                                 {qaro_header_gps, qaro_layout_gps, 3, 4}};
constexpr Screen dsm_page[2] = {{dsm_header_basic, dsm_layout_basic, 4, 1},
                                {qaro_header_gps, qaro_layout_gps, 3, 4}};
constexpr Screen frsky_page[2] = {{frsky_header_basic, frsky_layout_basic, 8, 1},
                                  {qaro_header_gps, qaro_layout_gps, 3, 4}};

// The longest header lists have four cells before the end mark; a fifth would not be created.
constexpr int MAX_HEADER_CELLS = 4;
// Taken from the longest list, 32 entries with its end mark. Labels and texts are indexed by
// position in the list, so a longer list elsewhere must raise this.
constexpr int MAX_CELLS = sizeof frsky_layout_basic / sizeof(Cell);
constexpr int CELL_TEXT_SIZE = TELEM_STR_SIZE;

unsigned row_of(const Cell &c) { return c.row_kind & 0x0F; }
unsigned kind_of(const Cell &c) { return c.row_kind & 0xF0; }
bool is_value(const Cell &c) { return c.row_kind & 0x80; }

struct TelemtestObjs {
    GuiScrollable scrollable;
    GuiLabel message;
    GuiLabel header[MAX_HEADER_CELLS];
    GuiLabel cell[MAX_CELLS];  // by position in the row list
};

struct TelemtestState {
    const Screen *screen;
    // The readings at the last event, kept to find out which values have changed since.
    TelemetryRecord previous;
    LabelDesc value_desc;
    char message[64];
    char text[MAX_CELLS][CELL_TEXT_SIZE];
};

// Kept outside the page state so that it survives a rebuild of the page and the user returns to
// the same screen.
uint8_t current_page;  // 0 the first screen, 1 GPS, 2 telemetry unavailable
uint32_t count;

TelemtestObjs *objs() { return PAGE_Objs<TelemtestObjs>(); }
TelemtestState *state() { return PAGE_State<TelemtestState>(); }

const char *heading_text(unsigned code) {
    switch (code) {
        case 1: return _tr("Temp");
        case 2: return _tr("Volt");
        case 3: return _tr("RPM");
        case 4: return _tr("GPS");
        case 5: return "A";
        case 6: return "B";
        case 7: return "L";
        case 8: return "R";
        case 9: return "F";
        case 10: return "H";
        case 11: return "RxV";
        case 12: return "Bat";
        case 13: return "DSM";
        case 14: return "Cells";
        case 15: return "Misc";
        // Points towards the other screen: left on the GPS screen, right on the first.
        case ARROW: return current_page == 1 ? "<-" : "->";
        default: return "";
    }
}

const char *header_cb(GuiObject *, const void *data) {
    return heading_text(static_cast<const Cell *>(data)->id);
}

// Cells are bound to their entry of the row list; the text goes to the entry's buffer.
const char *cell_cb(GuiObject *, const void *data) {
    TelemtestState *st = state();
    const Cell &c = *static_cast<const Cell *>(data);
    // The distance from the start of the list is the cell's index. This holds because row_cb binds
    // cells from the list of the current screen, so the screen must not be switched without
    // rebuilding the labels.
    char *text = st->text[&c - st->screen->rows];
    switch (kind_of(c)) {
        case CELL_NUMBER: tfp_snprintf(text, CELL_TEXT_SIZE, "%d", c.id); break;
        case CELL_HEADING: strlcpy(text, heading_text(c.id), CELL_TEXT_SIZE); break;
        case CELL_CAPTION:
        case CELL_CAPTION_LOW: {
            // A local buffer is enough, because the name is copied into the cell's text before it
            // goes away.
            char name[TELEM_NAME_SIZE];
            tfp_snprintf(text, CELL_TEXT_SIZE, "%s:", TELEMETRY_ShortName(name, c.id));
            break;
        }
        default: TELEMETRY_GetValueStr(text, c.id); break;
    }
    return text;
}

int line_offset(unsigned kind) {
    switch (kind) {
        case CELL_CAPTION_LOW: return 2;
        case CELL_VALUE_1: return 1;
        case CELL_VALUE_3: return 3;
        default: return 0;
    }
}

const LabelDesc *desc_of(const Cell &c) {
    switch (kind_of(c)) {
        case CELL_NUMBER: return &Display.label[LABEL_TINY];
        case CELL_HEADING:
        case CELL_CAPTION:
        case CELL_CAPTION_LOW: return &Display.label[LABEL_DEFAULT];
        default: return &state()->value_desc;
    }
}

int row_cb(int absrow, int, int y, void *) {
    TelemtestState *st = state();
    TelemtestObjs *o = objs();
    const int lh = Display.metrics.line_height;
    // Searches the whole list for the cells of this row, so they needn't be sorted. The label
    // takes the cell's position in the list, and PAGE_TelemtestEvent finds it again by that same
    // index.
    for (int i = 0; st->screen->rows[i].id; i++) {
        const Cell &c = st->screen->rows[i];
        if (row_of(c) != static_cast<unsigned>(absrow)) continue;
        GUI_CreateLabelBox(&o->cell[i], c.x, y + line_offset(kind_of(c)) * lh, c.width, lh,
                           desc_of(c), cell_cb, nullptr, &c);
    }
    // Nothing in a row can be selected, which is why the scrollable is created without an object
    // callback.
    return 0;
}

// A value as the record holds it; what matters is only whether it changed.
int32_t reading(const TelemetryRecord &t, unsigned n) {
    switch (n) {
        case TLM_GPS_LATITUDE: return t.gps.latitude;
        case TLM_GPS_LONGITUDE: return t.gps.longitude;
        case TLM_GPS_ALTITUDE: return t.gps.altitude;
        case TLM_GPS_SPEED: return t.gps.velocity;
        case TLM_GPS_TIME: return static_cast<int32_t>(t.gps.time);
        case TLM_GPS_HEADING: return t.gps.heading;
        case TLM_GPS_SATCOUNT: return t.gps.satcount;
        // The bound keeps the array access in range; a number beyond it reads as 0 in both records
        // and so never counts as changed.
        default: return n <= TELEM_NUM_VALUES ? t.value[n] : 0;
    }
}

void show_screen(uint8_t page) {
    // Has to be set first, since the init function picks the screen from it and then builds the
    // page afresh.
    current_page = page;
    PAGE_TelemtestInit(0);
}

unsigned action_cb(uint32_t buttons, unsigned flags, void *) {
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_UP))) {
        BUTTON_InterruptLongPress();
        TELEMETRY_ResetValues();
    }
    // Lets a plain press through. Long presses and releases end here, so holding a button can't
    // change the screen or leave the page.
    if (!(flags & BUTTON_PRESS) || (flags & (BUTTON_RELEASE | BUTTON_LONGPRESS))) return 1;
    // ENT and Exit both silence the alarm; Exit then goes on to leave the page.
    if (buttons & (CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT))) TELEMETRY_MuteAlarm();
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        labelDesc.font = Display.label[LABEL_DEFAULT].font;
        PAGE_ChangeByID(PG_MENU, -1);
        return 1;
    }
    // With the message on display there are no screens to switch between, but muting and leaving
    // above still work.
    if (current_page == 2) return 0;
    if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
        // On the GPS screen the button is consumed without effect, so the screens don't wrap
        // round.
        if (current_page == 0) show_screen(1);
        return 1;
    }
    if (buttons & CHAN_ButtonMask(BUT_LEFT)) {
        if (current_page == 1) show_screen(0);
        return 1;
    }
    return 0;
}
}  // namespace

void PAGE_TelemtestInit(int8_t) {
    PAGE_SetModal(0);
    PAGE_SetActionCB(action_cb);
    // The state must exist before the check below, because the message is written into it.
    TelemtestState *st = PAGE_NewState<TelemtestState>();
    if (!PAGE_TelemStateCheck(st->message, sizeof st->message)) {
        // Tells PAGE_TelemtestEvent to do nothing, as no screen has been chosen and no cells
        // exist.
        current_page = 2;
        PAGE_RemoveAllObjects();
        TelemtestObjs *o = PAGE_NewObjs<TelemtestObjs>();
        GUI_CreateLabelBox(&o->message, 20, 10, 0, 0, &Display.label[LABEL_DEFAULT], nullptr,
                           nullptr, st->message);
        return;
    }
    // A visit without telemetry leaves 2 here, which would be outside the two-entry screen tables.
    if (current_page > 1) current_page = 0;
    switch (TELEMETRY_Type()) {
        case TLM_KIND_DSM: st->screen = &dsm_page[current_page]; break;
        case TLM_KIND_FRSKY: st->screen = &frsky_page[current_page]; break;
        default: st->screen = &qaro_page[current_page]; break;
    }
    PAGE_RemoveAllObjects();
    TelemtestObjs *o = PAGE_NewObjs<TelemtestObjs>();
    // The Qaro and FrSky headings span the header, so the title is left empty there. The DSM and
    // GPS headings begin at x 90 and leave room for it.
    const bool cells_fill_header = current_page == 0 && TELEMETRY_Type() != TLM_KIND_DSM;
    PAGE_ShowHeader(cells_fill_header ? "" : _tr("Telemetry monitor"));
    // Filled before the scrollable is created, since desc_of hands its address to the value
    // labels.
    st->value_desc = LabelDesc{};
    st->value_desc.font = Display.label[LABEL_TINY].font;
    st->value_desc.style = STYLE_SQUAREBOX;
    st->value_desc.font_color = 0xFFFF;
    st->value_desc.fill_color = 0;
    const int top = Display.metrics.header_height;
    LabelDesc &def = Display.label[LABEL_DEFAULT];
    // The reference below changes the shared display table itself, so the old style is kept and
    // put back once the labels exist; otherwise other pages would inherit the change.
    const LabelStyle old_style = def.style;
    def.style = STYLE_CENTER;
    for (int i = 0; i < MAX_HEADER_CELLS && st->screen->header[i].id; i++) {
        const Cell &c = st->screen->header[i];
        GUI_CreateLabelBox(&o->header[i], c.x, 0, c.width, top,
                           c.id == ARROW ? &Display.label[LABEL_NARROW] : &def, header_cb, nullptr,
                           &c);
    }
    // Row headings and captions take this same descriptor through desc_of, so they are aligned
    // right while the column headings were centred.
    def.style = STYLE_RIGHT;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         st->screen->lines_per_row * Display.metrics.line_space,
                         st->screen->num_rows, row_cb, nullptr, nullptr, nullptr);
    def.style = old_style;
    // Gives the first event something to compare with, so that values unchanged since the page was
    // built aren't redrawn.
    std::memcpy(&st->previous, &Telemetry, sizeof st->previous);
}

void PAGE_TelemtestEvent() {
    if (current_page == 2) return;
    count++;
    // True on one event in four, which makes a sounding alarm flash.
    const bool blink = count % 4 == 0;
    TelemtestState *st = state();
    TelemtestObjs *o = objs();
    TelemetryRecord now;
    // One copy serves the whole pass, so what is compared here is also what is remembered, even if
    // telemetry is updated in between.
    std::memcpy(&now, &Telemetry, sizeof now);
    const unsigned top = GUI_ScrollableCurrentRow(&o->scrollable);
    const unsigned shown = GUI_ScrollableVisibleRows(&o->scrollable);
    for (int i = 0; st->screen->rows[i].id; i++) {
        const Cell &c = st->screen->rows[i];
        // Passes over fixed texts and rows outside the view. With row 2 at the top and four rows
        // visible, rows 2 to 5 are handled.
        if (!is_value(c) || row_of(c) < top || row_of(c) >= top + shown) continue;
        GuiLabel *cell = &o->cell[i];
        const bool alarm = TELEMETRY_HasAlarm(c.id) && blink;
        // A stale value has the negative box on every event, while an alarm on a fresh value has
        // it on the blink events and the normal box in between.
        if (alarm || !TELEMETRY_IsUpdated(c.id)) {
            GUI_SetLabelDesc(cell, &Display.label[LABEL_NORMALBOXNEG]);
        } else {
            GUI_SetLabelDesc(cell, &Display.label[LABEL_NORMALBOX]);
            // A fresh value is redrawn only when its reading differs from the last event, which
            // spares needless drawing.
            if (reading(now, c.id) != reading(st->previous, c.id)) GUI_Redraw(cell);
        }
    }
    std::memcpy(&st->previous, &now, sizeof now);
}

void PAGE_TelemtestModal(void (*)(int), int) {}

// The next visit then opens on the first screen instead of the one last shown.
void TELEMTEST_ResetState() { current_page = 0; }
