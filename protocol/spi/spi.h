#pragma once
// What the radio chip drivers share: the chips' select lines and the multi-module switch, the
// mode codes of the SetTxRxMode functions, and a small interpreter for register sequences.
#include <cstddef>
#include <cstdint>

enum RadioMode { RADIO_IDLE = 0, RADIO_TX = 1, RADIO_RX = 2 };

// Routes the multi-module switch to module 0..3 (5: to none). 0 when no switch is fitted, else
// the switch's answer (non-zero when it responded).
int PROTOCOL_SetSwitch(int module);
// Select (LO) and deselect (HI) of module 0..3 around every transfer.
void PROTO_CS_LO(int module);
void PROTO_CS_HI(int module);

// One step of a chip set-up sequence, read as: register, value, why.
struct SpiStep {
    enum Op : uint8_t { WRITE, STROBE, WAIT_US, MODE };
    Op op;
    uint8_t reg;     // WRITE: register; STROBE: command
    uint16_t value;  // WRITE: value; WAIT_US: microseconds; MODE: a RadioMode
};

// The operations of one chip that a sequence can use.
struct SpiChip {
    void (*write)(uint8_t reg, uint8_t value);
    void (*strobe)(uint8_t cmd);
    void (*mode)(int mode);
};

void SPI_RunSequence(const SpiChip &chip, const SpiStep *steps, size_t count);
template <size_t N>
void SPI_RunSequence(const SpiChip &chip, const SpiStep (&steps)[N]) {
    SPI_RunSequence(chip, steps, N);
}
