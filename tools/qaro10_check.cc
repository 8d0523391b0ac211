// qaro10-check: reads model, template, layout, tx.ini and hardware.ini files with the firmware's
// own readers and lists every line that the firmware would ignore or take changed.
//
//   qaro10-check [--fix] [--kind KIND] [--data FOLDER] FILE...
//
// Prints "file:line: message" per finding and a last line with the counts. Exit status 0 when
// every file is clean, 1 with findings, 2 when a file cannot be read or the arguments are wrong.
// --fix writes a file that has findings the way the firmware saves it (models and tx.ini; the
// firmware never writes the other kinds), after keeping the old file as <name>.bak beside it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "tests/support/target.h"

namespace fs = std::filesystem;

namespace {
enum Kind { MODEL, TEMPLATE, LAYOUT, TX, HARDWARE, KIND_COUNT };
constexpr const char *KIND_NAMES[KIND_COUNT] = {"model", "template", "layout", "tx", "hardware"};

struct Finding {
    std::string file;  // as the reader opened it
    int line;
    std::string message;
};
std::vector<Finding> findings;

void collect(const char *file, int line, const char *message) {
    findings.push_back({file, line, message});
}

// The kind of a file by its name and folder, as the firmware finds them in its data folder.
Kind kind_of(const fs::path &path) {
    std::string name = path.filename().string();
    std::string folder = path.parent_path().filename().string();
    if (name == "tx.ini") return TX;
    if (name == "hardware.ini") return HARDWARE;
    if (folder == "layout") return LAYOUT;
    if (folder == "template") return TEMPLATE;
    return MODEL;
}

// The data folder a file belongs to: the nearest folder above it that holds the transmitter's
// description or the model icons. Icons and the default layout are looked up there.
fs::path data_folder_of(const fs::path &file) {
    for (fs::path dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        std::error_code ec;
        if (fs::exists(dir / "hardware.ini", ec) || fs::is_directory(dir / "modelico", ec)) {
            return dir;
        }
        if (dir == dir.root_path()) break;
    }
    return file.parent_path();
}

// "models/model3.ini" is model 3, "default.ini" model 0; the number only names a nameless model.
unsigned model_number(const fs::path &file) {
    std::string name = file.filename().string();
    unsigned n = 0;
    if (std::sscanf(name.c_str(), "model%u.ini", &n) == 1) return n;
    return name == "default.ini" ? 0 : 1;
}

// The backup beside a file, named as the firmware names its own: the extension becomes ".bak".
fs::path backup_of(const fs::path &file) {
    fs::path bak = file;
    bak.replace_extension(".bak");
    return bak;
}

bool read_file(const fs::path &file, Kind kind) {
    headless::reset();
    CONFIG_SetReport(nullptr);
    std::string path = file.string();
    switch (kind) {
        case MODEL:
        case TEMPLATE:
            // The firmware reads models with its transmitter settings and module wiring loaded.
            CONFIG_LoadTx();
            CONFIG_SetReport(collect);
            if (kind == MODEL) {
                CONFIG_ReadModelFile(path.c_str(), model_number(file));
            } else {
                CONFIG_ReadTemplateFile(path.c_str());
            }
            break;
        case LAYOUT: {
            // Layouts are read by a path inside the folder the reader works in.
            std::error_code ec;
            fs::current_path(file.parent_path(), ec);
            if (ec) return false;
            CONFIG_SetReport(collect);
            CONFIG_ReadLayout(file.filename().string().c_str());
            break;
        }
        case TX:
            CONFIG_SetReport(collect);
            CONFIG_ReadTxFile(path.c_str());
            break;
        case HARDWARE:
            CONFIG_SetReport(collect);
            CONFIG_ReadHardwareFile(path.c_str());
            break;
        case KIND_COUNT: break;
    }
    CONFIG_SetReport(nullptr);
    return true;
}

// Writes the record just read back to `file` the way the firmware saves it.
bool fix_file(const fs::path &file, const fs::path &given, Kind kind, std::string *note) {
    if (kind != MODEL && kind != TX) {
        *note =
            std::string("not changed: the firmware never writes ") + KIND_NAMES[kind] + " files";
        return true;
    }
    fs::path bak = backup_of(file);
    std::string shown = backup_of(given).string();
    fs::path temp = file;
    temp += ".tmp";
    std::error_code ec;
    fs::copy_file(file, bak, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *note = "cannot keep the old file as " + bak.string() + ": not changed";
        return false;
    }
    std::string path = file.string(), temp_path = temp.string();
    int ok = kind == MODEL ? CONFIG_WriteModelFile(path.c_str(), temp_path.c_str())
                           : CONFIG_WriteTxFile(path.c_str(), temp_path.c_str());
    if (!ok) {
        *note = "cannot be written: not changed";
        return false;
    }
    *note = "written as the firmware saves it, the old file kept as " + shown;
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qaro10-check [--fix] [--kind model|template|layout|tx|hardware] "
                 "[--data FOLDER] FILE...\n");
    return 2;
}

std::string plural(size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}
}  // namespace

int main(int argc, char **argv) {
    bool fix = false;
    int forced_kind = -1;
    std::string data_option;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--fix") {
            fix = true;
        } else if (arg == "--kind" || arg == "--data") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qaro10-check: %s needs a value\n", arg.c_str());
                return usage();
            }
            std::string value = argv[++i];
            if (arg == "--data") {
                data_option = value;
                continue;
            }
            for (int k = 0; k < KIND_COUNT; k++) {
                if (value == KIND_NAMES[k]) forced_kind = k;
            }
            if (forced_kind < 0) {
                std::fprintf(stderr, "qaro10-check: unknown kind \"%s\"\n", value.c_str());
                return usage();
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "qaro10-check: unknown option \"%s\"\n", arg.c_str());
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usage();

    const fs::path start = fs::current_path();
    int status = 0;
    size_t checked = 0, unreadable = 0, total = 0, with_findings = 0;
    for (const std::string &given : files) {
        fs::current_path(start);
        fs::path file = fs::absolute(given).lexically_normal();
        std::error_code ec;
        FILE *probe = fs::is_regular_file(file, ec) ? std::fopen(file.c_str(), "r") : nullptr;
        if (!probe) {
            std::fprintf(stderr, "%s: cannot be read\n", given.c_str());
            status = 2;
            unreadable++;
            continue;
        }
        std::fclose(probe);
        Kind kind = forced_kind >= 0 ? static_cast<Kind>(forced_kind) : kind_of(file);
        fs::path data = data_option.empty() ? data_folder_of(file) : fs::absolute(data_option);
        fs::current_path(data, ec);
        if (ec) {
            std::fprintf(stderr, "qaro10-check: data folder %s cannot be entered\n", data.c_str());
            return 2;
        }
        findings.clear();
        if (!read_file(file, kind)) {
            std::fprintf(stderr, "%s: cannot be read\n", given.c_str());
            status = 2;
            unreadable++;
            continue;
        }
        checked++;
        // In line order: a few findings are known only once the whole file is read. Lines of
        // files that this one pulls in follow, as they were found.
        auto own = [&](const Finding &f) {
            return fs::absolute(f.file).lexically_normal() == file;
        };
        std::stable_sort(findings.begin(), findings.end(), [&](const Finding &a, const Finding &b) {
            bool a_own = own(a), b_own = own(b);
            if (a_own != b_own) return a_own;
            return a_own && a.line < b.line;
        });
        for (const Finding &f : findings) {
            // Lines of files that this one pulls in (a model's default layout) name their file.
            fs::path opened = fs::absolute(f.file).lexically_normal();
            std::string name = opened == file ? given : opened.string();
            std::printf("%s:%d: %s\n", name.c_str(), f.line, f.message.c_str());
        }
        total += findings.size();
        if (!findings.empty()) {
            with_findings++;
            if (status < 1) status = 1;
            if (fix) {
                std::string note;
                if (!fix_file(file, given, kind, &note)) status = 2;
                std::printf("%s: %s\n", given.c_str(), note.c_str());
            }
        }
    }
    std::printf("%s checked, %s", plural(checked, "file").c_str(),
                total ? plural(total, "finding").c_str() : "no findings");
    if (total && checked > 1) std::printf(" in %s", plural(with_findings, "file").c_str());
    if (unreadable) std::printf(", %s not read", plural(unreadable, "file").c_str());
    std::printf("\n");
    return status;
}
