/*
 * Passes the medium-priority callback on to a replaceable hook.
 */
#include "tests/main/program.h"

#include "core/clock.h"

void (*volatile test_mixer_hook)();

void medium_priority_cb() {
    // Read once, so the pointer tested is the one called.
    if (auto hook = test_mixer_hook) hook();
}
