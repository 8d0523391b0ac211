#include "core/buttons.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/tx.h"
#include "core/autodimmer.h"
#include "core/clock.h"
#include "tests/support/headless.h"

namespace {
constexpr uint32_t A = CHAN_ButtonMask(BUT_LEFT);
constexpr uint32_t B = CHAN_ButtonMask(BUT_RIGHT);
constexpr uint32_t ENTER = CHAN_ButtonMask(BUT_ENTER);
constexpr unsigned ALL_EVENTS = BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS;
constexpr unsigned P = BUTTON_PRESS, R = BUTTON_RELEASE, L = BUTTON_LONGPRESS;
constexpr unsigned RH = BUTTON_RELEASE | BUTTON_HAD_LONGPRESS;
constexpr uint32_t SCAN_MS = 10;  // how often the main loop scans

struct Event {
    uint32_t at;  // ms since the script began
    char who;
    uint32_t buttons;
    unsigned flags;
    bool operator==(const Event &) const = default;
};

void PrintTo(const Event &e, std::ostream *os) {
    *os << "{" << e.at << " " << e.who << " 0x" << std::hex << e.buttons << " 0x" << e.flags
        << std::dec << "}";
}

// A registered handler: logs every call and consumes what `consume` says.
struct Handler {
    char name;
    unsigned consume;                      // event kinds it consumes
    void (*on_call)(Handler &) = nullptr;  // what it does to the list while it is asked
    ButtonAction action{};
};

std::vector<Event> events;
uint32_t script_start;
// The enrolled handlers by name, 'A' first, for handlers that change each other's records.
Handler *handlers[8];

unsigned log_cb(uint32_t buttons, unsigned flags, void *data) {
    auto *h = static_cast<Handler *>(data);
    events.push_back({CLOCK_getms() - script_start, h->name, buttons, flags});
    if (h->on_call) h->on_call(*h);
    return flags & h->consume;
}

void enroll(Handler &h, uint32_t mask, unsigned flags) {
    handlers[h.name - 'A'] = &h;
    BUTTON_RegisterCallback(&h.action, mask, flags, log_cb, &h);
}

struct Step {
    uint32_t at;
    uint32_t mask;
    bool interrupt = false;  // BUTTON_InterruptLongPress right after setting the mask
};

// Runs the main loop's scans every SCAN_MS from now to `end`, changing the held buttons as the
// steps say.
void play(const std::vector<Step> &steps, uint32_t end) {
    size_t next = 0;
    for (uint32_t t = 0; t <= end; t += SCAN_MS) {
        if (t) headless::advance_ms(SCAN_MS);
        for (; next < steps.size() && steps[next].at <= t; next++) {
            headless::set_buttons(steps[next].mask);
            if (steps[next].interrupt) BUTTON_InterruptLongPress();
        }
        BUTTON_Handler();
    }
}

class ButtonTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        saved_tx = Transmitter;
        clear();
    }
    void TearDown() override { Transmitter = saved_tx; }
    void restart(uint32_t start_ms) {
        headless::reset(start_ms);
        clear();
    }
    static void clear() {
        events.clear();
        script_start = CLOCK_getms();
        for (auto &h : handlers) h = nullptr;
    }
    TxSettings saved_tx;
};

TEST_F(ButtonTest, EventSequences) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
        uint32_t end;
        std::vector<Event> expected;
    } cases[] = {
        {"short press", {{0, A}, {200, 0}}, 300, {{0, 'A', A, P}, {200, 'A', A, R}}},
        {"held 800 ms",
         {{0, A}, {800, 0}},
         1000,
         {{0, 'A', A, P}, {510, 'A', A, L}, {610, 'A', A, L}, {710, 'A', A, L}, {800, 'A', A, RH}}},
        {"second button pauses the repetition and ends the long press",
         {{0, A}, {600, A | B}, {650, A}, {750, 0}},
         800,
         {{0, 'A', A, P},
          {510, 'A', A, L},
          {610, 'A', A, L},  // mask steady again, deadline passed
          {650, 'A', B, RH},
          {710, 'A', A, L},
          {750, 'A', A, RH}}},
        {"long press carries the last press, not the whole mask",
         {{0, A}, {100, A | B}, {700, 0}},
         800,
         {{0, 'A', A, P}, {100, 'A', B, P}, {610, 'A', B, L}, {700, 'A', A | B, RH}}},
        {"interrupt during a long press",
         {{0, A}, {550, A, true}, {800, 0}},
         900,
         {{0, 'A', A, P}, {510, 'A', A, L}, {800, 'A', A, RH}}},
        {"interrupt before the long press began",
         {{0, A}, {100, A, true}, {800, 0}},
         900,
         {{0, 'A', A, P}, {800, 'A', A, R}}},
        {"a new press lifts the interrupt",
         {{0, A}, {100, A, true}, {200, A | B}},
         750,
         {{0, 'A', A, P}, {200, 'A', B, P}, {710, 'A', B, L}}},
    };
    // Near the start, across the 2^32 ms wrap, and with the first scan in the clock's upper half.
    for (uint32_t start : {1000u, 0xFFFFFE00u, 0x90000000u}) {
        for (const auto &c : cases) {
            restart(start);
            Handler h{'A', ALL_EVENTS};
            enroll(h, A | B, ALL_EVENTS);
            play(c.steps, c.end);
            EXPECT_EQ(events, c.expected) << c.name << " from " << start;
        }
    }
}

TEST_F(ButtonTest, ReleaseGoesOnlyToTheRecordThatTookThePress) {
    // X takes presses of A only but wants A and B; Y wants B and never consumes.
    Handler x{'A', P | R}, y{'B', 0};
    enroll(x, A | B, ALL_EVENTS);
    enroll(y, B, ALL_EVENTS);
    x.on_call = [](Handler &h) { h.consume = events.back().buttons == A ? P | R : R; };
    play({{0, A}, {50, 0}, {100, B}, {150, 0}, {200, ENTER}, {250, 0}}, 300);
    std::vector<Event> expected = {
        {0, 'A', A, P},   {50, 'A', A, R},
        {100, 'A', B, P}, {100, 'B', B, P},  // nobody takes it: X stays the press's owner
        {150, 'A', B, R},                    // so the release goes to X, not to Y
        // Enter is in nobody's mask: no calls at all
    };
    EXPECT_EQ(events, expected);
}

TEST_F(ButtonTest, AskingOrderAndFilters) {
    Handler a{'A', 0}, b{'B', 0}, c{'C', 0}, d{'D', 0}, e{'E', 0}, f{'F', 0};
    enroll(c, A, ALL_EVENTS);
    enroll(a, A, ALL_EVENTS | BUTTON_PRIORITY);
    enroll(d, A, ALL_EVENTS);
    enroll(b, A, ALL_EVENTS | BUTTON_PRIORITY);
    enroll(e, B, ALL_EVENTS | BUTTON_PRIORITY);  // other button
    enroll(f, A, BUTTON_RELEASE);                // other event kind
    auto order = [] {
        events.clear();
        play({{0, A}, {10, 0}}, 10);
        std::string s;
        for (const auto &ev : events) {
            if (ev.flags == P) s += ev.who;
        }
        return s;
    };
    EXPECT_EQ(order(), "BACD");  // latest priority record first, the others in registration order
    enroll(a, A, ALL_EVENTS | BUTTON_PRIORITY);  // registering again moves the record
    EXPECT_EQ(order(), "ABCD");
    enroll(c, A, ALL_EVENTS);
    EXPECT_EQ(order(), "ABDC");
    BUTTON_UnregisterCallback(&b.action);
    BUTTON_UnregisterCallback(&b.action);  // not linked any more: nothing happens
    EXPECT_EQ(order(), "ADC");
}

// Handlers that change the list while a press is being handed round. Every handler declines,
// so the whole walk is visible; unlinked records are freed so that a walk that still follows
// them is caught by the address sanitizer.
TEST_F(ButtonTest, ListChangesDuringDispatch) {
    struct Case {
        const char *name;
        void (*on_b)(Handler &);  // what handler B does when asked
        std::string first;        // asked for the first press
        std::string second;       // asked for the next press
    } cases[] = {
        {"B unregisters itself", [](Handler &h) { BUTTON_UnregisterCallback(&h.action); }, "ABCD",
         "ACD"},
        {"B unregisters the next one",
         [](Handler &) { BUTTON_UnregisterCallback(&handlers[2]->action); }, "ABD", "ABD"},
        {"B unregisters the last one",
         [](Handler &) { BUTTON_UnregisterCallback(&handlers[3]->action); }, "ABC", "ABC"},
        {"B unregisters the one before it",
         [](Handler &) { BUTTON_UnregisterCallback(&handlers[0]->action); }, "ABCD", "BCD"},
        {"B moves itself to the tail",
         [](Handler &h) { BUTTON_RegisterCallback(&h.action, A, ALL_EVENTS, log_cb, &h); }, "ABCD",
         "ACDB"},
        {"B moves the last one to the head",
         [](Handler &) {
             Handler *d = handlers[3];
             BUTTON_RegisterCallback(&d->action, A, ALL_EVENTS | BUTTON_PRIORITY, log_cb, d);
         },
         "ABC", "DABC"},
        {"B links in new records at both ends",
         [](Handler &) {
             Handler *e = handlers[4];
             Handler *f = handlers[5];
             BUTTON_RegisterCallback(&e->action, A, ALL_EVENTS | BUTTON_PRIORITY, log_cb, e);
             BUTTON_RegisterCallback(&f->action, A, ALL_EVENTS, log_cb, f);
         },
         "ABCD", "EABCDF"},
        {"B unregisters every record",
         [](Handler &) {
             for (int i = 0; i < 4; i++) BUTTON_UnregisterCallback(&handlers[i]->action);
         },
         "AB", ""},
    };
    for (const auto &c : cases) {
        restart(1000);
        std::unique_ptr<Handler> owned[6];
        for (int i = 0; i < 6; i++) {
            owned[i] = std::make_unique<Handler>(Handler{static_cast<char>('A' + i), 0});
            handlers[i] = owned[i].get();
        }
        for (int i = 0; i < 4; i++) enroll(*owned[i], A, ALL_EVENTS);
        auto presses = [&] {
            events.clear();
            headless::set_buttons(A);
            headless::advance_ms(SCAN_MS);
            BUTTON_Handler();
            headless::set_buttons(0);
            headless::advance_ms(SCAN_MS);
            BUTTON_Handler();
            std::string s;
            for (const auto &ev : events) s += ev.who;
            return s;
        };
        owned[1]->on_call = c.on_b;
        EXPECT_EQ(presses(), c.first) << c.name;
        owned[1]->on_call = nullptr;
        // Free what is no longer linked: a later walk must not touch it.
        for (int i = 0; i < 6; i++) {
            if (c.second.find(static_cast<char>('A' + i)) == std::string::npos) {
                handlers[i] = nullptr;
                owned[i].reset();
            }
        }
        EXPECT_EQ(presses(), c.second) << c.name;
        for (auto &h : owned) {
            if (h) BUTTON_UnregisterCallback(&h->action);
        }
    }
}

TEST_F(ButtonTest, UnregisteredOwnerGetsNoRelease) {
    // Page storage is reused: a new record at the same address must not get the release of a
    // press that the old one took.
    Handler slot{'A', P | R};
    enroll(slot, A, ALL_EVENTS);
    play({{0, A}}, 0);
    BUTTON_UnregisterCallback(&slot.action);
    slot = Handler{'B', P | R};
    enroll(slot, A, ALL_EVENTS);
    events.clear();
    play({{0, 0}}, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(ButtonTest, ClockGoingBackHoldsTheScan) {
    Handler h{'A', ALL_EVENTS};
    enroll(h, A, ALL_EVENTS);
    play({{0, A}}, 0);
    headless::set_time(script_start - 50);
    headless::set_buttons(0);
    BUTTON_Handler();
    EXPECT_EQ(events.size(), 1u);
    headless::advance_ms(60);
    BUTTON_Handler();
    std::vector<Event> expected = {{0, 'A', A, P}, {10, 'A', A, R}};
    EXPECT_EQ(events, expected);
}

TEST_F(ButtonTest, PressWakesTheBacklight) {
    Transmitter.autodimmer_timer = 1000;
    Transmitter.brightness = 9;
    Transmitter.dimvalue = 1;
    AUTODIMMER_Update();
    headless::advance_ms(1000);
    AUTODIMMER_Update();
    ASSERT_EQ(headless::backlight_levels(), std::vector<unsigned>{1});
    Handler h{'A', ALL_EVENTS};
    enroll(h, A, ALL_EVENTS);
    script_start = CLOCK_getms();
    play({{0, A}}, 0);
    EXPECT_EQ(headless::backlight_levels(), (std::vector<unsigned>{1, 9}));
    EXPECT_EQ(events, (std::vector<Event>{{0, 'A', A, P}}));  // and the press is still delivered
}
}  // namespace
