// Channel_Oscillator, Reference_Angle, the correction polynomials, the
// Sinc_Gain and the Phasor_Correction factor.
#pragma once

#include <cmath>

#include "p_class/channel.h"
#include "p_class/domain.h"
#include "p_class/helpers.h"

namespace tovlex {

// Correction_Frequency f and its square, shared by both polynomials.
struct CorrectionArgument {
  double f;
  double ff;
};

inline CorrectionArgument correction_argument(double correction_frequency) {
  return {correction_frequency, correction_frequency * correction_frequency};
}

struct Coefficients {
  double c0;  // of f*f
  double c1;  // of f
  double c2;
};

// (ff*c0 + f*c1) + c2: Gain_Polynomial and Phase_Polynomial alike.
inline double correction_polynomial(const CorrectionArgument& a, const Coefficients& c) {
  return (a.ff * c.c0 + a.f * c.c1) + c.c2;
}

// Inverse of the squared-sinc attenuation of one period average at |f - f_act|.
inline double sinc_gain(double f, double f_active, double T_active) {
  const double delta = abs_value(f - f_active);
  const double x = (delta * T_active) * kPi;
  if (x < 1e-06) return 1.0;
  const double s = at_least(std::sin(x), 1e-09);
  return (1.0 / s) * x;  // the reciprocal times x, not x / s: kept for the bits
}

template <class R>
double channel_oscillator(double previous_phase, double tuned_frequency) {
  return wrap_angle(R::phase_step_per_hz * tuned_frequency + previous_phase);
}

// Turns a channel's demodulated averages into the phasor at its time tag,
// measured against a 50 Hz cosine of phase 0 at time 0.
inline double reference_angle(double theta, const Tuning& c) {
  // y + pi formed in one expression, as reduce_angle's first step would.
  const double r = reduce_shifted_angle(kNominalRadiansPerSecond * c.t + kPi);
  return ((theta - kHalfPi) - (c.f * c.d) * kTwoPi) - r;
}

// The factor (k*k)*g at the angle phi.
inline Complex phasor_correction(double phi, double k, double g) {
  const double a = (k * k) * g;
  return {a * std::cos(phi), a * std::sin(phi)};
}

}  // namespace tovlex
