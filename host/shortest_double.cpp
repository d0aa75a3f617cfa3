#include "host/shortest_double.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace tovlex::run {

namespace shortest_detail {

namespace {

// ---- Powers of ten ---------------------------------------------------------

// 10^j to 128 bits: floor(10^j * 2^(127 - floor(log2(10^j)))) + 1, the
// top bit set, an upper bound as the digit search needs.
struct Pow10 {
  std::uint64_t hi;
  std::uint64_t lo;
};

// The exponents j of the table: the negated decimal exponents the search
// uses for every finite double.
constexpr int kMinPow = -292;
constexpr int kMaxPow = 324;

// A non-negative integer of kLimbs 32-bit limbs, lowest first: wide enough
// for 5^kMaxPow and for 2^kTopBit / 5^-kMinPow to 184 bits and more.
constexpr int kLimbs = 27;
constexpr int kTopBit = 32 * kLimbs - 1;
using Big = std::array<std::uint32_t, kLimbs>;

constexpr void multiply(Big& b, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : b) {
    const std::uint64_t p = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
}

// b = floor(b / divisor).
constexpr void divide(Big& b, std::uint32_t divisor) {
  std::uint64_t rest = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const std::uint64_t part = (rest << 32) | b[i];
    b[i] = static_cast<std::uint32_t>(part / divisor);
    rest = part % divisor;
  }
}

constexpr int bitLength(const Big& b) {
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (b[i] != 0) return 32 * i + 32 - std::countl_zero(b[i]);
  }
  return 0;
}

constexpr std::uint64_t bitAt(const Big& b, int i) { return i < 0 ? 0 : (b[i / 32] >> (i % 32)) & 1; }

// The 128 highest bits of `b` (floor, as if shifted), plus one.
constexpr Pow10 highBitsPlusOne(const Big& b) {
  const int top = bitLength(b) - 1;
  Pow10 p = {0, 0};
  for (int i = 0; i < 64; ++i) {
    p.hi |= bitAt(b, top - i) << (63 - i);
    p.lo |= bitAt(b, top - 64 - i) << (63 - i);
  }
  p.lo += 1;
  if (p.lo == 0) p.hi += 1;
  return p;
}

// 10^j = 5^j * 2^j has the high bits of 5^j; 10^-m those of 2^kTopBit / 5^m,
// which nested floor divisions by 5 give exactly.
constexpr std::array<Pow10, kMaxPow - kMinPow + 1> powersOfTen() {
  std::array<Pow10, kMaxPow - kMinPow + 1> table{};
  Big five = {};
  five[0] = 1;
  for (int j = 0; j <= kMaxPow; ++j) {
    table[j - kMinPow] = highBitsPlusOne(five);
    multiply(five, 5);
  }
  Big inverse = {};
  inverse[kLimbs - 1] = std::uint32_t{1} << (kTopBit % 32);
  for (int m = 1; m <= -kMinPow; ++m) {
    divide(inverse, 5);
    table[-m - kMinPow] = highBitsPlusOne(inverse);
  }
  return table;
}

constexpr auto kPowersOfTen = powersOfTen();

// ---- Digits ------------------------------------------------------------------

struct Product {
  std::uint64_t hi;
  std::uint64_t lo;
};

inline Product multiply64(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ typedef unsigned __int128 Wide;
  const Wide p = static_cast<Wide>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  const std::uint64_t aLo = static_cast<std::uint32_t>(a);
  const std::uint64_t aHi = a >> 32;
  const std::uint64_t bLo = static_cast<std::uint32_t>(b);
  const std::uint64_t bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo;
  const std::uint64_t lh = aLo * bHi;
  const std::uint64_t hl = aHi * bLo;
  const std::uint64_t mid = (ll >> 32) + static_cast<std::uint32_t>(lh) + static_cast<std::uint32_t>(hl);
  return {aHi * bHi + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | static_cast<std::uint32_t>(ll)};
#endif
}

// floor(g * cp / 2^128), its lowest bit set when the product is not exact.
inline std::uint64_t roundToOdd(const Pow10& g, std::uint64_t cp) {
  const Product x = multiply64(g.lo, cp);
  const Product y = multiply64(g.hi, cp);
  const std::uint64_t y0 = y.lo + x.hi;
  const std::uint64_t y1 = y.hi + (y0 < x.hi ? 1 : 0);
  return y1 | (y0 > 1 ? 1 : 0);
}

constexpr int kMantissaBits = 52;
constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << kMantissaBits) - 1;
constexpr int kExponentBias = 1075;  // of the integer mantissa c in c * 2^q

// The shortest digits in the rounding interval of c * 2^q, the closest to it
// among them, ties to even.
Decimal shortestDigits(std::uint64_t c, int q, bool lowerBoundaryCloser) {
  const bool even = c % 2 == 0;
  const std::uint64_t cbl = 4 * c - 2 + (lowerBoundaryCloser ? 1 : 0);
  const std::uint64_t cb = 4 * c;
  const std::uint64_t cbr = 4 * c + 2;
  const int k = lowerBoundaryCloser ? floorLog10ThreeQuartersPow2(q) : floorLog10Pow2(q);
  const int h = q + floorLog2Pow10(-k) + 1;
  const Pow10& g = kPowersOfTen[-k - kMinPow];
  const std::uint64_t vbl = roundToOdd(g, cbl << h);
  const std::uint64_t vb = roundToOdd(g, cb << h);
  const std::uint64_t vbr = roundToOdd(g, cbr << h);
  const std::uint64_t lower = vbl + (even ? 0 : 1);
  const std::uint64_t upper = vbr - (even ? 0 : 1);
  const std::uint64_t s = vb / 4;
  if (s >= 10) {
    const std::uint64_t sp = s / 10;
    const bool upInside = lower <= 40 * sp;
    const bool wpInside = 40 * sp + 40 <= upper;
    if (upInside != wpInside) return {sp + (wpInside ? 1 : 0), k + 1};
  }
  const bool uInside = lower <= 4 * s;
  const bool wInside = 4 * s + 4 <= upper;
  if (uInside != wInside) return {s + (wInside ? 1 : 0), k};
  const std::uint64_t mid = 4 * s + 2;
  const bool roundUp = vb > mid || (vb == mid && (s & 1) != 0);
  return {s + (roundUp ? 1 : 0), k};
}

}  // namespace

Decimal toDecimal(std::uint64_t bits) {
  const std::uint64_t m = bits & kMantissaMask;
  const int e = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
  const std::uint64_t c = e != 0 ? m | (std::uint64_t{1} << kMantissaBits) : m;
  const int q = e != 0 ? e - kExponentBias : 1 - kExponentBias;
  Decimal d = shortestDigits(c, q, m == 0 && e > 1);
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  return d;
}

}  // namespace shortest_detail

namespace {

constexpr std::array<char, 200> digitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr auto kDigitPairs = digitPairs();

void writePair(char* at, std::uint32_t v) { std::memcpy(at, &kDigitPairs[2 * v], 2); }

// The decimal digits of `v` written to end just before `end`.
void writeDigitsBefore(char* end, std::uint64_t v) {
  constexpr std::uint32_t kEight = 100000000;
  while (v >= kEight) {
    const auto chunk = static_cast<std::uint32_t>(v % kEight);
    v /= kEight;
    end -= 8;
    const std::uint32_t high = chunk / 10000;
    const std::uint32_t low = chunk % 10000;
    writePair(end, high / 100);
    writePair(end + 2, high % 100);
    writePair(end + 4, low / 100);
    writePair(end + 6, low % 100);
  }
  auto w = static_cast<std::uint32_t>(v);
  while (w >= 100) {
    end -= 2;
    writePair(end, w % 100);
    w /= 100;
  }
  if (w >= 10) {
    writePair(end - 2, w);
  } else {
    end[-1] = static_cast<char>('0' + w);
  }
}

constexpr std::array<std::uint64_t, 20> powersOfTen64() {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = 10 * p[i - 1];
  return p;
}
constexpr auto kPowersOfTen64 = powersOfTen64();

int decimalLength(std::uint64_t v) {
  const int guess = (std::bit_width(v) * 1233) >> 12;  // floor(log10) or one less
  return guess + (v >= kPowersOfTen64[guess] ? 1 : 0);
}

// digits * 10^exponent in fixed form, or in scientific form where that is
// shorter; null where the fixed form needs the exact integer of a value of
// 10^15 or more. The digits are written in place, never copied as a block:
// a wide load of bytes just stored in pairs would stall.
char* writeDecimal(char* at, shortest_detail::Decimal d) {
  const int n = decimalLength(d.digits);
  const int k = d.exponent;
  const int scientificExponent = k + n - 1;
  const int fixedLength = k >= 0 ? n + k : scientificExponent >= 0 ? n + 1 : 2 - k;
  const int exponentDigits = scientificExponent <= -100 || scientificExponent >= 100 ? 3 : 2;
  const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
  if (fixedLength <= scientificLength) {
    // Here k > -n - 5 and k < 6: at most 4 zeros after the point or 5 after
    // the digits.
    constexpr int kZeros = 8;
    if (k >= 0) {
      if (n + k > 15) return nullptr;
      writeDigitsBefore(at + n, d.digits);
      std::memset(at + n, '0', kZeros);
    } else if (scientificExponent >= 0) {
      const int whole = n + k;
      writeDigitsBefore(at + 1 + n, d.digits);
      for (int i = 0; i < whole; ++i) at[i] = at[i + 1];
      at[whole] = '.';
    } else {
      at[0] = '0';
      at[1] = '.';
      std::memset(at + 2, '0', kZeros);
      writeDigitsBefore(at + fixedLength, d.digits);
    }
    return at + fixedLength;
  }
  writeDigitsBefore(at + 1 + n, d.digits);
  at[0] = at[1];
  at[1] = '.';
  at += n > 1 ? n + 1 : 1;
  at[0] = 'e';
  at[1] = scientificExponent < 0 ? '-' : '+';
  int e = scientificExponent < 0 ? -scientificExponent : scientificExponent;
  if (e >= 100) {
    at[2] = static_cast<char>('0' + e / 100);
    e %= 100;
    ++at;
  }
  writePair(at + 2, static_cast<std::uint32_t>(e));
  return at + 4;
}

}  // namespace

char* writeShortest(char* at, double value) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  constexpr std::uint64_t kExponentAllOnes = std::uint64_t{0x7ff} << 52;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = bits & ~kSign;
  // Zeros, infinities and NaNs as the standard library spells them.
  if (magnitude == 0 || (magnitude & kExponentAllOnes) == kExponentAllOnes) {
    return std::to_chars(at, at + kShortestDoubleRoom, value).ptr;
  }
  char* const first = at;
  if ((bits & kSign) != 0) *at++ = '-';
  if (char* end = writeDecimal(at, shortest_detail::toDecimal(magnitude))) return end;
  // An integer of 10^15 or more in fixed form: its exact digits.
  return std::to_chars(first, first + kShortestDoubleRoom, value).ptr;
}

}  // namespace tovlex::run
