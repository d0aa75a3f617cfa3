// Counts the mathematics-library calls of one deliverable's sample step, on
// the real block: this program defines sin, cos, sincos and atan2 itself
// (exported, so that the block's calls bind to them), records each call the
// block makes during a step, and passes it on to the C library.
//
//   libm_census DELIVERABLE FSAMP STEPS
//
// runs 2*FSAMP steps of the benchmark signal to reach the steady state, then
// records STEPS steps and prints, one line each: "steps N", then every call
// in order as "sincos X", "sin X", "cos X" or "atan2 Y X" (hexadecimal
// doubles), with "step" after the calls of each step.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_signal.h"

namespace {

bool g_recording = false;

template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void sincos(double x, double* s, double* c) {
  static const auto real = next<void (*)(double, double*, double*)>("sincos");
  if (g_recording) std::printf("sincos %a\n", x);
  real(x, s, c);
}

__attribute__((visibility("default"))) double sin(double x) {
  static const auto real = next<double (*)(double)>("sin");
  if (g_recording) std::printf("sin %a\n", x);
  return real(x);
}

__attribute__((visibility("default"))) double cos(double x) {
  static const auto real = next<double (*)(double)>("cos");
  if (g_recording) std::printf("cos %a\n", x);
  return real(x);
}

__attribute__((visibility("default"))) double atan2(double y, double x) {
  static const auto real = next<double (*)(double, double)>("atan2");
  if (g_recording) std::printf("atan2 %a %a\n", y, x);
  return real(y, x);
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: libm_census DELIVERABLE FSAMP STEPS\n");
    return 2;
  }
  const std::string name = argv[1];
  const int fsamp = std::atoi(argv[2]);
  const long steps = std::atol(argv[3]);
  tovlex::host::Deliverable deliverable(tovlex::test::deliverable_path(name));
  tovlex::host::BlockInstance block(deliverable);
  block.setUp();
  tovlex::bench::BenchSignal::set_coefficients(block);
  block.simStruct()->traceAccesses = false;
  const tovlex::bench::BenchSignal signal(fsamp);
  long n = 0;
  for (; n < 2L * fsamp; ++n) {
    signal.set_inputs(block, n);
    block.step();
  }
  std::printf("steps %ld\n", steps);
  for (long k = 0; k < steps; ++k, ++n) {
    signal.set_inputs(block, n);
    g_recording = true;
    block.step();
    g_recording = false;
    std::printf("step\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
