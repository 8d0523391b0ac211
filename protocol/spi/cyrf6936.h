#pragma once
// CYRF6936 driver: register access, packets, power and mode switch, the manufacturer ID and the
// channel survey. Registers are named by their datasheet address.
#include <cstdint>

// The registers the protocol modules name, beside the addresses of their set-up tables.
enum Cyrf6936Register : uint8_t {
    CYRF_REG_TX_CFG = 0x03,
    CYRF_REG_TX_IRQ_STATUS = 0x04,
    CYRF_REG_RX_CTRL = 0x05,
    CYRF_REG_RX_IRQ_STATUS = 0x07,
    CYRF_REG_RX_COUNT = 0x09,
    CYRF_REG_RX_LENGTH = 0x0A,
    CYRF_REG_XACT_CFG = 0x0F,
    CYRF_REG_TX_OFFSET_LSB = 0x1B,
    CYRF_REG_TX_OFFSET_MSB = 0x1C,
    CYRF_REG_RX_ABORT = 0x29,
};

void CYRF_WriteRegister(uint8_t addr, uint8_t value);
uint8_t CYRF_ReadRegister(uint8_t addr);
void CYRF_WriteRegisterMulti(uint8_t addr, const uint8_t *data, uint8_t len);
void CYRF_ReadRegisterMulti(uint8_t addr, uint8_t *data, uint8_t len);

void CYRF_ConfigRFChannel(uint8_t ch);
void CYRF_SetPower(uint8_t index);  // model power index 0..7 ("100uW" .. "150mW")
void CYRF_ConfigCRCSeed(uint16_t seed);
void CYRF_ConfigSOPCode(const uint8_t *code);  // 8 bytes
void CYRF_ConfigDataCode(const uint8_t *code, uint8_t len);
void CYRF_WritePreamble(uint32_t value);  // the three low bytes, least significant first
void CYRF_SetTxRxMode(int mode);          // RadioMode; also drives the module's antenna switch

void CYRF_StartReceive();
void CYRF_WriteDataPacketLen(const uint8_t *data, uint8_t len);  // loads and sends
void CYRF_WriteDataPacket(const uint8_t *data);                  // 16 bytes
void CYRF_ReadDataPacketLen(uint8_t *data, uint8_t len);

// Six bytes of identity: from the transmitter ID when hardware.ini gives one, else the chip's.
void CYRF_GetMfgData(uint8_t *data);
// Picks `count` quiet channels in minchan..maxchan-1 at least `minspace` apart, quietest first.
void CYRF_FindBestChannels(uint8_t *channels, uint8_t count, uint8_t minspace, uint8_t minchan,
                           uint8_t maxchan);

// Reset by register commands, for boards whose platform has no reset line; 1 when the chip
// answered with its framing default.
int CYRF_SoftReset();
