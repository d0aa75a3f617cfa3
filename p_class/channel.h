// Channel_Handover, Channel_Tuning and the Time_Tag: which Filter_Channel
// feeds the outputs, and each channel's window, tuning, period and delay.
#pragma once

#include "p_class/helpers.h"
#include "p_class/work_vectors.h"

namespace tovlex {

struct HandoverVectors {
  int active;              // previous active flag (true: A)
  int active_for_reset_a;  // second copy, for the reset of A
  int inactive_for_reset_b;
  int settled_a;
  int not_settled_a;  // not settled A, one step older
  int settled_b;
  int not_settled_b;
};

struct Handover {
  bool active;  // true while channel A is the active channel
  bool reset_a;
  bool reset_b;
};

// A J-K flip-flop on the rising edges of the two settled flags.
inline Handover channel_handover(const Work& w, const HandoverVectors& v) {
  const bool ready_a = w.is_set(v.settled_a) && w.is_set(v.not_settled_a);
  const bool ready_b = w.is_set(v.settled_b) && w.is_set(v.not_settled_b);
  const bool previous = w.is_set(v.active);
  bool active = previous;
  if (ready_a && ready_b) {
    active = !previous;
  } else if (ready_a) {
    active = true;
  } else if (ready_b) {
    active = false;
  }
  return {active, !active && w.is_set(v.active_for_reset_a), active && w.is_set(v.inactive_for_reset_b)};
}

// The three edge flags, stored for the next steps' hand-over.
struct EdgeSignals {
  boolean_T not_settled_a;
  boolean_T not_settled_b;
  boolean_T inactive;
};

inline EdgeSignals edge_flags(const Work& w, const HandoverVectors& v, bool active) {
  return {static_cast<boolean_T>(!w.is_set(v.settled_a)), static_cast<boolean_T>(!w.is_set(v.settled_b)),
          static_cast<boolean_T>(!active)};
}

struct TuningVectors {
  int window;  // window cycles
  int tuned;   // tuned frequency, Hz
};

struct Tuning {
  double w;  // window cycles
  double f;  // tuned frequency, Hz
  double m;  // tuned frequency raised to 40 Hz
  double T;  // period, s
  double d;  // half-window delay, s
  double t;  // the channel's own time tag, s
};

template <class R>
Tuning channel_tuning(const Work& w, const TuningVectors& v, bool reset, double window_on_reset,
                      double retune_frequency, double time_in) {
  Tuning c;
  c.w = reset ? window_on_reset : w.real(v.window);
  c.f = reset ? retune_frequency : w.real(v.tuned);
  c.m = at_least(c.f, 40.0);
  c.T = clamp(1.0 / c.m, R::two_samples, 0.025);
  c.d = (c.w * c.T) * 0.5;
  c.t = time_in - c.d;
  return c;
}

inline void store(const Work& w, const TuningVectors& v, const Tuning& c) {
  w.real(v.window) = c.w;
  w.real(v.tuned) = c.f;
}

}  // namespace tovlex
