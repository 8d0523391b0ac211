#pragma once
// Names of the main page's elements: the element kinds and what a value box shows. The layout
// page shows them and the model file stores them.
#include "config/model.h"

// Untranslated name of an element kind ("Small-box" .. "TxPower"); "" past the last kind.
const char *GetElemName(unsigned type);
