// BlockInstance: host options, buffers, the method calls and their failures,
// against the echo fixture; and the real deliverables set up and stepped.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "host/sim_host.h"
#include "tests/host_support.h"

namespace {

using tovlex::host::BlockError;
using tovlex::host::BlockInstance;
using tovlex::host::Deliverable;
using tovlex::host::HostOptions;

// What `run` reports as "METHOD: message"; empty if it throws nothing.
template <class Run>
std::string failureOf(Run run) {
  // Only BlockError is turned into text. Any other exception escapes the helper, and gtest fails
  // the test that called it.
  try {
    run();
  } catch (const BlockError& e) {
    // The method name comes first, so a comparison checks which method failed as well as why, as
    // in "Start: echo: memory allocation error".
    return std::string(tovlex::host::methodName(e.method())) + ": " + e.what();
  }
  return "";
}

class EchoBlock : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so each test loads its own Deliverable. It
  // outlives the BlockInstance in the test body, because the body's locals are destroyed before
  // the fixture.
  Deliverable echo_{tovlex::test::echoBlockPath()};
};

TEST_F(EchoBlock, InputsReachTheirPortsAndOutputsReadBack) {
  BlockInstance block(echo_);
  block.setUp();
  // The three phase values differ and are exact in binary, so a swapped port shows up and the
  // outputs can be compared with plain equality.
  block.setPhases(1.5, -2.25, 3.125);
  block.setTimeIn(0.5);
  block.setGainCoeffs(1, 2, 3);
  block.setPhaseCoeffs(4, 5, 6);
  block.setReportMode(1);
  block.step();
  EXPECT_EQ(block.timeTag(), 0.5);
  EXPECT_EQ(block.magnitude(), 1.5);
  EXPECT_EQ(block.phaseAngle(), -2.25);
  EXPECT_EQ(block.frequency(), 3.125);
  // The coefficients were set to 1 to 6, and they appear here as the digits of the expected value
  // in the same order, gain before phase.
  EXPECT_EQ(block.rocof(), 123456);
  EXPECT_EQ(block.reportStrobe(), 1);

  block.setReportMode(0);
  // The second step runs on the same instance, so the strobe has to fall back to 0 with the report
  // mode and not stay at its earlier value.
  block.step();
  EXPECT_EQ(block.reportStrobe(), 0);
}

// Each work vector gets the registered width and data type, and what the
// block writes there stays there between methods.
TEST_F(EchoBlock, WorkVectorsFollowTheRegistration) {
  BlockInstance block(echo_);
  block.setUp();
  EXPECT_EQ(block.dworkDouble(0).size(), 3u);
  EXPECT_EQ(block.dworkInt32(1).size(), 2u);
  EXPECT_EQ(block.dworkInt32(2).size(), 1u);  // host int32
  EXPECT_EQ(block.dworkBool(3).size(), 5u);
  EXPECT_EQ(block.dworkDouble(4).size(), 2u);  // data type not set: double

  block.setPhases(1, 2, 3);
  for (int i = 0; i < 3; ++i) {
    block.setTimeIn(i);
    block.step();
  }
  EXPECT_EQ(block.dworkInt32(1)[0], 3);
  EXPECT_EQ(block.dworkInt32(1)[1], 3);
  EXPECT_EQ(block.dworkInt32(2)[0], 7);
  EXPECT_EQ(block.dworkDouble(0)[2], 3.0);
  EXPECT_EQ(block.dworkDouble(4)[1], 2.0);

  // The typed accessors check both type and index. Vector 0 is double, 1 is int32 and 3 is bool,
  // so these reads ask for the wrong type; 5 is one past the last of the five vectors.
  // EXPECT_THROW also accepts types derived from std::logic_error.
  EXPECT_THROW(block.dworkBool(0), std::logic_error);
  EXPECT_THROW(block.dworkDouble(1), std::logic_error);
  EXPECT_THROW(block.dworkInt32(3), std::logic_error);
  EXPECT_THROW(block.dworkDouble(5), std::logic_error);
}

TEST_F(EchoBlock, GenericCallsKeepTheByteAndACopyOfTheText) {
  BlockInstance block(echo_);
  block.initializeSizes();
  const auto& calls = block.genericCalls();
  // A fatal check, because the lines below index the list up to 2.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].code, GEN_FCN_SUPPORTS_MULTI_EXEC_INSTANCES);
  EXPECT_EQ(calls[0].byte, 1);
  EXPECT_EQ(calls[1].code, GEN_FCN_REGISTER_DIAGNOSTIC);
  EXPECT_EQ(calls[1].arg, 1);
  EXPECT_EQ(calls[1].text, "echo: sim mode 0, attached 1");
  // An empty optional means that no byte was recorded. That is different from a recorded byte of
  // 0, which the third call must show.
  EXPECT_EQ(calls[1].byte, std::nullopt);
  EXPECT_EQ(calls[2].code, GEN_FCN_MULTI_EXEC_INSTANCES_CHECKED);
  EXPECT_EQ(calls[2].byte, 0);
  EXPECT_EQ(calls[2].text, std::nullopt);
}

// One row of the table below: the options given to the host and what the SimStruct must hold after
// InitializeSizes.
struct OptionCase {
  const char* name;
  HostOptions options;
  int inputs, outputs, dwork;  // ports and work vectors registered
  // These are indices of the ports whose width the host refuses, not widths. kNotSet means that no
  // port is checked.
  int refusedInputWidth, refusedOutputWidth;
  std::optional<std::string> diagnostic;  // nullopt: no generic calls
};
// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// OptionCase. Without it a failing case would print as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// EchoBlock already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class EchoHostOptions : public EchoBlock, public ::testing::WithParamInterface<OptionCase> {};

// Every option reaches the block: a refusal stops registration where it is.
TEST_P(EchoHostOptions, ShapeWhatTheBlockRegisters) {
  const OptionCase& c = GetParam();
  BlockInstance block(echo_, c.options);
  block.initializeSizes();
  const SimStruct& S = *block.simStruct();
  EXPECT_EQ(S.numInputPorts, c.inputs);
  EXPECT_EQ(S.numOutputPorts, c.outputs);
  EXPECT_EQ(S.numDWork, c.dwork);
  // The port count was accepted before the width was refused, so the port exists but its width
  // still reads as unset.
  if (c.refusedInputWidth != kNotSet) {
    EXPECT_EQ(S.inputs[c.refusedInputWidth].width, kNotSet);
  }
  if (c.refusedOutputWidth != kNotSet) {
    EXPECT_EQ(S.outputs[c.refusedOutputWidth].width, kNotSet);
  }
  // With a diagnostic, all three generic calls must have been made, and the text belongs to the
  // second. Without one, not a single call may have been recorded.
  if (c.diagnostic) {
    ASSERT_EQ(block.genericCalls().size(), 3u);
    EXPECT_EQ(block.genericCalls()[1].text, *c.diagnostic);
  } else {
    EXPECT_TRUE(block.genericCalls().empty());
  }
}

// Starts from the default options and lets the callback change them, so each row states only its
// difference. Lambdas without captures convert to the plain function pointer taken here.
HostOptions with(void (*set)(HostOptions&)) {
  HostOptions o;
  set(o);
  return o;
}

// The three numbers after the options are input ports, output ports and work vectors. They show
// where registration stopped: refusing the width of input 1 gives 5, 0, 0, because the input count
// was already set but the outputs were not reached. Refusing the width of output 2 gives 5, 6, 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoHostOptions,
    ::testing::Values(
        OptionCase{"Default", {}, 5, 6, 5, kNotSet, kNotSet, "echo: sim mode 0, attached 1"},
        OptionCase{"RefuseInputPorts", with([](HostOptions& o) { o.refuseNumInputPorts = true; }), 0, 0, 0,
                   kNotSet, kNotSet, std::nullopt},
        OptionCase{"RefuseOutputPorts", with([](HostOptions& o) { o.refuseNumOutputPorts = true; }), 5, 0, 0,
                   kNotSet, kNotSet, std::nullopt},
        OptionCase{"RefuseDWork", with([](HostOptions& o) { o.refuseNumDWork = true; }), 5, 6, 0, kNotSet,
                   kNotSet, std::nullopt},
        OptionCase{"RefuseInputWidth", with([](HostOptions& o) { o.refuseInputWidth = 1; }), 5, 0, 0, 1,
                   kNotSet, std::nullopt},
        OptionCase{"RefuseOutputWidth", with([](HostOptions& o) { o.refuseOutputWidth = 2; }), 5, 6, 0,
                   kNotSet, 2, std::nullopt},
        OptionCase{"ParameterPassed", with([](HostOptions& o) { o.sfcnParamsPassed = 1; }), 0, 0, 0, kNotSet,
                   kNotSet, std::nullopt},
        OptionCase{"NoGenericService", with([](HostOptions& o) { o.offerGenericService = false; }), 5, 6, 5,
                   kNotSet, kNotSet, std::nullopt},
        OptionCase{"NotAttached", with([](HostOptions& o) { o.attachedToBlock = false; }), 5, 6, 5, kNotSet,
                   kNotSet, "echo: sim mode 0, attached 0"},
        OptionCase{"SizesCallOnly", with([](HostOptions& o) { o.simMode = SS_SIMMODE_SIZES_CALL_ONLY; }), 5,
                   6, 5, kNotSet, kNotSet, "echo: sim mode 1, attached 1"}),
    tovlex::test::CaseName());

// The port-width setters refuse a width above the widest port the host
// holds, on either side, and leave the width unset.
TEST(PortWidths, AboveTheWidestAreRefused) {
  const auto S = std::make_unique<SimStruct>();
  EXPECT_TRUE(ssSetInputPortWidth(S.get(), 0, kMaxPortWidth));
  EXPECT_TRUE(ssSetOutputPortWidth(S.get(), 0, kMaxPortWidth));
  EXPECT_FALSE(ssSetInputPortWidth(S.get(), 1, kMaxPortWidth + 1));
  EXPECT_FALSE(ssSetOutputPortWidth(S.get(), 1, kMaxPortWidth + 1));
  // Port 1 was never given an accepted width, so it must still hold the value a new SimStruct
  // starts with.
  EXPECT_EQ(S->inputs[1].width, kNotSet);
  EXPECT_EQ(S->outputs[1].width, kNotSet);
}

TEST_F(EchoBlock, PresetErrorStatusIsReportedOnceByInitializeSizes) {
  HostOptions options;
  options.presetErrorStatus = "preset by the host";
  BlockInstance block(echo_, options);
  EXPECT_EQ(failureOf([&] { block.initializeSizes(); }), "InitializeSizes: preset by the host");
  // The five ports show that the block's own registration ran even though the error was already
  // set before the call.
  EXPECT_EQ(block.simStruct()->numInputPorts, 5);
  EXPECT_NO_THROW(block.initializeSampleTimes());
}

// Both error channels are reported with the method, and neither is
// reported again by the next call.
TEST_F(EchoBlock, OutputsFailuresFromBothChannels) {
  BlockInstance block(echo_);
  block.setUp();
  // Two failing times with different messages run on one instance, so the second pass also shows
  // that nothing is left over from the first.
  for (const double t : {-1.0, -2.0}) {
    block.setTimeIn(t);
    EXPECT_EQ(failureOf([&] { block.step(); }),
              t == -1.0 ? "Outputs: echo: time_in -1" : "Outputs: echo: time_in -2");
    // A valid time after each failure must step normally and reach the output, so a failed step
    // does not make the instance unusable.
    block.setTimeIn(0.25);
    EXPECT_NO_THROW(block.step());
    EXPECT_EQ(block.timeTag(), 0.25);
  }
}

TEST_F(EchoBlock, GatewayRejectsAMismatchedName) {
  BlockInstance block(echo_);
  // The name has to be changed before the first method call, since the mismatch is expected from
  // InitializeSizes.
  block.simStruct()->sfunctionName = "tovlex_other_sf";
  EXPECT_EQ(
      failureOf([&] { block.initializeSizes(); }),
      "InitializeSizes: S-function name mismatch: loaded as 'tovlex_other_sf', built as 'tovlex_echo_sf'");
}

TEST_F(EchoBlock, DestructorTerminatesAStartedBlock) {
  // Counts are compared with this starting value, not with zero, so allocations made elsewhere in
  // the process do not matter.
  const long before = mxLiveAllocations();
  {
    BlockInstance block(echo_);
    block.setUp();
    // A started echo block holds exactly one allocation. The inner scope then ends without a call
    // to terminate, which leaves the release to the destructor.
    EXPECT_EQ(mxLiveAllocations(), before + 1);
  }
  EXPECT_EQ(mxLiveAllocations(), before);
  {
    BlockInstance block(echo_);
    block.setUp();
    block.terminate();
    EXPECT_EQ(mxLiveAllocations(), before);
  }
  // The block was already terminated by hand, so its destruction must leave the count as it was.
  EXPECT_EQ(mxLiveAllocations(), before);
}

TEST_F(EchoBlock, StartFailureIsReportedAndLeavesTerminateClean) {
  const long before = mxLiveAllocations();
  BlockInstance block(echo_);
  // Armed after construction, so the first allocation counted is one made during setUp.
  mxFailAllocation(1);
  EXPECT_EQ(failureOf([&] { block.setUp(); }), "Start: echo: memory allocation error");
  mxFailAllocation(0);
  // Start got no memory, so terminate has to cope with a block that holds none.
  EXPECT_NO_THROW(block.terminate());
  EXPECT_EQ(mxLiveAllocations(), before);
}

TEST_F(EchoBlock, TraceHoldsOnlyTheLastMethodsAccesses) {
  BlockInstance block(echo_);
  block.setUp();
  // Two rounds, because a trace that kept growing would reach 22 on the second.
  for (int i = 0; i < 2; ++i) {
    block.outputs();
    EXPECT_EQ(block.simStruct()->traceCount, 11);
  }
  block.update();
  ASSERT_EQ(block.simStruct()->traceCount, 1);
  EXPECT_EQ(block.simStruct()->trace[0].kind, 'i');
  EXPECT_EQ(block.simStruct()->trace[0].port, 0);
}

class DeliverableRun : public ::testing::TestWithParam<std::string> {};

// The host's buffers satisfy every real block over a second of signal (the
// sanitizer build checks every access).
TEST_P(DeliverableRun, SetsUpAndStepsOnTheHostsBuffers) {
  // Declared before the block so that the library is released after the instance that uses it.
  Deliverable d(tovlex::test::deliverable_path(GetParam()));
  BlockInstance block(d);
  block.setUp();
  const double ts = block.simStruct()->sampleTimes[0];
  // The sample time is read after setUp, once the block has registered it. It is a divisor below,
  // so a zero or negative value has to end the test here.
  ASSERT_GT(ts, 0.0);
  block.setGainCoeffs(0, 0, 1);
  block.setPhaseCoeffs(0, 0, 0);
  block.setReportMode(0);
  // Rounded, not truncated, because 1/ts can fall just below a whole number and would then lose a
  // step. A ts of 0.0001 gives 10000 steps.
  const long steps = std::lround(1.0 / ts);
  for (long n = 0; n < steps; ++n) {
    const double w = 2 * std::numbers::pi * 50 * n * ts;
    // A balanced 50 Hz set with amplitude 1: the second phase lags the first by a third of a turn
    // and the third leads it by the same.
    block.setPhases(std::cos(w), std::cos(w - 2 * std::numbers::pi / 3),
                    std::cos(w + 2 * std::numbers::pi / 3));
    block.setTimeIn(n * ts);
    // Fatal, so a broken block reports its first failing step and not every later one.
    ASSERT_NO_THROW(block.step()) << "step " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, DeliverableRun, ::testing::ValuesIn(tovlex::test::buildNames()),
                         tovlex::test::CaseName());

}  // namespace
