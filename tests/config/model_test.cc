/*
 * Checks what clear_model puts into the global Model, and how two packed records lie in memory. A
 * full clear starts from a record of garbage and must produce a new model. A partial clear starts
 * from a filled-in model and must reset mixers, trims, templates and swash settings while the rest
 * stays. Both tests share one helper for the defaults they have in common, and the last test works
 * on local records only.
 */
#include "config/model.h"

#include <cstring>

#include "core/mixer.h"
#include "tests/support/headless.h"

namespace {
using ModelTest = HeadlessTest;

void expect_default_lines_and_trims() {
    for (const auto &m : Model.mixers) {
        EXPECT_EQ(m.src, 0);
        EXPECT_EQ(m.scalar, 100);
        EXPECT_EQ(m.usetrim, 1);
        EXPECT_EQ(m.muxtype, MUX_REPLACE);
    }
    for (const auto &t : Model.trims) {
        EXPECT_EQ(t.src, 0);
        EXPECT_EQ(t.step, 1);
    }
    for (auto t : Model.templates) EXPECT_EQ(t, MIXERTEMPLATE_NONE);
    for (auto mix : Model.swashmix) EXPECT_EQ(mix, 60);
}

TEST_F(ModelTest, FullClearGivesANewModel) {
    // With 0x5A in each byte, a zero byte found below has to come from clear_model and not from
    // untouched storage.
    std::memset(&Model, 0x5A, sizeof(Model));
    clear_model(1);
    expect_default_lines_and_trims();
    EXPECT_EQ(Model.ppmin_mode, 0);
    EXPECT_EQ(Model.train_sw, 0);
    for (auto map : Model.ppm_map) EXPECT_EQ(map, -1);
    EXPECT_EQ(Model.ppmin_centerpw, 1500);
    EXPECT_EQ(Model.ppmin_deltapw, 400);
    for (const auto &l : Model.limits) {
        EXPECT_EQ(l.max, 150);
        EXPECT_EQ(l.min, 150);
        EXPECT_EQ(l.scalar, 100);
        EXPECT_EQ(l.scalar_neg, 0);
        EXPECT_EQ(l.flags, 0);
        EXPECT_EQ(l.subtrim, 0);
    }
    EXPECT_EQ(Model.name[0], '\0');
    EXPECT_EQ(Model.protocol, 0u);
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_NONE);
    EXPECT_EQ(Model.elem[0].x, 0u);
    EXPECT_EQ(Model.timer[3].type, TIMER_STOPWATCH);
}

TEST_F(ModelTest, PartialClearKeepsEverythingButTheMixing) {
    strcpy(Model.name, "Glider");
    Model.protocol = 7;
    Model.limits[2].max = 120;
    Model.limits[2].scalar = 80;
    Model.limits[2].flags = CH_REVERSE;
    Model.elem[0].x = 10;
    Model.elem[0].y = 20;
    Model.timer[0].time = 300;
    Model.swash_type = SWASH_TYPE_140;
    Model.swash_invert = SWASH_INV_AILERON;
    Model.swashmix[1] = 80;
    Model.mixers[0].src = SRC_AIL;
    Model.mixers[0].scalar = 30;
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    Model.trims[0].src = SRC_AIL;
    Model.trims[0].value[0] = 9;
    // A trainer in channel mode on its switch, with its map and widths.
    Model.ppmin_mode = PPMIN_CHANNEL << 6 | 6;
    Model.train_sw = SRC_GEAR1;
    // The entries run 5, 4, 3 and so on, so a map that was reset to -1 or shifted by a channel
    // would not match.
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++) Model.ppm_map[i] = static_cast<int8_t>(5 - i);
    Model.ppmin_centerpw = 1520;
    Model.ppmin_deltapw = 450;

    clear_model(0);
    expect_default_lines_and_trims();
    EXPECT_STREQ(Model.name, "Glider");
    EXPECT_EQ(Model.protocol, 7u);
    EXPECT_EQ(Model.limits[2].max, 120);
    EXPECT_EQ(Model.limits[2].scalar, 80);
    EXPECT_EQ(Model.limits[2].flags, CH_REVERSE);
    EXPECT_EQ(Model.elem[0].x, 10u);
    EXPECT_EQ(Model.elem[0].y, 20u);
    EXPECT_EQ(Model.timer[0].time, 300);
    // The swash settings count as mixing: the 140 type and the inversion go back to none, and the
    // helper has already seen swashmix[1] return from 80 to 60.
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_NONE);
    EXPECT_EQ(Model.swash_invert, 0);
    EXPECT_EQ(Model.trims[0].value[0], 0);
    EXPECT_EQ(Model.ppmin_mode, PPMIN_CHANNEL << 6 | 6);
    EXPECT_EQ(Model.train_sw, SRC_GEAR1);
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++) EXPECT_EQ(Model.ppm_map[i], 5 - i) << i;
    EXPECT_EQ(Model.ppmin_centerpw, 1520);
    EXPECT_EQ(Model.ppmin_deltapw, 450);
}

// The word holds x in bits 0-8, y in 9-17, the type in 18-21 and src in 24-31. With x at 511, all
// nine of its bits are set, so an overlap with y would spoil the 300.
TEST_F(ModelTest, LayoutElementPacksIntoOneWordAndExtraBytes) {
    LayoutElem e{};
    e.x = 511;
    e.y = 300;
    e.type = ELEM_TXPOWER;
    e.src = 0xA5;
    e.extra[0] = 7;
    uint32_t word;
    std::memcpy(&word, &e, sizeof(word));
    EXPECT_EQ(word & 0x1FF, 511u);
    EXPECT_EQ((word >> 9) & 0x1FF, 300u);
    EXPECT_EQ((word >> 18) & 0xF, unsigned(ELEM_TXPOWER));
    EXPECT_EQ(word >> 24, 0xA5u);
    EXPECT_EQ(sizeof(LayoutElem), 8u);
    // The extra bytes start right behind the 32-bit word, at offset 4.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&e)[4], 7);

    Curve c{};
    c.type = CURVE_13POINT;
    c.smooth = 1;
    // The smooth flag is the top bit of the byte that also holds the type.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&c)[0], 0x80 | CURVE_13POINT);
    EXPECT_EQ(sizeof(Curve), 14u);
}
}  // namespace
