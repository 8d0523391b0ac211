// The pages on the headless target with the shipped data folder:
// - an idle pass of the main page (event function and refresh, 100 ms apart): instructions, file
//   reads and frames presented per pass, which must be 0 when nothing changed;
// - a full draw of the main page with each shipped layout;
// - Down in a menu: the button scan of press and release and the one refresh pass that shows
//   the moved selection bar.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/instruction_counter.h"
#include "bench/read_calls.h"
#include "bench/ui_start.h"
#include "config/display.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/buttons.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "core/timer.h"
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {
std::unique_ptr<DataFolder> start() { return bench_start_ui(); }

void ui_pass() {
    headless::advance_ms(100);
    MIXER_CalcChannels();
    PAGE_Event();
    TIMER_Update();
    GUI_RefreshScreen();
}

void BM_IdleMainPagePass(benchmark::State &state) {
    auto folder = start();
    for (int i = 0; i < 30; i++) ui_pass();  // past the first battery reading
    InstructionCounter counter;
    long instr_before = counter.read_count();
    long reads_before = read_calls();
    uint32_t frames_before = headless::frames_presented();
    for (auto _ : state) ui_pass();
    double passes = static_cast<double>(state.iterations());
    state.counters["instructions/pass"] =
        instr_before >= 0 ? static_cast<double>(counter.read_count() - instr_before) / passes : -1;
    state.counters["file_reads/pass"] = static_cast<double>(read_calls() - reads_before) / passes;
    state.counters["frames/pass"] =
        static_cast<double>(headless::frames_presented() - frames_before) / passes;
}
BENCHMARK(BM_IdleMainPagePass);

constexpr const char *layouts[] = {"layout/default.ini", "layout/bars.ini", "layout/switches.ini",
                                   "layout/telem.ini"};

void BM_FullDrawMainPage(benchmark::State &state) {
    auto folder = start();
    CONFIG_ReadLayout(layouts[state.range(0)]);
    state.SetLabel(layouts[state.range(0)]);
    InstructionCounter counter;
    long instr_before = counter.read_count();
    long reads_before = read_calls();
    for (auto _ : state) {
        PAGE_ChangeByID(PG_MAIN, 0);
        GUI_RefreshScreen();
    }
    double draws = static_cast<double>(state.iterations());
    state.counters["instructions/draw"] =
        instr_before >= 0 ? static_cast<double>(counter.read_count() - instr_before) / draws : -1;
    state.counters["file_reads/draw"] = static_cast<double>(read_calls() - reads_before) / draws;
}
BENCHMARK(BM_FullDrawMainPage)->DenseRange(0, 3);

// Down pressed and released in the model menu, then one refresh: every iteration must change the
// screen (the bar moves, wrapping at the end of the list).
void BM_MenuDownToScreen(benchmark::State &state) {
    auto folder = start();
    PAGE_ChangeByID(PG_MENU, 1);
    GUI_RefreshScreen();
    InstructionCounter counter;
    long instr_before = counter.read_count();
    uint32_t frames_before = headless::frames_presented();
    for (auto _ : state) {
        headless::advance_ms(20);
        headless::set_buttons(CHAN_ButtonMask(BUT_DOWN));
        BUTTON_Handler();
        headless::advance_ms(20);
        headless::set_buttons(0);
        BUTTON_Handler();
        GUI_RefreshScreen();
    }
    double keys = static_cast<double>(state.iterations());
    state.counters["instructions/key"] =
        instr_before >= 0 ? static_cast<double>(counter.read_count() - instr_before) / keys : -1;
    // 1 when each key's new screen was presented by the first refresh after it.
    state.counters["frames/key"] =
        static_cast<double>(headless::frames_presented() - frames_before) / keys;
}
BENCHMARK(BM_MenuDownToScreen);
}  // namespace
