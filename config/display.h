#pragma once
// Display styles from "media/config.ini": the look of every label class, of the keyboard, list
// boxes, scroll bars, graphs and trim bars, and the layout metrics. Colours are RGB565.
#include <cstdint>

// Box styles of labels; the first seven can be named by "box_type".
enum LabelStyle : int32_t {
    STYLE_NONE = 0,
    STYLE_CENTER,
    STYLE_FILL,
    STYLE_OUTLINE,
    STYLE_UNDERLINE,
    STYLE_SQUAREBOX,
    STYLE_INVERTED,
    STYLE_LEFT,
    STYLE_RIGHT,
    STYLE_ROUNDBOX,
    STYLE_BRACKETS,
};

// The look of a text-bearing widget.
struct LabelDesc {
    uint8_t font;  // font id
    LabelStyle style;
    uint16_t font_color;
    uint16_t fill_color;  // "bg_color" in the settings
    uint16_t outline_color;
};

// Label classes, in the order of Display.label; section "font:<name>" of the settings.
enum LabelClass {
    LABEL_DEFAULT = 0,
    LABEL_MODELNAME,
    LABEL_TITLE,
    LABEL_BIGBOX,
    LABEL_SMALLBOX,
    LABEL_BATTERY,
    LABEL_BATTALARM,
    LABEL_TINY,
    LABEL_MICRO,
    LABEL_BOLD,
    LABEL_NARROW,
    LABEL_SMALL,
    LABEL_BIGBOXNEG,
    LABEL_SMALLBOXNEG,
    LABEL_DIALOGTITLE,
    LABEL_DIALOGBODY,
    LABEL_NORMALBOX,
    LABEL_NORMALBOXNEG,
    LABEL_SECTION,
    LABEL_TEXTSEL,
    LABEL_BUTTON,
    LABEL_CLASS_COUNT
};

struct DisplayKeyboard {
    uint16_t bg_color;
    uint16_t fg_key1, bg_key1;
    uint16_t fg_key2, bg_key2;
    uint16_t fg_key3, bg_key3;
    uint8_t font;
};

struct DisplayListbox {
    uint8_t font;
    uint16_t bg_color, fg_color;
    uint16_t bg_select, fg_select;
};

struct DisplayScrollbar {
    uint16_t bg_color, fg_color;
};

struct DisplayMetrics {
    uint8_t header_height;
    uint8_t header_widget_height;
    uint8_t line_height;
    uint8_t line_space;
};

// Bar graphs and trim bars.
struct DisplayBargraph {
    uint16_t bg_color;
    uint16_t fg_color_pos, fg_color_neg, fg_color_zero;
    uint16_t outline_color;
};

struct DisplayXygraph {
    uint16_t bg_color, fg_color;
    uint16_t grid_color, axis_color, point_color;
    uint16_t outline_color;
};

struct DisplaySettings {
    LabelDesc label[LABEL_CLASS_COUNT];
    DisplayKeyboard keyboard;
    DisplayListbox listbox;
    DisplayScrollbar scrollbar;
    DisplayMetrics metrics;
    DisplayBargraph bargraph;
    DisplayXygraph xygraph;
    DisplayBargraph trim;
    uint16_t select_color;  // selection frame
    uint8_t select_width;
    uint8_t flags;  // BAR_TRANSPARENT, TRIM_TRANSPARENT, SHOW_BAT_ICON
};

constexpr uint8_t BAR_TRANSPARENT = 0x01;
constexpr uint8_t TRIM_TRANSPARENT = 0x02;
constexpr uint8_t SHOW_BAT_ICON = 0x80;

extern DisplaySettings Display;

// Clears the record and presets the default class: font id 7, text colour 0xFFFF.
void CONFIG_ResetDisplay();
// CONFIG_ResetDisplay, then "media/config.ini" read over it.
void CONFIG_ReadDisplay();
