// The signal every step benchmark drives a block with: one second of a
// balanced 50 Hz set at the block's rate, replayed with a running time, and
// no correction (gain coefficients 0, 0, 1).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tests/block_paths.h"

namespace tovlex::bench {

class BenchSignal {
 public:
  explicit BenchSignal(int fsamp) : fsamp_(fsamp), phases_(static_cast<std::size_t>(fsamp)) {
    constexpr double kTwoPi = 6.283185307179586;
    for (std::size_t n = 0; n < phases_.size(); ++n) {
      const double x = kTwoPi * 50.0 * static_cast<double>(n) / fsamp;
      phases_[n] = {std::cos(x), std::cos(x - kTwoPi / 3), std::cos(x + kTwoPi / 3)};
    }
  }

  // The coefficients of every step: no correction.
  static void set_coefficients(host::BlockInstance& block) {
    block.setGainCoeffs(0.0, 0.0, 1.0);
    block.setPhaseCoeffs(0.0, 0.0, 0.0);
  }

  // Inputs of step n (from 0).
  void set_inputs(host::BlockInstance& block, long n) const {
    const auto& x = phases_[static_cast<std::size_t>(n % fsamp_)];
    block.setTimeIn(static_cast<double>(n) / fsamp_);
    block.setPhases(x[0], x[1], x[2]);
  }

 private:
  int fsamp_;
  std::vector<std::array<double, 3>> phases_;
};

}  // namespace tovlex::bench
