// readNumber against std::from_chars: the same end and the same bits, for
// the texts tovlex-run meets (shortest forms, fixed digits, exponents) and
// for texts at the edges of its exact path.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "host/fields.h"

namespace {

using tovlex::run::readNumber;

// Empty where they agree, else what each read.
std::string disagreement(const std::string& text) {
  const char* end = text.data() + text.size();
  // Both results start from the same value; from_chars leaves its own untouched when it fails.
  double want = -1.0;
  const auto [stop, ec] = std::from_chars(text.data(), end, want);
  // Any from_chars error, out of range as for 1e400 included, becomes null, the form in which
  // readNumber is expected to report failure.
  const char* wantEnd = ec == std::errc() ? stop : nullptr;
  double got = -1.0;
  const char* gotEnd = readNumber(text.data(), end, got);
  // Values count only when both readers succeed. Comparing bits tells -0 from 0 and lets a NaN
  // equal an identical NaN, which == would not.
  if (wantEnd == gotEnd &&
      (gotEnd == nullptr || std::bit_cast<std::uint64_t>(want) == std::bit_cast<std::uint64_t>(got))) {
    return {};
  }
  char line[160];
  // %a prints the doubles in hexadecimal, so a difference in the last bit shows; an end of -1
  // stands for a failed read.
  std::snprintf(line, sizeof line, "'%s': from_chars %a ends at %td, readNumber %a ends at %td", text.c_str(),
                want, wantEnd ? wantEnd - text.data() : -1, got, gotEnd ? gotEnd - text.data() : -1);
  return line;
}

TEST(ReadNumber, EdgeTextsAsFromChars) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even one,
  // 9007199254740992. Texts such as 1.5e also check where reading stops: after 1.5, since no
  // exponent digits follow.
  const char* texts[] = {
      "0",
      "-0",
      "1",
      "-1",
      "0.5",
      "-0.25",
      "7.8125e-05",
      "1e22",
      "1e23",
      "1e-22",
      "1e-23",
      "9007199254740992",
      "9007199254740993",
      "9007199254740993.0",
      "0.9007199254740993",
      "1234567890123456789",
      "12345678901234567890",
      "0.0000000000000000001",
      "1.5e",
      "1.5e+",
      "1.5e-",
      "1.e5",
      ".5",
      "-.5",
      "-",
      "",
      "+1",
      "1.5x",
      "1,2",
      "1e5,",
      "0x10",
      "00.5",
      "1E5",
      "1e+05",
      "1e00005",
      "1e99999",
      "1e-400",
      "1e400",
      "nan",
      "-nan",
      "inf",
      "-inf",
      "infinity",
      "2.2250738585072014e-308",
      "4.9406564584124654e-324",
      "1.7976931348623157e308",
      "-0.4784667754637768",
      "0.9996951938621975",
      "50.300000000000125",
      " 1",
      "1 ",
  };
  for (const char* text : texts) EXPECT_EQ(disagreement(text), "");
}

TEST(ReadNumber, WrittenDoublesAsFromChars) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> near(-100.0, 100.0);
  std::uniform_int_distribution<int> digits(1, 17);
  int failures = 0;
  for (int i = 0; i < 300000 && failures < 5; ++i) {
    // Odd rounds take any 64-bit pattern as a double, so subnormals, infinities and NaNs can occur
    // too.
    const double v = i % 2 == 0 ? near(random) : std::bit_cast<double>(random());
    char text[64];
    // to_chars writes no terminating zero, so the string is built from its end pointer, and copied
    // before the buffer is reused below.
    const std::string shortest(text, std::to_chars(text, text + sizeof text, v).ptr);
    std::snprintf(text, sizeof text, "%.*g", digits(random), v);
    for (const std::string& s : {shortest, std::string(text)}) {
      const std::string why = disagreement(s);
      // One round can fail for both texts and bring the count to six, hence the second limit here.
      if (!why.empty() && ++failures <= 5) ADD_FAILURE() << why;
    }
  }
}

}  // namespace
