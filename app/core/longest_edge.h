// Longest-edge scaling, shared by the resize of a saved picture and of a shown one.
#pragma once

#include "imaging/image.h"

namespace vexilo {

// The width when wider than tall, else the height (a square picture takes its height).
inline int longest_edge(int width, int height) { return width > height ? width : height; }

// Both edges times target / longest_edge in double precision, each truncated toward zero, so
// the longest edge can come out one short (97 x 50 gives 399 x 206). Throws Failure ValueError
// when a product does not fit in an int.
imaging::Size longest_edge_scaled(int width, int height, int target);

}  // namespace vexilo
