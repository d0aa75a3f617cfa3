// The M-class block's frame through its deliverables: work-vector
// registration, the zero fill of mdlStart, the initial conditions, the
// copies of mdlUpdate and the allocation failure.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/mex.h"
#include "tests/block_fixture.h"
#include "tests/mclass_layout.h"

namespace {

using tovlex::host::BlockInstance;
using tovlex::host::Deliverable;
using tovlex::host::HostOptions;
using tovlex::test::deliverable_path;
namespace layout = tovlex::test::mclass;
using layout::Kind;
using layout::RateLayout;
using tovlex::mclass::kFrame;

constexpr double kPoisonDouble = 7.5;
constexpr int32_T kPoisonInteger = 12345;
constexpr boolean_T kPoisonFlag = 0x5A;

// The bytes of one work vector.
std::vector<std::byte> bytes_of(const SimStruct& S, int n) {
  const DWorkRecord& r = S.dwork[n];
  const std::size_t element = r.dataType == kNotSet || r.dataType == SS_DOUBLE ? sizeof(double)
                              : r.dataType == SS_BOOLEAN                       ? sizeof(boolean_T)
                                                                               : sizeof(int32_T);
  const auto* p = static_cast<const std::byte*>(r.array);
  return {p, p + element * static_cast<std::size_t>(r.width)};
}

// The bytes of every Ring_Buffer, write index and Pulse_Counter.
std::vector<std::vector<std::byte>> moving_state(const SimStruct& S) {
  std::vector<std::vector<std::byte>> state;
  for (int n = 0; n < layout::kNumDWork; ++n) {
    if (!layout::is_delay_state(n)) state.push_back(bytes_of(S, n));
  }
  return state;
}

// Fills every work vector with a value the block never writes.
void poison(BlockInstance& block) {
  for (int n = 0; n < layout::kNumDWork; ++n) {
    switch (layout::kind_of(n)) {
      case Kind::kDelayDouble:
      case Kind::kRing:
        for (double& x : block.dworkDouble(n)) x = kPoisonDouble;
        break;
      case Kind::kPulseCounter:
      case Kind::kWriteIndex:
        block.dworkInt32(n)[0] = kPoisonInteger;
        break;
      case Kind::kDelayBoolean:
        block.dworkBool(n)[0] = kPoisonFlag;
        break;
    }
  }
}

// Registered and allocated, every work vector poisoned, not yet started.
void allocate_poisoned(BlockInstance& block) {
  block.initializeSizes();
  block.initializeSampleTimes();
  block.allocate();
  poison(block);
}

void expect_delay_states_initial(BlockInstance& block) {
  for (int n = 0; n < layout::kNumDWork; ++n) {
    if (layout::kind_of(n) == Kind::kDelayDouble) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(block.dworkDouble(n)[0]),
                std::bit_cast<std::uint64_t>(layout::initial_value(n)))
          << "DWORK" << n;
    } else if (layout::kind_of(n) == Kind::kDelayBoolean) {
      EXPECT_EQ(block.dworkBool(n)[0], layout::initial_value(n)) << "DWORK" << n;
    }
  }
}

// Doubles stay at the host's default type.
int_T registered_type(Kind kind) {
  switch (kind) {
    case Kind::kPulseCounter:
      return SS_INT32;
    case Kind::kWriteIndex:
      return SS_HOST_INT32;
    case Kind::kDelayBoolean:
      return SS_BOOLEAN;
    default:
      return kNotSet;
  }
}

class MClassFrame : public ::testing::TestWithParam<RateLayout> {
 protected:
  Deliverable deliverable_{deliverable_path(GetParam().deliverable())};
};

TEST_P(MClassFrame, RegistersTheWorkVectorLayout) {
  const RateLayout& rate = GetParam();
  BlockInstance block(deliverable_);
  block.initializeSizes();
  const SimStruct& S = *block.simStruct();
  ASSERT_EQ(S.numDWork, layout::kNumDWork);
  EXPECT_EQ(S.sizes[kSizesDWork], layout::kNumDWork);

  int delay_states = 0;
  for (int n = 0; n < layout::kNumDWork; ++n) {
    const DWorkRecord& r = S.dwork[n];
    SCOPED_TRACE("DWORK" + std::to_string(n));
    EXPECT_STREQ(r.name, ("DWORK" + std::to_string(n)).c_str());
    EXPECT_EQ(r.complexity, kNotSet);
    EXPECT_EQ(r.usage, layout::is_delay_state(n) ? SS_DWORK_USED_AS_DSTATE : kNotSet);
    delay_states += r.usage == SS_DWORK_USED_AS_DSTATE;
    const Kind kind = layout::kind_of(n);
    EXPECT_EQ(r.width, kind == Kind::kRing ? rate.ring_width(n) : 1);
    EXPECT_EQ(r.dataType, registered_type(kind));
  }
  EXPECT_EQ(delay_states, 168);
}

// Standard base64 with '=' padding.
std::vector<unsigned char> base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const std::size_t v = alphabet.find(c);
    if (v == std::string::npos) return {};
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST_P(MClassFrame, DiagnosticBlockPathNamesTheMClassModelTwice) {
  const RateLayout& rate = GetParam();
  BlockInstance block(deliverable_);
  block.initializeSizes();
  const tovlex::host::GenericCall* diagnostic = nullptr;
  for (const auto& call : block.genericCalls()) {
    if (call.code == GEN_FCN_REGISTER_DIAGNOSTIC) diagnostic = &call;
  }
  ASSERT_NE(diagnostic, nullptr);
  ASSERT_TRUE(diagnostic->text.has_value());
  const std::string& text = *diagnostic->text;
  const std::string open = "<arg type=\"encoded\">";
  const std::size_t begin = text.find(open);
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = text.find("</arg>", begin);
  ASSERT_NE(end, std::string::npos);
  const std::vector<unsigned char> utf16 =
      base64_decode(text.substr(begin + open.size(), end - begin - open.size()));

  // UTF-16LE with its terminating zero code unit.
  ASSERT_GE(utf16.size(), 2u);
  ASSERT_EQ(utf16.size() % 2, 0u);
  EXPECT_EQ(utf16[utf16.size() - 2], 0);
  EXPECT_EQ(utf16[utf16.size() - 1], 0);
  std::string path;
  for (std::size_t i = 0; i + 2 < utf16.size(); i += 2) {
    EXPECT_EQ(utf16[i + 1], 0);
    path.push_back(static_cast<char>(utf16[i]));
  }
  const std::string prefix = rate.model() + "/" + rate.model() + "/Exact_Fs_Sampling/Mod/";
  const std::string suffix = "/S-Function";
  ASSERT_GT(path.size(), prefix.size() + suffix.size()) << path;
  EXPECT_EQ(path.substr(0, prefix.size()), prefix);
  EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
  const std::string floor_block = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  EXPECT_EQ(floor_block.find('/'), std::string::npos) << path;
}

TEST_P(MClassFrame, StartZeroFillsRingsIndicesAndCountersOnly) {
  BlockInstance block(deliverable_);
  allocate_poisoned(block);
  block.start();
  for (int n = 0; n < layout::kNumDWork; ++n) {
    SCOPED_TRACE("DWORK" + std::to_string(n));
    switch (layout::kind_of(n)) {
      case Kind::kRing:
        for (double x : block.dworkDouble(n)) ASSERT_EQ(std::bit_cast<std::uint64_t>(x), 0u);
        break;
      case Kind::kPulseCounter:
      case Kind::kWriteIndex:
        EXPECT_EQ(block.dworkInt32(n)[0], 0);
        break;
      case Kind::kDelayDouble:
        EXPECT_EQ(block.dworkDouble(n)[0], kPoisonDouble);
        break;
      case Kind::kDelayBoolean:
        EXPECT_EQ(block.dworkBool(n)[0], kPoisonFlag);
        break;
    }
  }
  const auto filled = moving_state(*block.simStruct());
  block.initializeConditions();
  expect_delay_states_initial(block);
  EXPECT_EQ(moving_state(*block.simStruct()), filled);
}

// A second mdlInitializeConditions restores every Delay_State and leaves
// the rings, write indices and counters where the steps left them.
TEST_P(MClassFrame, InitializeConditionsAgainRestoresOnlyTheDelayStates) {
  const RateLayout& rate = GetParam();
  tovlex::test::BlockRun run(rate.deliverable());
  run.set_up();
  // Past the first hand-over, so that the flags have moved as well.
  run.run(rate.first_handover + 50, [&](long n) { return tovlex::test::balanced(rate.fsamp, n, 50.0); });
  BlockInstance& block = run.block();
  ASSERT_FALSE(block.dworkBool(kFrame.handover.active)[0]);
  const auto moved = moving_state(*block.simStruct());
  block.initializeConditions();
  expect_delay_states_initial(block);
  EXPECT_EQ(moving_state(*block.simStruct()), moved);
}

struct CopyPair {
  int first;
  int second;
};

// The Delay_States that receive one signal: the Time_Tag's two, the two
// grid offsets, each frequency smoother's input before either sum, and each
// polar filter's unwrapped angle before its average.
std::vector<CopyPair> copy_pairs() {
  std::vector<CopyPair> pairs = {{kFrame.time_tag.prev_value, kFrame.grid.prev_time_tag_for_strobe},
                                 {kFrame.grid.prev_offset_for_fraction, kFrame.grid.prev_offset_for_strobe}};
  for (const tovlex::FrequencyVectors& f : tovlex::mclass::kFrequency) {
    pairs.push_back({f.smoother.prev_input_fall, f.smoother.prev_input_rise});
  }
  for (const auto& channel : tovlex::mclass::kGroups) {
    for (const tovlex::mclass::GroupVectors& g : channel) {
      pairs.push_back({g.polar.unwrap1.prev_output, g.polar.angle1.prev_input});
      pairs.push_back({g.polar.unwrap2.prev_output, g.polar.angle2.prev_input});
    }
  }
  return pairs;
}

// After every mdlUpdate each pair holds one value, and mdlUpdate leaves the
// rings, write indices and counters as mdlOutputs left them.
TEST_P(MClassFrame, UpdateCopiesEachSignalIntoBothOfItsDelayStates) {
  const RateLayout& rate = GetParam();
  tovlex::test::BlockRun run(rate.deliverable());
  run.set_up();
  BlockInstance& block = run.block();
  EXPECT_EQ(block.dworkBool(kFrame.handover.active)[0], 1);
  EXPECT_EQ(block.dworkBool(kFrame.handover.active_for_reset_a)[0], 0);

  const std::vector<CopyPair> pairs = copy_pairs();
  // A frequency step keeps the Step_Frequencies and angles moving; the run
  // passes three hand-overs.
  const long steps = rate.first_handover + 2 * rate.handover_interval + 100;
  for (long n = 1; n <= steps; ++n) {
    const auto s = tovlex::test::balanced(rate.fsamp, n, n < steps / 2 ? 50.0 : 47.5, 1.0, 0.3);
    block.setTimeIn(s.time_in);
    block.setPhases(s.a, s.b, s.c);
    block.outputs();
    const bool check_moving = n % 97 == 0;
    std::vector<std::vector<std::byte>> before;
    if (check_moving) before = moving_state(*block.simStruct());
    block.update();
    if (check_moving) {
      ASSERT_EQ(moving_state(*block.simStruct()), before) << "step " << n;
    }
    for (const CopyPair& p : pairs) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(block.dworkDouble(p.first)[0]),
                std::bit_cast<std::uint64_t>(block.dworkDouble(p.second)[0]))
          << "DWORK" << p.first << " and DWORK" << p.second << " at step " << n;
    }
    ASSERT_EQ(block.dworkBool(kFrame.handover.active)[0],
              block.dworkBool(kFrame.handover.active_for_reset_a)[0])
        << "step " << n;
  }
}

// mdlOutputs writes each Ring_Buffer at its write index only and advances
// the index by one, back to 0 after its own ring's last position: the
// short, medium and long rings each wrap at their own width.
TEST_P(MClassFrame, OutputsWriteEachRingAtItsIndexAndAdvanceIt) {
  const RateLayout& rate = GetParam();
  tovlex::test::BlockRun run(rate.deliverable());
  run.set_up();
  BlockInstance& block = run.block();
  const SimStruct& S = *block.simStruct();
  std::vector<int> rings;
  for (int n = 0; n < layout::kNumDWork; ++n) {
    if (layout::kind_of(n) == Kind::kRing) rings.push_back(n);
  }
  // Past the wrap of the short rings.
  const long steps = rate.ring_width(rings.front()) + 20;
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    const bool check_elements = n % 25 == 0;  // the rings are long: their bytes on some steps
    std::vector<std::vector<std::byte>> before;
    if (check_elements) {
      for (int r : rings) before.push_back(bytes_of(S, r));
    }
    std::vector<int32_T> index;
    for (int r : rings) index.push_back(block.dworkInt32(tovlex::mclass::ring(r).index)[0]);
    const auto s = tovlex::test::balanced(rate.fsamp, n, 50.0, 1.0, 0.3);
    block.setTimeIn(s.time_in);
    block.setPhases(s.a, s.b, s.c);
    block.outputs();
    for (std::size_t k = 0; k < rings.size(); ++k) {
      const int r = rings[k];
      const int32_T width = rate.ring_width(r);
      const int32_T i = index[k];
      ASSERT_EQ(block.dworkInt32(tovlex::mclass::ring(r).index)[0], i + 1 == width ? 0 : i + 1)
          << "write index of ring " << r;
      if (!check_elements) continue;
      const std::vector<std::byte> after = bytes_of(S, r);
      for (int32_T e = 0; e < width; ++e) {
        if (e == i) continue;
        ASSERT_EQ(std::memcmp(before[k].data() + 8 * e, after.data() + 8 * e, 8), 0)
            << "ring " << r << " element " << e << " written away from its index " << i;
      }
    }
    block.update();
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MClassFrame, ::testing::ValuesIn(layout::kRates), layout::rate_case_name);

class MClassAllocation : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { mxFailAllocation(0); }
  Deliverable deliverable_{deliverable_path("tovlex_mclass_12800_sf")};
};

// Either allocation failing: the message, no work vector written, and
// mdlTerminate releases whatever was allocated.
TEST_P(MClassAllocation, FailureReportsTheMessageAndWritesNoWorkVector) {
  const long live = mxLiveAllocations();
  BlockInstance block(deliverable_);
  allocate_poisoned(block);
  const auto poisoned = moving_state(*block.simStruct());
  mxFailAllocation(GetParam());
  EXPECT_EQ(block.call(kMethodStart), "memory allocation error in generated S-Function");
  mxFailAllocation(0);
  EXPECT_EQ(moving_state(*block.simStruct()), poisoned);
  EXPECT_EQ(block.call(kMethodTerminate), std::nullopt);
  EXPECT_EQ(mxLiveAllocations(), live);
}

INSTANTIATE_TEST_SUITE_P(NthAllocation, MClassAllocation, ::testing::Values(1, 2));

// The registration steps shared with the P-class block are tested with it;
// here only that a refused DWork count stops registration there.
TEST(MClassRegistration, RefusedDWorkCountReturnsEarly) {
  Deliverable deliverable(deliverable_path("tovlex_mclass_12800_sf"));
  HostOptions options;
  options.refuseNumDWork = true;
  BlockInstance block(deliverable, options);
  EXPECT_EQ(block.call(kMethodInitializeSizes), std::nullopt);
  const SimStruct& S = *block.simStruct();
  EXPECT_EQ(S.numOutputPorts, 6);
  EXPECT_EQ(S.numInputPorts, 5);
  EXPECT_EQ(S.numDWork, 0);
  EXPECT_STREQ(S.dwork[0].name, "");
  EXPECT_EQ(S.dwork[0].width, kNotSet);
  EXPECT_EQ(S.options, 0u);
  EXPECT_TRUE(block.genericCalls().empty());
}

}  // namespace
