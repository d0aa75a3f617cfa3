// Polar_Filter: a phase's Triangle_Filter phasor smoothed as magnitude and
// unwrapped angle, each through two further two-period averages.
#pragma once

#include <cmath>

#include "p_class/period_average.h"

namespace tovlex::mclass {

// Makes an angle continuous across the +-pi seam.
struct UnwrapperVectors {
  int prev_input;
  int prev_output;
};

struct UnwrapperSignals {
  double input;
  double output;
};

inline double angle_unwrapper(const Work& w, const UnwrapperVectors& v, double angle, bool reset,
                              UnwrapperSignals& out) {
  const double u = reset ? angle : wrap_angle(angle - w.real(v.prev_input)) + w.real(v.prev_output);
  out = {angle, u};
  return u;
}

inline void store(const Work& w, const UnwrapperVectors& v, const UnwrapperSignals& s) {
  w.real(v.prev_input) = s.input;
  w.real(v.prev_output) = s.output;
}

struct PolarFilterVectors {
  PeriodAverageVectors magnitude1;  // on the medium rings
  PeriodAverageVectors magnitude2;  // on the long rings
  UnwrapperVectors unwrap1;
  PeriodAverageVectors angle1;
  UnwrapperVectors unwrap2;
  PeriodAverageVectors angle2;
};

struct PolarFilterSignals {
  PeriodAverageSignals magnitude1;
  PeriodAverageSignals magnitude2;
  UnwrapperSignals unwrap1;
  PeriodAverageSignals angle1;
  UnwrapperSignals unwrap2;
  PeriodAverageSignals angle2;
};

// The two spans of a channel's units, both over two periods.
struct PolarSpans {
  Span first;
  Span second;
};

template <class R>
PolarSpans polar_spans(double T) {
  const double t = T * 2.0;
  return {prepare_span<R>(t, R::medium_delay_max), prepare_span<R>(t, R::long_delay_max)};
}

// One unit on its phase's sine and cosine chain results s and c.
template <class R>
Complex polar_filter(const Work& w, const PolarFilterVectors& v, double s, double c, bool reset,
                     const PolarSpans& spans, PolarFilterSignals& out) {
  const double m = std::sqrt((s * s) + (c * c));
  const double m3 = period_average(w, v.magnitude1, R::medium_ring, m, reset, spans.first, out.magnitude1);
  const double m4 = period_average(w, v.magnitude2, R::long_ring, m3, reset, spans.second, out.magnitude2);
  const double a = guarded_atan2(c, s);
  const double u = angle_unwrapper(w, v.unwrap1, a, reset, out.unwrap1);
  const double y3 = period_average(w, v.angle1, R::medium_ring, u, reset, spans.first, out.angle1);
  const double A3 = reduce_angle(y3);
  const double u2 = angle_unwrapper(w, v.unwrap2, A3, reset, out.unwrap2);
  const double y4 = period_average(w, v.angle2, R::long_ring, u2, reset, spans.second, out.angle2);
  const double A4 = reduce_angle(y4);
  return {m4 * std::cos(A4), m4 * std::sin(A4)};
}

inline void store(const Work& w, const PolarFilterVectors& v, const PolarFilterSignals& s) {
  store(w, v.magnitude1, s.magnitude1);
  store(w, v.magnitude2, s.magnitude2);
  store(w, v.unwrap1, s.unwrap1);
  store(w, v.angle1, s.angle1);
  store(w, v.unwrap2, s.unwrap2);
  store(w, v.angle2, s.angle2);
}

}  // namespace tovlex::mclass
