// The channel and the telemetry monitor on the headless target with the shipped data folder
// (model 1: six channels, QARO telemetry): one refresh is the page's tick and the incremental
// redraw, 100 ms apart. Each run reports per refresh the user-space instructions of that work
// (when the kernel lets us count them; tools/monitors-callgrind.sh counts them elsewhere) and
// the frames presented, with every value changing at each refresh or with none changing.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/instruction_counter.h"
#include "bench/ui_start.h"
#include "config/display.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/buttons.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "protocol/protocol.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {
// The user interface on model 1 with its radio running.
std::unique_ptr<DataFolder> start() {
    auto folder = bench_start_ui();
    PROTOCOL_Init(1);
    return folder;
}

void press(int button) {
    headless::advance_ms(20);
    headless::set_buttons(CHAN_ButtonMask(button));
    BUTTON_Handler();
    headless::advance_ms(20);
    headless::set_buttons(0);
    BUTTON_Handler();
}

// A sweep from -100 % to 100 % and back in steps of 7 %: each refresh sees a new value.
int32_t sweep(int step, int offset) {
    int k = (step + offset) % 58;
    int percent = k < 29 ? -100 + 7 * k : 100 - 7 * (k - 29);
    return percent * 100;
}

struct Measure {
    InstructionCounter counter;
    long instructions = 0;
    uint32_t frames_before = headless::frames_presented();
    bool counting = counter.read_count() >= 0;

    template <typename F>
    void count(F work) {
        long before = counter.read_count();
        work();
        instructions += counter.read_count() - before;
    }
    void report(benchmark::State &state) {
        double n = static_cast<double>(state.iterations());
        state.counters["instructions/refresh"] =
            counting ? static_cast<double>(instructions) / n : -1;
        state.counters["frames/refresh"] =
            static_cast<double>(headless::frames_presented() - frames_before) / n;
    }
};

extern "C" __attribute__((noinline)) void monitors_bench_refresh() {
    PAGE_Event();
    GUI_RefreshScreen();
}

// Argument 0: the kind (0 mixer outputs, 1 stick inputs); argument 1: whether the sticks move.
void BM_ChannelMonitorRefresh(benchmark::State &state) {
    auto folder = start();
    const bool inputs = state.range(0) == 1, moving = state.range(1) == 1;
    state.SetLabel(std::string(inputs ? "stick inputs" : "mixer outputs") +
                   (moving ? ", every stick and knob moving" : ", nothing moving"));
    PAGE_ChangeByID(PG_CHANMON, -1);
    if (inputs) press(BUT_RIGHT);
    GUI_DrawScreen();
    Measure m;
    int step = 0;
    for (auto _ : state) {
        if (moving) {
            step++;
            for (int i = 1; i <= 6; i++) headless::set_input(i, sweep(step, 9 * i));
        }
        headless::advance_ms(100);
        MIXER_CalcChannels();
        m.count(monitors_bench_refresh);
    }
    m.report(state);
}
BENCHMARK(BM_ChannelMonitorRefresh)->ArgsProduct({{0, 1}, {0, 1}});

// Argument: whether the QARO values change (all nine, fresh each refresh).
void BM_TelemetryMonitorRefresh(benchmark::State &state) {
    auto folder = start();
    const bool changing = state.range(0) == 1;
    state.SetLabel(changing ? "all nine QARO values changing" : "values unchanged");
    for (unsigned n = 1; n <= TLM_QARO_LAST; n++) TELEMETRY_SetValue(n, 100 * n);
    PAGE_ChangeByID(PG_TELEMMON, -1);
    GUI_DrawScreen();
    Measure m;
    int step = 0;
    for (auto _ : state) {
        step++;
        for (unsigned n = 1; n <= TLM_QARO_LAST; n++) {
            TELEMETRY_SetValue(n, changing ? 100 * n + step % 50 : 100 * n);
        }
        headless::advance_ms(100);
        m.count(monitors_bench_refresh);
    }
    m.report(state);
}
BENCHMARK(BM_TelemetryMonitorRefresh)->Arg(0)->Arg(1);
}  // namespace
