#pragma once
// NRF24L01 driver: register and payload access, bit rate, power and mode switch. The XN297 and
// HS6200 framing built on it are in xn297.h.
#include <cstdint>

// Power-on state of the driver: rf_setup 0x0F, XN297 scrambling on. Sends nothing.
void NRF24L01_Initialize();

uint8_t NRF24L01_WriteReg(uint8_t reg, uint8_t value);  // returns the status byte
uint8_t NRF24L01_WriteRegisterMulti(uint8_t reg, const uint8_t *data, uint8_t len);
uint8_t NRF24L01_ReadReg(uint8_t reg);
uint8_t NRF24L01_ReadRegisterMulti(uint8_t reg, uint8_t *data, uint8_t len);
uint8_t NRF24L01_WritePayload(const uint8_t *data, uint8_t len);  // returns the status byte
uint8_t NRF24L01_ReadPayload(uint8_t *data, uint8_t len);         // returns the status byte
uint8_t NRF24L01_FlushTx();
uint8_t NRF24L01_FlushRx();
uint8_t NRF24L01_GetStatus();
uint8_t NRF24L01_GetDynamicPayloadSize();
uint8_t NRF24L01_Activate(uint8_t code);

// NRF24L01 registers.
enum NrfRegister : uint8_t {
    NRF_CONFIG = 0x00,
    NRF_EN_AA = 0x01,
    NRF_EN_RXADDR = 0x02,
    NRF_SETUP_AW = 0x03,
    NRF_SETUP_RETR = 0x04,
    NRF_RF_CH = 0x05,
    NRF_RF_SETUP = 0x06,
    NRF_STATUS = 0x07,
    NRF_OBSERVE_TX = 0x08,
    NRF_CD = 0x09,
    NRF_RX_ADDR_P0 = 0x0A,
    NRF_RX_ADDR_P1 = 0x0B,
    NRF_RX_ADDR_P2 = 0x0C,
    NRF_TX_ADDR = 0x10,
    NRF_RX_PW_P0 = 0x11,
    NRF_FIFO_STATUS = 0x17,
    NRF_DYNPD = 0x1C,
    NRF_FEATURE = 0x1D,
};

enum { NRF24L01_1M = 0, NRF24L01_2M = 1, NRF24L01_250K = 2 };
void NRF24L01_SetBitrate(uint8_t code);
void NRF24L01_SetPower(uint8_t index);  // model power index 0..7; above 7 the lowest setting

// RadioMode; chip enable goes through the multi-module switch.
void NRF24L01_SetTxRxMode(int mode);
int NRF24L01_Reset();  // flushes, reads the status and goes idle; always 1

void NRF24L01_ResetState();  // back to the state before any call (tests)
