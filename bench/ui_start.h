#pragma once
// The user interface of the benchmarks as the firmware starts it: the shipped data folder,
// model 1, the inputs at their rest position and the main page drawn.
#include <memory>

#include "config/display.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

inline std::unique_ptr<DataFolder> bench_start_ui() {
    headless::reset();
    auto folder = std::make_unique<DataFolder>(DataFolder::SHIPPED);
    CONFIG_LoadTx();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(1);
    LCD_SetFont(Display.label[LABEL_DEFAULT].font);
    headless::set_input(2, -10000);
    for (int s = SRC_RUD_DR0; s <= SRC_FMODE2; s++)
        headless::set_input(s, INPUT_SwitchPos(s) == 0 ? 10000 : -10000);
    GUI_HandleButtons(1);
    MIXER_Init();
    MIXER_CalcChannels();
    PAGE_Init();
    PAGE_ChangeByID(PG_MAIN, 0);
    GUI_DrawScreen();
    return folder;
}
