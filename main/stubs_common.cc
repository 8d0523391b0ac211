// Hardware operations that do nothing, or answer the same, on every desktop target.
#include "core/target.h"

void PWR_Init() {}
void UART_Initialize() {}
void Initialize_ButtonMatrix() {}
void SPIFlash_Init() {}
void SPI_FlashBlockWriteEnable(unsigned) {}
void SPITouch_Init() {}
void TOUCH_Handler() {}
void CHAN_Init() {}
void LCD_Contrast(unsigned) {}
void BACKLIGHT_Init() {}
void USB_Enable(unsigned, unsigned) {}
void USB_Disable() {}
void HID_Enable() {}
void HID_Disable() {}
void PPMin_TIM_Init() {}
void PPMin_Start() {}
void PPMin_Stop() {}
void PWM_Initialize() {}
void PWM_Stop() {}
void SPI_ProtoInit() {}
void SPI_AVRProgramInit() {}
void VIBRATINGMOTOR_Start() {}
void VIBRATINGMOTOR_Stop() {}
