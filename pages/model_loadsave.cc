// The file chooser of the model page and the layout page: load a model, copy the current one to
// another number, apply a template, pick an icon, load a main-page layout. Nothing the user made
// is replaced unless the new content was read whole; a failure leaves the model as it was and
// says so.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/trims.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/dialogs.h"
#include "pages/model_page.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
constexpr int MAX_MODELS = 200;
constexpr int FILE_NAME_SIZE = 13;  // a short name and its end
constexpr int ICON_PATH_SIZE = 24;
constexpr int NAME_SIZE = 40;
constexpr int ICON_SELECT_X = 10, ICON_SELECT_W = 108;
constexpr int ICON_X = 46, ICON_Y = 27, ICON_W = 52, ICON_H = 36;

struct ChooserObjs {
    union {
        GuiListbox listbox;
        struct {
            GuiTextSelect select;
            GuiImage image;
        } icon;
    };
};

struct ChooserState {
    uint8_t mode;
    int16_t entry;  // 0-based in the list; -1 none
    uint8_t files;  // folder entries listed before the models (modes 2, 3 and 4)
    uint8_t models;
    ModelType type;
    void (*done)(int8_t);
    char icon_path[ICON_PATH_SIZE];
    char name[LOADSAVE_MAX_ENTRIES][FILE_NAME_SIZE];
};

// What a template or layout replaces, kept until the new one has been read whole.
ModelData model_before;
const char *failure;  // message shown once the caller's screen is back

ChooserObjs *objs() { return PAGE_Objs<ChooserObjs>(); }
ChooserState *state() { return PAGE_State<ChooserState>(); }

const char *folder_of(unsigned mode) {
    switch (mode) {
        case LOAD_TEMPLATE: return "template";
        case LOAD_ICON: return "modelico";
        case LOAD_LAYOUT: return "layout";
        default: return nullptr;
    }
}
const char *suffix_of(unsigned mode) { return mode == LOAD_ICON ? ".bmp" : ".ini"; }

bool has_suffix(const char *name, const char *suffix) {
    size_t len = std::strlen(name), slen = std::strlen(suffix);
    return len > slen && strcasecmp(name + len - slen, suffix) == 0;
}

void model_file(char *path, size_t size, int number) {
    tfp_snprintf(path, size, "models/model%d.ini", number);
}

bool model_exists(int number) {  // as a regular file: a folder of that name is none
    char name[FILE_NAME_SIZE];
    tfp_snprintf(name, sizeof name, "model%d.ini", number);
    return LOADSAVE_IsListable("models", name);
}

// Model files count from 1 to the first number without a file, which is listed as a free
// place to copy to or to start a new model in.
int count_models() {
    int n = 1;
    while (n < MAX_MODELS && model_exists(n)) n++;
    return n;
}

void list_folder(ChooserState *st) {
    st->files = 0;
    const char *folder = folder_of(st->mode);
    if (!folder || !FS_OpenDir(folder)) return;
    char name[FILE_NAME_SIZE];
    int limit = LOADSAVE_MAX_ENTRIES - (st->mode == LOAD_ICON ? 1 : 0);
    while (st->files < limit && FS_ReadDir(name)) {
        if (!has_suffix(name, suffix_of(st->mode))) continue;
        if (!LOADSAVE_IsListable(folder, name)) continue;
        strlcpy(st->name[st->files++], name, FILE_NAME_SIZE);
    }
    FS_CloseDir();
}

struct NameRead {
    char name[NAME_SIZE];
    char tmpl[NAME_SIZE];
};

int name_handler(void *user, const char *section, const char *key, const char *value) {
    if (section[0]) return -1;  // only the keys before the first section count
    auto *read = static_cast<NameRead *>(user);
    if (strcasecmp(key, "name") == 0 && !read->name[0]) strlcpy(read->name, value, NAME_SIZE);
    if (strcasecmp(key, "template") == 0 && !read->tmpl[0]) strlcpy(read->tmpl, value, NAME_SIZE);
    return 1;
}

// "%d: name", or "%d: NONE" for a file without a name or a missing one.
const char *file_entry_text(int position, const char *path, bool tmpl, const char *suffix) {
    NameRead read{};
    CONFIG_IniParse(path, name_handler, &read);
    const char *name = tmpl && read.tmpl[0] ? read.tmpl : read.name;
    if (!name[0]) {
        tfp_snprintf(tempstring, sizeof tempstring, "%d: NONE%s", position, suffix);
    } else {
        tfp_snprintf(tempstring, sizeof tempstring, "%d: %s%s", position, tmpl ? _tr(name) : name,
                     suffix);
    }
    return tempstring;
}

const char *model_entry_text(int position, int number, const char *suffix) {
    if (static_cast<unsigned>(number) == CONFIG_GetCurrentModel()) {
        tfp_snprintf(tempstring, sizeof tempstring, "%d: %s%s%s", position, Model.name,
                     CONFIG_IsModelChanged() ? _tr(" (unsaved)") : "", suffix);
        return tempstring;
    }
    char path[32];
    model_file(path, sizeof path, number);
    return file_entry_text(position, path, false, suffix);
}

const char *entry_text_cb(int entry, void *) {
    ChooserState *st = state();
    if (entry < 0) return "";
    if (st->mode == LOAD_MODEL || st->mode == SAVE_MODEL)
        return model_entry_text(entry + 1, entry + 1, "");
    if (entry >= st->files) return model_entry_text(entry + 1, entry + 1 - st->files, "(M)");
    if (!st->name[entry][0]) return _tr("Unknown");
    char path[32];
    tfp_snprintf(path, sizeof path, "%s/%s", folder_of(st->mode), st->name[entry]);
    return file_entry_text(entry + 1, path, st->mode == LOAD_TEMPLATE, "");
}

// ---- leaving and the actions

void leave() {
    void (*done)(int8_t) = state()->done;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    done(-1);
    if (failure) {
        PAGE_ShowWarning(nullptr, failure);
        failure = nullptr;
    }
}

void start_current_model() {
    CONFIG_SaveTxIfNeeded();
    MIXER_Init();
    MIXER_CalcChannels();
    PROTOCOL_Init(0);
}

void load_model(int number) {
    if (static_cast<unsigned>(number) == CONFIG_GetCurrentModel()) return;
    // The model being left must be safe on file before anything replaces it.
    if (CONFIG_IsModelChanged() && !CONFIG_WriteModel(CONFIG_GetCurrentModel())) {
        failure = _tr("Saving the model\nfailed: not loaded");
        return;
    }
    PROTOCOL_DeInit();
    CONFIG_ReadModel(static_cast<unsigned>(number));
    start_current_model();
}

int copy_target;

void copy_model() {
    PROTOCOL_DeInit();
    if (!CONFIG_WriteModel(static_cast<unsigned>(copy_target))) {
        failure = _tr("Writing the copy\nfailed");
        PROTOCOL_Init(0);
    } else {
        CONFIG_ReadModel(static_cast<unsigned>(copy_target));
        start_current_model();
    }
    leave();
}

// A protocol that a template or a failed read brought along is started as a load would.
void restart_protocol_if(uint32_t protocol_before) {
    if (Model.protocol == protocol_before) return;
    PROTOCOL_DeInit();
    PROTOCOL_Load(1);
    PROTOCOL_Init(0);
}

char chosen_name[FILE_NAME_SIZE];

void apply_template() {
    model_before = Model;
    if (!CONFIG_ReadTemplate(chosen_name)) {
        uint32_t parsed_protocol = Model.protocol;
        Model = model_before;
        MIXER_RegisterTrimButtons();
        restart_protocol_if(parsed_protocol);
        failure = _tr("Template missing\nor broken");
    } else {
        restart_protocol_if(model_before.protocol);
    }
    leave();
}

int layout_is_model;

void apply_layout() {
    LayoutElem elem[NUM_ELEMS];
    uint8_t quickpage[NUM_QUICKPAGES];
    std::memcpy(elem, Model.elem, sizeof elem);
    std::memcpy(quickpage, Model.quickpage, sizeof quickpage);
    char path[32];
    if (layout_is_model) {
        model_file(path, sizeof path, layout_is_model);
    } else {
        tfp_snprintf(path, sizeof path, "layout/%s", chosen_name);
    }
    // A file without any element is no layout either: a model without one shows the default.
    bool read = CONFIG_ReadLayout(path);
    if (!read || (Model.elem[0].x == 0 && Model.elem[0].y == 0)) {
        std::memcpy(Model.elem, elem, sizeof elem);
        std::memcpy(Model.quickpage, quickpage, sizeof quickpage);
        failure = _tr("Layout missing\nor broken");
    }
    leave();
}

void act_on(int entry) {
    ChooserState *st = state();
    if (entry < 0) return;  // nothing highlighted: nothing is written
    char path[32];
    switch (st->mode) {
        case LOAD_MODEL:
            load_model(entry + 1);
            leave();
            return;
        case SAVE_MODEL:
            copy_target = entry + 1;
            if (static_cast<unsigned>(copy_target) == CONFIG_GetCurrentModel()) {
                failure = _tr("This is the\ncurrent model");
                leave();
                return;
            }
            model_file(path, sizeof path, copy_target);
            if (fexists(path)) {
                PAGE_Confirm(_tr("Overwrite the\nmodel there?"), copy_model);
            } else {
                copy_model();
            }
            return;
        case LOAD_TEMPLATE:
            if (entry >= st->files || !st->name[entry][0]) return;
            strlcpy(chosen_name, st->name[entry], sizeof chosen_name);
            PAGE_Confirm(_tr("Replace the mixers\nby the template?"), apply_template);
            return;
        case LOAD_ICON:
            if (entry == 0) {
                std::memset(Model.icon, 0, sizeof Model.icon);
            } else if (entry <= st->files) {
                CONFIG_ParseIconName(Model.icon, st->name[entry - 1]);
            }
            leave();
            return;
        case LOAD_LAYOUT:
            if (entry < st->files) {
                if (!st->name[entry][0]) return;
                strlcpy(chosen_name, st->name[entry], sizeof chosen_name);
                layout_is_model = 0;
            } else {
                layout_is_model = entry + 1 - st->files;
            }
            PAGE_Confirm(_tr("Replace the layout?"), apply_layout);
            return;
        default: leave(); return;
    }
}

void select_cb(GuiObject *, int entry, void *) { state()->entry = static_cast<int16_t>(entry); }
void press_cb(GuiObject *, int entry, void *) { act_on(entry); }

unsigned chooser_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    uint32_t leaving = CHAN_ButtonMask(BUT_EXIT);
    if (state()->mode == LOAD_LAYOUT)
        leaving |= CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT);
    if (buttons & leaving) {
        leave();
        return 1;
    }
    return 0;
}

// ---- the icon mode

const char *icon_of(ChooserState *st, int entry) {
    if (entry <= 0 || entry > st->files) return CONFIG_GetIcon(st->type);
    tfp_snprintf(st->icon_path, sizeof st->icon_path, "modelico/%s", st->name[entry - 1]);
    return st->icon_path;
}

const char *icon_select_cb(GuiObject *, int dir, void *) {
    ChooserState *st = state();
    int changed;
    st->entry =
        static_cast<int16_t>(GUI_TextSelectHelper(st->entry, 0, st->files, dir, 1, 1, &changed));
    if (changed) GUI_ReplaceImage(&objs()->icon.image, icon_of(st, st->entry), 0, 0);
    if (st->entry == 0) return _tr("Default");
    return st->name[st->entry - 1];
}

void icon_press_cb(GuiObject *, void *) { act_on(state()->entry); }

int find_name(ChooserState *st, const char *name) {
    for (int i = 0; i < st->files; i++) {
        if (strcasecmp(st->name[i], name) == 0) return i;
    }
    return -1;
}
}  // namespace

int LOADSAVE_IsListable(const char *folder, const char *name) {
    size_t len = std::strlen(name);
    if (len == 0 || len >= FILE_NAME_SIZE) return 0;
    // ".." anywhere: the readers refuse such a name as a way out of the folder.
    if (std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return 0;
    if (std::strpbrk(name, "/\\ ;=\t")) return 0;
    char path[64];
    tfp_snprintf(path, sizeof path, "%s/%s", folder, name);
    // A name that the listing had to cut names no file of its own; folders are no files.
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void MODELPage_ShowLoadSave(int mode, void (*done)(int8_t)) {
    PAGE_RemoveAllObjects();
    PAGE_SetModal(1);
    PAGE_SetActionCB(chooser_action_cb);
    ChooserObjs *o = PAGE_NewObjs<ChooserObjs>();
    ChooserState *st = PAGE_NewState<ChooserState>();
    st->mode = static_cast<uint8_t>(mode >= LOAD_MODEL && mode <= LOAD_LAYOUT ? mode : LOAD_MODEL);
    st->done = done;
    st->type = Model.type;
    st->entry = -1;
    failure = nullptr;
    PAGE_ShowHeader(st->mode == SAVE_MODEL ? _tr("Press ENT to copy to")
                                           : _tr("Press ENT to load"));
    list_folder(st);
    const int top = Display.metrics.header_height;
    if (st->mode == LOAD_ICON) {
        st->entry = 0;
        if (Model.icon[0]) {
            const char *file = std::strrchr(Model.icon, '/');
            int found = find_name(st, file ? file + 1 : Model.icon);
            if (found >= 0) st->entry = static_cast<int16_t>(found + 1);
        }
        GUI_CreateTextSelectPlate(&o->icon.select, ICON_SELECT_X, top, ICON_SELECT_W,
                                  Display.metrics.line_height, &Display.label[LABEL_DEFAULT],
                                  icon_press_cb, icon_select_cb, nullptr);
        GUI_CreateImageOffset(&o->icon.image, ICON_X, ICON_Y, ICON_W, ICON_H, 0, 0,
                              icon_of(st, st->entry), nullptr, nullptr);
        GUI_SetSelected(&o->icon.select);
        return;
    }
    int count;
    switch (st->mode) {
        case LOAD_MODEL:
            count = count_models();
            // A current model without its file (never saved) has no place in the list yet.
            if (CONFIG_GetCurrentModel() >= 1 &&
                static_cast<int>(CONFIG_GetCurrentModel()) <= count &&
                model_exists(static_cast<int>(CONFIG_GetCurrentModel())))
                st->entry = static_cast<int16_t>(CONFIG_GetCurrentModel() - 1);
            break;
        case SAVE_MODEL: count = count_models(); break;
        case LOAD_TEMPLATE: count = st->files; break;
        default: {                            // LOAD_LAYOUT
            int models = count_models() - 1;  // existing model files only
            if (models > LOADSAVE_MAX_ENTRIES - st->files)
                models = LOADSAVE_MAX_ENTRIES - st->files;
            st->models = static_cast<uint8_t>(models);
            count = st->files + models;
            int found = find_name(st, "default.ini");
            st->entry = static_cast<int16_t>(found >= 0 ? found : 0);
            break;
        }
    }
    if (count > LOADSAVE_MAX_ENTRIES) count = LOADSAVE_MAX_ENTRIES;
    GUI_CreateListBoxPlateText(&o->listbox, 0, top, LCD_WIDTH, LCD_HEIGHT - top, count, st->entry,
                               &Display.label[LABEL_DEFAULT], 0, entry_text_cb, select_cb, press_cb,
                               nullptr);
    GUI_SetSelected(&o->listbox);
}
