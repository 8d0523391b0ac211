/*
 * Keeps one loaded language as a table of 16-bit hashes and a store of translated texts, and looks
 * texts up in it. CONFIG_ReadLang fills both from pairs of lines: a ':' line with the English
 * text, then a line with the translation. _tr hashes the text it is given and walks the table up
 * to its end mark. Both sides must hash the same bytes, so the English line goes through fix_crlf
 * before it is hashed. Table, store and the depth of switched-off calls are file-wide state.
 */
#include "config/language.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "config/ini.h"
#include "config/tx.h"
#include "core/clock.h"

namespace {
constexpr uint16_t TABLE_END = 0xFFFF;
constexpr int LINE_SIZE = 300;  // pieces of at most 299 characters

struct LookupEntry {
    uint16_t hash;
    uint16_t pos;  // offset into strings; TABLE_END ends the table
};
LookupEntry lookupmap[MAX_LANG_ENTRIES] = {{0, TABLE_END}};
char strings[LANG_STRINGS_SIZE];
unsigned disabled_depth;  // open CONFIG_EnableLanguage(0) calls

// Name of the n-th "lang" entry of the language folder into `name` (13 bytes).
bool find_language_file(unsigned n, char *name) {
    if (!FS_OpenDir("language")) return false;
    unsigned count = 0;
    bool found = false;
    while (!found && FS_ReadDir(name)) {
        if (strncasecmp(name, "lang", 4) == 0 && ++count == n) found = true;
    }
    FS_CloseDir();
    return found;
}
}  // namespace

uint16_t fnv_16_str(const char *text) {
    uint32_t hash = 0x811C9DC5;
    for (auto p = reinterpret_cast<const uint8_t *>(text); *p; p++) hash = (hash * 16777619u) ^ *p;
    return static_cast<uint16_t>((hash & 0xFFFF) ^ (hash >> 16));
}

const char *_tr(const char *text) {
    if (disabled_depth || lookupmap[0].pos == TABLE_END) return text;
    uint16_t hash = fnv_16_str(text);
    for (const LookupEntry &e : lookupmap) {
        if (e.pos == TABLE_END) break;
        // Only hashes are compared, so of two English texts with the same 16-bit hash the entry
        // read first answers for both.
        if (e.hash == hash) return strings + e.pos;
    }
    return text;
}

int fix_crlf(char *text) {
    char *in = text, *out = text;
    while (*in && *in != '\r' && *in != '\n') {
        if (in[0] == '\\' && (in[1] == 'n' || in[1] == 't')) {
            *out++ = in[1] == 'n' ? '\n' : '\t';
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<int>(out - text);
}

void CONFIG_ReadLang(unsigned n) {
    // The table is emptied before anything can fail, so each early return leaves the built-in
    // texts with language 0.
    lookupmap[0].pos = TABLE_END;
    Transmitter.language = 0;
    char name[13];
    if (n == 0 || n > 255 || !find_language_file(n, name)) return;
    char path[sizeof "language/" + sizeof name];
    std::snprintf(path, sizeof path, "language/%s", name);
    FILE *file = std::fopen(path, "r");
    if (!file) return;

    char line[LINE_SIZE];
    int count = 0;
    unsigned used = 0;
    bool first_line = true;
    while (std::fgets(line, sizeof line, file)) {
        CLOCK_ResetWatchdog();
        char *text = line;
        if (first_line && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        first_line = false;
        if (*text != ':') continue;
        // One slot stays free for the end mark, so 429 translations fit.
        if (count == MAX_LANG_ENTRIES - 1) break;
        fix_crlf(text + 1);
        uint16_t hash = fnv_16_str(text + 1);
        if (!std::fgets(line, sizeof line, file)) break;
        unsigned length = static_cast<unsigned>(fix_crlf(line));
        // An empty translation would blank the text on the screen; the English one stays.
        if (length == 0) continue;
        if (used + length + 1 > LANG_STRINGS_SIZE) break;
        lookupmap[count].hash = hash;
        // The room check keeps used below 8192, so a position fits 16 bits and cannot equal
        // TABLE_END.
        lookupmap[count].pos = static_cast<uint16_t>(used);
        std::memcpy(strings + used, line, length + 1);
        used += length + 1;
        count++;
    }
    lookupmap[count].pos = TABLE_END;
    std::fclose(file);
    Transmitter.language = static_cast<uint8_t>(n);
}

void CONFIG_EnableLanguage(int on) {
    if (!on)
        disabled_depth++;
    else if (disabled_depth)
        disabled_depth--;
}

void CONFIG_ResetLanguage() {
    lookupmap[0].pos = TABLE_END;
    disabled_depth = 0;
}
