/*
 * Turns a signal's duration into a step count and computes a step's inputs from its number alone,
 * keeping no state between steps.
 */
#include "host/builtin_signal.h"

#include <cmath>
#include <numbers>
#include <string>

#include "host/run_error.h"

namespace tovlex::run {

std::int64_t stepCount(const Signal& signal, double fsamp) {
  const double steps = std::round(signal.seconds * fsamp);
  // Negated so that NaN is rejected too, before the integer cast, which is undefined out of range.
  if (!(steps >= 0.0 && steps <= static_cast<double>(kMaxSteps))) {
    throw InputError("tovlex-run: --signal seconds: too many steps to count (at most " +
                     std::to_string(kMaxSteps) + ")");
  }
  return static_cast<std::int64_t>(steps);
}

void signalAt(const Signal& signal, std::int64_t step, double fsamp, StepInputs& values) {
  constexpr double kThird = 2.0 * std::numbers::pi / 3.0;
  // Step 1 falls at t = 0; at 12800 samples/s, step 12800 is at 12799/12800 s.
  const double t = static_cast<double>(step - 1) / fsamp;
  const double w = 2.0 * std::numbers::pi * signal.freq * t + signal.phase;
  values[kColTimeIn] = t;
  values[kColPhaseA] = signal.amp * std::cos(w);
  values[kColPhaseB] = signal.amp * std::cos(w - kThird);
  values[kColPhaseC] = signal.amp * std::cos(w + kThird);
}

}  // namespace tovlex::run
