// Period_Average: the exact mean of a signal over a span of a possibly
// fractional number of samples, by a running trapezoid sum, two
// Ring_Buffers and a weighted correction on the two oldest samples.
#pragma once

#include <cstdint>

#include "p_class/helpers.h"
#include "p_class/work_vectors.h"

namespace tovlex {

// Quantities of one span t, shared by every instance with that span and bound.
struct Span {
  double N;        // samples in the span, Fsamp*t
  std::int32_t L;  // whole delay, clamped to [2, Lmax]
  double delta;    // L - N
  double w1;       // weight of x[n-L]: 2*delta - delta^2
  double w2;       // weight of x[n-L+1]: delta^2
  double norm;     // (1/t)*(0.5/Fsamp)
  RingTaps taps;   // in the rings of the span's length, at this step's write index
};

template <class R, std::int32_t Length>
Span prepare_span(double t, std::int32_t delay_max, std::int32_t write_index) {
  Span s;
  s.N = R::rate * t;
  s.L = clamp_int(ceil_cast(s.N), 2, delay_max);
  s.delta = static_cast<double>(s.L) - s.N;
  s.w2 = s.delta * s.delta;
  s.w1 = 2.0 * s.delta - s.w2;
  // (1/t)*(0.5/Fsamp), not 0.5/(Fsamp*t): the bits of the mean depend on it.
  s.norm = (1.0 / t) * R::half_sample;
  s.taps = ring_taps<Length>(write_index, s.L);
  return s;
}

// Mean over the span from twice the trapezoid area D of the last L intervals
// and the two oldest samples x[n-L], x[n-L+1].
inline double span_mean(double D, double oldest, double next, const Span& s) {
  return (D - (oldest * s.w1 + next * s.w2)) * s.norm;
}

// An instance's vectors by index: two Delay_States and two Ring_Buffers.
struct PeriodAverageVectors {
  int prev_input;
  int prev_sum;
  RingRef sum_ring;
  RingRef input_ring;
};

// The same, bound; both rings hold Length doubles.
template <std::int32_t Length>
struct PeriodAverageView {
  double* prev_input;
  double* prev_sum;
  Ring<Length> sum_ring;
  Ring<Length> input_ring;
};

template <std::int32_t Length>
PeriodAverageView<Length> bind(const WorkBinder& w, const PeriodAverageVectors& v) {
  return {w.real(v.prev_input), w.real(v.prev_sum), w.ring<Length>(v.sum_ring), w.ring<Length>(v.input_ring)};
}

// The rings and write indices to 0, in vector order.
template <std::int32_t Length>
void clear(const PeriodAverageView<Length>& v) {
  v.sum_ring.clear();
  v.input_ring.clear();
}

// This step's values that mdlUpdate keeps.
struct PeriodAverageSignals {
  double input;
  double sum;
};

// One step of one instance; the reset restarts the running sum.
template <std::int32_t Length>
double period_average(const PeriodAverageView<Length>& v, double x, bool reset, const Span& span,
                      PeriodAverageSignals& out) {
  const double sum = reset ? 0.0 : (x + *v.prev_input) + *v.prev_sum;
  const double old_sum = v.sum_ring.write_read(sum, span.taps);
  double next;
  const double oldest = v.input_ring.write_read(x, span.taps, next);
  out.input = x;
  out.sum = sum;
  return span_mean(sum - old_sum, oldest, next, span);
}

template <std::int32_t Length>
void store(const PeriodAverageView<Length>& v, const PeriodAverageSignals& s) {
  *v.prev_input = s.input;
  *v.prev_sum = s.sum;
}

}  // namespace tovlex
