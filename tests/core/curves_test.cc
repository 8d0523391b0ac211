/*
 * Checks curve evaluation against hand-worked results, then the names and point counts of the
 * curve types. Each test builds its curves with make_curve and passes them to CURVE_Evaluate with
 * an input in hundredths of a percent, while curve points are mostly whole percentages, so a point
 * of 50 stands for an output of 5000. Exact tables cover thresholds, rounding and segment ends,
 * and a sweep bounds the smoothed curves by their own points. The tests share no state, so their
 * order does not matter.
 */
#include "core/curves.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/core/engine_fixture.h"

namespace {
// One evaluation: `what` labels the row in a failure message, as many rows differ in just one
// number.
struct EvalCase {
    const char *what;
    Curve curve;
    // Both in hundredths of a percent: 10000 is full throw, and 12000 lies beyond it to show which
    // kinds clamp.
    int32_t in, out;
};

TEST(CurveTest, EvaluatesEveryKindToTheUnit) {
    // Its rows pin how the position within a segment is cut to whole percents, counted from the
    // segment's left end. 5050 is 50.5 % into the right half and gives 5000. -5050 is 49.5 % into
    // the left half, which becomes 49 % and gives -10000 + 4900 = -5100.
    const Curve linear3 = make_curve(CURVE_3POINT, {-100, 0, 100});
    // Just the last point differs from zero, so the last segment alone decides the result. It runs
    // from 6600 to 9900: 9800 is 3200 / 3300 or 96 % along, and 96 % of 5000 is 4800. Inputs above
    // 9900 hold the end value.
    const Curve last7 = make_curve(CURVE_7POINT, {0, 0, 0, 0, 0, 0, 50});
    // Five points on a straight line: smoothing has to leave them straight, so output equals
    // input.
    const Curve straight5 = make_curve(CURVE_5POINT, {-100, -50, 0, 50, 100}, true);
    // The top and the feet have flat tangents, so halfway down the flank the smoothed curve passes
    // through exactly half the height, 5000.
    const Curve bump5 = make_curve(CURVE_5POINT, {0, 0, 100, 0, 0}, true);
    const Curve steep3 = make_curve(CURVE_3POINT, {-100, 90, 100}, true);
    // Worked rows: absval with its centre at 50 % scales each side to full output by itself, so 0
    // gives 5000 / 15000 = 3333 and 7500 gives 2500 / 5000 = 5000. Expo 50 mixes half the cube
    // with half the input: (1250 + 5000) / 2 = 3125. Expo -50 mirrors that: 10000 - 3125 = 6875.
    // Deadband points count tenths of a percent, so 100 removes 1000 and stretches the rest: 4000
    // / 9000 gives 4444.
    const EvalCase cases[] = {
        {"1-to-1 is not clamped", make_curve(CURVE_NONE), 12000, 12000},
        {"fixed", make_curve(CURVE_FIXED), -12000, 10000},
        {"min/max at threshold", make_curve(CURVE_MIN_MAX, {0}), 0, 10000},
        {"min/max below", make_curve(CURVE_MIN_MAX, {0}), -1, -10000},
        {"zero/max below", make_curve(CURVE_ZERO_MAX, {20}), 1999, 0},
        {"zero/max at", make_curve(CURVE_ZERO_MAX, {20}), 2000, 10000},
        {"> 0 rising", make_curve(CURVE_GT_ZERO, {50}), 7500, 5000},
        {"> 0 below zero point", make_curve(CURVE_GT_ZERO, {50}), 4999, 0},
        {"> 0 zero point at the end", make_curve(CURVE_GT_ZERO, {100}), 10000, 0},
        {"> 0 zero point beyond", make_curve(CURVE_GT_ZERO, {120}), 12000, 0},
        {"< 0 falling", make_curve(CURVE_LT_ZERO, {0}), -5000, -5000},
        {"< 0 above zero point", make_curve(CURVE_LT_ZERO, {0}), 5000, 0},
        {"< 0 zero point at the end", make_curve(CURVE_LT_ZERO, {-100}), -10000, 0},
        {"absval negative", make_curve(CURVE_ABSVAL, {0}), -7000, 7000},
        {"absval positive", make_curve(CURVE_ABSVAL, {0}), 3000, 3000},
        {"absval off centre, below", make_curve(CURVE_ABSVAL, {50}), 0, 3333},
        {"absval off centre, above", make_curve(CURVE_ABSVAL, {50}), 7500, 5000},
        {"expo +50", make_curve(CURVE_EXPO, {50, 50}), 5000, 3125},
        {"expo +50 negative", make_curve(CURVE_EXPO, {50, 50}), -5000, -3125},
        {"expo -50", make_curve(CURVE_EXPO, {-50, -50}), 5000, 6875},
        {"expo 100 is the cube", make_curve(CURVE_EXPO, {100, 100}), 5000, 1250},
        {"expo negative side off", make_curve(CURVE_EXPO, {50, 0}), -5000, -5000},
        {"expo clamps first", make_curve(CURVE_EXPO, {50, 50}), 15000, 10000},
        {"deadband inside", make_curve(CURVE_DEADBAND, {100, 100}), 500, 0},
        {"deadband rising", make_curve(CURVE_DEADBAND, {100, 100}), 5000, 4444},
        {"deadband full", make_curve(CURVE_DEADBAND, {100, 100}), 10000, 10000},
        {"deadband negative", make_curve(CURVE_DEADBAND, {100, 100}), -5000, -4444},
        {"deadband of 0", make_curve(CURVE_DEADBAND, {0, 0}), 1234, 1234},
        // 200 is stored as -56 in the signed point and must be read back as 20 %
        {"deadband above 127", make_curve(CURVE_DEADBAND, {-56, 0}), 2000, 0},
        {"3 point truncates the fraction", linear3, 5050, 5000},
        {"3 point below centre", linear3, -5050, -5100},
        {"3 point end", linear3, 10000, 10000},
        {"3 point clamps first", linear3, 12000, 10000},
        {"7 point last segment ends at 9900", last7, 9900, 5000},
        {"7 point beyond the last segment", last7, 9950, 5000},
        {"7 point inside the last segment", last7, 9800, 4800},
        {"smooth straight -100 %", straight5, -10000, -10000},
        {"smooth straight -50 %", straight5, -5000, -5000},
        {"smooth straight 0", straight5, 0, 0},
        {"smooth straight 25 %", straight5, 2500, 2500},
        {"smooth straight 50 %", straight5, 5000, 5000},
        {"smooth straight +100 %", straight5, 10000, 10000},
        {"smooth bump top", bump5, 0, 10000},
        {"smooth bump flank", bump5, 2500, 5000},
        {"smooth bump foot", bump5, 5000, 0},
        {"smooth bump other foot", bump5, -5000, 0},
        // the tangent at the middle point is held to three times the flat slope after it
        {"smooth steep tangent limited", steep3, 5000, 9753},
        // (30 * 369 + 70 * 3333 + 50) / 100 = 2444.3: rounded, not cut to 2443
        {"expo rounds", make_curve(CURVE_EXPO, {30, 30}), 3333, 2444},
        {"expo rounds negative", make_curve(CURVE_EXPO, {30, 30}), -3333, -2444},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it.
    for (const auto &c : cases) {
        EXPECT_EQ(CURVE_Evaluate(c.in, &c.curve), c.out) << c.what;
    }
}

// Full throw both ways, for every kind: the ends are where a segment search or a rounding step
// most easily goes astray.
TEST(CurveTest, EveryKindAtFullThrow) {
    // Expected outputs for inputs of exactly -10000 and 10000.
    struct EndCase {
        const char *what;
        Curve curve;
        int32_t at_min, at_max;
    };
    // A vector, because the loop below appends the point curves to these fixed rows.
    std::vector<EndCase> cases = {
        {"1-to-1", make_curve(CURVE_NONE), -10000, 10000},
        {"fixed", make_curve(CURVE_FIXED), 10000, 10000},
        {"min/max", make_curve(CURVE_MIN_MAX, {0}), -10000, 10000},
        {"zero/max", make_curve(CURVE_ZERO_MAX, {20}), 0, 10000},
        {"> 0", make_curve(CURVE_GT_ZERO, {50}), 0, 10000},
        {"< 0", make_curve(CURVE_LT_ZERO, {0}), -10000, 0},
        {"absval", make_curve(CURVE_ABSVAL, {0}), 10000, 10000},
        {"expo +35", make_curve(CURVE_EXPO, {35, 35}), -10000, 10000},
        {"expo -35", make_curve(CURVE_EXPO, {-35, -35}), -10000, 10000},
        {"deadband", make_curve(CURVE_DEADBAND, {100, 100}), -10000, 10000},
    };
    // Point curves whose ends differ from everything else in them: -80 % and +90 %.
    for (uint8_t type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        for (bool smooth : {false, true}) {
            int8_t points[CURVE_MAX_POINTS] = {};
            // Relies on the point types being numbered consecutively, each with two points more
            // than the one before: type 9 gives 3 points and type 14 gives 13.
            int n = 2 * type - 15;
            // Inner points get their small index as value, so picking a wrong segment at either
            // end cannot yield -80 or 90 by accident.
            for (int i = 1; i < n - 1; i++) points[i] = static_cast<int8_t>(i);
            points[0] = -80;
            points[n - 1] = 90;
            Curve curve = make_curve(type, {}, smooth);
            // The number of points is known only at run time, which an initializer list cannot
            // express, so they are copied in after the type and the smoothing are set.
            std::copy(points, points + n, curve.points);
            cases.push_back({smooth ? "smoothed points" : "points", curve, -8000, 9000});
        }
    }
    for (const auto &c : cases) {
        // The type is part of the trace because the point rows share just two labels among six
        // types.
        SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(c.curve.type));
        EXPECT_EQ(CURVE_Evaluate(-10000, &c.curve), c.at_min);
        EXPECT_EQ(CURVE_Evaluate(10000, &c.curve), c.at_max);
    }
}

TEST(CurveTest, SmoothedCurvesDoNotOvershootTheirPoints) {
    // Flat runs next to steep steps, where an unlimited tangent would swing past the neighbouring
    // points.
    const Curve curves[] = {
        make_curve(CURVE_5POINT, {0, 0, 100, 0, 0}, true),
        make_curve(CURVE_7POINT, {-100, -95, -90, 0, 90, 95, 100}, true),
        make_curve(CURVE_13POINT,
                   {-100, -100, -100, -100, -100, -100, 100, 100, 100, 100, 100, 100, 100}, true),
    };
    for (const auto &curve : curves) {
        int n = CURVE_NumPoints(&curve);
        // Start at the opposite ends of the int8_t range, so that the first point replaces both.
        int lo = 127, hi = -128;
        for (int i = 0; i < n; i++) {
            lo = std::min<int>(lo, curve.points[i]);
            hi = std::max<int>(hi, curve.points[i]);
        }
        EXPECT_EQ(CURVE_Evaluate(-10000, &curve), curve.points[0] * 100);
        EXPECT_EQ(CURVE_Evaluate(10000, &curve), curve.points[n - 1] * 100);
        // 801 samples, both ends included. The step of 25 is finer than a whole percent, so
        // positions between whole percents are covered too.
        for (int32_t x = -10000; x <= 10000; x += 25) {
            int32_t y = CURVE_Evaluate(x, &curve);
            EXPECT_GE(y, lo * 100) << "type " << int(curve.type) << " x " << x;
            EXPECT_LE(y, hi * 100) << "type " << int(curve.type) << " x " << x;
        }
    }
}

// Type 15 lies just past the 13-point curve and checks the fallback: the name "Unknown" and no
// points.
TEST(CurveTest, NamesAndPointCounts) {
    char buffer[SOURCE_NAME_SIZE];
    struct Case {
        uint8_t type;
        // First point of the curve. It matters for expo, whose name includes it: -35 gives "EXPO
        // -35".
        int point0;
        const char *name;
        unsigned points;
    } cases[] = {
        {CURVE_NONE, 0, "1-to-1", 0},       {CURVE_FIXED, 0, "Fixed", 0},
        {CURVE_MIN_MAX, 0, "Min/Max", 1},   {CURVE_ABSVAL, 0, "ABSVAL", 1},
        {CURVE_GT_ZERO, 0, "> 0", 1},       {CURVE_LT_ZERO, 0, "< 0", 1},
        {CURVE_EXPO, -35, "EXPO -35", 2},   {CURVE_DEADBAND, 0, "Deadband", 2},
        {CURVE_3POINT, 0, "3 Point", 3},    {CURVE_9POINT, 0, "9 Point", 9},
        {CURVE_13POINT, 0, "13 Point", 13}, {15, 0, "Unknown", 0},
    };
    for (const auto &c : cases) {
        Curve curve = make_curve(c.type, {c.point0});
        EXPECT_STREQ(CURVE_GetName(buffer, &curve), c.name) << int(c.type);
        EXPECT_EQ(CURVE_NumPoints(&curve), c.points) << int(c.type);
    }
    // This table is indexed directly by curve type, so these two entries catch a table that has
    // slipped out of step with the type numbers.
    EXPECT_STREQ(MIXER_CURVETYPE_VAL[CURVE_GT_ZERO], "greater-than-0");
    EXPECT_STREQ(MIXER_CURVETYPE_VAL[CURVE_13POINT], "13point");
}
}  // namespace
