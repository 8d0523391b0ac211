// Display settings: any bytes as "media/config.ini".
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/display.h"
#include "display/lcd_string.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DataFolder folder(DataFolder::EMPTY);
    headless::reset();
    folder.write("media/config.ini", std::string(reinterpret_cast<const char *>(data), size));
    CONFIG_ReadDisplay();
    // Whatever was read, the font ids stay inside the registry.
    for (const LabelDesc &d : Display.label)
        if (d.font > NUM_FONTS) __builtin_trap();
    return 0;
}
