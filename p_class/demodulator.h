// Demodulator and Triangle_Filters: each phase times the sine and the cosine
// of the channel's oscillator, each product through two one-period averages.
#pragma once

#include <cmath>

#include "p_class/channel.h"
#include "p_class/period_average.h"

namespace tovlex {

struct Demodulator {
  double s;     // sin(theta)
  double c;     // cos(theta)
  double gain;  // exactly 2.0 for tuned frequencies of 40 Hz or more
};

// Slope of the gain below 40 Hz, per hertz of tuning under the band.
inline constexpr double kBelowBandGainSlope = 0.025;

inline Demodulator demodulator(double theta, const Tuning& channel) {
  return {std::sin(theta), std::cos(theta), ((channel.f - channel.m) * kBelowBandGainSlope) + 2.0};
}

inline double sine_product(const Demodulator& d, double x) { return (x * d.s) * d.gain; }
inline double cosine_product(const Demodulator& d, double x) { return (x * d.c) * d.gain; }

struct TriangleChainVectors {
  PeriodAverageVectors stage1;
  PeriodAverageVectors stage2;
};

// A chain's four Delay_States and four Ring_Buffers, each run consecutive:
// stage 1 input and sum, stage 2 input and sum.
constexpr TriangleChainVectors chain_vectors(int first_state, int first_ring, int index_offset) {
  const auto ring = [index_offset](int n) { return RingRef{n, n + index_offset}; };
  const int d = first_state;
  const int r = first_ring;
  return {{d, d + 1, ring(r), ring(r + 1)}, {d + 2, d + 3, ring(r + 2), ring(r + 3)}};
}

template <std::int32_t Length>
struct TriangleChainView {
  PeriodAverageView<Length> stage1;
  PeriodAverageView<Length> stage2;
};

template <std::int32_t Length>
TriangleChainView<Length> bind(const WorkBinder& w, const TriangleChainVectors& v) {
  return {bind<Length>(w, v.stage1), bind<Length>(w, v.stage2)};
}

template <std::int32_t Length>
void clear(const TriangleChainView<Length>& v) {
  clear(v.stage1);
  clear(v.stage2);
}

struct TriangleChainSignals {
  PeriodAverageSignals stage1;
  PeriodAverageSignals stage2;
};

// Two Period_Average stages in cascade over one period.
template <std::int32_t Length>
double triangle_filter(const TriangleChainView<Length>& v, double product, bool reset, const Span& span,
                       TriangleChainSignals& out) {
  const double y1 = period_average(v.stage1, product, reset, span, out.stage1);
  return period_average(v.stage2, y1, reset, span, out.stage2);
}

template <std::int32_t Length>
void store(const TriangleChainView<Length>& v, const TriangleChainSignals& s) {
  store(v.stage1, s.stage1);
  store(v.stage2, s.stage2);
}

}  // namespace tovlex
