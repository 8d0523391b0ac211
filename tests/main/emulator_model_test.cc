// The real emulator with real models: the shipped plane's mixer follows the keys, changes made
// through the keys are saved on the way out, a garbage model file still starts, and the tick goes
// on while the window's close question holds the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/main/emulator_fixture.h"

namespace {
using namespace e2e;

// Replaces the first `from` in `text` by `to`; fails the test when it is not there.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" in the file";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The records of the first block of a data log whose selection is only channels: one signed
// percent per selected channel.
std::vector<std::vector<int>> log_records(const std::string &log, int channels) {
    std::vector<std::vector<int>> records;
    if (log.size() < 18 || log[0] == 0) return records;
    for (size_t at = 18; at + 1 + channels <= log.size() && uint8_t(log[at]) == 0xFF;
         at += 1 + channels) {
        std::vector<int> values;
        for (int c = 0; c < channels; c++) values.push_back(int8_t(log[at + 1 + c]));
        records.push_back(values);
    }
    return records;
}

std::vector<std::vector<uint32_t>> channel_areas(const Picture &p) {
    std::vector<std::vector<uint32_t>> areas;
    for (int ch = 1; ch <= 12; ch++) areas.push_back(p.area(channel_field(ch)));
    return areas;
}

class PlaneTest : public EmulatorTest {
  protected:
    // The shipped plane, logging its first six channels every second while GEAR is at 1.
    void SetUp() override {
        EmulatorTest::SetUp();
        data_ = make_data_folder();
        std::string model = read_file(data_ / "models/model1.ini");
        write_file(data_ / "models/model1.ini",
                   replaced(model, "rate=5 sec\nsource=Timer1\nsource=THR\n",
                            "rate=1 sec\nsource=Ch1\nsource=Ch2\nsource=Ch3\n"
                            "source=Ch4\nsource=Ch5\nsource=Ch6\n"));
    }

    // Waits for a data-log record after the `count` there are now.
    std::vector<int> next_record(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto records = log_records(read_file(data_ / "datalog.bin"), 6);
            if (records.size() > count) return records.back();
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no data-log record after " << count;
        return {};
    }
    size_t record_count() { return log_records(read_file(data_ / "datalog.bin"), 6).size(); }

    // Presses keys and waits until the read-out of `channel` shows something else.
    Picture keys_moving(const std::vector<std::string> &names, int channel) {
        auto before = screenshot(window_).area(channel_field(channel));
        keys(names);
        return wait_for([&](const Picture &p) { return p.area(channel_field(channel)) != before; });
    }

    fs::path data_;
};

// In stick mode 2 the keys r/f move AIL, e/d ELE and q/a the throttle. The plane mixes ELE into
// Ch1 and AIL into Ch2; its Ch5 is GEAR1 at -100 % and its throttle Ch3
// is held at -100 % by the safety switch while GEAR is at 0.
TEST_F(PlaneTest, ChannelReadoutsFollowTheSticksAndSwitches) {
    launch();
    Picture rest = wait_for([](const Picture &p) {
        return p.area(channel_field(3)) != p.area(channel_field(5));  // -100 % and +100 %
    });
    auto at_rest = channel_areas(rest);

    Picture p = keys_moving({"r"}, 2);
    auto moved = channel_areas(p);
    for (int ch = 1; ch <= 12; ch++) {
        if (ch == 2) continue;
        EXPECT_EQ(moved[ch - 1], at_rest[ch - 1]) << "Ch" << ch << " moved with AIL";
    }
    p = keys_moving({"f"}, 2);
    EXPECT_EQ(channel_areas(p), at_rest) << "AIL back at the centre";

    p = keys_moving({"e"}, 1);
    EXPECT_EQ(p.area(channel_field(2)), at_rest[1]);
    p = keys_moving({"d"}, 1);
    EXPECT_EQ(channel_areas(p), at_rest);

    // GEAR to 1: Ch5 goes to -100 %, which Ch3 shows too.
    p = keys_moving({"z"}, 5);
    EXPECT_EQ(p.area(channel_field(5)), at_rest[2]);
    EXPECT_EQ(p.area(channel_field(3)), at_rest[2]);
}

// The data log records what the mixer computed (channel values before reverse and subtrim): it
// runs while GEAR is at 1, and the ELE dual rate switch scales Ch1 to 70 %. The unused Ch7
// follows AIL at a servo speed that takes 1.5 s from full throw to the centre: a clock the test
// can watch on the read-outs.
TEST_F(PlaneTest, DataLogRecordsTheMixedChannels) {
    std::string model = read_file(data_ / "models/model1.ini");
    write_file(data_ / "models/model1.ini",
               replaced(model, "[trim1]\n",
                        "[channel7]\nspeed=4\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch7\n\n"
                        "[trim1]\n"));
    launch();
    keys_then_sync({});
    EXPECT_EQ(record_count(), 0u) << "nothing is logged while GEAR is at 0";

    keys_moving({"z"}, 5);
    EXPECT_EQ(next_record(0), (std::vector<int>{0, 0, -100, 0, -100, 0}));

    // Full AIL, full ELE, THR to the middle of its 5-point curve (-100,-40,10,60,100).
    keys_moving({"r", "r", "r", "r", "r", "e", "e", "e", "e", "e"}, 1);
    keys_moving({"q", "q", "q", "q", "q"}, 3);
    EXPECT_EQ(next_record(record_count()), (std::vector<int>{100, 100, 10, 0, -100, 0}));

    keys_moving({"c"}, 1);
    EXPECT_EQ(next_record(record_count()), (std::vector<int>{70, 100, 10, 0, -100, 0}));

    // GEAR back to 0: logging stops. AIL back to the centre, and Ch7 creeps after it until it
    // reads 0 like the centred rudder's Ch4, more than a logging interval later.
    keys_moving({"z"}, 5);
    size_t count = record_count();
    keys({"f", "f", "f", "f", "f"});
    wait_for([](const Picture &s) {
        return s.area(channel_field(2)) == s.area(channel_field(4)) &&
               s.area(channel_field(7)) == s.area(channel_field(4));
    });
    EXPECT_EQ(record_count(), count);
    keys({"backslash"});
    EXPECT_EQ(wait_exit(20s), 0);
}

// Ways out that save: the model file then carries the trim that a trim button moved, and nothing
// else of it or of the data folder changed.
struct SavingExit {
    const char *name;
    bool close_window;  // else the power-off key
};
class SavingExitTest : public EmulatorTest, public ::testing::WithParamInterface<SavingExit> {};

TEST_P(SavingExitTest, SavesTheTrimMovedByItsButton) {
    fs::path data = make_data_folder();
    auto before = snapshot(data);
    launch();
    keys_then_sync({});
    hold("shift+q");  // TRIMLV+, the plane's trim 3
    keys_then_sync({});
    if (GetParam().close_window) {
        close_window();
        Window question = find_window(window_);
        ASSERT_NE(question, 0u) << "no question appeared";
        keys({"Escape"}, question);  // the first button, "Save & Exit"
    } else {
        keys({"backslash"});
    }
    ASSERT_EQ(wait_exit(20s), 0);

    auto after = snapshot(data);
    auto expected = before;
    expected["models/model1.ini"] =
        replaced(before["models/model1.ini"], "[trim3]\nsrc=LEFT_V\npos=TRIMLV+\nneg=TRIMLV-\n",
                 "[trim3]\nsrc=LEFT_V\npos=TRIMLV+\nneg=TRIMLV-\n"
                 "value=1,0,0,0,0,0\n");
    EXPECT_EQ(after["models/model1.ini"], expected["models/model1.ini"]);
    EXPECT_EQ(after, expected) << "only the model changed";
}
INSTANTIATE_TEST_SUITE_P(Ways, SavingExitTest,
                         ::testing::Values(SavingExit{"PowerOffKey", false},
                                           SavingExit{"SaveAndExit", true}),
                         [](const ::testing::TestParamInfo<SavingExit> &way) {
                             return std::string(way.param.name);
                         });

// Garbage in the current model's file: the program starts with the cleared model, whose
// channels have no mixer lines and stay at 0 whatever the sticks do.
struct GarbageModel {
    const char *name;
    const char *readable;  // a line of the garbage that the reader takes, or ""
    bool written_back;     // a model read from a line without a name is saved with one
};
class GarbageModelTest : public EmulatorTest, public ::testing::WithParamInterface<GarbageModel> {};

TEST_P(GarbageModelTest, StartsWithTheClearedModel) {
    fs::path data = make_data_folder();
    uint32_t seed = 12345;
    std::string garbage = std::string(GetParam().readable) + "\n";
    for (int i = 0; i < 3000; i++) {
        seed = seed * 1103515245 + 12345;
        garbage += static_cast<char>(seed >> 24);
    }
    garbage += "\n[channel1\nsrc=\xff\xfe\n[mixer]\ndest=Ch99\n=\n[trim0]\nvalue=,,,-\n";
    write_file(data / "models/model1.ini", garbage);
    launch();

    // The sticks at rest, and every channel read-out drawn with the same text.
    Picture p = wait_for([](const Picture &s) {
        if (s.area(input_field(2)) == s.area(input_field(1))) return false;
        auto first = s.area(channel_field(1));
        if (std::set<uint32_t>(first.begin(), first.end()).size() < 3) return false;
        for (int ch = 2; ch <= 12; ch++) {
            if (s.area(channel_field(ch)) != first) return false;
        }
        return true;
    });
    auto zero = p.area(channel_field(12));
    p = keys_then_sync({"r", "r", "q", "e", "w", "t", "z", "b"});
    EXPECT_NE(p.area(input_field(1)), p.area(input_field(4))) << "the inputs still move";
    for (int ch = 1; ch <= 12; ch++) EXPECT_EQ(p.area(channel_field(ch)), zero) << "Ch" << ch;

    keys({"backslash"});
    EXPECT_EQ(wait_exit(20s), 0);
    std::string saved = read_file(data / "models/model1.ini");
    if (GetParam().written_back) {
        EXPECT_EQ(saved.rfind("name=Model1\n", 0), 0u) << saved;
        EXPECT_EQ(saved.find("[channel"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("[trim"), std::string::npos) << saved;
    } else {
        EXPECT_EQ(saved, garbage) << "the file is left as it was";
    }
}
INSTANTIATE_TEST_SUITE_P(Files, GarbageModelTest,
                         ::testing::Values(GarbageModel{"Unreadable", "", false},
                                           GarbageModel{"Nameless", "mixermode=Advanced", true},
                                           GarbageModel{"Named", "name=Rescue", false}),
                         [](const ::testing::TestParamInfo<GarbageModel> &file) {
                             return std::string(file.param.name);
                         });

// The close question runs FLTK's own loop on the main thread; the tick must go on meanwhile. A
// servo speed limit makes Ch1 take six seconds for a full AIL throw, and its read-out is seen
// moving while the question is open until it reads what the unlimited Ch2 reads at once.
TEST_F(EmulatorTest, TickRunsWhileTheCloseQuestionIsOpen) {
    fs::path data = make_data_folder();
    write_file(data / "models/model1.ini",
               "name=Slow\n[channel1]\nspeed=1\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
               "[channel2]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch2\n");
    launch();
    keys_then_sync({});
    Rect ch1 = channel_field(1);
    auto centre = screenshot(window_).area(ch1);

    // Ch2 follows the stick at once: its read-out is what Ch1's shows at full throw.
    keys_then_sync({"r", "r", "r", "r", "r"});
    auto full = screenshot(window_).area(channel_field(2));
    ASSERT_NE(full, centre);
    close_window();
    Window question = find_window(window_);
    ASSERT_NE(question, 0u) << "no question appeared";
    // Out of the way of the read-outs: below the main window.
    ASSERT_EQ(run({"timeout", "5", "xdotool", "windowmove", "--sync", std::to_string(question), "0",
                   std::to_string(WINDOW_H + 20)},
                  display_, nullptr),
              0);

    std::set<std::vector<uint32_t>> seen;
    std::vector<uint32_t> last;
    bool arrived = false;
    auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!arrived && std::chrono::steady_clock::now() < give_up) {
        Picture p = screenshot(window_);
        // Until the window system has placed the question, it may cover the read-outs.
        if (p.area(channel_field(2)) == full) {
            last = p.area(ch1);
            seen.insert(last);
            arrived = last == full;
        }
        if (!arrived) std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(wait_exit(20ms), -1) << "the question is still open";
    EXPECT_TRUE(arrived) << "Ch1 reached full throw while the question was open";
    EXPECT_GE(seen.size(), 5u) << "Ch1 moved in steps while the question was open";

    keys({"Return"}, question);  // "Exit"
    EXPECT_EQ(wait_exit(20s), 0);
}
}  // namespace
