// No sample step allocates: every heap allocation of the process is counted
// (this test program replaces every allocation function,
// tests/allocation_count.cpp), and none may fall inside a step of any
// deliverable, whatever path the step takes.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/allocation_count.h"
#include "tests/block_fixture.h"
#include "tests/host_support.h"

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
    const long before = allocation_count();
    run.block().step();
    in_steps += allocation_count() - before;
  }
  EXPECT_EQ(in_steps, 0) << name;
}

// Where an allocation goes, so that the compiler cannot leave it out.
void* volatile g_kept;

template <class T>
void keep_and_delete(T* p) {
  g_kept = p;
  delete p;
}
template <class T>
void keep_and_delete_array(T* p) {
  g_kept = p;
  delete[] p;
}
void keep_and_free(void* p) {
  g_kept = p;
  std::free(p);
}

struct alignas(64) CacheLine {
  char bytes[64];
};

struct AllocationCase {
  const char* name;
  void (*allocate_and_free)();
};
using ::tovlex::test::PrintTo;

class StepAllocationCounter : public ::testing::TestWithParam<AllocationCase> {};

// Each way of allocating counts once.
TEST_P(StepAllocationCounter, CountsEachAllocationOnce) {
  const long before = allocation_count();
  GetParam().allocate_and_free();
  EXPECT_EQ(allocation_count() - before, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Functions, StepAllocationCounter,
    ::testing::Values(
        AllocationCase{"Malloc", [] { keep_and_free(std::malloc(24)); }},
        AllocationCase{"Calloc", [] { keep_and_free(std::calloc(3, 8)); }},
        AllocationCase{"Realloc", [] { keep_and_free(std::realloc(nullptr, 24)); }},
        AllocationCase{"Reallocarray", [] { keep_and_free(reallocarray(nullptr, 3, 8)); }},
        AllocationCase{"AlignedAlloc", [] { keep_and_free(std::aligned_alloc(64, 64)); }},
        AllocationCase{"PosixMemalign",
                       [] {
                         void* p = nullptr;
                         if (posix_memalign(&p, 64, 24) == 0) keep_and_free(p);
                       }},
        AllocationCase{"Memalign", [] { keep_and_free(memalign(64, 24)); }},
        AllocationCase{"Valloc", [] { keep_and_free(valloc(24)); }},
        AllocationCase{"Pvalloc", [] { keep_and_free(pvalloc(24)); }},
        AllocationCase{"New", [] { keep_and_delete(new double); }},
        AllocationCase{"NewArray", [] { keep_and_delete_array(new double[3]); }},
        AllocationCase{"NothrowNew", [] { keep_and_delete(new (std::nothrow) double); }},
        AllocationCase{"NothrowNewArray", [] { keep_and_delete_array(new (std::nothrow) double[3]); }},
        AllocationCase{"AlignedNew", [] { keep_and_delete(new CacheLine); }},
        AllocationCase{"AlignedNewArray", [] { keep_and_delete_array(new CacheLine[3]); }},
        AllocationCase{"AlignedNothrowNew", [] { keep_and_delete(new (std::nothrow) CacheLine); }},
        AllocationCase{"AlignedNothrowNewArray",
                       [] { keep_and_delete_array(new (std::nothrow) CacheLine[3]); }}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(Deliverables, StepAllocations, ::testing::ValuesIn(buildNames()), CaseName());

}  // namespace
}  // namespace tovlex::test
