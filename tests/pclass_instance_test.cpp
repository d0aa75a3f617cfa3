// A P-class block instance: start-up state, initial conditions, the two
// passes of a step over the work vectors, and the two allocations.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tests/block_fixture.h"
#include "tests/pclass_builds.h"

namespace tovlex::test {
namespace {

using host::BlockInstance;
using host::Deliverable;

constexpr char kAllocationError[] = "memory allocation error in generated S-Function";
constexpr char kRingWidthError[] = "a Ring_Buffer's work vector differs from its registered width";

// Every DWork array's bytes.
using Snapshot = std::vector<std::vector<unsigned char>>;

std::size_t array_bytes(const DWorkRecord& d) {
  const std::size_t element = d.dataType == SS_BOOLEAN                                ? 1
                              : d.dataType == SS_INT32 || d.dataType == SS_HOST_INT32 ? 4
                                                                                      : 8;
  return element * static_cast<std::size_t>(d.width);
}

Snapshot snapshot(const SimStruct& S) {
  Snapshot s(static_cast<std::size_t>(S.numDWork));
  for (int n = 0; n < S.numDWork; ++n) {
    const auto* p = static_cast<const unsigned char*>(S.dwork[n].array);
    s[n].assign(p, p + array_bytes(S.dwork[n]));
  }
  return s;
}

// Distinct garbage in every work vector, so that whatever a method writes
// shows: doubles 1234.5 + n, integers 1000 + n, booleans 0x5A.
void fill_garbage(SimStruct& S) {
  for (int n = 0; n < S.numDWork; ++n) {
    DWorkRecord& d = S.dwork[n];
    for (int_T k = 0; k < d.width; ++k) {
      if (d.dataType == SS_BOOLEAN) {
        static_cast<boolean_T*>(d.array)[k] = 0x5A;
      } else if (d.dataType == SS_INT32 || d.dataType == SS_HOST_INT32) {
        static_cast<int32_T*>(d.array)[k] = 1000 + n;
      } else {
        static_cast<real_T*>(d.array)[k] = 1234.5 + n;
      }
    }
  }
}

bool same_vectors(const Snapshot& a, const Snapshot& b, VectorKind kind) {
  for (int n = 0; n < kPclassDWorks; ++n) {
    if (vector_kind(n) == kind && a[n] != b[n]) return false;
  }
  return true;
}

// Initial values of the Delay_States: every double 0.0 and boolean false but these.
double initial_value(int n) {
  switch (n) {
    case 1:
    case 4:
      return 2.0;
    case 2:
    case 3:
    case 5:
    case 11:
    case 93:
      return 50.0;
    case 220:
    case 221:
      return 1.0;
    default:
      return 0.0;
  }
}

void expect_initial_delay_states(BlockInstance& b) {
  for (int n = 0; n < kPclassDWorks; ++n) {
    if (vector_kind(n) != VectorKind::kDelayState) continue;
    SCOPED_TRACE("DWork " + std::to_string(n));
    if (b.simStruct()->dwork[n].dataType == SS_BOOLEAN) {
      EXPECT_EQ(b.dworkBool(n)[0], initial_value(n) != 0.0 ? 1 : 0);
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(b.dworkDouble(n)[0]), std::bit_cast<uint64_t>(initial_value(n)));
    }
  }
}

void expect_started_vectors(BlockInstance& b) {
  for (int n = 0; n < kPclassDWorks; ++n) {
    if (vector_kind(n) == VectorKind::kDelayState) continue;
    SCOPED_TRACE("DWork " + std::to_string(n));
    if (vector_kind(n) == VectorKind::kRing) {
      for (double v : b.dworkDouble(n)) ASSERT_EQ(std::bit_cast<uint64_t>(v), 0u);
    } else {
      EXPECT_EQ(b.dworkInt32(n)[0], 0);
    }
  }
}

// A balanced three-phase signal a little off 50 Hz, so that the frequencies,
// the re-tuning frequency and the hand-overs all move.
Sample test_signal(int fsamp, long n) { return balanced(fsamp, n, 50.7, 1.3, 0.4); }

class PclassInstance : public ::testing::TestWithParam<PclassBuild> {
 protected:
  PclassInstance() : deliverable_(build_path(GetParam())) {}

  // Registration and host allocation, with garbage in every work vector.
  void prepare(BlockInstance& b) {
    b.initializeSizes();
    b.initializeSampleTimes();
    b.allocate();
    fill_garbage(*b.simStruct());
  }

  void step(BlockInstance& b, long n) {
    const Sample s = test_signal(GetParam().fsamp, n);
    b.setTimeIn(s.time_in);
    b.setPhases(s.a, s.b, s.c);
    b.step();
  }

  Deliverable deliverable_;
};

TEST_P(PclassInstance, StartClearsRingsIndicesAndCountersOnly) {
  BlockInstance b(deliverable_);
  prepare(b);
  const Snapshot before = snapshot(*b.simStruct());
  b.start();
  expect_started_vectors(b);
  EXPECT_TRUE(same_vectors(before, snapshot(*b.simStruct()), VectorKind::kDelayState));
}

TEST_P(PclassInstance, InitializeConditionsSetsDelayStatesOnly) {
  BlockInstance b(deliverable_);
  prepare(b);
  b.start();
  fill_garbage(*b.simStruct());
  const Snapshot garbage = snapshot(*b.simStruct());
  b.initializeConditions();
  expect_initial_delay_states(b);
  const Snapshot after = snapshot(*b.simStruct());
  for (VectorKind k : {VectorKind::kRing, VectorKind::kPulseCounter, VectorKind::kWriteIndex}) {
    EXPECT_TRUE(same_vectors(garbage, after, k));
  }
}

// mdlStart and mdlInitializeConditions write disjoint vectors: either order
// gives the same start-up state.
TEST_P(PclassInstance, StartAndInitialConditionsInEitherOrder) {
  BlockInstance usual(deliverable_);
  prepare(usual);
  usual.start();
  usual.initializeConditions();
  expect_initial_delay_states(usual);
  expect_started_vectors(usual);

  BlockInstance reversed(deliverable_);
  prepare(reversed);
  reversed.initializeConditions();
  reversed.start();
  EXPECT_EQ(snapshot(*reversed.simStruct()), snapshot(*usual.simStruct()));
}

TEST_P(PclassInstance, StartStoresTheModelChecksum) {
  BlockInstance b(deliverable_);
  prepare(b);
  int_T* sizes = b.simStruct()->sizes;
  std::array<int_T, kSizesLength> registered;
  std::copy(sizes, sizes + kSizesLength, registered.begin());
  for (int i = 15; i <= 18; ++i) EXPECT_EQ(registered[i], 0) << "registration wrote element " << i;
  b.start();
  for (int i = 0; i < kSizesLength; ++i) {
    if (i < 15 || i > 18) {
      EXPECT_EQ(sizes[i], registered[i]) << "element " << i;
    }
  }
}

TEST(PclassChecksum, EachBuildHasItsOwnWords) {
  std::vector<std::array<int_T, 4>> words;
  for (const PclassBuild& build : kPclassBuilds) {
    Deliverable d(deliverable_path(build.name));
    for (int instance = 0; instance < 2; ++instance) {
      BlockInstance b(d);
      b.setUp();
      std::array<int_T, 4> w;
      std::copy(b.simStruct()->sizes + 15, b.simStruct()->sizes + 19, w.begin());
      if (instance == 0) {
        words.push_back(w);
      } else {
        EXPECT_EQ(w, words.back()) << build.name << ": every instance stores the same words";
      }
    }
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_NE(words[i][k], words[j][k])
            << kPclassBuilds[i].name << " and " << kPclassBuilds[j].name << " share checksum word " << k;
      }
    }
  }
}

TEST_P(PclassInstance, SecondInitializeConditionsResetsDelayStatesOnly) {
  BlockInstance b(deliverable_);
  b.setUp();
  b.setGainCoeffs(0.0, 0.0, 1.0);
  for (long n = 1; n <= 1000; ++n) step(b, n);
  const Snapshot running = snapshot(*b.simStruct());
  ASSERT_NE(b.dworkInt32(pclass::ring(pclass::kFirstRing).index)[0], 0);
  b.initializeConditions();
  expect_initial_delay_states(b);
  const Snapshot after = snapshot(*b.simStruct());
  for (VectorKind k : {VectorKind::kRing, VectorKind::kPulseCounter, VectorKind::kWriteIndex}) {
    EXPECT_TRUE(same_vectors(running, after, k));
  }
}

// The Delay_States that receive one signal: the Time_Tag's two, the two grid
// offsets, the Retune_Frequency and the limiter's state, each frequency
// smoother's input before either sum, and each channel's smoothed frequency
// with the retune smoother's input before either sum.
std::vector<std::vector<int>> same_signal_groups() {
  const FrameVectors& f = pclass::kFrame;
  std::vector<std::vector<int>> groups = {{f.time_tag.prev_value, f.grid.prev_time_tag_for_strobe},
                                          {f.grid.prev_offset_for_fraction, f.grid.prev_offset_for_strobe},
                                          {f.retune_frequency, pclass::kRetuneLimiterState}};
  for (int ch = 0; ch < kChannels; ++ch) {
    const PingpongVectors& frequency = pclass::kFrequency[ch].smoother;
    const PingpongVectors& retune = pclass::kRetune[ch].smoother;
    groups.push_back({frequency.prev_input_fall, frequency.prev_input_rise});
    groups.push_back({pclass::kPreviousSmoothed[ch], retune.prev_input_fall, retune.prev_input_rise});
  }
  return groups;
}

// The two passes of every step: mdlOutputs leaves the Delay_States alone,
// writes each Ring_Buffer at its write index only and advances every index
// and counter by one; mdlUpdate writes nothing but Delay_States, and every
// group of Delay_States with one signal holds one value.
TEST_P(PclassInstance, TwoPassesOverTheWorkVectors) {
  const PclassBuild& build = GetParam();
  BlockInstance b(deliverable_);
  b.setUp();
  b.setGainCoeffs(0.0, 0.0, 1.0);
  const SimStruct& S = *b.simStruct();
  const long steps = 3 * build.fsamp / 10;  // 0.3 s: several hand-overs at every rate
  int active_changes = 0;
  bool retune_moved = false;
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    const Snapshot before = snapshot(S);
    const Sample s = test_signal(build.fsamp, n);
    b.setTimeIn(s.time_in);
    b.setPhases(s.a, s.b, s.c);
    b.outputs();
    const Snapshot outputs = snapshot(S);
    ASSERT_TRUE(same_vectors(before, outputs, VectorKind::kDelayState));
    for (int r = pclass::kFirstRing; r < pclass::kFirstRing + pclass::kNumRings; ++r) {
      const int w = pclass::ring(r).index;
      const int32_T index = *reinterpret_cast<const int32_T*>(before[w].data());
      const int32_T advanced = *reinterpret_cast<const int32_T*>(outputs[w].data());
      ASSERT_EQ(advanced, index + 1 == build.ring ? 0 : index + 1) << "write index " << w;
      for (int32_T k = 0; k < build.ring; ++k) {
        if (k == index) continue;
        ASSERT_EQ(std::memcmp(before[r].data() + 8 * k, outputs[r].data() + 8 * k, 8), 0)
            << "ring " << r << " element " << k << " written away from its index " << index;
      }
    }
    for (int c : pclass::kPulseCounters) {
      const int32_T count = *reinterpret_cast<const int32_T*>(before[c].data());
      const int32_T advanced = *reinterpret_cast<const int32_T*>(outputs[c].data());
      ASSERT_EQ(advanced, count + 1 == build.pulse_period ? 0 : count + 1) << "pulse counter " << c;
    }

    b.update();
    const Snapshot updated = snapshot(S);
    for (VectorKind k : {VectorKind::kRing, VectorKind::kPulseCounter, VectorKind::kWriteIndex}) {
      ASSERT_TRUE(same_vectors(outputs, updated, k));
    }
    for (const std::vector<int>& group : same_signal_groups()) {
      for (int v : group) {
        ASSERT_EQ(updated[v], updated[group[0]]) << "DWORK" << v << " differs from DWORK" << group[0];
      }
    }
    const HandoverVectors& h = pclass::kFrame.handover;
    ASSERT_EQ(updated[h.active], updated[h.active_for_reset_a]) << "the two copies of the active flag";
    active_changes += updated[h.active] != before[h.active];
    retune_moved = retune_moved || b.dworkDouble(pclass::kFrame.retune_frequency)[0] != 50.0;
  }
  // The run shows the groups with changing values.
  EXPECT_GE(active_changes, 3);
  EXPECT_TRUE(retune_moved);
}

// ---- the two allocations -------------------------------------------------

class PclassAllocation : public PclassInstance {
 protected:
  void TearDown() override { mxFailAllocation(0); }
};

// A start that fails: by a refused allocation or with the error status
// already set. mdlStart touches no work vector, leaves in the record slot
// what it allocated, and mdlTerminate (called twice) releases exactly that.
enum class Record { kNone, kWithoutSignals, kWithSignals };

struct FailedStart {
  const char* what;
  int fail_allocation;  // 0: none refused
  const char* preset;   // error status set before mdlStart, or null
  const char* failure;  // what mdlStart reports
  long allocated;       // live allocations it leaves
  Record record;
  bool checksum;  // the checksum words are stored
};

constexpr char kPresetStatus[] = "set by the host";

const FailedStart kFailedStarts[] = {
    {"first allocation refused", 1, nullptr, kAllocationError, 0, Record::kNone, false},
    {"second allocation refused", 2, nullptr, kAllocationError, 1, Record::kWithoutSignals, false},
    {"error status already set", 0, kPresetStatus, kPresetStatus, 2, Record::kWithSignals, true},
};

TEST_P(PclassAllocation, FailedStart) {
  std::array<int_T, 4> checksum;
  {
    BlockInstance normal(deliverable_);
    normal.setUp();
    std::copy(normal.simStruct()->sizes + 15, normal.simStruct()->sizes + 19, checksum.begin());
  }
  for (const FailedStart& c : kFailedStarts) {
    SCOPED_TRACE(c.what);
    BlockInstance b(deliverable_);
    prepare(b);
    SimStruct& S = *b.simStruct();
    const Snapshot garbage = snapshot(S);
    const long live = mxLiveAllocations();
    mxFailAllocation(c.fail_allocation);
    S.errorStatus = c.preset;
    EXPECT_EQ(b.call(kMethodStart), std::optional<std::string>(c.failure));
    mxFailAllocation(0);
    EXPECT_EQ(snapshot(S), garbage);
    EXPECT_EQ(mxLiveAllocations(), live + c.allocated);
    void* const* record = static_cast<void* const*>(S.userData);
    EXPECT_EQ(record != nullptr, c.record != Record::kNone);
    if (record != nullptr) {
      EXPECT_EQ(record[0] != nullptr, c.record == Record::kWithSignals);
      EXPECT_EQ(record[1], nullptr);
      EXPECT_EQ(record[2], nullptr);
    }
    std::array<int_T, 4> stored;
    std::copy(S.sizes + 15, S.sizes + 19, stored.begin());
    const std::array<int_T, 4> unwritten{};
    EXPECT_EQ(stored, c.checksum ? checksum : unwritten);

    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(b.call(kMethodTerminate), std::nullopt);
      EXPECT_EQ(mxLiveAllocations(), live);
      EXPECT_EQ(S.userData, nullptr);
    }
  }
}

// A host that allocates a Ring_Buffer with another width than the block
// registered: mdlStart refuses to bind the rings and touches no work vector;
// mdlTerminate still releases both allocations.
TEST_P(PclassAllocation, RingOfAnotherWidth) {
  const long live = mxLiveAllocations();
  for (const int ring : {pclass::kFirstRing, pclass::kFirstRing + pclass::kNumRings - 1}) {
    SCOPED_TRACE(ring);
    BlockInstance b(deliverable_);
    b.initializeSizes();
    b.initializeSampleTimes();
    b.simStruct()->dwork[ring].width += 1;
    b.allocate();
    fill_garbage(*b.simStruct());
    const Snapshot garbage = snapshot(*b.simStruct());
    EXPECT_EQ(b.call(kMethodStart), std::optional<std::string>(kRingWidthError));
    EXPECT_EQ(snapshot(*b.simStruct()), garbage);
    EXPECT_EQ(b.call(kMethodTerminate), std::nullopt);
    EXPECT_EQ(mxLiveAllocations(), live);
  }
}

TEST_P(PclassAllocation, NormalRunReleasesBothAllocations) {
  const long live = mxLiveAllocations();
  {
    BlockInstance b(deliverable_);
    b.setUp();
    void* const* record = static_cast<void* const*>(b.simStruct()->userData);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record[0], nullptr);
    EXPECT_EQ(record[1], nullptr);
    EXPECT_EQ(record[2], nullptr);
    EXPECT_EQ(mxLiveAllocations(), live + 2);
    for (long n = 1; n <= 50; ++n) step(b, n);
    EXPECT_EQ(mxLiveAllocations(), live + 2) << "a step allocates";
    b.terminate();
    EXPECT_EQ(mxLiveAllocations(), live);
    EXPECT_EQ(b.simStruct()->userData, nullptr);
    b.terminate();
    EXPECT_EQ(mxLiveAllocations(), live);
  }
  EXPECT_EQ(mxLiveAllocations(), live);
}

INSTANTIATE_TEST_SUITE_P(Builds, PclassInstance, ::testing::ValuesIn(kPclassBuilds), build_test_name);
INSTANTIATE_TEST_SUITE_P(Builds, PclassAllocation, ::testing::ValuesIn(kPclassBuilds), build_test_name);
INSTANTIATE_TEST_SUITE_P(Native32, PclassInstance, ::testing::ValuesIn(kPclassNative32Builds),
                         build_test_name);
INSTANTIATE_TEST_SUITE_P(Native32, PclassAllocation, ::testing::ValuesIn(kPclassNative32Builds),
                         build_test_name);

}  // namespace
}  // namespace tovlex::test
