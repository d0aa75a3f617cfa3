// Channel_Handover, Channel_Tuning and the Time_Tag: which Filter_Channel
// feeds the outputs, and each channel's window, tuning, period and delay.
#pragma once

#include "p_class/domain.h"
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

struct HandoverView {
  boolean_T* active;
  boolean_T* active_for_reset_a;
  boolean_T* inactive_for_reset_b;
  boolean_T* settled_a;
  boolean_T* not_settled_a;
  boolean_T* settled_b;
  boolean_T* not_settled_b;
};

inline HandoverView bind(const WorkBinder& w, const HandoverVectors& v) {
  return {w.flag(v.active),       w.flag(v.active_for_reset_a), w.flag(v.inactive_for_reset_b),
          w.flag(v.settled_a),    w.flag(v.not_settled_a),      w.flag(v.settled_b),
          w.flag(v.not_settled_b)};
}

struct Handover {
  bool active;  // true while channel A is the active channel
  bool reset_a;
  bool reset_b;
};

// A J-K flip-flop on the rising edges of the two settled flags.
inline Handover channel_handover(const HandoverView& v) {
  const bool ready_a = *v.settled_a != 0 && *v.not_settled_a != 0;
  const bool ready_b = *v.settled_b != 0 && *v.not_settled_b != 0;
  const bool previous = *v.active != 0;
  bool active = previous;
  if (ready_a && ready_b) {
    active = !previous;
  } else if (ready_a) {
    active = true;
  } else if (ready_b) {
    active = false;
  }
  return {active, !active && *v.active_for_reset_a != 0, active && *v.inactive_for_reset_b != 0};
}

// The three edge flags, stored for the next steps' hand-over.
struct EdgeSignals {
  boolean_T not_settled_a;
  boolean_T not_settled_b;
  boolean_T inactive;
};

inline EdgeSignals edge_flags(const HandoverView& v, bool active) {
  return {static_cast<boolean_T>(*v.settled_a == 0), static_cast<boolean_T>(*v.settled_b == 0),
          static_cast<boolean_T>(!active)};
}

struct TuningVectors {
  int window;  // window cycles
  int tuned;   // tuned frequency, Hz
};

struct TuningView {
  double* window;
  double* tuned;
};

inline TuningView bind(const WorkBinder& w, const TuningVectors& v) {
  return {w.real(v.window), w.real(v.tuned)};
}

struct Tuning {
  double w;  // window cycles
  double f;  // tuned frequency, Hz
  double m;  // tuned frequency raised to 40 Hz
  double T;  // period, s
  double d;  // half-window delay, s
  double t;  // the channel's own time tag, s
};

template <class R>
void channel_tuning(const TuningView& v, bool reset, double window_on_reset, double retune_frequency,
                    double time_in, Tuning& c) {
  c.w = reset ? window_on_reset : *v.window;
  c.f = reset ? retune_frequency : *v.tuned;
  c.m = at_least(c.f, kMinFrequency);
  c.T = clamp(1.0 / c.m, R::two_samples, kLongestPeriod);
  c.d = (c.w * c.T) * 0.5;
  c.t = time_in - c.d;
}

inline void store(const TuningView& v, const Tuning& c) {
  *v.window = c.w;
  *v.tuned = c.f;
}

}  // namespace tovlex
