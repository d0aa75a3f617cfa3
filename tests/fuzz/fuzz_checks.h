// What every message of tovlex-run must be, whatever the input: one short
// line of printable text.
#pragma once

#include <cstdlib>
#include <string_view>

namespace tovlex::fuzz {

// Longest message the fuzz targets accept.
constexpr std::size_t kLongestMessage = 400;

inline void checkMessage(std::string_view message) {
  if (message.size() > kLongestMessage) std::abort();
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
}

}  // namespace tovlex::fuzz
