#pragma once
// Rearranges a model from one channel order (the source expected on each of output channels
// 1..5) to the order of its current protocol: lines, templates, limits, safety entries, logger
// selections and every reference to those channels move with their function.
#include <cstdint>

// Nothing happens when either order is missing or both are the same.
void RemapChannelsForProtocol(const uint8_t *old_map);
