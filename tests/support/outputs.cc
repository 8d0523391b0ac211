/*
 * Replaces the trainer and USB joystick drivers with recorders that stamp each call with the
 * virtual time. Frames and reports are stored whether or not the output was started, and pile up
 * until reset.
 */
#include "tests/support/outputs.h"

#include "core/clock.h"
#include "core/target.h"

namespace outputs {
namespace {
std::vector<PpmFrame> frames;
std::vector<HidReport> reports;
bool pwm;
bool hid;
}  // namespace

const std::vector<PpmFrame> &ppm_frames() { return frames; }
const std::vector<HidReport> &hid_reports() { return reports; }
bool pwm_running() { return pwm; }
bool hid_enabled() { return hid; }

void reset() {
    frames.clear();
    reports.clear();
    pwm = false;
    hid = false;
}

}  // namespace outputs

using namespace outputs;

void PWM_Initialize() { pwm = true; }
void PWM_Stop() { pwm = false; }
// Copies the pulses, so a recorded frame stays as it was when the caller's array changes.
void PPM_Enable(unsigned low_time, volatile uint16_t *pulses) {
    PpmFrame frame{CLOCK_getms(), low_time, {}};
    for (int i = 0; pulses[i] && i < 64; i++) frame.pulses.push_back(uint16_t{pulses[i]});
    frames.push_back(frame);
}

void HID_Enable() { hid = true; }
void HID_Disable() { hid = false; }
int HID_Write(const int8_t *packet, uint8_t size) {
    reports.push_back({CLOCK_getms(), std::vector<int8_t>(packet, packet + size)});
    // Claims the whole packet was sent.
    return size;
}
