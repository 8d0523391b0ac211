// Hardware of the transmitter that the desktop emulates with fixed answers.
#include <cstdlib>

#include "core/clock.h"
#include "core/target.h"
#include "main/frontend.h"

uint32_t PWR_ReadVoltage() { return 9000; }
void PWR_Shutdown() { std::exit(0); }
void BACKLIGHT_Brightness(unsigned) {}
void SPI_FlashBlockWriteEnable(unsigned) {}
int HID_Write(const int8_t *, uint8_t size) { return size; }
void HID_Enable() {}
void HID_Disable() {}
void PPM_Enable(unsigned, volatile uint16_t *) {}
void PWM_Initialize() {}
void PWM_Stop() {}

// No chip is attached: every byte read back is the one clocked out.
uint8_t PROTOSPI_xfer(uint8_t byte) { return byte; }
uint8_t PROTOSPI_read3wire() { return 0; }
void PROTOSPI_select(int) {}
void PROTOSPI_deselect(int) {}
int CYRF_Reset() { return 1; }
int A7105_Reset() { return 1; }
int CC2500_Reset() { return 1; }
// No multi-module switch either: setting it succeeds and every pin query answers 0.
int SPI_ConfigSwitch(unsigned, unsigned) { return 1; }
int SPI_ProtoGetPinConfig(int, int) { return 0; }

void CLOCK_ResetWatchdog() {
    if (gui.init_sticks) set_stick_positions();
}
