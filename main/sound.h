#pragma once
// The desktop tone generator's own operations beyond the hardware layer (core/target.h).

// Closes the sound output and releases the audio library; SOUND_Init may open it again.
// Registered to run at exit by SOUND_Init.
void SOUND_Close();

// Whether the output is starting or ready; false once it has given up (no device) or closed.
bool SOUND_IsOpen();
