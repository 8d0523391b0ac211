#pragma once
// Translation of the firmware's texts: language files "language/lang*" map the hash of each
// English text to its translation.
#include <cstdint>

constexpr int MAX_LANG_ENTRIES = 430;    // the last one ends the table
constexpr int LANG_STRINGS_SIZE = 8192;  // translated texts, each terminated

// The translated text, or the text itself when no translation applies or translation is off.
const char *_tr(const char *text);
// 32-bit FNV-1 of the text's bytes, folded to 16 bits (low half XOR high half).
uint16_t fnv_16_str(const char *text);
// Loads language n, the n-th "lang" file of "language" in listing order, and sets
// Transmitter.language to n; 0, or a language that is not there, leaves the built-in texts
// (language 0). A table or text store that fills up keeps what was read until then.
void CONFIG_ReadLang(unsigned n);
// Off switches translation off; on undoes the matching off. Calls nest: translation comes back
// with the last on. File readers and writers run with translation off so that names are stored
// untranslated.
void CONFIG_EnableLanguage(int on);
// Ends the text at its first CR or LF and turns the sequences \n and \t into a line feed and a
// tab; returns the new length.
int fix_crlf(char *text);

void CONFIG_ResetLanguage();  // built-in texts, translation enabled
