// Fuzz target: the streaming CSV reader over any bytes, handed over in
// chunks of a size the input picks, so that lines cross buffer refills.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/csv_input.h"
#include "host/run_error.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

class ChunkedBytes final : public tovlex::os::ByteSource {
 public:
  ChunkedBytes(const std::uint8_t* data, std::size_t size, std::size_t chunk)
      : data_(data), size_(size), chunk_(chunk) {}
  std::size_t read(char* to, std::size_t size) override {
    const std::size_t n = std::min({size, chunk_, size_ - at_});
    std::memcpy(to, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size.
  ChunkedBytes bytes(data + 1, size - 1, 1 + data[0] % 64);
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
