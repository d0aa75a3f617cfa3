/*
 * Holds the shared non-finite constants and an arctangent that compares against them, so
 * initialize_non_finites must run before guarded_atan2.
 */
#include "p_class/helpers.h"

#include <bit>
#include <cmath>
#include <limits>

namespace tovlex {

NonFinite non_finite{};

void initialize_non_finites() {
  non_finite.nan = std::bit_cast<double>(UINT64_C(0xFFF8000000000000));
  non_finite.inf = std::numeric_limits<double>::infinity();
  non_finite.minus_inf = -std::numeric_limits<double>::infinity();
}

namespace {
// Before initialization both constants are 0.0, and a zero would count as infinite.
bool is_infinite(double v) { return v == non_finite.inf || v == non_finite.minus_inf; }
}  // namespace

[[gnu::noinline]] double guarded_atan2(double y, double x) {
  if (std::isnan(y) || std::isnan(x)) return non_finite.nan;
  if (is_infinite(y) && is_infinite(x)) {
    // Only the signs survive: y = +inf, x = -inf gives atan2(1, -1) = 3*pi/4.
    const int sy = y > 0.0 ? 1 : -1;
    const int sx = x > 0.0 ? 1 : -1;
    return std::atan2(static_cast<double>(sy), static_cast<double>(sx));
  }
  // Also true for -0.0, where std::atan2(0.0, x) would give pi instead of 0.0.
  if (x == 0.0) {
    if (y > 0.0) return kHalfPi;
    if (0.0 > y) return -kHalfPi;
    return 0.0;
  }
  return std::atan2(y, x);
}

}  // namespace tovlex
