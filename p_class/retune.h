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

// One channel's smoother state of a step; its output is formed for the
// active channel only.
struct RetuneStep {
  double effective_length;  // by how much the retune length exceeds the smoothing length
  Span span;
  PingpongRead sums;
  double input;
};

template <class R>
void retune_smoother(const RetuneView<R::short_ring>& v, double smoothed, double smoothing_length, bool reset,
                     double T, RetuneSignals& out, RetuneStep& s) {
  const bool q = square_wave<R>(*v.smoother.counter);
  const double length = reset ? 1.0 : *v.prev_length;
  s.effective_length = at_least(length - smoothing_length, 0.0);
  s.span = smoother_span<R>(s.effective_length, T);
  s.input = smoothed;
  out.length = length;
  pingpong_sums(v.smoother, q, smoothed, s.span, out.smoother, s.sums);
}

inline double retune_output(const RetuneStep& s) {
  return smoother_output(s.effective_length, s.sums, s.span, s.input);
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
