// The data logger's start-up on an arbitrary "datalog.bin", then a few records. Beyond the
// sanitizers' checks: the write position lies within the file, the file never changes size,
// nothing before the write position changes, and whatever is written is a header and records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/model.h"
#include "core/datalog.h"
#include "tests/support/headless.h"

namespace {

std::string scratch;  // a folder of our own holding datalog.bin

void check(bool ok) {
    if (!ok) std::abort();
}

void remove_scratch() {
    std::remove((scratch + "/datalog.bin").c_str());
    rmdir(scratch.c_str());
}

std::vector<uint8_t> read_file() {
    std::vector<uint8_t> bytes;
    FILE *file = std::fopen("datalog.bin", "rb");
    check(file != nullptr);
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    headless::reset();
    if (scratch.empty()) {
        char pattern[] = "/tmp/qaro10-datalog-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        scratch = pattern;
        std::atexit(remove_scratch);
    }
    int previous = open(".", O_RDONLY | O_DIRECTORY);
    check(previous >= 0 && chdir(scratch.c_str()) == 0);
    FILE *file = std::fopen("datalog.bin", "wb");
    check(file != nullptr);
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The first byte picks what the model logs: nothing much, one timer, or everything.
    uint8_t pick = size ? data[0] : 0;
    for (uint8_t &b : Model.datalog_source) b = pick % 3 == 2 ? 0xFF : 0;
    if (pick % 3 == 1) Model.datalog_source[0] = 0x01;
    Model.datalog_rate = static_cast<uint8_t>(pick >> 5);  // also past the last rate
    Model.datalog_enable = SRC_AIL;                        // centred: on

    DATALOG_Init();
    unsigned remaining = DATALOG_Remaining();
    check(remaining <= size);
    size_t start = size - remaining;
    for (int i = 0; i < 5; i++) {
        headless::advance_ms(60000);
        DATALOG_Update();
    }
    size_t end = size - DATALOG_Remaining();
    DATALOG_ResetState();

    std::vector<uint8_t> after = read_file();
    check(after.size() == size);
    for (size_t i = 0; i < start; i++) check(after[i] == data[i]);
    for (size_t i = end; i < size; i++) check(after[i] == data[i]);
    // What was written: one header, then whole records, each at most five (one a minute).
    unsigned record = 1 + DATALOG_GetSize(Model.datalog_source);
    if (end > start) {
        check(end - start >= DATALOG_HEADER_SIZE + record);
        check(after[start] == 3 && after[start + 1] == 10);
        size_t records = (end - start - DATALOG_HEADER_SIZE) / record;
        check(records >= 1 && records <= 5);
        check(start + DATALOG_HEADER_SIZE + records * record == end);
        for (size_t r = 0; r < records; r++) {
            check(after[start + DATALOG_HEADER_SIZE + r * record] == 0xFF);
        }
    } else {
        check(remaining < DATALOG_HEADER_SIZE + record);
    }

    check(fchdir(previous) == 0);
    close(previous);
    return 0;
}
