#pragma once
// Recorders of the headless target's trainer socket and USB joystick: every pulse list given to
// PPM_Enable and every report given to HID_Write, with the virtual time it came at.
#include <cstdint>
#include <vector>

namespace outputs {

struct PpmFrame {
    uint32_t ms;
    unsigned notch;
    std::vector<uint16_t> pulses;  // up to the 0 that ends the list
};
struct HidReport {
    uint32_t ms;
    std::vector<int8_t> bytes;
};

const std::vector<PpmFrame> &ppm_frames();
const std::vector<HidReport> &hid_reports();
bool pwm_running();  // between PWM_Initialize and PWM_Stop
bool hid_enabled();  // between HID_Enable and HID_Disable

void reset();

}  // namespace outputs
