#pragma once
// The mixer: every 5 ms the inputs are read into `raw` (indexed by source number), the model's
// mixer lines run in list order, swash-plate outputs are built and each output channel passes
// its limits into `Channels`. Values are on the ±10000 scale; every division truncates.
#include <cstdint>

#include "config/model.h"

extern int32_t Channels[NUM_OUT_CHANNELS];  // final outputs, read by the protocols

// Trainer capture: values on the channel scale, and whether valid frames arrive.
extern int32_t ppmChannels[MAX_PPM_IN_CHANNELS];
extern volatile uint8_t ppmSync;

// Limit stages of MIXER_GetChannel and MIXER_ApplyLimits.
enum LimitStep : unsigned {
    LIMIT_STEP_REVERSE = 0x01,
    LIMIT_STEP_RANGE = 0x02,
    LIMIT_STEP_SAFETY = 0x04,
    LIMIT_STEP_SUBTRIM = 0x08,
    LIMIT_STEP_SCALE = 0x10,
    LIMIT_STEP_SPEED = 0x80,
    LIMIT_STEPS_ALL = 0xFF,
};

void MIXER_Init();          // clears Channels and raw
void MIXER_CalcChannels();  // one cycle, run from the 5 ms callback

void MIXER_UpdateRawInputs();  // raw[1..20] from the inputs (and the trainer), raw[47..54]
void MIXER_EvalMixers(int32_t *raw);
// One line; `start` is the destination's value at the start of the cycle, or null (the curve
// pages), which makes "delay" and "beep" pass the channel through.
void MIXER_ApplyMixer(Mixer *mixer, int32_t *raw, const int32_t *start);
int32_t MIXER_CreateCyclicOutput(const int32_t *raw, unsigned cycnum);  // 1..3

// Channel index 0..15 or 16..25 (virtual) after its trims and the chosen limit stages.
int32_t MIXER_GetChannel(unsigned channel, unsigned stages);
// The limit pipeline; `previous` are the last outputs (speed stage), or null.
int32_t MIXER_ApplyLimits(unsigned channel, const Limit *limit, const int32_t *raw,
                          const int32_t *previous, unsigned stages);

int32_t *MIXER_GetInputs();                                 // raw, 55 values by source number
int32_t MIXER_GetSourceVal(unsigned src, unsigned stages);  // by source number
// 1 when the source byte's value is above -90 %; 0 for no source.
unsigned MIXER_SourceAsBoolean(unsigned src);
// Copies inputs 1..20 that moved by more than `threshold` into cache[1..20]; 1 if any did.
unsigned MIXER_GetCachedInputs(int32_t *cache, unsigned threshold);

void MIXER_SetDefaultLimit(Limit *limit);
void MIXER_GetLimit(unsigned channel, Limit *limit);  // all zero for a channel above 15
void MIXER_SetLimit(unsigned channel, const Limit *limit);
Mixer *MIXER_GetAllMixers();

unsigned MIXER_GetTemplate(unsigned channel);
void MIXER_SetTemplate(unsigned channel, unsigned value);
const char *MIXER_TemplateName(unsigned value);
const char *MIXER_SwashType(unsigned type);

// File names of the combination kinds and channel templates.
extern const char *const MIXER_MUXTYPE_VAL[MUX_LAST];
extern const char *const CHAN_TEMPLATE_VAL[MIXERTEMPLATE_LAST];

// Test support: MIXER_Init and a silent trainer.
void MIXER_ResetState();
