#pragma once
// Shared by the control-engine tests: a reset firmware whose 5 ms mixer callback runs as the
// virtual clock advances, and small builders of model records.
#include <initializer_list>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "tests/support/headless.h"

class EngineTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.stick_mode = 1;
        Transmitter.ignored_inputs = 0;
        Transmitter.volume = 10;
        CLOCK_SetMsecCallback(0, 5);
    }
    // Runs `n` mixer cycles through the tick, as the firmware does.
    static void cycles(int n = 1) { headless::advance_ms(5 * n); }
};

inline Mixer make_line(uint8_t src, uint8_t dest, int8_t scalar = 100, uint8_t mux = MUX_REPLACE,
                       uint8_t sw = 0) {
    Mixer m{};
    m.src = src;
    m.dest = dest;
    m.scalar = scalar;
    m.muxtype = mux & 0xf;
    m.sw = sw;
    m.usetrim = 1;
    return m;
}

inline Curve make_curve(uint8_t type, std::initializer_list<int> points = {}, bool smooth = false) {
    Curve c{};
    c.type = type & 0x7f;
    c.smooth = smooth;
    int i = 0;
    for (int p : points) c.points[i++] = static_cast<int8_t>(p);
    return c;
}
