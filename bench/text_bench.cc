// A full screen of text in the default font: six lines across the whole width, drawn from the
// shipped font file. Reports the file reads (read system calls) and bytes read per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "display/lcd.h"
#include "display/lcd_string.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

struct IoCount {
    long long reads = 0, bytes = 0;
};

// The kernel's count of this process's read calls and bytes read.
IoCount io_count() {
    IoCount io;
    FILE *f = std::fopen("/proc/self/io", "r");
    if (!f) return io;
    char key[32];
    long long value;
    while (std::fscanf(f, "%31s %lld", key, &value) == 2) {
        if (std::string_view(key) == "syscr:") io.reads = value;
        if (std::string_view(key) == "rchar:") io.bytes = value;
    }
    std::fclose(f);
    return io;
}

const char *const kLines[] = {
    "Model setup: Heli 450 Pro", "Throttle curve Normal +25%", "Timer 1 countdown 05:00.0",
    "Mixer CH3 src THR exp 30%", "Telemetry RSSI 87 dB 4.12V", "Channel monitor all 16 ch",
};

void BM_FullScreenOfText(benchmark::State &state) {
    headless::reset();
    DataFolder folder;
    LCD_SetFont(FONT_GetFromString("normal"));
    LCD_SetFontColor(0xFFFF);
    long long frames = 0;
    IoCount before = io_count();
    for (auto _ : state) {
        LCD_Clear(0);
        for (int i = 0; i < 6; i++) LCD_PrintStringXY(0, static_cast<unsigned>(i * 10), kLines[i]);
        benchmark::DoNotOptimize(lcd.framebuffer[0]);
        frames++;
    }
    IoCount after = io_count();
    // The two /proc reads of the measurement itself are negligible over many frames.
    state.counters["reads/frame"] = static_cast<double>(after.reads - before.reads) / frames;
    state.counters["bytes/frame"] = static_cast<double>(after.bytes - before.bytes) / frames;
}
BENCHMARK(BM_FullScreenOfText);

void BM_MeasureLine(benchmark::State &state) {
    headless::reset();
    DataFolder folder;
    LCD_SetFont(FONT_GetFromString("normal"));
    uint16_t w, h;
    for (auto _ : state) {
        LCD_GetStringDimensions(kLines[0], &w, &h);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_MeasureLine);

}  // namespace
