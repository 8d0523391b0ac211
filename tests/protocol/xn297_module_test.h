#pragma once
// What the tests of the XN297-family modules share: a model on one protocol started through the
// framework, the frames it sent decoded as an XN297 receiver sees them, and the identity
// generator worked step by step as the modules describe it.
#include <initializer_list>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"
#include "tests/support/xn297_frames.h"

class Xn297ModuleTest : public HeadlessTest {
  protected:
    using Bytes = std::vector<uint8_t>;
    using Lines = std::vector<std::string>;
    using Sent = xn297_frames::Sent;

    uint32_t started_ms = 0;

    // The clock starts just below its wrap, so that bind and hop timing cross it.
    void SetUp() override {
        headless::reset(0xFFFFF000u);
        Model.tx_power = TXPOWER_150mW;
        Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
    }
    void start(Protocols protocol, std::initializer_list<int16_t> opts = {}) {
        Model.protocol = protocol;
        int i = 0;
        for (int16_t v : opts) Model.protocol_opts[i++] = v;
        started_ms = CLOCK_getms();
        PROTOCOL_Init(1);
    }
    static void set_channels(std::initializer_list<int32_t> values) {
        int i = 0;
        for (int32_t v : values) Channels[i++] = v;
    }
    // Runs the virtual clock and returns every frame sent so far.
    static std::vector<Sent> run_ms(uint32_t ms, xn297_frames::Format format = {}) {
        headless::advance_ms(ms);
        return xn297_frames::sent(format);
    }
    // The generator state after the model's fixed ID (when not 0) and `zero_steps` zero bytes.
    static uint32_t generator(uint32_t fixed_id, int zero_steps) {
        uint32_t s = 0xB2C54A2F;
        if (fixed_id)
            for (int k = 0; k < 4; k++) rand32_r(&s, static_cast<uint8_t>(fixed_id >> (8 * k)));
        for (int k = 0; k < zero_steps; k++) rand32_r(&s, 0);
        return s;
    }
    static uint8_t sum(const Bytes &b, size_t n) {
        unsigned s = 0;
        for (size_t i = 0; i < n; i++) s += b[i];
        return static_cast<uint8_t>(s);
    }
    static std::string hex(const Bytes &b) { return radio_bus::hex(b); }
    static bool updated(unsigned n) { return (Telemetry.updated[n / 32] >> (n % 32)) & 1; }
};
