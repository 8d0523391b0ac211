#include <cstdio>

#include "core/clock.h"
#include "core/mixer.h"

void medium_priority_cb() { MIXER_CalcChannels(); }

int main() {
    std::printf("The emulator window is not there yet: this build has the firmware's foundation "
                "only (run \"make test\" to exercise it).\n");
    return 0;
}
