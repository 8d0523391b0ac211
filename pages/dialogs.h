#pragma once
// The system dialogs that can appear over any page: the start-up safety check, the binding
// countdown, warnings, and the confirmations of a standard-mixer reset and of a permanent-timer
// reset. They share one dialog object, so at most one is shown; each call acts only on its own
// kind of dialog and leaves another one that is shown alone.
#include <cstdint>

struct GuiObject;

constexpr int DLG_STRING_SIZE = 64;  // warning texts are cut to 63 characters

int PAGE_DialogVisible();
// Called by the protocol layer on every pass while it waits for safe inputs.
void PAGE_ShowSafetyDialog();
// Opens or refreshes the binding dialog; with `update` only refreshes one that is shown.
void PAGE_ShowBindingDialog(int update);
void PAGE_CloseBindingDialog();  // closes the binding dialog, if it is the one shown
// Opens a warning with `text` unless a dialog is shown. The title is not shown.
void PAGE_ShowWarning(const char *title, const char *text);
void PAGE_ShowLowBattDialog();
void PAGE_ShowInvalidModule();
// Missing radio modules: one name per module slot (null where the module is there).
void PAGE_ShowModuleDialog(const char *const missing[5]);
// Confirmation of a reset for the standard mixer; `obj` is redrawn after a reset.
void PAGE_ShowInvalidStandardMixerDialog(GuiObject *obj);
void PAGE_ShowResetPermTimerDialog(GuiObject *obj, unsigned timer);

// The template that a standard-mixer reset loads.
constexpr const char *STANDARD_TEMPLATE = "heli_std.ini";

// Hands the dialogs to the protocol layer (page start-up).
void PAGE_RegisterDialogs();
void PAGE_ResetDialogs();
