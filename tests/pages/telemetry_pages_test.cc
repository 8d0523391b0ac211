// The telemetry alarm configuration and the telemetry monitor: unavailable telemetry, source
// stepping over values that cannot be watched, threshold steps, clamping on a source change,
// the monitor's screens and the marking of stale values and sounding alarms.
#include <gtest/gtest.h>

#include <cstring>

#include "core/clock.h"
#include "core/music.h"
#include "tests/pages/page_fixture.h"

namespace {

class TelemetryPagesTest : public PageTest {
  protected:
    // Model 1 flies QARO, model 2 DSMX; both with their telemetry on.
    void use_model(unsigned n) {
        load_model(n);
        PROTOCOL_Init(1);
        ASSERT_EQ(PROTOCOL_GetTelemetryState(), 1) << "model " << n;
    }
    static std::string select_text(GuiObject *obj) {
        auto *s = static_cast<GuiTextSelect *>(obj);
        return s->value_callback(s, 0, s->cb_data);
    }
    std::string selected_value() { return select_text(GUI_GetSelected()); }
    // The label of the row list bound to `x`, `y`.
    static GuiLabel *cell_at(int x, int y) {
        for (GuiObject *o = objHEAD; o; o = o->next) {
            if (o->type != OBJ_SCROLLABLE) continue;
            for (GuiObject *r = static_cast<GuiScrollable *>(o)->head; r; r = r->next)
                if (r->box.x == x && r->box.y == y) return static_cast<GuiLabel *>(r);
        }
        return nullptr;
    }
};

TEST_F(TelemetryPagesTest, UnavailableTelemetryShowsTheReason) {
    Model.protocol = PROTOCOL_PPM;
    PROTOCOL_Init(1);
    show(PG_TELEMCONFIG);
    EXPECT_EQ(header_text(), "Telemetry\nis not supported");
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    show(PG_TELEMMON);
    EXPECT_EQ(header_text(), "Telemetry\nis not supported");
    uint32_t starts = headless::sound_starts();
    long_press(BUT_UP);
    EXPECT_GT(headless::sound_starts(), starts) << "a long Up still resets the values";
    click(BUT_RIGHT);
    EXPECT_EQ(PAGE_GetID(), PG_TELEMMON);
}

// DSM: value 30 ("Jc.Stat") cannot be watched; stepping up from 29 lands on 31 and back.
TEST_F(TelemetryPagesTest, SourceStepsSkipValuesThatCannotBeWatched) {
    use_model(2);
    show(PG_TELEMCONFIG);
    EXPECT_EQ(header_text(), "Telemetry config");
    Model.telem_alarm[0] = 29;
    click(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm[0], 31);
    click(BUT_LEFT);
    EXPECT_EQ(Model.telem_alarm[0], 29);
    Model.telem_alarm[0] = 0;
    click(BUT_LEFT);
    EXPECT_EQ(Model.telem_alarm[0], 0) << "None is the bottom";
    Model.telem_alarm[0] = static_cast<uint8_t>(TELEMETRY_GetNumTelemSrc());
    click(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm[0], TELEMETRY_GetNumTelemSrc()) << "the top stays";
}

// A new source keeps the threshold within its range, both as shown and as stored.
TEST_F(TelemetryPagesTest, SourceChangeClampsTheThreshold) {
    use_model(2);
    show(PG_TELEMCONFIG);
    Model.telem_alarm[0] = TLM_DSM_FADES_A;
    Model.telem_alarm_val[0] = -5;
    click(BUT_RIGHT);
    ASSERT_EQ(Model.telem_alarm[0], TLM_DSM_FADES_B);
    EXPECT_EQ(Model.telem_alarm_val[0], TELEMETRY_GetMinValue(TLM_DSM_FADES_B));
    Model.telem_alarm_val[0] = 2000000000;
    click(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm_val[0], TELEMETRY_GetMaxValue(Model.telem_alarm[0]));
}

TEST_F(TelemetryPagesTest, ThresholdStepsByRange) {
    use_model(2);
    Telemetry = TelemetryRecord{};
    TELEMETRY_SetType(TLM_KIND_FRSKY);
    show(PG_TELEMCONFIG);
    Model.telem_alarm[0] = TLM_FRSKY_RSSI;
    click(BUT_DOWN);
    click(BUT_LEFT);
    ASSERT_EQ(selected_value(), "<=") << "on the direction";
    click(BUT_RIGHT);
    EXPECT_EQ(selected_value(), ">") << "stepping up clears the bit";
    click(BUT_DOWN);
    struct Case {
        int32_t from;
        int button;
        bool long_press;
        int32_t to;
    };
    // RSSI spans 0..60000 with a minimum below 50.
    for (const Case &c :
         {Case{999, BUT_RIGHT, false, 1000}, Case{1000, BUT_RIGHT, false, 1010},
          Case{1000, BUT_LEFT, false, 999}, Case{500, BUT_RIGHT, true, 510},
          Case{10000, BUT_RIGHT, false, 10100}, Case{10000, BUT_LEFT, false, 9990},
          Case{20000, BUT_LEFT, true, 19000}, Case{60000, BUT_RIGHT, false, 60000}}) {
        Model.telem_alarm_val[0] = c.from;
        if (c.long_press) {
            long_press(c.button);
        } else {
            click(c.button);
        }
        EXPECT_EQ(Model.telem_alarm_val[0], c.to) << c.from;
    }
}

TEST_F(TelemetryPagesTest, QaroRpmStepsByFifty) {
    use_model(1);
    show(PG_TELEMCONFIG);
    Model.telem_alarm[0] = TLM_QARO_RPM1;
    Model.telem_alarm_val[0] = 1000;
    clicks(BUT_DOWN, 2);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm_val[0], 1050);
    long_press(BUT_LEFT);
    EXPECT_EQ(Model.telem_alarm_val[0], 550);
}

TEST_F(TelemetryPagesTest, DirectionEnterPlaysTheAlarm) {
    use_model(2);
    show(PG_TELEMCONFIG);
    click(BUT_DOWN);
    click(BUT_LEFT);
    EXPECT_EQ(Model.telem_flags & 1, 1);
    EXPECT_EQ(selected_value(), "<=");
    uint32_t starts = headless::sound_starts();
    click(BUT_ENTER);
    EXPECT_GT(headless::sound_starts(), starts);
}

// The DSM first screen with known values, the GPS screen by Right, back by Left.
TEST_F(TelemetryPagesTest, MonitorScreensOfTheDsmKind) {
    use_model(2);
    TELEMETRY_SetValue(TLM_DSM_FADES_A, 12);
    TELEMETRY_SetValue(TLM_DSM_HOLDS, 3);
    TELEMETRY_SetValue(TLM_DSM_VOLT1, 520);
    TELEMETRY_SetValue(TLM_DSM_RPM, 2400);
    TELEMETRY_SetValue(TLM_DSM_TEMP, 250);
    show(PG_TELEMMON);
    EXPECT_EQ(header_text(), "Telemetry monitor");
    tick();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemmon_dsm.txt"));
    click(BUT_RIGHT);
    Telemetry.gps.latitude = 3600000 * 47 + 60000 * 22;
    Telemetry.gps.satcount = 7;
    TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
    tick();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemmon_gps.txt"));
    click(BUT_RIGHT);
    click(BUT_LEFT);
    EXPECT_EQ(header_text(), "Telemetry monitor");
    click(BUT_EXIT);
    show(PG_TELEMMON);
    tick();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemmon_dsm.txt")) << "screen 0 again";
}

// The first screens of the QARO kind (model 1) and of the FrSky kind (AFHDS-2A, whose
// telemetry is always on) with known values; those never received are drawn inverted.
TEST_F(TelemetryPagesTest, MonitorFirstScreensOfTheQaroAndFrskyKinds) {
    use_model(1);
    TELEMETRY_SetValue(TLM_QARO_VOLT1, 1180);
    TELEMETRY_SetValue(TLM_QARO_TEMP1, 42);
    TELEMETRY_SetValue(TLM_QARO_RPM1, 5400);
    show(PG_TELEMMON);
    tick();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemmon_qaro.txt"));
    click(BUT_EXIT);
    Model.protocol = PROTOCOL_AFHDS2A;
    PROTOCOL_Init(1);
    ASSERT_EQ(PROTOCOL_GetTelemetryState(), 1);
    ASSERT_EQ(TELEMETRY_Type(), TLM_KIND_FRSKY);
    TELEMETRY_SetValue(TLM_FRSKY_RSSI, 87);
    TELEMETRY_SetValue(TLM_FRSKY_VOLT1, 410);
    TELEMETRY_SetValue(TLM_FRSKY_CELL1, 412);
    TELEMETRY_SetValue(TLM_FRSKY_TEMP1, 31);
    show(PG_TELEMMON);
    tick();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemmon_frsky.txt"));
}

// A stale value is drawn inverted; a value whose alarm sounds blinks one tick in four.
TEST_F(TelemetryPagesTest, StaleAndAlarmedValues) {
    use_model(1);
    show(PG_TELEMMON);
    const int top = Display.metrics.header_height;
    GuiLabel *volt1 = cell_at(48, top);  // row 0, value 1
    ASSERT_NE(volt1, nullptr);
    tick();
    EXPECT_EQ(std::memcmp(&volt1->desc, &Display.label[LABEL_NORMALBOXNEG], sizeof(LabelDesc)), 0)
        << "never received";
    Model.telem_alarm[0] = TLM_QARO_VOLT1;
    Model.telem_alarm_val[0] = 100;
    Model.telem_flags = 0;  // above 1.00 V
    std::vector<bool> neg;
    for (int i = 0; i < 60; i++) {
        TELEMETRY_SetValue(TLM_QARO_VOLT1, 500);
        TELEMETRY_Alarm();
        tick();
        if (TELEMETRY_HasAlarm(TLM_QARO_VOLT1)) {
            neg.push_back(std::memcmp(&volt1->desc, &Display.label[LABEL_NORMALBOXNEG],
                                      sizeof(LabelDesc)) == 0);
        }
    }
    ASSERT_GE(neg.size(), 8u);
    std::vector<size_t> at;
    for (size_t i = 0; i < neg.size(); i++)
        if (neg[i]) at.push_back(i);
    ASSERT_GE(at.size(), 2u);
    for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 4u) << "one tick in four";
}

}  // namespace
