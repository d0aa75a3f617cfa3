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

struct UnwrapperView {
  double* prev_input;
  double* prev_output;
};

inline UnwrapperView bind(const WorkBinder& w, const UnwrapperVectors& v) {
  return {w.real(v.prev_input), w.real(v.prev_output)};
}

inline double angle_unwrapper(const UnwrapperView& v, double angle, bool reset, UnwrapperSignals& out) {
  const double u = reset ? angle : wrap_angle(angle - *v.prev_input) + *v.prev_output;
  out.input = angle;
  out.output = u;
  return u;
}

inline void store(const UnwrapperView& v, const UnwrapperSignals& s) {
  *v.prev_input = s.input;
  *v.prev_output = s.output;
}

struct PolarFilterVectors {
  PeriodAverageVectors magnitude1;  // on the medium rings
  PeriodAverageVectors magnitude2;  // on the long rings
  UnwrapperVectors unwrap1;
  PeriodAverageVectors angle1;
  UnwrapperVectors unwrap2;
  PeriodAverageVectors angle2;
};

struct PolarFilterView {
  PeriodAverageView magnitude1;
  PeriodAverageView magnitude2;
  UnwrapperView unwrap1;
  PeriodAverageView angle1;
  UnwrapperView unwrap2;
  PeriodAverageView angle2;
};

inline PolarFilterView bind(const WorkBinder& w, const PolarFilterVectors& v) {
  return {bind(w, v.magnitude1), bind(w, v.magnitude2), bind(w, v.unwrap1),
          bind(w, v.angle1),     bind(w, v.unwrap2),    bind(w, v.angle2)};
}

// The rings and write indices to 0, in vector order.
inline void clear(const PolarFilterView& v) {
  clear(v.magnitude1);
  clear(v.magnitude2);
  clear(v.angle1);
  clear(v.angle2);
}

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
inline Complex polar_filter(const PolarFilterView& v, double s, double c, bool reset, const PolarSpans& spans,
                            PolarFilterSignals& out) {
  const double m = std::sqrt((s * s) + (c * c));
  const double m3 = period_average(v.magnitude1, m, reset, spans.first, out.magnitude1);
  const double m4 = period_average(v.magnitude2, m3, reset, spans.second, out.magnitude2);
  const double a = guarded_atan2(c, s);
  const double u = angle_unwrapper(v.unwrap1, a, reset, out.unwrap1);
  const double y3 = period_average(v.angle1, u, reset, spans.first, out.angle1);
  const double A3 = reduce_angle(y3);
  const double u2 = angle_unwrapper(v.unwrap2, A3, reset, out.unwrap2);
  const double y4 = period_average(v.angle2, u2, reset, spans.second, out.angle2);
  const double A4 = reduce_angle(y4);
  return {m4 * std::cos(A4), m4 * std::sin(A4)};
}

inline void store(const PolarFilterView& v, const PolarFilterSignals& s) {
  store(v.magnitude1, s.magnitude1);
  store(v.magnitude2, s.magnitude2);
  store(v.unwrap1, s.unwrap1);
  store(v.angle1, s.angle1);
  store(v.unwrap2, s.unwrap2);
  store(v.angle2, s.angle2);
}

}  // namespace tovlex::mclass
