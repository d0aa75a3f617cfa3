// Shared test fixture: one block of a deliverable, set up and driven one
// sample at a time, with the active channel read back after each step.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "m_class/mclass_map.h"
#include "p_class/pclass_map.h"
#include "tests/block_paths.h"

namespace tovlex::test {

// The test-only block of this platform with the 32-bit builds' behaviour.
inline std::string native32_path(const std::string& name) { return block_path(TOVLEX_NATIVE32_DIR, name); }

// The paths of a deliverable's builds: the deliverable itself and, where it
// carries its step for two processor levels, the test-only block with only
// the step for any x86-64.
inline std::vector<std::string> deliverable_variants(const std::string& name) {
  std::vector<std::string> paths{deliverable_path(name)};
#ifdef TOVLEX_BASELINE_DIR
  paths.push_back(block_path(TOVLEX_BASELINE_DIR, name));
#endif
  return paths;
}

// The frame's work vectors of the block named in `name` (a deliverable's
// name or a block's path): the same roles in both blocks, at their own
// numbers.
inline const FrameVectors& frame_vectors(const std::string& name) {
  return name.find("mclass") != std::string::npos ? ::tovlex::mclass::kFrame : ::tovlex::pclass::kFrame;
}

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// An angle difference into [-pi, pi].
inline double wrapped(double angle) { return std::remainder(angle, kTwoPi); }

struct Sample {
  double time_in;
  double a, b, c;
};

struct StepOutputs {
  double time_tag, magnitude, phase_angle, frequency, rocof;
  bool strobe;
  bool active_a;  // channel A active at this step
};

// Phase a = amp*cos(2*pi*f*t + phi), b lagging and c leading by 2*pi/3, at
// time_in = (n - 1)/fsamp for step n; `negative` swaps b and c.
inline Sample balanced(int fsamp, long n, double f, double amp = 1.0, double phi = 0.0,
                       bool negative = false) {
  const double t = static_cast<double>(n - 1) / fsamp;
  const double x = kTwoPi * f * t + phi;
  const double b = amp * std::cos(x - kTwoPi / 3);
  const double c = amp * std::cos(x + kTwoPi / 3);
  return {t, amp * std::cos(x), negative ? c : b, negative ? b : c};
}

class BlockRun {
 public:
  // `name`: a deliverable such as "tovlex_pclass_12800_sf", or the path of
  // a block.
  explicit BlockRun(const std::string& name, host::HostOptions options = {})
      : deliverable_(std::make_unique<host::Deliverable>(
            name.find('/') != std::string::npos ? name : deliverable_path(name))),
        block_(std::make_unique<host::BlockInstance>(*deliverable_, options)),
        active_vector_(frame_vectors(name).handover.active) {}

  host::BlockInstance& block() { return *block_; }
  void set_up() {
    block_->setUp();
    block_->setGainCoeffs(0.0, 0.0, 1.0);
  }

  StepOutputs step(const Sample& s) {
    block_->setTimeIn(s.time_in);
    block_->setPhases(s.a, s.b, s.c);
    block_->step();
    return {block_->timeTag(),
            block_->magnitude(),
            block_->phaseAngle(),
            block_->frequency(),
            block_->rocof(),
            block_->reportStrobe() != 0,
            block_->dworkBool(active_vector_)[0] != 0};
  }

  // Runs steps 1..count of `signal(n)` and returns every step's outputs
  // (element n - 1 for step n).
  std::vector<StepOutputs> run(long count, const std::function<Sample(long)>& signal) {
    std::vector<StepOutputs> out;
    out.reserve(static_cast<std::size_t>(count));
    for (long n = 1; n <= count; ++n) out.push_back(step(signal(n)));
    return out;
  }

 private:
  std::unique_ptr<host::Deliverable> deliverable_;
  std::unique_ptr<host::BlockInstance> block_;
  int active_vector_;
};

// Port accesses as "<kind><port> " each: 'i' input table, 'o' output
// signal, 'f' direct-feedthrough setter.
inline std::string port_accesses(const PortAccess* accesses, std::size_t count) {
  std::string t;
  for (std::size_t i = 0; i < count; ++i) {
    t += static_cast<char>(accesses[i].kind) + std::to_string(accesses[i].port) + ' ';
  }
  return t;
}

// The accesses the frame has traced since the host last cleared the trace.
inline std::string port_accesses(const SimStruct& S) {
  return port_accesses(S.trace, static_cast<std::size_t>(std::clamp<int_T>(S.traceCount, 0, kMaxTrace)));
}

// Steps (counted from 1) at which the active channel changed.
inline std::vector<long> handover_steps(const std::vector<StepOutputs>& out) {
  std::vector<long> steps;
  bool previous = true;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].active_a != previous) steps.push_back(static_cast<long>(i) + 1);
    previous = out[i].active_a;
  }
  return steps;
}

}  // namespace tovlex::test
