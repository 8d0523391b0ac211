#pragma once
// Small helpers used everywhere: checksum, text, numbers, pseudo-random numbers.
#include <cstddef>
#include <cstdint>

constexpr size_t TEMPSTRING_SIZE = 400;
extern char tempstring[TEMPSTRING_SIZE + 1];  // shared label buffer of the pages
void tempstring_cpy(const char *text);

// Bounded copy that always terminates (size > 0); returns the length of `src`.
size_t strlcpy(char *dst, const char *src, size_t size);
// Decodes one UTF-8 sequence into *code; returns the position after it, or null for an invalid
// first byte. Never reads past the terminator of a sequence cut short.
const char *utf8_to_u32(const char *str, uint32_t *code);
// Decimal value of the whole text, 0 if anything else follows the number.
int exact_atoi(const char *text);

// CRC-32 of IEEE 802.3.
uint32_t Crc(const void *buffer, size_t size);

// The firmware's pseudo-random generator (an LFSR). `state` null means the shared seed.
extern uint32_t rand_seed;
uint32_t rand32_r(uint32_t *state, uint8_t update);
uint32_t rand32();

// Enables USB and waits for power-off; never returns on the desktop.
void USB_Connect();
// Waits until Enter is held (wait_press) or released (wait_release); powers off if asked to.
uint32_t wait_press_release(uint32_t pressed);
inline uint32_t wait_press() { return wait_press_release(1); }
inline uint32_t wait_release() { return wait_press_release(0); }

void MISC_ResetState();
