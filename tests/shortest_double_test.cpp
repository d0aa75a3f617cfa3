// writeShortest against std::to_chars, byte for byte: edge cases, every
// power of ten and of two, and random bit patterns (TOVLEX_SHORTEST_SAMPLES
// of them, a few million by default).
#include "host/shortest_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovlex::run::kShortestDoubleRoom;
using tovlex::run::writeShortest;

// The view points into the caller's buffer, so it holds only until that buffer is written again;
// this is why mismatches keeps one buffer for each side. The error code is not looked at because
// 64 characters are ample: the longest texts, such as -2.2250738585072014e-308, have 24.
std::string_view reference(char (&buffer)[64], double v) {
  return {buffer, static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer)};
}

std::string_view shortest(char (&buffer)[64], double v) {
  return {buffer, static_cast<std::size_t>(writeShortest(buffer, v) - buffer)};
}

// Counts the values of `next` whose text differs; reports the first few.
template <class Next>
long mismatches(long count, Next next) {
  long failures = 0;
  char expected[64];
  char actual[64];
  for (long i = 0; i < count; ++i) {
    // Called exactly once per round, since the callers' lambdas step an index or a generator
    // forward.
    const double v = next();
    const std::string_view want = reference(expected, v);
    const std::string_view got = shortest(actual, v);
    // The order matters: failures rises only when the texts differ, and goes on rising after the
    // fifth message. Eight differences give five messages and a return value of 8.
    if (want != got && ++failures <= 5) {
      ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(v) << ": to_chars " << want
                    << ", writeShortest " << got;
    }
  }
  return failures;
}

TEST(ShortestDouble, EdgeCasesAsToChars) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // Some literals meet in one double: 9007199254740993.0 lies halfway between two doubles and
  // rounds to the even 9007199254740992. Others sit where the shorter layout changes: 0.001 ties
  // with 1e-03 and stays fixed, while 0.0001 loses to 1e-04.
  const double cases[] = {
      0.0,
      -0.0,
      kInf,
      -kInf,
      kNan,
      -kNan,
      std::numeric_limits<double>::signaling_NaN(),
      0.1,
      0.2,
      0.3,
      1.0 / 3,
      2.0 / 3,
      1e23,
      9007199254740993.0,
      9007199254740992.0,
      9007199254740991.0,
      5e-324,
      -5e-324,
      1e-323,
      std::numeric_limits<double>::denorm_min() * 0x1p51,
      std::numeric_limits<double>::min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      std::numeric_limits<double>::epsilon(),
      1.0,
      -1.0,
      2.0,
      10.0,
      100.0,
      123456.0,
      1e15,
      1e16,
      1e17,
      999999999999999.0,
      9999999999999998.0,
      1e21,
      1e22,
      123456789012345680000.0,
      0.0001,
      0.001,
      1e-5,
      0.00012345,
      1.2345e-5,
      640000.0000000058,
      50.000000000000455,
      -4.338289727456868e-08,
      2.2250738585072014e-308,
      1.7976931348623157e308,
      4.9406564584124654e-324,
      0x1p-1022,
      0x1p-1074,
      0x1.fffffffffffffp-1023,
      0x1p53,
      0x1p63,
      0x1p64,
      0x1p70,
      0x1.fffffffffffffp1023,
  };
  long i = 0;
  EXPECT_EQ(mismatches(static_cast<long>(std::size(cases)), [&] { return cases[i++]; }), 0);
}

TEST(ShortestDouble, PowersAndNeighboursAsToChars) {
  std::vector<double> values;
  // From the smallest subnormal to the largest power of two. At a normal power of two the gap to
  // the double below is half the gap above, so the range of texts that read back to it is
  // lopsided.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    // For the largest p, 2 * p overflows to infinity, which still points nextafter upwards.
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p)});
  }
  // 1e-325 and 1e-324 both read as zero, and their neighbours as taken here are zero too.
  for (int e = -325; e <= 308; ++e) {
    const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p)});
  }
  for (long n = 1; n < 100000; n = n * 3 + 1) values.push_back(static_cast<double>(n));
  std::size_t i = 0;
  EXPECT_EQ(mismatches(static_cast<long>(values.size()), [&] { return values[i++]; }), 0);
}

TEST(ShortestDouble, RandomBitPatternsAsToChars) {
  const char* env = std::getenv("TOVLEX_SHORTEST_SAMPLES");
  const long count = env != nullptr ? std::atol(env) : 3'000'000;
  // The fixed seed repeats the same patterns in each run, so a failure can be reproduced. Uniform
  // bits spread the values over all exponents, with about one in 1024 an infinity or a NaN.
  std::mt19937_64 random(20270101);
  EXPECT_EQ(mismatches(count, [&] { return std::bit_cast<double>(random()); }), 0);
  // Values like the blocks' outputs: short and long fractions near 1 and 50.
  std::uniform_real_distribution<double> near(-100.0, 100.0);
  EXPECT_EQ(mismatches(count / 4, [&] { return near(random); }), 0);
  // Rounding to six decimals gives short texts: 12.3456789 becomes 12.345679.
  EXPECT_EQ(mismatches(count / 4, [&] { return std::round(near(random) * 1e6) / 1e6; }), 0);
}

TEST(ShortestDouble, LogarithmsExactOverTheDoubleRange) {
  using namespace tovlex::run::shortest_detail;
  for (int e = -1100; e <= 1100; ++e) {
    const long double x = static_cast<long double>(e);
    // The floor goes towards minus infinity, not towards zero: e = -1 gives -0.301 and so -1.
    ASSERT_EQ(floorLog10Pow2(e), static_cast<int>(std::floor(x * std::log10(2.0L)))) << e;
    // This is the floor of log10(3/4 * 2^e): e = 2 means log10(3) = 0.477, so 0, and e = 0 means
    // log10(0.75), so -1.
    ASSERT_EQ(floorLog10ThreeQuartersPow2(e),
              static_cast<int>(std::floor(x * std::log10(2.0L) - std::log10(4.0L / 3.0L))))
        << e;
  }
  for (int e = -330; e <= 330; ++e) {
    ASSERT_EQ(floorLog2Pow10(e), static_cast<int>(std::floor(static_cast<long double>(e) * std::log2(10.0L))))
        << e;
  }
}

TEST(ShortestDouble, WritesNoMoreThanItsRoom) {
  char buffer[kShortestDoubleRoom + 16];
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    std::fill(std::begin(buffer), std::end(buffer), '#');
    const char* end = writeShortest(buffer, std::bit_cast<double>(random()));
    ASSERT_LE(end - buffer, 24);
    // The check starts at the promised room, not at end, so scratch writes between the two are
    // allowed. No number's text contains '#', so a character written past the room shows.
    for (std::size_t k = kShortestDoubleRoom; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], '#');
  }
}

}  // namespace
