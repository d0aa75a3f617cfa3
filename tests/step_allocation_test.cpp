// No sample step allocates: every heap allocation of the process is counted
// (this test program replaces malloc), and none may fall inside a step of
// any deliverable, whatever path the step takes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>

#include "tests/block_fixture.h"
#include "tests/host_support.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

extern "C" void* malloc(std::size_t n) {
  static auto* real = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "malloc"));
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return real(n);
}

namespace tovlex::test {
namespace {

class StepAllocations : public ::testing::TestWithParam<std::string> {};

// Two seconds of a signal that moves the frequency, a NaN sample and report
// mode: every step of it, hand-overs and strobes included.
TEST_P(StepAllocations, NoStepAllocates) {
  const std::string& name = GetParam();
  const int fsamp = std::stoi(name.substr(name.find('_', 7) + 1));
  BlockRun run(name);
  run.set_up();
  long in_steps = 0;
  for (long n = 1; n <= 2L * fsamp; ++n) {
    Sample s = balanced(fsamp, n, 50.0 + 3.0 * std::sin(static_cast<double>(n) / fsamp), 1.0, 0.3);
    if (n == fsamp / 3) s.b = std::nan("");
    if (n == fsamp) run.block().setReportMode(1);
    run.block().setTimeIn(s.time_in);
    run.block().setPhases(s.a, s.b, s.c);
    const long before = g_allocations.load(std::memory_order_relaxed);
    run.block().step();
    in_steps += g_allocations.load(std::memory_order_relaxed) - before;
  }
  EXPECT_EQ(in_steps, 0) << name;
}

TEST(StepAllocationCounter, CountsAllocations) {
  const long before = g_allocations.load();
  auto* p = new std::string(100, 'x');
  EXPECT_GT(g_allocations.load(), before);
  delete p;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, StepAllocations, ::testing::ValuesIn(buildNames()), CaseName());

}  // namespace
}  // namespace tovlex::test
