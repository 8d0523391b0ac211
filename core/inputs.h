#pragma once
// Sources: the numbering of everything the mixer can read and a user can pick, the one-byte
// source encoding, the names of sources and buttons, switch-position questions, the stick-mode
// swap, and the detection of the input the user has just moved.
#include <cstdint>

constexpr int32_t CHAN_FULL_SCALE = 10000;  // 100 %

constexpr int INPUT_COUNT = 20;  // sticks, knobs and switch positions, numbers 1..20
constexpr int INPUT_NUM_ANALOG = 6;
constexpr int OUT_CHANNEL_COUNT = 16;
constexpr int VIRT_CHANNEL_COUNT = 10;
constexpr int PPM_INPUT_COUNT = 8;
constexpr int SOURCE_COUNT = INPUT_COUNT + OUT_CHANNEL_COUNT + VIRT_CHANNEL_COUNT + PPM_INPUT_COUNT;

constexpr uint8_t SOURCE_INVERT = 0x80;
constexpr uint8_t SOURCE_MASK = 0x7f;

enum Source : uint8_t {
    SOURCE_NONE,
    SRC_AIL,
    SRC_ELE,
    SRC_THR,
    SRC_RUD,
    SRC_AUX4,
    SRC_AUX5,
    SRC_RUD_DR0,
    SRC_RUD_DR1,
    SRC_ELE_DR0,
    SRC_ELE_DR1,
    SRC_AIL_DR0,
    SRC_AIL_DR1,
    SRC_GEAR0,
    SRC_GEAR1,
    SRC_MIX0,
    SRC_MIX1,
    SRC_MIX2,
    SRC_FMODE0,
    SRC_FMODE1,
    SRC_FMODE2,
    SRC_CH1,
    SRC_VIRT1 = SRC_CH1 + OUT_CHANNEL_COUNT,
    SRC_PPM1 = SRC_VIRT1 + VIRT_CHANNEL_COUNT,
    SRC_LAST = SOURCE_COUNT,
};

// Buffer size that every source name fits; longer (translated) names are cut.
constexpr int SOURCE_NAME_SIZE = 32;

// Physical stick axes delivering inputs 1..4 in stick mode 1 (accepted as names of 1..4).
extern const char *const tx_stick_names[4];

// Source names (buffer of SOURCE_NAME_SIZE bytes; returns it). "Real": virtual channels always
// as "Virt<n>", never by their user name. "AbbrevSwitch": a switch position by its base name.
char *INPUT_SourceName(char *buffer, unsigned src);
char *INPUT_SourceNameReal(char *buffer, unsigned src);
char *INPUT_SourceNameAbbrevSwitch(char *buffer, unsigned src);
char *INPUT_SourceNameAbbrevSwitchReal(char *buffer, unsigned src);
const char *INPUT_ButtonName(unsigned button);  // 0..18; "" for any other number
// Older names the model reader accepts: name of alias `index` and its source, or null.
const char *INPUT_MapSourceName(unsigned index, unsigned *src);

// Switch positions, by source number.
int INPUT_SwitchPos(unsigned src);            // position within its switch, -1 for no switch
int INPUT_NumSwitchPos(unsigned src);         // positions of its switch, 0 for no switch
unsigned INPUT_GetFirstSwitch(unsigned src);  // first position of its switch (itself if none)

// Stick mode: input number after the mode's swap (the same map both ways).
unsigned MIXER_MapChannel(unsigned input);

// Selection helpers of source fields; all keep the inversion bit of the current byte.
unsigned INPUT_SelectInput(unsigned current, unsigned new_src, int *changed);
unsigned INPUT_SelectSource(unsigned current, int dir, int *changed);
unsigned INPUT_SelectAbbrevSource(unsigned current, int dir);
unsigned INPUT_GetAbbrevSource(unsigned start, unsigned cur, int dir);

// One scan for a moved input: returns its source number (0 if none) and sets *value to the
// value the GUI is handed (10000 for a switch position, the reading for a stick).
unsigned INPUT_ScanChanges(int32_t *value);
// Every main-loop pass: keeps the detection current and hands a moved input to the source field
// that is being edited (the GUI's GUI_HandleInput, which joins here with the GUI).
void INPUT_CheckChanges();

void INPUT_ResetState();
