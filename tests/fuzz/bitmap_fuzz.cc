// Bitmap files of any content: drawing a window of them, reading their size and format must
// never touch memory outside the frame buffer and the row buffer.
// Input: six bytes of window (x, y, w, h signed; x and y offsets), then the file itself.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/lcd.h"
#include "display/lcd_image.h"

namespace {
char dir[] = "/tmp/qaro10-bitmap-fuzz-XXXXXX";
std::string path;

const char *image_path() {
    if (path.empty()) {
        if (!mkdtemp(dir)) std::abort();
        path = std::string(dir) + "/image.bmp";
        std::atexit([] {
            unlink(path.c_str());
            rmdir(dir);
        });
    }
    return path.c_str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const char *file = image_path();
    FILE *fh = std::fopen(file, "wb");
    if (!fh) return 0;
    std::fwrite(data + 6, 1, size - 6, fh);
    std::fclose(fh);
    LCD_ResetImageCache();  // a new file under the same name

    uint16_t w = 0, h = 0;
    LCD_ImageDimensions(file, &w, &h);
    LCD_ImageIsTransparent(file);
    LCD_DrawWindowedImageFromFile(static_cast<int8_t>(data[0]), static_cast<int8_t>(data[1]), file,
                                  static_cast<int8_t>(data[2]), static_cast<int8_t>(data[3]),
                                  data[4], data[5]);
    LCD_DrawImageFromFile(0, 0, file);
    ImageMap strip = {file, data[2], data[3], data[4], 0};
    GUI_DrawImageHelper(0, 0, &strip, data[5]);
    return 0;
}
