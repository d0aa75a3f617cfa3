// The two failure classes of tovlex-run and the quoting of untrusted text
// in its one-line messages.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovlex::run {

constexpr int kExitBlockFailure = 1;
constexpr int kExitBadInput = 2;

// Bad options, files, input or output: exit status 2.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A failure the block reported: exit status 1.
struct RunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Longest stretch of a quoted text that a message shows.
constexpr std::size_t kQuoteLimit = 40;

// `text` in single quotes, bytes outside printable ASCII as \xHH, cut after
// kQuoteLimit bytes with its full length noted.
std::string quote(std::string_view text);

// `message` as one line: line breaks become spaces, other control bytes \xHH.
std::string oneLine(std::string_view message);

}  // namespace tovlex::run
