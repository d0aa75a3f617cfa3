// One sample step (mdlOutputs, then mdlUpdate) of each deliverable, driven
// through its gateway as the host drives it, beside its floor: the same
// mathematics-library calls as the step makes, on the step's own arguments.
// The calls are counted and recorded on the real block by libm_census (run
// here before the benchmarks); the square roots, which the compiler inlines
// and no library call shows, are those of the block's code: one for the
// magnitude, and in the M-class block one per Polar_Filter unit.
//
// Prints steps per second, heap allocations per step, the memory of one
// block instance, and at the end each step's time against its floor: five
// repetitions of each, interleaved, the ratio of the fastest step to the
// fastest floor, and that of the k-th step repetition to the k-th floor
// repetition, which did not run side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_signal.h"
#include "tests/allocation_count.h"

namespace {

using tovlex::bench::BenchSignal;
using tovlex::host::BlockInstance;
using tovlex::host::Deliverable;
using tovlex::test::allocated_bytes;
using tovlex::test::allocation_count;
using tovlex::test::deliverable_path;

struct Build {
  const char* name;
  int fsamp;
  int square_roots;  // per step
};

constexpr Build kBuilds[] = {
    {"tovlex_pclass_12800_sf", 12800, 1}, {"tovlex_pclass_10000_sf", 10000, 1},
    {"tovlex_pclass_4000_sf", 4000, 1},   {"tovlex_mclass_12800_sf", 12800, 7},
    {"tovlex_mclass_10000_sf", 10000, 7}, {"tovlex_mclass_4000_sf", 4000, 7},
};

void BM_Step(benchmark::State& state, const Build& b) {
  Deliverable deliverable(deliverable_path(b.name));
  BlockInstance block(deliverable);
  block.initializeSizes();
  block.initializeSampleTimes();
  block.allocate();
  const long bytes_before = allocated_bytes();
  block.start();
  const long instance_bytes = allocated_bytes() - bytes_before;  // Model_Record and Block_Signals
  block.initializeConditions();
  BenchSignal::set_coefficients(block);
  block.simStruct()->traceAccesses = false;  // the stand-in host's test aid
  const SimStruct& S = *block.simStruct();
  long dwork_bytes = 0, port_bytes = 0;
  for (int i = 0; i < S.numDWork; ++i) {
    dwork_bytes += static_cast<long>(S.dwork[i].width * ss_element_size(S.dwork[i].dataType));
  }
  for (int p = 0; p < S.numInputPorts; ++p) {
    port_bytes += static_cast<long>(S.inputs[p].width * ss_element_size(S.inputs[p].dataType));
  }
  for (int p = 0; p < S.numOutputPorts; ++p) {
    port_bytes += static_cast<long>(S.outputs[p].width * ss_element_size(S.outputs[p].dataType));
  }

  const BenchSignal signal(b.fsamp);
  long n = 0;
  const long before = allocation_count();
  if (before == 0) state.SkipWithError("the allocation counter is not active");
  for (auto _ : state) {
    signal.set_inputs(block, n);
    block.step();
    benchmark::DoNotOptimize(block.magnitude());
    ++n;
  }
  const long allocations = allocation_count() - before;
  state.counters["steps_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocations_per_step"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["work_vector_bytes"] = static_cast<double>(dwork_bytes);
  state.counters["block_signal_bytes"] = static_cast<double>(instance_bytes);
  state.counters["port_bytes"] = static_cast<double>(port_bytes);
  if (allocations != 0) state.SkipWithError("the sample step allocated");
}

// ---- floors ------------------------------------------------------------------

// The recorded calls of one step.
struct StepCalls {
  std::vector<double> sincos;
  std::vector<double> sin;
  std::vector<double> cos;
  std::vector<std::pair<double, double>> atan2;
};

constexpr long kRecordedSteps = 1024;

std::vector<StepCalls> census(const Build& b) {
  const std::string command = std::string(TOVLEX_LIBM_CENSUS) + " " + b.name + " " + std::to_string(b.fsamp) +
                              " " + std::to_string(kRecordedSteps);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::vector<StepCalls> steps(1);
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    const auto number = [&in] {
      std::string text;
      in >> text;
      return std::strtod(text.c_str(), nullptr);
    };
    if (op == "step") {
      steps.emplace_back();
    } else if (op == "sincos") {
      steps.back().sincos.push_back(number());
    } else if (op == "sin") {
      steps.back().sin.push_back(number());
    } else if (op == "cos") {
      steps.back().cos.push_back(number());
    } else if (op == "atan2") {
      const double y = number();
      steps.back().atan2.emplace_back(y, number());
    }
  }
  steps.pop_back();  // opened by the last "step"
  if (pclose(pipe.release()) != 0 || static_cast<long>(steps.size()) != kRecordedSteps) {
    throw std::runtime_error(command + " failed");
  }
  return steps;
}

void BM_Floor(benchmark::State& state, const Build& b) {
  const std::vector<StepCalls> steps = census(b);
  double calls = 0;
  for (const StepCalls& s : steps) calls += static_cast<double>(s.sincos.size());
  state.counters["sincos_per_step"] = calls / static_cast<double>(steps.size());
  calls = 0;
  for (const StepCalls& s : steps) calls += static_cast<double>(s.sin.size() + s.cos.size());
  state.counters["sin_cos_per_step"] = calls / static_cast<double>(steps.size());
  calls = 0;
  for (const StepCalls& s : steps) calls += static_cast<double>(s.atan2.size());
  state.counters["atan2_per_step"] = calls / static_cast<double>(steps.size());
  state.counters["sqrt_per_step"] = b.square_roots;
  std::size_t k = 0;
  for (auto _ : state) {
    const StepCalls& s = steps[k];
    k = k + 1 == steps.size() ? 0 : k + 1;
    double sum = 0.0;
    for (double x : s.sincos) {
      double sn, cs;
      sincos(x, &sn, &cs);
      sum += sn + cs;
    }
    for (double x : s.sin) sum += std::sin(x);
    for (double x : s.cos) sum += std::cos(x);
    for (const auto& [y, x] : s.atan2) sum += std::atan2(y, x);
    for (int i = 0; i < b.square_roots; ++i) {
      const auto& [y, x] = s.atan2[static_cast<std::size_t>(i) % s.atan2.size()];
      sum += std::sqrt(y * y + x * x);
    }
    benchmark::DoNotOptimize(sum);
  }
}

// ---- the step against its floor ------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      if (r.run_type != Run::RT_Iteration) continue;
      times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    }
  }
  // The fastest step against the fastest floor: on a shared machine the
  // least time of a repetition is the one least disturbed by other work.
  // Then the k-th step repetition against the k-th floor repetition: the
  // repetitions run in one random order (or one benchmark after another),
  // so the two of a pair ran at different moments; their ratios show the
  // spread, not a paired measurement.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %10s %10s %7s   %s\n", "step / floor", "step (ns)", "floor (ns)", "ratio",
                "k-th step / k-th floor repetition (not run side by side)");
    for (const Build& b : kBuilds) {
      const auto step = times_.find(std::string("Step/") + b.name);
      const auto floor = times_.find(std::string("Floor/") + b.name);
      if (step == times_.end() || floor == times_.end()) continue;
      const double fastest_step = *std::min_element(step->second.begin(), step->second.end());
      const double fastest_floor = *std::min_element(floor->second.begin(), floor->second.end());
      std::printf("%-24s %10.1f %10.1f %7.2f  ", b.name, fastest_step, fastest_floor,
                  fastest_step / fastest_floor);
      for (std::size_t i = 0; i < step->second.size() && i < floor->second.size(); ++i) {
        std::printf(" %.2f", step->second[i] / floor->second[i]);
      }
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Build& b : kBuilds) {
    // A warm-up, so that the first of them is not timed on a cold processor.
    benchmark::RegisterBenchmark((std::string("Step/") + b.name).c_str(), BM_Step, b)->MinWarmUpTime(0.2);
    benchmark::RegisterBenchmark((std::string("Floor/") + b.name).c_str(), BM_Floor, b)->MinWarmUpTime(0.2);
  }
  // Five repetitions of each, interleaved, so that a step and its floor
  // see the same machine; options given on the command line come later and
  // take precedence.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions, interleaving});
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
