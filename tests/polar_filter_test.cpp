// Polar_Filter on its own: the two-period spans, and one unit stepped on
// work vectors allocated here.
#include "m_class/polar_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "p_class/rate.h"
#include "tests/block_fixture.h"
#include "tests/host_support.h"

namespace {

using tovlex::Complex;
using tovlex::mclass::PolarFilterSignals;
using R = tovlex::Rate<12800>;

using tovlex::test::kTwoPi;
using tovlex::test::wrapped;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using tovlex::test::PrintTo;

struct SpanCase {
  const char* name;
  double T;
  double N;
  std::int32_t L;
  double delta, w1, w2;
  double norm;
  double tolerance;  // 0: exact
};

class PolarSpans : public ::testing::TestWithParam<SpanCase> {};

// Both stages span two periods.
TEST_P(PolarSpans, CoverTwoPeriods) {
  const SpanCase& k = GetParam();
  const auto spans = tovlex::mclass::polar_spans<R>(k.T, 0, 0);
  for (const tovlex::Span& s : {spans.first, spans.second}) {
    EXPECT_NEAR(s.N, k.N, k.tolerance);
    EXPECT_EQ(s.L, k.L);
    EXPECT_NEAR(s.delta, k.delta, k.tolerance);
    EXPECT_NEAR(s.w1, k.w1, k.tolerance);
    EXPECT_NEAR(s.w2, k.w2, k.tolerance);
    EXPECT_NEAR(s.norm, k.norm, k.tolerance * k.norm);
  }
}

// 50 Hz: whole samples, (running sum - the sum 512 steps before)/1024.
// 45 Hz: N between 568 and 569, delta about 1/9.
INSTANTIATE_TEST_SUITE_P(
    Periods, PolarSpans,
    ::testing::Values(SpanCase{"FiftyHertz", 1.0 / 50, 512.0, 512, 0.0, 0.0, 0.0, 1.0 / 1024, 0.0},
                      SpanCase{"FortyFiveHertz", 1.0 / 45, 5120.0 / 9, 569, 1.0 / 9, 2.0 / 9 - 1.0 / 81,
                               1.0 / 81, 22.5 * (0.5 / 12800), 1e-12}),
    tovlex::test::CaseName());

struct DelayCase {
  const char* name;
  double T;
  std::int32_t first;
  std::int32_t second;
};

class PolarDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(PolarDelay, ClampsEachStageToItsRing) {
  const auto spans = tovlex::mclass::polar_spans<R>(GetParam().T, 0, 0);
  EXPECT_EQ(spans.first.L, GetParam().first);
  EXPECT_EQ(spans.second.L, GetParam().second);
}

// Channel periods lie in [2/Fsamp, 0.025]; a span of 2 s shows the bounds
// 3842 and 5121, which no clamped period reaches.
INSTANTIATE_TEST_SUITE_P(Periods, PolarDelay,
                         ::testing::Values(DelayCase{"Longest", 0.025, 640, 640},
                                           DelayCase{"Shortest", 2.0 / 12800, 4, 4},
                                           DelayCase{"SeventyHertz", 1.0 / 70, 366, 366},
                                           DelayCase{"NaN", kNaN, 2, 2},
                                           DelayCase{"Unclamped", 1.0, 3842, 5121}),
                         tovlex::test::CaseName());

// One unit at 12800 samples per second over storage of its own: twelve
// Delay_States, four medium and four long rings with their write indices,
// all zero as after mdlStart and mdlInitializeConditions.
class PolarUnit {
 public:
  static constexpr int kMedium = 3843;
  static constexpr int kLong = 7042;
  // Rings in the unit's order: magnitude 1 sum, input; magnitude 2 sum,
  // input; angle 1 sum, input; angle 2 sum, input.
  static constexpr int kRings = 8;

  PolarUnit() : states_(12, 0.0), rings_(kRings), indices_(kRings, 0) {
    tovlex::initialize_non_finites();
    for (int k = 0; k < kRings; ++k) rings_[k].assign(is_long(k) ? kLong : kMedium, 0.0);
    const auto stage = [&]<int kLength>(int state, int ring) {
      return tovlex::PeriodAverageView<kLength>{&states_[state], &states_[state + 1],
                                                this->ring<kLength>(ring), this->ring<kLength>(ring + 1)};
    };
    view_ = {stage.operator()<kMedium>(0, 0), stage.operator()<kLong>(2, 2), {&states_[4], &states_[5]},
             stage.operator()<kMedium>(6, 4), {&states_[8], &states_[9]},    stage.operator()<kLong>(10, 6)};
  }

  // One step of the unit, then the copies of mdlUpdate.
  Complex step(double s, double c, bool reset = false, double T = 0.02) {
    const Complex p = tovlex::mclass::polar_filter(
        view_, s, c, reset, tovlex::mclass::polar_spans<R>(T, indices_[0], indices_[2]), out_);
    tovlex::mclass::store(view_, out_);
    return p;
  }
  Complex step_polar(double m, double a, bool reset = false, double T = 0.02) {
    return step(m * std::cos(a), m * std::sin(a), reset, T);
  }

  const PolarFilterSignals& signals() const { return out_; }
  std::int32_t write_index(int ring) const { return indices_[ring]; }
  double ring_at(int ring, std::int32_t i) const { return rings_[ring][i]; }

 private:
  static constexpr bool is_long(int ring) { return ring == 2 || ring == 3 || ring == 6 || ring == 7; }
  template <int kLength>
  tovlex::Ring<kLength> ring(int k) {
    return {rings_[k].data(), &indices_[k]};
  }

  std::vector<double> states_;
  std::vector<std::vector<double>> rings_;
  std::vector<std::int32_t> indices_;
  tovlex::mclass::PolarFilterView<kMedium, kLong> view_{};
  PolarFilterSignals out_{};
};

struct ConstantCase {
  const char* name;
  double s;
  double c;
  double T;
};

class PolarConstant : public ::testing::TestWithParam<ConstantCase> {};

// Four periods after the reset both stages of both paths hold only the
// constant: the phasor is (S, C) again, an angle at pi included, and with
// the fractional weights of a 45 Hz span as well.
TEST_P(PolarConstant, GivesBackTheTriangleFilterPhasor) {
  const ConstantCase& k = GetParam();
  PolarUnit unit;
  // Whole samples of the two-period span; each stage fills in as many.
  const long L = std::lround(std::ceil(2 * 12800 * k.T));
  unit.step(k.s, k.c, true, k.T);
  const double scale = std::max(1.0, std::hypot(k.s, k.c));
  for (long n = 2; n <= 2 * L + 10; ++n) {
    const Complex p = unit.step(k.s, k.c, false, k.T);
    if (n <= 2 * L) continue;
    EXPECT_NEAR(p.re, k.s, 1e-12 * scale) << "step " << n;
    EXPECT_NEAR(p.im, k.c, 1e-12 * scale) << "step " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Phasors, PolarConstant,
                         ::testing::Values(ConstantCase{"Real", 1.0, 0.0, 0.02},
                                           ConstantCase{"ThirdQuadrant", 0.3, -0.4, 0.02},
                                           ConstantCase{"AngleAtPi", -1.0, 0.0, 0.02},
                                           ConstantCase{"JustBelowPi", -2.0, 1e-3, 0.02},
                                           ConstantCase{"ZeroAbscissa", 0.0, 2.0, 0.02},
                                           ConstantCase{"FortyFiveHertz", 0.3, -0.4, 1.0 / 45},
                                           ConstantCase{"FortyFiveHertzNearPi", -2.0, -1e-3, 1.0 / 45}),
                         tovlex::test::CaseName());

TEST(PolarFilter, ZeroPhasorHasZeroMagnitudeAndAngle) {
  PolarUnit unit;
  for (int n = 1; n <= 1100; ++n) {
    const Complex p = unit.step(0.0, 0.0, n == 1);
    ASSERT_EQ(unit.signals().magnitude1.input, 0.0);
    ASSERT_EQ(unit.signals().unwrap1.input, 0.0);
    ASSERT_EQ(p.re, 0.0);
    ASSERT_EQ(p.im, 0.0);
  }
}

// From 3.1 to -3.1 the angle moves forward across the seam, and a mean above
// pi is reduced by one turn.
TEST(PolarFilter, UnwrapsAcrossPi) {
  PolarUnit unit;
  unit.step_polar(1.0, 3.1);
  const double before = unit.signals().unwrap1.output;
  EXPECT_NEAR(before, 3.1, 1e-15);
  unit.step_polar(1.0, -3.1);
  const double after = unit.signals().unwrap1.output;
  EXPECT_NEAR(after - before, kTwoPi - 6.2, 1e-14);
  for (int n = 3; n <= 600; ++n) unit.step_polar(1.0, -3.1);
  EXPECT_NEAR(unit.signals().unwrap1.output, after, 1e-14);
  EXPECT_NEAR(unit.signals().unwrap2.input, -3.1, 1e-12);  // A3
}

struct TurningCase {
  const char* name;
  double offset_hz;  // turning rate of the phasor
  double start;      // its angle at the reset
};

class PolarTurning : public ::testing::TestWithParam<TurningCase> {};

// A phasor turning at a constant rate: u rises linearly, each angle stage
// lags by one period (256 samples at 50 Hz), and m4 = m.
TEST_P(PolarTurning, LagsOnePeriodPerAngleStage) {
  const TurningCase& k = GetParam();
  const double step = kTwoPi * k.offset_hz / 12800;
  PolarUnit unit;
  double previous_u = 0.0;
  for (long n = 0; n <= 1600; ++n) {
    const double theta = k.start + step * static_cast<double>(n);
    const Complex p = unit.step_polar(1.5, theta, n == 0);
    const double u = unit.signals().unwrap1.output;
    if (n >= 4 * 256) {
      EXPECT_NEAR(u - previous_u, step, 1e-12) << "step " << n;
      EXPECT_NEAR(std::hypot(p.re, p.im), 1.5, 1e-12) << "step " << n;
      EXPECT_NEAR(wrapped(unit.signals().unwrap2.input - (theta - 256 * step)), 0.0, 1e-10) << "step " << n;
      EXPECT_NEAR(wrapped(std::atan2(p.im, p.re) - (theta - 512 * step)), 0.0, 1e-10) << "step " << n;
    }
    previous_u = u;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PolarTurning,
                         ::testing::Values(TurningCase{"SlowAcrossPi", 2.0, 2.5},
                                           TurningCase{"FastBackwards", -23.0, 0.0},
                                           TurningCase{"FastForwards", 19.0, -3.0}),
                         tovlex::test::CaseName());

// The reset step restarts the unwrappers at their inputs and every running
// sum at 0.0, which the sum rings receive; the rings still advance.
TEST(PolarFilter, ResetRestartsSumsAndAnglesOnly) {
  PolarUnit unit;
  for (int n = 0; n < 900; ++n) unit.step_polar(0.8 + 1e-4 * n, 0.01 * n);
  std::int32_t before[8];
  for (int k = 0; k < PolarUnit::kRings; ++k) before[k] = unit.write_index(k);
  unit.step_polar(0.7, -2.0, true);
  const PolarFilterSignals& s = unit.signals();
  EXPECT_EQ(s.unwrap1.output, s.unwrap1.input);
  EXPECT_NEAR(s.unwrap1.input, -2.0, 1e-15);
  EXPECT_EQ(s.unwrap2.output, s.unwrap2.input);
  for (double sum : {s.magnitude1.sum, s.magnitude2.sum, s.angle1.sum, s.angle2.sum}) {
    EXPECT_EQ(sum, 0.0);
  }
  for (int sum_ring : {0, 2, 4, 6}) EXPECT_EQ(unit.ring_at(sum_ring, before[sum_ring]), 0.0);
  EXPECT_EQ(unit.ring_at(1, before[1]), s.magnitude1.input);
  EXPECT_EQ(unit.ring_at(5, before[5]), s.unwrap1.input);
  for (int k = 0; k < PolarUnit::kRings; ++k) EXPECT_EQ(unit.write_index(k), before[k] + 1);
}

TEST(PolarFilter, WriteIndicesWrapAtTheirRingLengths) {
  PolarUnit unit;
  const auto expect_indices = [&](std::int32_t medium, std::int32_t longer) {
    for (int ring : {0, 1, 4, 5}) EXPECT_EQ(unit.write_index(ring), medium) << "ring " << ring;
    for (int ring : {2, 3, 6, 7}) EXPECT_EQ(unit.write_index(ring), longer) << "ring " << ring;
  };
  for (int n = 0; n < PolarUnit::kMedium; ++n) unit.step(1.0, 0.5);
  expect_indices(0, PolarUnit::kMedium);
  for (int n = PolarUnit::kMedium; n < PolarUnit::kLong; ++n) unit.step(1.0, 0.5);
  expect_indices(PolarUnit::kLong - PolarUnit::kMedium, 0);
}

// A NaN sample is cleared only by resets: the phasor is finite again L steps
// after the second reset that follows it, and not before; it is the mean
// again once both stages have refilled behind that reset.
TEST(PolarFilter, NaNSampleClearsLStepsAfterTheSecondReset) {
  PolarUnit unit;
  constexpr long kNaNStep = 100, kFirstReset = 1000, kSecondReset = 2000, kL = 512;
  for (long n = 1; n <= kSecondReset + 2 * kL + 5; ++n) {
    const bool reset = n == kFirstReset || n == kSecondReset;
    const Complex p = n == kNaNStep ? unit.step(kNaN, 0.25) : unit.step(0.6, 0.25, reset);
    const bool finite = std::isfinite(p.re) && std::isfinite(p.im);
    if (n < kNaNStep) {
      ASSERT_TRUE(finite) << "step " << n;
    } else if (n < kSecondReset + kL) {
      ASSERT_FALSE(finite) << "step " << n;
    } else {
      ASSERT_TRUE(finite) << "step " << n;
    }
    if (n >= kSecondReset + 2 * kL) {
      EXPECT_NEAR(p.re, 0.6, 1e-12) << "step " << n;
      EXPECT_NEAR(p.im, 0.25, 1e-12) << "step " << n;
    }
  }
}

}  // namespace
