// The built-in signal: a balanced three-phase set at the block's rate.
#pragma once

#include <cstdint>

#include "host/step_inputs.h"

namespace tovlex::run {

struct Signal {
  double freq = 50.0;    // Hz, finite and not negative
  double amp = 1.0;      // peak, finite and not negative
  double phase = 0.0;    // radians, finite
  double seconds = 1.0;  // finite and not negative
};

// Most steps a run may count: every step number and its time stay exact.
constexpr std::int64_t kMaxSteps = std::int64_t{1} << 53;

// round(seconds * fsamp); InputError when that is not a countable number of
// steps.
std::int64_t stepCount(const Signal& signal, double fsamp);

// Writes time_in and the three phases of step `step` (from 1) into `values`.
void signalAt(const Signal& signal, std::int64_t step, double fsamp, StepInputs& values);

}  // namespace tovlex::run
