// The rate-dependent constants of each build to the bit, against their
// values written out here: the doubles Fsamp, 1/Fsamp, 2/Fsamp, 0.5/Fsamp,
// 2*pi/Fsamp, 1/(2*pi/Fsamp) and 10/Fsamp, and the ring lengths, delay bounds
// and square-wave times in samples; and the build definitions of the P-class
// deliverables.
#include "p_class/rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "builds/mexa64/tovlex_pclass_10000_sf.h"
#include "builds/mexa64/tovlex_pclass_12800_sf.h"
#include "builds/mexa64/tovlex_pclass_4000_sf.h"

namespace tovlex {
namespace {

struct RateValues {
  double rate, sample_time, two_samples, half_sample, phase_step_per_hz, hz_per_radian, retune_step;
  // In all three tables the short and medium delay maxima are one below their ring lengths, as
  // with 321 and 322, while the long maximum stays well below its ring, as with 5121 and 7042.
  std::int32_t short_ring, short_delay_max, medium_ring, medium_delay_max, long_ring, long_delay_max;
  std::int32_t pulse_on_time, pulse_period;
};

// Declared without a body, so a rate that has no specialisation below fails to compile.
template <int F>
struct Expected;
template <>
struct Expected<12800> {
  // The initialiser is positional and must follow the member order of RateValues; two swapped
  // integers would still compile. The counts fit the same formulas at all three rates: F/40 + 2
  // for the short ring, here 320 + 2 = 322, and F/40 + 10 for the pulse on time, here 330.
  static constexpr RateValues kValues = {12800,
                                         7.8125e-05,
                                         0.00015625,
                                         3.90625e-05,
                                         0.0004908738521234052,
                                         2037.1832715762603,
                                         0.00078125,
                                         322,
                                         321,
                                         3843,
                                         3842,
                                         7042,
                                         5121,
                                         330,
                                         660};
};
template <>
struct Expected<10000> {
  static constexpr RateValues kValues = {
      10000, 0.0001, 0.0002, 5e-05, 0.0006283185307179586, 1591.5494309189535, 0.001, 252, 251, 3003, 3002,
      5502,  4001,   260,    520};
};
template <>
struct Expected<4000> {
  static constexpr RateValues kValues = {
      4000, 0.00025, 0.0005, 0.000125, 0.0015707963267948967, 636.6197723675813, 0.0025, 102, 101, 1203, 1202,
      2202, 1601,    110,    220};
};

template <class T>
class RateConstants : public ::testing::Test {};
using Rates = ::testing::Types<Rate<12800>, Rate<10000>, Rate<4000>>;
TYPED_TEST_SUITE(RateConstants, Rates);

// Deduces F from the pointer's type, since a typed test sees Rate<F> only as TypeParam. The
// argument is never dereferenced, so null will do, and the returned reference stays valid because
// kValues is static.
template <int F>
constexpr const RateValues& expected(Rate<F>*) {
  return Expected<F>::kValues;
}

TYPED_TEST(RateConstants, HaveTheirExactValues) {
  using R = TypeParam;
  const RateValues& t = expected(static_cast<R*>(nullptr));
  // EXPECT_EQ compares doubles with ==, without tolerance, so a constant that is one unit in the
  // last place off fails.
  EXPECT_EQ(R::rate, t.rate);
  EXPECT_EQ(R::sample_time, t.sample_time);
  EXPECT_EQ(R::two_samples, t.two_samples);
  EXPECT_EQ(R::half_sample, t.half_sample);
  EXPECT_EQ(R::phase_step_per_hz, t.phase_step_per_hz);
  EXPECT_EQ(R::hz_per_radian, t.hz_per_radian);
  EXPECT_EQ(R::retune_step, t.retune_step);
  EXPECT_EQ(R::short_ring, t.short_ring);
  EXPECT_EQ(R::short_delay_max, t.short_delay_max);
  EXPECT_EQ(R::medium_ring, t.medium_ring);
  EXPECT_EQ(R::medium_delay_max, t.medium_delay_max);
  EXPECT_EQ(R::long_ring, t.long_ring);
  EXPECT_EQ(R::long_delay_max, t.long_delay_max);
  EXPECT_EQ(R::pulse_on_time, t.pulse_on_time);
  EXPECT_EQ(R::pulse_period, t.pulse_period);
}

// At 4000 the quotient 1/(2*pi/Fsamp) lies one unit in the last place below
// Fsamp/(2*pi); the build uses the quotient.
TEST(RateConstants4000, HertzPerRadianIsTheQuotient) {
  EXPECT_EQ(Rate<4000>::hz_per_radian, 636.6197723675813);
  // Stepping from a positive value toward 0.0 gives the next smaller double, which pins the gap to
  // exactly one unit.
  EXPECT_EQ(Rate<4000>::hz_per_radian, std::nextafter(4000.0 / 6.283185307179586, 0.0));
}

template <class Build, int F>
void expect_build(const char* name, const char* model) {
  EXPECT_EQ(Build::kFsamp, F);
  // Compares the characters; EXPECT_EQ on two const char* would compare addresses.
  EXPECT_STREQ(Build::kSFunctionName, name);
  EXPECT_STREQ(Build::kModelName, model);
  // The extra parentheses keep the comma in the template argument list from splitting the macro's
  // argument.
  EXPECT_TRUE((std::is_same_v<typename Build::Block::R, Rate<F>>)) << name;
}

TEST(PclassBuilds, NamesAndRates) {
  expect_build<mexa64::tovlex_pclass_12800_sf, 12800>("tovlex_pclass_12800_sf", "tovlex_pclass_12800");
  expect_build<mexa64::tovlex_pclass_10000_sf, 10000>("tovlex_pclass_10000_sf", "tovlex_pclass_10000");
  expect_build<mexa64::tovlex_pclass_4000_sf, 4000>("tovlex_pclass_4000_sf", "tovlex_pclass_4000");
}

}  // namespace
}  // namespace tovlex
