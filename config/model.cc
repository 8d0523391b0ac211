#include "config/model.h"

#include <cstring>

#include "core/mixer.h"

ModelData Model;

void clear_model(int full) {
    if (full) {
        std::memset(&Model, 0, sizeof(Model));
    } else {
        std::memset(Model.mixers, 0, sizeof(Model.mixers));
        std::memset(Model.templates, 0, sizeof(Model.templates));
        std::memset(Model.trims, 0, sizeof(Model.trims));
        Model.swash_type = SWASH_TYPE_NONE;
        Model.swash_invert = 0;
    }
    for (auto &mix : Model.swashmix) mix = 60;
    for (auto &m : Model.mixers) {
        m.scalar = 100;
        m.usetrim = 1;
    }
    // A template replaces the mixers only: the travel limits and scales the user set stay.
    if (full) {
        for (auto &limit : Model.limits) MIXER_SetDefaultLimit(&limit);
    }
    for (auto &trim : Model.trims) trim.step = 1;
    // The trainer input keeps its mode, switch, map and widths together: a template sets none
    // of them, and a mode without its map would stay on and feed nothing.
    if (full) {
        for (auto &map : Model.ppm_map) map = -1;
        Model.ppmin_centerpw = 1500;
        Model.ppmin_deltapw = 400;
    }
}
