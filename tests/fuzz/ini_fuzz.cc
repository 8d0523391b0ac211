// The INI reader and the readers of tx.ini and hardware.ini on arbitrary bytes. Beyond the
// sanitizers' checks: the handler only ever sees stripped texts within the line limits, is never
// called after it asked to stop, and tx.ini as written reads back to the same record.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/ini.h"
#include "config/tx.h"
#include "tests/support/headless.h"

namespace {
struct Run {
    const uint8_t *data;
    size_t size;
    size_t calls;
    bool stopped;
};

bool is_space(char c) { return c && std::strchr(" \t\n\r\v\f", c); }

void check(bool ok) {
    if (!ok) std::abort();
}

// Accepts, rejects or stops as the input's own bytes say.
int handler(void *user, const char *section, const char *key, const char *value) {
    auto *run = static_cast<Run *>(user);
    check(!run->stopped);
    size_t key_len = std::strlen(key), value_len = std::strlen(value);
    check(std::strlen(section) <= 49);
    check(key_len + value_len <= 198);  // a piece of 199 bytes less the separator
    check(key_len == 0 || (!is_space(key[0]) && !is_space(key[key_len - 1])));
    check(value_len == 0 || (!is_space(value[0]) && !is_space(value[value_len - 1])));
    uint8_t byte = run->data[run->calls++ % run->size];
    int answer = (byte & 7) == 0 ? -1 : (byte & 7) == 1 ? 0 : 1;
    run->stopped = answer == -1;
    return answer;
}

void parse_from_memory(const uint8_t *data, size_t size) {
    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!file) return;
    Run run = {data, size, 0, false};
    int result = ini_parse_file(file, handler, &run);
    std::fclose(file);
    check(result >= 0 && static_cast<size_t>(result) <= size);
    check(run.calls <= size);
}

std::string scratch;  // a folder of our own for the settings files

void remove_scratch() {
    for (const char *name : {"tx.ini", "tx.ini.new", "hardware.ini"}) {
        std::remove((scratch + "/" + name).c_str());
    }
    rmdir(scratch.c_str());
}

void write_file(const char *name, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(name, "wb");
    check(file != nullptr);
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void load_settings(const uint8_t *data, size_t size) {
    if (scratch.empty()) {
        char pattern[] = "/tmp/qaro10-ini-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        scratch = pattern;
        std::atexit(remove_scratch);
    }
    int previous = open(".", O_RDONLY | O_DIRECTORY);
    check(previous >= 0 && chdir(scratch.c_str()) == 0);

    write_file("hardware.ini", data, size);
    write_file("tx.ini", data, size);
    CONFIG_LoadTx();
    TxSettings loaded = Transmitter;
    check(CONFIG_WriteTx() == 1);
    CONFIG_LoadTx();
    check(std::memcmp(&loaded, &Transmitter, sizeof loaded) == 0);

    check(fchdir(previous) == 0);
    close(previous);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    headless::reset();
    if (size == 0) return 0;
    parse_from_memory(data, size);
    // Files on disk are slow (the writer syncs): the first byte picks the inputs that go there.
    if (data[0] & 1) load_settings(data, size);
    return 0;
}
