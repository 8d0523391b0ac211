/*
 * Selects radio chips on the SPI bus, directly or behind the multi-module switch, and plays
 * register tables through a chip's own functions.
 */
#include "protocol/spi/spi.h"

#include "config/tx.h"
#include "core/clock.h"
#include "core/target.h"

namespace {
// Port value that marks a module as reached through the switch.
constexpr uint32_t SWITCH_PORT = 0xFFFFFFFF;

bool switch_fitted() { return Transmitter.module_enable[MULTIMOD].port != 0; }

bool behind_switch(int module) {
    return switch_fitted() && module >= 0 && module < MULTIMOD &&
           Transmitter.module_enable[module].port == SWITCH_PORT;
}
}  // namespace

int PROTOCOL_SetSwitch(int module) {
    if (!switch_fitted()) return 0;
    int pattern = SPI_ProtoGetPinConfig(module, 0);
    // Inverts the four select bits: a pattern of 0x0E is sent as 0x01.
    return SPI_ConfigSwitch(0x0F, static_cast<unsigned>(pattern) ^ 0x0F);
}

// The switch passes a select edge on only after a short settling time.
void PROTO_CS_LO(int module) {
    PROTOSPI_select(module);
    if (behind_switch(module)) Delay(20);
}

void PROTO_CS_HI(int module) {
    // The wait precedes deselect, so select outlasts the last transferred byte.
    if (behind_switch(module)) Delay(20);
    PROTOSPI_deselect(module);
}

void SPI_RunSequence(const SpiChip &chip, const SpiStep *steps, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const SpiStep &s = steps[i];
        switch (s.op) {
            // Called without a null test, and given only the low byte of `value`; a null strobe or
            // mode function skips its step.
            case SpiStep::WRITE: chip.write(s.reg, static_cast<uint8_t>(s.value)); break;
            case SpiStep::STROBE:
                if (chip.strobe) chip.strobe(s.reg);
                break;
            case SpiStep::WAIT_US: _usleep(s.value); break;
            case SpiStep::MODE:
                if (chip.mode) chip.mode(s.value);
                break;
        }
    }
}
