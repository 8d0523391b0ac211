// Hardware operations that do nothing, or answer the same, on every target; the unit's identity.
#include <strings.h>

#include <cctype>
#include <cstring>

#include "config/tx.h"
#include "core/misc.h"
#include "core/target.h"

void PWR_Init() {}
void UART_Initialize() {}
void Initialize_ButtonMatrix() {}
void SPIFlash_Init() {}
void SPITouch_Init() {}
void TOUCH_Handler() {}
void CHAN_Init() {}
void LCD_Contrast(unsigned) {}
void BACKLIGHT_Init() {}
void USB_Enable(unsigned, unsigned) {}
void USB_Disable() {}
void PPMin_TIM_Init() {}
void PPMin_Start() {}
void PPMin_Stop() {}
void SPI_ProtoInit() {}
void SPI_AVRProgramInit() {}
void VIBRATINGMOTOR_Start() {}
void VIBRATINGMOTOR_Stop() {}

// Identity of the unit and wiring of its radio modules.
namespace {
constexpr char TX_NAME[] = "QARO-10-Emu";
constexpr int TX_NAME_MAX = 12;
constexpr int SERIAL_SIZE = 12;
constexpr uint8_t DEFAULT_SERIAL[SERIAL_SIZE] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
                                                 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr uint32_t SERIAL_SEED = 0x4D3AB5D0;

constexpr uint32_t PORT_SWITCH = 0xFFFFFFFF;  // pin selected through the multi-module switch
struct PortCode {
    char letter;
    uint32_t code;
};
constexpr PortCode PORTS[] = {
    {'A', 0xAAAAAAAA}, {'B', 0xBBBBBBBB}, {'C', 0xCCCCCCCC},
    {'D', 0xDDDDDDDD}, {'E', 0xEEEEEEEE}, {'G', 0xABCDEFAB},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whole text as a number of the base, nothing else around it; false if it does not fit.
bool parse_number(const char *text, unsigned base, uint32_t *out) {
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return false;
    uint64_t value = 0;
    for (; *text; text++) {
        int digit = hex_digit(*text);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        value = value * base + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

bool is_chip_enable_pin(const mcu_pin *pin) {
    return pin >= &Transmitter.module_enable[CYRF6936] &&
           pin <= &Transmitter.module_enable[NRF24L01];
}
}  // namespace

void TxName(char *buffer, int length) {
    if (length <= 0) return;
    if (length > TX_NAME_MAX) length = TX_NAME_MAX;
    std::memcpy(buffer, TX_NAME, static_cast<size_t>(length - 1));
    buffer[length - 1] = '\0';
}

void MCU_SerialNumber(uint8_t *buffer, int length) {
    if (length <= 0) return;
    if (length > SERIAL_SIZE) length = SERIAL_SIZE;
    uint8_t serial[SERIAL_SIZE];
    if (Transmitter.txid == 0) {
        std::memcpy(serial, DEFAULT_SERIAL, sizeof serial);
    } else {
        uint32_t state = SERIAL_SEED;
        for (int i = 0; i < 4; i++) {
            rand32_r(&state, static_cast<uint8_t>(Transmitter.txid >> (8 * i)));
        }
        rand32_r(&state, 0);  // the first word is not part of the number
        for (int word = 0; word < 3; word++) {
            uint32_t w = rand32_r(&state, 0);
            for (int i = 0; i < 4; i++) serial[word * 4 + i] = static_cast<uint8_t>(w >> (8 * i));
        }
    }
    std::memcpy(buffer, serial, static_cast<size_t>(length));
}

void MCU_InitModules() {
    Transmitter.module_enable[CYRF6936] = {PORTS[1].code, 1u << 12};
    Transmitter.module_poweramp = 1 << CYRF6936;
}

int MCU_SetPin(mcu_pin *pin, const char *text) {
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    for (const PortCode &port : PORTS) {
        if (first != port.letter) continue;
        uint32_t number;
        // A bad number leaves the whole record alone, so a typo cannot make an absent chip
        // count as fitted.
        if (!parse_number(text + 1, 10, &number) || number > 15) return 0;
        *pin = {port.code, 1u << number};
        return is_chip_enable_pin(pin);
    }
    if (first == 'F' || first == 'S') {
        uint32_t number;
        if (!parse_number(text + 1, 16, &number)) return 0;
        *pin = {PORT_SWITCH, number};
        return is_chip_enable_pin(pin);
    }
    if (strcasecmp(text, "None") != 0) return 0;
    *pin = {0, 0};
    return is_chip_enable_pin(pin);
}
