/*
 * Maps a source value through a curve in integer arithmetic. CURVE_Evaluate answers the threshold
 * kinds itself and passes the shaped ones to expo, deadband, interpolate or spline. The kind's
 * number serves as table index and also yields the point count, so the tables, the range tests and
 * the enum must keep the same order.
 */
#include "core/curves.h"

#include "config/language.h"
#include "main/printf.h"

const char *const MIXER_CURVETYPE_VAL[CURVE_LAST + 1] = {
    "none",            // CURVE_NONE
    "fixed",           // CURVE_FIXED
    "min/max",         // CURVE_MIN_MAX
    "zero/max",        // CURVE_ZERO_MAX
    "greater-than-0",  // CURVE_GT_ZERO
    "less-than-0",     // CURVE_LT_ZERO
    "absval",          // CURVE_ABSVAL
    "expo",            // CURVE_EXPO
    "deadband",        // CURVE_DEADBAND
    "3point",          // CURVE_3POINT
    "5point",          // CURVE_5POINT
    "7point",          // CURVE_7POINT
    "9point",          // CURVE_9POINT
    "11point",         // CURVE_11POINT
    "13point",         // CURVE_13POINT
};

namespace {
// Only the expo entry holds a conversion, and CURVE_GetName formats only that one; the others are
// returned as they are.
constexpr const char *display_names[CURVE_LAST + 1] = {
    "1-to-1",    // CURVE_NONE
    "Fixed",     // CURVE_FIXED
    "Min/Max",   // CURVE_MIN_MAX
    "Zero/Max",  // CURVE_ZERO_MAX
    "> 0",       // CURVE_GT_ZERO
    "< 0",       // CURVE_LT_ZERO
    "ABSVAL",    // CURVE_ABSVAL
    "EXPO %d",   // CURVE_EXPO
    "Deadband",  // CURVE_DEADBAND
    "3 Point",   // CURVE_3POINT
    "5 Point",   // CURVE_5POINT
    "7 Point",   // CURVE_7POINT
    "9 Point",   // CURVE_9POINT
    "11 Point",  // CURVE_11POINT
    "13 Point",  // CURVE_13POINT
};

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

// Blends k percent of the cube with 100 - k percent of the straight line, rounding to nearest. For
// v = 5000 and k = 50 the cube term c is 1250, giving 3125. Dividing after each multiplication
// keeps the cube within 32 bits.
int32_t expou(uint32_t v, int32_t k) {
    uint32_t c = ((v * v / 10000) * v) / 10000;
    // Signed from here: a point beyond 100 (a hand-edited file) must not wrap around.
    return (k * static_cast<int32_t>(c) + (100 - k) * static_cast<int32_t>(v) + 50) / 100;
}

int32_t expo(int32_t x, const Curve *curve) {
    int32_t k = x >= 0 ? curve->points[0] : curve->points[1];
    if (k == 0) return x;
    uint32_t a = abs32(x);
    // A negative point mirrors the curve about the middle of the range, making it steep near zero:
    // a = 5000 with k = -50 gives 10000 - 3125 = 6875.
    int32_t y = k > 0 ? expou(a, k) : CHAN_FULL_SCALE - expou(CHAN_FULL_SCALE - a, -k);
    return x < 0 ? -y : y;
}

int32_t deadband(int32_t x, const Curve *curve) {
    // The point is read as an unsigned byte in tenths of a percent, so widths up to 25.5 percent
    // fit the signed field.
    int32_t k = static_cast<uint8_t>(x >= 0 ? curve->points[0] : curve->points[1]);
    if (k == 0) return x;
    int32_t a = abs32(x);
    if (a < 10 * k) return 0;
    // Stretches what is left so that full input still gives full output: k = 100 cuts off below
    // 1000, and a = 5500 becomes 1000 * 4500 / 900 = 5000.
    int32_t y = 1000 * (a - 10 * k) / (1000 - k);
    return x < 0 ? -y : y;
}

int32_t interpolate(int32_t x, const Curve *curve, int n) {
    const int8_t *p = curve->points;
    int32_t step = 20000 / (n - 1);
    for (int i = 0; i < n - 1; i++) {
        int32_t t = i * step - CHAN_FULL_SCALE;
        // Both ends are cut to whole percents in the same way, so neighbouring segments meet. With
        // 7 points the step is 3333 and the last segment ends at 9900; inputs above that fall
        // through to the last point.
        int32_t x0 = (t / 100) * 100;
        int32_t x1 = ((t + step) / 100) * 100;
        if (x >= x0 && x <= x1) {
            // The division comes before the scaling by 100, so the output moves in whole percents.
            return ((x - x0) * (p[i + 1] - p[i]) / (x1 - x0) + p[i]) * 100;
        }
    }
    return p[n - 1] * 100;
}

// Slope at point i in 1/1024 percent of output per percent of input, limited to three times
// either neighbouring slope so that the spline stays monotone between monotone points.
int32_t tangent(const int8_t *p, int n, int i) {
    int32_t dx = 200 / (n - 1);
    if (i == 0) return (p[1] - p[0]) * 1024 / dx;
    if (i == n - 1) return (p[n - 1] - p[n - 2]) * 1024 / dx;
    int32_t d0 = (p[i] - p[i - 1]) * 1024 / dx;
    int32_t d1 = (p[i + 1] - p[i]) * 1024 / dx;
    // At a peak, a dip or next to a flat stretch the slope is zero, which keeps the spline from
    // overshooting the point.
    if (d0 == 0 || d1 == 0 || (d0 > 0) != (d1 > 0)) return 0;
    int32_t m = (d0 + d1) / 2;
    // The ratio is in 1/1024, so 3072 means three times. Points 0, 10, 100 give d0 = 102, d1 = 921
    // and m = 511; the ratio 5130 is too large and the result is 306.
    if (m * 1024 / d0 > 3072) return 3 * d0;
    if (m * 1024 / d1 > 3072) return 3 * d1;
    return m;
}

int32_t spline(int32_t x, const Curve *curve, int n) {
    const int8_t *p = curve->points;
    int32_t step = 20000 / (n - 1);
    for (int i = 0; i < n - 1; i++) {
        int32_t x0 = i * step - CHAN_FULL_SCALE;
        // The last segment is stretched to full scale because the step is rounded down: 6 * 3333
        // would end at 9998.
        int32_t x1 = i == n - 2 ? CHAN_FULL_SCALE : x0 + step;
        if (x < x0 || x > x1) continue;
        int32_t y0 = p[i] * 100, y1 = p[i + 1] * 100;
        int32_t m0 = tangent(p, n, i), m1 = tangent(p, n, i + 1);
        int32_t h = x1 - x0;
        // Cubic Hermite interpolation with t running from 0 to 1024 across the segment. Halfway, t
        // = 512 gives h00 = h01 = 512, h10 = 128 and h11 = -128. At t = 1024 only h01 remains, so
        // the spline passes through its points.
        int32_t t = (x - x0) * 1024 / h;
        int32_t t2 = t * t / 1024;
        int32_t t3 = t2 * t / 1024;
        int32_t h00 = 2 * t3 - 3 * t2 + 1024;
        int32_t h10 = t3 - 2 * t2 + t;
        int32_t h01 = 3 * t2 - 2 * t3;
        int32_t h11 = t3 - t2;
        return (y0 * h00 + (m0 * h10 / 1024) * h + y1 * h01 + (m1 * h11 / 1024) * h) / 1024;
    }
    return 0;
}
}  // namespace

int32_t CURVE_Evaluate(int32_t value, const Curve *curve) {
    unsigned type = curve->type;
    if (type == CURVE_NONE) return value;
    int32_t x = value < -CHAN_FULL_SCALE  ? -CHAN_FULL_SCALE
                : value > CHAN_FULL_SCALE ? CHAN_FULL_SCALE
                                          : value;
    int32_t zero = curve->points[0] * 100;
    switch (type) {
        case CURVE_FIXED: return CHAN_FULL_SCALE;
        case CURVE_MIN_MAX: return x >= zero ? CHAN_FULL_SCALE : -CHAN_FULL_SCALE;
        case CURVE_ZERO_MAX: return x >= zero ? CHAN_FULL_SCALE : 0;
        case CURVE_GT_ZERO: {
            int32_t d = CHAN_FULL_SCALE - zero;
            // A point at or above 100 leaves no span to scale over, and the test also prevents a
            // division by zero. With point 20, x = 6000 gives 4000 * 10000 / 8000 = 5000.
            if (d <= 0 || x < zero) return 0;
            return (x - zero) * CHAN_FULL_SCALE / d;
        }
        case CURVE_LT_ZERO: {
            // The span is kept negative so that the output is negative: with point 20, x = -4000
            // gives 6000 * 10000 / -12000 = -5000.
            int32_t d = -zero - CHAN_FULL_SCALE;
            if (d >= 0 || x > zero) return 0;
            return (zero - x) * CHAN_FULL_SCALE / d;
        }
        case CURVE_ABSVAL: {
            // Each side is scaled by its own span, so both ends of the input reach +10000; below
            // the point, difference and span are both negative and the quotient is positive.
            int32_t d = x < zero ? -zero - CHAN_FULL_SCALE : CHAN_FULL_SCALE - zero;
            if (x < zero) return d >= 0 ? 0 : (x - zero) * CHAN_FULL_SCALE / d;
            return d <= 0 ? 0 : (x - zero) * CHAN_FULL_SCALE / d;
        }
        case CURVE_EXPO: return expo(x, curve);
        case CURVE_DEADBAND: return deadband(x, curve);
        default: break;
    }
    if (type <= CURVE_LAST) {
        // The point kinds are numbered in sequence from 9, so 9 gives 3 points and 14 gives 13.
        int n = 2 * type - 15;
        return curve->smooth ? spline(x, curve, n) : interpolate(x, curve, n);
    }
    return x;  // never stored; treated as a straight line
}

const char *CURVE_GetName(char *buffer, const Curve *curve) {
    unsigned type = curve->type;
    if (type > CURVE_LAST) return _tr("Unknown");
    if (type == CURVE_GT_ZERO || type == CURVE_LT_ZERO) return display_names[type];
    if (type == CURVE_EXPO) {
        tfp_snprintf(buffer, SOURCE_NAME_SIZE, _tr(display_names[type]), curve->points[0]);
        return buffer;
    }
    return _tr(display_names[type]);
}

unsigned CURVE_NumPoints(const Curve *curve) {
    unsigned type = curve->type;
    if (type <= CURVE_FIXED || type > CURVE_LAST) return 0;
    if (type < CURVE_EXPO) return 1;
    if (type < CURVE_3POINT) return 2;
    return 2 * type - 15;
}
