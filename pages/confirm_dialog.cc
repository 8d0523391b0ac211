// The Ok/Cancel question that guards what cannot be undone: a reset, an overwrite, a template.
#include "config/language.h"
#include "core/misc.h"
#include "gui/gui.h"
#include "pages/dialogs.h"
#include "pages/model_page.h"

namespace {
constexpr int CONFIRM_X = 2, CONFIRM_Y = 2, CONFIRM_W = 124, CONFIRM_H = 60;

GuiDialog confirm_obj;  // outside the page area: a page rebuild must not clear it
char confirm_text[DLG_STRING_SIZE];
void (*confirm_ok)();

void close_cb(int result, void *) {
    void (*ok)() = confirm_ok;
    confirm_ok = nullptr;
    if (result && ok) ok();
}
}  // namespace

int PAGE_Confirm(const char *text, void (*ok)()) {
    if (objDIALOG) return 0;
    strlcpy(confirm_text, text, sizeof confirm_text);
    if (!GUI_CreateDialog(&confirm_obj, CONFIRM_X, CONFIRM_Y, CONFIRM_W, CONFIRM_H, nullptr,
                          nullptr, close_cb, DLG_OK_CANCEL, confirm_text)) {
        return 0;
    }
    confirm_ok = ok;
    return 1;
}
