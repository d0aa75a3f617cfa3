// The failure classes of tovlex-run and the quoting of untrusted text in its
// one-line messages.
#pragma once

#include <cstddef>
#include <new>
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
// No memory for a buffer of the run: exit status 2. The message is
// "out of memory allocating WHAT (BYTES bytes)".
struct OutOfMemory : std::runtime_error {
  OutOfMemory(std::string_view what, std::size_t bytes);
};

// `allocate()`, with a std::bad_alloc it throws turned into OutOfMemory
// naming `what` and its size.
template <class Allocate>
auto allocating(std::string_view what, std::size_t bytes, Allocate allocate) {
  try {
    return allocate();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(what, bytes);
  }
}

// Longest stretch of a quoted text that a message shows.
constexpr std::size_t kQuoteLimit = 40;
// Longest stretch of a file or block name that a message shows.
constexpr std::size_t kNameLimit = 255;

// `text` in single quotes, bytes outside printable ASCII and the backslash
// as \xHH, cut after kQuoteLimit bytes with its full length noted.
std::string quote(std::string_view text);

// A file or block name as a message shows it: bytes outside printable ASCII
// as \xHH (the backslash, a path separator on Windows, kept), cut after
// kNameLimit bytes with its full length noted. quoteName puts it in single
// quotes; nameText leaves it bare, as it starts a `FILE:LINE:COLUMN:` prefix.
std::string quoteName(std::string_view name);
std::string nameText(std::string_view name);

// `message` as one line: line breaks become spaces, other control bytes \xHH.
std::string oneLine(std::string_view message);

}  // namespace tovlex::run
