// Images: a window of a bitmap file, framed when selected.
#include <cstring>

#include "core/misc.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
// The CRC covers the characters of the path, not the contents of the file; a null path counts as
// 0.
uint32_t path_crc(const char *file) { return file ? Crc(file, std::strlen(file)) : 0; }

void set_transparency(GuiImage *image) {
    if (LCD_ImageIsTransparent(image->file)) {
        image->flags |= OBJF_TRANSPARENT;
    } else {
        image->flags &= static_cast<uint8_t>(~OBJF_TRANSPARENT);
    }
}

void _GUI_ChangeImage(GuiImage *image, const char *file, int x_off, int y_off, bool new_size) {
    uint32_t crc = path_crc(file);
    // The pointer alone can't tell a change: a caller may write a new path into the same buffer,
    // and then the stored CRC differs. The same path at another address counts as a change and is
    // redrawn.
    if (file == image->file && crc == image->crc && x_off == image->x_off && y_off == image->y_off)
        return;
    if (new_size) {
        uint16_t w = 0, h = 0;
        LCD_ImageDimensions(file, &w, &h);
        GuiBox &b = image->box;
        // The strips that the old box covers and the new one doesn't are wiped while the box still
        // holds the old size. From 40x30 to 30x20 that is 40x10 below and 10x30 on the right; an
        // image that grows wipes nothing.
        if (h < b.height) GUI_DrawBackground(b.x, b.y + h, b.width, b.height - h);
        if (w < b.width) GUI_DrawBackground(b.x + w, b.y, b.width - w, b.height);
        b.width = w;
        b.height = h;
    }
    image->crc = crc;
    image->file = file;
    image->x_off = static_cast<uint16_t>(x_off);
    image->y_off = static_cast<uint16_t>(y_off);
    // Reads image->file, so it has to follow the assignment above.
    set_transparency(image);
    _GUI_Redraw(image);
}
}  // namespace

GuiObject *GUI_CreateImageOffset(GuiImage *image, int x, int y, int width, int height, int x_off,
                                 int y_off, const char *file, GuiPressCallback press_cb,
                                 const void *data) {
    *image = GuiImage{};
    image->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                  static_cast<uint16_t>(height)};
    image->type = OBJ_IMAGE;
    // The pointer is kept, not the text, so the path must stay valid as long as the image is
    // drawn.
    image->file = file;
    image->crc = path_crc(file);
    image->x_off = static_cast<uint16_t>(x_off);
    image->y_off = static_cast<uint16_t>(y_off);
    set_transparency(image);
    if (press_cb) image->flags |= OBJF_SELECTABLE;
    image->press_callback = press_cb;
    image->cb_data = data;
    connect_object(image);
    return image;
}

void GUI_DrawImage(GuiObject *obj) {
    auto *image = static_cast<GuiImage *>(obj);
    const GuiBox &b = obj->box;
    // The margin of one pixel around the box, cut at the screen's top and left edges.
    int x0 = b.x > 0 ? b.x - 1 : 0;
    int y0 = b.y > 0 ? b.y - 1 : 0;
    // With x 10 and width 20 this clears columns 9 to 30, margin included, so the frame of an
    // earlier selection goes away. At x 0 the left margin is dropped and 21 columns remain.
    GUI_DrawBackground(x0, y0, b.x + b.width + 1 - x0, b.y + b.height + 1 - y0);
    LCD_DrawWindowedImageFromFile(b.x, b.y, image->file, static_cast<int16_t>(b.width),
                                  static_cast<int16_t>(b.height), image->x_off, image->y_off);
    if (obj == objSELECTED)
        LCD_DrawRect(static_cast<uint16_t>(b.x - 1), static_cast<uint16_t>(b.y - 1),
                     static_cast<uint16_t>(b.width + 2), static_cast<uint16_t>(b.height + 2), 1);
}

int GUI_TouchImage(GuiObject *obj, const GuiPoint *, int press_type) {
    auto *image = static_cast<GuiImage *>(obj);
    if (image->press_callback) image->press_callback(obj, press_type, image->cb_data);
    return 1;
}

void GUI_ChangeImage(GuiImage *image, const char *file, int x_off, int y_off) {
    _GUI_ChangeImage(image, file, x_off, y_off, false);
}

void GUI_ReplaceImage(GuiImage *image, const char *file, int x_off, int y_off) {
    _GUI_ChangeImage(image, file, x_off, y_off, true);
}
