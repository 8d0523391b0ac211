// The object list: linking and removal, the incremental refresh with the restore of a closed
// dialog's area, selection and button navigation, and the hit test that Enter presses through.
#include "gui/gui.h"

#include "display/lcd.h"
#include "gui/gui_int.h"

// Objects hang on a singly linked list in creation order, which is also the order of drawing and
// hit testing; a scrollable keeps its rows on a list of its own. Changes mark objects dirty or set
// FullRedraw, and the next GUI_RefreshScreen paints them. Button events move objSELECTED or set
// objTOUCHED, and GUI_TouchRelease then ends the press and runs the action. An open dialog narrows
// refresh, navigation and hit test to itself and the objects after it.
LabelDesc labelDesc;
GuiObject *objHEAD;
GuiObject *objSELECTED;
GuiObject *objTOUCHED;
GuiObject *objDIALOG;
GuiObject *objModalButton;
// 0 repaints dirty objects, 1 repaints the whole screen unless a dialog is open, and 2 does so
// even then.
uint8_t FullRedraw;

namespace {
// May be null; it is called with null when Exit clears the selection.
GuiSelectNotify select_notify;
// Set once a dialog has been drawn. Together with dialog_box it outlives the dialog, so the next
// refresh knows which area to restore.
bool dlg_active;
GuiBox dialog_box;
ButtonAction button_action;
ButtonAction button_modalaction;

constexpr uint32_t NAV_BUTTONS = CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) |
                                 CHAN_ButtonMask(BUT_DOWN) | CHAN_ButtonMask(BUT_UP) |
                                 CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT);
// One bit for each position below BUT_LAST, as 1 << 4 less one gives 15; BUT_LAST must stay below
// 32.
constexpr uint32_t ALL_BUTTONS = (1u << BUT_LAST) - 1;

bool visible_selectable(const GuiObject *obj) {
    return !gui_hidden(obj) && (obj->flags & OBJF_SELECTABLE);
}

// Inside when x = box.x or box.x < x < box.x + width (so a width of 0 still holds x = box.x).
bool coords_in_box(const GuiBox &box, const GuiPoint &c) {
    return (c.x == box.x || (c.x > box.x && c.x < box.x + box.width)) &&
           (c.y == box.y || (c.y > box.y && c.y < box.y + box.height));
}

// Boxes that merely adjoin count as touching: x = 0 with width 10 touches x = 10. This also
// catches a trim bar whose ticks reach one pixel out of its box.
bool boxes_touch(const GuiBox &a, const GuiBox &b) {
    return a.x + a.width >= b.x && b.x + b.width >= a.x && a.y + a.height >= b.y &&
           b.y + b.height >= a.y;
}

// A new object type needs a case here, or GUI_DrawObject would mark it clean without having drawn
// it.
void draw_by_type(GuiObject *obj) {
    switch (obj->type) {
        case OBJ_LABEL: GUI_DrawLabel(obj); break;
        case OBJ_BUTTON: GUI_DrawButton(obj); break;
        case OBJ_TEXTSELECT: GUI_DrawTextSelect(obj); break;
        case OBJ_RECT: GUI_DrawRect(obj); break;
        case OBJ_IMAGE: GUI_DrawImage(obj); break;
        case OBJ_SCROLLABLE: GUI_DrawScrollable(obj); break;
        case OBJ_SCROLLBAR: GUI_DrawScrollbar(obj); break;
        case OBJ_LISTBOX: GUI_DrawListbox(obj, 1); break;
        case OBJ_BARGRAPH: GUI_DrawBarGraph(obj); break;
        case OBJ_XYGRAPH: GUI_DrawXYGraph(obj); break;
        case OBJ_DIALOG: GUI_DrawDialog(obj); break;
        case OBJ_KEYBOARD: GUI_DrawKeyboard(obj); break;
    }
}

void clear_box(const GuiBox &box) { GUI_DrawBackground(box.x, box.y, box.width, box.height); }

// Touches at a point start here; a point Enter sends needs no other object's press to end first.
bool may_touch(GuiObject *obj) { return !objTOUCHED || objTOUCHED == obj; }

unsigned handle_buttons(uint32_t button, unsigned flags, void *);
unsigned handle_modalbuttons(uint32_t button, unsigned flags, void *);

// Takes the address of the head so that removing the first object moves the head as well. Returns
// false when the object is not on this list, which lets unlink try the row list.
bool unlink_from(GuiObject **head, GuiObject *obj) {
    GuiObject *prev = nullptr;
    for (GuiObject *o = *head; o; prev = o, o = o->next) {
        if (o != obj) continue;
        if (prev) {
            prev->next = o->next;
        } else {
            *head = o->next;
        }
        return true;
    }
    return false;
}

void unlink(GuiObject *obj) {
    // A row object that a page removes itself leaves its container's row list.
    if (!unlink_from(&objHEAD, obj) && (obj->flags & OBJF_IN_SCROLLABLE)) {
        if (GuiScrollable *s = GUI_FindScrollableParent(obj)) unlink_from(&s->head, obj);
    }
    obj->next = nullptr;
}
}  // namespace

// Drops the list without visiting its objects: their flags stay as they are, and the release
// functions of listboxes and keyboards do not run.
void GUI_ResetState() {
    if (button_action.callback) BUTTON_UnregisterCallback(&button_action);
    if (button_modalaction.callback) BUTTON_UnregisterCallback(&button_modalaction);
    button_action = {};
    button_modalaction = {};
    objHEAD = objSELECTED = objTOUCHED = objDIALOG = objModalButton = nullptr;
    FullRedraw = 0;
    select_notify = nullptr;
    dlg_active = false;
    dialog_box = {};
    labelDesc = {};
    GUI_ResetDialog();
}

// The object must not be on the list yet. Clearing its next pointer would cut off what follows,
// and the search for the end would then link it to itself. The caller owns the memory and must
// keep it until the object is removed.
void connect_object(GuiObject *obj) {
    obj->next = nullptr;
    // Added to the flags already there, so a creator can set its own flags before linking.
    obj->flags |= OBJF_USED | OBJF_DIRTY;
    if (!objHEAD) {
        objHEAD = obj;
        return;
    }
    GuiObject *last = objHEAD;
    while (last->next) last = last->next;
    last->next = obj;
}

// Parts that depend on the object go first, then the global pointers to it, and last its place in
// the list. The memory is not freed.
void GUI_RemoveObj(GuiObject *obj) {
    if (!obj) return;
    switch (obj->type) {
        case OBJ_DIALOG:
            // Ends the capture of buttons that GUI_CreateDialog began.
            GUI_HandleModalButtons(0);
            // Its buttons and everything opened on top of it go with it.
            while (obj->next) GUI_RemoveObj(obj->next);
            objDIALOG = nullptr;
            break;
        case OBJ_LISTBOX: GUI_ListboxRelease(static_cast<GuiListbox *>(obj)); break;
        case OBJ_KEYBOARD: GUI_KeyboardRelease(static_cast<GuiKeyboard *>(obj)); break;
        case OBJ_SCROLLABLE: {
            auto *s = static_cast<GuiScrollable *>(obj);
            GUI_RemoveScrollableObjs(obj);
            // The scrollbar is a member of the scrollable but an object in its own right, so it
            // must be removed separately or a list would still point into the removed container.
            if (s->scrollbar.flags & OBJF_USED) GUI_RemoveObj(&s->scrollbar);
            break;
        }
        default: break;
    }
    if (obj == objTOUCHED) objTOUCHED = nullptr;
    if (obj == objSELECTED) objSELECTED = nullptr;
    if (obj == objModalButton) objModalButton = nullptr;
    GUI_DialogObjectRemoved(obj);
    // DialogClose tests this flag, so closing a dialog a second time does nothing.
    obj->flags &= static_cast<uint8_t>(~OBJF_USED);
    unlink(obj);
    if (obj->type == OBJ_DIALOG) {
        // Removing the dialog's buttons has set FullRedraw to 1. With 0 the refresh restores just
        // the area the dialog covered.
        FullRedraw = 0;
    } else {
        // An empty list asks for 2, so the old page is cleared even if a dialog is the next object
        // created.
        FullRedraw = objHEAD ? 1 : 2;
    }
}

// Removes the object and those after it in its list, which are the ones created later.
void GUI_RemoveHierObjects(GuiObject *obj) {
    if (!obj) return;
    if (obj == objHEAD) {
        GUI_RemoveAllObjects();
        return;
    }
    while (obj->next) GUI_RemoveObj(obj->next);
    GUI_RemoveObj(obj);
    // Set once more because removing a dialog leaves 0.
    FullRedraw = 1;
}

void GUI_RemoveAllObjects() {
    while (objHEAD) GUI_RemoveObj(objHEAD);
    FullRedraw = 2;
}

int GUI_IsEmpty() { return objHEAD == nullptr; }

// Both directions mark the object dirty: the next refresh erases the box of a hidden object and
// draws one that is shown again. A call that changes nothing causes no redraw.
void GUI_SetHidden(GuiObject *obj, int hidden) {
    bool now = gui_hidden(obj);
    if (now == (hidden != 0)) return;
    if (hidden) {
        obj->flags |= OBJF_HIDDEN;
    } else {
        obj->flags &= static_cast<uint8_t>(~OBJF_HIDDEN);
    }
    obj->flags |= OBJF_DIRTY;
}

int GUI_IsHidden(GuiObject *obj) { return gui_hidden(obj); }

void _GUI_Redraw(GuiObject *obj) {
    // Null is accepted because GUI_SetSelected passes the old selection, which may be empty.
    if (obj) obj->flags |= OBJF_DIRTY;
}

int GUI_ObjectNeedsRedraw(GuiObject *obj) { return (obj->flags & OBJF_DIRTY) != 0; }

namespace {
void mark_list(GuiObject *head) {
    for (GuiObject *obj = head; obj; obj = obj->next) {
        if (gui_hidden(obj)) {
            // A hidden object left dirty would have its box erased by the next refresh, perhaps on
            // top of visible objects.
            obj->flags &= static_cast<uint8_t>(~OBJF_DIRTY);
            continue;
        }
        obj->flags |= OBJF_DIRTY;
        if (obj->type == OBJ_SCROLLABLE)
            mark_list(GUI_ScrollableRows(static_cast<GuiScrollable *>(obj)));
    }
}
}  // namespace

// Marks without drawing or clearing; the next refresh repaints over what is on the screen.
void GUI_RedrawAllObjects() { mark_list(objHEAD); }

void GUI_GetSize(GuiObject *obj, int *width, int *height) {
    *width = obj->box.width;
    *height = obj->box.height;
}

// Callers use the result as the start of their walk through the list, so objects before it are out
// of reach while those after it, such as a dialog's buttons, still take part.
GuiObject *GUI_IsModal() {
    if (objDIALOG) return objDIALOG;
    for (GuiObject *obj = objHEAD; obj; obj = obj->next) {
        if ((obj->flags & (OBJF_MODAL | OBJF_USED)) == (OBJF_MODAL | OBJF_USED) && !gui_hidden(obj))
            return obj;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void GUI_DrawObject(GuiObject *obj) {
    draw_by_type(obj);
    // Cleared after drawing, so a mark set by the object's own draw callback does not survive.
    obj->flags &= static_cast<uint8_t>(~OBJF_DIRTY);
}

// Draws visible objects whether or not they are dirty.
void GUI_DrawObjectList(GuiObject *head) {
    for (GuiObject *obj = head; obj; obj = obj->next) {
        if (gui_hidden(obj)) {
            obj->flags &= static_cast<uint8_t>(~OBJF_DIRTY);
        } else {
            GUI_DrawObject(obj);
        }
    }
}

void GUI_DrawObjects() { GUI_DrawObjectList(objHEAD); }

void GUI_DrawBackground(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // In a full redraw the screen is already clear, and erasing a box now could wipe out an object
    // drawn earlier in the same pass. A request for the whole screen is still carried out.
    if (FullRedraw) {
        if (x == 0 && y == 0 && w == LCD_WIDTH && h == LCD_HEIGHT) LCD_FillRect(0, 0, w, h, 0);
        return;
    }
    if (objDIALOG) {
        GUI_DialogDrawBackground(x, y, w, h);
        return;
    }
    LCD_FillRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                 static_cast<uint16_t>(h), 0);
}

void _GUI_RefreshScreen(GuiObject *head) {
    // Works in this order: full redraw, restoring a closed dialog's area, erasing hidden objects,
    // drawing dirty ones. For the rows of a scrollable it calls itself with their list as head.
    GuiObject *modal = GUI_IsModal();
    if (FullRedraw) {
        // With a dialog open, a value of 1 is dropped and the page behind it stays as it is.
        if (!modal || modal->type != OBJ_DIALOG || FullRedraw == 2) {
            dlg_active = false;
            LCD_Clear(0);
            LCD_DrawStop();  // the cleared screen must be presented even if nothing is drawn
            // Must stay nonzero through the loop: GUI_DrawBackground then skips erasing, and
            // GUI_DrawDialog paints its frame again.
            FullRedraw = 1;
            // Starts at the head even with a modal object, so that the page is painted first and
            // the dialog over it.
            for (GuiObject *obj = objHEAD; obj; obj = obj->next) {
                if (gui_hidden(obj)) {
                    obj->flags &= static_cast<uint8_t>(~OBJF_DIRTY);
                    continue;
                }
                if (obj->type == OBJ_DIALOG) {
                    dialog_box = obj->box;
                    dlg_active = true;
                }
                GUI_DrawObject(obj);
            }
            FullRedraw = 0;
            return;
        }
        FullRedraw = 0;
    }
    // The dialog has closed since it was last drawn: blank its area and mark what lay beneath it.
    if (dlg_active && !objDIALOG) {
        dlg_active = false;
        GuiBox box = dialog_box;
        dialog_box = {};
        LCD_FillRect(box.x, box.y, box.width, box.height, 0);
        for (GuiObject *obj = objHEAD; obj; obj = obj->next) {
            if (gui_hidden(obj)) continue;
            // Labels are marked wherever they are, other types if their box touches the dialog's.
            if (obj->type == OBJ_LABEL || boxes_touch(obj->box, box)) {
                obj->flags |= OBJF_DIRTY;
                // Rows are on their own list and carry their own flags, so marking the container
                // does not reach them.
                if (obj->type == OBJ_SCROLLABLE)
                    mark_list(GUI_ScrollableRows(static_cast<GuiScrollable *>(obj)));
            }
        }
    }
    GuiObject *start = head ? head : modal ? modal : objHEAD;
    // Erasing has a pass of its own before the drawing, so that the box of a hidden object cannot
    // wipe out a visible one just drawn.
    for (GuiObject *obj = start; obj; obj = obj->next) {
        if (gui_hidden(obj) && (obj->flags & OBJF_DIRTY)) {
            clear_box(obj->box);
            obj->flags &= static_cast<uint8_t>(~OBJF_DIRTY);
        }
    }
    for (GuiObject *obj = start; obj; obj = obj->next) {
        if (gui_hidden(obj)) continue;
        if (obj->type == OBJ_SCROLLABLE) {
            auto *s = static_cast<GuiScrollable *>(obj);
            // A scrollable with rows is not drawn as a whole here: its area is erased if it is
            // dirty, and its rows are refreshed by their own flags. Without rows it is handled
            // like other objects.
            if (GuiObject *rows = GUI_ScrollableRows(s)) {
                if (obj->flags & OBJF_DIRTY) {
                    clear_box(obj->box);
                    obj->flags &= static_cast<uint8_t>(~OBJF_DIRTY);
                }
                _GUI_RefreshScreen(rows);
                continue;
            }
        }
        if (!(obj->flags & OBJF_DIRTY)) continue;
        if (obj->type == OBJ_DIALOG) {
            // Stored before drawing because the box is needed after the dialog object is gone.
            dialog_box = obj->box;
            dlg_active = true;
        } else if (obj->flags & OBJF_TRANSPARENT) {
            // A transparent object may leave parts of its box unpainted, such as a button's
            // rounded corners, so the old pixels go first.
            clear_box(obj->box);
        }
        GUI_DrawObject(obj);
    }
}

void GUI_RefreshScreen() {
    _GUI_RefreshScreen(nullptr);
    LCD_ForceUpdate();
}

void GUI_DrawScreen() {
    // The value 2 repaints the page as well when a dialog is open.
    FullRedraw = 2;
    GUI_RefreshScreen();
}

// ---------------------------------------------------------------------------------------------
// Selection

GuiObject *GUI_GetSelected() { return objSELECTED; }

void GUI_SetSelected(GuiObject *obj) {
    // Null is ignored, so this function cannot clear the selection; Exit and GUI_SetSelectable do
    // that.
    if (!obj || obj == objSELECTED) return;
    // Both the old and the new object are marked, since the highlight leaves one and appears on
    // the other. The notify function already sees the new selection.
    _GUI_Redraw(objSELECTED);
    objSELECTED = obj;
    if (select_notify) select_notify(obj);
    _GUI_Redraw(obj);
}

void GUI_SetSelectable(GuiObject *obj, int selectable) {
    if (selectable) {
        obj->flags |= OBJF_SELECTABLE;
        return;
    }
    obj->flags &= static_cast<uint8_t>(~OBJF_SELECTABLE);
    if (obj == objSELECTED) {
        // The selection is dropped without a call to the notify function.
        objSELECTED = nullptr;
        _GUI_Redraw(obj);
    }
}

int GUI_IsSelectable(GuiObject *obj) { return (obj->flags & OBJF_SELECTABLE) != 0; }

void GUI_Select1stSelectableObj() {
    for (GuiObject *obj = objHEAD; obj; obj = obj->next) {
        if (obj->flags & OBJF_SELECTABLE) {
            // Goes through GUI_SetSelected, so the notify function runs unless the object was
            // already selected. With nothing selectable the selection stays.
            GUI_SetSelected(obj);
            return;
        }
    }
}

// Tries the rows of the current scrollable, then the objects after it, then wraps to the start.
// With A, B and C selectable, A leads to B and C back to A. A lone selectable object leads to
// itself, which callers must compare with the current one.
GuiObject *GUI_GetNextSelectable(GuiObject *current) {
    if (!objHEAD) return nullptr;
    GuiObject *from = current;
    if (current && (current->flags & OBJF_IN_SCROLLABLE)) {
        if (GuiScrollable *s = GUI_FindScrollableParent(current)) {
            if (GuiObject *next = GUI_ScrollableGetNextSelectable(s, current)) return next;
            // The rows are used up, so the walk goes on after their container.
            from = s;
        }
    }
    GuiObject *modal = GUI_IsModal();
    GuiObject *start = from ? from->next : modal ? modal : objHEAD;
    for (GuiObject *obj = start; obj; obj = obj->next) {
        if (!visible_selectable(obj)) continue;
        if (obj->type == OBJ_SCROLLABLE)
            return GUI_ScrollableGetNextSelectable(static_cast<GuiScrollable *>(obj), nullptr);
        return obj;
    }
    // Wraps once: the second call has no current object and therefore cannot recurse again.
    return current ? GUI_GetNextSelectable(nullptr) : nullptr;
}

GuiObject *GUI_GetPrevSelectable(GuiObject *current) {
    GuiObject *cur = current;
    if (cur && (cur->flags & OBJF_IN_SCROLLABLE)) {
        if (GuiScrollable *s = GUI_FindScrollableParent(cur)) {
            if (GuiObject *prev = GUI_ScrollableGetPrevSelectable(s, cur)) return prev;
            cur = s;
        }
    }
    GuiObject *modal = GUI_IsModal();
    GuiObject *found = nullptr;
    // The last match before the current object is its predecessor. If there is none, the loop
    // below takes the last match after it: with A, B and C, going back from A gives C.
    for (GuiObject *obj = modal ? modal : objHEAD; obj && obj != cur; obj = obj->next)
        if (visible_selectable(obj)) found = obj;
    if (!found && cur) {
        for (GuiObject *obj = cur->next; obj; obj = obj->next)
            if (visible_selectable(obj)) found = obj;
    }
    // Nothing else can be selected, so the current object is returned.
    if (!found) found = cur;
    // Without a current row the container itself picks the row to enter.
    if (found && found->type == OBJ_SCROLLABLE)
        return GUI_ScrollableGetPrevSelectable(static_cast<GuiScrollable *>(found), nullptr);
    return found;
}

void GUI_SelectionNotify(GuiSelectNotify notify) { select_notify = notify; }

// ---------------------------------------------------------------------------------------------
// Touch

int _GUI_CheckTouch(GuiPoint coords, int long_press, GuiObject *head) {
    GuiObject *modal = GUI_IsModal();
    // The first object in list order that accepts the point wins, and the search ends there.
    for (GuiObject *obj = head ? head : modal ? modal : objHEAD; obj; obj = obj->next) {
        if (gui_hidden(obj)) continue;
        bool inside = coords_in_box(obj->box, coords);
        switch (obj->type) {
            case OBJ_BUTTON:
                if (!inside) break;
                // Another object is still pressed: its release must come first, so this touch is
                // refused.
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                _GUI_Redraw(obj);
                return 1;
            case OBJ_LABEL:
                // A label without a press function is passed over, so an object later in the list
                // can take the touch at the same point.
                if (!inside || !static_cast<GuiLabel *>(obj)->press_callback) break;
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchLabel(obj, &coords, long_press);
            case OBJ_XYGRAPH:
                if (!inside || !static_cast<GuiXYGraph *>(obj)->touch_callback) break;
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchXYGraph(obj, &coords, long_press);
            case OBJ_IMAGE:
                if (!inside || !static_cast<GuiImage *>(obj)->press_callback) break;
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchImage(obj, &coords, long_press);
            case OBJ_TEXTSELECT:
                if (!inside) break;
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchTextSelect(obj, &coords, long_press);
            case OBJ_LISTBOX:
                if (!inside) break;
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchListbox(obj, &coords, long_press);
            case OBJ_SCROLLBAR:
                if (!inside) break;
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchScrollbar(obj, &coords, long_press);
            case OBJ_KEYBOARD:
                // A keyboard gets the touch wherever the point lies, so objects after it in the
                // list are not reached.
                if (!may_touch(obj)) return 0;
                objTOUCHED = obj;
                return GUI_TouchKeyboard(obj, &coords, long_press);
            case OBJ_SCROLLABLE:
                if (!inside) break;
                return _GUI_CheckTouch(coords, long_press,
                                       GUI_ScrollableRows(static_cast<GuiScrollable *>(obj)));
            default: break;  // dialogs, bar graphs and rectangles are never hit
        }
    }
    return 0;
}

int GUI_CheckTouch(GuiPoint coords, int long_press) {
    return _GUI_CheckTouch(coords, long_press, nullptr);
}

void GUI_TouchRelease() {
    GuiObject *obj = objTOUCHED;
    if (!obj) return;
    // Cleared first: the press function may remove the object or start another press.
    objTOUCHED = nullptr;
    switch (obj->type) {
        case OBJ_BUTTON: {
            auto *button = static_cast<GuiButton *>(obj);
            // Marked before the press function runs, because that function may remove the button.
            _GUI_Redraw(obj);
            if (button->press_callback) button->press_callback(obj, button->cb_data);
            break;
        }
        // Null coordinates with PRESS_RELEASE tell the touch functions that the press has ended.
        case OBJ_LABEL: GUI_TouchLabel(obj, nullptr, PRESS_RELEASE); break;
        case OBJ_IMAGE: GUI_TouchImage(obj, nullptr, PRESS_RELEASE); break;
        case OBJ_TEXTSELECT: GUI_TouchTextSelect(obj, nullptr, PRESS_RELEASE); break;
        case OBJ_KEYBOARD: GUI_TouchKeyboard(obj, nullptr, PRESS_RELEASE); break;
        case OBJ_SCROLLBAR: GUI_TouchScrollbar(obj, nullptr, PRESS_RELEASE); break;
        // Listboxes and XY graphs get their touch in _GUI_CheckTouch; for them the release merely
        // clears objTOUCHED.
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Buttons

void GUI_HandleInput(int source, int32_t value) {
    GuiObject *obj = objSELECTED;
    // Input reaches the selected text select and is dropped for other objects or when nothing is
    // selected.
    if (!obj || obj->type != OBJ_TEXTSELECT) return;
    auto *select = static_cast<GuiTextSelect *>(obj);
    if (!select->input_callback) return;
    select->input_callback(obj, source, value, select->cb_data);
    // The callback may have changed the value shown.
    _GUI_Redraw(obj);
}

namespace {
// Text selects and Enter start their work on the press; moving the selection and Exit wait for the
// release. Events not used here return 1 while a modal object is open and 0 otherwise.
unsigned handle_buttons(uint32_t button, unsigned flags, void *) {
    const unsigned modal = GUI_IsModal() ? 1 : 0;
    const bool left_right = gui_button(button, BUT_LEFT) || gui_button(button, BUT_RIGHT);
    const bool enter = gui_button(button, BUT_ENTER);
    if (flags & BUTTON_RELEASE) {
        // Whatever Left, Right or Enter pressed ends here, even an object other than the
        // selection that Enter's hit test found at the selection's centre.
        if (objTOUCHED && (left_right || enter)) {
            GUI_TouchRelease();
            return 1;
        }
        // The release that follows a long press must not also move the selection.
        if (flags & BUTTON_HAD_LONGPRESS) return 0;
        // Up with nothing selected acts like Down and picks the first selectable object instead of
        // the last.
        if (gui_button(button, BUT_DOWN) || (gui_button(button, BUT_UP) && !objSELECTED)) {
            GuiObject *obj = GUI_GetNextSelectable(objSELECTED);
            if (obj && obj != objSELECTED) GUI_SetSelected(obj);
            return 1;
        }
        if (gui_button(button, BUT_UP)) {
            GuiObject *obj = GUI_GetPrevSelectable(objSELECTED);
            if (obj && obj != objSELECTED) GUI_SetSelected(obj);
            return modal;
        }
        // Exit closes an open dialog with result 0; otherwise it clears the selection. With
        // nothing selected, Exit is not used here.
        if (gui_button(button, BUT_EXIT) && objSELECTED) {
            if (objDIALOG) {
                DialogClose(static_cast<GuiDialog *>(objDIALOG), 0);
            } else {
                _GUI_Redraw(objSELECTED);
                objSELECTED = nullptr;
                // Called directly because GUI_SetSelected ignores null.
                if (select_notify) select_notify(nullptr);
            }
            return 1;
        }
        return modal;
    }
    if (GUI_IsEmpty()) return modal;
    const bool long_press = flags & BUTTON_LONGPRESS;
    // The short press is claimed although its work happens at the release; a long press is not
    // used here.
    if (gui_button(button, BUT_DOWN) || gui_button(button, BUT_UP) || gui_button(button, BUT_EXIT))
        return long_press ? modal : 1;
    // Left and Right also act on long presses, Enter on the short one alone. Nothing starts while
    // a different object is still pressed.
    if ((left_right || (enter && !long_press)) && objSELECTED &&
        (!objTOUCHED || objTOUCHED == objSELECTED)) {
        GuiObject *obj = objSELECTED;
        if (obj->type == OBJ_TEXTSELECT) {
            int number = enter ? BUT_ENTER : gui_button(button, BUT_RIGHT) ? BUT_RIGHT : BUT_LEFT;
            GUI_PressTextSelect(obj, number, long_press);
            // Recorded so that the release of the button ends this press through GUI_TouchRelease.
            objTOUCHED = obj;
            return 1;
        }
        if (enter) {
            // Enter acts as a touch at the middle of the selected object: x = 20 with width 40
            // gives column 40.
            GuiPoint centre = {static_cast<uint16_t>(obj->box.x + obj->box.width / 2),
                               static_cast<uint16_t>(obj->box.y + obj->box.height / 2)};
            GUI_CheckTouch(centre, 0);
        }
        return 1;
    }
    return modal;
}

unsigned handle_modalbuttons(uint32_t button, unsigned flags, void *) {
    // A dialog acts on the press, so releases are claimed and do nothing.
    if (flags & BUTTON_RELEASE) return 1;
    if (gui_button(button, BUT_EXIT)) {
        // Set directly, without a hit test, so that GUI_TouchRelease runs the button's action at
        // once. objModalButton is the dialog's last button, Cancel when there are two; a dialog
        // without buttons leaves null here and nothing happens.
        objTOUCHED = objModalButton;
        GUI_TouchRelease();
        return 1;
    }
    if (gui_button(button, BUT_ENTER)) {
        // Enter prefers the selected button and falls back to the dialog's last one.
        objTOUCHED = objSELECTED ? objSELECTED : objModalButton;
        GUI_TouchRelease();
        return 1;
    }
    return 0;
}
}  // namespace

// Turns navigation by buttons on or off; the handler works on whatever the list holds at the time
// of the event.
void GUI_HandleButtons(int enable) {
    if (enable) {
        BUTTON_RegisterCallback(&button_action, NAV_BUTTONS,
                                BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                                handle_buttons, nullptr);
    } else {
        BUTTON_UnregisterCallback(&button_action);
    }
}

// GUI_CreateDialog switches this on and GUI_RemoveObj switches it off. The calls must stay paired,
// or the handler would go on claiming Enter, Exit and releases after the dialog is gone.
void GUI_HandleModalButtons(int enable) {
    if (enable) {
        BUTTON_RegisterCallback(&button_modalaction, ALL_BUTTONS,
                                BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                                handle_modalbuttons, nullptr);
    } else {
        BUTTON_UnregisterCallback(&button_modalaction);
    }
}
