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

template <std::int32_t Length>
struct FrequencyView {
  double* prev_angle;
  double* prev_length;
  PingpongView<Length> smoother;
};

template <std::int32_t Length>
FrequencyView<Length> bind(const WorkBinder& w, const FrequencyVectors& v) {
  return {w.real(v.prev_angle), w.real(v.prev_length), bind<Length>(w, v.smoother)};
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

// The rotation by a channel's Reference_Angle phi that its frequency
// estimation applies to its own phasors. The step forms it as soon as phi
// is known, so that the sine and cosine overlap the filters.
inline Complex reference_rotation(double phi) { return {std::cos(phi), std::sin(phi)}; }

// One channel's inputs of a step and where its kept values go.
template <std::int32_t Length>
struct FrequencyChannel {
  const FrequencyView<Length>* view;
  const Complex* phasors;  // the channel's own three phasors
  Complex rotation;        // reference_rotation of its Reference_Angle
  bool reset;
  double T;  // its period
  FrequencySignals* out;
};

// The frequency estimation of both channels, each step taken for both before
// the next, so that their chains (sine and cosine, arctangent, smoother)
// overlap; each channel's arithmetic is the same as when it runs alone.
template <class R>
void frequency_estimation(const FrequencyChannel<R::short_ring> (&channels)[2], double length_on_reset,
                          Frequency (&f)[2]) {
  bool q[2];
  double theta[2];
  for (int ch = 0; ch < 2; ++ch) {
    q[ch] = square_wave<R>(*channels[ch].view->smoother.counter);
    theta[ch] = phase_angle(turned_sequence(channels[ch].rotation, channels[ch].phasors));
  }
  for (int ch = 0; ch < 2; ++ch) {
    const FrequencyChannel<R::short_ring>& c = channels[ch];
    f[ch].step = step_frequency<R>(theta[ch], *c.view->prev_angle);
    f[ch].length = c.reset ? length_on_reset : *c.view->prev_length;
    const Span span = smoother_span<R>(f[ch].length, c.T);
    PingpongRead sums;
    pingpong_sums(c.view->smoother, q[ch], f[ch].step, span, c.out->smoother, sums);
    f[ch].smoothed = smoother_output(f[ch].length, sums, span, f[ch].step);
    c.out->angle = theta[ch];
    c.out->length = f[ch].length;
    c.out->smoothed = f[ch].smoothed;
  }
}

template <std::int32_t Length>
void store(const FrequencyView<Length>& v, const FrequencySignals& s) {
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
