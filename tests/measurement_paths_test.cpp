// Paths of both blocks that a steady 50 Hz signal does not reach: the
// correction polynomials and the Sinc_Gain away from 50 Hz, a frequency ramp
// and the sign of the M-class ROCOF angle correction, frequencies at the
// 40 and 70 Hz bounds, infinite samples and non-finite coefficients, and the
// model checksum words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "builds/mexa64/tovlex_mclass_10000_sf.h"
#include "builds/mexa64/tovlex_mclass_12800_sf.h"
#include "builds/mexa64/tovlex_mclass_4000_sf.h"
#include "builds/mexa64/tovlex_pclass_10000_sf.h"
#include "builds/mexa64/tovlex_pclass_12800_sf.h"
#include "builds/mexa64/tovlex_pclass_4000_sf.h"
#include "builds/mexw32/tovlex_mclass_10000_sf.h"
#include "builds/mexw32/tovlex_mclass_12800_sf.h"
#include "builds/mexw32/tovlex_mclass_4000_sf.h"
#include "builds/mexw32/tovlex_pclass_10000_sf.h"
#include "builds/mexw32/tovlex_pclass_12800_sf.h"
#include "builds/mexw32/tovlex_pclass_4000_sf.h"
#include "tests/block_fixture.h"
#include "tests/host_support.h"

namespace tovlex::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string deliverable(const char* block, int fsamp) {
  return std::string("tovlex_") + block + "_" + std::to_string(fsamp) + "_sf";
}

struct BlockRate {
  const char* name;
  const char* block;  // "pclass" or "mclass"
  int fsamp;
  std::string deliverable() const { return test::deliverable(block, fsamp); }
  bool mclass() const { return block[0] == 'm'; }
  const FrameVectors& vectors() const { return frame_vectors(deliverable()); }
  // Steps until a steady input is measured by a settled, re-tuned channel.
  long settled() const { return mclass() ? 2 * fsamp : fsamp; }
};

// Test names of (block and rate, case) pairs.
struct PairName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& tested) const {
    return std::string(std::get<0>(tested.param).name) + "_" + std::get<1>(tested.param).name;
  }
};

constexpr BlockRate kBlockRates[] = {{"P12800", "pclass", 12800},
                                     {"P4000", "pclass", 4000},
                                     {"M12800", "mclass", 12800},
                                     {"M4000", "mclass", 4000}};

class Paths : public ::testing::TestWithParam<BlockRate> {};

// A run with gain (c0, c1, c2) and phase (p0, p1, p2) coefficients against
// one with (0, 0, 1) and (0, 0, 0) on the same 55 Hz signal: nothing but G
// differs, so the magnitude is multiplied by g(f) and the angle turned by
// p(f), both at the Correction_Frequency the step starts from.
TEST_P(Paths, CorrectionPolynomialsScaleAndTurnAtTheCorrectionFrequency) {
  const BlockRate& b = GetParam();
  const double c[3] = {1e-3, -0.1, 3.5};     // g(50) = 1, g(55) = 1.025
  const double p[3] = {2e-4, -0.015, 0.25};  // p(50) = 0, p(55) = 0.03
  BlockRun plain(b.deliverable()), corrected(b.deliverable());
  plain.set_up();
  corrected.set_up();
  corrected.block().setGainCoeffs(c[0], c[1], c[2]);
  corrected.block().setPhaseCoeffs(p[0], p[1], p[2]);
  long checked = 0;
  double f_min = 70.0;
  for (long n = 1; n <= b.settled() + b.fsamp / 4; ++n) {
    const double f = corrected.block().dworkDouble(b.vectors().correction_frequency)[0];
    const Sample s = balanced(b.fsamp, n, 55.0, 1.2, 0.3);
    const StepOutputs x = plain.step(s), y = corrected.step(s);
    ASSERT_EQ(x.frequency, y.frequency) << "step " << n;
    ASSERT_EQ(x.time_tag, y.time_tag) << "step " << n;
    if (n < b.settled()) continue;
    const double g = (f * f * c[0] + f * c[1]) + c[2];
    const double phase = (f * f * p[0] + f * p[1]) + p[2];
    ASSERT_NEAR(y.magnitude, x.magnitude * g, 1e-13) << "step " << n;
    ASSERT_NEAR(wrapped(y.phase_angle - (x.phase_angle + phase)), 0.0, 1e-12) << "step " << n;
    f_min = std::min(f_min, f);
    ++checked;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(f_min, 54.9) << "the corrections must be evaluated away from 50 Hz";
}

// The Sinc_Gain undoes the attenuation of the two one-period averages for a
// signal away from the channel's tuned frequency: before the first re-tuning
// both channels are at 50 Hz, and a 52 Hz signal still reads its amplitude,
// not the (sin x/x)^2 = 0.9947 of it that the averages leave.
TEST(SincGain, RestoresTheAmplitudeOffTheTunedFrequency) {
  for (const int fsamp : {12800, 10000, 4000}) {
    const BlockRate b{"", "pclass", fsamp};
    const double amp = 1.4;
    const double x = (2.0 * 0.02) * kPi;
    const double attenuated = amp * std::pow(std::sin(x) / x, 2);
    BlockRun run(b.deliverable());
    run.set_up();
    // Both one-period averages filled, and not yet handed over.
    const long from = 2 * b.fsamp / 50 + 2, to = 5 * b.fsamp / 100 - 2;
    for (long n = 1; n <= to; ++n) {
      const StepOutputs o = run.step(balanced(b.fsamp, n, 52.0, amp, 0.1));
      if (n < from) continue;
      ASSERT_NEAR(o.magnitude, amp, 2e-3) << fsamp << " step " << n;
      ASSERT_GT(std::fabs(o.magnitude - attenuated), 5e-3) << fsamp << " step " << n;
    }
  }
}

// A frequency that rises or falls at a known rate: the mean of the per-sample
// ROCOF over the last half second is that rate, with its sign, and the
// frequency is that of the signal at the Time_Tag.
struct Ramp {
  const char* name;
  double rocof;  // Hz/s
};

class FrequencyRamp : public ::testing::TestWithParam<std::tuple<BlockRate, Ramp>> {};

// Phase of the ramp 50 + R*t with phase 0 at t = 0.
double ramp_phase(double R, double t) { return kTwoPi * (50.0 * t + 0.5 * R * t * t); }

Sample ramp_sample(int fsamp, long n, double R, double amp) {
  const double t = static_cast<double>(n - 1) / fsamp;
  const double x = ramp_phase(R, t);
  return {t, amp * std::cos(x), amp * std::cos(x - kTwoPi / 3), amp * std::cos(x + kTwoPi / 3)};
}

TEST_P(FrequencyRamp, RocofAndFrequencyFollowTheRamp) {
  const auto& [b, ramp] = GetParam();
  const double R = ramp.rocof;
  BlockRun run(b.deliverable());
  run.set_up();
  const long last = b.settled() + b.fsamp;
  double sum = 0.0;
  long count = 0;
  for (long n = 1; n <= last; ++n) {
    const StepOutputs o = run.step(ramp_sample(b.fsamp, n, R, 1.0));
    if (n <= last - b.fsamp / 2) continue;
    sum += o.rocof;
    ++count;
    EXPECT_NEAR(o.frequency, 50.0 + R * o.time_tag, 0.02) << "step " << n;
  }
  EXPECT_NEAR(sum / static_cast<double>(count), R, 0.02 * std::fabs(R));
}

// The M-class block turns its angle by -(q*r*d*d)*pi/6 to undo the lag of
// its six-period window on a changing frequency. On the ramp the phase angle
// is that of the signal at the Time_Tag (measured against 50 Hz) to within a
// small part of the correction; with the opposite sign it would be off by
// twice the correction.
TEST(RocofAngleCorrectionSign, BringsTheAngleOfARampToTheTimeTag) {
  for (const int fsamp : {12800, 4000}) {
    for (const double R : {4.0, -4.0}) {
      BlockRun run(deliverable("mclass", fsamp));
      run.set_up();
      double worst = 0.0, smallest_correction = kInf;
      // From 1.8 s to 2.3 s the ramp stays inside 40..70 Hz.
      for (long n = 1; n <= 23L * fsamp / 10; ++n) {
        const StepOutputs o = run.step(ramp_sample(fsamp, n, R, 1.0));
        if (n < 18L * fsamp / 10) continue;
        const double f = 50.0 + R * o.time_tag;
        const double d = 3.0 / f;  // half of six periods
        const double q = (36.0 * -0.00025555555555555634 + 6.0 * 0.025166666666666712) + 0.3805555555555548;
        const double correction = -(q * R * d * d) * (kPi / 6);
        const double truth = wrapped(ramp_phase(R, o.time_tag) - kTwoPi * 50.0 * o.time_tag);
        worst = std::max(worst, std::fabs(wrapped(o.phase_angle - truth)));
        smallest_correction = std::min(smallest_correction, std::fabs(correction));
      }
      EXPECT_GT(smallest_correction, 2e-3) << fsamp << " " << R;
      EXPECT_LT(worst, 0.25 * smallest_correction) << fsamp << " R " << R;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ramps, FrequencyRamp,
                         ::testing::Combine(::testing::ValuesIn(kBlockRates),
                                            ::testing::Values(Ramp{"Rising", 2.0}, Ramp{"Falling", -2.0})),
                         PairName());

// Frequencies just inside the 40..70 Hz band are measured; beyond it the
// Step_Frequency, the smoothed frequency and so the frequency output stop at
// the bound, and the ROCOF at zero.
struct BandCase {
  const char* name;
  double f;
  double expected;
  bool beyond;
};

class Band : public ::testing::TestWithParam<std::tuple<BlockRate, BandCase>> {};

TEST_P(Band, FrequencyNearAndBeyondTheBounds) {
  const auto& [b, k] = GetParam();
  BlockRun run(b.deliverable());
  run.set_up();
  // The P-class re-tuning frequency moves 10 Hz/s: three seconds reach 70.
  const long from = 3L * b.fsamp + b.settled(), last = from + b.fsamp / 2;
  for (long n = 1; n <= last; ++n) {
    const StepOutputs o = run.step(balanced(b.fsamp, n, k.f, 1.0, 0.2));
    if (n < from) continue;
    if (k.beyond) {
      ASSERT_NEAR(o.frequency, k.expected, 1e-9) << "step " << n;
      ASSERT_NEAR(o.rocof, 0.0, 1e-6) << "step " << n;
    } else {
      ASSERT_NEAR(o.frequency, k.expected, 1e-6) << "step " << n;
      ASSERT_NEAR(o.magnitude, 1.0, 1e-6) << "step " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, Band,
                         ::testing::Combine(::testing::ValuesIn(kBlockRates),
                                            ::testing::Values(BandCase{"JustAboveForty", 40.5, 40.5, false},
                                                              BandCase{"JustBelowSeventy", 69.5, 69.5, false},
                                                              BandCase{"BelowForty", 38.0, 40.0, true},
                                                              BandCase{"AboveSeventy", 72.0, 70.0, true})),
                         PairName());

// A non-finite coefficient reaches only the magnitude and phase angle of its
// own step: every other output of that step, and every output from two steps
// on, has the bits of a run without it.
struct CoefficientFault {
  const char* name;
  bool phase;  // phase_coeffs, else gain_coeffs
  int element;
  double value;
};

class NonFiniteCoefficient : public ::testing::TestWithParam<std::tuple<BlockRate, CoefficientFault>> {};

TEST_P(NonFiniteCoefficient, SpoilsOnlyTheCorrectedOutputsOfItsStep) {
  const auto& [b, k] = GetParam();
  BlockRun clean(b.deliverable()), hit(b.deliverable());
  clean.set_up();
  hit.set_up();
  const auto set = [&](BlockRun& r, double v) {
    double q[3] = {0.0, 0.0, k.phase ? 0.0 : 1.0};
    q[k.element] = v;
    if (k.phase) {
      r.block().setPhaseCoeffs(q[0], q[1], q[2]);
    } else {
      r.block().setGainCoeffs(q[0], q[1], q[2]);
    }
  };
  const long bad = b.settled() + 7;  // no strobe at it or just after it
  for (long n = 1; n <= bad + b.fsamp / 10; ++n) {
    const Sample s = balanced(b.fsamp, n, 50.3, 1.0, 0.4);
    if (n == bad) set(hit, k.value);
    if (n == bad + 1) set(hit, k.phase ? 0.0 : (k.element == 2 ? 1.0 : 0.0));
    const StepOutputs x = clean.step(s), y = hit.step(s);
    ASSERT_FALSE(x.strobe && (n == bad || n == bad + 1)) << "pick another step";
    ASSERT_EQ(x.time_tag, y.time_tag) << "step " << n;
    ASSERT_EQ(x.frequency, y.frequency) << "step " << n;
    ASSERT_EQ(x.rocof, y.rocof) << "step " << n;
    ASSERT_EQ(x.strobe, y.strobe) << "step " << n;
    if (n == bad) {
      EXPECT_FALSE(std::isfinite(y.magnitude) && std::isfinite(y.phase_angle))
          << y.magnitude << " " << y.phase_angle;
    } else {
      ASSERT_EQ(x.magnitude, y.magnitude) << "step " << n;
      ASSERT_EQ(x.phase_angle, y.phase_angle) << "step " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Coefficients, NonFiniteCoefficient,
    ::testing::Combine(::testing::ValuesIn(kBlockRates),
                       ::testing::Values(CoefficientFault{"GainNaN", false, 0, kNaN},
                                         CoefficientFault{"GainInfinite", false, 2, kInf},
                                         CoefficientFault{"PhaseInfinite", true, 1, -kInf},
                                         CoefficientFault{"PhaseNaN", true, 2, kNaN})),
    PairName());

// An infinite phase sample spoils the outputs like a NaN one and is cleared
// the same way: a while later every output is right again, and the
// re-tuning frequency stays a number throughout.
struct InfiniteSample {
  const char* name;
  double value;
};

class InfinitePhaseSample : public ::testing::TestWithParam<std::tuple<BlockRate, InfiniteSample>> {};

TEST_P(InfinitePhaseSample, BlockRecovers) {
  const auto& [b, k] = GetParam();
  BlockRun run(b.deliverable());
  run.set_up();
  const double amp = 1.1, phi0 = -0.6;
  const long bad = b.fsamp / 2 + 11;
  const long recovered = bad + (b.mclass() ? 3 * b.fsamp / 2 : b.fsamp / 2);
  bool spoiled = false;
  for (long n = 1; n <= recovered + b.fsamp / 4; ++n) {
    Sample s = balanced(b.fsamp, n, 50.0, amp, phi0);
    if (n == bad) s.b = k.value;
    const StepOutputs o = run.step(s);
    ASSERT_FALSE(std::isnan(run.block().dworkDouble(b.vectors().retune_frequency)[0]))
        << "Retune_Frequency at step " << n;
    if (n >= bad && !std::isfinite(o.magnitude)) spoiled = true;
    if (n < recovered) continue;
    ASSERT_NEAR(o.magnitude, amp, 1e-6) << "step " << n;
    ASSERT_NEAR(wrapped(o.phase_angle - phi0), 0.0, 1e-6) << "step " << n;
    ASSERT_NEAR(o.frequency, 50.0, 1e-6) << "step " << n;
  }
  EXPECT_TRUE(spoiled);
}

INSTANTIATE_TEST_SUITE_P(Samples, InfinitePhaseSample,
                         ::testing::Combine(::testing::ValuesIn(kBlockRates),
                                            ::testing::Values(InfiniteSample{"Plus", kInf},
                                                              InfiniteSample{"Minus", -kInf})),
                         PairName());

// mdlStart stores the build's own four checksum words into elements 15-18.
struct ChecksumCase {
  const char* name;
  const uint32_T* words;
  bool native32 = false;  // the test-only block with the 32-bit behaviour
};

class ModelChecksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ModelChecksum, StoredWordsAreTheBuildsOwn) {
  BlockRun run(GetParam().native32 ? native32_path(GetParam().name) : GetParam().name);
  run.set_up();
  const int_T* sizes = run.block().simStruct()->sizes;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<uint32_T>(sizes[kSizesChecksum0 + i]), GetParam().words[i]) << "word " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ModelChecksum,
    ::testing::Values(ChecksumCase{"tovlex_pclass_12800_sf", mexa64::tovlex_pclass_12800_sf::kChecksum},
                      ChecksumCase{"tovlex_pclass_10000_sf", mexa64::tovlex_pclass_10000_sf::kChecksum},
                      ChecksumCase{"tovlex_pclass_4000_sf", mexa64::tovlex_pclass_4000_sf::kChecksum},
                      ChecksumCase{"tovlex_mclass_12800_sf", mexa64::tovlex_mclass_12800_sf::kChecksum},
                      ChecksumCase{"tovlex_mclass_10000_sf", mexa64::tovlex_mclass_10000_sf::kChecksum},
                      ChecksumCase{"tovlex_mclass_4000_sf", mexa64::tovlex_mclass_4000_sf::kChecksum}),
    CaseName());
INSTANTIATE_TEST_SUITE_P(
    Native32, ModelChecksum,
    ::testing::Values(ChecksumCase{"tovlex_pclass_12800_sf", mexw32::tovlex_pclass_12800_sf::kChecksum, true},
                      ChecksumCase{"tovlex_pclass_10000_sf", mexw32::tovlex_pclass_10000_sf::kChecksum, true},
                      ChecksumCase{"tovlex_pclass_4000_sf", mexw32::tovlex_pclass_4000_sf::kChecksum, true},
                      ChecksumCase{"tovlex_mclass_12800_sf", mexw32::tovlex_mclass_12800_sf::kChecksum, true},
                      ChecksumCase{"tovlex_mclass_10000_sf", mexw32::tovlex_mclass_10000_sf::kChecksum, true},
                      ChecksumCase{"tovlex_mclass_4000_sf", mexw32::tovlex_mclass_4000_sf::kChecksum, true}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(BlocksAndRates, Paths, ::testing::ValuesIn(kBlockRates), CaseName());

}  // namespace
}  // namespace tovlex::test
