#pragma once
// The value step of a text selector, shared by every selector and by the source pickers.

// Steps `value` by `dir` (+-1 a small step, +-2 a big step, 0 none) within min..max; a value
// inside the range is rounded to the nearest multiple of a small step above 1 (half way rounds
// up). *changed (if given) tells whether the result differs from `value`.
int GUI_TextSelectHelper(int value, int min, int max, int dir, int smallstep, int bigstep,
                         int *changed);

// The step of a selector that edits a stored value. Returns the value to show: the stored one,
// brought into min..max but not rounded to the step, stepped by `dir` from there. *changed is
// set only when the user stepped (dir != 0) to a value other than the stored one; only then is
// the result to be stored, so merely showing a value leaves it as it is.
int GUI_TextSelectEdit(int value, int min, int max, int dir, int smallstep, int bigstep,
                       int *changed);
