// Period_Average on its own, over work vectors that the test allocates.
#include "p_class/period_average.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "p_class/rate.h"

namespace tovlex {
namespace {

using R12800 = Rate<12800>;
constexpr std::int32_t kRing = R12800::short_ring;           // 322
constexpr std::int32_t kDelayMax = R12800::short_delay_max;  // 321

// One Period_Average instance over storage of its own: the two
// Delay_States, the sum ring, the input ring and their write indices.
class PeriodAverageFixture : public ::testing::Test {
 protected:
  PeriodAverageFixture() : sum_(kRing, 0.0), input_(kRing, 0.0) {}

  // One step of the instance with span t, then what mdlUpdate keeps.
  double step(double x, double t, bool reset = false) {
    const Span span = prepare_span<R12800, kRing>(t, kDelayMax, sum_index_);
    PeriodAverageSignals out{};
    const double y = period_average(view_, x, reset, span, out);
    store(view_, out);
    ++n_;
    return y;
  }

  // Steps n_ + 1 .. last on the ramp x[n] = n; the results by step number.
  std::vector<double> ramp_until(long last, double t) {
    std::vector<double> y(static_cast<std::size_t>(last) + 1, 0.0);
    while (n_ < last) {
      const long n = n_ + 1;
      y[static_cast<std::size_t>(n)] = step(static_cast<double>(n), t);
    }
    return y;
  }

  double prev_input_ = 0.0;
  double prev_sum_ = 0.0;
  std::vector<double> sum_;
  std::vector<double> input_;
  std::int32_t sum_index_ = 0;
  std::int32_t input_index_ = 0;
  long n_ = 0;  // steps taken
  PeriodAverageView<kRing> view_{&prev_input_, &prev_sum_, Ring<kRing>(sum_.data(), &sum_index_),
                                 Ring<kRing>(input_.data(), &input_index_)};
};

// Span quantities: the delay rounds the sample count up (by ceil_cast, so a
// count less than 0.000001 above a whole number rounds down) and is held to
// [2, Lmax]; the weights follow from delta = L - N.
struct SpanCase {
  const char* name;
  double t;
  std::int32_t L;
  double delta;
  double tolerance;
};

std::string span_name(const ::testing::TestParamInfo<SpanCase>& info) { return info.param.name; }

class PeriodAverageSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(PeriodAverageSpan, DelayAndWeights) {
  const SpanCase c = GetParam();
  const Span s = prepare_span<R12800, kRing>(c.t, kDelayMax, 0);
  EXPECT_EQ(s.L, c.L);
  EXPECT_NEAR(s.delta, c.delta, c.tolerance);
  EXPECT_NEAR(s.w2, c.delta * c.delta, c.tolerance);
  EXPECT_NEAR(s.w1, 2.0 * c.delta - c.delta * c.delta, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, PeriodAverageSpan,
    ::testing::Values(SpanCase{"Whole", 0.02, 256, 0.0, 0.0},
                      SpanCase{"Fractional", 1.0 / 45.0, 285, 5.0 / 9.0, 1e-12},
                      SpanCase{"JustAboveWhole", (256.0 + 5e-7) / 12800.0, 256, -5e-7, 1e-12},
                      SpanCase{"Empty", 0.0, 2, 2.0, 0.0}, SpanCase{"OneSample", 1.0 / 12800.0, 2, 1.0, 0.0},
                      SpanCase{"LongerThanTheRing", 0.03, kDelayMax, -63.0, 0.0}),
    span_name);

// The mean of the ramp x[n] = n over the last N intervals is n - N/2; it
// holds only if each weight sits on its own sample.
struct RampCase {
  const char* name;
  double t;
};

std::string ramp_name(const ::testing::TestParamInfo<RampCase>& info) { return info.param.name; }

class PeriodAverageRamp : public PeriodAverageFixture, public ::testing::WithParamInterface<RampCase> {};

TEST_P(PeriodAverageRamp, GivesTheMeanOfTheLastNIntervals) {
  const double t = GetParam().t;
  const Span span = prepare_span<R12800, kRing>(t, kDelayMax, 0);
  const std::vector<double> y = ramp_until(900, t);
  for (long n = span.L; n <= 900; ++n) {
    ASSERT_NEAR(y[static_cast<std::size_t>(n)], static_cast<double>(n) - span.N / 2.0, 1e-9) << "step " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Spans, PeriodAverageRamp,
                         ::testing::Values(RampCase{"Whole", 0.02}, RampCase{"Fractional", 1.0 / 45.0},
                                           RampCase{"JustAboveWhole", (256.0 + 5e-7) / 12800.0},
                                           RampCase{"Shortest", 2.0 / 12800.0}),
                         ramp_name);

TEST_F(PeriodAverageFixture, WholeSpanIsTheSumDifferenceTimesNorm) {
  // Step n on the ramp: S[n] = n^2, so y = (n^2 - (n - 256)^2) / 512.
  const std::vector<double> y = ramp_until(600, 0.02);
  for (long n = 256; n <= 600; ++n) {
    const double expected = static_cast<double>(n * n - (n - 256) * (n - 256)) / 512.0;
    ASSERT_EQ(y[static_cast<std::size_t>(n)], expected) << "step " << n;
  }
}

TEST_F(PeriodAverageFixture, ConstantInputIsExactFromStepLPlusOne) {
  const double t = 1.0 / 45.0;  // L = 285
  for (long n = 1; n <= 700; ++n) {
    const double y = step(3.25, t);
    if (n == 285) {
      EXPECT_GT(std::fabs(y - 3.25), 5e-4) << "the initial 0 still enters at step L";
    }
    if (n > 285) {
      ASSERT_NEAR(y, 3.25, 1e-12) << "step " << n;
    }
  }
}

TEST_F(PeriodAverageFixture, ResetWritesZeroAndIsExactAgainFromMPlusL) {
  const double t = 1.0 / 45.0;
  const Span span = prepare_span<R12800, kRing>(t, kDelayMax, 0);
  constexpr long kReset = 400;
  ramp_until(kReset - 1, t);
  const std::int32_t written_at = sum_index_;
  const double y_reset = step(static_cast<double>(kReset), t, true);
  EXPECT_EQ(sum_[static_cast<std::size_t>(written_at)], 0.0);
  EXPECT_EQ(prev_sum_, 0.0);
  EXPECT_EQ(input_[static_cast<std::size_t>(written_at)], static_cast<double>(kReset));
  EXPECT_EQ(prev_input_, static_cast<double>(kReset));
  EXPECT_GT(std::fabs(y_reset - (kReset - span.N / 2.0)), 1.0);

  const long exact_from = kReset + span.L;
  const std::vector<double> y = ramp_until(exact_from + 300, t);
  EXPECT_EQ(prev_sum_, static_cast<double>((exact_from + 300) * (exact_from + 300) - kReset * kReset))
      << "the first sum after the reset is x[m+1] + x[m]";
  EXPECT_GT(std::fabs(y[static_cast<std::size_t>(exact_from - 1)] - (exact_from - 1 - span.N / 2.0)), 1.0);
  for (long n = exact_from; n <= exact_from + 300; ++n) {
    ASSERT_NEAR(y[static_cast<std::size_t>(n)], static_cast<double>(n) - span.N / 2.0, 1e-9) << "step " << n;
  }
}

TEST_F(PeriodAverageFixture, NonFiniteSampleLastsUntilMPlusLAfterAReset) {
  const double t = 0.02;  // L = 256
  constexpr long kBad = 10, kReset = 400, kFiniteFrom = kReset + 256;
  for (long n = 1; n <= kFiniteFrom + 200; ++n) {
    const double x = n == kBad ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(n);
    const double y = step(x, t, n == kReset);
    if (n >= kBad && n < kFiniteFrom) {
      ASSERT_FALSE(std::isfinite(y)) << "step " << n;
    }
    if (n >= kFiniteFrom) {
      ASSERT_NEAR(y, static_cast<double>(n) - 128.0, 1e-9) << "step " << n;
    }
  }
}

TEST_F(PeriodAverageFixture, InfiniteSampleWithoutResetNeverClears) {
  for (long n = 1; n <= 1000; ++n) {
    const double y = step(n == 5 ? std::numeric_limits<double>::infinity() : 1.0, 0.02);
    if (n >= 5) {
      ASSERT_FALSE(std::isfinite(y)) << "step " << n;
    }
  }
}

// Delayed reads at the wrap of a ring: where the element and its neighbour
// are read, and where the write index goes.
struct WrapCase {
  std::int32_t index;
  std::int32_t delay;
  std::int32_t read_at;
  std::int32_t neighbour_at;
  std::int32_t next_index;
};

class RingWrap : public PeriodAverageFixture, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(RingWrap, ReadsBehindTheWriteIndex) {
  const WrapCase c = GetParam();
  for (std::int32_t i = 0; i < kRing; ++i) input_[static_cast<std::size_t>(i)] = 1000.0 + i;
  input_index_ = c.index;
  double neighbour = 0.0;
  const double oldest = view_.input_ring.write_read(-1.0, ring_taps<kRing>(input_index_, c.delay), neighbour);
  EXPECT_EQ(input_[static_cast<std::size_t>(c.index)], -1.0);
  EXPECT_EQ(oldest, 1000.0 + c.read_at);
  EXPECT_EQ(neighbour, 1000.0 + c.neighbour_at);
  EXPECT_EQ(input_index_, c.next_index);
}

INSTANTIATE_TEST_SUITE_P(Positions, RingWrap,
                         ::testing::Values(WrapCase{1, 2, kRing - 1, 0, 2},
                                           WrapCase{0, 2, kRing - 2, kRing - 1, 1},
                                           WrapCase{kRing - 1, 2, kRing - 3, kRing - 2, 0},
                                           WrapCase{kRing - 1, kDelayMax, 0, 1, 0},
                                           WrapCase{0, kDelayMax, 1, 2, 1}, WrapCase{7, 7, 0, 1, 8},
                                           WrapCase{6, 7, kRing - 1, 0, 7}));

TEST_F(PeriodAverageFixture, RingsAdvanceTogetherAndWrapAfterTheLastPosition) {
  for (int n = 0; n < kRing - 1; ++n) step(1.0, 0.02);
  EXPECT_EQ(sum_index_, kRing - 1);
  EXPECT_EQ(input_index_, kRing - 1);
  step(2.0, 0.02);
  EXPECT_EQ(input_[static_cast<std::size_t>(kRing - 1)], 2.0);
  EXPECT_EQ(sum_index_, 0);
  EXPECT_EQ(input_index_, 0);
}

}  // namespace
}  // namespace tovlex

namespace tovlex {
namespace {

// A ring bound from the host's work vectors of its registered width wraps
// there; one bound from a vector of another width is noted, so that mdlStart
// refuses the binding.
class RingBinding : public ::testing::Test {
 protected:
  RingBinding() : S_(std::make_unique<SimStruct>()), data_(7, 0.0) {
    S_->dwork[3].width = 7;
    S_->dwork[3].array = data_.data();
    S_->dwork[9].width = 1;
    S_->dwork[9].array = &index_;
  }

  std::unique_ptr<SimStruct> S_;
  std::vector<double> data_;
  std::int32_t index_ = 5;
};

TEST_F(RingBinding, CarriesTheRegisteredWidth) {
  const WorkBinder binder(S_.get());
  const Ring<7> ring = binder.ring<7>({3, 9});
  EXPECT_TRUE(binder.widths_match());
  EXPECT_EQ(ring.length(), 7);
  EXPECT_EQ(ring.data(), data_.data());
  ring.write_read(1.0, ring_taps<7>(index_, 2));
  ring.write_read(2.0, ring_taps<7>(index_, 2));
  EXPECT_EQ(index_, 0);
  EXPECT_EQ(data_[6], 2.0);
  double newer = 0.0;
  EXPECT_EQ(ring.write_read(3.0, ring_taps<7>(index_, 2), newer), 1.0);  // written two steps ago, at 5
  EXPECT_EQ(newer, 2.0);
}

TEST_F(RingBinding, NotesAnotherWidth) {
  for (const int width : {6, 8}) {
    S_->dwork[3].width = width;
    const WorkBinder binder(S_.get());
    binder.ring<7>({3, 9});
    EXPECT_FALSE(binder.widths_match()) << width;
  }
}

}  // namespace
}  // namespace tovlex
