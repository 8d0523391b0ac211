// Tunes read from arbitrary sound files. Beyond the sanitizers' checks: every tone played is a
// note of the scale (or the rest) at a volume of at most 100 %, every note lasts 10 to 2550 ms in
// steps of 10, a tune has at most 100 notes, and it ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/tx.h"
#include "core/music.h"
#include "tests/support/headless.h"

namespace {

std::string scratch;  // a folder of our own holding media/sound.ini

void check(bool ok) {
    if (!ok) std::abort();
}

void remove_scratch() {
    std::remove((scratch + "/media/sound.ini").c_str());
    rmdir((scratch + "/media").c_str());
    rmdir(scratch.c_str());
}

bool is_note_frequency(unsigned frequency) {
    for (unsigned n = 0; n < NUM_NOTES; n++) {
        if (MUSIC_NoteFrequency(n) == frequency) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    headless::reset();
    if (size == 0) return 0;
    if (scratch.empty()) {
        char pattern[] = "/tmp/qaro10-sound-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        scratch = pattern;
        check(mkdir((scratch + "/media").c_str(), 0700) == 0);
        std::atexit(remove_scratch);
    }
    int previous = open(".", O_RDONLY | O_DIRECTORY);
    check(previous >= 0 && chdir(scratch.c_str()) == 0);
    FILE *file = std::fopen("media/sound.ini", "wb");
    check(file != nullptr);
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The first byte picks the event and the transmitter volume (also out of range).
    Transmitter.volume = static_cast<uint8_t>(data[0] >> 3);
    MUSIC_Play(static_cast<uint16_t>(data[0] % (MUSIC_TOTAL + 1)));
    for (uint32_t ms = 0; ms <= MAX_NOTES * 2550 && headless::sound_playing(); ms += 10) {
        headless::advance_ms(10);
    }
    check(!headless::sound_playing());
    check(headless::tones().size() <= MAX_NOTES);
    for (const headless::Tone &tone : headless::tones()) {
        check(is_note_frequency(tone.frequency));
        check(tone.volume <= 100);
        check(tone.duration_ms >= 10 && tone.duration_ms <= 2550 && tone.duration_ms % 10 == 0);
    }

    check(fchdir(previous) == 0);
    close(previous);
    return 0;
}
