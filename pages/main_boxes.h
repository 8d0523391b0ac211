#pragma once
// Names of the main page's elements: the element kinds and what a value box shows. The layout
// page shows them and the model file stores them.
#include "config/model.h"

// Untranslated name of an element kind ("Small-box" .. "TxPower"); "" past the last kind.
const char *GetElemName(unsigned type);

// What a value box shows, by its `src`: 0 none, 1..4 timers, 5..62 telemetry values 1..58,
// 63 and above channel index src - 63.
constexpr unsigned BOX_SRC_TIMER = 1;
constexpr unsigned BOX_SRC_TELEMETRY = 5;
constexpr unsigned BOX_SRC_CHANNEL = 63;
constexpr int BOX_NAME_SIZE = 32;  // buffer that every box source name fits

// Name of a box source: the timer's or telemetry value's name, or the channel's source name
// (virtual channels by their user names in GetBoxSource, always as "Virt<n>" in the Real form
// that the model file stores). Returns the buffer.
char *GetBoxSource(char *buffer, unsigned src);
char *GetBoxSourceReal(char *buffer, unsigned src);
