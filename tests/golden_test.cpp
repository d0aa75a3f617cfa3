// Pins the bits of every deliverable's outputs over a demanding signal, so
// that a change of grouping, operand order, constant or compiler flag that
// moves any output by one unit in the last place shows, in every build of
// the tests (the sanitizer build included), and in both compilations of the
// step where a deliverable carries two.
//
// Two references per deliverable: a hash of the whole run, and a file of
// one digest byte per output and step (tests/golden/<name>.<libm>.digest;
// <name>.native32.<libm>.digest for the 32-bit M-class behaviour),
// so that a failure names the first step and output that moved.
//
// The C library picks its sin, cos and atan2 by processor. The "fma"
// references were taken with its FMA variants, the "generic" ones with those
// variants turned off (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA); both are
// equal bit for bit to outputs computed independently of this code, on the
// P- and M-class blocks at all three rates. With any other math library only
// the outputs that use none of its functions are checked, time_tag and
// report_strobe up to the first hand-over, and the test is reported skipped,
// naming what it did not check. Setting TOVLEX_GOLDEN_RECORD=<dir> writes the
// digest files of the math library in use into <dir> instead of checking
// them, and the test is reported skipped as well.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/block_fixture.h"
#include "tests/modulated_signal.h"

namespace tovlex::test {
namespace {

class Fnv1a {
 public:
  void add(double v) { add_bits(std::bit_cast<std::uint64_t>(v)); }
  void add_bits(std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (bits >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// ---- which math library ----------------------------------------------------

enum class Libm { kFma, kGeneric, kOther };

const char* libm_name(Libm m) {
  switch (m) {
    case Libm::kFma:
      return "fma";
    case Libm::kGeneric:
      return "generic";
    case Libm::kOther:
      break;
  }
  return "other";
}

// A hash of sin, cos and atan2 over arguments on which the variants differ.
std::uint64_t libm_probe() {
  volatile double seed = 0.123;
  Fnv1a h;
  for (int i = 0; i < 2000; ++i) {
    const double x = seed + 0.37 * i;
    h.add(std::sin(x));
    h.add(std::cos(x));
    h.add(std::atan2(x, seed + 1.0 - 0.001 * i));
  }
  return h.value();
}

constexpr std::uint64_t kProbeFma = 0xca9084eada88de43ull;
constexpr std::uint64_t kProbeGeneric = 0x521121a53e250125ull;

Libm libm_in_use() {
  const std::uint64_t probe = libm_probe();
  if (probe == kProbeFma) return Libm::kFma;
  if (probe == kProbeGeneric) return Libm::kGeneric;
  return Libm::kOther;
}

// ---- the run ---------------------------------------------------------------

inline constexpr int kOutputs = 6;
inline constexpr const char* kOutputNames[kOutputs] = {"time_tag",  "magnitude", "phase_angle",
                                                       "frequency", "rocof",     "report_strobe"};

using StepBits = std::array<std::uint64_t, kOutputs>;

// Two seconds of the modulated signal.
std::vector<StepBits> golden_run(const std::string& path, int fsamp) {
  BlockRun run(path);
  run.set_up();
  set_modulated_coefficients(run.block());
  ModulatedSignal signal(fsamp);
  std::vector<StepBits> out;
  out.reserve(static_cast<std::size_t>(signal.steps()));
  for (long n = 1; n <= signal.steps(); ++n) {
    if (signal.report_mode_starts_at(n)) run.block().setReportMode(1);
    const StepOutputs o = run.step(signal.next(n));
    out.push_back({std::bit_cast<std::uint64_t>(o.time_tag), std::bit_cast<std::uint64_t>(o.magnitude),
                   std::bit_cast<std::uint64_t>(o.phase_angle), std::bit_cast<std::uint64_t>(o.frequency),
                   std::bit_cast<std::uint64_t>(o.rocof), o.strobe ? 1u : 0u});
  }
  return out;
}

std::uint64_t run_hash(const std::vector<StepBits>& run) {
  Fnv1a h;
  for (const StepBits& s : run) {
    for (std::uint64_t bits : s) h.add_bits(bits);
  }
  return h.value();
}

// One byte of a well-mixed hash of an output's bits.
std::uint8_t digest(std::uint64_t bits) {
  std::uint64_t z = bits + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint8_t>((z ^ (z >> 31)) >> 56);
}

std::string digest_file(const std::string& dir, const std::string& name, Libm libm) {
  return dir + "/" + name + "." + libm_name(libm) + ".digest";
}

std::vector<std::uint8_t> read_digests(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_digests(const std::string& path, const std::vector<StepBits>& run) {
  std::ofstream out(path, std::ios::binary);
  for (const StepBits& s : run) {
    for (std::uint64_t bits : s) out.put(static_cast<char>(digest(bits)));
  }
}

// "step N, output Y differs: got 0x... (value), digest 0x.. where 0x.. is
// expected", for the first step and output whose digest differs; empty when
// none does. Only steps before `steps` and outputs in `outputs` count.
std::string first_difference(const std::vector<StepBits>& run, const std::vector<std::uint8_t>& expected,
                             long steps, const std::vector<int>& outputs) {
  for (long n = 0; n < steps; ++n) {
    for (int k : outputs) {
      const std::uint8_t want = expected[static_cast<std::size_t>(n) * kOutputs + k];
      const std::uint64_t bits = run[static_cast<std::size_t>(n)][k];
      if (digest(bits) == want) continue;
      std::ostringstream s;
      s << "step " << n + 1 << ", output " << kOutputNames[k] << " differs: got 0x" << std::hex << bits
        << " (" << std::defaultfloat << std::bit_cast<double>(bits) << "), digest 0x" << std::hex
        << int{digest(bits)} << " where 0x" << int{want} << " is expected";
      return s.str();
    }
  }
  return {};
}

struct Golden {
  const char* name;
  int fsamp;
  std::uint64_t fma_hash;
  std::uint64_t generic_hash;
  long first_handover;              // on a signal near 50 Hz, at any math library
  bool native32 = false;            // the test-only block with the 32-bit behaviour
  const char* reference = nullptr;  // stem of the digest files, if not the name
};

// Cases print as their deliverable's name, not as their bytes.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

// The builds a reference covers: the 32-bit test block, or the deliverable
// with its baseline test block where it has one.
std::vector<std::string> paths_of(const Golden& g) {
  return g.native32 ? std::vector<std::string>{native32_path(g.name)} : deliverable_variants(g.name);
}
std::string reference_of(const Golden& g) { return g.reference != nullptr ? g.reference : g.name; }

// The digest bytes of `g` for `libm`; none, and a failure, when they do not
// cover a run of `steps` steps.
std::vector<std::uint8_t> reference_digests(const Golden& g, Libm libm, std::size_t steps) {
  std::vector<std::uint8_t> digests = read_digests(digest_file(TOVLEX_GOLDEN_DIR, reference_of(g), libm));
  if (digests.size() == steps * kOutputs) return digests;
  ADD_FAILURE() << "digest file of " << g.name << " holds " << digests.size() << " bytes, not "
                << steps * kOutputs;
  return {};
}

// Checks one build against the references of the math library in use and
// returns what it left unchecked (empty when it checked every output).
std::string check_golden(const std::string& path, const Golden& g) {
  const Libm libm = libm_in_use();
  const std::vector<StepBits> run = golden_run(path, g.fsamp);
  const long steps = static_cast<long>(run.size());
  if (const char* dir = std::getenv("TOVLEX_GOLDEN_RECORD")) {
    write_digests(digest_file(dir, reference_of(g), libm), run);
    std::cout << g.name << ": recorded the " << libm_name(libm) << " digests, run hash 0x" << std::hex
              << run_hash(run) << std::dec << "\n";
    return "recorded the digests, checked nothing";
  }
  if (libm == Libm::kOther) {
    // No reference for this math library: check what uses none of it.
    const long checked = g.first_handover - 1;
    const std::vector<std::uint8_t> expected = reference_digests(g, Libm::kFma, run.size());
    if (!expected.empty()) {
      EXPECT_EQ(first_difference(run, expected, checked, {0, 5}), "") << g.name;
    }
    std::ostringstream s;
    s << "math library variant unknown (probe 0x" << std::hex << libm_probe() << std::dec
      << "): checked time_tag and report_strobe up to step " << checked << "; not checked: magnitude, "
      << "phase_angle, frequency, rocof, and time_tag and report_strobe from step " << checked + 1 << " to "
      << steps;
    return s.str();
  }
  std::cout << path << ": checking every output against the " << libm_name(libm) << " reference\n";
  const std::vector<std::uint8_t> expected = reference_digests(g, libm, run.size());
  if (!expected.empty()) {
    EXPECT_EQ(first_difference(run, expected, steps, {0, 1, 2, 3, 4, 5}), "") << g.name;
  }
  const std::uint64_t hash = run_hash(run);
  EXPECT_EQ(hash, libm == Libm::kFma ? g.fma_hash : g.generic_hash)
      << g.name << std::hex << ": hash 0x" << hash;
  return {};
}

class GoldenOutputs : public ::testing::TestWithParam<Golden> {};

// A run that could not check every output is reported skipped, not passed,
// once what it could check has passed.
TEST_P(GoldenOutputs, BitsAreThoseOfTheReferenceBuild) {
  std::string unchecked;
  for (const std::string& path : paths_of(GetParam())) {
    SCOPED_TRACE(path);
    unchecked = check_golden(path, GetParam());
  }
  if (!unchecked.empty() && !HasFailure()) GTEST_SKIP() << unchecked;
}

INSTANTIATE_TEST_SUITE_P(
    Deliverables, GoldenOutputs,
    ::testing::Values(
        Golden{"tovlex_pclass_12800_sf", 12800, 0xdb868f799b06a413ull, 0x95bc87ba46dcf2ecull, 642},
        Golden{"tovlex_pclass_10000_sf", 10000, 0x5f64322a985464e5ull, 0xc09775fa8cadc6b8ull, 501},
        Golden{"tovlex_pclass_4000_sf", 4000, 0xcd54f25e28807dedull, 0x8ab93be116107a92ull, 201},
        Golden{"tovlex_mclass_12800_sf", 12800, 0x1c7c5238c1e0586ull, 0x20b9757bbff395c8ull, 642},
        Golden{"tovlex_mclass_10000_sf", 10000, 0xd0b10ac0dde3ec97ull, 0x152e6e00eac223b6ull, 501},
        Golden{"tovlex_mclass_4000_sf", 4000, 0xbaab40dc4dfda4afull, 0x41bf7c2ac0e4fddfull, 201}),
    [](const auto& test) { return std::string(test.param.name); });

// The 32-bit behaviour: the P-class bits are those of the 64-bit builds, the
// M-class bits differ through the ROCOF angle coefficients.
INSTANTIATE_TEST_SUITE_P(
    Native32, GoldenOutputs,
    ::testing::Values(
        Golden{"tovlex_pclass_12800_sf", 12800, 0xdb868f799b06a413ull, 0x95bc87ba46dcf2ecull, 642, true},
        Golden{"tovlex_pclass_10000_sf", 10000, 0x5f64322a985464e5ull, 0xc09775fa8cadc6b8ull, 501, true},
        Golden{"tovlex_pclass_4000_sf", 4000, 0xcd54f25e28807dedull, 0x8ab93be116107a92ull, 201, true},
        Golden{"tovlex_mclass_12800_sf", 12800, 0xd4c7dcc0bbf97ed2ull, 0xe627b043d6b737f0ull, 642, true,
               "tovlex_mclass_12800_sf.native32"},
        Golden{"tovlex_mclass_10000_sf", 10000, 0xf34b54ca6588eaa2ull, 0xd70f14633ef90727ull, 501, true,
               "tovlex_mclass_10000_sf.native32"},
        Golden{"tovlex_mclass_4000_sf", 4000, 0x637003805cf779f5ull, 0x4a3cc39be3cb4f3dull, 201, true,
               "tovlex_mclass_4000_sf.native32"}),
    [](const auto& test) { return std::string(test.param.name); });

// The locator finds what the hash alone would only flag.
TEST(GoldenDigests, NameTheFirstStepAndOutputThatDiffer) {
  std::vector<StepBits> run(4, StepBits{});
  std::vector<std::uint8_t> expected(run.size() * kOutputs);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = digest(0);
  EXPECT_EQ(first_difference(run, expected, 4, {0, 1, 2, 3, 4, 5}), "");
  run[2][3] = std::bit_cast<std::uint64_t>(50.0);
  run[3][1] = 1;
  EXPECT_EQ(first_difference(run, expected, 4, {0, 1, 2, 3, 4, 5})
                .rfind("step 3, output frequency differs: got 0x4049000000000000 (50)", 0),
            0u);
  EXPECT_EQ(first_difference(run, expected, 4, {0, 5}), "");
}

}  // namespace
}  // namespace tovlex::test
