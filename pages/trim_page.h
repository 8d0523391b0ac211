#pragma once
// The trims page (the free mixer's): the list of the model's trims and the editor of one.
#include <cstdint>

void PAGE_TrimInit(int8_t argument);
void PAGE_TrimEvent();
void PAGE_TrimExit();
void TRIMPAGE_ResetState();
