// Reading one number or flag out of a text field, shared by the option
// parser and the CSV reader.
#pragma once

#include <charconv>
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

}  // namespace tovlex::run
