// The numeric helpers of both blocks, to the bit: rounding conversions,
// angle wraps, the guarded arctangent and the comparison forms.
#include "p_class/helpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

#include "tests/block_fixture.h"

namespace tovlex {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The tests' own constant, not the blocks': the double nearest pi; kPi/2,
// kPi/4 and 3*kPi/4 are the doubles nearest pi/2, pi/4 and 3*pi/4.
using test::kPi;
constexpr double kIntMin = -2147483648.0;

// A quiet NaN whose payload differs from the block's own NaN constant, to
// tell passing a NaN through from returning the constant.
const double kInputNaN = std::bit_cast<double>(UINT64_C(0x7FF8000000000123));
const double kBlockNaN = std::bit_cast<double>(UINT64_C(0xFFF8000000000000));

struct Case {
  // int32 results are converted exactly.
  template <class T>
  Case(const char* w, T g, double e) : what(w), got(static_cast<double>(g)), want(e) {}
  const char* what;
  double got;
  double want;  // compared bit for bit: the sign of zero and the NaN matter
};

std::string hex(double v) {
  std::ostringstream os;
  os << std::hexfloat << v << " (0x" << std::hex << std::bit_cast<uint64_t>(v) << ")";
  return os.str();
}

TEST(Helpers, EveryCaseToTheBit) {
  initialize_non_finites();
  const std::vector<Case> cases = {
      // floor_cast
      {"floor_cast(-1.0)", floor_cast(-1.0), -1.0},
      {"floor_cast(-1.5)", floor_cast(-1.5), -2.0},
      {"floor_cast(2.7)", floor_cast(2.7), 2.0},
      {"floor_cast(-0.0)", floor_cast(-0.0), 0.0},
      {"floor_cast(-5e-7)", floor_cast(-5e-7), 0.0},
      {"floor_cast(-3 - 5e-7)", floor_cast(-3 - 5e-7), -3.0},
      {"floor_cast(-3 - 1e-6)", floor_cast(-3 - 1e-6), -4.0},
      {"floor_cast(NaN)", floor_cast(kInputNaN), kIntMin},
      {"floor_cast(3e9)", floor_cast(3e9), kIntMin},
      {"floor_cast(-3e9)", floor_cast(-3e9), kIntMin},
      {"floor_cast(+inf)", floor_cast(kInf), kIntMin},
      {"floor_cast(2147483648.0)", floor_cast(2147483648.0), kIntMin},
      {"floor_cast(2147483647.0)", floor_cast(2147483647.0), 2147483647.0},
      {"floor_cast(-2e9)", floor_cast(-2e9), -2e9},
      // ceil_cast
      {"ceil_cast(0.0)", ceil_cast(0.0), 0.0},
      {"ceil_cast(1.5)", ceil_cast(1.5), 2.0},
      {"ceil_cast(256.0)", ceil_cast(256.0), 256.0},
      {"ceil_cast(256 + 1e-6)", ceil_cast(256 + 1e-6), 257.0},
      {"ceil_cast(256 + 5e-7)", ceil_cast(256 + 5e-7), 256.0},
      {"ceil_cast(256.5)", ceil_cast(256.5), 257.0},
      {"ceil_cast(NaN)", ceil_cast(kInputNaN), kIntMin},
      {"ceil_cast(3e9)", ceil_cast(3e9), kIntMin},
      // wrap_angle: one step of the double 2*pi, bounds unchanged (the
      // results are x -+ 6.283185307179586 rounded once, an ulp from the
      // doubles nearest x -+ 2*pi)
      {"wrap_angle(3.5)", wrap_angle(3.5), -2.7831853071795862},
      {"wrap_angle(-3.5)", wrap_angle(-3.5), 2.7831853071795862},
      {"wrap_angle(-10.0)", wrap_angle(-10.0), -3.7168146928204138},
      {"wrap_angle(10.0)", wrap_angle(10.0), 3.7168146928204138},
      {"wrap_angle(pi)", wrap_angle(kPi), kPi},
      {"wrap_angle(-pi)", wrap_angle(-kPi), -kPi},
      {"wrap_angle(-0.0)", wrap_angle(-0.0), -0.0},
      {"wrap_angle(NaN)", wrap_angle(kInputNaN), kInputNaN},
      // reduce_angle
      {"reduce_angle(4.0)", reduce_angle(4.0), -2.2831853071795862},
      {"reduce_angle(-4.0)", reduce_angle(-4.0), 2.2831853071795862},
      {"reduce_angle(7.0)", reduce_angle(7.0), 0.7168146928204138},
      {"reduce_angle(0.0)", reduce_angle(0.0), 0.0},
      {"reduce_angle(pi)", reduce_angle(kPi), -kPi},
      {"reduce_angle(-pi)", reduce_angle(-kPi), -kPi},
      {"reduce_angle(-pi - 1e-7)", reduce_angle(-kPi - 1e-7), -kPi - 1e-7},
      // guarded_atan2(y, x)
      {"guarded_atan2(0, -1)", guarded_atan2(0.0, -1.0), kPi},
      {"guarded_atan2(1, 0)", guarded_atan2(1.0, 0.0), kPi / 2},
      {"guarded_atan2(-1, -0.0)", guarded_atan2(-1.0, -0.0), -kPi / 2},
      {"guarded_atan2(-0.0, -0.0)", guarded_atan2(-0.0, -0.0), 0.0},
      {"guarded_atan2(0.0, -0.0)", guarded_atan2(0.0, -0.0), 0.0},
      {"guarded_atan2(-0.0, 0.0)", guarded_atan2(-0.0, 0.0), 0.0},
      {"guarded_atan2(0.0, 0.0)", guarded_atan2(0.0, 0.0), 0.0},
      {"guarded_atan2(-inf, -inf)", guarded_atan2(-kInf, -kInf), -3 * kPi / 4},
      {"guarded_atan2(+inf, -inf)", guarded_atan2(kInf, -kInf), 3 * kPi / 4},
      {"guarded_atan2(-inf, +inf)", guarded_atan2(-kInf, kInf), -kPi / 4},
      {"guarded_atan2(+inf, +inf)", guarded_atan2(kInf, kInf), kPi / 4},
      {"guarded_atan2(+inf, 1)", guarded_atan2(kInf, 1.0), kPi / 2},
      {"guarded_atan2(1, +inf)", guarded_atan2(1.0, kInf), 0.0},
      {"guarded_atan2(+inf, 0)", guarded_atan2(kInf, 0.0), kPi / 2},
      {"guarded_atan2(-inf, -0.0)", guarded_atan2(-kInf, -0.0), -kPi / 2},
      {"guarded_atan2(-0.0, 1)", guarded_atan2(-0.0, 1.0), -0.0},
      {"guarded_atan2(NaN, 1)", guarded_atan2(kInputNaN, 1.0), kBlockNaN},
      {"guarded_atan2(1, NaN)", guarded_atan2(1.0, kInputNaN), kBlockNaN},
      {"guarded_atan2(NaN, 0)", guarded_atan2(kInputNaN, 0.0), kBlockNaN},
      {"guarded_atan2(+inf, NaN)", guarded_atan2(kInf, kInputNaN), kBlockNaN},
      // clamp, lower bound first; NaN passes
      {"clamp(NaN, 40, 70)", clamp(kInputNaN, 40.0, 70.0), kInputNaN},
      {"clamp(80, 40, 70)", clamp(80.0, 40.0, 70.0), 70.0},
      {"clamp(30, 40, 70)", clamp(30.0, 40.0, 70.0), 40.0},
      {"clamp(40, 40, 70)", clamp(40.0, 40.0, 70.0), 40.0},
      {"clamp(70, 40, 70)", clamp(70.0, 40.0, 70.0), 70.0},
      {"clamp(-0.0, 0, 1)", clamp(-0.0, 0.0, 1.0), -0.0},
      {"clamp(5, 10, 0)", clamp(5.0, 10.0, 0.0), 10.0},
      // at_least
      {"at_least(NaN, 40)", at_least(kInputNaN, 40.0), kInputNaN},
      {"at_least(39, 40)", at_least(39.0, 40.0), 40.0},
      {"at_least(40, 40)", at_least(40.0, 40.0), 40.0},
      {"at_least(-0.0, 0)", at_least(-0.0, 0.0), -0.0},
      {"at_least(0.0, -0.0)", at_least(0.0, -0.0), 0.0},
      // clamp_int and abs_value
      {"clamp_int(1, 2, 321)", clamp_int(1, 2, 321), 2.0},
      {"clamp_int(400, 2, 321)", clamp_int(400, 2, 321), 321.0},
      {"clamp_int(INT32_MIN, 2, 321)", clamp_int(INT32_MIN, 2, 321), 2.0},
      {"clamp_int(256, 2, 321)", clamp_int(256, 2, 321), 256.0},
      {"abs_value(-2.5)", abs_value(-2.5), 2.5},
      {"abs_value(-0.0)", abs_value(-0.0), -0.0},
      {"abs_value(NaN)", abs_value(kInputNaN), kInputNaN},
      // the non-finite constants
      {"NaN constant", non_finite.nan, kBlockNaN},
      {"+infinity", non_finite.inf, kInf},
      {"-infinity", non_finite.minus_inf, -kInf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint64_t>(c.got), std::bit_cast<uint64_t>(c.want))
        << c.what << ": got " << hex(c.got) << ", want " << hex(c.want);
  }
}

}  // namespace
}  // namespace tovlex
