#pragma once
// The user interface of the benchmarks as the firmware starts it: the shipped data folder,
// model 1, the inputs at their rest position and the main page drawn.
#include <memory>
#include <string>

#include "config/display.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "display/lcd_string.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"
#include "tests/support/ui_start.h"

// The shipped data folder, with copies of model 1 up to model `models` where that is more than
// the shipped three, model 1 loaded and the inputs at rest; ui_start_pages starts the rest.
inline std::unique_ptr<DataFolder> bench_load_model(int models = 3) {
    headless::reset();
    auto folder = std::make_unique<DataFolder>(DataFolder::SHIPPED);
    if (models > 3) {
        std::string text = folder->read("models/model1.ini");
        for (int n = 4; n <= models; n++)
            folder->write("models/model" + std::to_string(n) + ".ini", text);
    }
    CONFIG_LoadTx();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(1);
    LCD_SetFont(Display.label[LABEL_DEFAULT].font);
    ui_rest_inputs();
    return folder;
}

inline std::unique_ptr<DataFolder> bench_start_ui(int models = 3) {
    auto folder = bench_load_model(models);
    ui_start_pages();
    return folder;
}
