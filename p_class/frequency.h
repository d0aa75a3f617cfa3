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
// estimation applies to its own phasors.
inline Complex reference_rotation(double phi) { return {std::cos(phi), std::sin(phi)}; }

// The angle of a channel's own positive sequence, turned by its rotation.
// The step forms it beside the output phasor, so that the arctangents
// overlap.
inline double channel_angle(const Complex& rotation, const Complex* phasors) {
  return phase_angle(turned_sequence(rotation, phasors));
}

// A channel's Frequency_Smoother at a step: `length_on_reset` periods after
// a reset, else the kept length, over its period T.
template <class R>
Smoothing frequency_smoothing(const FrequencyView<R::short_ring>& v, bool reset, double length_on_reset,
                              double T, std::int32_t write_index) {
  return smoothing<R>(reset ? length_on_reset : *v.prev_length, T, write_index);
}

// One channel's inputs of a step and where its kept values go.
template <std::int32_t Length>
struct FrequencyChannel {
  const FrequencyView<Length>* view;
  double theta;  // channel_angle of its own phasors
  const Smoothing* smoothing;
  FrequencySignals* out;
};

// The frequency estimation of both channels, each step taken for both before
// the next, so that their chains overlap; each channel's arithmetic is the
// same as when it runs alone.
template <class R>
void frequency_estimation(const FrequencyChannel<R::short_ring> (&channels)[2], Frequency (&f)[2]) {
  bool q[2];
  for (int ch = 0; ch < 2; ++ch) q[ch] = square_wave<R>(*channels[ch].view->smoother.counter);
  for (int ch = 0; ch < 2; ++ch) {
    const FrequencyChannel<R::short_ring>& c = channels[ch];
    f[ch].step = step_frequency<R>(c.theta, *c.view->prev_angle);
    f[ch].length = c.smoothing->length;
    const Span& span = c.smoothing->span;
    PingpongRead sums;
    pingpong_sums(c.view->smoother, q[ch], f[ch].step, span, c.out->smoother, sums);
    f[ch].smoothed = smoother_output(f[ch].length, sums, span, f[ch].step);
    c.out->angle = c.theta;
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
