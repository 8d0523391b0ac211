// The language chooser: the built-in English and every "lang" file of the language folder,
// each listed under the name on its first line.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "config/ini.h"
#include "config/language.h"
#include "config/tx.h"
#include "core/misc.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
// The limit also sizes both arrays of the page state, so a relative row must stay below it before
// it is used as an index.
constexpr int MAX_ROWS_SHOWN = 16;
constexpr int LANG_NAME_SIZE = 40;
constexpr int FIRST_LINE_SIZE = 400;

struct LangObjs {
    GuiScrollable scrollable;
    GuiLabel label[MAX_ROWS_SHOWN];
};

// Holds what has to outlive the creation of a row: a label gets only a pointer to an entry of
// `row`, and its text is looked up later. The two arrays run in parallel, so entry k of both
// belongs to visible row k.
struct LangState {
    void (*done)(int8_t);
    uint8_t row[MAX_ROWS_SHOWN];
    char name[MAX_ROWS_SHOWN][LANG_NAME_SIZE];
};

LangState *state() { return PAGE_State<LangState>(); }

bool is_language_file(const char *name) { return strncasecmp(name, "lang", 4) == 0; }

// Starts at 1 for the built-in English, which is row 0 and has no file. The limit of 255 keeps
// each row number, 0 to 254, within the uint8_t entries of `row`.
int count_languages() {
    int count = 1;
    char name[13];
    if (FS_OpenDir("language")) {
        while (FS_ReadDir(name)) {
            if (is_language_file(name)) count++;
        }
        FS_CloseDir();
    }
    return count > 255 ? 255 : count;
}

// File name of the n-th (from 1) language file.
bool language_file(int n, char *name) {
    if (!FS_OpenDir("language")) return false;
    bool found = false;
    int count = 0;
    // Matches are counted in the order the directory yields them, and other files use up no
    // number: with a.txt, lang.de and lang.fr, n = 2 gives lang.fr. When the result is false,
    // `name` may hold some other file's name.
    while (!found && FS_ReadDir(name)) {
        if (is_language_file(name) && ++count == n) found = true;
    }
    FS_CloseDir();
    return found;
}

// The name on the first line of language file n, or "Unknown".
void language_name(int n, char *out, size_t size) {
    // Set first, so that each early return below leaves a usable name.
    strlcpy(out, _tr("Unknown"), size);
    char file[13];
    if (!language_file(n, file)) return;
    char path[sizeof "language/" + sizeof file];
    tfp_snprintf(path, sizeof path, "language/%s", file);
    FILE *f = std::fopen(path, "r");
    if (!f) return;
    char line[FIRST_LINE_SIZE + 1];
    bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return;
    char *text = line;
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    // Nothing or a comment names nothing, with or without a byte-order mark before it.
    if (text[0] == 0 || text[0] == ':') return;
    size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) text[--len] = 0;
    strlcpy(out, text, size);
}

// Row data is the row's entry in `row`; its name sits at the same place in `name`.
const char *name_cb(GuiObject *, const void *data) {
    LangState *st = state();
    return st->name[static_cast<const uint8_t *>(data) - st->row];
}

void press_cb(GuiObject *, int press_type, const void *data) {
    if (press_type != PRESS_RELEASE) return;
    // The row number serves as the language number: 0 for English, n for the n-th file.
    CONFIG_ReadLang(*static_cast<const uint8_t *>(data));
    state()->done(0);
}

int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    LangObjs *obj = PAGE_Objs<LangObjs>();
    LangState *st = state();
    st->row[relrow] = static_cast<uint8_t>(absrow);
    if (absrow == 0) {
        strlcpy(st->name[relrow], "English", LANG_NAME_SIZE);
    } else {
        // A file is opened only when its row is built, not for the whole list at once.
        language_name(absrow, st->name[relrow], LANG_NAME_SIZE);
    }
    GUI_CreateLabelBox(&obj->label[relrow], 0, y, 0, Display.metrics.line_height,
                       &Display.label[LABEL_DEFAULT], name_cb, press_cb, &st->row[relrow]);
    return 1;
}

GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    return &PAGE_Objs<LangObjs>()->label[relrow];
}

unsigned lang_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        state()->done(0);
        return 1;
    }
    return 0;
}
}  // namespace

void LANGPage_Select(void (*done)(int8_t)) {
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(lang_action_cb);
    PAGE_SetModal(1);
    LangObjs *obj = PAGE_NewObjs<LangObjs>();
    // The state must exist before the scrollable is created, because row_cb writes into it.
    LangState *st = PAGE_NewState<LangState>();
    st->done = done;
    PAGE_ShowHeader(_tr("Press ENT to change"));
    int top = Display.metrics.header_height;
    GUI_CreateScrollable(&obj->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, count_languages(), row_cb, getobj_cb, nullptr,
                         nullptr);
    // The language number is also the row number, so the list opens on the current language.
    GUI_SetSelected(GUI_ShowScrollableRowCol(&obj->scrollable, Transmitter.language, 0));
}
