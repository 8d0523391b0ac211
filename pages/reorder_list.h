#pragma once
// The reorder screen: the user rearranges a short list of the caller's items (move up and
// down, copy over another place, insert empty places and remove items when allowed).
#include <cstdint>

constexpr uint8_t REORDER_EMPTY = 255;  // an inserted empty place

// Item number (1-based, or REORDER_EMPTY) -> its name.
using ReorderTextCB = const char *(*)(uint8_t item);
// Called with the new list on "Save" (then once more with null), or only with null on Exit.
using ReorderReturnCB = void (*)(uint8_t *list);

// `list` holds at least max(count, maximum) entries and stays the caller's; a maximum of 0 turns
// insertion and removal off.
void PAGE_ShowReorderList(uint8_t *list, uint8_t count, uint8_t selected, uint8_t maximum,
                          ReorderTextCB text_cb, ReorderReturnCB return_cb);
// Tests: the current entry, the copy target and the count of the open screen.
uint8_t REORDER_Current();
uint8_t REORDER_CopyTarget();
uint8_t REORDER_Count();
