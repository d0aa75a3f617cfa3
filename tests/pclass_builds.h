// The three P-class deliverables and what each registers that depends on
// its rate, for tests parameterised over the builds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/block_fixture.h"

namespace tovlex::test {

struct PclassBuild {
  const char* name;   // S-function name, file stem of the deliverable
  const char* model;  // model name, first part of the diagnostic's block path
  int fsamp;
  double sample_time;         // 1/Fsamp as registered
  std::int32_t ring;          // Ring_Buffer length, 0.025*Fsamp + 2
  std::int32_t pulse_period;  // Pulse_Counter period, 0.05*Fsamp + 20
  bool native32 = false;      // the test-only block with the 32-bit builds' behaviour
};

inline constexpr PclassBuild kPclassBuilds[] = {
    {"tovlex_pclass_12800_sf", "tovlex_pclass_12800", 12800, 7.8125e-05, 322, 660},
    {"tovlex_pclass_10000_sf", "tovlex_pclass_10000", 10000, 0.0001, 252, 520},
    {"tovlex_pclass_4000_sf", "tovlex_pclass_4000", 4000, 0.00025, 102, 220},
};

// The same builds with the 32-bit behaviour, as test-only blocks.
inline constexpr PclassBuild kPclassNative32Builds[] = {
    {"tovlex_pclass_12800_sf", "tovlex_pclass_12800", 12800, 7.8125e-05, 322, 660, true},
    {"tovlex_pclass_10000_sf", "tovlex_pclass_10000", 10000, 0.0001, 252, 520, true},
    {"tovlex_pclass_4000_sf", "tovlex_pclass_4000", 4000, 0.00025, 102, 220, true},
};

inline std::string build_path(const PclassBuild& b) {
  return b.native32 ? native32_path(b.name) : deliverable_path(b.name);
}

inline std::ostream& operator<<(std::ostream& os, const PclassBuild& b) { return os << b.name; }

inline std::string build_test_name(const ::testing::TestParamInfo<PclassBuild>& info) {
  return "Fs" + std::to_string(info.param.fsamp);
}

// Work vectors of the P-class block by kind.
enum class VectorKind { kDelayState, kRing, kPulseCounter, kWriteIndex };

inline constexpr int kPclassDWorks = 235;

constexpr VectorKind vector_kind(int n) {
  if (n < 96 || n >= 220) return VectorKind::kDelayState;
  if (n < 156) return VectorKind::kRing;
  if (n < 160) return VectorKind::kPulseCounter;
  return VectorKind::kWriteIndex;
}

}  // namespace tovlex::test
