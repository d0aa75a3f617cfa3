// The shortest decimal form of a double that reads back to the same bits,
// written exactly as std::to_chars(first, last, value) writes it, only
// faster: the digits by the Schubfach method over a table of powers of ten
// built at compile time, the layout (fixed or scientific, whichever is
// shorter, fixed on a tie) as the standard library chooses it.
#pragma once

#include <cstdint>

namespace tovlex::run {

// Room writeShortest needs at `at`: the text is at most 24 chars
// ("-2.2250738585072014e-308"), and it may write scratch bytes past it.
inline constexpr int kShortestDoubleRoom = 48;

// Writes `value` at `at`, which has room for kShortestDoubleRoom chars, and
// returns the end of the text.
char* writeShortest(char* at, double value);

namespace shortest_detail {

// The shortest correctly rounded digits of a finite positive double:
// value ~ digits * 10^exponent, without trailing zeros.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};
Decimal toDecimal(std::uint64_t bits);

// floor(e * log10(2)), floor(e * log10(2) - log10(4/3)), floor(e * log2(10))
// by fixed-point products, for the exponents a double needs.
constexpr int floorLog10Pow2(int e) { return static_cast<int>((e * std::int64_t{661971961083}) >> 41); }
constexpr int floorLog10ThreeQuartersPow2(int e) {
  return static_cast<int>((e * std::int64_t{661971961083} - std::int64_t{274743187321}) >> 41);
}
constexpr int floorLog2Pow10(int e) { return static_cast<int>((e * std::int64_t{913124641741}) >> 38); }

}  // namespace shortest_detail

}  // namespace tovlex::run
