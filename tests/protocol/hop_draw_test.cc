#include "protocol/hop_draw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

uint8_t afhds2a_candidate(uint32_t x, int index) {
    return static_cast<uint8_t>((x >> index) % 168 + 1);
}

// Candidates taken from a list, whatever the generator gives, to show each rule by itself.
const uint8_t *scripted;
uint8_t scripted_candidate(uint32_t, int) { return *scripted++; }

TEST(HopDrawTest, Generator) {
    EXPECT_EQ(HOP_Next(0), 1013904223u);
    EXPECT_EQ(HOP_Next(1), 1015568748u);
    EXPECT_EQ(HOP_Next(0xFFFFFFFF), 1013904223u - 1664525u);  // wraps modulo 2^32
}

TEST(HopDrawTest, SixteenChannelsInFourBandsOfAtMostFive) {
    const HopRules rules = {afhds2a_candidate, true, 1, 4, {42, 85, 128}, {5, 5, 5, 5}};
    struct Case {
        uint32_t seed;
        Bytes channels;
    } cases[] = {
        {0, {75, 109, 89, 73, 107, 137, 167, 11, 95, 1, 55, 111, 145, 47, 31, 85}},
        {1, {124, 128, 130, 16, 98, 48, 100, 122, 154, 80, 164, 66, 78, 136, 58, 6}},
    };
    for (const auto &c : cases) {
        Bytes out(16);
        HOP_Draw(out.data(), 16, c.seed, rules);
        EXPECT_EQ(out, c.channels) << c.seed;
    }
}

TEST(HopDrawTest, EachRuleRejectsByItself) {
    struct Case {
        const char *name;
        HopRules rules;
        Bytes candidates;
        Bytes chosen;
    } cases[] = {
        {"repeats", {scripted_candidate, false, 0, 0, {}, {}}, {5, 5, 6, 5, 9}, {5, 6, 9}},
        // a spacing of 2 keeps neighbours out: 6 lies next to 5, 8 next to 7
        {"spacing", {scripted_candidate, false, 2, 0, {}, {}}, {5, 6, 7, 8, 2}, {5, 7, 2}},
        // an even seed takes odd channels only
        {"parity", {scripted_candidate, true, 1, 0, {}, {}}, {4, 3, 8, 3, 7, 1}, {3, 7, 1}},
        // band 0..10 holds one channel, the rest two
        {"bands", {scripted_candidate, false, 1, 2, {10}, {1, 2}}, {3, 4, 10, 12, 11}, {3, 12, 11}},
        {"band edge",
         {scripted_candidate, false, 1, 2, {10}, {1, 2}},
         {10, 11, 3, 12},
         {10, 11, 12}},
    };
    for (const auto &c : cases) {
        scripted = c.candidates.data();
        Bytes out(c.chosen.size());
        HOP_Draw(out.data(), static_cast<int>(out.size()), 0, c.rules);
        EXPECT_EQ(out, c.chosen) << c.name;
        EXPECT_EQ(scripted, c.candidates.data() + c.candidates.size()) << c.name;
    }
}
}  // namespace
