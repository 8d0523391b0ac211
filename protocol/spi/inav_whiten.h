#pragma once
// The whitening both ends of the iNAV link apply to every payload: an 8-bit shift register,
// restarted at 0x6B for each payload, whose top bit decides which payload bits flip. The
// sequence does not depend on the data, so the same call whitens and de-whitens.
#include <cstdint>

void INAV_WhitenPayload(uint8_t *buf, uint8_t len);
