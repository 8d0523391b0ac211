/*
 * Supplies helpers for text, numbers, checksums and pseudo-random values, plus two blocking waits
 * on the hardware. tempstring and rand_seed are shared state that the next use overwrites;
 * decoding, parsing and the checksum keep nothing between calls. The random functions step through
 * update_lfsr, and both waits poll the power switch and sleep between polls.
 */
#include "core/misc.h"

#include <cstring>

#include "core/clock.h"
#include "core/target.h"

namespace {
constexpr uint32_t RAND_SEED_INIT = 0xB2C54A2F;
constexpr uint32_t LFSR_FEEDBACK = 0x80200003;
constexpr unsigned LFSR_INTAP = 31;
constexpr uint32_t ENTER_BIT = 16;

// Shifts one byte in, lowest bit first. The complement flips the low 31 bits on every step, so a
// zero state does not get stuck: with a zero bit it becomes 0xFFFFFFFF.
uint32_t update_lfsr(uint32_t state, uint8_t byte) {
    for (int bit = 0; bit < 8; bit++) {
        uint32_t in = (byte >> bit) & 1;
        uint32_t feedback = (state & 1) ? LFSR_FEEDBACK : 0;
        state = (state >> 1) ^ feedback ^ ~(in << LFSR_INTAP);
    }
    return state;
}
}  // namespace

char tempstring[TEMPSTRING_SIZE + 1];
// Set here as well as in MISC_ResetState: the emulator starts without a reset.
uint32_t rand_seed = RAND_SEED_INIT;

void MISC_ResetState() {
    rand_seed = RAND_SEED_INIT;
    tempstring[0] = '\0';
}

size_t strlcpy(char *dst, const char *src, size_t size) {
    size_t len = std::strlen(src);
    if (size) {
        // One byte is kept for the terminator: with size 4, "hello" becomes "hel" and 5 is
        // returned, so a result of at least size means the text was cut.
        size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

void tempstring_cpy(const char *text) { strlcpy(tempstring, text, TEMPSTRING_SIZE); }

// The bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9. At the end of a text the code is 0
// and the result points past the terminator, so callers must stop there.
const char *utf8_to_u32(const char *str, uint32_t *code) {
    auto first = static_cast<uint8_t>(*str);
    int extra;
    if (first < 0x80) {
        *code = first;
        return str + 1;
    }
    if ((first & 0xE0) == 0xC0) {
        extra = 1, *code = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        extra = 2, *code = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        extra = 3, *code = first & 0x07;
    } else if ((first & 0xFC) == 0xF8) {
        extra = 4, *code = first & 0x03;
    } else if ((first & 0xFE) == 0xFC) {
        extra = 5, *code = first & 0x01;
    } else {
        return nullptr;
    }
    str++;
    // Continuation bytes are not checked, but a terminator ends the sequence early so that a
    // text cut inside a character is never read past its end.
    for (; extra > 0 && *str; extra--, str++)
        *code = (*code << 6) | (static_cast<uint8_t>(*str) & 0x3F);
    return str;
}

int exact_atoi(const char *text) {
    const char *p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Digits stop counting once the value passes the int range, which keeps long numbers from
        // overflowing 64 bits before they are clamped below.
        if (value < 0x80000000LL) value = value * 10 + (*p - '0');
    }
    if (*p) return 0;
    if (value > 0x7FFFFFFFLL) value = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    return static_cast<int>(negative ? -value : value);
}

uint32_t Crc(const void *buffer, size_t size) {
    auto data = static_cast<const uint8_t *>(buffer);
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
    }
    return ~crc;
}

uint32_t rand32_r(uint32_t *state, uint8_t update) {
    uint32_t *s = state ? state : &rand_seed;
    *s = update_lfsr(*s, update);
    return *s;
}

uint32_t rand32() { return rand32_r(nullptr, 0); }

void USB_Connect() {
    USB_Enable(1, 1);
    // Idle between polls: the power-off request arrives as a window event, which ends the wait.
    while (!PWR_CheckPowerSwitch()) PWR_Sleep();
    PWR_Shutdown();
}

uint32_t wait_press_release(uint32_t pressed) {
    // Reduced to 0 or 1 because it is compared with a single button bit.
    pressed = pressed ? 1 : 0;
    for (;;) {
        CLOCK_ResetWatchdog();
        uint32_t buttons = ScanButtons();
        if (((buttons >> ENTER_BIT) & 1) == pressed) return pressed;
        if (PWR_CheckPowerSwitch()) PWR_Shutdown();
        PWR_Sleep();
    }
}
