// The tone generator on a real PortAudio stream. ALSA is pointed at a configuration of our own:
// its default device writes every sample to a file (and plays it nowhere), so the test can
// measure what a listener would hear.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/tx.h"
#include "core/music.h"
#include "core/target.h"
#include "main/sound.h"
#include "tests/main/recording.h"

namespace {
using namespace recording;

// A scratch folder that is the working directory while the object lives; ALSA and JACK are
// pointed into it.
class SoundFolder {
  public:
    explicit SoundFolder(const std::string &asound_conf) {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "qaro10-sound-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        fs::create_directories(dir_ / "media");
        fs::copy_file(fs::path(QARO_SOURCE_DIR) / "filesystem/qaro10/media/sound.ini",
                      dir_ / "media/sound.ini");
        std::string conf = asound_conf;
        for (size_t at; (at = conf.find("@DIR@")) != std::string::npos;) {
            conf.replace(at, 5, dir_.string());
        }
        std::ofstream(dir_ / "asound.conf") << conf;
        setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", "qaro10-no-such-server", 1);  // no JACK device either
        fs::current_path(dir_);
    }
    ~SoundFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(dir_, ignored);
    }
    fs::path path(const std::string &rel) const { return dir_ / rel; }

  private:
    fs::path dir_;
    fs::path previous_;
};

// Only a device that cannot be opened: PortAudio finds no output at all.
const char *NO_DEVICE = R"(
pcm.nothing {
    type hw
    card 99
}
)";

// Waits until the recording, as far as it is written, satisfies `done`. A loaded machine may
// take long to open the device or to play, so the wait is for the samples themselves; the
// time-out only ends a test that would hang.
template <typename Done>
void wait_for_recording(const fs::path &file, Done done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (done(read_recording(file, false))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the recording never showed what was played";
}

// Whether the signal holds `seconds` of sound after its first non-zero sample.
auto sound_for(double seconds) {
    return [seconds](const std::vector<float> &signal) {
        size_t first = 0;
        while (first < signal.size() && signal[first] == 0) first++;
        return first < signal.size() && signal.size() - first >= size_t(seconds * RATE);
    };
}

TEST(DesktopSound, StartupTuneReachesTheSoundCard) {
    SoundFolder folder(FILE_DEVICE);
    std::vector<Note> expected = tune_in_file(folder.path("media/sound.ini"), "startup");
    ASSERT_GE(expected.size(), 2u);
    double total = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        total += expected[i].seconds;
        if (i > 0) {
            ASSERT_NE(expected[i].frequency, expected[i - 1].frequency) << "notes would merge";
        }
    }

    Transmitter.volume = 10;
    SOUND_Init();
    MUSIC_Play(MUSIC_STARTUP);
    wait_for_recording(folder.path("out.raw"), sound_for(total));
    SOUND_Close();

    std::vector<float> signal = read_recording(folder.path("out.raw"));
    std::vector<Stretch> runs = steady_runs(signal);
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE("note " + std::to_string(i + 1));
        EXPECT_NEAR(runs[i].frequency, expected[i].frequency, expected[i].frequency * 0.03);
        EXPECT_NEAR(runs[i].seconds, expected[i].seconds,
                    std::max(expected[i].seconds * 0.03, 2 / expected[i].frequency));
        EXPECT_NEAR(runs[i].peak, 1.0f, 0.02f);
    }
    // Nothing but silence around the tune: it starts and ends where the notes say.
    size_t first = 0, last = signal.size();
    while (first < signal.size() && signal[first] == 0) first++;
    while (last > first && signal[last - 1] == 0) last--;
    EXPECT_NEAR((last - first) / RATE, total, 0.003);
}

// Plays a 100 ms beep of 3951 Hz at `volume`, closes the output and checks that the recording
// holds just that beep, at the peak the volume gives.
void expect_single_beep(const SoundFolder &folder, unsigned volume) {
    SOUND_SetFrequency(3951, volume);
    SOUND_StartWithoutVibrating(100, nullptr);
    // Every stream starts the file afresh; a tune stopped just before may still be in it.
    wait_for_recording(folder.path("out.raw"), [](const std::vector<float> &signal) {
        std::vector<Stretch> runs = steady_runs(signal);
        return runs.size() == 1 && std::abs(runs[0].frequency - 3951) < 3951 * 0.03 &&
               runs[0].seconds > 0.099;
    });
    SOUND_Close();

    std::vector<Stretch> runs = steady_runs(read_recording(folder.path("out.raw")));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].frequency, 3951, 3951 * 0.03);
    EXPECT_NEAR(runs[0].seconds, 0.100, 0.001);
    EXPECT_NEAR(runs[0].peak, volume / 100.0f, 0.02f);
}

TEST(DesktopSound, FixedBeepAtHalfVolume) {
    SoundFolder folder(FILE_DEVICE);
    SOUND_Init();
    expect_single_beep(folder, 50);
}

volatile sig_atomic_t tick_beeps;

void beep_from_tick(int) {
    SOUND_SetFrequency(2000, 100);
    SOUND_StartWithoutVibrating(5, nullptr);
    tick_beeps = tick_beeps + 1;
}

// Like the mixer's beep line: tones asked for from a 1 ms timer signal that interrupts the main
// thread anywhere, also while it is starting and stopping tunes itself.
TEST(DesktopSound, BeepsFromTheTickWhileTunesStartAndStop) {
    SoundFolder folder(FILE_DEVICE);
    Transmitter.volume = 10;
    SOUND_Init();
    struct sigaction action {
    }, previous{};
    action.sa_handler = beep_from_tick;
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, &previous);
    itimerval every_ms{{0, 1000}, {0, 1000}}, off{};
    tick_beeps = 0;
    setitimer(ITIMER_REAL, &every_ms, nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        MUSIC_Play(MUSIC_STARTUP);
        SOUND_Stop();
        MUSIC_Play(MUSIC_DONE_BINDING);
    }
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GT(tick_beeps, 50);

    // Still in order afterwards: the last request is what plays (each stream restarts the file).
    expect_single_beep(folder, 100);
}

TEST(DesktopSound, NoDeviceMeansSilenceAndNothingElse) {
    SoundFolder folder(NO_DEVICE);
    Transmitter.volume = 10;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    SOUND_Init();
    for (int round = 0; round < 2; round++) {
        MUSIC_Play(MUSIC_STARTUP);
        SOUND_SetFrequency(3951, 100);
        SOUND_StartWithoutVibrating(100, nullptr);
        SOUND_Stop();
        MUSIC_Play(MUSIC_SHUTDOWN);
        // Once the library has given up, every call does nothing.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (SOUND_IsOpen() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(SOUND_IsOpen());
    }
    SOUND_Close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(folder.path("out.raw")));
}

}  // namespace
