// The inputs of one sample step as tovlex-run gathers them from a CSV row,
// the built-in signal and the option defaults.
#pragma once

#include <array>
#include <string_view>

namespace tovlex::run {

// One value per input column; the order of the input CSV's column names.
enum Column : int {
  kColTimeIn,
  kColPhaseA,
  kColPhaseB,
  kColPhaseC,
  kColGain0,
  kColGain1,
  kColGain2,
  kColPhase0,
  kColPhase1,
  kColPhase2,
  kColReportMode,
  kColumnCount,
};
// time_in and the three phases; the others may come from the options.
constexpr int kRequiredColumns = 4;
constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "time_in", "phase_a", "phase_b", "phase_c", "gain_0",      "gain_1",
    "gain_2",  "phase_0", "phase_1", "phase_2", "report_mode",
};

using StepInputs = std::array<double, kColumnCount>;

}  // namespace tovlex::run
