// The mixer pages on the headless target with the shipped data folder, model 1 raised to 16
// output channels:
// - building and drawing the mixer list (16 outputs and 10 virtual channels), and redrawing it;
// - building and drawing the "Complex" editor of Ch3 with its line graph and channel bar;
// - the editor's graphs redrawn as a stick moves: the page event that notices the movement and
//   the refresh that redraws them.
// Where the kernel does not let the benchmark count instructions (-1), tools/pages-ii-callgrind.sh
// counts them for the iteration functions below.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/instruction_counter.h"
#include "bench/ui_start.h"
#include "config/model_file.h"
#include "core/mixer.h"
#include "gui/gui.h"
#include "pages/advanced/mixer_page.h"
#include "pages/pages.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {
// Model 1 with every output channel in use.
std::unique_ptr<DataFolder> start() {
    auto folder = bench_load_model();
    Model.num_channels = NUM_OUT_CHANNELS;
    ui_start_pages();
    return folder;
}

struct Measure {
    InstructionCounter counter;
    long before = counter.read_count();
    uint32_t frames_before = headless::frames_presented();
    void report(benchmark::State &state) {
        const double n = static_cast<double>(state.iterations());
        state.counters["instructions/iter"] =
            before >= 0 ? static_cast<double>(counter.read_count() - before) / n : -1;
        state.counters["frames/iter"] =
            static_cast<double>(headless::frames_presented() - frames_before) / n;
    }
};
}  // namespace

// One iteration of each benchmark, a function of its own for tools/pages-ii-callgrind.sh.
extern "C" __attribute__((noinline)) void pages_ii_bench_list_build() {
    PAGE_ChangeByID(PG_MIXER, 0);
    GUI_RefreshScreen();
}

extern "C" __attribute__((noinline)) void pages_ii_bench_redraw() { GUI_DrawScreen(); }

extern "C" __attribute__((noinline)) void pages_ii_bench_complex_build() {
    MIXPAGE_OpenEditor(2);
    MIXPAGE_ChangeTemplate(1);
    GUI_RefreshScreen();
}

extern "C" __attribute__((noinline)) void pages_ii_bench_stick_move(int32_t thr) {
    headless::set_input(2, thr);  // the throttle stick in mode 2
    headless::advance_ms(100);
    MIXER_CalcChannels();
    PAGE_Event();
    GUI_RefreshScreen();
}

namespace {
void BM_MixerList16Channels(benchmark::State &state) {
    auto folder = start();
    Measure m;
    for (auto _ : state) pages_ii_bench_list_build();
    m.report(state);
}
BENCHMARK(BM_MixerList16Channels);

void BM_MixerListRedraw(benchmark::State &state) {
    auto folder = start();
    PAGE_ChangeByID(PG_MIXER, 0);
    GUI_RefreshScreen();
    Measure m;
    for (auto _ : state) pages_ii_bench_redraw();
    m.report(state);
}
BENCHMARK(BM_MixerListRedraw);

void BM_ComplexEditorBuild(benchmark::State &state) {
    auto folder = start();
    PAGE_ChangeByID(PG_MIXER, 0);
    Measure m;
    for (auto _ : state) pages_ii_bench_complex_build();
    m.report(state);
}
BENCHMARK(BM_ComplexEditorBuild);

void BM_ComplexEditorRedraw(benchmark::State &state) {
    auto folder = start();
    PAGE_ChangeByID(PG_MIXER, 0);
    pages_ii_bench_complex_build();
    Measure m;
    for (auto _ : state) pages_ii_bench_redraw();
    m.report(state);
}
BENCHMARK(BM_ComplexEditorRedraw);

void BM_ComplexEditorGraphsFollowTheStick(benchmark::State &state) {
    auto folder = start();
    PAGE_ChangeByID(PG_MIXER, 0);
    pages_ii_bench_complex_build();
    int32_t thr = -10000;
    Measure m;
    for (auto _ : state) {
        thr = thr >= 9000 ? -10000 : thr + 500;
        pages_ii_bench_stick_move(thr);
    }
    m.report(state);
}
BENCHMARK(BM_ComplexEditorGraphsFollowTheStick);
}  // namespace
