// Retune_Smoother and Retune_Limiter of the P-class block: the frequency a
// channel takes at its next reset follows the active channel's smoothed
// frequency by at most 10 Hz per second.
#pragma once

#include <cmath>

#include "p_class/pingpong.h"

namespace tovlex {

struct RetuneVectors {
  int prev_length;
  PingpongVectors smoother;
};

template <std::int32_t Length>
struct RetuneView {
  double* prev_length;
  PingpongView<Length> smoother;
};

template <std::int32_t Length>
RetuneView<Length> bind(const WorkBinder& w, const RetuneVectors& v) {
  return {w.real(v.prev_length), bind<Length>(w, v.smoother)};
}

struct RetuneSignals {
  double length;
  PingpongSignals smoother;  // its input is the channel's smoothed frequency
};

// A channel's Retune_Smoother at a step: its retune length (1 period after
// a reset, else the kept length) and the smoothing over the part of it
// beyond the channel's smoothing length.
struct RetuneSmoothing {
  double length;
  Smoothing effective;
};

template <class R>
RetuneSmoothing retune_smoothing(const RetuneView<R::short_ring>& v, bool reset, double smoothing_length,
                                 double T, std::int32_t write_index) {
  const double length = reset ? 1.0 : *v.prev_length;
  return {length, smoothing<R>(at_least(length - smoothing_length, 0.0), T, write_index)};
}

// One channel's smoother state of a step; its output is formed for the
// active channel only.
struct RetuneStep {
  const Smoothing* smoothing;
  PingpongRead sums;
  double input;
};

template <class R>
void retune_smoother(const RetuneView<R::short_ring>& v, double smoothed, const RetuneSmoothing& r,
                     RetuneSignals& out, RetuneStep& s) {
  const bool q = square_wave<R>(*v.smoother.counter);
  s.smoothing = &r.effective;
  s.input = smoothed;
  out.length = r.length;
  pingpong_sums(v.smoother, q, smoothed, r.effective.span, out.smoother, s.sums);
}

inline double retune_output(const RetuneStep& s) {
  return smoother_output(s.smoothing->length, s.sums, s.smoothing->span, s.input);
}

template <std::int32_t Length>
void store(const RetuneView<Length>& v, const RetuneSignals& s) {
  *v.prev_length = s.length;
  store(v.smoother, s.smoother);
}

// Moves toward the target by at most 10/Fsamp Hz. A target that is not a
// number keeps the previous output, so one bad sample cannot leave the
// re-tuning frequency undefined for good.
template <class R>
double retune_limiter(double target, double previous) {
  if (std::isnan(target)) return previous;
  return clamp(target - previous, -R::retune_step, R::retune_step) + previous;
}

}  // namespace tovlex
