// Fuzz target: the command-line parser over any arguments, the input split
// into arguments at NUL bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/run_error.h"
#include "host/run_options.h"
#include "tests/fuzz/fuzz_checks.h"

// InputError is the one accepted failure. Any other exception escapes and stops the fuzzer, as
// does a broken promise about the parsed options.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  // The bytes "a", NUL, "b" give two arguments. Empty input gives one empty argument, and
  // splitting stops at 64.
  for (std::size_t start = 0; start <= text.size() && args.size() < 64;) {
    const auto at = text.find('\0', start);
    args.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  try {
    const tovlex::run::Options o = tovlex::run::parseOptions(args);
    if (o.help) return 0;
    // Help returns earlier, as it needs no block.
    if (o.block.empty() || (o.input && o.signal)) std::abort();
    if (o.signal) {
      const auto& s = *o.signal;
      for (const double v : {s.freq, s.amp, s.seconds}) {
        if (!(std::isfinite(v) && v >= 0.0)) std::abort();
      }
      // Unlike the other three values, the phase may be negative.
      if (!std::isfinite(s.phase)) std::abort();
    }
  } catch (const tovlex::run::InputError& e) {
    tovlex::fuzz::checkMessage(e.what());
  }
  return 0;
}
