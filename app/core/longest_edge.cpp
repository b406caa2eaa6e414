/*
 * Scales both edges by one shared factor so that the longest edge comes close to target.
 */
#include "core/longest_edge.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/failure.h"

namespace vexilo {
namespace {

int scaled_edge(int edge, double factor) {
  // A zero longest edge gives an infinite or NaN factor; the negated test also rejects NaN, so
  // such input throws rather than converting.
  const double product = std::trunc(double(edge) * factor);
  if (!(product >= 0 && product <= double(std::numeric_limits<int>::max())))
    throw Failure("ValueError",
                  "cannot scale an edge of " + std::to_string(edge) + " pixels by " + std::to_string(factor));
  return int(product);
}

}  // namespace

imaging::Size longest_edge_scaled(int width, int height, int target) {
  const double factor = double(target) / double(longest_edge(width, height));
  return {scaled_edge(width, factor), scaled_edge(height, factor)};
}

}  // namespace vexilo
