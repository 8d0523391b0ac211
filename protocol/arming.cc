/*
 * Follows one channel's on and off changes: ARMING_Start notes its present side, ARMING_Check acts
 * on changes alone.
 */
#include "protocol/arming.h"

void ARMING_Start(ArmToggle *arm, int32_t value) {
    arm->armed = false;
    arm->flags = 0x20;
    arm->previous = value > 0;
}

void ARMING_Check(ArmToggle *arm, int32_t value) {
    bool on = value > 0;
    if (on == arm->previous) return;
    arm->previous = on;
    arm->armed = on;
    arm->flags ^= on ? 0x40 : 0x20;
}
