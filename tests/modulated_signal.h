// The demanding signal of the output comparisons: a frequency- and
// amplitude-modulated balanced set with a third harmonic and a small
// imbalance, correction coefficients that are not trivial, and report mode
// on from the last step of the first second.
#pragma once

#include <cmath>

#include "tests/block_fixture.h"

namespace tovlex::test {

class ModulatedSignal {
 public:
  static constexpr double kGainCoeffs[3] = {2e-5, -1.5e-3, 1.05};
  static constexpr double kPhaseCoeffs[3] = {-1e-5, 4e-4, 0.01};

  explicit ModulatedSignal(int fsamp) : fsamp_(fsamp) {}

  long steps() const { return 2L * fsamp_; }
  // The step from which report_mode is 1.
  bool report_mode_starts_at(long n) const { return n == fsamp_; }

  // Sample n; the samples are taken in order, from n = 1.
  Sample next(long n) {
    const double t = static_cast<double>(n - 1) / fsamp_;
    const double f = 50.0 + 0.8 * std::sin(kTwoPi * 0.7 * t);
    phase_ += kTwoPi * f / fsamp_;
    const double amp = 1.0 + 0.1 * std::sin(kTwoPi * 2.0 * t);
    const auto x = [&](double shift, double gain) {
      return gain * amp * (std::cos(phase_ + shift) + 0.05 * std::cos(3.0 * (phase_ + shift)));
    };
    return {t, x(0.0, 1.0), x(-kTwoPi / 3, 0.98), x(kTwoPi / 3, 1.01)};
  }

 private:
  int fsamp_;
  double phase_ = 0.0;
};

// Sets the signal's coefficients on a block that is set up.
inline void set_modulated_coefficients(host::BlockInstance& block) {
  const double* g = ModulatedSignal::kGainCoeffs;
  const double* p = ModulatedSignal::kPhaseCoeffs;
  block.setGainCoeffs(g[0], g[1], g[2]);
  block.setPhaseCoeffs(p[0], p[1], p[2]);
}

}  // namespace tovlex::test
