#pragma once
// The headless display: what the firmware hands over is counted and kept, and any frame can be
// turned into ASCII art, a PBM or a PNG file. Golden pictures: framebuffer.h.
#include <cstdint>
#include <string>

#include "display/lcd.h"

namespace headless {

constexpr size_t FRAME_BYTES = sizeof(LcdState::framebuffer);

void reset_display();         // forgets presentations and pumps
uint32_t frames_presented();  // LCD_PresentFrame calls since reset
uint32_t events_pumped();     // LCD_PumpEvents calls since reset
const uint8_t *last_frame();  // the frame buffer as it was last presented (all clear before)

// One character per pixel, '#' set and '.' clear ('?' for a triple that is neither), one line
// per row, each ended by '\n'. The region is cut to the screen.
std::string ascii_art(const uint8_t *frame, int x = 0, int y = 0, int w = LCD_WIDTH,
                      int h = LCD_HEIGHT);
std::string screen_ascii(int x = 0, int y = 0, int w = LCD_WIDTH, int h = LCD_HEIGHT);

// Image files of a whole frame: PBM (P4, set pixels black) and PNG (8-bit grey, the frame
// buffer's own levels, each pixel scale x scale). False when the file cannot be written.
bool write_pbm(const std::string &path, const uint8_t *frame);
bool write_png(const std::string &path, const uint8_t *frame, int scale = 1);
std::string png_bytes(const uint8_t *frame, int scale = 1);

}  // namespace headless
