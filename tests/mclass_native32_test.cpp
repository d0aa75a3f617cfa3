// The M-class block with the 32-bit builds' behaviour against the 64-bit
// deliverable of the same rate: the same registration but for the diagnostic
// and the way direct feedthrough is set, the same refusals, input tables
// taken from the port records, and the ROCOF angle correction with the
// 32-bit coefficients.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "m_class/rocof_angle.h"
#include "tests/block_fixture.h"
#include "tests/mclass_layout.h"

namespace {

using tovlex::host::BlockInstance;
using tovlex::host::Deliverable;
using tovlex::host::HostOptions;
using tovlex::test::balanced;
using tovlex::test::BlockRun;
using tovlex::test::deliverable_path;
using tovlex::test::native32_path;
using tovlex::test::port_accesses;
using tovlex::test::StepOutputs;
namespace layout = tovlex::test::mclass;
using layout::RateLayout;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

std::vector<int_T> codes(const BlockInstance& b) {
  std::vector<int_T> out;
  for (const auto& call : b.genericCalls()) out.push_back(call.code);
  return out;
}

bool same_port(const PortRecord& a, const PortRecord& b) {
  return a.width == b.width && a.dataType == b.dataType && bits(a.sampleTime) == bits(b.sampleTime) &&
         bits(a.offsetTime) == bits(b.offsetTime) && a.directFeedThrough == b.directFeedThrough &&
         a.flags == b.flags;
}

bool same_dwork(const DWorkRecord& a, const DWorkRecord& b) {
  return std::string(a.name) == b.name && a.width == b.width && a.dataType == b.dataType &&
         a.usage == b.usage && a.complexity == b.complexity;
}

class MClassNative32 : public ::testing::TestWithParam<RateLayout> {
 protected:
  Deliverable wide_{deliverable_path(GetParam().deliverable())};
  Deliverable narrow_{native32_path(GetParam().deliverable())};
};

TEST_P(MClassNative32, RegistersLikeThe64BitBuildButForTheDiagnostic) {
  BlockInstance a(wide_), b(narrow_);
  a.initializeSizes();
  b.initializeSizes();
  const SimStruct& A = *a.simStruct();
  const SimStruct& B = *b.simStruct();
  for (int i = 0; i < kSizesLength; ++i) EXPECT_EQ(B.sizes[i], A.sizes[i]) << "sizes element " << i;
  EXPECT_EQ(B.options, A.options);
  ASSERT_EQ(B.numInputPorts, 5);
  ASSERT_EQ(B.numOutputPorts, 6);
  ASSERT_EQ(B.numDWork, layout::kNumDWork);
  for (int p = 0; p < kMaxPorts; ++p) {
    EXPECT_TRUE(same_port(B.inputs[p], A.inputs[p])) << "input port " << p;
    EXPECT_TRUE(same_port(B.outputs[p], A.outputs[p])) << "output port " << p;
  }
  for (int n = 0; n < layout::kNumDWork; ++n) EXPECT_TRUE(same_dwork(B.dwork[n], A.dwork[n])) << "DWORK" << n;

  EXPECT_EQ(codes(a), (std::vector<int_T>{197, 268, 207}));
  EXPECT_EQ(codes(b), (std::vector<int_T>{197, 207}));
  // Direct feedthrough: the frame's setter on 64-bit, the port records on
  // 32-bit.
  EXPECT_EQ(port_accesses(A), "f0 f1 f2 f3 f4 ");
  EXPECT_EQ(port_accesses(B), "");
}

// Each refusal, parameter count or host state ends registration where it
// ends it on 64-bit; only the diagnostic call is missing.
TEST_P(MClassNative32, StopsRegistrationWhereThe64BitBuildStops) {
  using Configure = void (*)(HostOptions&);
  const Configure cases[] = {
      [](HostOptions& o) { o.refuseNumOutputPorts = true; },
      [](HostOptions& o) { o.refuseOutputWidth = 4; },
      [](HostOptions& o) { o.refuseNumInputPorts = true; },
      [](HostOptions& o) { o.refuseInputWidth = 3; },
      [](HostOptions& o) { o.refuseNumDWork = true; },
      [](HostOptions& o) { o.sfcnParamsPassed = 2; },
      [](HostOptions& o) { o.presetErrorStatus = "set"; },
      [](HostOptions& o) { o.attachedToBlock = false; },
      [](HostOptions& o) { o.offerGenericService = false; },
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    HostOptions options;
    cases[k](options);
    BlockInstance a(wide_, options), b(narrow_, options);
    EXPECT_EQ(b.call(kMethodInitializeSizes), a.call(kMethodInitializeSizes));
    const SimStruct& A = *a.simStruct();
    const SimStruct& B = *b.simStruct();
    EXPECT_EQ(B.numOutputPorts, A.numOutputPorts);
    EXPECT_EQ(B.numInputPorts, A.numInputPorts);
    EXPECT_EQ(B.numDWork, A.numDWork);
    EXPECT_EQ(B.options, A.options);
    for (int p = 0; p < kMaxPorts; ++p) {
      EXPECT_TRUE(same_port(B.inputs[p], A.inputs[p])) << "input port " << p;
      EXPECT_TRUE(same_port(B.outputs[p], A.outputs[p])) << "output port " << p;
    }
    std::vector<int_T> expected = codes(a);
    std::erase(expected, GEN_FCN_REGISTER_DIAGNOSTIC);
    EXPECT_EQ(codes(b), expected);
  }
}

// The step reaches the frame only to write its six outputs.
TEST_P(MClassNative32, StepTakesItsInputTablesFromThePortRecords) {
  BlockRun run(native32_path(GetParam().deliverable()));
  run.set_up();
  for (long n = 1; n <= 3; ++n) {
    const auto s = balanced(GetParam().fsamp, n, 50.0);
    run.block().setTimeIn(s.time_in);
    run.block().setPhases(s.a, s.b, s.c);
    run.block().outputs();
    EXPECT_EQ(port_accesses(*run.block().simStruct()), "o0 o1 o2 o3 o4 o5 ");
    run.block().update();
  }
}

// On the first step the ROCOF is the first smoothed frequency times Fsamp
// (the previous one is 0), with c = 5 and d = 0.02 s, so the correction is
// tens of radians and the two coefficient sets round to angles some units in the last
// place apart. The phase angle moves by that difference; nothing that does not
// pass through the correction changes.
TEST_P(MClassNative32, CorrectsTheAngleWithThe32BitCoefficients) {
  const int fsamp = GetParam().fsamp;
  BlockRun wide(deliverable_path(GetParam().deliverable()));
  BlockRun narrow(native32_path(GetParam().deliverable()));
  for (BlockRun* r : {&wide, &narrow}) {
    r->set_up();
    r->block().setPhaseCoeffs(0.01, -2e-4, 3e-6);
  }
  const long steps = fsamp / 4;
  int angles_differ = 0;
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    const auto s = balanced(fsamp, n, 50.2, 1.0, 0.3);
    const StepOutputs a = wide.step(s);
    const StepOutputs b = narrow.step(s);
    ASSERT_EQ(bits(b.time_tag), bits(a.time_tag));
    ASSERT_EQ(bits(b.frequency), bits(a.frequency));
    ASSERT_EQ(bits(b.rocof), bits(a.rocof));
    ASSERT_EQ(b.strobe, a.strobe);
    ASSERT_EQ(b.active_a, a.active_a);
    const double moved = tovlex::test::wrapped(b.phase_angle - a.phase_angle);
    angles_differ += moved != 0.0;
    if (n == 1) {
      ASSERT_GT(a.rocof, 10.0 * fsamp);
      const double corr64 =
          tovlex::mclass::rocof_angle_correction(2.0, 0.02, a.rocof, tovlex::mclass::kRocofAngle64);
      const double corr32 =
          tovlex::mclass::rocof_angle_correction(2.0, 0.02, a.rocof, tovlex::mclass::kRocofAngle32);
      ASSERT_NE(corr32, corr64);
      // One unit in the last place of the corrected angle, and the rounding
      // of the rotation and arctangent.
      const double tolerance = (std::nextafter(std::abs(corr64), INFINITY) - std::abs(corr64)) + 1.5e-15;
      EXPECT_NE(moved, 0.0);
      EXPECT_NEAR(moved, corr32 - corr64, tolerance);
    }
    EXPECT_LT(std::abs(moved), 1e-12);
  }
  EXPECT_GE(angles_differ, 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, MClassNative32, ::testing::ValuesIn(layout::kRates), layout::rate_case_name);

}  // namespace
