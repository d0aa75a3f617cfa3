// Rocof_Angle_Correction: an angle proportional to the active channel's
// ROCOF and to the square of its half-window delay, scaled by a quadratic in
// its window cycles; added to the Phasor_Correction angle.
#pragma once

#include "p_class/helpers.h"
#include "p_class/platform.h"

namespace tovlex::mclass {

struct RocofAngleCoefficients {
  double q2;  // of c*c
  double q1;  // of c
  double q0;
};

// The coefficients of the 64-bit and of the 32-bit builds.
inline constexpr RocofAngleCoefficients kRocofAngle64{-0.00025555555555555634, 0.025166666666666712,
                                                      0.3805555555555548};
inline constexpr RocofAngleCoefficients kRocofAngle32{-0.00025555555555555623, 0.025166666666666702,
                                                      0.38055555555555504};

constexpr const RocofAngleCoefficients& rocof_angle_coefficients(Platform p) {
  return p == Platform::k32Bit ? kRocofAngle32 : kRocofAngle64;
}
// Bounds of the window cycles that scale the correction.
inline constexpr double kMinWindowCycles = 5.0;
inline constexpr double kMaxWindowCycles = 50.0;
inline constexpr double kRocofAngleFactor = -0.5235987755982988;  // -(3.141592653589793 / 6)

inline double rocof_angle_correction(double window_cycles, double half_window_delay, double r,
                                     const RocofAngleCoefficients& q) {
  const double c = clamp(window_cycles, kMinWindowCycles, kMaxWindowCycles);
  const double scale = ((c * c) * q.q2 + c * q.q1) + q.q0;
  return (scale * ((r * half_window_delay) * half_window_delay)) * kRocofAngleFactor;
}

}  // namespace tovlex::mclass
