#pragma once
// The value step of a text selector, shared by every selector and by the source pickers.

// Steps `value` by `dir` (+-1 a small step, +-2 a big step, 0 none) within min..max; a value
// inside the range is rounded to the nearest multiple of a small step above 1 (half way rounds
// up). *changed (if given) tells whether the result differs from `value`.
int GUI_TextSelectHelper(int value, int min, int max, int dir, int smallstep, int bigstep,
                         int *changed);
