#pragma once
// Arming by a toggle of one channel, as small quadcopters expect: the channel must go from off
// to on while the protocol runs; a channel that is on at start arms only after going off once.
// Each arming flips bit 6 of the flag byte the packets carry, each disarming bit 5.
#include <cstdint>

struct ArmToggle {
    bool armed;
    uint8_t flags;  // starts at 0x20
    bool previous;  // the channel was on at the last check
};

void ARMING_Start(ArmToggle *arm, int32_t value);
void ARMING_Check(ArmToggle *arm, int32_t value);  // `value` on when above 0
