#pragma once
// The hardware layer. Every target (the desktop emulator, the headless test target) supplies
// these operations; the firmware calls them and never knows which target it runs on.
#include <cstdint>

struct mcu_pin;  // config/tx.h

// Power, supervision
void PWR_Init();
int PWR_CheckPowerSwitch();  // non-zero once a power-off was requested
[[noreturn]] void PWR_Shutdown();
uint32_t PWR_ReadVoltage();  // millivolts

// Start-up of peripherals that the desktop does not have
void UART_Initialize();
void Initialize_ButtonMatrix();
void SPIFlash_Init();
void SPI_FlashBlockWriteEnable(unsigned enable);
void SPITouch_Init();
void TOUCH_Handler();

// Inputs
void CHAN_Init();
int32_t CHAN_ReadInput(int channel);  // input 1..20 on the ±10000 scale, 0 otherwise
int32_t CHAN_ReadRawInput(int channel);
uint32_t ScanButtons();  // held buttons, button n is bit n-1

// Display hardware (the frame buffer itself is firmware, see display/)
void LCD_Init();
void LCD_Contrast(unsigned level);
void BACKLIGHT_Init();
void BACKLIGHT_Brightness(unsigned level);

// Sound and vibration. The tone generator plays one period of a sine, set by SOUND_SetFrequency
// (Hz, volume 0..100 %), for `msec`; then it asks `next_note_cb` (may be null) for the next
// note's length in ms, 0 ending the tune. Start, Stop and SetFrequency may be called from the
// tick; `next_note_cb` runs on the audio side and sets the next note with SOUND_SetFrequency.
void SOUND_Init();
void SOUND_SetFrequency(unsigned frequency, unsigned volume);
void SOUND_Start(unsigned msec, uint16_t (*next_note_cb)());
void SOUND_StartWithoutVibrating(unsigned msec, uint16_t (*next_note_cb)());
// Ends the tune; once it returns, the previous next-note function is not running any more and
// is not called again.
void SOUND_Stop();
void VIBRATINGMOTOR_Start();
void VIBRATINGMOTOR_Stop();

// USB
void USB_Enable(unsigned type, unsigned use_interrupt);
void USB_Disable();
void USB_Connect();
void HID_Enable();
void HID_Disable();
int HID_Write(const int8_t *packet, uint8_t size);

// Trainer port: PPM in and out, PWM
void PPMin_TIM_Init();
void PPMin_Start();
void PPMin_Stop();
void PPM_Enable(unsigned low_time, volatile uint16_t *pulses);
void PWM_Initialize();
void PWM_Stop();

// Radio chips on the shared SPI bus
void SPI_ProtoInit();
void SPI_AVRProgramInit();
int SPI_ConfigSwitch(unsigned csn_high, unsigned csn_low);
int SPI_ProtoGetPinConfig(int module, int state);
uint8_t PROTOSPI_xfer(uint8_t byte);
uint8_t PROTOSPI_read3wire();
// Select line of radio module 0..3 (CYRF6936, A7105, CC2500, NRF24L01), low while the chip is
// addressed. The target drives the module's own pin, or the multi-module switch's line when the
// module sits behind the switch.
void PROTOSPI_select(int module);
void PROTOSPI_deselect(int module);
// Reset lines of the chips; non-zero when the chip came back.
int CYRF_Reset();
int A7105_Reset();
int CC2500_Reset();

// Hand-over of the frame buffer (display/lcd.h) to whatever shows it.
void LCD_PresentFrame();  // show the frame buffer now and handle pending window events
void LCD_PumpEvents();    // handle pending window events

// Identity and wiring of this unit
void TxName(char *buffer, int length);  // "QARO-10-Emu", at most length - 1 (<= 11) characters
void MCU_SerialNumber(uint8_t *buffer, int length);  // first length (<= 12) bytes, from txid
void MCU_InitModules();  // default wiring: CYRF6936 enabled on B12, with an amplifier
// Parses a pin specification ("B12", "F1f", "None"); 1 if understood and `pin` is the enable pin
// of one of the four radio chips, else 0. A text that is not understood leaves `pin` unchanged.
int MCU_SetPin(mcu_pin *pin, const char *text);
