#pragma once
// The back-light dimmer: dims after a time without button presses, restores on the next press.

void AUTODIMMER_Init();    // notes now as the last activity
void AUTODIMMER_Check();   // a button was pressed
void AUTODIMMER_Update();  // user-interface tick: dim when the time has passed
