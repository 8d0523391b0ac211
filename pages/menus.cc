// The menu page: the main menu and its two submenus, built from one table.
#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
// Lists the rows of one menu level and opens the page behind the row that is released.
// PAGE_MenuInit turns its argument into menu_type_flag, filters the table by that flag and the
// model's mixer mode into the page state, and lets the scrollable build its rows through row_cb.
// The flag is shared by the header, the filter, the EXIT key and the remembered cursor, so it must
// name the shown menu until PAGE_MenuExit has stored the row offset.
enum MenuMode : uint8_t { MODE_ADVANCED = 0, MODE_STANDARD = 1, MODE_BOTH = 2 };

struct MenuEntry {
    uint8_t page;
    const char *text;  // null: the page's name
    uint8_t level;     // 0 the main menu, 1 a submenu
    uint8_t submenu;   // level 1: the submenu that lists the entry
    uint8_t mode;      // MenuMode
    int8_t argument;   // for the page's init
};

// The first two rows must stay the submenus in number order, because the header takes its title
// from menus[submenu]. Their arguments are submenu * 16 + level: 1 opens submenu 0 and 17 (0x11)
// opens submenu 1.
constexpr MenuEntry menus[] = {
    {PG_MENU, "Model menu", 0, 0, MODE_BOTH, 1},
    {PG_MENU, "Transmitter menu", 0, 1, MODE_BOTH, 17},
    {PG_USB, nullptr, 0, 0, MODE_BOTH, 0},
    {PG_ABOUT, nullptr, 0, 1, MODE_BOTH, -1},
    {PG_MODEL, nullptr, 1, 0, MODE_BOTH, -1},
    {PG_MIXER, nullptr, 1, 0, MODE_ADVANCED, 0},
    {PG_REVERSE, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_DREXP, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_SUBTRIM, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_TRAVELADJ, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_THROCURVES, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_PITCURVES, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_THROHOLD, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_GYROSENSE, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_SWASH, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_FAILSAFE, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_SWITCHASSIGN, nullptr, 1, 0, MODE_STANDARD, -1},
    {PG_TIMER, nullptr, 1, 0, MODE_BOTH, -1},
    {PG_TELEMCONFIG, nullptr, 1, 0, MODE_BOTH, -1},
    {PG_TRIM, nullptr, 1, 0, MODE_ADVANCED, -1},
    {PG_DATALOG, nullptr, 1, 0, MODE_BOTH, -1},
    {PG_MAINLAYOUT, nullptr, 1, 0, MODE_BOTH, -1},
    {PG_TXCONFIG, nullptr, 1, 1, MODE_BOTH, -1},
    {PG_CHANMON, nullptr, 1, 1, MODE_BOTH, -1},
    {PG_TELEMMON, nullptr, 1, 1, MODE_BOTH, -1},
    {PG_RANGE, nullptr, 1, 1, MODE_BOTH, -1},
    {PG_SCANNER, nullptr, 1, 1, MODE_BOTH, -1},
};
constexpr int NUM_MENU_ENTRIES = sizeof menus / sizeof menus[0];
static_assert(NUM_MENU_ENTRIES == 27);

constexpr int MAX_ROWS_SHOWN = 16;  // rows a screen can show at the smallest row spacing

struct MenuObjs {
    GuiScrollable scrollable;
    GuiLabel idx[MAX_ROWS_SHOWN];
    GuiLabel name[MAX_ROWS_SHOWN];
};

struct MenuState {
    uint8_t entry[NUM_MENU_ENTRIES];  // the table rows shown, in table order
    uint8_t count;
    char number[MAX_ROWS_SHOWN][5];  // "%d." of each shown row
};

// Bits 0..3 the level, bits 4..7 the submenu number.
uint8_t menu_type_flag;
uint16_t current_selected[3];  // row offsets: main menu, model menu, transmitter menu

unsigned level_of(uint8_t flag) { return flag & 0x0F; }
unsigned submenu_of(uint8_t flag) { return flag >> 4; }

// Submenu 0 uses slot 1 and submenu 1 slot 2. At level 0 the submenu bits are ignored, so flags 0
// and 16 both share slot 0.
unsigned remembered_slot() {
    return level_of(menu_type_flag) == 0 ? 0 : submenu_of(menu_type_flag) + 1;
}

// Keeps a level 1 submenu at 0 or 1, which bounds the index into current_selected and into menus
// for the title.
bool known_menu(uint8_t flag) {
    return level_of(flag) == 0 || (level_of(flag) == 1 && submenu_of(flag) <= 1);
}

const char *entry_text(const MenuEntry &entry) {
    return entry.text ? _tr(entry.text) : PAGE_GetName(entry.page);
}

const char *name_cb(GuiObject *, const void *data) {
    return entry_text(menus[*static_cast<const uint8_t *>(data)]);
}

void press_cb(GuiObject *, int press_type, const void *data) {
    if (press_type != PRESS_RELEASE) return;
    const MenuEntry &entry = menus[*static_cast<const uint8_t *>(data)];
    // This is the flag of the menu holding the entry, not of the one it opens. Releasing
    // "Transmitter menu" sets 16, still the main menu, and its argument 17 then selects the
    // submenu in PAGE_MenuInit.
    menu_type_flag = static_cast<uint8_t>(entry.submenu * 16 + entry.level);
    PAGE_ChangeByID(entry.page, entry.argument);
}

int row_cb(int absrow, int relrow, int y, void *) {
    // The labels and number texts exist once per visible row, so relrow indexes them while absrow
    // indexes the filtered list.
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    MenuObjs *obj = PAGE_Objs<MenuObjs>();
    MenuState *st = PAGE_State<MenuState>();
    uint16_t h = Display.metrics.line_height;
    tfp_snprintf(st->number[relrow], sizeof st->number[relrow], "%d.", absrow + 1);
    GUI_CreateLabelBox(&obj->idx[relrow], 0, y, 16, h, &Display.label[LABEL_DEFAULT], nullptr,
                       nullptr, st->number[relrow]);
    labelDesc.style = STYLE_LEFT;
    // The label's data points into the page state, where name_cb and press_cb read the table
    // index.
    GUI_CreateLabelBox(&obj->name[relrow], 17, y, 0, h, &labelDesc, name_cb, press_cb,
                       &st->entry[absrow]);
    return 1;
}

unsigned menu_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    if (!(buttons & CHAN_ButtonMask(BUT_EXIT))) return 0;
    if (level_of(menu_type_flag) == 0) {
        PAGE_ChangeByID(PG_MAIN, 0);
    } else {
        // Level bits of zero lead back to the main menu: from flag 17 the argument is 16.
        PAGE_ChangeByID(PG_MENU, static_cast<int8_t>(submenu_of(menu_type_flag) * 16));
    }
    return 1;
}
}  // namespace

void PAGE_MenuInit(int8_t argument) {
    PAGE_SetModal(0);
    PAGE_SetActionCB(menu_action_cb);
    PAGE_RemoveAllObjects();
    uint8_t flag = static_cast<uint8_t>(argument);
    // An argument of -1 or an unknown menu, such as 2 (level 2), keeps the menu shown last.
    if (argument != -1 && known_menu(flag)) menu_type_flag = flag;

    MenuObjs *obj = PAGE_NewObjs<MenuObjs>();
    MenuState *st = PAGE_NewState<MenuState>();
    unsigned level = level_of(menu_type_flag);
    unsigned submenu = submenu_of(menu_type_flag);
    PAGE_ShowHeader(level == 0 ? _tr("Main menu") : _tr(menus[submenu].text));

    unsigned mode = Model.mixer_mode == MIXER_ADVANCED ? MODE_ADVANCED : MODE_STANDARD;
    for (int i = 0; i < NUM_MENU_ENTRIES; i++) {
        const MenuEntry &entry = menus[i];
        if (entry.level != level) continue;
        if (entry.mode != MODE_BOTH && entry.mode != mode) continue;
        if (level == 1 && entry.submenu != submenu) continue;
        // Counting relies on the new state starting with a count of zero. The list has room for
        // the whole table, so it cannot overflow.
        st->entry[st->count++] = static_cast<uint8_t>(i);
    }

    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&obj->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, st->count, row_cb, nullptr, nullptr, nullptr);
    GUI_SetSelected(
        GUI_ShowScrollableRowOffset(&obj->scrollable, current_selected[remembered_slot()]));
}

void PAGE_MenuExit() {
    MenuObjs *obj = PAGE_Objs<MenuObjs>();
    // A negative offset is stored as 0, the top of the list.
    int offset = GUI_ScrollableGetObjRowOffset(&obj->scrollable, GUI_GetSelected());
    current_selected[remembered_slot()] = static_cast<uint16_t>(offset < 0 ? 0 : offset);
}

void PAGE_ResetMenus() {
    menu_type_flag = 0;
    std::memset(current_selected, 0, sizeof current_selected);
}
