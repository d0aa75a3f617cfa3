// Pulse_Counter square wave and Pingpong_Sum: two running trapezoid sums of
// one signal, restarted in turn on the falling and on the rising edge of the
// wave; the one that has run longer gives the smoother's mean.
#pragma once

#include <cstdint>

#include "p_class/period_average.h"

namespace tovlex {

// The wave as the count stood at the start of the step; then the count advances.
template <class R>
bool square_wave(const Work& w, int counter) {
  std::int32_t& c = w.integer(counter);
  const double wave = (0 <= c && c < R::pulse_on_time) ? 1.0 : 0.0;
  c = c < R::pulse_period - 1 ? c + 1 : 0;
  return wave > 0.5;
}

struct PingpongVectors {
  int counter;
  int prev_q;
  int prev_not_q;
  int prev_input_fall;
  int prev_fall_sum;
  int prev_input_rise;
  int prev_rise_sum;
  RingRef fall_ring;
  RingRef rise_ring;
  RingRef input_ring;
};

struct PingpongSignals {
  double input;
  double fall_sum;
  double rise_sum;
  boolean_T q;
  boolean_T not_q;
};

// What the smoother's mean needs of this step.
struct PingpongRead {
  double area;    // the longer-running sum minus its value L steps ago
  double oldest;  // input L steps ago
  double next;    // input L - 1 steps ago
};

template <class R>
PingpongRead pingpong_sums(const Work& w, const PingpongVectors& v, bool q, double x, const Span& span,
                           PingpongSignals& out) {
  const bool fell = !q && w.is_set(v.prev_q);
  const double fall = fell ? 0.0 : (x + w.real(v.prev_input_fall)) + w.real(v.prev_fall_sum);
  const double old_fall = w.ring(v.fall_ring, R::short_ring).write_read(fall, span.L);
  const bool rose = q && w.is_set(v.prev_not_q);
  const double rise = rose ? 0.0 : (x + w.real(v.prev_input_rise)) + w.real(v.prev_rise_sum);
  const double old_rise = w.ring(v.rise_ring, R::short_ring).write_read(rise, span.L);
  double next = 0.0;
  const double oldest = w.ring(v.input_ring, R::short_ring).write_read(x, span.L, &next);
  out = {x, fall, rise, static_cast<boolean_T>(q), static_cast<boolean_T>(!q)};
  return {q ? fall - old_fall : rise - old_rise, oldest, next};
}

// The smoothed value: the mean over the span when the length is positive,
// else the input itself; held to [40, 70] Hz.
inline double smoother_output(double length, const PingpongRead& r, const Span& span, double input) {
  const double y = length > 0.0 ? span_mean(r.area, r.oldest, r.next, span) : input;
  return clamp(y, 40.0, 70.0);
}

// Span of a smoother of `length` periods of T.
template <class R>
Span smoother_span(double length, double T) {
  return prepare_span<R>(clamp(length * T, R::two_samples, 0.025), R::short_delay_max);
}

inline void store(const Work& w, const PingpongVectors& v, const PingpongSignals& s) {
  w.real(v.prev_input_fall) = s.input;
  w.real(v.prev_fall_sum) = s.fall_sum;
  w.real(v.prev_input_rise) = s.input;
  w.real(v.prev_rise_sum) = s.rise_sum;
  w.flag(v.prev_q) = s.q;
  w.flag(v.prev_not_q) = s.not_q;
}

}  // namespace tovlex
