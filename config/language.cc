#include "config/language.h"

namespace {
bool translation_on = true;
bool remembered_state = true;
}  // namespace

const char *_tr(const char *text) {
    (void)translation_on;  // no language file is loaded yet: the built-in texts stand
    return text;
}

void CONFIG_EnableLanguage(int on) {
    if (on) {
        translation_on = remembered_state;
    } else {
        remembered_state = translation_on;
        translation_on = false;
    }
}
