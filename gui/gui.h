#pragma once
// The GUI toolkit: one list of screen objects in drawing order, their selection, incremental
// redraw and button navigation, and the widgets built on them. The toolkit never allocates: every
// record belongs to the caller and must stay valid until the object is removed.
#include <cstdint>

#include "config/display.h"  // LabelDesc, LabelStyle, the display settings
#include "core/buttons.h"
#include "display/lcd_image.h"  // ImageMap
#include "gui/textsel_helper.h"

// ---------------------------------------------------------------------------------------------
// Objects

struct GuiBox {
    uint16_t x, y, width, height;
};

// A touch point in screen pixels; Enter presses the selected object at its centre.
struct GuiPoint {
    uint16_t x, y;
};

enum GuiObjectType : int32_t {
    OBJ_BUTTON = 1,
    OBJ_LABEL = 2,
    OBJ_IMAGE = 3,
    OBJ_DIALOG = 6,
    OBJ_XYGRAPH = 7,
    OBJ_BARGRAPH = 8,
    OBJ_TEXTSELECT = 9,
    OBJ_LISTBOX = 10,
    OBJ_KEYBOARD = 11,
    OBJ_SCROLLBAR = 12,
    OBJ_SCROLLABLE = 13,
    OBJ_RECT = 14,
};

constexpr uint8_t OBJF_USED = 0x01;         // linked into a list
constexpr uint8_t OBJF_HIDDEN = 0x02;       // not drawn, not selectable, not hit
constexpr uint8_t OBJF_MODAL = 0x04;        // only this and later objects take part
constexpr uint8_t OBJF_DIRTY = 0x08;        // drawn at the next refresh
constexpr uint8_t OBJF_TRANSPARENT = 0x10;  // box cleared before each redraw
constexpr uint8_t OBJF_SELECTABLE = 0x20;
constexpr uint8_t OBJF_IN_SCROLLABLE = 0x40;  // a row object of a scrollable container

// The common header of every widget record; each widget record derives from it.
struct GuiObject {
    GuiBox box;
    GuiObject *next;
    GuiObjectType type;
    uint8_t flags;
};

// Press types handed to touch and press functions: 0 press, > 0 long press, -1 release.
constexpr int PRESS_RELEASE = -1;

// Scratch descriptor for pages that build one on the fly.
extern LabelDesc labelDesc;

// Toolkit state. Pages read it through the functions below; it is public for the widgets and
// for tests.
extern GuiObject *objHEAD;
extern GuiObject *objSELECTED;
extern GuiObject *objTOUCHED;
extern GuiObject *objDIALOG;
extern GuiObject *objModalButton;
extern uint8_t
    FullRedraw;  // 0 dirty objects only, 1 clear and draw all (not behind a dialog), 2 all

// Empties the list and forgets every reference and registration (start-up and tests).
void GUI_ResetState();

// ---------------------------------------------------------------------------------------------
// List, redraw and selection

void GUI_RemoveObj(GuiObject *obj);
void GUI_RemoveHierObjects(GuiObject *obj);  // obj and every object after it
void GUI_RemoveAllObjects();
int GUI_IsEmpty();
void GUI_SetHidden(GuiObject *obj, int hidden);
int GUI_IsHidden(GuiObject *obj);
void _GUI_Redraw(GuiObject *obj);  // marks the object dirty
inline void GUI_Redraw(GuiObject *obj) { _GUI_Redraw(obj); }
int GUI_ObjectNeedsRedraw(GuiObject *obj);
void GUI_RedrawAllObjects();
void GUI_GetSize(GuiObject *obj, int *width, int *height);
GuiObject *GUI_IsModal();  // the object that captures the GUI, or null

void GUI_RefreshScreen();  // incremental refresh, then LCD_ForceUpdate
void GUI_DrawScreen();     // full redraw even behind a dialog, then LCD_ForceUpdate
void GUI_DrawObject(GuiObject *obj);
void GUI_DrawObjects();
// Widgets clear their box through this: ignored during a full redraw (the screen was just
// cleared), filled by the dialog's routine while a dialog is open, else cleared.
void GUI_DrawBackground(int x, int y, int w, int h);

GuiObject *GUI_GetSelected();
void GUI_SetSelected(GuiObject *obj);
void GUI_SetSelectable(GuiObject *obj, int selectable);
int GUI_IsSelectable(GuiObject *obj);
void GUI_Select1stSelectableObj();
GuiObject *GUI_GetNextSelectable(GuiObject *obj);
GuiObject *GUI_GetPrevSelectable(GuiObject *obj);
using GuiSelectNotify = void (*)(GuiObject *obj);
void GUI_SelectionNotify(GuiSelectNotify notify);

// ---------------------------------------------------------------------------------------------
// Input

void GUI_HandleButtons(int enable);       // navigation buttons, at priority
void GUI_HandleModalButtons(int enable);  // every button, while a dialog is open
// A moved stick or switch for the selected source selector (picking a source by moving it).
void GUI_HandleInput(int source, int32_t value);
// Hit test and press at a point; non-zero when an object took it.
int GUI_CheckTouch(GuiPoint coords, int long_press);
int _GUI_CheckTouch(GuiPoint coords, int long_press, GuiObject *head);
void GUI_TouchRelease();

// ---------------------------------------------------------------------------------------------
// Callback shapes; `data` is the pointer given at creation, passed back untouched.

using GuiTextCallback = const char *(*)(GuiObject *obj, const void *data);
using GuiButtonCallback = void (*)(GuiObject *obj, const void *data);
// Labels and images: press type 0 at the press, > 0 for a long press, -1 at the release.
using GuiPressCallback = void (*)(GuiObject *obj, int press_type, const void *data);
// Selectors: dir 0 asks for the text, -1/+1 a small step, -2/+2 a big step.
using GuiValueCallback = const char *(*)(GuiObject *obj, int dir, void *data);
using GuiSelectCallback = void (*)(GuiObject *obj, void *data);
using GuiInputCallback = void (*)(GuiObject *obj, int source, int32_t value, void *data);
using GuiRectCallback = void (*)(GuiObject *obj, const void *data);

// ---------------------------------------------------------------------------------------------
// Label

struct GuiLabel : GuiObject {
    LabelDesc desc;
    GuiTextCallback text_callback;
    GuiPressCallback press_callback;
    const void *cb_data;
};

// Width or height 0 sizes the box to the text. Selectable exactly when press_cb is given.
GuiObject *GUI_CreateLabelBox(GuiLabel *label, int x, int y, int width, int height,
                              const LabelDesc *desc, GuiTextCallback text_cb,
                              GuiPressCallback press_cb, const void *data);
void GUI_DrawLabel(GuiObject *obj);
int GUI_TouchLabel(GuiObject *obj, const GuiPoint *coords, int press_type);
void GUI_SetLabelDesc(GuiLabel *label, const LabelDesc *desc);
void GUI_DrawLabelHelper(int x, int y, int width, int height, const char *text,
                         const LabelDesc *desc, int is_selected);

// ---------------------------------------------------------------------------------------------
// Button

enum ButtonType { BUTTON_90 = 0 };  // the one type: 37 x 15

struct GuiButton : GuiObject {
    LabelDesc desc;  // only the font is used
    const ImageMap *image;
    GuiTextCallback text_callback;
    GuiButtonCallback press_callback;
    const void *cb_data;
    uint8_t enabled;
};

GuiObject *GUI_CreateButton(GuiButton *button, int x, int y, int type, GuiTextCallback text_cb,
                            GuiButtonCallback press_cb, const void *data);
GuiObject *GUI_CreateButtonPlateText(GuiButton *button, int x, int y, int width, int height,
                                     const LabelDesc *desc, GuiTextCallback text_cb,
                                     GuiButtonCallback press_cb, const void *data);
void GUI_DrawButton(GuiObject *obj);
void GUI_ButtonEnable(GuiButton *button, int enable);
int GUI_IsButtonEnabled(GuiButton *button);
int GUI_ButtonWidth(int type);
int GUI_ButtonHeight(int type);

// ---------------------------------------------------------------------------------------------
// Text selector

enum TextSelectKind {
    TEXTSELECT_128 = 0,
    TEXTSELECT_64,
    TEXTSELECT_96,
    TEXTSELECT_VERT,
    TEXTSELECT_PLATE = 4
};

constexpr int8_t TEXTSEL_PRESS_LEFT = 1;
constexpr int8_t TEXTSEL_PRESS_RIGHT = 2;
constexpr int8_t TEXTSEL_PRESS_MIDDLE = 4;
constexpr uint8_t TEXTSEL_LONG_STEPPED = 0x80;  // in press_state

constexpr uint8_t SELF_ENABLED = 0x01;        // sel_flags: arrows shown, value can change
constexpr uint8_t SELF_PRESS_ENABLED = 0x02;  // sel_flags: the press function is enabled

struct GuiTextSelect : GuiObject {
    const ImageMap *image;  // none for the plate form
    int8_t press_state;
    uint8_t kind;
    GuiValueCallback value_callback;
    GuiSelectCallback press_callback;
    GuiInputCallback input_callback;
    void *cb_data;
    LabelDesc desc;
    uint8_t sel_flags;
};

GuiObject *GUI_CreateTextSelectPlate(GuiTextSelect *select, int x, int y, int width, int height,
                                     const LabelDesc *desc, GuiSelectCallback press_cb,
                                     GuiValueCallback value_cb, void *data);
GuiObject *GUI_CreateTextSourcePlate(GuiTextSelect *select, int x, int y, int width, int height,
                                     const LabelDesc *desc, GuiSelectCallback press_cb,
                                     GuiValueCallback value_cb, GuiInputCallback input_cb,
                                     void *data);
GuiObject *GUI_CreateTextSelect(GuiTextSelect *select, int x, int y, int kind,
                                GuiSelectCallback press_cb, GuiValueCallback value_cb, void *data);
GuiObject *GUI_CreateTextSource(GuiTextSelect *select, int x, int y, int kind,
                                GuiSelectCallback press_cb, GuiValueCallback value_cb,
                                GuiInputCallback input_cb, void *data);
void GUI_DrawTextSelect(GuiObject *obj);
// Button 14 (Right), 13 (Left) or 17 (Enter) as a touch of the arrows or the middle.
int GUI_PressTextSelect(GuiObject *obj, int button, int long_press);
int GUI_TouchTextSelect(GuiObject *obj, const GuiPoint *coords, int press_type);
void GUI_TextSelectEnable(GuiTextSelect *select, int enable);
int GUI_IsTextSelectEnabled(GuiTextSelect *select);
void GUI_TextSelectEnablePress(GuiTextSelect *select, int enable);

// ---------------------------------------------------------------------------------------------
// Rectangle

struct GuiRect : GuiObject {
    LabelDesc desc;  // style, fill_color and outline_color
    GuiRectCallback draw_callback;
    const void *cb_data;
};

GuiObject *GUI_CreateRect(GuiRect *rect, int x, int y, int width, int height,
                          const LabelDesc *desc);
GuiObject *GUI_CreateRectCB(GuiRect *rect, int x, int y, int width, int height,
                            const LabelDesc *desc, GuiRectCallback draw_cb, const void *data);
void GUI_DrawRect(GuiObject *obj);

// ---------------------------------------------------------------------------------------------
// Image

struct GuiImage : GuiObject {
    const char *file;  // not copied
    uint16_t x_off, y_off;
    uint32_t crc;  // of the path text when it was last set
    GuiPressCallback press_callback;
    const void *cb_data;
};

GuiObject *GUI_CreateImageOffset(GuiImage *image, int x, int y, int width, int height, int x_off,
                                 int y_off, const char *file, GuiPressCallback press_cb,
                                 const void *data);
void GUI_DrawImage(GuiObject *obj);
int GUI_TouchImage(GuiObject *obj, const GuiPoint *coords, int press_type);
void GUI_ChangeImage(GuiImage *image, const char *file, int x_off, int y_off);
void GUI_ReplaceImage(GuiImage *image, const char *file, int x_off, int y_off);  // takes its size

// ---------------------------------------------------------------------------------------------
// Scroll bar

// (data, position, direction, parent) -> new position, or -1 to keep it.
using GuiScrollCallback = int (*)(void *data, int pos, int dir, GuiObject *parent);

constexpr int SCROLLBAR_WIDTH = 4;

struct GuiScrollbar : GuiObject {
    uint8_t state;
    uint8_t num_items;  // positions
    uint8_t cur_pos;
    void *cb_data;
    GuiScrollCallback callback;
    GuiObject *parent;
};

GuiObject *GUI_CreateScrollbar(GuiScrollbar *bar, int x, int y, int height, int num_items,
                               void *data, GuiScrollCallback scroll_cb, GuiObject *parent);
void GUI_SetScrollbar(GuiScrollbar *bar, int pos);
int GUI_GetScrollbarNumItems(GuiScrollbar *bar);
void GUI_DrawScrollbar(GuiObject *obj);
int GUI_TouchScrollbar(GuiObject *obj, const GuiPoint *coords, int press_type);

// ---------------------------------------------------------------------------------------------
// Scrollable container

// Creates the objects of row `absrow` (shown as row `relrow`) at `y`; returns how many of them
// are selectable.
using GuiRowCallback = int (*)(int absrow, int relrow, int y, void *data);
using GuiGetObjCallback = GuiObject *(*)(int relrow, int col, void *data);
using GuiSizeCallback = int (*)(int absrow, void *data);  // lines of a row (1 when absent)

struct GuiScrollable : GuiObject {
    uint8_t num_items;
    uint8_t row_height;
    uint8_t num_selectable;
    uint8_t top_row;
    uint8_t visible_rows;
    uint8_t max_visible_rows;
    GuiObject *head;  // the row objects, a list of their own
    GuiScrollbar scrollbar;
    GuiRowCallback row_cb;
    GuiGetObjCallback getobj_cb;
    GuiSizeCallback size_cb;
    void *data;
};

GuiObject *GUI_CreateScrollable(GuiScrollable *scrollable, int x, int y, int width, int height,
                                int row_height, int item_count, GuiRowCallback row_cb,
                                GuiGetObjCallback getobj_cb, GuiSizeCallback size_cb, void *data);
void GUI_DrawScrollable(GuiObject *obj);
void GUI_RemoveScrollableObjs(GuiObject *obj);
GuiObject *GUI_ScrollableGetNextSelectable(GuiScrollable *scrollable, GuiObject *obj);
GuiObject *GUI_ScrollableGetPrevSelectable(GuiScrollable *scrollable, GuiObject *obj);
// Row offset: top_row * 256 + index of the selected object among the selectable row objects.
GuiObject *GUI_ShowScrollableRowOffset(GuiScrollable *scrollable, int row_idx);
int GUI_ScrollableGetObjRowOffset(GuiScrollable *scrollable, GuiObject *obj);
GuiObject *GUI_GetScrollableObj(GuiScrollable *scrollable, int row, int col);
GuiObject *GUI_ShowScrollableRowCol(GuiScrollable *scrollable, int row, int col);
int GUI_ScrollableCurrentRow(GuiScrollable *scrollable);
int GUI_ScrollableVisibleRows(GuiScrollable *scrollable);
GuiScrollable *GUI_FindScrollableParent(GuiObject *obj);

// ---------------------------------------------------------------------------------------------
// List box

using GuiListTextCallback = const char *(*)(int entry, void *data);
using GuiListEntryCallback = void (*)(GuiObject *obj, int entry, void *data);

struct GuiListbox : GuiObject {
    LabelDesc desc;
    uint8_t entry_height;
    uint8_t entries_per_page;
    uint8_t item_count;
    uint8_t top_entry;
    int16_t selected_entry;
    GuiScrollbar scrollbar;
    GuiListTextCallback string_cb;
    GuiListEntryCallback select_cb;
    GuiListEntryCallback longpress_cb;  // the press function
    void *cb_data;
    uint8_t desc_missing;  // no descriptor was given
    uint8_t style;         // 1: Left and Right move the selection, else Up and Down
    ButtonAction action;
};

GuiObject *GUI_CreateListBoxPlateText(GuiListbox *listbox, int x, int y, int width, int height,
                                      int item_count, int selected, const LabelDesc *desc,
                                      int style, GuiListTextCallback string_cb,
                                      GuiListEntryCallback select_cb, GuiListEntryCallback press_cb,
                                      void *data);
GuiObject *GUI_CreateListBox(GuiListbox *listbox, int x, int y, int width, int height,
                             int item_count, int selected, GuiListTextCallback string_cb,
                             GuiListEntryCallback select_cb, GuiListEntryCallback press_cb,
                             void *data);
void GUI_ListBoxSelect(GuiListbox *listbox, int entry);
void GUI_DrawListbox(GuiObject *obj, int redraw_all);
int GUI_TouchListbox(GuiObject *obj, const GuiPoint *coords, int press_type);

// ---------------------------------------------------------------------------------------------
// Bar graph and XY graph

enum BarGraphKind {
    BAR_HORIZONTAL = 0,      // filled from the left
    BAR_VERTICAL = 1,        // filled from the bottom
    TRIM_HORIZONTAL = 2,     // marker on a scale, higher values to the right
    TRIM_INVHORIZONTAL = 3,  // higher values to the left
    TRIM_VERTICAL = 4,       // higher values at the top
};

using GuiBarValueCallback = int32_t (*)(void *data);

struct GuiBarGraph : GuiObject {
    int16_t min;
    int16_t max;
    uint8_t direction;  // the kind
    GuiBarValueCallback callback;
    void *cb_data;
};

GuiObject *GUI_CreateBarGraph(GuiBarGraph *graph, int x, int y, int width, int height, int min,
                              int max, int kind, GuiBarValueCallback value_cb, void *data);
void GUI_DrawBarGraph(GuiObject *obj);

using GuiXYValueCallback = int32_t (*)(int32_t x, void *data);
// Point `index` into *x, *y; zero when there is no such point (ends the point loop).
using GuiXYPointCallback = int (*)(int32_t *x, int32_t *y, int index, void *data);
using GuiXYTouchCallback = int (*)(int32_t x, int32_t y, void *data);

struct GuiXYGraph : GuiObject {
    int16_t min_x, min_y, max_x, max_y;
    uint16_t grid_x, grid_y;  // 0: no grid
    GuiXYValueCallback callback;
    GuiXYPointCallback point_callback;
    GuiXYTouchCallback touch_callback;
    void *cb_data;
};

GuiObject *GUI_CreateXYGraph(GuiXYGraph *graph, int x, int y, int width, int height, int min_x,
                             int min_y, int max_x, int max_y, int gridx, int gridy,
                             GuiXYValueCallback value_cb, GuiXYPointCallback point_cb,
                             GuiXYTouchCallback touch_cb, void *data);
void GUI_DrawXYGraph(GuiObject *obj);
int GUI_TouchXYGraph(GuiObject *obj, const GuiPoint *coords, int press_type);

// ---------------------------------------------------------------------------------------------
// Dialog

enum DialogType {
    DLG_OK = 0,         // one Ok button
    DLG_CANCEL = 1,     // one Cancel button
    DLG_OK_CANCEL = 2,  // both
    DLG_NONE = 3,       // no button: closed only by the code that opened it
};

using GuiDialogTextCallback = const char *(*)(GuiObject *obj, void *data);
using GuiDialogCloseCallback = void (*)(int result, void *data);  // 1 Ok, 0 Cancel or Exit

struct GuiDialog : GuiObject {
    GuiBox txtbox;  // where the text was drawn last
    GuiButton but1;
    GuiButton but2;
    const char *title;  // kept, not drawn on this display
    GuiDialogTextCallback string_cb;
    GuiDialogCloseCallback close_cb;
    void *cbData;
};

// Refused (null) while another dialog is open.
GuiObject *GUI_CreateDialog(GuiDialog *dialog, int x, int y, int width, int height,
                            const char *title, GuiDialogTextCallback string_cb,
                            GuiDialogCloseCallback close_cb, int buttons, void *data);
void GUI_DrawDialog(GuiObject *obj);
void GUI_DialogDrawBackground(int x, int y, int w, int h);
void DialogClose(GuiDialog *dialog, int result);

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

enum KeyboardLayout { KEYBOARD_ALPHA = 0, KEYBOARD_NUMPAD = 1, KEYBOARD_MIXED = 2 };

// Key codes in the layout strings; the space key is ' '.
constexpr char KEY_SYMBOLS = 1;
constexpr char KEY_LETTERS = 2;
constexpr char KEY_DONE = 6;
constexpr char KEY_DEL = 8;
constexpr char KEY_CAPS = 9;

constexpr uint8_t KEYF_CAPS = 0x01;
constexpr uint8_t KEYF_NAV = 0x02;  // key navigation active

// Called on DONE and on Exit; *result (if given) is 1 for DONE, 0 for Exit.
using GuiKeyboardDoneCallback = void (*)(GuiObject *obj, int32_t *result);

struct GuiKeyboard : GuiObject {
    uint8_t row;
    uint8_t col;
    char cur_key;
    char *text;         // the caller's buffer: at least max_size + 1 bytes
    uint32_t max_size;  // bytes of text; for the numeric pad the largest value
    uint8_t key_flags;  // KEYF_*; the object's own flags make it modal
    uint8_t layout;
    ButtonAction action;
    GuiKeyboardDoneCallback done_cb;
    int32_t *result;
};

GuiObject *GUI_CreateKeyboard(GuiKeyboard *keyboard, int layout, char *text, int max_size,
                              GuiKeyboardDoneCallback done_cb, int32_t *result);
void GUI_DrawKeyboard(GuiObject *obj);
int GUI_TouchKeyboard(GuiObject *obj, const GuiPoint *coords, int press_type);
