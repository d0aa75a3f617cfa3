// Polar_Filter: a phase's Triangle_Filter phasor smoothed as magnitude and
// unwrapped angle, each through two further two-period averages.
#pragma once

#include <cmath>
#include <cstddef>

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

// The first stages on rings of Medium doubles, the second on rings of Long.
template <std::int32_t Medium, std::int32_t Long>
struct PolarFilterView {
  PeriodAverageView<Medium> magnitude1;
  PeriodAverageView<Long> magnitude2;
  UnwrapperView unwrap1;
  PeriodAverageView<Medium> angle1;
  UnwrapperView unwrap2;
  PeriodAverageView<Long> angle2;
};

template <std::int32_t Medium, std::int32_t Long>
PolarFilterView<Medium, Long> bind(const WorkBinder& w, const PolarFilterVectors& v) {
  return {bind<Medium>(w, v.magnitude1), bind<Long>(w, v.magnitude2), bind(w, v.unwrap1),
          bind<Medium>(w, v.angle1),     bind(w, v.unwrap2),          bind<Long>(w, v.angle2)};
}

// The rings and write indices to 0, in vector order.
template <std::int32_t Medium, std::int32_t Long>
void clear(const PolarFilterView<Medium, Long>& v) {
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
PolarSpans polar_spans(double T, std::int32_t medium_index, std::int32_t long_index) {
  const double t = T * 2.0;
  return {prepare_span<R, R::medium_ring>(t, R::medium_delay_max, medium_index),
          prepare_span<R, R::long_ring>(t, R::long_delay_max, long_index)};
}

// A unit's inputs of a step and where its kept values go.
template <std::int32_t Medium, std::int32_t Long>
struct PolarUnit {
  const PolarFilterView<Medium, Long>* view;
  double s;  // the phase's sine chain result
  double c;  // the phase's cosine chain result
  bool reset;
  const PolarSpans* spans;
  PolarFilterSignals* out;
};

// Steps N units at once: each step of a unit is taken for every unit before
// the next, so that the units' independent chains (square root, arctangent,
// averages, reductions, sine and cosine) overlap. Each unit's arithmetic is
// the same as when it runs alone.
template <std::int32_t Medium, std::int32_t Long, std::size_t N>
void polar_filters(const PolarUnit<Medium, Long> (&units)[N], Complex (&phasor)[N]) {
  double m4[N], a[N], A[N];
  for (std::size_t i = 0; i < N; ++i) {
    const PolarUnit<Medium, Long>& u = units[i];
    const double m = std::sqrt((u.s * u.s) + (u.c * u.c));
    const double m3 = period_average(u.view->magnitude1, m, u.reset, u.spans->first, u.out->magnitude1);
    m4[i] = period_average(u.view->magnitude2, m3, u.reset, u.spans->second, u.out->magnitude2);
  }
  for (std::size_t i = 0; i < N; ++i) a[i] = guarded_atan2(units[i].c, units[i].s);
  for (std::size_t i = 0; i < N; ++i) {
    const PolarUnit<Medium, Long>& u = units[i];
    const double unwrapped = angle_unwrapper(u.view->unwrap1, a[i], u.reset, u.out->unwrap1);
    A[i] = reduce_angle(period_average(u.view->angle1, unwrapped, u.reset, u.spans->first, u.out->angle1));
  }
  for (std::size_t i = 0; i < N; ++i) {
    const PolarUnit<Medium, Long>& u = units[i];
    const double unwrapped = angle_unwrapper(u.view->unwrap2, A[i], u.reset, u.out->unwrap2);
    A[i] = reduce_angle(period_average(u.view->angle2, unwrapped, u.reset, u.spans->second, u.out->angle2));
  }
  for (std::size_t i = 0; i < N; ++i) phasor[i] = {m4[i] * std::cos(A[i]), m4[i] * std::sin(A[i])};
}

// One unit on its phase's sine and cosine chain results s and c.
template <std::int32_t Medium, std::int32_t Long>
Complex polar_filter(const PolarFilterView<Medium, Long>& v, double s, double c, bool reset,
                     const PolarSpans& spans, PolarFilterSignals& out) {
  Complex phasor[1];
  polar_filters({PolarUnit<Medium, Long>{&v, s, c, reset, &spans, &out}}, phasor);
  return phasor[0];
}

template <std::int32_t Medium, std::int32_t Long>
void store(const PolarFilterView<Medium, Long>& v, const PolarFilterSignals& s) {
  store(v.magnitude1, s.magnitude1);
  store(v.magnitude2, s.magnitude2);
  store(v.unwrap1, s.unwrap1);
  store(v.angle1, s.angle1);
  store(v.unwrap2, s.unwrap2);
  store(v.angle2, s.angle2);
}

}  // namespace tovlex::mclass
