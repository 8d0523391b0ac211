// The radio chips' SPI bus of the headless target: no chip answers, so every byte read back is
// the byte that was clocked out.
#include "core/target.h"

uint8_t PROTOSPI_xfer(uint8_t byte) { return byte; }
uint8_t PROTOSPI_read3wire() { return 0; }
