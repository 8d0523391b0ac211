// The GUI's redraws on the shipped fonts: a full redraw of a page of labels, buttons and
// selectors, an incremental refresh with one changed label and with nothing changed, scrolling
// a 20-row container by one row, and a dialog opened over the page and closed. Each run reports
// per iteration the user-space instructions (when the kernel lets us count them), the files
// opened and the frames presented.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/instruction_counter.h"
#include "config/display.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {

// Storage for the widgets of all the benchmarks here. The GUI gets pointers into it, so it is
// static and outlives the functions that create them. The form and the scrollable are never built
// together: each benchmark clears the GUI's objects before it creates its own.
struct Page {
    GuiLabel title;
    GuiLabel captions[4];
    GuiTextSelect values[4];
    GuiButton buttons[2];
    GuiScrollable scroll;
    GuiLabel row_labels[8];
    GuiTextSelect row_values[8];
    GuiDialog dialog;
};
Page page;

const char *const captions[] = {"Model name", "Protocol", "Channels", "Fixed ID"};
const char *const values[] = {"Heli 3", "QARO", "8", "None"};
// The title label holds a pointer to this buffer as its text, so writing here changes what the
// next draw of the label shows. The longest text, "Model setup", takes 12 of the 16 bytes with its
// terminator.
char changing[16];

// Gives back the string passed as data at creation and ignores the int, so a selector's value
// stays the same throughout a run.
const char *value_cb(GuiObject *, int, void *data) { return static_cast<const char *>(data); }
const char *text_cb(GuiObject *, const void *data) { return static_cast<const char *>(data); }
void press_cb(GuiObject *, const void *) {}

// Only creates the objects; the caller draws them. It needs Display filled in by Setup first, and
// it removes the old objects because every run reuses the same static widgets.
void build_form() {
    GUI_RemoveAllObjects();
    LabelDesc title = Display.label[LABEL_TITLE];
    std::snprintf(changing, sizeof changing, "Model setup");
    GUI_CreateLabelBox(&page.title, 0, 0, 128, 11, &title, nullptr, nullptr, changing);
    for (int i = 0; i < 4; i++) {
        // The rows start at 12, 22, 32 and 42; the last one ends at 52, where the buttons begin.
        int y = 12 + i * 10;
        GUI_CreateLabelBox(&page.captions[i], 0, y, 0, 10, &Display.label[LABEL_DEFAULT], nullptr,
                           nullptr, captions[i]);
        GUI_CreateTextSelectPlate(&page.values[i], 60, y, 66, 10, &Display.label[LABEL_DEFAULT],
                                  nullptr, value_cb, const_cast<char *>(values[i]));
    }
    GUI_CreateButton(&page.buttons[0], 4, 52, BUTTON_90, text_cb, press_cb, "Save");
    GUI_CreateButton(&page.buttons[1], 86, 52, BUTTON_90, text_cb, press_cb, "Cancel");
    GUI_SetSelected(&page.values[1]);
}

const char *const row_names[] = {"Row 1",  "Row 2",  "Row 3",  "Row 4",  "Row 5",
                                 "Row 6",  "Row 7",  "Row 8",  "Row 9",  "Row 10",
                                 "Row 11", "Row 12", "Row 13", "Row 14", "Row 15",
                                 "Row 16", "Row 17", "Row 18", "Row 19", "Row 20"};
// absrow picks the text and relrow the widget slot, so 20 rows share 8 slots and relrow must stay
// below 8. For example, absrow 6 shows "Row 7" with values[2], "8".
int row_cb(int absrow, int relrow, int y, void *) {
    GUI_CreateLabelBox(&page.row_labels[relrow], 0, y, 0, 10, &Display.label[LABEL_DEFAULT],
                       nullptr, nullptr, row_names[absrow]);
    GUI_CreateTextSelectPlate(&page.row_values[relrow], 60, y, 60, 10,
                              &Display.label[LABEL_DEFAULT], nullptr, value_cb,
                              const_cast<char *>(values[absrow % 4]));
    return 1;
}

// Takes its baselines when constructed, so create it after the set-up and the first draw to keep
// their cost out of the averages. The counter must stay the first member: instr_before reads it
// during initialisation.
struct Measure {
    InstructionCounter counter;
    long instr_before = counter.read_count();
    uint32_t fonts_before = LCD_FontFileOpens();
    uint32_t images_before = LCD_ImageFileOpens();
    uint32_t frames_before = headless::frames_presented();
    void report(benchmark::State &state) {
        const double n = static_cast<double>(state.iterations());
        const long instr = counter.read_count() - instr_before;
        // A baseline of -1 means that counting is unavailable; the figure is then left out instead
        // of reported as zero.
        if (instr_before >= 0) state.counters["instructions/iter"] = instr / n;
        state.counters["file_opens/iter"] =
            (LCD_FontFileOpens() - fonts_before + LCD_ImageFileOpens() - images_before) / n;
        state.counters["frames/iter"] = (headless::frames_presented() - frames_before) / n;
    }
};

// The firmware on the shipped data folder, its page drawn once (fonts read in).
struct Setup {
    // As a member it exists before the constructor body reads the display configuration, and it
    // stays in place until the benchmark returns.
    DataFolder folder{DataFolder::SHIPPED};
    Setup() {
        headless::reset();
        CONFIG_ReadDisplay();
    }
};

// One iteration of each benchmark, a function of its own so that tools/gui-callgrind.sh can
// count its instructions where the kernel does not let the benchmark count them.
extern "C" __attribute__((noinline)) void gui_bench_full_redraw() { GUI_DrawScreen(); }

void BM_FullRedraw(benchmark::State &state) {
    Setup setup;
    build_form();
    // This first draw is outside the measurement, so files opened only for it are not counted.
    GUI_DrawScreen();
    Measure m;
    for (auto _ : state) {
        gui_bench_full_redraw();
        benchmark::DoNotOptimize(lcd.framebuffer[0]);
    }
    m.report(state);
}
BENCHMARK(BM_FullRedraw);

extern "C" __attribute__((noinline)) void gui_bench_refresh_one_label(int i) {
    // The mask cycles through "Model 0" to "Model 7", so consecutive iterations always differ: i =
    // 7 gives "Model 7" and i = 8 "Model 0".
    std::snprintf(changing, sizeof changing, "Model %d", i & 7);
    // The label's text pointer has not changed, only the bytes behind it, so the label is marked
    // for redraw explicitly.
    _GUI_Redraw(&page.title);
    GUI_RefreshScreen();
}

void BM_RefreshOneChangedLabel(benchmark::State &state) {
    Setup setup;
    build_form();
    GUI_DrawScreen();
    Measure m;
    int i = 0;
    for (auto _ : state) gui_bench_refresh_one_label(i++);
    m.report(state);
}
BENCHMARK(BM_RefreshOneChangedLabel);

extern "C" __attribute__((noinline)) void gui_bench_refresh_nothing() { GUI_RefreshScreen(); }

void BM_RefreshNothingChanged(benchmark::State &state) {
    Setup setup;
    build_form();
    GUI_DrawScreen();
    Measure m;
    for (auto _ : state) gui_bench_refresh_nothing();
    m.report(state);
}
BENCHMARK(BM_RefreshNothingChanged);

extern "C" __attribute__((noinline)) void gui_bench_scroll_to(int top) {
    // The row number sits above the low eight bits of the offset: row 5 is passed as 1280, row 6
    // as 1536.
    GUI_ShowScrollableRowOffset(&page.scroll, top * 256);
    GUI_RefreshScreen();
}

void BM_ScrollOneRow(benchmark::State &state) {
    Setup setup;
    GUI_RemoveAllObjects();
    GUI_CreateScrollable(&page.scroll, 0, 10, 128, 54, 10, 20, row_cb, nullptr, nullptr, nullptr);
    GUI_DrawScreen();
    Measure m;
    int top = 0;
    for (auto _ : state) {
        // The first pass goes to row 5, then the target alternates between 6 and 5, so each later
        // pass moves by one row and never reaches an end of the list.
        top = top == 5 ? 6 : 5;
        gui_bench_scroll_to(top);
    }
    m.report(state);
}
BENCHMARK(BM_ScrollOneRow);

const char *dialog_text(GuiObject *, void *) { return "Save the model\nbefore leaving?"; }

extern "C" __attribute__((noinline)) void gui_bench_dialog_open_close() {
    GUI_CreateDialog(&page.dialog, 10, 6, 108, 52, "", dialog_text, nullptr, DLG_OK_CANCEL,
                     nullptr);
    // Without this refresh the dialog would be closed again before it was ever drawn; the one
    // after the close restores the page beneath. Closing within the same iteration also frees
    // page.dialog for the next one.
    GUI_RefreshScreen();
    DialogClose(&page.dialog, 0);
    GUI_RefreshScreen();
}

void BM_DialogOverAPageAndClose(benchmark::State &state) {
    Setup setup;
    build_form();
    GUI_DrawScreen();
    Measure m;
    for (auto _ : state) gui_bench_dialog_open_close();
    m.report(state);
}
BENCHMARK(BM_DialogOverAPageAndClose);

}  // namespace
