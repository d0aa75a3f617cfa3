// Pins the bits of every deliverable's outputs over a demanding signal, so
// that a change of grouping, operand order, constant or compiler flag that
// moves any output by one unit in the last place shows, in every build of
// the tests (the sanitizer build included).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "tests/block_fixture.h"

namespace tovlex::test {
namespace {

struct Golden {
  const char* name;
  int fsamp;
  std::uint64_t hash;
};

class Fnv1a {
 public:
  void add(double v) { add_bits(std::bit_cast<std::uint64_t>(v)); }
  void add_bits(std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (bits >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Two seconds of a frequency- and amplitude-modulated signal with a third
// harmonic and a small imbalance; correction coefficients that are not
// trivial; report mode on for the second second.
std::uint64_t output_hash(const std::string& name, int fsamp) {
  BlockRun run(name);
  run.set_up();
  run.block().setGainCoeffs(2e-5, -1.5e-3, 1.05);
  run.block().setPhaseCoeffs(-1e-5, 4e-4, 0.01);
  Fnv1a h;
  double phase = 0.0;
  for (long n = 1; n <= 2L * fsamp; ++n) {
    const double t = static_cast<double>(n - 1) / fsamp;
    const double f = 50.0 + 0.8 * std::sin(kTwoPi * 0.7 * t);
    phase += kTwoPi * f / fsamp;
    const double amp = 1.0 + 0.1 * std::sin(kTwoPi * 2.0 * t);
    const auto x = [&](double shift, double gain) {
      return gain * amp * (std::cos(phase + shift) + 0.05 * std::cos(3.0 * (phase + shift)));
    };
    if (n == fsamp) run.block().setReportMode(1);
    const StepOutputs o = run.step({t, x(0.0, 1.0), x(-kTwoPi / 3, 0.98), x(kTwoPi / 3, 1.01)});
    for (double v : {o.time_tag, o.magnitude, o.phase_angle, o.frequency, o.rocof}) h.add(v);
    h.add_bits(o.strobe ? 1 : 0);
  }
  return h.value();
}

class GoldenOutputs : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenOutputs, BitsAreThoseOfTheReferenceBuild) {
  // The C library picks its sin, cos and atan2 by processor; the reference
  // bits were taken with its FMA variants.
  if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx2")) {
    GTEST_SKIP() << "reference bits were taken on a processor with FMA and AVX2";
  }
  const Golden& g = GetParam();
  const std::uint64_t hash = output_hash(g.name, g.fsamp);
  EXPECT_EQ(hash, g.hash) << std::hex << "hash 0x" << hash;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, GoldenOutputs,
                         ::testing::Values(Golden{"tovlex_pclass_12800_sf", 12800, 0xdb868f799b06a413ull},
                                           Golden{"tovlex_pclass_10000_sf", 10000, 0x5f64322a985464e5ull},
                                           Golden{"tovlex_pclass_4000_sf", 4000, 0xcd54f25e28807dedull},
                                           Golden{"tovlex_mclass_12800_sf", 12800, 0x1c7c5238c1e0586ull},
                                           Golden{"tovlex_mclass_10000_sf", 10000, 0xd0b10ac0dde3ec97ull},
                                           Golden{"tovlex_mclass_4000_sf", 4000, 0xbaab40dc4dfda4afull}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tovlex::test
