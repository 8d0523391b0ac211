#pragma once
// A data folder whose sound file gives every sound event a one-note tune of its own pitch, so
// that the tones recorded by the headless target tell which events played, and when.
#include <string>
#include <vector>

#include "core/music.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

class SoundEvents {
  public:
    struct Played {
        uint32_t at_ms;
        uint16_t event;
        bool operator==(const Played &) const = default;
    };

    SoundEvents() : folder_(DataFolder::EMPTY) {
        std::string ini;
        for (uint16_t e = 0; e < MUSIC_TOTAL; e++) {
            ini +=
                std::string("[") + MUSIC_SectionName(e) + "]\n" + MUSIC_NoteName(note(e)) + "=10\n";
        }
        folder_.write("media/sound.ini", ini);
    }

    // Every event played since the headless target was reset, in order.
    static std::vector<Played> played() {
        std::vector<Played> events;
        for (const headless::Tone &tone : headless::tones()) {
            for (uint16_t e = 0; e < MUSIC_TOTAL; e++) {
                if (tone.frequency == MUSIC_NoteFrequency(note(e)))
                    events.push_back({tone.at_ms, e});
            }
        }
        return events;
    }

    // Times at which one event played.
    static std::vector<uint32_t> times_of(uint16_t event) {
        std::vector<uint32_t> times;
        for (const Played &p : played()) {
            if (p.event == event) times.push_back(p.at_ms);
        }
        return times;
    }

    const DataFolder &folder() const { return folder_; }

  private:
    static unsigned note(uint16_t event) { return 20u + event; }  // c1 onwards, one per event
    DataFolder folder_;
};
