/*
 * Steps a number within limits, with a second form that starts from a stored value, leaves it
 * unrounded while no step is made, and reports when the result needs storing.
 */
#include "gui/textsel_helper.h"

namespace {
// Division in C++ truncates towards zero, which would round negative values differently. With step
// 5, -8 becomes -6 / 5, floored to -2, giving -10 instead of -5.
int floor_div(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
}  // namespace

int GUI_TextSelectHelper(int value, int min, int max, int dir, int smallstep, int bigstep,
                         int *changed) {
    int old = value;
    if (dir > 0 && value < max) {
        value += dir > 1 ? bigstep : smallstep;
    } else if (dir < 0 && value > min) {
        value -= dir < -1 ? bigstep : smallstep;
    }
    if (value > max) {
        value = max;
    } else if (value < min) {
        value = min;
    } else if (smallstep > 1) {
        // Stepping 7 up by 5 gives 12, and 14 / 5 = 2 puts it on 10.
        value = floor_div(value + smallstep / 2, smallstep) * smallstep;
        // Rounding can leave the range when a bound is no multiple of the step.
        if (value > max) value = max;
        if (value < min) value = min;
    }
    if (changed) *changed = value != old;
    return value;
}

int GUI_TextSelectEdit(int value, int min, int max, int dir, int smallstep, int bigstep,
                       int *changed) {
    int shown = value < min ? min : value > max ? max : value;  // shown as stored, if it can be
    if (dir) shown = GUI_TextSelectHelper(shown, min, max, dir, smallstep, bigstep, nullptr);
    *changed = dir != 0 && shown != value;
    return shown;
}
