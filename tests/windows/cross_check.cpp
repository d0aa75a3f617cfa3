// tovlex-cross-check: runs blocks over two seconds of the modulated signal
// and records, or compares with a record, every step's inputs and outputs
// and the active channel. Built here and for Windows, so that a deliverable
// running under wine meets its Linux build on the same input bits.
//
//   tovlex-cross-check --write DIR BLOCK...    DIR/<name>.steps for each block
//   tovlex-cross-check --compare DIR BLOCK...  the record's inputs, then the
//                                              outputs against the record
//
// A comparison fails unless report_strobe and the hand-over steps are the
// same at every step and each output is within its tolerance; it prints the
// largest difference of each output.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/modulated_signal.h"

namespace {

using tovlex::test::BlockRun;
using tovlex::test::ModulatedSignal;
using tovlex::test::Sample;
using tovlex::test::StepOutputs;

constexpr double kPi = 3.141592653589793;

// One step as recorded: the inputs, the five measurements, the strobe and
// the active channel.
struct Step {
  double time_in, a, b, c;
  std::array<double, 5> out;
  std::uint64_t strobe, active_a;
};
static_assert(sizeof(Step) == 11 * sizeof(std::uint64_t));

constexpr const char* kOutputNames[5] = {"time_tag", "magnitude", "phase_angle", "frequency", "rocof"};
// Largest accepted difference of each output. Math libraries differ in the
// last bit of sin, cos and atan2 on about one argument in a thousand, and
// the running sums of the filters carry such a difference along: between
// glibc's own two variants the outputs of these runs differ by up to 4.4e-16
// s, 2.6e-13, 1.3e-11 rad, 6.5e-11 Hz and 1.3e-8 Hz/s. The tolerances lie
// some 20 to 40 times above those.
constexpr double kTolerance[5] = {1e-14, 1e-11, 5e-10, 2e-9, 5e-7};

std::vector<Step> run(const std::filesystem::path& block, int fsamp, const std::vector<Step>* inputs) {
  BlockRun run(block.string());
  run.set_up();
  tovlex::test::set_modulated_coefficients(run.block());
  ModulatedSignal signal(fsamp);
  const long steps = inputs != nullptr ? static_cast<long>(inputs->size()) : signal.steps();
  std::vector<Step> out;
  out.reserve(static_cast<std::size_t>(steps));
  for (long n = 1; n <= steps; ++n) {
    if (signal.report_mode_starts_at(n)) run.block().setReportMode(1);
    Sample s = signal.next(n);
    if (inputs != nullptr) {
      const Step& r = (*inputs)[static_cast<std::size_t>(n - 1)];
      s = {r.time_in, r.a, r.b, r.c};
    }
    const StepOutputs o = run.step(s);
    out.push_back({s.time_in,
                   s.a,
                   s.b,
                   s.c,
                   {o.time_tag, o.magnitude, o.phase_angle, o.frequency, o.rocof},
                   o.strobe ? 1u : 0u,
                   o.active_a ? 1u : 0u});
  }
  return out;
}

// The block's rate from its registered sample time.
int rate_of(const std::filesystem::path& block) {
  BlockRun probe(block.string());
  probe.block().initializeSizes();
  probe.block().initializeSampleTimes();
  return static_cast<int>(std::lround(1.0 / probe.block().simStruct()->sampleTimes[0]));
}

std::filesystem::path record_of(const std::filesystem::path& dir, const std::filesystem::path& block) {
  return dir / (block.stem().string() + ".steps");
}

bool write(const std::filesystem::path& file, const std::vector<Step>& steps) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(steps.data()),
            static_cast<std::streamsize>(steps.size() * sizeof(Step)));
  return static_cast<bool>(out);
}

std::vector<Step> read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<Step> steps(bytes.size() / sizeof(Step));
  std::copy_n(bytes.data(), steps.size() * sizeof(Step), reinterpret_cast<char*>(steps.data()));
  return steps;
}

std::vector<long> handovers(const std::vector<Step>& steps) {
  std::vector<long> at;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].active_a != (i == 0 ? 1u : steps[i - 1].active_a)) at.push_back(static_cast<long>(i) + 1);
  }
  return at;
}

// Phase angles compare modulo a turn.
double difference(int output, double got, double want) {
  if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want) ? 0.0 : INFINITY;
  const double d = got - want;
  return std::abs(output == 2 ? std::remainder(d, 2 * kPi) : d);
}

bool compare(const std::string& name, const std::vector<Step>& got, const std::vector<Step>& want) {
  bool ok = true;
  std::size_t strobes_differ = 0;
  for (std::size_t i = 0; i < got.size(); ++i) strobes_differ += got[i].strobe != want[i].strobe;
  if (strobes_differ > 0) {
    std::printf("%s: report_strobe differs at %zu steps\n", name.c_str(), strobes_differ);
    ok = false;
  }
  if (handovers(got) != handovers(want)) {
    std::printf("%s: the hand-over steps differ\n", name.c_str());
    ok = false;
  }
  std::string line = name + ": " + std::to_string(handovers(got).size()) + " hand-overs; largest difference";
  for (int k = 0; k < 5; ++k) {
    double largest = 0.0;
    long at = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const double d = difference(k, got[i].out[k], want[i].out[k]);
      if (d > largest) {
        largest = d;
        at = static_cast<long>(i) + 1;
      }
    }
    char item[128];
    std::snprintf(item, sizeof item, " %s %.3g (step %ld)", kOutputNames[k], largest, at);
    line += item;
    if (!(largest <= kTolerance[k])) {
      std::printf("%s: %s differs by %.17g at step %ld, more than %g\n", name.c_str(), kOutputNames[k],
                  largest, at, kTolerance[k]);
      ok = false;
    }
  }
  std::printf("%s\n", line.c_str());
  return ok;
}

int usage() {
  std::fputs("usage: tovlex-cross-check --write|--compare DIR BLOCK...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string_view mode = argv[1];
  if (mode != "--write" && mode != "--compare") return usage();
  const std::filesystem::path dir = argv[2];
  bool ok = true;
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path block = argv[i];
    const std::string name = block.filename().string();
    const int fsamp = rate_of(block);
    if (mode == "--write") {
      if (!write(record_of(dir, block), run(block, fsamp, nullptr))) {
        std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), record_of(dir, block).string().c_str());
        ok = false;
      }
      continue;
    }
    const std::vector<Step> want = read(record_of(dir, block));
    if (want.empty()) {
      std::printf("%s: no record in %s\n", name.c_str(), record_of(dir, block).string().c_str());
      ok = false;
      continue;
    }
    ok = compare(name, run(block, fsamp, &want), want) && ok;
  }
  return ok ? 0 : 1;
}
