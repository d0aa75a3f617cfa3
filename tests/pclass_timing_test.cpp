// Timing of the P-class block through its deliverables: the 20 ms reporting
// grid and its Report_Values, the channel hand-over schedule, and the
// rate-limited re-tuning frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "p_class/helpers.h"
#include "p_class/rate.h"
#include "p_class/retune.h"
#include "p_class/settle.h"
#include "tests/block_fixture.h"

namespace tovlex::test {
namespace {

// These constants are work vector numbers read from the block's frame table. The tests pass them
// to dworkDouble and dworkBool to see internal state that has no output port.
constexpr int kRetuneFrequency = pclass::kFrame.retune_frequency;
constexpr int kSettledA = pclass::kFrame.handover.settled_a;
constexpr int kSettledB = pclass::kFrame.handover.settled_b;
constexpr int kPhaseAngleBefore = pclass::kFrame.phase_angle.prev_value;  // the last step's per-sample angle

std::string pclass(int fsamp) { return "tovlex_pclass_" + std::to_string(fsamp) + "_sf"; }

// All-zero phases keep every tuning at exactly 50 Hz; time_in as given.
std::function<Sample(long)> zero_input(const std::function<double(long)>& time_in) {
  // The returned function holds its own copy of time_in, so a temporary lambda passed by the
  // caller may end before the signal is used.
  return [time_in](long n) { return Sample{time_in(n), 0.0, 0.0, 0.0}; };
}

std::function<double(long)> steady_time(int fsamp) {
  // Steps count from 1, so step 1 has time 0 and at 12800 samples per second step 257 has 256 /
  // 12800 = 0.02 s.
  return [fsamp](long n) { return static_cast<double>(n - 1) / fsamp; };
}

std::vector<long> strobe_steps(const std::vector<StepOutputs>& out) {
  std::vector<long> steps;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Element i belongs to step i + 1; the same shift appears below wherever out[n - 1] is read
    // for step n.
    if (out[i].strobe) steps.push_back(static_cast<long>(i) + 1);
  }
  return steps;
}

// Time tag up to rounding of the grid arithmetic.
constexpr double kGridTolerance = 1e-12;

// The block is in report mode, so time_tag carries the held Report_Value and changes only with a
// strobe. Each test gets a new fixture, but further runs within one test continue from the state
// of run_.
class ReportingGrid : public ::testing::Test {
 protected:
  ReportingGrid() : run_(pclass(12800)) {
    run_.set_up();
    run_.block().setReportMode(1);
  }

  std::vector<StepOutputs> run_zero(long count, const std::function<double(long)>& time_in) {
    return run_.run(count, zero_input(time_in));
  }

  BlockRun run_;
};

TEST_F(ReportingGrid, StrobesEveryTwentyMillisecondsOfTimeTag) {
  const std::vector<StepOutputs> out = run_zero(1539, steady_time(12800));
  // The spacing is 0.02 * 12800 = 256 steps, except for the first gap of 257. The first instant is
  // 0 and the output is 0 before it as well, so only this list shows the strobe at step 257.
  const std::vector<long> expected{257, 514, 770, 1026, 1282, 1538};
  ASSERT_EQ(strobe_steps(out), expected);
  for (long n = 1; n < 257; ++n) {
    ASSERT_EQ(out[static_cast<std::size_t>(n - 1)].time_tag, 0.0) << "no Report_Value yet, step " << n;
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const long from = expected[k];
    // The last value has no following strobe to end it; 1540 is one past the 1539 steps run, so
    // changing the run length means changing this bound too.
    const long until = k + 1 < expected.size() ? expected[k + 1] : 1540;
    for (long n = from; n < until; ++n) {
      ASSERT_NEAR(out[static_cast<std::size_t>(n - 1)].time_tag, 0.02 * static_cast<double>(k),
                  kGridTolerance)
          << "Report_Value of the time tag held from step " << from << ", step " << n;
    }
  }
}

TEST_F(ReportingGrid, TimeTagMovingBackStrobesAgainForTheSameInstant) {
  // time_in steps back by 0.5 ms one step after the strobe at step 257.
  const std::vector<StepOutputs> out =
      run_zero(600, [](long n) { return static_cast<double>(n - 1) / 12800 - (n >= 258 ? 0.0005 : 0.0); });
  // time_in was 0.02 at the first strobe. After the step back it is 262 / 12800 - 0.0005 = 0.01997
  // at step 263 and 0.02005 at step 264, so the same instant is passed again seven steps after the
  // first time.
  const std::vector<long> strobes = strobe_steps(out);
  ASSERT_GE(strobes.size(), 2u);
  EXPECT_EQ(strobes[0], 257);
  EXPECT_EQ(strobes[1], 264);
  EXPECT_NEAR(out[263].time_tag, 0.0, kGridTolerance);
  if (strobes.size() > 2) {
    EXPECT_NEAR(out[static_cast<std::size_t>(strobes[2] - 1)].time_tag, 0.02, kGridTolerance);
  }
}

TEST_F(ReportingGrid, ForwardJumpOfSixMillisecondsSkipsTheInstant) {
  // Before step 700 the Time_Tag is about 0.0346 s; the jump carries it past 0.04.
  const std::vector<StepOutputs> out =
      run_zero(1100, [](long n) { return static_cast<double>(n - 1) / 12800 + (n >= 700 ? 0.006 : 0.0); });
  // The Time_Tag runs about 0.02 s behind time_in. With the jump, time_in is 0.07998 at step 948
  // and 0.08006 at step 949, which puts the tag past 0.06 there. No strobe makes up for 0.04.
  const std::vector<long> expected{257, 514, 949};
  EXPECT_EQ(strobe_steps(out), expected);
  EXPECT_NEAR(out[947].time_tag, 0.02, kGridTolerance) << "the Report_Value holds across the skipped instant";
  EXPECT_NEAR(out[948].time_tag, 0.06, kGridTolerance);
}

TEST_F(ReportingGrid, StoppedOrBackwardTimeNeverStrobes) {
  const std::vector<StepOutputs> frozen = run_zero(1000, [](long) { return 0.03; });
  EXPECT_TRUE(strobe_steps(frozen).empty());
  // A second block is needed because run_ still holds the state of the frozen run. Its time_in
  // falls from about 1.0 to 0.92 and so crosses 0.98, 0.96 and 0.94 downwards without a strobe.
  BlockRun backward(pclass(12800));
  backward.set_up();
  const std::vector<StepOutputs> out =
      backward.run(1000, zero_input([](long n) { return 1.0 - static_cast<double>(n) / 12800; }));
  EXPECT_TRUE(strobe_steps(out).empty());
}

TEST_F(ReportingGrid, StrobeDoesNotDependOnReportMode) {
  BlockRun per_sample(pclass(12800));
  per_sample.set_up();
  const std::vector<StepOutputs> a = run_zero(1600, steady_time(12800));
  const std::vector<StepOutputs> b = per_sample.run(1600, zero_input(steady_time(12800)));
  // This compares the two runs only with each other; the strobe steps themselves are pinned by the
  // first test of the fixture.
  EXPECT_EQ(strobe_steps(a), strobe_steps(b));
}

// On a steady 51 Hz input every Report_Value is the measurement at the grid
// instant: the angle phi0 + 2*pi*(51 - 50)*t. With phi0 = 0 the angle reaches
// the +-pi seam exactly at the instant 0.5 s.
TEST(ReportValues, InterpolateToTheGridInstant) {
  BlockRun run(pclass(12800));
  run.set_up();
  run.block().setReportMode(1);
  bool crossed_seam = false;
  int checked = 0;
  double previous_angle = 0.0;
  for (long n = 1; n <= 12800; ++n) {
    // The slot is read on both sides of the step because the step overwrites it: first it holds
    // the angle of step n - 1, afterwards that of step n. The grid instant lies between these two
    // samples.
    previous_angle = run.block().dworkDouble(kPhaseAngleBefore)[0];
    const StepOutputs o = run.step(balanced(12800, n, 51.0));
    const double angle = run.block().dworkDouble(kPhaseAngleBefore)[0];
    if (!o.strobe || n < 2560) continue;
    // Rounding to the nearest multiple of 0.02 gives the ideal instant, from which the expected
    // angle is computed free of the tag's own rounding.
    const double instant = 0.02 * std::round(o.time_tag / 0.02);
    ASSERT_NEAR(o.time_tag, instant, kGridTolerance) << "step " << n;
    // The input is 1 Hz above nominal, so the angle is 2*pi*1*t; another input frequency needs its
    // offset as a factor. The outer wrap matters at 0.5 s, where pi and -pi are the same angle but
    // differ by a full turn.
    ASSERT_NEAR(wrap_angle(o.phase_angle - wrap_angle(kTwoPi * instant)), 0.0, 1e-9) << "step " << n;
    ASSERT_NEAR(o.magnitude, 1.0, 1e-9) << "step " << n;
    ASSERT_NEAR(o.frequency, 51.0, 1e-9) << "step " << n;
    ASSERT_NEAR(o.rocof, 0.0, 1e-6) << "step " << n;
    ++checked;
    if (std::fabs(instant - 0.5) < 1e-9) {
      crossed_seam = previous_angle > 3.0 && angle < -3.0;
      // A plain interpolation between samples near +pi and -pi could land anywhere between them,
      // even near 0; a magnitude above 3.14 shows that the angle was unwrapped first.
      EXPECT_GT(std::fabs(o.phase_angle), 3.14) << "the short way across the seam";
    }
  }
  // Steps 2560 to 12800 are 10241 steps, or 40 strobes at a spacing of 256. The count also keeps
  // the loop from passing with nothing checked.
  EXPECT_EQ(checked, 40);
  EXPECT_TRUE(crossed_seam) << "the per-sample angle did not pass +-pi at the strobe of 0.5 s";
}

// Hand-over schedule while both channels stay tuned to 50 Hz.
struct Schedule {
  int fsamp;
  long first;   // both settled one step before
  long period;  // steps between later hand-overs
};

std::string schedule_name(const ::testing::TestParamInfo<Schedule>& info) {
  return std::to_string(info.param.fsamp);
}

class HandoverSchedule : public ::testing::TestWithParam<Schedule> {
 protected:
  std::vector<long> expected(long count) const {
    std::vector<long> steps;
    // For 12800 samples per second this gives 642, 1540, 2438 and so on.
    for (long n = GetParam().first; n <= count; n += GetParam().period) steps.push_back(n);
    return steps;
  }
  // The run ends exactly on the sixth hand-over, for example 642 + 5 * 898 = 5132, so a late last
  // one would be missing from the list.
  long count() const { return GetParam().first + 5 * GetParam().period; }
};

TEST_P(HandoverSchedule, BothSettleThenAlternateEveryThreeAndAHalfPeriods) {
  const Schedule s = GetParam();
  BlockRun run(pclass(s.fsamp));
  run.set_up();
  const std::function<Sample(long)> signal = zero_input(steady_time(s.fsamp));
  std::vector<StepOutputs> out;
  for (long n = 1; n <= count(); ++n) {
    out.push_back(run.step(signal(n)));
    const bool a = run.block().dworkBool(kSettledA)[0] != 0;
    const bool b = run.block().dworkBool(kSettledB)[0] != 0;
    // The two checks bracket the settling: neither flag is set two steps before the hand-over and
    // both are set one step before, so the hand-over acts on flags kept from the previous step.
    if (n == s.first - 2) {
      EXPECT_FALSE(a || b) << "step " << n;
    }
    if (n == s.first - 1) {
      EXPECT_TRUE(a && b) << "step " << n;
    }
  }
  EXPECT_EQ(handover_steps(out), expected(count()));
  // The step list does not tell the direction of a hand-over, so the channel is checked here.
  EXPECT_FALSE(out[static_cast<std::size_t>(s.first - 1)].active_a) << "the first hand-over goes to B";
}

TEST_P(HandoverSchedule, IgnoresTimeIn) {
  const Schedule s = GetParam();
  // Frozen, jumping forward every 97 steps, and swinging between signs.
  const std::function<double(long)> times[] = {
      [](long) { return 0.0; },
      [s](long n) { return static_cast<double>(n - 1) / s.fsamp + 0.37 * static_cast<double>(n / 97); },
      [s](long n) { return (n % 2 == 0 ? -1.0 : 1.0) * static_cast<double>(n) / s.fsamp; },
  };
  for (const auto& time_in : times) {
    // Every time base needs a newly set up block, since the expected steps count from the start of
    // a run.
    BlockRun run(pclass(s.fsamp));
    run.set_up();
    EXPECT_EQ(handover_steps(run.run(count(), zero_input(time_in))), expected(count()));
  }
}

// The first hand-over comes after 2.5 nominal periods (640, 500 and 200 samples) and later ones
// after 3.5 (896, 700 and 280), each plus one or two steps. These are exact step numbers, so a
// change in how the timer accumulates its rounding can shift them.
INSTANTIATE_TEST_SUITE_P(Rates, HandoverSchedule,
                         ::testing::Values(Schedule{12800, 642, 898}, Schedule{10000, 501, 701},
                                           Schedule{4000, 201, 281}),
                         schedule_name);

// The settled flag needs the timer strictly above (L + 0.5)*T.
TEST(SettleTimer, SettlesStrictlyAfterTheSettleLengthAndHalfAPeriod) {
  using R = Rate<4000>;
  const double threshold = (3.0 + 0.5) * 0.02;
  // The subtraction may round, so the start value is nudged one double at a time until adding the
  // sample time gives the threshold bit for bit. Without that the test would not hit the equality
  // it is about.
  double previous = threshold - R::sample_time;
  while (previous + R::sample_time < threshold) previous = std::nextafter(previous, 1.0);
  while (previous + R::sample_time > threshold) previous = std::nextafter(previous, 0.0);
  ASSERT_EQ(previous + R::sample_time, threshold);
  const Settle at = settle_timer<R>(false, previous, 3.0, 0.02);
  EXPECT_EQ(at.timer, threshold);
  EXPECT_FALSE(at.settled);
  // Looks for the next start value whose sum no longer rounds to the threshold, the smallest
  // excess that must count as settled.
  double above = previous;
  while (above + R::sample_time == threshold) above = std::nextafter(above, 1.0);
  EXPECT_TRUE((settle_timer<R>(false, above, 3.0, 0.02).settled));

  const Settle reset = settle_timer<R>(true, 10.0, 3.0, 0.02);
  EXPECT_EQ(reset.timer, 0.0);
  EXPECT_FALSE(reset.settled);
  // With a NaN period the threshold is NaN and no timer compares above it, so even 10 s does not
  // settle.
  EXPECT_FALSE((settle_timer<R>(false, 10.0, 3.0, std::numeric_limits<double>::quiet_NaN()).settled));
}

// Retune_Limiter on its own.
TEST(RetuneLimiter, RisesToSixtyHertzInOneSecondAtTwelveThousandEightHundred) {
  double p = 50.0;
  for (int k = 1; k < 12800; ++k) {
    const double next = retune_limiter<Rate<12800>>(60.0, p);
    ASSERT_NEAR(next - p, 0.00078125, 1e-12) << "sample " << k;
    ASSERT_LT(next, 60.0) << "sample " << k;
    p = next;
  }
  // After 12799 steps of 10 / 12800 Hz about one step is left; the last one must land on 60
  // exactly, and the loop after it shows that the output then stays put.
  p = retune_limiter<Rate<12800>>(60.0, p);
  EXPECT_EQ(p, 60.0);
  for (int k = 0; k < 1000; ++k) p = retune_limiter<Rate<12800>>(60.0, p);
  EXPECT_EQ(p, 60.0);
}

template <int Fsamp>
void expect_limited_steps(double largest_step) {
  // One target above and one below the start cover both signs of the limit.
  for (double target : {60.0, 40.0}) {
    double p = 50.0;
    int k = 0;
    while (p != target) {
      const double next = retune_limiter<Rate<Fsamp>>(target, p);
      // While more than one step remains the move must be the full limit; otherwise the target
      // itself must come back, which also ends the loop.
      if (std::fabs(target - p) > largest_step) {
        ASSERT_NEAR(std::fabs(next - p), largest_step, 1e-12) << Fsamp << " sample " << k;
      } else {
        ASSERT_EQ(next, target) << Fsamp << " sample " << k;
      }
      p = next;
      // 10 Hz at 10 Hz per second takes Fsamp steps, with one more allowed for rounding. The bound
      // also stops the loop if the target is not reached.
      ASSERT_LE(++k, Fsamp + 1) << Fsamp << " toward " << target;
    }
    EXPECT_EQ(retune_limiter<Rate<Fsamp>>(target, p), target);
  }
}

TEST(RetuneLimiter, MovesByTenHertzPerSecondAtEveryRate) {
  // Each argument is 10 / Fsamp, the change in Hz allowed per sample.
  expect_limited_steps<12800>(0.00078125);
  expect_limited_steps<10000>(0.001);
  expect_limited_steps<4000>(0.0025);
}

TEST(RetuneLimiter, TakesATargetWithinOneStepExactly) {
  // All offsets are below the limit of 0.00078125, the closest being 0.00078. Exact equality
  // requires the target itself, not a sum that rounds near it.
  for (double target : {50.0, 50.0005, 49.9995, 50.00078, 49.99922, 50.0 + 1e-12}) {
    EXPECT_EQ(retune_limiter<Rate<12800>>(target, 50.0), target) << target;
  }
}

TEST(RetuneLimiter, KeepsItsOutputWhenTheTargetIsNotANumber) {
  // The held value differs from 50, so a fall back to the nominal frequency would be noticed.
  EXPECT_EQ(retune_limiter<Rate<12800>>(std::numeric_limits<double>::quiet_NaN(), 51.25), 51.25);
}

TEST(RetuneFrequency, ClimbsAtTheLimitThenFollowsTheMeasuredFrequency) {
  BlockRun run(pclass(12800));
  run.set_up();
  double previous = run.block().dworkDouble(kRetuneFrequency)[0];
  EXPECT_EQ(previous, 50.0);
  for (long n = 1; n <= 2 * 12800; ++n) {
    const StepOutputs o = run.step(balanced(12800, n, 60.0));
    const double f = run.block().dworkDouble(kRetuneFrequency)[0];
    ASSERT_LE(f, 60.0 + 1e-9) << "step " << n;
    // The full climb from 50 to 60 Hz takes 12800 steps. The window leaves out the first steps,
    // while the measurement builds up, and ends before the target comes within reach.
    if (n >= 100 && n <= 12000) {
      ASSERT_NEAR(f - previous, 0.00078125, 1e-12) << "step " << n;
    }
    // By now the climb is over, so the re-tuning frequency must match both the input and the
    // measured output.
    if (n >= 12900) {
      ASSERT_NEAR(f, 60.0, 1e-9) << "step " << n;
      ASSERT_NEAR(f, o.frequency, 1e-9) << "step " << n;
    }
    previous = f;
  }
}

}  // namespace
}  // namespace tovlex::test
