// Channel frequency estimation: Step_Frequency from the phase advance of a
// channel's own positive sequence, smoothed by the Frequency_Smoother; and
// the Rocof_Estimator with the reported frequency.
#pragma once

#include <cmath>

#include "p_class/domain.h"
#include "p_class/pingpong.h"
#include "p_class/sequence.h"

namespace tovlex {

struct FrequencyVectors {
  int prev_angle;
  int prev_length;
  PingpongVectors smoother;
};

struct FrequencyView {
  double* prev_angle;
  double* prev_length;
  PingpongView smoother;
};

inline FrequencyView bind(const WorkBinder& w, const FrequencyVectors& v) {
  return {w.real(v.prev_angle), w.real(v.prev_length), bind(w, v.smoother)};
}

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

// Step_Frequency from this step's and the previous positive-sequence angle.
template <class R>
double step_frequency(double theta, double previous_theta) {
  return clamp(R::hz_per_radian * wrap_angle(theta - previous_theta) + kNominalFrequency, kMinFrequency,
               kMaxFrequency);
}

// `phasors` are the channel's own three phasors; phi its Reference_Angle.
template <class R>
void frequency_estimation(const FrequencyView& v, const Complex (&phasors)[3], double phi, bool reset,
                          double length_on_reset, double T, FrequencySignals& out, Frequency& f) {
  const bool q = square_wave<R>(*v.smoother.counter);
  const Complex rotation{std::cos(phi), std::sin(phi)};
  const Complex x = positive_sequence(form_phasor(rotation, phasors[0].re, phasors[0].im),
                                      form_phasor(rotation, phasors[1].re, phasors[1].im),
                                      form_phasor(rotation, phasors[2].re, phasors[2].im));
  const double theta = phase_angle(x);
  f.step = step_frequency<R>(theta, *v.prev_angle);
  f.length = reset ? length_on_reset : *v.prev_length;
  const Span span = smoother_span<R>(f.length, T);
  PingpongRead sums;
  pingpong_sums(v.smoother, q, f.step, span, out.smoother, sums);
  f.smoothed = smoother_output(f.length, sums, span, f.step);
  out.angle = theta;
  out.length = f.length;
  out.smoothed = f.smoothed;
}

inline void store(const FrequencyView& v, const FrequencySignals& s) {
  *v.prev_angle = s.angle;
  *v.prev_length = s.length;
  store(v.smoother, s.smoother);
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
