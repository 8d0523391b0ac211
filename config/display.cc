/*
 * Fills the global Display record from "media/config.ini". CONFIG_ReadDisplay first puts the
 * record into its preset state, then has the parser call ini_handler for each key and value. The
 * handler picks a part of Display by section name, and small converters turn the text into RGB565
 * colours, clamped bytes, flag bits or font ids. A key that the file lacks keeps its preset, and a
 * repeated key overwrites the earlier value. Keys that nothing matches are mostly accepted in
 * silence; an unknown label class is what the handler refuses.
 */
#include "config/display.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "config/ini.h"
#include "display/lcd_string.h"

DisplaySettings Display;

namespace {
constexpr uint8_t DEFAULT_FONT_ID = 7;

// The position of a name is its LabelClass value and its index in Display.label, so the order must
// follow the enum. A name left out at the end would leave a null pointer for label_class to
// compare against.
constexpr const char *LABEL_CLASS_NAMES[LABEL_CLASS_COUNT] = {
    "default",    "modelname",   "title",       "bigbox",     "smallbox",  "battery",
    "batt_alarm", "tiny",        "micro",       "bold",       "narrow",    "small",
    "bigboxneg",  "smallboxneg", "dialogtitle", "dialogbody", "normalbox", "normalboxneg",
    "section",    "textsel",     "button",
};

// "box_type" names, by style number.
constexpr const char *BOX_TYPE_NAMES[] = {
    "none", "center", "fill", "outline", "underline", "squarebox", "inverted",
};

bool starts_with(const char *text, const char *prefix) {
    // Ignores case and whatever follows the prefix, so a section "General2" is read as "general".
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is(const char *text, const char *name) { return strcasecmp(text, name) == 0; }

// RRGGBB (with or without "0x") as RGB565.
uint16_t get_color(const char *value) {
    // strtoul stops at the first character that is no hex digit, so text without a number gives 0,
    // which is black. The mask drops anything above 24 bits.
    uint32_t rgb = static_cast<uint32_t>(std::strtoul(value, nullptr, 16)) & 0xFFFFFF;
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Keeps the top 5, 6 and 5 bits of the channels: FF8040 gives 31, 32 and 8, packed as 0xFC08.
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

uint8_t get_byte(const char *value) {
    // Clamps instead of wrapping: "300" becomes 255, "-4" becomes 0, and text without a number
    // becomes 0.
    long n = std::strtol(value, nullptr, 10);
    return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
}

void set_flag(uint8_t flag, const char *value) {
    // Changes only the given bit, because bars, trims and the battery icon share Display.flags.
    // Text that is no number counts as 0 and clears the bit.
    if (std::atoi(value))
        Display.flags |= flag;
    else
        Display.flags &= static_cast<uint8_t>(~flag);
}

int label_class(const char *name) {
    for (int i = 0; i < LABEL_CLASS_COUNT; i++)
        if (is(name, LABEL_CLASS_NAMES[i])) return i;
    return -1;
}

// Colour keys of a section and the fields they set.
struct ColorKey {
    const char *key;
    // Points straight into Display, so a match writes the setting in place.
    uint16_t *field;
};

// The value is converted only once a key matches; an unknown key changes nothing, and the callers
// do not look at the result.
bool set_color(const ColorKey *keys, size_t count, const char *key, const char *value) {
    for (size_t i = 0; i < count; i++) {
        if (is(key, keys[i].key)) {
            *keys[i].field = get_color(value);
            return true;
        }
    }
    return false;
}

int read_label(LabelDesc *d, const char *key, const char *value) {
    if (is(key, "font")) {
        d->font = FONT_GetFromString(value);
    } else if (is(key, "font_color")) {
        d->font_color = get_color(value);
    } else if (is(key, "bg_color")) {
        d->fill_color = get_color(value);
    } else if (is(key, "outline_color")) {
        d->outline_color = get_color(value);
    } else if (is(key, "box_type")) {
        // The index of the name is cast to LabelStyle, so "fill" at index 2 becomes STYLE_FILL. An
        // unknown name leaves the style as it was.
        for (int i = 0; i < static_cast<int>(std::size(BOX_TYPE_NAMES)); i++)
            if (is(value, BOX_TYPE_NAMES[i])) d->style = static_cast<LabelStyle>(i);
    }
    return 1;
}

// Serves both bar graphs and trim bars; `flag` says which transparency bit belongs to `bar`.
int read_bars(DisplayBargraph *bar, uint8_t flag, const char *key, const char *value) {
    if (is(key, "transparent")) {
        set_flag(flag, value);
    } else if (is(key, "fg_color")) {
        // Shorthand for all three foreground colours. Order in the file matters: a later
        // "fg_color_neg" refines it, while an earlier one is overwritten.
        bar->fg_color_pos = bar->fg_color_neg = bar->fg_color_zero = get_color(value);
    } else {
        const ColorKey keys[] = {
            {"bg_color", &bar->bg_color},           {"fg_color_pos", &bar->fg_color_pos},
            {"fg_color_neg", &bar->fg_color_neg},   {"fg_color_zero", &bar->fg_color_zero},
            {"outline_color", &bar->outline_color},
        };
        set_color(keys, std::size(keys), key, value);
    }
    return 1;
}

int ini_handler(void *, const char *section, const char *key, const char *value) {
    // Skips five characters, "font" and one separator, so "font:title" looks up "title". A bare
    // "font" or "font:" names no class and falls through to the final return.
    if (starts_with(section, "font") && std::strlen(section) > 5) {
        int index = label_class(section + 5);
        // 0 makes the parser report the key and remember the line as an error.
        if (index < 0) return 0;
        return read_label(&Display.label[index], key, value);
    }
    if (starts_with(section, "general")) {
        DisplayMetrics &m = Display.metrics;
        if (is(key, "bat_icon"))
            set_flag(SHOW_BAT_ICON, value);
        else if (is(key, "header_height"))
            m.header_height = get_byte(value);
        else if (is(key, "header_widget_height"))
            m.header_widget_height = get_byte(value);
        else if (is(key, "line_height"))
            m.line_height = get_byte(value);
        else if (is(key, "line_space"))
            m.line_space = get_byte(value);
        return 1;  // "header_time" and the rest are accepted as they are
    }
    if (starts_with(section, "select")) {
        if (is(key, "width"))
            Display.select_width = get_byte(value);
        else if (is(key, "color"))
            Display.select_color = get_color(value);
        return 1;
    }
    if (starts_with(section, "keyboard")) {
        DisplayKeyboard &k = Display.keyboard;
        const ColorKey keys[] = {
            {"bg_color", &k.bg_color}, {"bg_key1", &k.bg_key1}, {"fg_key1", &k.fg_key1},
            {"bg_key2", &k.bg_key2},   {"fg_key2", &k.fg_key2}, {"bg_key3", &k.bg_key3},
            {"fg_key3", &k.fg_key3},
        };
        if (is(key, "font"))
            k.font = FONT_GetFromString(value);
        else
            set_color(keys, std::size(keys), key, value);
        return 1;
    }
    if (starts_with(section, "listbox")) {
        DisplayListbox &l = Display.listbox;
        const ColorKey keys[] = {
            {"bg_color", &l.bg_color},
            {"fg_color", &l.fg_color},
            {"bg_select", &l.bg_select},
            {"fg_select", &l.fg_select},
        };
        if (is(key, "font"))
            l.font = FONT_GetFromString(value);
        else
            set_color(keys, std::size(keys), key, value);
        return 1;
    }
    if (starts_with(section, "scrollbar")) {
        const ColorKey keys[] = {
            {"bg_color", &Display.scrollbar.bg_color},
            {"fg_color", &Display.scrollbar.fg_color},
        };
        set_color(keys, std::size(keys), key, value);
        return 1;
    }
    // From here on the section name must match as a whole, not just by its start.
    if (is(section, "xygraph")) {
        DisplayXygraph &g = Display.xygraph;
        const ColorKey keys[] = {
            {"bg_color", &g.bg_color},       {"fg_color", &g.fg_color},
            {"axis_color", &g.axis_color},   {"grid_color", &g.grid_color},
            {"point_color", &g.point_color}, {"outline_color", &g.outline_color},
        };
        set_color(keys, std::size(keys), key, value);
        return 1;
    }
    if (is(section, "bargraph")) return read_bars(&Display.bargraph, BAR_TRANSPARENT, key, value);
    if (is(section, "trim")) return read_bars(&Display.trim, TRIM_TRANSPARENT, key, value);
    return 1;
}
}  // namespace

void CONFIG_ResetDisplay() {
    // Zero also means STYLE_NONE, black and all flags off, so only the default class needs values
    // of its own below.
    std::memset(&Display, 0, sizeof Display);
    Display.label[LABEL_DEFAULT].font = DEFAULT_FONT_ID;
    Display.label[LABEL_DEFAULT].font_color = 0xFFFF;
}

void CONFIG_ReadDisplay() {
    // Comes first so that a missing or partial file still leaves a defined record; the parse
    // result is not passed on.
    CONFIG_ResetDisplay();
    CONFIG_IniParse("media/config.ini", ini_handler, nullptr);
}
