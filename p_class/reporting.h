// Exact_Fs_Sampling: the Time_Tag on the 20 ms reporting grid, the strobe,
// and the Report_Values interpolated to each reporting instant.
#pragma once

#include <cstdint>

#include "p_class/domain.h"
#include "p_class/helpers.h"
#include "p_class/work_vectors.h"

namespace tovlex {

struct GridVectors {
  int prev_offset_for_fraction;
  int prev_offset_for_strobe;
  int prev_time_tag_for_strobe;
};

struct GridView {
  double* prev_offset_for_fraction;
  double* prev_offset_for_strobe;
  double* prev_time_tag_for_strobe;
};

inline GridView bind(const WorkBinder& w, const GridVectors& v) {
  return {w.real(v.prev_offset_for_fraction), w.real(v.prev_offset_for_strobe),
          w.real(v.prev_time_tag_for_strobe)};
}

struct Grid {
  double offset;    // Time_Tag minus the nearest grid instant, s
  double fraction;  // part of the step after the instant (used on a strobe)
  bool strobe;
};

// `Mod`: the signed offset of t from the nearest multiple of 0.02 s.
inline double grid_offset(double t) {
  const double u = t + kHalfReportInterval;
  // The sum formed anew for the quotient, as the model forms it.
  const double q = clamp((t + kHalfReportInterval) / kReportInterval, -2e9, 2e9);
  const std::int32_t k = floor_cast(q);
  double r = u - static_cast<double>(k) * kReportInterval;
  if (0.0 > r) {
    r = r + kReportInterval;
  } else if (r > kReportInterval) {
    r = r - kReportInterval;
  }
  return r - kHalfReportInterval;
}

inline void exact_fs_sampling(const GridView& v, double time_tag, Grid& g) {
  g.offset = grid_offset(time_tag);
  g.fraction = g.offset / at_least(g.offset - *v.prev_offset_for_fraction, 1e-9);
  const double dt = time_tag - *v.prev_time_tag_for_strobe;
  g.strobe = g.offset >= 0.0 && 0.0 > *v.prev_offset_for_strobe && dt > 0.0 && kLongestStrobeStep > dt;
}

inline void store(const GridView& v, double offset, double time_tag) {
  *v.prev_offset_for_fraction = offset;
  *v.prev_offset_for_strobe = offset;
  *v.prev_time_tag_for_strobe = time_tag;
}

// A per-sample value's previous step and its Report_Value.
struct ReportVectors {
  int prev_value;
  int report;
};

struct ReportView {
  double* prev_value;
  double* report;
};

inline ReportView bind(const WorkBinder& w, const ReportVectors& v) {
  return {w.real(v.prev_value), w.real(v.report)};
}

struct ReportSignals {
  double value;
  double report;
};

inline void report_value(const ReportView& v, double x, const Grid& g, ReportSignals& s) {
  s.value = x;
  s.report = g.strobe ? (1.0 - g.fraction) * x + *v.prev_value * g.fraction : *v.report;
}

// The phase angle interpolates the wrapped difference across the +-pi seam.
inline void report_angle(const ReportView& v, double phi, const Grid& g, ReportSignals& s) {
  s.value = phi;
  s.report = g.strobe ? wrap_angle(wrap_angle(*v.prev_value - phi) * g.fraction + phi) : *v.report;
}

inline void store(const ReportView& v, const ReportSignals& s) {
  *v.prev_value = s.value;
  *v.report = s.report;
}

}  // namespace tovlex
