// The shipped bitmaps: each one is drawn by the firmware exactly as its ASCII-art source shows
// it, and has the size that its users expect.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/lcd.h"
#include "display/lcd_image.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {

struct Source {
    std::string output;   // relative to the data folder
    std::string picture;  // as the screen should show it over a clear background
};

// Reads the parts of an art source that matter here: the output and the pixel rows, with blocks
// separated by blank lines laid side by side.
Source read_source(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::string line, output;
    std::vector<std::string> rows, block;
    bool pixels = false, first = true;
    auto flush = [&] {
        if (block.empty()) return;
        for (size_t i = 0; i < block.size(); i++) {
            if (first) rows.push_back("");
            rows[i] += block[i];
        }
        first = false;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == ';') continue;
        if (!pixels) {
            if (line.rfind("output ", 0) == 0) output = line.substr(7);
            pixels = line == "pixels";
        } else if (line.empty()) {
            flush();
        } else {
            block.push_back(line);
        }
    }
    flush();
    Source s{output, ""};
    for (const std::string &r : rows) {
        for (char c : r) s.picture += c == '#' ? '#' : '.';  // white and transparent: clear
        s.picture += '\n';
    }
    const std::string prefix = "filesystem/qaro10/";
    s.output = s.output.rfind(prefix, 0) == 0 ? s.output.substr(prefix.size()) : "";
    return s;
}

class MediaTest : public HeadlessTest {
  protected:
    DataFolder folder;
};

TEST_F(MediaTest, EveryBitmapShowsItsSource) {
    int drawn = 0;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(QARO_SOURCE_DIR) + "/tools/art")) {
        const Source src = read_source(entry.path());
        if (src.output.empty()) continue;  // built into the firmware, not a file
        headless::reset();
        uint16_t w = 0, h = 0;
        ASSERT_TRUE(LCD_ImageDimensions(src.output.c_str(), &w, &h)) << src.output;
        ASSERT_LE(w, LCD_WIDTH);
        ASSERT_LE(h, LCD_HEIGHT);
        LCD_DrawImageFromFile(0, 0, src.output.c_str());
        EXPECT_EQ(headless::screen_ascii(0, 0, w, h), src.picture) << src.output;
        drawn++;
    }
    EXPECT_GT(drawn, 0);
}

TEST_F(MediaTest, SizesFitTheirPlaces) {
    struct Expect {
        const char *file;
        uint16_t w, h;  // w 0: any multiple of 8
    };
    const Expect expected[] = {
        {"media/toggle0.bmp", 0, 11},   {"media/toggle1.bmp", 0, 11},
        {"media/toggle2.bmp", 0, 11},   {"media/toggle3.bmp", 0, 11},
        {"media/noicon.bmp", 52, 36},   {"modelico/heli.bmp", 52, 36},
        {"modelico/plane.bmp", 52, 36}, {"modelico/multi.bmp", 52, 36},
    };
    for (const Expect &e : expected) {
        uint16_t w = 0, h = 0;
        ASSERT_TRUE(LCD_ImageDimensions(e.file, &w, &h)) << e.file;
        EXPECT_EQ(h, e.h) << e.file;
        if (e.w)
            EXPECT_EQ(w, e.w) << e.file;
        else
            EXPECT_TRUE(w > 0 && w % 8 == 0) << e.file << " is " << w << " wide";
    }
    // The splash page shows the picture only when it leaves room for a line of text below.
    uint16_t w = 0, h = 0;
    ASSERT_TRUE(LCD_ImageDimensions("media/splash.bmp", &w, &h));
    EXPECT_LE(w, 126);
    EXPECT_LT(h, 48);
    EXPECT_TRUE(LCD_ImageIsTransparent("modelico/multi.bmp"));
}

}  // namespace
