/*
 * Collects formatted text in one buffer and passes it to the output file in large blocks. Numbers
 * and rows are written in place after reserve(), which drains early enough to leave kLongestItem
 * bytes free, while text() checks its own length. Destruction writes nothing, so a caller must end
 * with finish().
 */
#include "host/csv_output.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <limits>

#include "host/run_error.h"
#include "host/shortest_double.h"

namespace tovlex::run {

namespace {

char* put(char* at, std::int64_t v) { return std::to_chars(at, at + 32, v).ptr; }
char* put(char* at, double v) { return writeShortest(at, v); }

}  // namespace

TextOutput::TextOutput(os::OutputFile& file)
    : file_(file),
      buffer_(
          allocating("the output buffer", kCapacity, [] { return std::make_unique<char[]>(kCapacity); })) {}

void TextOutput::text(std::string_view s) {
  if (size_ + s.size() > kCapacity) {
    // Draining first keeps the output in order when `s` exceeds the whole buffer and goes straight
    // to the file.
    drain();
    if (s.size() > kCapacity) return file_.write(s.data(), s.size());
  }
  std::memcpy(buffer_.get() + size_, s.data(), s.size());
  size_ += s.size();
}

void TextOutput::number(double v) { size_ = static_cast<std::size_t>(put(reserve(), v) - buffer_.get()); }

void TextOutput::number(std::int64_t v) {
  size_ = static_cast<std::size_t>(put(reserve(), v) - buffer_.get());
}

void TextOutput::row(std::int64_t step, const OutputRow& r) {
  // The room a row takes: a step of at most 20 chars ("-9223372036854775808"),
  // four doubles of at most 24 chars after their commas, and the fifth with
  // the room writeShortest needs, which covers ",1\n" after it.
  constexpr std::size_t kStepChars = std::numeric_limits<std::int64_t>::digits10 + 2;
  // For example, "-2.2250738585072014e-308" has 24 chars.
  constexpr std::size_t kDoubleChars = 24;
  static_assert(kShortestDoubleRoom >= kDoubleChars + 3);
  static_assert(kStepChars + 4 * (1 + kDoubleChars) + 1 + kShortestDoubleRoom <= kLongestItem);
  char* at = put(reserve(), step);
  for (const double v : {r.timeTag, r.magnitude, r.phaseAngle, r.frequency, r.rocof}) {
    *at++ = ',';
    at = put(at, v);
  }
  std::memcpy(at, r.reportStrobe ? ",1\n" : ",0\n", 3);
  size_ = static_cast<std::size_t>(at + 3 - buffer_.get());
}

void TextOutput::drain() {
  file_.write(buffer_.get(), size_);
  size_ = 0;
}

void TextOutput::drainQuietly() noexcept {
  try {
    drain();
  } catch (const std::exception&) {
    // An exception leaving a noexcept function would end the program, so the unwritten bytes are
    // dropped.
    size_ = 0;
  }
}

void TextOutput::finish() {
  // Must come first: commit() closes the file.
  drain();
  file_.commit();
}

}  // namespace tovlex::run
