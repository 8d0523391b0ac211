// The desktop front end's button keys as the button service sees them.
#include <gtest/gtest.h>

#include <vector>

#include "core/buttons.h"
#include "main/frontend.h"

namespace {

std::vector<unsigned> events;
unsigned record(uint32_t, unsigned flags, void *) {
    events.push_back(flags & (BUTTON_PRESS | BUTTON_RELEASE));
    return 1;
}

class FrontEndButtons : public ::testing::Test {
  protected:
    ButtonAction action{};
    void SetUp() override {
        BUTTON_ResetState();
        gui.buttons = gui.scanned = 0;
        gui.queued = 0;
        events.clear();
        BUTTON_RegisterCallback(&action, CHAN_ButtonMask(BUT_ENTER), BUTTON_PRESS | BUTTON_RELEASE,
                                record, nullptr);
        BUTTON_Handler();  // the first scan: nothing held
    }
    void TearDown() override { BUTTON_ResetState(); }
};

// A key pressed and let go between two scans is a press at the next scan and a release at the
// one after.
TEST_F(FrontEndButtons, TapBetweenTwoScansIsAPressAndARelease) {
    FRONTEND_ButtonDown(BUT_ENTER - 1);
    FRONTEND_ButtonUp(BUT_ENTER - 1);
    BUTTON_Handler();
    EXPECT_EQ(events, std::vector<unsigned>{BUTTON_PRESS});
    BUTTON_Handler();
    EXPECT_EQ(events, (std::vector<unsigned>{BUTTON_PRESS, BUTTON_RELEASE}));
    BUTTON_Handler();
    EXPECT_EQ(events.size(), 2u);
}

// Two quick taps between scans are two presses and two releases, one change per scan.
TEST_F(FrontEndButtons, EveryTapBetweenScansIsSeen) {
    for (int tap = 0; tap < 2; tap++) {
        FRONTEND_ButtonDown(BUT_ENTER - 1);
        FRONTEND_ButtonUp(BUT_ENTER - 1);
    }
    for (int scan = 0; scan < 5; scan++) BUTTON_Handler();
    EXPECT_EQ(events,
              (std::vector<unsigned>{BUTTON_PRESS, BUTTON_RELEASE, BUTTON_PRESS, BUTTON_RELEASE}));
}

// A key's auto-repeat adds nothing; losing the keyboard releases what is held.
TEST_F(FrontEndButtons, RepeatAddsNothingAndFocusLossReleases) {
    for (int i = 0; i < 40; i++) FRONTEND_ButtonDown(BUT_ENTER - 1);
    BUTTON_Handler();
    BUTTON_Handler();
    EXPECT_EQ(events, std::vector<unsigned>{BUTTON_PRESS});
    FRONTEND_ReleaseAll();
    BUTTON_Handler();
    EXPECT_EQ(events, (std::vector<unsigned>{BUTTON_PRESS, BUTTON_RELEASE}));
}

TEST_F(FrontEndButtons, HeldKeyIsPressedUntilItsRelease) {
    FRONTEND_ButtonDown(BUT_ENTER - 1);
    BUTTON_Handler();
    BUTTON_Handler();
    EXPECT_EQ(events, std::vector<unsigned>{BUTTON_PRESS});
    FRONTEND_ButtonUp(BUT_ENTER - 1);
    BUTTON_Handler();
    EXPECT_EQ(events, (std::vector<unsigned>{BUTTON_PRESS, BUTTON_RELEASE}));
}

}  // namespace
