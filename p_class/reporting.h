// Exact_Fs_Sampling: the Time_Tag on the 20 ms reporting grid, the strobe,
// and the Report_Values interpolated to each reporting instant.
#pragma once

#include <cstdint>

#include "p_class/helpers.h"
#include "p_class/work_vectors.h"

namespace tovlex {

struct GridVectors {
  int prev_offset_for_fraction;
  int prev_offset_for_strobe;
  int prev_time_tag_for_strobe;
};

struct Grid {
  double offset;    // Time_Tag minus the nearest grid instant, s
  double fraction;  // part of the step after the instant (used on a strobe)
  bool strobe;
};

// `Mod`: the signed offset of t from the nearest multiple of 0.02 s.
inline double grid_offset(double t) {
  const double u = t + 0.01;
  const double q = clamp((t + 0.01) / 0.02, -2e9, 2e9);
  const std::int32_t k = floor_cast(q);
  double r = u - static_cast<double>(k) * 0.02;
  if (0.0 > r) {
    r = r + 0.02;
  } else if (r > 0.02) {
    r = r - 0.02;
  }
  return r - 0.01;
}

inline Grid exact_fs_sampling(const Work& w, const GridVectors& v, double time_tag) {
  Grid g;
  g.offset = grid_offset(time_tag);
  g.fraction = g.offset / at_least(g.offset - w.real(v.prev_offset_for_fraction), 1e-9);
  const double dt = time_tag - w.real(v.prev_time_tag_for_strobe);
  g.strobe = g.offset >= 0.0 && 0.0 > w.real(v.prev_offset_for_strobe) && dt > 0.0 && 0.005 > dt;
  return g;
}

inline void store(const Work& w, const GridVectors& v, double offset, double time_tag) {
  w.real(v.prev_offset_for_fraction) = offset;
  w.real(v.prev_offset_for_strobe) = offset;
  w.real(v.prev_time_tag_for_strobe) = time_tag;
}

// A per-sample value's previous step and its Report_Value.
struct ReportVectors {
  int prev_value;
  int report;
};

struct ReportSignals {
  double value;
  double report;
};

inline ReportSignals report_value(const Work& w, const ReportVectors& v, double x, const Grid& g) {
  if (!g.strobe) return {x, w.real(v.report)};
  return {x, (1.0 - g.fraction) * x + w.real(v.prev_value) * g.fraction};
}

// The phase angle interpolates the wrapped difference across the +-pi seam.
inline ReportSignals report_angle(const Work& w, const ReportVectors& v, double phi, const Grid& g) {
  if (!g.strobe) return {phi, w.real(v.report)};
  const double delta = wrap_angle(w.real(v.prev_value) - phi);
  return {phi, wrap_angle(delta * g.fraction + phi)};
}

inline void store(const Work& w, const ReportVectors& v, const ReportSignals& s) {
  w.real(v.prev_value) = s.value;
  w.real(v.report) = s.report;
}

}  // namespace tovlex
