#pragma once
// Standard (traditional helicopter) mode: fixed channels for each function and one "replace"
// line per position of the function's switch, kept in the ordinary mixer lines and limits.
#include <cstdint>

// The switch functions, in the order of the switch position numbers.
enum StdSwitch {
    SWITCHFUNC_FLYMODE,
    SWITCHFUNC_HOLD,
    SWITCHFUNC_GYROSENSE,
    SWITCHFUNC_DREXP_AIL,
    SWITCHFUNC_DREXP_ELE,
    SWITCHFUNC_DREXP_RUD,
    SWITCHFUNC_LAST,
};

// Channel indexes of the functions and the source bytes of their switches.
struct MappedStdChannels {
    uint8_t aile;      // aileron functions edit this one (the swash's aileron input)
    uint8_t elev;      // elevator functions edit this one (the swash's elevator input)
    uint8_t thro;      // throttle output
    uint8_t rudd;      // rudder output
    uint8_t pitch;     // collective (the swash's pitch input)
    uint8_t gear;      // first gyro output
    uint8_t aux2;      // second gyro output
    uint8_t out_aile;  // output carrying the swash's aileron servo
    uint8_t out_elev;  // output carrying the swash's elevator servo
    uint8_t switches[SWITCHFUNC_LAST];
};
extern MappedStdChannels mapped_std_channels;

void STDMIXER_Preset();        // standard mode only: the preset map, then the model's switches
void STDMIXER_InitSwitches();  // switch assignments from the model's lines
void STDMIXER_SaveSwitches();  // every function's lines laid out for its switch
// Lays out the lines of `channel` for switch function `pos`; `hold` non-zero: the first
// position of the hold switch, whose line may follow the chain.
void save_switch(unsigned channel, unsigned pos, unsigned hold);
int STDMIXER_ValidateTraditionModel();         // 1 if the model's lines fit standard mode
void STDMIXER_SetChannelOrderByProtocol();     // move the functions to the protocol's order
const char *STDMIXER_ModeName(unsigned mode);  // "Advanced", "Standard" (translated)

void STDMIXER_ResetState();
