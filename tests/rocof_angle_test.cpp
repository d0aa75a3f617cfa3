// Rocof_Angle_Correction: its constants and its values at the window
// lengths and delays that the M-class block produces.
#include "m_class/rocof_angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "builds/mexa64/tovlex_mclass_10000_sf.h"
#include "builds/mexa64/tovlex_mclass_12800_sf.h"
#include "builds/mexa64/tovlex_mclass_4000_sf.h"
#include "builds/mexw32/tovlex_mclass_10000_sf.h"
#include "builds/mexw32/tovlex_mclass_12800_sf.h"
#include "builds/mexw32/tovlex_mclass_4000_sf.h"
#include "builds/mexw64/tovlex_mclass_10000_sf.h"
#include "builds/mexw64/tovlex_mclass_12800_sf.h"
#include "builds/mexw64/tovlex_mclass_4000_sf.h"
#include "tests/host_support.h"

namespace {

using tovlex::Platform;
using tovlex::mclass::kRocofAngle32;
using tovlex::mclass::kRocofAngle64;
using tovlex::mclass::kRocofAngleFactor;
using tovlex::mclass::RocofAngleCoefficients;

using tovlex::test::PrintTo;

double correction(double window_cycles, double delay, double rocof) {
  return tovlex::mclass::rocof_angle_correction(window_cycles, delay, rocof, kRocofAngle64);
}

// The factor is -(pi/6) rounded once. The 64-bit coefficients are those of
// the quadratic in the window cycles c, -23/90000*c*c + 151/6000*c + 137/360
// (0.5 at 5 cycles, 1.0 at 50), as the block carries them: 13 or 14 units in
// the last place from the nearest doubles of those fractions.
TEST(RocofAngleConstants, TheFactorAndThe64BitCoefficients) {
  EXPECT_EQ(kRocofAngleFactor, -(3.141592653589793 / 6));
  EXPECT_EQ(kRocofAngleFactor, -0.5235987755982988);
  EXPECT_NE(kRocofAngleFactor, -0.5235987755982989);
  EXPECT_EQ(kRocofAngle64.q2, -0.00025555555555555634);
  EXPECT_EQ(kRocofAngle64.q1, 0.025166666666666712);
  EXPECT_EQ(kRocofAngle64.q0, 0.3805555555555548);
  EXPECT_NE(kRocofAngle64.q2, -0.0002555555555555556);
  EXPECT_NE(kRocofAngle64.q1, 0.025166666666666667);
  EXPECT_NE(kRocofAngle64.q0, 0.38055555555555554);
}

// The 32-bit coefficients: two to four units in the last place from the
// 64-bit ones, and 9 to 12 from the nearest doubles of the fractions.
TEST(RocofAngleConstants, The32BitCoefficients) {
  EXPECT_EQ(kRocofAngle32.q2, -0.00025555555555555623);
  EXPECT_EQ(kRocofAngle32.q1, 0.025166666666666702);
  EXPECT_EQ(kRocofAngle32.q0, 0.38055555555555504);
  EXPECT_NE(kRocofAngle32.q2, kRocofAngle64.q2);
  EXPECT_NE(kRocofAngle32.q1, kRocofAngle64.q1);
  EXPECT_NE(kRocofAngle32.q0, kRocofAngle64.q0);
  EXPECT_NE(kRocofAngle32.q0, 0.38055555555555554);
}

template <class Build>
void expect_coefficients(const RocofAngleCoefficients& q) {
  const RocofAngleCoefficients& used = tovlex::mclass::rocof_angle_coefficients(Build::kPlatform);
  EXPECT_EQ(used.q2, q.q2) << Build::kSFunctionName;
  EXPECT_EQ(used.q1, q.q1) << Build::kSFunctionName;
  EXPECT_EQ(used.q0, q.q0) << Build::kSFunctionName;
}

// Every 64-bit M-class build, Linux and Windows, uses the 64-bit set; every
// 32-bit one the 32-bit set.
TEST(RocofAngleConstants, EachMClassBuildUsesItsPlatformsCoefficients) {
  expect_coefficients<mexa64::tovlex_mclass_12800_sf>(kRocofAngle64);
  expect_coefficients<mexa64::tovlex_mclass_10000_sf>(kRocofAngle64);
  expect_coefficients<mexa64::tovlex_mclass_4000_sf>(kRocofAngle64);
  expect_coefficients<mexw64::tovlex_mclass_12800_sf>(kRocofAngle64);
  expect_coefficients<mexw64::tovlex_mclass_10000_sf>(kRocofAngle64);
  expect_coefficients<mexw64::tovlex_mclass_4000_sf>(kRocofAngle64);
  expect_coefficients<mexw32::tovlex_mclass_12800_sf>(kRocofAngle32);
  expect_coefficients<mexw32::tovlex_mclass_10000_sf>(kRocofAngle32);
  expect_coefficients<mexw32::tovlex_mclass_4000_sf>(kRocofAngle32);
}

struct CorrectionCase {
  const char* name;
  double window_cycles;
  double delay;
  double rocof;
  double expected;  // rad
  double tolerance;
};

class RocofAngle : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(RocofAngle, HasTheExpectedValue) {
  const CorrectionCase& k = GetParam();
  EXPECT_NEAR(correction(k.window_cycles, k.delay, k.rocof), k.expected, k.tolerance);
}

// A 50 Hz channel before its first reset (w 2.0, d 0.02 s) and after it
// (w 6.0, d 0.06 s); the quadratic is 0.5 at 5 cycles and 1.0 at 50, where
// r*d*d = 0.02 gives -pi/300.
INSTANTIATE_TEST_SUITE_P(
    Values, RocofAngle,
    ::testing::Values(CorrectionCase{"NotYetReset", 2.0, 0.02, 1.0, -1.0472e-4, 1e-9},
                      CorrectionCase{"AfterReset", 6.0, 0.06, 1.0, -9.8462e-4, 5e-9},
                      CorrectionCase{"AfterResetFalling", 6.0, 0.06, -1.0, 9.8462e-4, 5e-9},
                      CorrectionCase{"FiftyCycles", 50.0, 0.1, 2.0, -0.010471975511965978, 1e-14},
                      CorrectionCase{"FirstStepAt12800", 2.0, 0.02, 50.0 * 12800, -67.0206, 1e-4}),
    tovlex::test::CaseName());

TEST(RocofAngleCorrection, HasTheSignOppositeToTheRocof) {
  for (double w : {2.0, 6.0, 17.5}) {
    for (double r : {1e-3, 0.7, 3.0, 640000.0}) {
      const double up = correction(w, 0.06, r);
      EXPECT_LT(up, 0.0);
      EXPECT_EQ(correction(w, 0.06, -r), -up);
    }
  }
  EXPECT_TRUE(std::signbit(correction(6.0, 0.06, +0.0)));
  EXPECT_EQ(correction(6.0, 0.06, +0.0), 0.0);
  EXPECT_FALSE(std::signbit(correction(6.0, 0.06, -0.0)));
}

// Window cycles are clamped to [5, 50], the lower bound tested first; NaN
// passes.
TEST(RocofAngleCorrection, ClampsTheWindowCycles) {
  const double d = 0.05, r = 1.25;
  EXPECT_EQ(correction(2.0, d, r), correction(5.0, d, r));
  EXPECT_EQ(correction(4.999, d, r), correction(5.0, d, r));
  EXPECT_EQ(correction(50.001, d, r), correction(50.0, d, r));
  EXPECT_EQ(correction(1e6, d, r), correction(50.0, d, r));
  EXPECT_NE(correction(5.0, d, r), correction(5.001, d, r));
  EXPECT_NE(correction(50.0, d, r), correction(49.999, d, r));
  EXPECT_TRUE(std::isnan(correction(std::numeric_limits<double>::quiet_NaN(), d, r)));
  EXPECT_TRUE(std::isnan(correction(6.0, d, std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
