#pragma once
// Trims: offsets moved by pairs of trim buttons, up to six values per trim selected by a
// switch, or the buttons acting as a switch (step codes above 190).
#include <cstdint>

#include "config/model.h"

// Registers one button handler for the buttons of all trims (replacing the previous one).
void MIXER_RegisterTrimButtons();
// The button handler: moves the trims of the pressed buttons; returns 1.
unsigned MIXER_UpdateTrim(uint32_t buttons, unsigned flags, void *data);

int8_t *MIXER_GetTrim(unsigned index);       // the value in use
int32_t MIXER_GetTrimValue(unsigned index);  // the value in use on the channel scale
int32_t get_trim(unsigned src);              // first trim of that (mapped) source, 0 if none
unsigned MIXER_SourceHasTrim(unsigned src);
Trim *MIXER_GetAllTrims();

void TRIMS_ResetState();
