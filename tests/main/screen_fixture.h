#pragma once
// Fixture of the end-to-end tests that wait for the golden pictures of the page tests.
#include <string>

#include "tests/main/display_art.h"
#include "tests/main/emulator_fixture.h"

namespace e2e {
// The emulator's tests that wait for the golden pictures of the page tests.
class ScreenTest : public EmulatorTest {
  protected:
    Picture wait_screen(const std::string &name) {
        std::string want = golden(name);
        EXPECT_FALSE(want.empty()) << name;
        Picture p = wait_for([&](const Picture &s) { return display_art(s) == want; });
        EXPECT_EQ(display_art(p), want) << "the display does not show " << name;
        return p;
    }
};
}  // namespace e2e
