// Settle_Timer: time since a channel's last reset, and its settled flag.
#pragma once

namespace tovlex {

struct Settle {
  double timer;  // s, a sum of sample times
  bool settled;
};

template <class R>
Settle settle_timer(bool reset, double previous_timer, double settle_length, double T) {
  const double timer = reset ? 0.0 : previous_timer + R::sample_time;
  return {timer, timer > (settle_length + 0.5) * T};
}

}  // namespace tovlex
