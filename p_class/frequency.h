// Channel frequency estimation: Step_Frequency from the phase advance of a
// channel's own positive sequence, smoothed by the Frequency_Smoother; and
// the Rocof_Estimator with the reported frequency.
#pragma once

#include <cmath>

#include "p_class/pingpong.h"
#include "p_class/sequence.h"

namespace tovlex {

struct FrequencyVectors {
  int prev_angle;
  int prev_length;
  PingpongVectors smoother;
};

struct FrequencySignals {
  double angle;
  double length;
  double smoothed;
  PingpongSignals smoother;  // its input is the Step_Frequency
};

struct Frequency {
  double step;      // Step_Frequency, Hz
  double length;    // smoothing length, periods
  double smoothed;  // Hz, in [40, 70]
};

// `phasors` are the channel's own three phasors; phi its Reference_Angle.
template <class R>
Frequency frequency_estimation(const Work& w, const FrequencyVectors& v, const Complex (&phasors)[3],
                               double phi, bool reset, double length_on_reset, double T,
                               FrequencySignals& out) {
  const bool q = square_wave<R>(w, v.smoother.counter);
  const Complex rotation{std::cos(phi), std::sin(phi)};
  const Complex x = positive_sequence(form_phasor(rotation, phasors[0].re, phasors[0].im),
                                      form_phasor(rotation, phasors[1].re, phasors[1].im),
                                      form_phasor(rotation, phasors[2].re, phasors[2].im));
  const double theta = phase_angle(x);
  const double f = clamp(R::hz_per_radian * wrap_angle(theta - w.real(v.prev_angle)) + 50.0, 40.0, 70.0);
  const double length = reset ? length_on_reset : w.real(v.prev_length);
  const Span span = smoother_span<R>(length, T);
  const PingpongRead sums = pingpong_sums<R>(w, v.smoother, q, f, span, out.smoother);
  const double smoothed = smoother_output(length, sums, span, f);
  out.angle = theta;
  out.length = length;
  out.smoothed = smoothed;
  return {f, length, smoothed};
}

inline void store(const Work& w, const FrequencyVectors& v, const FrequencySignals& s) {
  w.real(v.prev_angle) = s.angle;
  w.real(v.prev_length) = s.length;
  store(w, v.smoother, s.smoother);
}

// ROCOF of one channel from its smoothed frequency and the previous one.
template <class R>
double rocof(double smoothed, double previous_smoothed) {
  return (smoothed - previous_smoothed) * R::rate;
}

// The per-sample frequency: the smoothed frequency advanced by half the
// smoothing span at the channel's ROCOF.
inline double reported_frequency(double smoothed, double length, double T, double r) {
  return (0.5 * (length * T)) * r + smoothed;
}

}  // namespace tovlex
