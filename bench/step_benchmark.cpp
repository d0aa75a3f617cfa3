// One sample step (mdlOutputs, then mdlUpdate) of each deliverable, driven
// through its gateway as the host drives it, on a balanced 50 Hz signal.
// Reports steps per second and the heap allocations made per step.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sim_host.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counts every heap allocation of the process, the blocks' included.
extern "C" void* malloc(std::size_t n) {
  static auto* real = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "malloc"));
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return real(n);
}

namespace {

void BM_Step(benchmark::State& state, const std::string& name, int fsamp) {
  tovlex::host::Deliverable deliverable(std::string(TOVLEX_DELIVERABLE_DIR) + "/" + name + ".mexa64");
  tovlex::host::BlockInstance block(deliverable);
  block.setUp();
  // One second of signal, replayed with a running time.
  constexpr double kTwoPi = 6.283185307179586;
  std::vector<std::array<double, 3>> phases(static_cast<std::size_t>(fsamp));
  for (std::size_t n = 0; n < phases.size(); ++n) {
    const double x = kTwoPi * 50.0 * static_cast<double>(n) / fsamp;
    phases[n] = {std::cos(x), std::cos(x - kTwoPi / 3), std::cos(x + kTwoPi / 3)};
  }
  long n = 0;
  const long before = g_allocations.load(std::memory_order_relaxed);
  if (before == 0) state.SkipWithError("the allocation counter is not active");
  for (auto _ : state) {
    const auto& x = phases[static_cast<std::size_t>(n % fsamp)];
    block.setTimeIn(static_cast<double>(n) / fsamp);
    block.setPhases(x[0], x[1], x[2]);
    block.step();
    benchmark::DoNotOptimize(block.magnitude());
    ++n;
  }
  const long allocations = g_allocations.load(std::memory_order_relaxed) - before;
  state.counters["steps_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocations_per_step"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  if (allocations != 0) state.SkipWithError("the sample step allocated");
}

}  // namespace

BENCHMARK_CAPTURE(BM_Step, pclass_12800, "tovlex_pclass_12800_sf", 12800);
BENCHMARK_CAPTURE(BM_Step, pclass_10000, "tovlex_pclass_10000_sf", 10000);
BENCHMARK_CAPTURE(BM_Step, pclass_4000, "tovlex_pclass_4000_sf", 4000);
BENCHMARK_CAPTURE(BM_Step, mclass_12800, "tovlex_mclass_12800_sf", 12800);
BENCHMARK_CAPTURE(BM_Step, mclass_10000, "tovlex_mclass_10000_sf", 10000);
BENCHMARK_CAPTURE(BM_Step, mclass_4000, "tovlex_mclass_4000_sf", 4000);
