#pragma once
// Upkeep of the mixer list: the used lines come first without gaps, only channels whose
// template allows lines keep them, and every channel's lines follow those of the channels
// they read. All changes of the set of lines go through MIXER_SetMixers.
#include "config/model.h"

// Replaces the lines of the channel of mixers[0].dest by the `count` given lines (all of that
// channel), then normalises the list; count 0 only normalises. Returns 0, changing nothing,
// when the lines do not fit. A line without source and with the "Fixed" curve gets source 1.
int MIXER_SetMixers(Mixer *mixers, int count);
// Copies the used lines of a channel in list order, at most `max`; returns how many.
int MIXER_GetMixers(int channel, Mixer *mixers, int max);
// The default line of a new channel setup; keeps smoothing, combination and trim use.
void MIXER_InitMixer(Mixer *mixer, int channel);

// Drops lines without source or of channels without lines, closes the gaps; returns the count.
int compact_mixers();
// Whether the channel has lines; deps[c] set for each other channel c they read.
int find_dependencies(int channel, uint8_t deps[NUM_CHANNELS]);
// Reorders the first `count` (all used) lines by channel dependencies.
void fix_mixer_dependencies(int count);
