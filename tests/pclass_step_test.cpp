// The P-class sample step as the host sees it: which input tables it asks
// for and when it writes each output, and what report_mode selects.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tests/block_fixture.h"
#include "tests/pclass_builds.h"

namespace tovlex::test {
namespace {

// The 32-bit builds take every input table from the port record, past the
// frame's access, so only their output writes show.
std::string expected_step_trace(bool native32) {
  std::vector<PortAccess> a;
  const auto in = [&a, native32](int port, int times) {
    for (int k = 0; k < times && !native32; ++k) a.push_back({u8'i', static_cast<std::int16_t>(port)});
  };
  const auto out = [&a](int port) { a.push_back({u8'o', static_cast<std::int16_t>(port)}); };
  in(kTimeIn, 2);  // the time tags of channels A and B
  in(kReportMode, 1);
  out(0);
  in(kGainCoeffs, 3);
  in(kPhaseCoeffs, 3);
  in(kPhasesIn, 12);  // four products of each phase
  for (int port = 1; port <= 4; ++port) {
    in(kReportMode, 1);
    out(port);
  }
  out(5);
  return port_accesses(a.data(), a.size());
}

class PclassStep : public ::testing::TestWithParam<PclassBuild> {};

// 25 input-table reads and 6 output writes per step, in the step's order,
// the same at the first step and on channel B after the first hand-over.
TEST_P(PclassStep, PortAccessOrder) {
  BlockRun run(build_path(GetParam()));
  run.set_up();
  host::BlockInstance& b = run.block();
  const std::string expected = expected_step_trace(GetParam().native32);
  const long steps = GetParam().fsamp / 10;
  bool saw_channel_b = false;
  for (long n = 1; n <= steps; ++n) {
    const Sample s = balanced(GetParam().fsamp, n, 50.0);
    b.setTimeIn(s.time_in);
    b.setPhases(s.a, s.b, s.c);
    b.outputs();
    const SimStruct& S = *b.simStruct();
    ASSERT_EQ(S.traceCount, GetParam().native32 ? 6 : 31) << "step " << n;
    ASSERT_EQ(port_accesses(S), expected) << "step " << n;
    saw_channel_b = saw_channel_b || b.dworkBool(pclass::kFrame.handover.active)[0] == 0;
    b.update();
    ASSERT_EQ(S.traceCount, 0) << "mdlUpdate reaches no port";
  }
  EXPECT_TRUE(saw_channel_b);
}

struct Outputs {
  double time_tag, magnitude, phase_angle, frequency, rocof;
  boolean_T strobe;
};

Outputs outputs_of(host::BlockInstance& b) {
  return {b.timeTag(), b.magnitude(), b.phaseAngle(), b.frequency(), b.rocof(), b.reportStrobe()};
}

// Per-sample values and Report_Values as mdlUpdate keeps them.
Outputs kept_values(host::BlockInstance& b, bool report) {
  const auto v = [&b](int n) { return b.dworkDouble(n)[0]; };
  if (report) return {v(9), v(62), v(64), v(80), v(82), 0};
  return {v(0), v(10), v(63), v(65), v(81), 0};
}

void expect_same_measurements(const Outputs& got, const Outputs& want, const std::string& what) {
  EXPECT_EQ(std::bit_cast<uint64_t>(got.time_tag), std::bit_cast<uint64_t>(want.time_tag)) << what;
  EXPECT_EQ(std::bit_cast<uint64_t>(got.magnitude), std::bit_cast<uint64_t>(want.magnitude)) << what;
  EXPECT_EQ(std::bit_cast<uint64_t>(got.phase_angle), std::bit_cast<uint64_t>(want.phase_angle)) << what;
  EXPECT_EQ(std::bit_cast<uint64_t>(got.frequency), std::bit_cast<uint64_t>(want.frequency)) << what;
  EXPECT_EQ(std::bit_cast<uint64_t>(got.rocof), std::bit_cast<uint64_t>(want.rocof)) << what;
}

// Three instances on one signal: report_mode 0, report_mode 1, and a mode
// byte that changes at every step (any byte but 0 is true). The mode only
// chooses what outputs 0-4 carry.
TEST_P(PclassStep, ReportModeSelectsTheOutputs) {
  const int fsamp = GetParam().fsamp;
  const std::string path = build_path(GetParam());
  BlockRun per_sample(path), report(path), switching(path);
  for (BlockRun* r : {&per_sample, &report, &switching}) r->set_up();
  per_sample.block().setReportMode(0);
  report.block().setReportMode(1);
  const boolean_T modes[] = {0, 1, 2, 0, 255, 1};
  const long steps = fsamp / 5;  // 0.2 s: ten reporting instants
  int strobes = 0;
  int report_differs = 0;
  for (long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    const boolean_T mode = modes[n % 6];
    switching.block().setReportMode(mode);
    const Sample s = balanced(fsamp, n, 50.3, 2.0, 0.7);
    for (BlockRun* r : {&per_sample, &report, &switching}) r->step(s);
    const Outputs p = outputs_of(per_sample.block());
    const Outputs q = outputs_of(report.block());
    const Outputs x = outputs_of(switching.block());

    expect_same_measurements(p, kept_values(per_sample.block(), false), "per-sample mode");
    expect_same_measurements(q, kept_values(report.block(), true), "report mode");
    expect_same_measurements(x, mode != 0 ? q : p, "switched to mode " + std::to_string(mode));
    // The strobe and the kept values do not depend on the mode.
    EXPECT_EQ(p.strobe, q.strobe);
    EXPECT_EQ(x.strobe, q.strobe);
    expect_same_measurements(kept_values(report.block(), false), kept_values(per_sample.block(), false),
                             "per-sample values kept in report mode");
    expect_same_measurements(kept_values(per_sample.block(), true), kept_values(report.block(), true),
                             "Report_Values kept in per-sample mode");
    strobes += p.strobe;
    report_differs += p.magnitude != q.magnitude;
    if (HasFailure()) break;
  }
  EXPECT_GE(strobes, 9);
  EXPECT_GT(report_differs, steps / 2);
}

INSTANTIATE_TEST_SUITE_P(Builds, PclassStep, ::testing::ValuesIn(kPclassBuilds), build_test_name);
INSTANTIATE_TEST_SUITE_P(Native32, PclassStep, ::testing::ValuesIn(kPclassNative32Builds), build_test_name);

}  // namespace
}  // namespace tovlex::test
