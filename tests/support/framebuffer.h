#pragma once
// The headless display (tests/support/frames.h) and the comparison with golden pictures.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/frames.h"

namespace headless {

// Compares a region of the screen with tests/<rel>, an ASCII-art file. With the environment
// variable QARO_UPDATE_GOLDEN=1 the file is rewritten instead and the comparison passes.
::testing::AssertionResult MatchesGolden(const std::string &rel, int x = 0, int y = 0,
                                         int w = LCD_WIDTH, int h = LCD_HEIGHT);

// The same for the whole screen and a PNG file (GOLDEN_PNG_SCALE pixels per screen pixel), so
// that a golden picture can be looked at with any image viewer.
constexpr int GOLDEN_PNG_SCALE = 2;
::testing::AssertionResult MatchesGoldenPng(const std::string &rel);

}  // namespace headless
