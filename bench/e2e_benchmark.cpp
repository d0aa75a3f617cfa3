// tovlex-run end to end (CSV in, CSV out) over 10 s of a balanced signal at
// 12800 samples/s, beside the sample step of the same block timed in the
// same run on the same inputs (tovlex-run's default coefficients and report
// mode included). Reports rows per second and the time per row as a ratio to
// the step time, each from the fastest of its runs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/run_command.h"
#include "host/run_options.h"
#include "host/sim_host.h"
#include "tests/block_paths.h"

namespace {

constexpr int kRate = 12800;
constexpr int kRows = 10 * kRate;

struct Sample {
  double t;
  std::array<double, 3> phases;
};

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<Sample> s(kRows);
    for (int n = 0; n < kRows; ++n) {
      const double t = static_cast<double>(n) / kRate;
      const double w = kTwoPi * 50.3 * t;
      s[n] = {t, {std::cos(w), std::cos(w - kTwoPi / 3), std::cos(w + kTwoPi / 3)}};
    }
    return s;
  }();
  return all;
}

// The samples as an input CSV in the shortest exact form.
std::string csvText() {
  std::string text = "time_in,phase_a,phase_b,phase_c\n";
  char line[128];
  for (const Sample& s : samples()) {
    char* at = line;
    for (const double v : {s.t, s.phases[0], s.phases[1], s.phases[2]}) {
      at = std::to_chars(at, line + sizeof line, v).ptr;
      *at++ = ',';
    }
    at[-1] = '\n';
    text.append(line, at);
  }
  return text;
}

// A private temporary file with the given contents, removed when the
// program ends.
class TempFile {
 public:
  explicit TempFile(std::string_view contents)
      : path_((std::filesystem::temp_directory_path() / "tovlex-e2e-XXXXXX").string()) {
    const int fd = mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("cannot create " + path_);
    std::ofstream out(path_, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (close(fd) != 0 || !out) {
      remove();
      throw std::runtime_error("cannot write " + path_);
    }
  }
  ~TempFile() { remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  void remove() const {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

  std::string path_;
};

// The input CSV, written once.
const std::string& inputCsv() {
  static const TempFile file(csvText());
  return file.path();
}

// The inputs that tovlex-run's rows over the samples leave at its defaults:
// the coefficients and report_mode.
void setRunDefaults(tovlex::host::BlockInstance& block) {
  using namespace tovlex::run;
  const StepInputs in = Options{}.defaults;
  block.setGainCoeffs(in[kColGain0], in[kColGain1], in[kColGain2]);
  block.setPhaseCoeffs(in[kColPhase0], in[kColPhase1], in[kColPhase2]);
  block.setReportMode(in[kColReportMode] != 0.0 ? 1 : 0);
}

// Seconds per step of the block over the same samples, best of a few runs.
double stepSeconds(const std::string& path) {
  tovlex::host::Deliverable deliverable(path);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    tovlex::host::BlockInstance block(deliverable);
    block.simStruct()->traceAccesses = false;  // off in tovlex-run too
    block.setUp();
    setRunDefaults(block);
    const auto start = std::chrono::steady_clock::now();
    for (const Sample& s : samples()) {
      block.setTimeIn(s.t);
      block.setPhases(s.phases[0], s.phases[1], s.phases[2]);
      block.step();
      benchmark::DoNotOptimize(block.magnitude());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kRows);
  }
  return best;
}

void BM_EndToEnd(benchmark::State& state, const std::string& name) {
  const std::string path = tovlex::test::deliverable_path(name);
  const std::string& csv = inputCsv();
  const double step = stepSeconds(path);
  const std::array<std::string_view, 6> args = {"--block", path, "--input", csv, "--output", "/dev/null"};
  // Like the step, the best of the runs: each iteration is one run.
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (tovlex::run::runCommand(args) != 0) state.SkipWithError("tovlex-run failed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kRows);
  }
  state.counters["rows_per_second"] = 1.0 / best;
  state.counters["row_ns"] = best * 1e9;
  state.counters["step_ns"] = step * 1e9;
  state.counters["row_over_step"] = best / step;
}

}  // namespace

BENCHMARK_CAPTURE(BM_EndToEnd, pclass_12800, "tovlex_pclass_12800_sf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EndToEnd, mclass_12800, "tovlex_mclass_12800_sf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
