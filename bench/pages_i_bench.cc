// Building and drawing the model setup page with its sub-screens, the file chooser in its modes,
// the layout editor, the toggle icon chooser, the range test and the scanner on the headless
// target with the shipped data folder: each build (the page's init through a page change, or
// the screen's own entry) plus one full redraw. The choosers that list models also over a
// folder of 200 model files.
#include <benchmark/benchmark.h>

#include "bench/instruction_counter.h"
#include "bench/ui_start.h"
#include "config/model_file.h"
#include "gui/gui.h"
#include "pages/layout_pages.h"
#include "pages/model_page.h"
#include "pages/pages.h"

namespace {
constexpr int TOGGLE_ELEM = 9;  // model 1's toggle on the gear switch

enum Screen {
    MODEL,
    SWASH,
    PROTOCOL_OPTIONS,
    TRAINER,
    LOAD,
    LOAD_200,
    COPY_TO_200,
    TEMPLATE,
    ICON,
    LAYOUT_FILES,
    LAYOUT_FILES_200,
    LAYOUT,
    TOGGLE,
    RANGE,
    SCANNER,
};

bool many_models(Screen s) { return s == LOAD_200 || s == COPY_TO_200 || s == LAYOUT_FILES_200; }

constexpr const char *screen_names[] = {
    "model",
    "swash",
    "protocol options",
    "trainer",
    "load",
    "load 200 models",
    "copy to 200 models",
    "template",
    "icon",
    "layout files",
    "layout files 200 models",
    "layout list",
    "toggle icons",
    "range test",
    "scanner",
};

}  // namespace

// Every build in this process, for tools/pages-i-callgrind.sh.
static long builds;

// Outside the namespace and never inlined: tools/pages-i-callgrind.sh collects only this.
extern "C" __attribute__((noinline)) void pages_i_bench_build(int screen_number) {
    const Screen screen = static_cast<Screen>(screen_number);
    builds++;
    switch (screen) {
        case MODEL: PAGE_ChangeByID(PG_MODEL, -1); break;
        case SWASH: MODELPAGE_Config(); break;
        case PROTOCOL_OPTIONS: MODELPROTO_Config(); break;
        case TRAINER: MODELTRAIN_Config(); break;
        case LOAD:
        case LOAD_200: MODELPage_ShowLoadSave(LOAD_MODEL, PAGE_ModelInit); break;
        case COPY_TO_200: MODELPage_ShowLoadSave(SAVE_MODEL, PAGE_ModelInit); break;
        case TEMPLATE: MODELPage_ShowLoadSave(LOAD_TEMPLATE, PAGE_ModelInit); break;
        case ICON: MODELPage_ShowLoadSave(LOAD_ICON, PAGE_ModelInit); break;
        case LAYOUT_FILES:
        case LAYOUT_FILES_200: MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_MainLayoutInit); break;
        case LAYOUT: PAGE_ChangeByID(PG_MAINLAYOUT, -1); break;
        case TOGGLE:
            TGLICO_Select(nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(TOGGLE_ELEM)));
            break;
        case RANGE: PAGE_ChangeByID(PG_RANGE, 0); break;
        case SCANNER: PAGE_ChangeByID(PG_SCANNER, 0); break;
    }
    GUI_DrawScreen();
}

namespace {
void BM_BuildAndDraw(benchmark::State &state) {
    const Screen screen = static_cast<Screen>(state.range(0));
    auto folder = bench_start_ui(many_models(screen) ? 200 : 3);
    // Every row and sub-screen in use: a helicopter with a trainer input on channels.
    Model.type = MODELTYPE_HELI;
    Model.ppmin_mode = static_cast<uint8_t>(PPMIN_CHANNEL << 6);
    if (screen == TOGGLE || screen == LAYOUT_FILES || screen == LAYOUT_FILES_200) {
        PAGE_ChangeByID(PG_MAINLAYOUT, -1);
    } else if (screen != RANGE && screen != SCANNER) {
        PAGE_ChangeByID(PG_MODEL, -1);
    }
    if (Model.elem[TOGGLE_ELEM].type != ELEM_TOGGLE || !Model.elem[TOGGLE_ELEM].src) {
        state.SkipWithError("model 1 has no toggle element with a source");
        return;
    }
    state.SetLabel(screen_names[screen]);
    InstructionCounter counter;
    long before = counter.read_count();
    for (auto _ : state) {
        PAGE_SetModal(0);  // sub-screens and choosers hold the page-change lock
        pages_i_bench_build(screen);
    }
    long after = counter.read_count();
    state.counters["instructions/build"] =
        before >= 0 && after >= 0
            ? static_cast<double>(after - before) / static_cast<double>(state.iterations())
            : -1;
    state.counters["builds"] = static_cast<double>(builds);
    PAGE_SetModal(0);
}
BENCHMARK(BM_BuildAndDraw)
    ->ArgName("screen")
    ->DenseRange(MODEL, SCANNER)
    ->Unit(benchmark::kMicrosecond);
}  // namespace
