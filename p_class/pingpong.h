// Pulse_Counter square wave and Pingpong_Sum: two running trapezoid sums of
// one signal, restarted in turn on the falling and on the rising edge of the
// wave; the one that has run longer gives the smoother's mean.
#pragma once

#include <cstdint>

#include "p_class/domain.h"
#include "p_class/period_average.h"

namespace tovlex {

// The wave as the count stood at the start of the step; then the count advances.
template <class R>
bool square_wave(std::int32_t& c) {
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

template <std::int32_t Length>
struct PingpongView {
  std::int32_t* counter;
  boolean_T* prev_q;
  boolean_T* prev_not_q;
  double* prev_input_fall;
  double* prev_fall_sum;
  double* prev_input_rise;
  double* prev_rise_sum;
  Ring<Length> fall_ring;
  Ring<Length> rise_ring;
  Ring<Length> input_ring;
};

template <std::int32_t Length>
PingpongView<Length> bind(const WorkBinder& w, const PingpongVectors& v) {
  return {w.integer(v.counter),        w.flag(v.prev_q),
          w.flag(v.prev_not_q),        w.real(v.prev_input_fall),
          w.real(v.prev_fall_sum),     w.real(v.prev_input_rise),
          w.real(v.prev_rise_sum),     w.ring<Length>(v.fall_ring),
          w.ring<Length>(v.rise_ring), w.ring<Length>(v.input_ring)};
}

template <std::int32_t Length>
void clear(const PingpongView<Length>& v) {
  v.fall_ring.clear();
  v.rise_ring.clear();
  v.input_ring.clear();
}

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

template <std::int32_t Length>
void pingpong_sums(const PingpongView<Length>& v, bool q, double x, const Span& span, PingpongSignals& out,
                   PingpongRead& read) {
  const bool fell = !q && *v.prev_q != 0;
  const double fall = fell ? 0.0 : (x + *v.prev_input_fall) + *v.prev_fall_sum;
  const double old_fall = v.fall_ring.write_read(fall, span.taps);
  const bool rose = q && *v.prev_not_q != 0;
  const double rise = rose ? 0.0 : (x + *v.prev_input_rise) + *v.prev_rise_sum;
  const double old_rise = v.rise_ring.write_read(rise, span.taps);
  read.oldest = v.input_ring.write_read(x, span.taps, read.next);
  read.area = q ? fall - old_fall : rise - old_rise;
  out.input = x;
  out.fall_sum = fall;
  out.rise_sum = rise;
  out.q = static_cast<boolean_T>(q);
  out.not_q = static_cast<boolean_T>(!q);
}

// The smoothed value: the mean over the span when the length is positive,
// else the input itself; held to [40, 70] Hz.
inline double smoother_output(double length, const PingpongRead& r, const Span& span, double input) {
  const double y = length > 0.0 ? span_mean(r.area, r.oldest, r.next, span) : input;
  return clamp(y, kMinFrequency, kMaxFrequency);
}

// A smoother's length in periods and its span at a step. Both follow from
// the step's tuning and kept lengths, not from its measurements, so that a
// step can form them before the measurements are ready.
struct Smoothing {
  double length;
  Span span;
};

// A smoother of `length` periods of T.
template <class R>
Smoothing smoothing(double length, double T, std::int32_t write_index) {
  const double t = clamp(length * T, R::two_samples, kLongestPeriod);
  return {length, prepare_span<R, R::short_ring>(t, R::short_delay_max, write_index)};
}

template <std::int32_t Length>
void store(const PingpongView<Length>& v, const PingpongSignals& s) {
  *v.prev_input_fall = s.input;
  *v.prev_fall_sum = s.fall_sum;
  *v.prev_input_rise = s.input;
  *v.prev_rise_sum = s.rise_sum;
  *v.prev_q = s.q;
  *v.prev_not_q = s.not_q;
}

}  // namespace tovlex
