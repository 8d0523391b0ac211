#include "config/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "config/language.h"
#include "core/misc.h"
#include "main/printf.h"

namespace {
constexpr int MAX_LINE = 200;    // a piece of a line: 199 bytes and the terminator
constexpr int MAX_SECTION = 50;  // 49 characters and the terminator
constexpr const char *DATA_FOLDER = "filesystem/qaro10";

DIR *open_dir;  // the one listing that may be open

// The checker's report function and the line it is told about.
IniReportFn report_fn;
const char *report_file = "";
int report_line;
bool line_reported;  // the handler already said what is wrong with this line

// The C library's isspace depends on the locale and is undefined for negative chars.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char *rstrip(char *start, char *end) {
    while (end > start && is_space(end[-1])) *--end = '\0';
    return start;
}

char *lskip(char *s) {
    while (*s && is_space(*s)) s++;
    return s;
}

// First of `chars` in `s`, or the start of an inline comment (a ';' after white space), or the
// terminator.
char *find_chars_or_comment(char *s, const char *chars) {
    bool was_space = false;
    while (*s && !(chars && std::strchr(chars, *s)) && !(was_space && *s == ';')) {
        was_space = is_space(*s);
        s++;
    }
    return s;
}

// Reads one piece of a line: up to and including '\n', at most MAX_LINE - 1 bytes. The piece
// is a text: whatever follows a NUL byte inside it is dropped. False at the end of the file.
bool read_piece(FILE *file, char *line) {
    int n = 0;
    while (n < MAX_LINE - 1) {
        int c = std::getc(file);
        if (c == EOF) break;
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[n] = '\0';
    return n > 0;
}
}  // namespace

int ini_parse_file(FILE *file, IniHandler handler, void *user) {
    char line[MAX_LINE];
    char section[MAX_SECTION] = "";
    int lineno = 0;
    int error = 0;
    int result = 1;
    int physical = 0;
    bool line_ended = true;

    while (result != -1 && read_piece(file, line)) {
        lineno++;
        size_t length = std::strlen(line);
        bool continued = !line_ended;
        if (line_ended) physical++;
        report_line = physical;
        line_ended = length > 0 && line[length - 1] == '\n';
        char *start = line;
        if (lineno == 1 && static_cast<unsigned char>(start[0]) == 0xEF &&
            static_cast<unsigned char>(start[1]) == 0xBB &&
            static_cast<unsigned char>(start[2]) == 0xBF) {
            start += 3;
        }
        start = lskip(rstrip(start, start + std::strlen(start)));
        if (continued && *start) {
            CONFIG_Report("line longer than %d characters: the rest is read as a line of its own",
                          MAX_LINE - 2);
        }

        if (*start == ';' || *start == '#') continue;
        if (*start == '[') {
            char *end = find_chars_or_comment(start + 1, "]");
            if (*end == ']') {
                *end = '\0';
                strlcpy(section, start + 1, sizeof section);
                if (std::strlen(start + 1) >= sizeof section) {
                    CONFIG_Report("section name cut to %d characters: [%s]",
                                  static_cast<int>(sizeof section) - 1, section);
                }
            } else {
                CONFIG_Report("section line without \"]\" is ignored");
                if (!error) error = lineno;
            }
            continue;
        }
        if (!*start) continue;

        char *end = find_chars_or_comment(start, "=");
        if (*end != '=') end = find_chars_or_comment(start, ":");
        if (*end != '=' && *end != ':') {
            CONFIG_Report("line without \"=\" is ignored");
            if (!error) error = lineno;
            continue;
        }
        *end = '\0';
        char *key = rstrip(start, end);
        char *value = lskip(end + 1);
        char *comment = find_chars_or_comment(value, nullptr);
        *comment = '\0';
        rstrip(value, comment);

        line_reported = false;
        result = handler(user, section, key, value);
        if (result != 1 && !line_reported) {
            if (*section) {
                CONFIG_Report("unknown key \"%s\" in section [%s] is ignored", key, section);
            } else {
                CONFIG_Report("unknown key \"%s\" at the top is ignored", key);
            }
        }
        if (result != 1 && !error) error = lineno;
    }
    return error;
}

int ini_parse(const char *filename, IniHandler handler, void *user) {
    FILE *file = std::fopen(filename, "r");
    if (!file) return -1;
    // Readers may read another file in the middle of one (a model's default layout).
    const char *outer_file = report_file;
    int outer_line = report_line;
    report_file = filename;
    int error = ini_parse_file(file, handler, user);
    report_file = outer_file;
    report_line = outer_line;
    std::fclose(file);
    return error;
}

void CONFIG_SetReport(IniReportFn report) { report_fn = report; }
int CONFIG_Reporting() { return report_fn != nullptr; }

namespace {
void report(const char *file, int line, const char *format, va_list args) {
    char message[200];
    tfp_vsnprintf(message, sizeof message, format, args);
    report_fn(file, line, message);
}
}  // namespace

void CONFIG_Report(const char *format, ...) {
    if (!report_fn) return;
    line_reported = true;
    va_list args;
    va_start(args, format);
    report(report_file, report_line, format, args);
    va_end(args);
}

int CONFIG_ReportLine() { return report_line; }

void CONFIG_ReportAt(const char *file, int line, const char *format, ...) {
    if (!report_fn) return;
    va_list args;
    va_start(args, format);
    report(file, line, format, args);
    va_end(args);
}

int CONFIG_IniParse(const char *filename, IniHandler handler, void *user) {
    CONFIG_EnableLanguage(0);
    int result = ini_parse(filename, handler, user);
    CONFIG_EnableLanguage(1);
    return result;
}

int FS_Mount() { return chdir(DATA_FOLDER) == 0; }

int FS_OpenDir(const char *path) {
    FS_CloseDir();
    open_dir = opendir(path);
    return open_dir != nullptr;
}

int FS_ReadDir(char *name) {
    if (!open_dir) return 0;
    const dirent *entry = readdir(open_dir);
    if (!entry) return 0;
    strlcpy(name, entry->d_name, 13);
    return 1;
}

void FS_CloseDir() {
    if (open_dir) closedir(open_dir);
    open_dir = nullptr;
}

int fexists(const char *path) {
    FILE *file = std::fopen(path, "r");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

void fempty(FILE *file) {
    std::fflush(file);
    int fd = fileno(file);
    struct stat st;
    // Cutting to 0 and growing back leaves zero bytes of the old length. A failure has nobody
    // to be told: the logger goes on with whatever the file then holds.
    bool done =
        fd >= 0 && fstat(fd, &st) == 0 && ftruncate(fd, 0) == 0 && ftruncate(fd, st.st_size) == 0;
    (void)done;
    std::rewind(file);
}

namespace {
// Makes a rename survive a power cut: syncs the folder that holds `path`.
void sync_folder(const char *path) {
    char folder[64];
    strlcpy(folder, path, sizeof folder);
    char *slash = std::strrchr(folder, '/');
    if (slash) {
        *slash = '\0';
    } else {
        strlcpy(folder, ".", sizeof folder);
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
}  // namespace

int FS_ReplaceFile(const char *path, const char *temp, void (*write)(FILE *file)) {
    FILE *file = std::fopen(temp, "w");
    if (!file) return 0;
    write(file);
    bool ok = !std::ferror(file) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temp, path) == 0) {
        sync_folder(path);
        return 1;
    }
    std::remove(temp);
    return 0;
}
