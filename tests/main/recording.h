#pragma once
// What the sound card played, read back from a recording: ALSA is pointed at a configuration
// whose default device writes every sample to a file (and plays it nowhere).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recording {
namespace fs = std::filesystem;
constexpr double RATE = 44100;

// An ALSA configuration; "@DIR@" stands for the folder of the recording "out.raw".
inline const char *FILE_DEVICE = R"(
pcm.!default {
    type file
    slave.pcm { type null }
    file "@DIR@/out.raw"
    format "raw"
}
)";

// Writes FILE_DEVICE for `dir` as dir/asound.conf and points ALSA (and JACK, at no server) there
// for this process and the programs it starts.
inline void record_into(const fs::path &dir) {
    std::string conf = FILE_DEVICE;
    for (size_t at; (at = conf.find("@DIR@")) != std::string::npos;) conf.replace(at, 5, dir);
    std::ofstream(dir / "asound.conf") << conf;
    setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", "qaro10-no-such-server", 1);
}

struct Note {
    double frequency;
    double seconds;
};

inline double nominal_frequency(int note) { return 440 * std::pow(2.0, (note - 13) / 12.0); }

// Parsed here on its own terms: "name=ms" lines of one section, note names as the file's
// comment describes them.
inline std::vector<Note> tune_in_file(const fs::path &file, const std::string &section) {
    static const char *letters[] = {"c",  "cx", "d",  "dx", "e",  "f",
                                    "fx", "g",  "gx", "a",  "ax", "b"};
    std::ifstream in(file);
    std::vector<Note> notes;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        if (current != section) continue;
        std::string name = line.substr(0, line.find('='));
        double ms = std::stod(line.substr(line.find('=') + 1));
        if (name == "volume") continue;
        int note = -1;
        for (int i = 0; i < 12; i++) {
            if (name.substr(0, name.size() - 1) == letters[i])
                note = 4 + (name.back() - '0') * 12 + i;
        }
        EXPECT_GE(note, 0) << "not a note this test can measure: " << name;
        notes.push_back({nominal_frequency(note), ms / 1000});
    }
    return notes;
}

// Left channel of the recording, after checking that both channels carry the same signal.
// `checked`: a recording still being written may end inside a frame, so a reader that only
// waits for it passes false.
inline std::vector<float> read_recording(const fs::path &file, bool checked = true) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string raw = bytes.str();
    std::vector<float> stereo(raw.size() / sizeof(float));
    std::copy(raw.data(), raw.data() + stereo.size() * sizeof(float),
              reinterpret_cast<char *>(stereo.data()));
    std::vector<float> left;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (checked) {
            EXPECT_EQ(stereo[i], stereo[i + 1]) << "frame " << i / 2;
        }
        if (stereo[i] != stereo[i + 1]) break;
        left.push_back(stereo[i]);
    }
    return left;
}

// Steady stretches of the signal: rising zero crossings one equal period apart.
struct Stretch {
    double frequency;
    double seconds;
    float peak;
};

inline std::vector<Stretch> steady_runs(const std::vector<float> &signal) {
    std::vector<size_t> rising;
    for (size_t i = 1; i < signal.size(); i++) {
        if (signal[i - 1] < 0 && signal[i] >= 0) rising.push_back(i);
    }
    std::vector<Stretch> runs;
    size_t first = 0;
    for (size_t i = 1; i <= rising.size(); i++) {
        bool same = i < rising.size() && i >= first + 2 &&
                    rising[i] - rising[i - 1] == rising[first + 1] - rising[first];
        if (i < rising.size() && (i < first + 2 || same)) continue;
        size_t periods = i - 1 - first;
        if (periods >= 3) {
            double period = static_cast<double>(rising[first + 1] - rising[first]);
            float peak = 0;
            for (size_t k = rising[first]; k < rising[i - 1]; k++) peak = std::max(peak, signal[k]);
            // The span from the first to the last crossing misses up to a period at each end.
            runs.push_back({RATE / period, (rising[i - 1] - rising[first] + period) / RATE, peak});
        }
        first = i - 1;
    }
    return runs;
}

}  // namespace recording
