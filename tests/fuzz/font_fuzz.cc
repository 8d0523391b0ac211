// Font files: any bytes as "media/f.fon", then text drawn and measured in it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/lcd.h"
#include "display/lcd_string.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

// Stores the input as a font, then draws and measures text in it. The folder is static, so later
// inputs reuse it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DataFolder folder(DataFolder::EMPTY);
    headless::reset();
    LCD_Clear(0);
    folder.write("media/f.fon", std::string(reinterpret_cast<const char *>(data), size));
    LCD_SetFont(FONT_GetFromString("f"));
    LCD_SetFontColor(0xFFFF);
    // One- to four-byte UTF-8 characters, a line break, control characters and 0xFF, which UTF-8
    // never contains.
    const char *text = "Az09 \xC3\xA9\xE2\x82\xAC\n\xF0\x9F\x98\x80\x01\x7F\xFF";
    LCD_PrintStringXY(0, 0, text);
    LCD_PrintStringXY(120, 60, text);
    uint16_t w, h;
    LCD_GetStringDimensions(text, &w, &h);
    for (uint32_t c = 0; c < 300; c += 7) LCD_GetCharDimensions(c, &w, &h);
    return 0;
}
