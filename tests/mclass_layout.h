// The M-class block's work-vector layout, written out here apart from the
// block's map: kinds of vector by number, the Ring_Buffer widths by run, and
// the Delay_States' initial values.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tovlex::test::mclass {

inline constexpr int kNumDWork = 374;
inline constexpr int kFirstRing = 157;
inline constexpr int kLastRing = 258;
inline constexpr int kFirstWriteIndex = 261;
inline constexpr int kLastWriteIndex = 362;

enum class Kind { kDelayDouble, kRing, kPulseCounter, kWriteIndex, kDelayBoolean };

inline Kind kind_of(int n) {
  if (n < kFirstRing) return Kind::kDelayDouble;
  if (n <= kLastRing) return Kind::kRing;
  if (n < kFirstWriteIndex) return Kind::kPulseCounter;
  if (n <= kLastWriteIndex) return Kind::kWriteIndex;
  return Kind::kDelayBoolean;
}

inline bool is_delay_state(int n) {
  const Kind k = kind_of(n);
  return k == Kind::kDelayDouble || k == Kind::kDelayBoolean;
}

enum class Length { kShort, kMedium, kLong };

struct RingRun {
  int first;
  int last;
  Length length;
};

// The rings by index, run by run.
inline constexpr RingRun kRingRuns[] = {
    {157, 164, Length::kShort},  {165, 166, Length::kMedium}, {167, 168, Length::kLong},
    {169, 170, Length::kMedium}, {171, 172, Length::kLong},   {173, 180, Length::kShort},
    {181, 182, Length::kMedium}, {183, 184, Length::kLong},   {185, 186, Length::kMedium},
    {187, 188, Length::kLong},   {189, 196, Length::kShort},  {197, 198, Length::kMedium},
    {199, 200, Length::kLong},   {201, 202, Length::kMedium}, {203, 204, Length::kLong},
    {205, 215, Length::kShort},  {216, 217, Length::kMedium}, {218, 219, Length::kLong},
    {220, 221, Length::kMedium}, {222, 223, Length::kLong},   {224, 231, Length::kShort},
    {232, 233, Length::kMedium}, {234, 235, Length::kLong},   {236, 237, Length::kMedium},
    {238, 239, Length::kLong},   {240, 247, Length::kShort},  {248, 249, Length::kMedium},
    {250, 251, Length::kLong},   {252, 253, Length::kMedium}, {254, 255, Length::kLong},
    {256, 258, Length::kShort},
};

struct RateLayout {
  int fsamp;
  int short_ring;
  int medium_ring;
  int long_ring;
  int first_handover;     // step of the first hand-over at a steady 50 Hz tuning
  int handover_interval;  // steps between the later ones

  int ring_width(int n) const {
    for (const RingRun& run : kRingRuns) {
      if (n < run.first || n > run.last) continue;
      switch (run.length) {
        case Length::kShort:
          return short_ring;
        case Length::kMedium:
          return medium_ring;
        case Length::kLong:
          return long_ring;
      }
    }
    return -1;
  }
  std::string deliverable() const { return "tovlex_mclass_" + std::to_string(fsamp) + "_sf"; }
  std::string model() const { return "tovlex_mclass_" + std::to_string(fsamp); }
};

inline void PrintTo(const RateLayout& rate, std::ostream* os) { *os << rate.fsamp << " samples/s"; }

inline constexpr RateLayout kRates[] = {
    {12800, 322, 3843, 7042, 642, 7 * 256 + 2},
    {10000, 252, 3003, 5502, 501, 1401},
    {4000, 102, 1203, 2202, 201, 561},
};

inline std::string rate_case_name(const ::testing::TestParamInfo<RateLayout>& info) {
  return "At" + std::to_string(info.param.fsamp);
}

// The Delay_States that do not start at 0.0 or false: 2.0 window cycles,
// 50 Hz tunings and frequencies, channel A active and settled.
struct InitialValue {
  int vector;
  double value;
};
inline constexpr InitialValue kNonZeroInitialValues[] = {
    {1, 2.0}, {4, 2.0}, {2, 50.0}, {3, 50.0}, {5, 50.0}, {11, 50.0}, {363, 1.0}, {364, 1.0},
};

inline double initial_value(int n) {
  for (const InitialValue& v : kNonZeroInitialValues) {
    if (v.vector == n) return v.value;
  }
  return 0.0;
}

// First Delay_State and first Ring_Buffer of each channel-phase group
// (A a, A b, A c, B a, B b, B c); each ring's write index is 104 above it.
inline constexpr int kGroupFirstState[] = {16, 36, 56, 83, 103, 123};
inline constexpr int kGroupFirstRing[] = {157, 173, 189, 208, 224, 240};

}  // namespace tovlex::test::mclass
