// Drawing a full-screen 128 x 64 bitmap from file, in both pixel formats. Besides time, each run
// reports per frame the instructions spent in user space (when the kernel lets us count them)
// and the read calls made on files.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/instruction_counter.h"
#include "bench/read_calls.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

void put16(std::string &out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 128 x 64 test card: diagonal stripes, with every third pixel transparent in the alpha form.
std::string screen_bitmap(bool alpha) {
    std::string out = "BM";
    put32(out, 70 + 128 * 64 * 2);
    put32(out, 0);
    put32(out, 70);
    put32(out, 56);
    put32(out, 128);
    put32(out, 64);
    put16(out, 1);
    put16(out, 16);
    put32(out, 3);
    out.append(20, '\0');
    put32(out, alpha ? 0x7C00 : 0xF800);
    put32(out, alpha ? 0x03E0 : 0x07E0);
    put32(out, 0x001F);
    put32(out, alpha ? 0x8000 : 0);
    for (int i = 0; i < 128 * 64; i++) {
        bool dark = ((i % 128) + i / 128) % 8 < 4;
        uint16_t p = dark ? 0x1234 : 0xFFFF;
        if (alpha) p = i % 3 == 0 ? 0x0000 : (dark ? 0x8421 : 0xFFFF);
        put16(out, p);
    }
    return out;
}

void draw_full_screen(benchmark::State &state, bool alpha) {
    headless::reset();
    DataFolder folder(DataFolder::EMPTY);
    folder.write("screen.bmp", screen_bitmap(alpha));
    InstructionCounter counter;
    const long reads_before = read_calls();
    const long instr_before = counter.read_count();
    for (auto _ : state) {
        LCD_DrawImageFromFile(0, 0, "screen.bmp");
        benchmark::DoNotOptimize(lcd.framebuffer[0]);
    }
    const long reads = read_calls() - reads_before;
    const long instr = counter.read_count() - instr_before;
    const double frames = static_cast<double>(state.iterations());
    state.counters["file_reads/frame"] = reads / frames;
    if (instr_before >= 0) state.counters["instructions/frame"] = instr / frames;
}

void BM_FullScreenBitmapOpaque(benchmark::State &state) { draw_full_screen(state, false); }
void BM_FullScreenBitmapTransparent(benchmark::State &state) { draw_full_screen(state, true); }
BENCHMARK(BM_FullScreenBitmapOpaque);
BENCHMARK(BM_FullScreenBitmapTransparent);

}  // namespace
