// The on-screen keyboard: a full-screen modal widget that types a name or a number with the
// arrow buttons and Enter, in a letter, a symbol and a numeric layout.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/music.h"
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
constexpr int ROWS = 4;
constexpr int KEY_W = 11;
constexpr int KEY_H = 12;

// Rows as strings of keys: printable characters and the KEY_ codes.
constexpr const char *alpha[ROWS] = {"QWERTYUIOP", "ASDFGHJKL", "\x09ZXCVBNM\x08", "\x01 \x06"};
constexpr const char *numpad[ROWS] = {"123", "456", "789\x08", "0\x06"};
constexpr const char *mixed[ROWS] = {"1234567890", "-/:#()$&@\"", ".,?!'\x08", "\x02 \x06"};
// Indexed directly by kb->layout, so the order must match the KEYBOARD_ constants that press_key
// stores there.
constexpr const char *const *layouts[] = {alpha, numpad, mixed};

const char *const *rows_of(const GuiKeyboard *kb) {
    return layouts[kb->layout < 3 ? kb->layout : 0];
}
int row_len(const GuiKeyboard *kb, int row) {
    return static_cast<int>(std::strlen(rows_of(kb)[row]));
}
char key_at(const GuiKeyboard *kb, int row, int col) { return rows_of(kb)[row][col]; }

// Space and the key codes don't count: key_box gives them fixed boxes, and they must not take part
// in centring a row.
bool printable(char key) { return key > ' '; }

// The key's box; the drawn key is one pixel smaller each way.
GuiBox key_box(const GuiKeyboard *kb, int row, int col) {
    char key = key_at(kb, row, col);
    switch (key) {
        case KEY_SYMBOLS:
        case KEY_LETTERS: return {0, 50, 29, 12};
        case KEY_DONE: return {98, 50, 29, 12};
        case KEY_DEL: return {104, 38, 23, 12};
        case KEY_CAPS: return {0, 38, 23, 12};
        case ' ': return {29, 50, 69, 12};
        default: break;
    }
    const char *keys = rows_of(kb)[row];
    // A row is centred by its printable keys alone. In the third letter row a code sits at index
    // 0, so first is 1 and last is 7: seven keys, 77 pixels, with Z at x0. That row's y is 14 + 12
    // * 2 = 38, level with the fixed boxes at its ends.
    int first = -1, last = -1;
    for (int i = 0; keys[i]; i++) {
        if (!printable(keys[i])) continue;
        if (first < 0) first = i;
        last = i;
    }
    int x0 = (LCD_WIDTH - KEY_W * (last - first + 1)) / 2;
    return {static_cast<uint16_t>(x0 + KEY_W * (col - first)),
            static_cast<uint16_t>(14 + KEY_H * row), KEY_W, KEY_H};
}

// Writes up to five bytes with the terminator. Letters are stored as capitals and shown in lower
// case while CAPS is off; type_key converts the same way, so the text gets what the key shows.
void key_label(const GuiKeyboard *kb, char key, char *out) {
    const char *text;
    switch (key) {
        case KEY_DONE: text = "DONE"; break;
        case KEY_DEL: text = "DEL"; break;
        case KEY_CAPS: text = "CAP"; break;
        case KEY_SYMBOLS: text = ".?12"; break;
        case KEY_LETTERS: text = "ABC"; break;
        default:
            out[0] = key;
            if (key >= 'A' && key <= 'Z' && !(kb->key_flags & KEYF_CAPS)) out[0] = key - 'A' + 'a';
            out[1] = 0;
            return;
    }
    std::strcpy(out, text);
}

// Key classes: 1 printable keys and space, 2 CAPS, DEL and the layout switches, 3 DONE.
void key_colors(char key, uint16_t *fg, uint16_t *bg) {
    const DisplayKeyboard &k = Display.keyboard;
    if (key == KEY_DONE) {
        *fg = k.fg_key3, *bg = k.bg_key3;
    } else if (key == KEY_CAPS || key == KEY_DEL || key == KEY_SYMBOLS || key == KEY_LETTERS) {
        *fg = k.fg_key2, *bg = k.bg_key2;
    } else {
        *fg = k.fg_key1, *bg = k.bg_key1;
    }
}

uint8_t keyboard_font() {
    return Display.keyboard.font ? Display.keyboard.font : Display.label[LABEL_DEFAULT].font;
}

void draw_key(const GuiKeyboard *kb, int row, int col) {
    const GuiBox b = key_box(kb, row, col);
    const char key = key_at(kb, row, col);
    // Compares the key, not the column, because kb->col may lie beyond a short row. This works as
    // long as no key occurs twice in a row.
    const bool selected = (kb->key_flags & KEYF_NAV) && row == kb->row && key == kb->cur_key;
    const uint16_t w = b.width - 1, h = b.height - 1;
    if (selected) {
        LCD_FillRoundRect(b.x, b.y, w, h, 1, 1);
    } else {
        // The fill erases the highlight and the old label, so a single key can be redrawn without
        // clearing the screen.
        LCD_FillRoundRect(b.x, b.y, w, h, 1, 0);
        LCD_DrawRoundRect(b.x, b.y, w, h, 1, 1);
    }
    char label[8];
    key_label(kb, key, label);
    uint16_t fg, bg;
    key_colors(key, &fg, &bg);
    LCD_SetFont(keyboard_font());
    uint16_t tw, th;
    LCD_GetStringDimensions(label, &tw, &th);
    LCD_SetFontColor(selected ? bg : fg);
    LCD_PrintStringXY(static_cast<unsigned>(b.x + (w - tw + 1) / 2),
                      static_cast<unsigned>(b.y + (h - th + 1) / 2), label);
}

void draw_keys(const GuiKeyboard *kb) {
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < row_len(kb, r); c++) draw_key(kb, r, c);
    LCD_DrawStop();
}

void draw_text(const GuiKeyboard *kb) {
    LCD_FillRoundRect(1, 1, 126, 11, 1, 0);
    LCD_DrawRoundRect(1, 1, 126, 11, 1, 0xFFFF);
    LCD_SetFont(keyboard_font());
    uint16_t w, h;
    LCD_GetCharDimensions('A', &w, &h);
    LCD_SetFontColor(0xFFFF);
    LCD_PrintStringXY(3, static_cast<unsigned>((11 - h) / 2 + 1), kb->text);
    LCD_DrawStop();
}

// Column of the current key within its row (the remembered column may lie beyond it).
int cur_index(const GuiKeyboard *kb) {
    const char *keys = rows_of(kb)[kb->row];
    // strchr finds the terminator when asked for 0, hence the extra test of cur_key below. A key
    // that isn't in the row gives column 0.
    const char *at = std::strchr(keys, kb->cur_key);
    return at && kb->cur_key ? static_cast<int>(at - keys) : 0;
}

// DONE passes only_if_unset, so a positive result that is already there survives: 5 stays 5, while
// 0 becomes 1. EXIT overwrites it with 0. The buttons are withdrawn before the callback, and
// nothing here touches the keyboard after the callback returns, so keep it that way if the
// callback may dispose of it.
void finish(GuiKeyboard *kb, int32_t value, bool only_if_unset) {
    if (kb->result && (!only_if_unset || *kb->result <= 0)) *kb->result = value;
    BUTTON_UnregisterCallback(&kb->action);
    if (kb->done_cb) kb->done_cb(kb, kb->result);
}

// Removes the last whole character: a UTF-8 letter of several bytes goes at once.
void delete_last(char *text) {
    size_t len = std::strlen(text);
    if (len == 0) return;
    // Steps back over the UTF-8 continuation bytes: for a letter of two bytes, len goes from 2 to
    // 1 to 0 and the cut falls on its first byte.
    len--;
    while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) len--;
    text[len] = 0;
}

void type_key(GuiKeyboard *kb, char key) {
    if (key == KEY_DEL) {
        delete_last(kb->text);
    } else if (kb->layout == KEYBOARD_NUMPAD) {
        // The number is parsed again for each digit, which drops leading zeros: "0" and then 5
        // gives "5", and an empty text counts as 0. With a maximum of 255, "25" and then 6 would
        // make 256 and is refused, leaving the text as it was.
        long value = std::strtol(kb->text, nullptr, 10) * 10 + (key - '0');
        if (value > kb->max_size) return;
        // The buffer holds the digits of the maximum, so it holds those of any smaller value.
        char digits[24];
        std::snprintf(digits, sizeof digits, "%ld", value);
        std::strcpy(kb->text, digits);
    } else {
        size_t len = std::strlen(kb->text);
        // Here max_size counts bytes without the terminator, so the caller's buffer needs max_size
        // + 1 of them.
        if (len >= kb->max_size) {
            MUSIC_Play(MUSIC_MAXLEN);
            return;
        }
        if (key >= 'A' && key <= 'Z' && !(kb->key_flags & KEYF_CAPS)) key = key - 'A' + 'a';
        kb->text[len] = key;
        kb->text[len + 1] = 0;
    }
    draw_text(kb);
}

// Acts on the current key as Enter does.
void press_key(GuiKeyboard *kb) {
    const char key = kb->cur_key;
    if (key == KEY_CAPS) {
        // The case of all the letter labels changes, so the whole set of keys is redrawn.
        kb->key_flags ^= KEYF_CAPS;
        draw_keys(kb);
    } else if (key == KEY_SYMBOLS || key == KEY_LETTERS) {
        kb->layout = key == KEY_SYMBOLS ? KEYBOARD_MIXED : KEYBOARD_ALPHA;
        // The old key may not exist in the new layout, so the selection moves to the first key of
        // the bottom row. The layout must be set first, since key_at reads it.
        kb->row = ROWS - 1;
        kb->col = 0;
        kb->cur_key = key_at(kb, kb->row, 0);
        GUI_DrawKeyboard(kb);
    } else if (key == KEY_DONE) {
        finish(kb, 1, true);
    } else {
        type_key(kb, key);
    }
}

void move(GuiKeyboard *kb, uint32_t button) {
    const int old_row = kb->row, old_index = cur_index(kb);
    // The bottom row of the letter and symbol layouts has three wide keys that don't line up with
    // the columns above. Moves in it leave kb->col alone, so going back up returns to the column
    // the user came from.
    const bool fixed_row = kb->layout != KEYBOARD_NUMPAD && kb->row == ROWS - 1;
    if (gui_button(button, BUT_LEFT) || gui_button(button, BUT_RIGHT)) {
        const int step = gui_button(button, BUT_RIGHT) ? 1 : -1;
        const int len = row_len(kb, kb->row);
        if (fixed_row) {
            // Adding len keeps the remainder from going negative: left from index 0 of 3 gives (0
            // - 1 + 3) % 3 = 2, the last key.
            int index = (old_index + step + len) % len;
            kb->cur_key = key_at(kb, kb->row, index);
        } else {
            int col = kb->col < len ? kb->col : len - 1;
            col = (col + step + len) % len;
            kb->col = static_cast<uint8_t>(col);
            kb->cur_key = key_at(kb, kb->row, col);
        }
    } else {
        const int step = gui_button(button, BUT_DOWN) ? 1 : -1;
        kb->row = static_cast<uint8_t>((kb->row + step + ROWS) % ROWS);
        const int len = row_len(kb, kb->row);
        const bool to_fixed = kb->layout != KEYBOARD_NUMPAD && kb->row == ROWS - 1;
        // A shorter row limits the column. Down from P (9) lands on L (8), and 8 is remembered, so
        // going up again reaches O. On entering the wide bottom row, column 5 picks key 2 but
        // stays remembered as 5.
        int col = kb->col < len ? kb->col : len - 1;
        if (!to_fixed) kb->col = static_cast<uint8_t>(col);
        kb->cur_key = key_at(kb, kb->row, col);
    }
    MUSIC_Play(MUSIC_KEY_PRESSING);
    // The row and key have already changed, so the old key comes out plain and the new one
    // highlighted.
    draw_key(kb, old_row, old_index);
    draw_key(kb, kb->row, cur_index(kb));
    LCD_DrawStop();
}

unsigned keyboard_buttons(uint32_t button, unsigned flags, void *data) {
    auto *kb = static_cast<GuiKeyboard *>(data);
    if (flags & BUTTON_RELEASE) return 1;
    // A touch leaves the highlight switched off; the first button press or long press brings it
    // back.
    kb->key_flags |= KEYF_NAV;
    // Holding Enter on DEL clears the whole text. Other long presses take the same branches as
    // short ones.
    if ((flags & BUTTON_LONGPRESS) && gui_button(button, BUT_ENTER) && kb->cur_key == KEY_DEL) {
        kb->text[0] = 0;
        draw_text(kb);
    } else if (gui_button(button, BUT_EXIT)) {
        finish(kb, 0, false);
    } else if (gui_button(button, BUT_LEFT) || gui_button(button, BUT_RIGHT) ||
               gui_button(button, BUT_UP) || gui_button(button, BUT_DOWN)) {
        move(kb, button);
    } else if (gui_button(button, BUT_ENTER)) {
        press_key(kb);
    }
    return 1;
}
}  // namespace

GuiObject *GUI_CreateKeyboard(GuiKeyboard *kb, int layout, char *text, int max_size,
                              GuiKeyboardDoneCallback done_cb, int32_t *result) {
    *kb = GuiKeyboard{};
    kb->box = {0, 0, LCD_WIDTH, LCD_HEIGHT};
    kb->type = OBJ_KEYBOARD;
    kb->flags = OBJF_MODAL;
    connect_object(kb);
    kb->layout = static_cast<uint8_t>(layout >= 0 && layout <= 2 ? layout : 0);
    // The caller's buffer is edited in place: it must hold a terminated string, which is shown as
    // the starting text, and must outlive the keyboard.
    kb->text = text;
    kb->max_size = static_cast<uint32_t>(max_size > 0 ? max_size : 0);
    kb->done_cb = done_cb;
    kb->result = result;
    kb->row = 0;
    kb->col = 0;
    kb->cur_key = key_at(kb, 0, 0);
    kb->key_flags = KEYF_NAV;
    BUTTON_RegisterCallback(
        &kb->action,
        CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) | CHAN_ButtonMask(BUT_DOWN) |
            CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT),
        BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY, keyboard_buttons, kb);
    return kb;
}

void GUI_KeyboardRelease(GuiKeyboard *kb) { BUTTON_UnregisterCallback(&kb->action); }

void GUI_DrawKeyboard(GuiObject *obj) {
    auto *kb = static_cast<GuiKeyboard *>(obj);
    LCD_Clear(0);
    draw_keys(kb);
    draw_text(kb);
}

int GUI_TouchKeyboard(GuiObject *obj, const GuiPoint *coords, int press_type) {
    auto *kb = static_cast<GuiKeyboard *>(obj);
    // The touch itself picked the key; lifting the finger performs it, just as Enter would.
    if (press_type == PRESS_RELEASE) {
        press_key(kb);
        return 1;
    }
    if (press_type > 0) {
        // The release that follows finds an empty text, which delete_last leaves alone.
        if (kb->cur_key == KEY_DEL) {
            kb->text[0] = 0;
            draw_text(kb);
        }
        return 1;
    }
    for (int r = 0; r < ROWS; r++) {
        for (int c = 0; c < row_len(kb, r); c++) {
            GuiBox b = key_box(kb, r, c);
            // The right and bottom edges are excluded, so a point on the border of two keys
            // belongs to one of them.
            if (coords->x < b.x || coords->x >= b.x + b.width || coords->y < b.y ||
                coords->y >= b.y + b.height)
                continue;
            const int old_row = kb->row, old_index = cur_index(kb);
            kb->row = static_cast<uint8_t>(r);
            kb->col = static_cast<uint8_t>(c);
            kb->cur_key = key_at(kb, r, c);
            kb->key_flags |= KEYF_NAV;  // shows the touched key
            draw_key(kb, old_row, old_index);
            draw_key(kb, r, c);
            kb->key_flags &= static_cast<uint8_t>(~KEYF_NAV);
            LCD_DrawStop();
            return 1;
        }
    }
    return 0;
}
