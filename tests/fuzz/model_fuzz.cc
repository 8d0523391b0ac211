// The model reader on arbitrary bytes, and the writer against it: a model read from any file,
// written back and read again is the same record, except for the values that the writer leaves
// out by its rules; and writing the second record gives the same text again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/model.h"
#include "config/model_file.h"
#include "core/curves.h"
#include "core/datalog.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"

namespace {
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "model fuzz: %s\n", what);
        std::abort();
    }
}

std::string scratch;

void remove_scratch() {
    for (const char *name : {"models/model1.ini", "models/model1.tmp", "models/model1.bak"}) {
        std::remove((scratch + "/" + name).c_str());
    }
    rmdir((scratch + "/models").c_str());
    rmdir(scratch.c_str());
}

void enter_scratch() {
    if (scratch.empty()) {
        char pattern[] = "/tmp/qaro10-model-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr, "no scratch folder");
        scratch = pattern;
        check(mkdir((scratch + "/models").c_str(), 0700) == 0, "no models folder");
        std::atexit(remove_scratch);
    }
    check(chdir(scratch.c_str()) == 0, "cannot enter the scratch folder");
}

std::string read_file(const char *path) {
    std::string text;
    FILE *f = std::fopen(path, "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// What the writer does not write: the record as a second read gives it.
void drop_unwritten(ModelData &m) {
    ProtoOptions options = PROTOCOL_GetOptions();
    int option_count = options ? PROTOCOL_OptionCount(options) : 0;
    for (int i = option_count; i < NUM_PROTO_OPTS; i++) m.protocol_opts[i] = 0;
    for (auto &l : m.limits) {
        if (!(l.flags & CH_FAILSAFE_EN)) l.failsafe = 0;
    }
    for (auto &mix : m.mixers) {
        if (mix.src == SOURCE_NONE) continue;
        unsigned points = mix.curve.type == CURVE_NONE ? 0 : CURVE_NumPoints(&mix.curve);
        for (unsigned k = points; k < CURVE_MAX_POINTS; k++) mix.curve.points[k] = 0;
        if (mix.curve.type == CURVE_NONE) mix.curve.smooth = 0;
    }
    unsigned mode = PPMIN_Mode(m.ppmin_mode);
    if (mode == PPMIN_NONE) {
        m.ppmin_mode = 0;
        m.train_sw = 0;
        m.ppmin_centerpw = 1500;
        m.ppmin_deltapw = 400;
    }
    if (mode == PPMIN_NONE || mode == PPMIN_EXTEND) {
        if (mode == PPMIN_EXTEND) m.train_sw = 0;
        for (auto &map : m.ppm_map) map = -1;
    }
    for (auto &t : m.trims) {
        if (t.src == SOURCE_NONE) {
            t = Trim{};
            t.step = 1;
        }
    }
    if (m.swash_type == SWASH_TYPE_NONE) {
        m.swash_invert = 0;
        for (auto &mix : m.swashmix) mix = 60;
    }
    for (auto &t : m.timer) {
        if (t.type == TIMER_STOPWATCH && t.src == SOURCE_NONE) t.resetsrc = 0;
        if (t.type != TIMER_COUNTDOWN && t.type != TIMER_COUNTDOWN_PROP) t.time = 0;
        if (t.type != TIMER_PERMANENT) t.val = 0;
    }
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (m.telem_alarm[i]) continue;
        m.telem_alarm_val[i] = 0;
        m.telem_flags &= static_cast<uint8_t>(~(1u << i));
    }
    // The logger selection is stored by names, and virtual channels by their user names: a
    // name that two values share comes back as the first of them.
    uint8_t selection[NUM_DATALOG_BYTES] = {};
    char name[DATALOG_NAME_SIZE], other[DATALOG_NAME_SIZE];
    for (unsigned n = 0; n < DLOG_LAST; n++) {
        if (!(m.datalog_source[n / 8] & (1u << (n % 8)))) continue;
        DATALOG_Source(name, n);
        for (unsigned k = 0; k <= n; k++) {
            if (mapstrcasecmp(DATALOG_Source(other, k), name) == 0) {
                selection[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
                break;
            }
        }
    }
    std::memcpy(m.datalog_source, selection, sizeof selection);
    bool ended = false;
    for (auto &e : m.elem) {
        ended = ended || (e.x == 0 && e.y == 0);
        if (ended) std::memset(&e, 0, sizeof e);
        if (!ended && e.type == ELEM_TOGGLE && INPUT_NumSwitchPos(e.src & SOURCE_MASK) != 3) {
            e.extra[2] = 0;
        }
    }
}

void compare(const ModelData &want, const ModelData &got) {
    const auto *a = reinterpret_cast<const uint8_t *>(&want);
    const auto *b = reinterpret_cast<const uint8_t *>(&got);
    for (size_t i = 0; i < sizeof(ModelData); i++) {
        if (a[i] != b[i]) {
            std::fprintf(stderr, "model fuzz: byte %zu of the record: %u then %u\n", i, a[i], b[i]);
            std::abort();
        }
    }
}

ModelData first;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    headless::reset();
    char previous[4096];
    check(getcwd(previous, sizeof previous) != nullptr, "no working folder");
    enter_scratch();

    FILE *f = std::fopen("models/model1.ini", "wb");
    check(f != nullptr, "cannot write the input");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    check(CONFIG_ReadModel(1) == 1, "read failed");
    check(std::strlen(Model.name) < sizeof Model.name, "name not terminated");
    // Byte for byte, as the change detection sees it (a member-wise copy may skip padding bits).
    std::memcpy(&first, &Model, sizeof first);
    drop_unwritten(first);
    check(CONFIG_WriteModel(1) == 1, "write failed");
    std::string text = read_file("models/model1.ini");

    CONFIG_ReadModel(1);
    // Standard mode lays the lines out anew after every read (its switch assignments are taken
    // from the lines): there the second read is not held to the first.
    if (first.mixer_mode == MIXER_ADVANCED) {
        compare(first, Model);
        check(CONFIG_WriteModel(1) == 1, "second write failed");
        check(read_file("models/model1.ini") == text, "the second write differs");
    }

    check(chdir(previous) == 0, "cannot go back");
    return 0;
}
