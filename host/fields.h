// Reading one number or flag out of a text field, shared by the option
// parser and the CSV reader.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace tovlex::run {

// `s` without the spaces and tabs around it.
inline std::string_view trim(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && (s[first] == ' ' || s[first] == '\t')) ++first;
  while (last > first && (s[last - 1] == ' ' || s[last - 1] == '\t')) --last;
  return s.substr(first, last - first);
}

// Parses the whole of trimmed `text`; returns why it is not a number, or
// null. Accepts nan, -nan, inf and -inf; a leading '+' is not a number.
inline const char* parseNumber(std::string_view text, double& value) {
  text = trim(text);
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) return "number out of range";
  if (ec != std::errc() || stop != end || text.empty()) return "invalid number";
  return nullptr;
}

// Reads the number at `at` as std::from_chars(at, end, value) does: returns
// its end, or null where none starts there. Plain decimals ("-0.25",
// "7.8125e-05") of at most 19 digits worth at most 2^53, scaled by at most
// 10^22, are exact in one division or product of two exact doubles, a
// correctly rounded result like from_chars' own; the rest goes to from_chars.
inline const char* readNumber(const char* at, const char* end, double& value) {
  constexpr std::array<double, 23> kExact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kMostDigits = 19;
  constexpr int kMostExponentDigits = 4;
  const auto digitAt = [end](const char* p) { return p != end && static_cast<unsigned>(*p - '0') < 10; };
  const char* p = at;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  const char* const first = p;
  for (; digitAt(p); ++p) digits = 10 * digits + static_cast<unsigned>(*p - '0');
  int count = static_cast<int>(p - first);
  int exponent = 0;
  bool plain = count > 0;
  if (plain && p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; digitAt(p); ++p) digits = 10 * digits + static_cast<unsigned>(*p - '0');
    plain = p != fraction;
    count += static_cast<int>(p - fraction);
    exponent = -static_cast<int>(p - fraction);
  }
  if (plain && p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* const scale = p;
    int e = 0;
    for (; digitAt(p) && p - scale < kMostExponentDigits; ++p) e = 10 * e + (*p - '0');
    plain = p != scale && !digitAt(p);
    exponent += down ? -e : e;
  }
  if (plain && count <= kMostDigits && digits <= (std::uint64_t{1} << 53) && exponent >= -22 &&
      exponent <= 22) {
    const auto exact = static_cast<double>(digits);
    const double v = exponent < 0 ? exact / kExact[-exponent] : exact * kExact[exponent];
    value = negative ? -v : v;
    return p;
  }
  const auto [stop, ec] = std::from_chars(at, end, value);
  return ec == std::errc() ? stop : nullptr;
}

}  // namespace tovlex::run
