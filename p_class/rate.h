// Values that follow from a build's sampling rate; one formula each.
#pragma once

#include <cstdint>

#include "p_class/helpers.h"

namespace tovlex {

template <int Fsamp>
struct Rate {
  static constexpr double rate = Fsamp;
  static constexpr double sample_time = 1.0 / Fsamp;
  static constexpr double two_samples = 2.0 / Fsamp;
  static constexpr double half_sample = 0.5 / Fsamp;
  static constexpr double phase_step_per_hz = kTwoPi / Fsamp;
  static constexpr double hz_per_radian = 1.0 / (kTwoPi / Fsamp);
  static constexpr double retune_step = 10.0 / Fsamp;

  // Ring_Buffer lengths and delay bounds.
  static constexpr std::int32_t short_ring = Fsamp / 40 + 2;         // 0.025*Fsamp + 2
  static constexpr std::int32_t short_delay_max = short_ring - 1;    // 0.025*Fsamp + 1
  static constexpr std::int32_t medium_ring = 3 * Fsamp / 10 + 3;    // 0.3*Fsamp + 3
  static constexpr std::int32_t medium_delay_max = medium_ring - 1;  // 0.3*Fsamp + 2
  static constexpr std::int32_t long_ring = 11 * Fsamp / 20 + 2;     // 0.55*Fsamp + 2
  static constexpr std::int32_t long_delay_max = 2 * Fsamp / 5 + 1;  // 0.4*Fsamp + 1

  // Pulse_Counter square wave: on for the first on_time of every period.
  static constexpr std::int32_t pulse_on_time = Fsamp / 40 + 10;  // 0.025*Fsamp + 10
  static constexpr std::int32_t pulse_period = Fsamp / 20 + 20;   // 0.05*Fsamp + 20
};

}  // namespace tovlex
