// Measurements of the P-class block on real signals through its
// deliverables: magnitude, phase angle and frequency of the positive
// sequence, the report_mode switch, and recovery from non-finite samples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "p_class/helpers.h"
#include "tests/block_fixture.h"

namespace tovlex::test {
namespace {

constexpr int kRetuneFrequency = pclass::kFrame.retune_frequency;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string pclass(int fsamp) { return "tovlex_pclass_" + std::to_string(fsamp) + "_sf"; }

// Samples per 50 Hz period.
long period_samples(int fsamp) { return fsamp / 50; }

// A block of one rate, set up with gain_coeffs (0, 0, 1).
class PclassRun : public ::testing::TestWithParam<int> {
 protected:
  int fsamp() const { return GetParam(); }
  // First step at which channel A's Triangle_Filters are full: 2L + 1.
  long full() const { return 2 * period_samples(fsamp()) + 1; }
  BlockRun make_run() const {
    BlockRun run(pclass(fsamp()));
    run.set_up();
    return run;
  }
};

std::string rate_name(const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); }

// 50 Hz of amplitude A and phase phi0: the output is A at phi0.
struct Phasor {
  double amp;
  double phi;
};

class FiftyHertz : public PclassRun {};

TEST_P(FiftyHertz, GivesAmplitudeAndPhaseOnceTheFiltersAreFull) {
  const Phasor cases[] = {{1.0, 0.0}, {325.2691193458119, 1.0}, {0.001, -2.5}, {5.0, 3.0}, {2.0, -kPi}};
  for (const Phasor& c : cases) {
    BlockRun run = make_run();
    const std::vector<StepOutputs> out =
        run.run(fsamp() * 3 / 10, [&](long n) { return balanced(fsamp(), n, 50.0, c.amp, c.phi); });
    for (long n = full(); n <= static_cast<long>(out.size()); ++n) {
      const StepOutputs& o = out[static_cast<std::size_t>(n - 1)];
      ASSERT_NEAR(o.magnitude, c.amp, 1e-12 * c.amp) << "A " << c.amp << " step " << n;
      ASSERT_NEAR(wrap_angle(o.phase_angle - c.phi), 0.0, 1e-12) << "phi0 " << c.phi << " step " << n;
      ASSERT_NEAR(o.frequency, 50.0, 1e-9) << "step " << n;
    }
  }
}

TEST_P(FiftyHertz, NegativeSequenceGivesNearlyNothing) {
  BlockRun run = make_run();
  const std::vector<StepOutputs> out =
      run.run(fsamp() / 2, [&](long n) { return balanced(fsamp(), n, 50.0, 2.0, 0.3, true); });
  for (long n = full(); n <= static_cast<long>(out.size()); ++n) {
    const double m = out[static_cast<std::size_t>(n - 1)].magnitude;
    // Exactly cancelled while channel A keeps its 50 Hz tuning.
    if (out[static_cast<std::size_t>(n - 1)].active_a && n < 3 * period_samples(fsamp())) {
      ASSERT_LT(m, 1e-12) << "step " << n;
    }
    ASSERT_LT(m, 0.01 * 2.0) << "step " << n;
  }
}

TEST_P(FiftyHertz, PhaseAAloneGivesAThird) {
  BlockRun run = make_run();
  const std::vector<StepOutputs> out = run.run(fsamp() / 2, [&](long n) {
    Sample s = balanced(fsamp(), n, 50.0, 3.0, 0.3);
    s.b = s.c = 0.0;
    return s;
  });
  for (long n = full(); n <= static_cast<long>(out.size()); ++n) {
    const StepOutputs& o = out[static_cast<std::size_t>(n - 1)];
    ASSERT_NEAR(o.magnitude, 1.0, 1e-5) << "step " << n;
    ASSERT_NEAR(o.phase_angle, 0.3, 1e-5) << "step " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FiftyHertz, ::testing::Values(12800, 10000, 4000), rate_name);

// 51 Hz: the angle advances by 2*pi per second of time tag.
class FiftyOneHertz : public PclassRun {};

TEST_P(FiftyOneHertz, AngleAdvancesWithTheTimeTagAndFrequencyIsFiftyOne) {
  BlockRun run = make_run();
  const double phi0 = 0.4;
  const std::vector<StepOutputs> out =
      run.run(2L * fsamp(), [&](long n) { return balanced(fsamp(), n, 51.0, 1.0, phi0); });
  for (long n = full(); n <= static_cast<long>(out.size()); ++n) {
    const StepOutputs& o = out[static_cast<std::size_t>(n - 1)];
    ASSERT_NEAR(wrap_angle(o.phase_angle - wrap_angle(phi0 + kTwoPi * o.time_tag)), 0.0, 1e-10)
        << "step " << n;
    // The Step_Frequency also needs the previous step's angle to be full.
    if (n > full()) {
      ASSERT_NEAR(o.frequency, 51.0, 1e-8) << "step " << n;
    }
    // The Sinc_Gain undoes the attenuation while the channel is still tuned
    // to 50 Hz; once re-tuned to 51 Hz the magnitude is exact.
    ASSERT_NEAR(o.magnitude, 1.0, n < fsamp() / 5 ? 1e-4 : 1e-12) << "step " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FiftyOneHertz, ::testing::Values(12800, 10000, 4000), rate_name);

// report_mode chooses per step between the per-sample values and the
// Report_Values, which are kept up either way.
TEST(ReportMode, SwitchesOutputsZeroToFourAtOnce) {
  constexpr int kFs = 12800;
  constexpr long kSteps = 4000, kOffFrom = 1000, kOnFrom = 2300;
  BlockRun reported(pclass(kFs)), per_sample(pclass(kFs)), toggled(pclass(kFs));
  for (BlockRun* r : {&reported, &per_sample, &toggled}) r->set_up();
  reported.block().setReportMode(1);
  toggled.block().setReportMode(1);
  auto same = [](const StepOutputs& a, const StepOutputs& b) {
    return a.time_tag == b.time_tag && a.magnitude == b.magnitude && a.phase_angle == b.phase_angle &&
           a.frequency == b.frequency && a.rocof == b.rocof && a.strobe == b.strobe;
  };
  int differing = 0;
  for (long n = 1; n <= kSteps; ++n) {
    if (n == kOffFrom) toggled.block().setReportMode(0);
    if (n == kOnFrom) toggled.block().setReportMode(1);
    const Sample s = balanced(kFs, n, 51.0, 1.0, 0.2);
    const StepOutputs r = reported.step(s), p = per_sample.step(s), t = toggled.step(s);
    ASSERT_EQ(r.strobe, p.strobe) << "step " << n;
    const bool off = n >= kOffFrom && n < kOnFrom;
    ASSERT_TRUE(same(t, off ? p : r)) << "step " << n;
    if (!same(r, p)) ++differing;
  }
  EXPECT_GT(differing, kSteps / 2) << "the two forms must differ for the switch to show";
}

// One non-finite sample spoils the outputs for a while; the block then
// recovers on its own, and the re-tuning frequency stays a number.
struct BadSample {
  const char* name;
  bool on_time_in;
};

std::string bad_sample_name(const ::testing::TestParamInfo<std::tuple<int, BadSample>>& info) {
  return std::string(std::get<1>(info.param).name) + "_" + std::to_string(std::get<0>(info.param));
}

class NonFiniteInput : public ::testing::TestWithParam<std::tuple<int, BadSample>> {};

TEST_P(NonFiniteInput, BlockRecoversWithinHalfASecond) {
  const int fs = std::get<0>(GetParam());
  const bool on_time_in = std::get<1>(GetParam()).on_time_in;
  const double amp = 1.5, phi0 = 0.7;
  const long bad = fs / 2, recovered_by = bad + fs / 2, last = bad + fs;
  BlockRun run(pclass(fs));
  run.set_up();
  std::vector<StepOutputs> out;
  long last_wrong = 0;
  for (long n = 1; n <= last; ++n) {
    Sample s = balanced(fs, n, 50.0, amp, phi0);
    if (n == bad) (on_time_in ? s.time_in : s.a) = kNaN;
    out.push_back(run.step(s));
    const StepOutputs& o = out.back();
    ASSERT_FALSE(std::isnan(run.block().dworkDouble(kRetuneFrequency)[0])) << "step " << n;
    if (n == bad) {
      EXPECT_FALSE(std::isfinite(o.magnitude));
      EXPECT_TRUE(!on_time_in || !std::isfinite(o.time_tag));
    }
    const bool right = std::fabs(o.magnitude - amp) < 1e-6 &&
                       std::fabs(wrap_angle(o.phase_angle - phi0)) < 1e-6 &&
                       std::fabs(o.frequency - 50.0) < 1e-6;
    if (n >= bad && !right) last_wrong = n;
  }
  EXPECT_LT(last_wrong, recovered_by)
      << "still wrong " << static_cast<double>(last_wrong - bad) / fs << " s after the sample";
  // Hand-overs go on at the steady cycle, give or take a step.
  const long cycle = fs == 12800 ? 898 : fs == 10000 ? 701 : 281;
  std::vector<long> after;
  for (long h : handover_steps(out)) {
    if (h > bad) after.push_back(h);
  }
  ASSERT_GE(after.size(), static_cast<std::size_t>(fs / cycle - 2));
  for (std::size_t i = 1; i < after.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(after[i] - after[i - 1]), static_cast<double>(cycle), 1.0)
        << "at " << after[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, NonFiniteInput,
                         ::testing::Combine(::testing::Values(12800, 10000, 4000),
                                            ::testing::Values(BadSample{"PhaseA", false},
                                                              BadSample{"TimeIn", true})),
                         bad_sample_name);

}  // namespace
}  // namespace tovlex::test
