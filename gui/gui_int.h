#pragma once
// Shared between the toolkit's own files: linking, the refresh of a list, and the pieces of the
// widgets that the object core calls by type.
#include "gui/gui.h"

// Appends the object at the end of the list that objHEAD starts, marked used and dirty.
void connect_object(GuiObject *obj);
void _GUI_RefreshScreen(GuiObject *head);
// Draws every object of the list that starts at head, skipping (and cleaning) hidden ones.
void GUI_DrawObjectList(GuiObject *head);

inline bool gui_hidden(const GuiObject *obj) { return obj->flags & OBJF_HIDDEN; }
inline bool gui_button(uint32_t buttons, int button) { return buttons & CHAN_ButtonMask(button); }

// Widgets' parts that the core needs.
void GUI_ListboxRelease(GuiListbox *listbox);     // withdraws its button registration
void GUI_KeyboardRelease(GuiKeyboard *keyboard);  // withdraws its button registration
void GUI_ScrollableMarkRows(GuiScrollable *scrollable);
GuiObject *GUI_ScrollableRows(GuiScrollable *scrollable);
void GUI_ResetDialog();
void GUI_DialogObjectRemoved(GuiObject *obj);  // forgets it as the selection to restore
void _bargraph_trim_horizontal(GuiBarGraph *graph, int32_t value);
void _bargraph_trim_vertical(GuiBarGraph *graph, int32_t value);
unsigned _bargraph_get_color(int32_t value);
