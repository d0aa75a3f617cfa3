// Numeric helpers of both blocks: rounding conversions, angle wraps, the
// guarded arctangent and the comparison forms. Every comparison of doubles
// is ordered (false for a NaN operand), so NaN takes the second branch.
#pragma once

#include <cstdint>

namespace tovlex {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kHalfPi = 1.5707963267948966;

// Shift of both rounding conversions.
inline constexpr double kCastShift = 0.999999;

// Truncation toward zero to int32; NaN and values outside the range give -2^31.
// On x86 this is the processor's own truncating conversion, whose answer for
// NaN and out-of-range values is -2^31 too; written out so that no compiler
// folds it with other answers.
inline std::int32_t truncate_to_int32(double s) {
#if defined(__SSE2__) && defined(__GNUC__)
  std::int32_t n;
  asm("cvttsd2si %1, %0" : "=r"(n) : "x"(s));
  return n;
#else
  if (s >= -2147483648.0 && s < 2147483648.0) return static_cast<std::int32_t>(s);
  return INT32_MIN;
#endif
}

// Integer part of x - 0.999999 for negative x, of x otherwise.
inline std::int32_t floor_cast(double x) { return truncate_to_int32(0.0 > x ? x - kCastShift : x); }

// Integer part of x + 0.999999.
inline std::int32_t ceil_cast(double x) { return truncate_to_int32(x + kCastShift); }

// One step of 2*pi toward [-pi, pi].
inline double wrap_angle(double x) {
  if (-kPi > x) return x + kTwoPi;
  if (x > kPi) return x - kTwoPi;
  return x;
}

// Full reduction of v - pi into [-pi, pi), where v is the angle plus pi as
// the caller forms it.
inline double reduce_shifted_angle(double v) {
  const std::int32_t m = floor_cast(v / kTwoPi);
  return (v - static_cast<double>(m) * kTwoPi) - kPi;
}

inline double reduce_angle(double y) { return reduce_shifted_angle(y + kPi); }

inline double at_least(double x, double lo) { return lo > x ? lo : x; }

inline double clamp(double x, double lo, double hi) {
  if (lo > x) return lo;
  if (x > hi) return hi;
  return x;
}

inline std::int32_t clamp_int(std::int32_t n, std::int32_t lo, std::int32_t hi) {
  if (n < lo) return lo;
  if (n > hi) return hi;
  return n;
}

inline double abs_value(double x) { return 0.0 > x ? -x : x; }

// Process-wide non-finite constants, set up by every block's mdlStart.
struct NonFinite {
  double nan;
  double inf;
  double minus_inf;
};
extern NonFinite non_finite;
void initialize_non_finites();

// Four-quadrant arctangent with fixed answers for NaN, two infinities and a
// zero abscissa. A called function, never inlined.
double guarded_atan2(double y, double x);

struct Complex {
  double re;
  double im;
};

}  // namespace tovlex
