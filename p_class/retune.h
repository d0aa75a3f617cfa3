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

struct RetuneSignals {
  double length;
  PingpongSignals smoother;  // its input is the channel's smoothed frequency
};

// One channel's smoother state of a step; its output is formed for the
// active channel only.
struct RetuneStep {
  double effective_length;  // by how much the retune length exceeds the smoothing length
  Span span;
  PingpongRead sums;
  double input;
};

template <class R>
RetuneStep retune_smoother(const Work& w, const RetuneVectors& v, double smoothed, double smoothing_length,
                           bool reset, double T, RetuneSignals& out) {
  const bool q = square_wave<R>(w, v.smoother.counter);
  const double length = reset ? 1.0 : w.real(v.prev_length);
  const double e = at_least(length - smoothing_length, 0.0);
  const Span span = smoother_span<R>(e, T);
  out.length = length;
  return {e, span, pingpong_sums<R>(w, v.smoother, q, smoothed, span, out.smoother), smoothed};
}

inline double retune_output(const RetuneStep& s) {
  return smoother_output(s.effective_length, s.sums, s.span, s.input);
}

inline void store(const Work& w, const RetuneVectors& v, const RetuneSignals& s) {
  w.real(v.prev_length) = s.length;
  store(w, v.smoother, s.smoother);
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
