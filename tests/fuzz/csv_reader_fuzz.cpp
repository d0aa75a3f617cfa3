// Fuzz target: the streaming CSV reader over any bytes. The input is a
// three-byte head and a text; the reader gets the text in reads of a size
// the head picks, so that lines cross buffer refills, with one byte of it
// repeated many times where the head says, so that short inputs make lines
// that reach the reader's buffer growth (past its first 64 KiB) and its line
// limit (1 MiB):
//   byte 0  the size of each read of the text, 1 to 64 bytes;
//   byte 1  k: the byte is repeated 2^k - 1 times more for k up to 21 (up
//           to 2 MiB; none for k = 0 or above 21), in reads as large as the
//           reader asks for;
//   byte 2  where: the byte at that fraction of the text (byte 2 / 256).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/csv_input.h"
#include "host/run_error.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

constexpr std::size_t kHead = 3;
constexpr int kLongestRepeat = 21;  // 2^21 - 1 bytes

class StretchedText final : public tovlex::os::ByteSource {
 public:
  // `head` holds kHead bytes.
  StretchedText(const std::uint8_t* head, const std::uint8_t* text, std::size_t size)
      : text_(text),
        size_(size),
        chunk_(1 + head[0] % 64),
        repeats_(size > 0 && head[1] <= kLongestRepeat ? (std::size_t{1} << head[1]) - 1 : 0),
        stretch_at_(size * head[2] / 256) {}

  std::size_t read(char* to, std::size_t size) override {
    if (at_ == stretch_at_ && repeats_ > 0) {
      const std::size_t n = std::min(size, repeats_);
      std::memset(to, text_[at_], n);
      repeats_ -= n;
      return n;
    }
    const std::size_t end = at_ < stretch_at_ ? stretch_at_ : size_;
    const std::size_t n = std::min({size, chunk_, end - at_});
    std::memcpy(to, text_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* text_;
  std::size_t size_;
  std::size_t chunk_;
  std::size_t repeats_;     // still to come at stretch_at_
  std::size_t stretch_at_;  // before the text's end when there is a text
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHead) return 0;
  StretchedText bytes(data, data + kHead, size - kHead);
  const tovlex::run::StepInputs defaults = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  try {
    tovlex::run::CsvReader reader("fuzz.csv", bytes, defaults);
    tovlex::run::StepInputs values;
    while (reader.next(values)) {
      if (values[tovlex::run::kColReportMode] != 0.0 && values[tovlex::run::kColReportMode] != 1.0)
        std::abort();
    }
  } catch (const tovlex::run::InputError& e) {
    tovlex::fuzz::checkMessage(e.what());
  }
  return 0;
}
