/*
 * Checks the note table and the tunes read from media/sound.ini. Most tests write a small file
 * into a data folder, start an event with MUSIC_Play and step the virtual clock until the sound
 * stops. The headless layer logs each tone with frequency, volume, length and start time, and the
 * tests compare that log with what the file asks for. The log and the count of sound starts grow
 * over a whole test, so helpers and checks have to allow for earlier tunes.
 */
#include "core/music.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "config/tx.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

using headless::Tone;

class MusicTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Full volume, so that a tune without a volume line plays at 100; the volume test sets its
        // own values.
        Transmitter.volume = 10;
    }

    // Plays the event to its end on the virtual clock; returns the tones it made.
    static std::vector<Tone> play(uint16_t event) {
        // Remembers a position rather than an iterator, because the log grows while the tune
        // plays.
        size_t first = headless::tones().size();
        MUSIC_Play(event);
        // The cap of 300 seconds exceeds the longest possible tune: 100 notes of 2550 ms are 255
        // seconds. An event that starts no sound skips the loop and returns no tones.
        for (int ms = 0; ms < 300000 && headless::sound_playing(); ms++) headless::advance_ms(1);
        EXPECT_FALSE(headless::sound_playing()) << "tune did not end";
        return {headless::tones().begin() + static_cast<long>(first), headless::tones().end()};
    }

    static std::vector<Tone> play_file(const std::string &ini, uint16_t event = MUSIC_STARTUP) {
        // The folder has to exist until play() returns, since the event reads its file from there.
        DataFolder folder(DataFolder::EMPTY);
        folder.write("media/sound.ini", ini);
        return play(event);
    }
};

// Leaves out the start time, so tunes compare equal whenever they were played.
struct Played {
    unsigned frequency, volume, duration_ms;
    bool operator==(const Played &) const = default;
};

std::vector<Played> notes_of(const std::vector<Tone> &tones) {
    std::vector<Played> notes;
    for (const Tone &t : tones) notes.push_back({t.frequency, t.volume, t.duration_ms});
    return notes;
}

TEST(MusicNotes, TableFollowsTheEqualTemperedScale) {
    EXPECT_EQ(MUSIC_NoteFrequency(0), 0u);
    std::set<std::string> names;
    for (unsigned n = 0; n < NUM_NOTES; n++) {
        ASSERT_NE(MUSIC_NoteName(n), nullptr);
        names.insert(MUSIC_NoteName(n));
        EXPECT_EQ(MUSIC_FindNote(MUSIC_NoteName(n)), static_cast<int>(n));
        if (n > 0) {
            // Note 13 is the 440 Hz reference and twelve notes make an octave: note 1 gives 440 *
            // 2^-1 = 220. Note 0 is the rest and stays outside the formula.
            auto expected =
                static_cast<unsigned>(std::lround(440 * std::pow(2.0, (n - 13.0) / 12)));
            EXPECT_EQ(MUSIC_NoteFrequency(n), expected) << MUSIC_NoteName(n);
        }
    }
    // A set drops duplicates, so equal sizes prove that no two notes share a name.
    EXPECT_EQ(names.size(), NUM_NOTES);
    EXPECT_EQ(MUSIC_NoteName(NUM_NOTES), nullptr);
    EXPECT_EQ(MUSIC_NoteFrequency(NUM_NOTES), 0u);
}

// The octave digit changes at c, not at a: the lowest notes have no digit, and c0 follows b. Case
// does not matter, but a trailing blank makes a name unknown, and unknown names give -1.
TEST(MusicNotes, NamesAndFrequencies) {
    struct Case {
        const char *name;
        int note;
        unsigned frequency;
    } cases[] = {
        {"xx", 0, 0},    {"a", 1, 220},   {"b", 3, 247},    {"c0", 4, 262},   {"a0", 13, 440},
        {"A0", 13, 440}, {"c1", 16, 523}, {"CX1", 17, 554}, {"a4", 61, 7040}, {"b4", 63, 7902},
        {"c5", -1, 0},   {"h1", -1, 0},   {"", -1, 0},      {"a0 ", -1, 0},   {"volume", -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MUSIC_FindNote(c.name), c.note) << c.name;
        // Cast to unsigned, -1 would become a huge note number, so unknown names are left out
        // here.
        if (c.note >= 0) {
            EXPECT_EQ(MUSIC_NoteFrequency(static_cast<unsigned>(c.note)), c.frequency) << c.name;
        }
    }
}

TEST_F(MusicTest, EveryEventHasItsOwnShippedTune) {
    DataFolder folder;
    // Tunes are compared by frequency and length alone; two that differ only in volume count as
    // the same.
    std::set<std::vector<std::pair<unsigned, unsigned>>> tunes;
    for (uint16_t event = 0; event < MUSIC_TOTAL; event++) {
        std::vector<Tone> tones = play(event);
        ASSERT_FALSE(tones.empty()) << MUSIC_SectionName(event);
        std::vector<std::pair<unsigned, unsigned>> tune;
        unsigned total = 0;
        for (const Tone &t : tones) {
            tune.push_back({t.frequency, t.duration_ms});
            total += t.duration_ms;
        }
        EXPECT_LE(total, 2000u) << MUSIC_SectionName(event) << " is not short";
        EXPECT_TRUE(tunes.insert(tune).second)
            << MUSIC_SectionName(event) << " sounds like another";
    }
}

TEST_F(MusicTest, PlaysNoteByNoteOnTheClock) {
    std::vector<Tone> tones = play_file("[startup]\nc1=100\nxx=50\na0=200\n");
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(notes_of(tones),
              (std::vector<Played>{{523, 100, 100}, {0, 100, 50}, {440, 100, 200}}));
    // A note starts at the moment the one before it ends, and the rest takes up its 50 ms like any
    // other note.
    EXPECT_EQ(tones[1].at_ms - tones[0].at_ms, 100u);
    EXPECT_EQ(tones[2].at_ms - tones[1].at_ms, 50u);
}

// The result is transmitter volume * file volume / 10 with the fraction dropped: 3 * 33 / 10 = 9.
// Both factors are held to their ranges, so 12 acts as 10, 300 as 100 and -5 as 0.
TEST_F(MusicTest, Volume) {
    struct Case {
        unsigned tx_volume;
        const char *volume_line;
        unsigned expected;
    } cases[] = {
        {10, "", 100},          {10, "volume=50\n", 50},   {5, "", 50},
        {5, "volume=50\n", 25}, {3, "volume=33\n", 9},     {0, "", 0},
        {0, "volume=80\n", 0},  {10, "volume=300\n", 100}, {10, "volume=-5\n", 0},
        {12, "", 100},          {10, "Volume = 40\n", 40},
    };
    for (const Case &c : cases) {
        Transmitter.volume = static_cast<uint8_t>(c.tx_volume);
        std::vector<Tone> tones =
            play_file(std::string("[startup]\n") + c.volume_line + "c1=100\nd1=60\n");
        SCOPED_TRACE(std::string("tx volume ") + std::to_string(c.tx_volume) + ", " +
                     c.volume_line);
        // A silent tune still takes its time.
        EXPECT_EQ(notes_of(tones),
                  (std::vector<Played>{{523, c.expected, 100}, {587, c.expected, 60}}));
    }
}

// Lengths are rounded down to tens and stop at 2550. Anything below 10 ends up as 0 and the note
// is dropped, and a number too large for an integer hits the same ceiling instead of wrapping
// around.
TEST_F(MusicTest, NoteLengths) {
    struct Case {
        const char *value;
        unsigned expected_ms;  // 0: the note is left out
    } cases[] = {
        {"35", 30},     {"10", 10},     {"2550", 2550},
        {"2565", 2550}, {"3000", 2550}, {"99999999999999999999", 2550},
        {"9", 0},       {"0", 0},       {"-100", 0},
        {"abc", 0},
    };
    for (const Case &c : cases) {
        // The second note shows that a dropped or shortened note does not end the tune.
        std::vector<Tone> tones = play_file(std::string("[startup]\nc1=") + c.value + "\ne1=20\n");
        SCOPED_TRACE(c.value);
        std::vector<Played> expected;
        if (c.expected_ms) expected.push_back({523, 100, c.expected_ms});
        expected.push_back({659, 100, 20});
        EXPECT_EQ(notes_of(tones), expected);
    }
}

TEST_F(MusicTest, OddFilesPlayNothing) {
    const char *files[] = {
        "[startup]\nc1=100\n[other]\nthis line has no separator\n",  // silences every event
        "[startup\nc1=100\n",
        "[startup]\nc1=100\n[volume\n",
        "[shutdown]\nc1=100\n",           // no such section
        "[startup]\nvolume=50\nfoo=3\n",  // no note in it
        "",
    };
    for (const char *file : files) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(play_file(file).empty());
        // Stricter than an empty log: the sound was not even started.
        EXPECT_EQ(headless::sound_starts(), 0u);
    }
    DataFolder no_file(DataFolder::EMPTY);
    EXPECT_TRUE(play(MUSIC_STARTUP).empty());
    EXPECT_EQ(headless::sound_starts(), 0u);
}

TEST_F(MusicTest, NamesAnyCaseOtherKeysIgnored) {
    std::vector<Tone> tones = play_file(
        "; tunes\n[other]\nd1=100\n[StartUp]\nVOLUME=50\nfoo=1\nC1=100 ; first\nGx0:40\n");
    // The d1 of the foreign section is missing, while the last note shows that a colon separates
    // key and value as well.
    EXPECT_EQ(notes_of(tones), (std::vector<Played>{{523, 50, 100}, {415, 50, 40}}));
}

TEST_F(MusicTest, KeepsAtMostAHundredNotes) {
    std::string file = "[startup]\n";
    // The twenty surplus notes have another pitch, so the frequencies show that the first hundred
    // are kept and the later ones cut.
    for (int i = 0; i < 120; i++) file += (i < 100 ? "c1=10\n" : "d1=10\n");
    std::vector<Tone> tones = play_file(file);
    EXPECT_EQ(tones.size(), MAX_NOTES);
    for (const Tone &t : tones) EXPECT_EQ(t.frequency, 523u);
}

TEST_F(MusicTest, UnknownEventPlaysNothing) {
    // The shipped tunes are in place, so silence comes from the event number and not from a
    // missing file.
    DataFolder folder;
    for (uint16_t event : {uint16_t{MUSIC_TOTAL}, uint16_t{0xffff}}) {
        MUSIC_Play(event);
        EXPECT_EQ(MUSIC_SectionName(event), nullptr);
    }
    EXPECT_EQ(headless::sound_starts(), 0u);
    EXPECT_TRUE(headless::tones().empty());
}

TEST_F(MusicTest, NewTuneReplacesPlayingOne) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("media/sound.ini", "[startup]\nc1=100\nd1=100\ne1=100\n[saving]\na1=50\nb1=50\n");
    MUSIC_Play(MUSIC_STARTUP);
    headless::advance_ms(150);  // into the second note
    std::vector<Tone> rest = play(MUSIC_SAVING);
    EXPECT_EQ(notes_of(rest), (std::vector<Played>{{880, 100, 50}, {988, 100, 50}}));
    // The first tune had started two notes by 150 ms; its third never sounds because the new tune
    // took over.
    EXPECT_EQ(headless::tones().size(), 4u);  // c1, d1 of the first tune, then the second
}

TEST_F(MusicTest, EventWithoutNotesLeavesRunningTuneAlone) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("media/sound.ini", "[startup]\nc1=100\nd1=100\ne1=100\n[saving]\nvolume=20\n");
    MUSIC_Play(MUSIC_STARTUP);
    headless::advance_ms(150);
    MUSIC_Play(MUSIC_SAVING);
    headless::advance_ms(500);
    // All three notes keep their length and full volume, so neither the empty section nor its
    // volume line touches the tune in progress.
    EXPECT_EQ(notes_of(headless::tones()),
              (std::vector<Played>{{523, 100, 100}, {587, 100, 100}, {659, 100, 100}}));
    EXPECT_FALSE(headless::sound_playing());
}

}  // namespace
