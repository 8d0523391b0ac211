// The tone generator on the sound card, through PortAudio: a 44100 Hz stereo stream of floats
// that repeats one period of a sine (the wave table) for the length of each note.
//
// Tones may be asked for from the 1 ms tick, which interrupts the main thread anywhere, even
// inside PortAudio. So the firmware's side never calls PortAudio and takes no lock: it posts
// its request in atomic words and wakes a worker thread with sem_post (async-signal-safe). The
// worker owns every PortAudio call; the stream callback then plays the tune note by note. A
// stream whose request has been superseded goes silent at its next buffer, so a new tune or beep
// replaces the old one at once, before the worker has even closed it.
#include "main/sound.h"

#include <fcntl.h>
#include <portaudio.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/target.h"

namespace {

constexpr unsigned SAMPLE_RATE = 44100;
constexpr unsigned FRAMES_PER_BUFFER = 64;
constexpr unsigned TABLE_SIZE = 250;  // one period of any tone from 177 Hz up
constexpr unsigned MAX_VOLUME = 100;

using NextNote = uint16_t (*)();

enum State : uint8_t { SOUND_OFF, SOUND_STARTING, SOUND_READY };
enum Request : uint64_t { REQ_NONE = 0, REQ_START = 1, REQ_STOP = 2 };

// A tone: frequency in bits 0..15, volume in bits 16..23.
uint32_t pack_tone(unsigned frequency, unsigned volume) {
    if (frequency > 0xffff) frequency = 0xffff;
    if (volume > MAX_VOLUME) volume = MAX_VOLUME;
    return frequency | volume << 16;
}

// A request: kind in bits 0..1, the next-note flag in bit 2, the length in ms in bits 8..23,
// the generation in bits 24..39 and the tone in bits 40..63.
uint64_t pack_request(Request kind, bool next_note, unsigned msec, uint32_t generation,
                      uint32_t tone) {
    if (msec > 0xffff) msec = 0xffff;
    return kind | uint64_t{next_note} << 2 | uint64_t{msec} << 8 |
           uint64_t{generation & 0xffff} << 24 | uint64_t{tone} << 40;
}

// Shared between the firmware's side (main thread and tick), the worker and the audio callback.
std::atomic<uint8_t> state{SOUND_OFF};
std::atomic<uint32_t> pending_tone;       // the last SOUND_SetFrequency outside the callback
std::atomic<uint64_t> pending_request;    // the latest request the worker has not taken yet
std::atomic<NextNote> pending_next_note;  // of the latest SOUND_Start that had one
std::atomic<uint32_t> generation;         // bumped by every Start and Stop
std::atomic<bool> in_next_note;           // the callback is inside a next-note function
std::atomic<bool> quit;
static_assert(std::atomic<uint64_t>::is_always_lock_free &&
              std::atomic<NextNote>::is_always_lock_free);

sem_t wake;
pthread_t worker;
bool worker_running;  // main thread only

// The audio side: set only on the callback's thread.
thread_local bool on_audio_side;
uint32_t audio_tone;  // set by the next-note function through SOUND_SetFrequency

// The stream and its playing state, owned by the worker and, while the stream runs, by the
// callback.
struct paData {
    PaStreamParameters output;
    PaStream *stream;
    float table[TABLE_SIZE];
    unsigned table_len;
    unsigned position;
    uint64_t samples_left;
    NextNote next_note;
    uint16_t generation;
};
paData data;

// The audio stack (ALSA, JACK) prints its complaints on stderr, most of all on a machine without
// sound; a missing sound card must stay silent, so they are sent to /dev/null meanwhile.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

  private:
    int saved_;
};

void fill_table(paData *d, uint32_t tone) {
    unsigned frequency = tone & 0xffff;
    float amplitude = static_cast<float>(tone >> 16) / MAX_VOLUME;
    if (frequency == 0) {
        d->table_len = TABLE_SIZE;
        for (float &sample : d->table) sample = 0;
        return;
    }
    // Below 177 Hz one period would not fit: such tones come out at 176 Hz.
    unsigned len = SAMPLE_RATE / frequency;
    if (len < 1) len = 1;
    if (len > TABLE_SIZE) len = TABLE_SIZE;
    d->table_len = len;
    for (unsigned i = 0; i < len; i++) {
        d->table[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / len)) * amplitude;
    }
}

bool superseded(const paData *d) {
    return static_cast<uint16_t>(generation.load()) != d->generation;
}

// Asks the tune for its next note; false when the tune is over or has been replaced.
bool start_next_note(paData *d) {
    if (!d->next_note) return false;
    // Flag first, then check: SOUND_Stop bumps the generation first, then waits for the flag.
    in_next_note.store(true);
    if (superseded(d)) {
        in_next_note.store(false);
        return false;
    }
    uint16_t msec = d->next_note();
    in_next_note.store(false);
    if (msec == 0) return false;
    d->samples_left = uint64_t{msec} * SAMPLE_RATE / 1000;
    fill_table(d, audio_tone);
    d->position = 0;
    return true;
}

int stream_callback(const void *, void *output, unsigned long frames,
                    const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
    auto *d = static_cast<paData *>(user);
    auto *out = static_cast<float *>(output);
    on_audio_side = true;
    bool replaced = superseded(d);
    for (unsigned long i = 0; i < frames; i++) {
        if (replaced || (d->samples_left == 0 && !start_next_note(d))) {
            for (unsigned long k = 2 * i; k < 2 * frames; k++) out[k] = 0;
            return paComplete;
        }
        float sample = d->table[d->position];
        out[2 * i] = sample;
        out[2 * i + 1] = sample;
        if (++d->position >= d->table_len) d->position -= d->table_len;
        d->samples_left--;
    }
    return paContinue;
}

void close_stream() {
    if (!data.stream) return;
    Pa_AbortStream(data.stream);
    Pa_CloseStream(data.stream);
    data.stream = nullptr;
}

bool open_stream(uint64_t request) {
    uint32_t tone = static_cast<uint32_t>(request >> 40);
    data.generation = static_cast<uint16_t>(request >> 24);
    data.samples_left = ((request >> 8) & 0xffff) * SAMPLE_RATE / 1000;
    data.next_note = (request & 4) ? pending_next_note.load() : nullptr;
    data.position = 0;
    audio_tone = tone;
    fill_table(&data, tone);

    QuietStderr quiet;
    if (Pa_OpenStream(&data.stream, nullptr, &data.output, SAMPLE_RATE, FRAMES_PER_BUFFER,
                      paClipOff, stream_callback, &data) != paNoError) {
        data.stream = nullptr;
        return false;
    }
    if (Pa_StartStream(data.stream) != paNoError) {
        Pa_CloseStream(data.stream);
        data.stream = nullptr;
        return false;
    }
    return true;
}

bool open_library() {
    QuietStderr quiet;
    if (Pa_Initialize() != paNoError) return false;
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo *info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) {
        Pa_Terminate();
        return false;
    }
    data.output.device = device;
    data.output.channelCount = 2;
    data.output.sampleFormat = paFloat32;
    data.output.suggestedLatency = info->defaultLowOutputLatency;
    data.output.hostApiSpecificStreamInfo = nullptr;
    return true;
}

void *worker_main(void *) {
    if (!open_library()) {
        state.store(SOUND_OFF);
        return nullptr;
    }
    uint8_t starting = SOUND_STARTING;
    bool running = state.compare_exchange_strong(starting, SOUND_READY);
    while (running) {
        while (sem_wait(&wake) != 0 && errno == EINTR) {
        }
        if (quit.load()) break;
        uint64_t request = pending_request.exchange(REQ_NONE);
        Request kind = static_cast<Request>(request & 3);
        if (kind == REQ_NONE) continue;
        close_stream();
        if (kind == REQ_START && !open_stream(request)) {
            state.store(SOUND_OFF);
            break;
        }
    }
    close_stream();
    QuietStderr quiet;
    Pa_Terminate();
    return nullptr;
}

void post(Request kind, bool next_note, unsigned msec) {
    uint32_t gen = generation.fetch_add(1) + 1;
    pending_request.store(pack_request(kind, next_note, msec, gen, pending_tone.load()));
    sem_post(&wake);
}

}  // namespace

void SOUND_Init() {
    static bool close_at_exit = false;
    SOUND_Close();
    if (sem_init(&wake, 0, 0) != 0) return;
    quit.store(false);
    pending_request.store(REQ_NONE);
    state.store(SOUND_STARTING);

    // The worker (and the audio thread it starts) must never take the tick's signal.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    worker_running = pthread_create(&worker, nullptr, worker_main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!worker_running) {
        state.store(SOUND_OFF);
        sem_destroy(&wake);
        return;
    }
    if (!close_at_exit) close_at_exit = std::atexit(SOUND_Close) == 0;
}

void SOUND_Close() {
    if (!worker_running) return;
    state.store(SOUND_OFF);
    quit.store(true);
    sem_post(&wake);
    pthread_join(worker, nullptr);
    worker_running = false;
    sem_destroy(&wake);
}

bool SOUND_IsOpen() { return state.load() != SOUND_OFF; }

void SOUND_SetFrequency(unsigned frequency, unsigned volume) {
    uint32_t tone = pack_tone(frequency, volume);
    if (on_audio_side) {
        audio_tone = tone;
    } else {
        pending_tone.store(tone);
    }
}

void SOUND_Start(unsigned msec, uint16_t (*next_note_cb)()) {
    if (state.load() == SOUND_OFF) return;
    if (next_note_cb) pending_next_note.store(next_note_cb);
    post(REQ_START, next_note_cb != nullptr, msec);
}

void SOUND_StartWithoutVibrating(unsigned msec, uint16_t (*next_note_cb)()) {
    SOUND_Start(msec, next_note_cb);
}

void SOUND_Stop() {
    if (state.load() == SOUND_OFF) return;
    post(REQ_STOP, false, 0);
    // The next-note function of the stopped tune is at most finishing its current call (a few
    // instructions); after that it sees the new generation and is never called again.
    if (!on_audio_side) {
        while (in_next_note.load()) {
        }
    }
}
