#pragma once
// The mixer pages: the channel list, the editor of one channel's lines in its three layouts,
// the curve editor and the limits editor. They share one state in the page memory: the channel
// being edited as a working copy, stored only by "Save" (the limits are written as they change).
#include <cstdint>

#include "config/model.h"
#include "core/inputs.h"
#include "pages/pages.h"

struct GuiObject;

struct MixerPageState {
    MixerSetup setup;     // channel, template, working lines, working limit
    uint8_t num_complex;  // lines of the "Complex" layout
    uint8_t cur;          // the line being edited
    uint8_t link_curves;  // "Expo&DR": bit 0 mid rate, bit 1 low rate use the high-rate curve
    Limit limit_entry;    // the limit on entry to the limits editor, for "Revert"
    int32_t raw[SOURCE_COUNT + 1];  // inputs the graphs evaluate against
    // The curve editor: a copy of the line's curve, the point and side edited.
    Curve curve;
    uint8_t curve_line;
    uint8_t curve_point;
    uint8_t pos_neg;  // 0 symmetric, 1 positive side, 2 negative side
    void (*curve_return)();
    // The reorder list and the keyboard work on these.
    uint8_t order[NUM_CHANNELS];
    char rename[VIRT_NAME_SIZE];
    uint8_t rename_channel;
    char text[4][SOURCE_NAME_SIZE];
    uint8_t screen;            // MixerScreen
    uint16_t editor_row;       // the editor's selected row while a sub-editor is shown
    uint8_t back_to_row;       // the editor comes back on editor_row
    GuiObject *last_selected;  // the graphs follow the selected row
};

enum MixerScreen : uint8_t {
    MIXSCREEN_LIST,
    MIXSCREEN_EDITOR,
    MIXSCREEN_CURVE,
    MIXSCREEN_LIMITS,
    MIXSCREEN_OTHER
};

MixerPageState *MIXPAGE_State();

// Names of a channel as the mixer pages show it (the buffer has SOURCE_NAME_SIZE bytes).
const char *MIXPAGE_ChanNameProtoCB(char *buffer, unsigned channel);
const char *MIXPAGE_ChannelNameCB(GuiObject *obj, const void *data);  // data: channel index
// "%d" of the number the data points to (an int8_t), for selectors that show a count.
const char *PAGEMIXER_SetNumberCB(GuiObject *obj, int dir, void *data);

void MIXPAGE_ChangeTemplate(int show_header);  // shows the editor for the current template
void MIXPAGE_RedrawGraphs();
void MIXPAGE_RedrawCurveGraph();
void MIXPAGE_EditCurves(uint8_t line, void (*return_cb)());
void MIXPAGE_EditLimits();
// Opens the editor on `channel` (the press on its template in the list). 0 with a message
// when the channel cannot be edited here.
int MIXPAGE_OpenEditor(unsigned channel);
// Layout rule: the number of working lines the current template stores, after fixing them up.
int MIXPAGE_ApplyLayout();
// Stores the editor's channel; 0 with a message when the model's list has no room.
int MIXPAGE_Save();
// 1 for a long press of Enter, the editors' save key: the press that started it is taken, so
// that it does nothing when it ends.
int MIXPAGE_TakeLongEnter(uint32_t buttons, unsigned flags);

// Rebuilds the model's mixer list for a new channel order: `order[j]` is the 1-based channel
// that moves to place j. Every reference to a moved channel follows it. 0 with a message, and
// nothing changed, when the new list does not fit or would move the swash inputs.
int MIXPAGE_ReorderChannels(const uint8_t *order);
int MIXPAGE_NumRows();  // channels the list shows: the model's outputs and the virtual ones

// The list screen within the mixer page, and its row offset kept across visits.
void MIXPAGE_ShowList();
void MIXPAGE_ResetState();

// The mixer page's row of the page table.
void PAGE_MixerInit(int8_t argument);
void PAGE_MixerEvent();
void PAGE_MixerExit();
