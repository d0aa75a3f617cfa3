// The text tovlex-run writes: output rows and registration lines, formatted
// with std::to_chars into one buffer that drains into the output file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/os.h"

namespace tovlex::run {

constexpr std::string_view kOutputHeader =
    "step,time_tag,magnitude,phase_angle,frequency,rocof,report_strobe\n";

// One output row's values after its step number.
struct OutputRow {
  double timeTag;
  double magnitude;
  double phaseAngle;
  double frequency;
  double rocof;
  bool reportStrobe;
};

class TextOutput {
 public:
  explicit TextOutput(os::OutputFile& file);

  void text(std::string_view s);
  // Shortest form that reads back to the same bits.
  void number(double v);
  void number(std::int64_t v);
  void row(std::int64_t step, const OutputRow& r);

  // Writes what is buffered and commits the file.
  void finish();
  // After a failure: writes what is buffered if it can, so that a target
  // written as it comes holds every row before the failure.
  void drainQuietly() noexcept;

 private:
  static constexpr std::size_t kDrainAt = std::size_t{1} << 16;
  static constexpr std::size_t kLongestItem = 256;  // a row, a number
  static constexpr std::size_t kCapacity = kDrainAt + kLongestItem;

  char* reserve() {
    if (size_ > kDrainAt) drain();
    return buffer_.get() + size_;
  }
  void drain();

  os::OutputFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
};

}  // namespace tovlex::run
