#pragma once
// The model setup page, its sub-screens and the file chooser that loads, copies and resets
// models, applies templates, picks icons and loads main-page layouts.
#include <cstdint>

// Chooser modes.
enum LoadSaveMode : uint8_t {
    LOAD_MODEL = 0,
    SAVE_MODEL = 1,
    LOAD_TEMPLATE = 2,
    LOAD_ICON = 3,
    LOAD_LAYOUT = 4,
};

void PAGE_ModelInit(int8_t argument);
void PAGE_ModelEvent();
void PAGE_ModelExit();
void MODELPAGE_Config();   // the helicopter swash sub-screen
void MODELPROTO_Config();  // the protocol options sub-screen
void MODELTRAIN_Config();  // the trainer (PPM input) sub-screen
// Shows the chooser in place of the current screen; `done` rebuilds the caller's screen with -1,
// after the chosen action or when the chooser is left.
void MODELPage_ShowLoadSave(int mode, void (*done)(int8_t argument));

// Chooser listing, shared with its tests: whether `name` (as a folder listing gives it) is a
// plain short file name of a regular file inside `folder`.
int LOADSAVE_IsListable(const char *folder, const char *name);
// The most entries a chooser list holds.
constexpr int LOADSAVE_MAX_ENTRIES = 255;

// An Ok/Cancel question over the current screen; `ok` runs when Ok is chosen. Refused (0) while
// another dialog is shown.
int PAGE_Confirm(const char *text, void (*ok)());

void MODELPAGE_ResetState();  // tests
