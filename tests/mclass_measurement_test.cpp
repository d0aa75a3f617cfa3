// The M-class block's sample step through its deliverables: the hand-over
// schedule and Time_Tag lag of a steady 50 Hz tuning, the first step, the
// measurement of balanced inputs and the recovery from a non-finite sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/block_fixture.h"
#include "tests/host_support.h"
#include "tests/mclass_layout.h"

namespace {

using tovlex::test::balanced;
using tovlex::test::BlockRun;
using tovlex::test::handover_steps;
using tovlex::test::Sample;
using tovlex::test::StepOutputs;
namespace layout = tovlex::test::mclass;
using layout::RateLayout;

using tovlex::test::kPi;
using tovlex::test::wrapped;

using tovlex::test::PrintTo;

Sample zero_input(int fsamp, long n) { return {static_cast<double>(n - 1) / fsamp, 0.0, 0.0, 0.0}; }

class MClassZeroInput : public ::testing::TestWithParam<RateLayout> {
 protected:
  // Steps 1..count of the all-zero input, which keeps every tuning at 50 Hz.
  std::vector<StepOutputs> run(long count) {
    run_.set_up();
    return run_.run(count, [this](long n) { return zero_input(GetParam().fsamp, n); });
  }
  BlockRun run_{GetParam().deliverable()};
};

TEST_P(MClassZeroInput, HandsOverAtTheFiftyHertzSchedule) {
  const RateLayout& rate = GetParam();
  const int handovers = 6;
  const auto out = run(rate.first_handover + (handovers - 1) * rate.handover_interval + 10);
  std::vector<long> expected;
  for (int k = 0; k < handovers; ++k) expected.push_back(rate.first_handover + k * rate.handover_interval);
  EXPECT_EQ(handover_steps(out), expected);
}

// 2.0 window cycles up to the second hand-over, 6.0 from it on.
TEST_P(MClassZeroInput, TimeTagLagsByTheActiveWindow) {
  const RateLayout& rate = GetParam();
  const long second = rate.first_handover + rate.handover_interval;
  const auto out = run(second + 2 * rate.handover_interval);
  for (long n = 1; n <= static_cast<long>(out.size()); ++n) {
    const double lag = zero_input(rate.fsamp, n).time_in - out[n - 1].time_tag;
    ASSERT_NEAR(lag, n < second ? 0.02 : 0.06, 1e-12) << "step " << n;
  }
}

// Both channels tuned to 50 Hz: d = (2.0*0.02)*0.5 = 0.02 exactly, and the
// previous smoothed frequency is 0, so the ROCOF is 50*Fsamp.
TEST_P(MClassZeroInput, FirstStepTagsAndRocof) {
  const RateLayout& rate = GetParam();
  for (const double t : {0.0, 0.5, 1234.5678}) {
    BlockRun block(rate.deliverable());
    block.set_up();
    const StepOutputs out = block.step({t, 0.0, 0.0, 0.0});
    EXPECT_EQ(out.time_tag, t - 0.02) << t;
    EXPECT_EQ(out.rocof, 50.0 * rate.fsamp) << t;
    EXPECT_TRUE(out.active_a);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MClassZeroInput, ::testing::ValuesIn(layout::kRates), layout::rate_case_name);

struct Signal {
  const char* name;
  int fsamp;
  double frequency;
  double amplitude;
  double phase;

  std::string deliverable() const { return "tovlex_mclass_" + std::to_string(fsamp) + "_sf"; }
  Sample at(long n) const { return balanced(fsamp, n, frequency, amplitude, phase); }
};

// Worst deviations from the true values over steps from..end; NaN counts as
// infinite.
struct Errors {
  double time_tag = 0.0;   // lag against three periods of the signal
  double magnitude = 0.0;  // relative
  double phase = 0.0;      // against 50 Hz at the time tag
  double frequency = 0.0;
  double rocof = 0.0;
};

Errors errors(const std::vector<StepOutputs>& out, long from, const Signal& s) {
  Errors e;
  const auto worst = [](double& w, double x) { w = std::isnan(x) ? INFINITY : std::max(w, x); };
  for (long n = from; n <= static_cast<long>(out.size()); ++n) {
    const StepOutputs& o = out[n - 1];
    worst(e.time_tag, std::abs((s.at(n).time_in - o.time_tag) - 3.0 / s.frequency));
    worst(e.magnitude, std::abs(o.magnitude - s.amplitude) / s.amplitude);
    worst(e.phase,
          std::abs(wrapped(o.phase_angle - (s.phase + 2 * kPi * (s.frequency - 50.0) * o.time_tag))));
    worst(e.frequency, std::abs(o.frequency - s.frequency));
    worst(e.rocof, std::abs(o.rocof));
  }
  return e;
}

// A steady signal measured by a tuned channel: exact averages over whole
// periods leave only rounding.
void expect_measured(const std::vector<StepOutputs>& out, long from, const Signal& s) {
  const Errors e = errors(out, from, s);
  EXPECT_LT(e.time_tag, 1e-9);
  EXPECT_LT(e.magnitude, 1e-9);
  EXPECT_LT(e.phase, 1e-9);
  EXPECT_LT(e.frequency, 1e-8);
  EXPECT_LT(e.rocof, 1e-5);
}

class MClassMeasurement : public ::testing::TestWithParam<Signal> {};

// Over the second half of a 2 s run, long after both channels' windows
// have filled behind their resets.
TEST_P(MClassMeasurement, MeasuresABalancedInput) {
  const Signal& s = GetParam();
  BlockRun run(s.deliverable());
  run.set_up();
  const long steps = 2L * s.fsamp;
  const auto out = run.run(steps, [&](long n) { return s.at(n); });
  expect_measured(out, steps / 2, s);
}

INSTANTIATE_TEST_SUITE_P(Signals, MClassMeasurement,
                         ::testing::Values(Signal{"UnitAtZero", 12800, 50.0, 1.0, 0.0},
                                           Signal{"MainsPeak", 12800, 50.0, 325.27, 1.0},
                                           Signal{"SmallNegativePhase", 12800, 50.0, 0.01, -2.5},
                                           Signal{"NearPi", 12800, 50.0, 2.0, 3.1},
                                           Signal{"At10000", 10000, 50.0, 1.0, 0.7},
                                           Signal{"At4000", 4000, 50.0, 1.0, -1.2},
                                           Signal{"FiftyOneHertz", 12800, 51.0, 1.0, 0.4},
                                           Signal{"FiftyOneHertzAt4000", 4000, 51.0, 1.0, 0.4}),
                         tovlex::test::CaseName());

enum class Fault { kPhaseSample, kTimeIn };

struct FaultCase {
  const char* name;
  Fault fault;
};

class MClassNonFinite : public ::testing::TestWithParam<FaultCase> {};

// One NaN sample: the outputs are right again 1.5 s later, the channels keep
// handing over, and the Retune_Frequency stays a number throughout.
TEST_P(MClassNonFinite, RecoversFromOneNaNSample) {
  const Signal s{"", 12800, 50.0, 1.0, 0.5};
  BlockRun run(s.deliverable());
  run.set_up();
  const long nan_step = 3 * s.fsamp / 10 + 37;
  const long recovered = nan_step + 3 * s.fsamp / 2;
  const long steps = recovered + s.fsamp / 2;
  std::vector<StepOutputs> out;
  for (long n = 1; n <= steps; ++n) {
    Sample x = s.at(n);
    if (n == nan_step) {
      (GetParam().fault == Fault::kPhaseSample ? x.a : x.time_in) = std::numeric_limits<double>::quiet_NaN();
    }
    out.push_back(run.step(x));
    ASSERT_FALSE(std::isnan(run.block().dworkDouble(tovlex::mclass::kFrame.retune_frequency)[0]))
        << "Retune_Frequency at step " << n;
  }
  const StepOutputs& hit = out[nan_step - 1];
  EXPECT_TRUE(std::isnan(GetParam().fault == Fault::kPhaseSample ? hit.magnitude : hit.time_tag));

  expect_measured(out, recovered, s);

  // Hand-overs at most 0.2 s apart from the NaN to the end of the run.
  long previous = nan_step;
  for (long step : handover_steps(out)) {
    if (step < nan_step) continue;
    EXPECT_LT(step - previous, s.fsamp / 5) << "hand-over at step " << step;
    previous = step;
  }
  EXPECT_LT(steps - previous, s.fsamp / 5);
}

INSTANTIATE_TEST_SUITE_P(Faults, MClassNonFinite,
                         ::testing::Values(FaultCase{"PhaseSample", Fault::kPhaseSample},
                                           FaultCase{"TimeIn", Fault::kTimeIn}),
                         tovlex::test::CaseName());

}  // namespace
