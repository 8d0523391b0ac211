#pragma once
// Translation of the firmware's texts.

// The translated text, or the text itself when no translation applies or translation is off.
const char *_tr(const char *text);
// Off remembers the current state and switches translation off; on restores the remembered
// state. File readers and writers run with translation off so that names are stored untranslated.
void CONFIG_EnableLanguage(int on);
