#pragma once
// Model files: a model, a template or a layout read into Model, Model written back, change
// detection by checksum, and the model icons. Everything with a name is stored by its
// untranslated name.
#include <cstdint>

// Loads model n ("models/model<n>.ini", 0 = "models/default.ini") and makes it current; a
// missing file gives a cleared model. A file of which no line was taken gives the cleared
// model too, unchanged for saving, and is copied to "model<n>.bak" before it is replaced.
// Returns 1.
int CONFIG_ReadModel(unsigned model_num);
// The same for a model file at any path (the file checker's), read as model number n.
int CONFIG_ReadModelFile(const char *path, unsigned model_num);
// Writes Model as model n. The old file is replaced only by a complete new one; 0 if it could
// not be written (the old file is then untouched).
int CONFIG_WriteModel(unsigned model_num);
// 1 when Model differs from what was loaded; a write does not renew the reference.
unsigned CONFIG_IsModelChanged();
// Writes the current model when it changed; nothing before the first CONFIG_ReadModel.
void CONFIG_SaveModelIfNeeded();
// Stops the radio and loads the default model under the current number and "Model<n>".
void CONFIG_ResetModel();
unsigned CONFIG_GetCurrentModel();

// Replaces the mixing (mixers, trims, channel templates, swash) by "template/<name>"; name is
// a plain file name. 0 when the file is missing or any line of it is in error.
int CONFIG_ReadTemplate(const char *name);
int CONFIG_ReadTemplateFile(const char *path);  // the same for a template at any path
// Writes Model to `path` through `temp` beside it, as CONFIG_WriteModel does; 0 on failure.
int CONFIG_WriteModelFile(const char *path, const char *temp);
// Replaces the layout elements and quick pages from a layout or model file inside the data
// folder; 1 when every line of the layout was accepted (lines of other sections do not count,
// a line that is no key and value counts wherever it stands).
int CONFIG_ReadLayout(const char *path);

const char *CONFIG_GetIcon(unsigned type);  // icon of a model type
// The model's own icon if its file exists, the stand-in when it is missing, else the type's.
const char *CONFIG_GetCurrentIcon();
// dest (MODEL_ICON_SIZE bytes) = "modelico/" followed by the file name.
void CONFIG_ParseIconName(char *dest, const char *filename);
unsigned CONFIG_ParseModelType(const char *text);  // "heli" 0, "plane" 1, "multi" 2; else 0

// Helpers shared with the other readers.
// Source byte of a name ("!" for inverted; positional stick names and older aliases too); 0 if
// unknown.
unsigned get_source(const char *text);
unsigned get_button(const char *text);  // 0..18, 0 if unknown
// 0 when equal ignoring letter case, with a blank matching an underscore.
int mapstrcasecmp(const char *a, const char *b);

enum IntListKind {
    LIST_S8,   // limited to -127..127
    LIST_U8,   // limited to 0..255
    LIST_S16,  // limited to the width of the element
};
// Numbers separated by ","; any other character ends the list there. Stores at most `count`
// numbers of the given kind into `values`; returns how many. *end (if not null) is where the
// parsing stopped, past the comma after the last number taken.
int parse_int_list(const char *text, void *values, int count, IntListKind kind,
                   const char **end = nullptr);

void CONFIG_ResetModelFile();  // forgets the loaded checksum
