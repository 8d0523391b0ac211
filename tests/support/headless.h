#pragma once
// The headless test target (tests/support/target.h) and the base fixture of the unit tests.
#include <gtest/gtest.h>

#include "tests/support/target.h"

// Base fixture of the unit tests: a freshly reset firmware at virtual time START_MS.
class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
};
