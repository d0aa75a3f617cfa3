// The port layout of both blocks: the index of each input and output port,
// which the blocks and the host that drives them share.
#pragma once

namespace tovlex {

enum InputPort : int { kPhasesIn = 0, kTimeIn = 1, kGainCoeffs = 2, kPhaseCoeffs = 3, kReportMode = 4 };
enum OutputPort : int {
  kTimeTagOut = 0,
  kMagnitudeOut = 1,
  kPhaseAngleOut = 2,
  kFrequencyOut = 3,
  kRocofOut = 4,
  kStrobeOut = 5,
};

}  // namespace tovlex
