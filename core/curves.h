#pragma once
// Curves: the shape a mixer line gives its source, on the ±10000 channel scale. Pure functions:
// the curve editor draws a graph by evaluating every column.
#include <cstdint>

#include "config/model.h"

// Output for input `value`; every kind but 1-to-1 first clamps the input to ±10000.
int32_t CURVE_Evaluate(int32_t value, const Curve *curve);
// Display name; only the expo kind formats into `buffer` (SOURCE_NAME_SIZE bytes).
const char *CURVE_GetName(char *buffer, const Curve *curve);
unsigned CURVE_NumPoints(const Curve *curve);

// File names of the curve kinds, by type.
extern const char *const MIXER_CURVETYPE_VAL[CURVE_LAST + 1];
