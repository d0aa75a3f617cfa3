// Registration of the P-class deliverables with the host: sizes, ports,
// sample time, work vectors, options and the multiple-instance declaration.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "tests/block_fixture.h"
#include "tests/pclass_builds.h"

namespace tovlex::test {
namespace {

using host::BlockInstance;
using host::Deliverable;
using host::HostOptions;

// Strict base64 (standard alphabet, '=' padding, no line breaks); nullopt if
// the text is not canonical base64.
std::optional<std::string> decode_base64(const std::string& text) {
  // A character's index in this string is its 6-bit value, so the order matters: A is 0, Q is 16
  // and the slash is 63.
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  // Four characters carry 24 bits, gathered in v with the first character highest, and give three
  // bytes, less one per padding character. Empty text skips the loop and decodes to an empty
  // string, not to nullopt.
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    unsigned v = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only as the third or fourth character of the final group. Anywhere else the
      // sign falls through to the alphabet lookup, is not found there and rejects the text.
      if (c == '=' && last && k >= 2) {
        ++pad;
        // The shift still happens for a padding character, so that the data bits end up at the
        // same place in v as in a full group.
        v <<= 6;
        continue;
      }
      const std::size_t d = kAlphabet.find(c);
      // The pad test catches a data character after padding, as in a final group ending with an
      // equals sign and then a letter.
      if (d == std::string::npos || pad > 0) return std::nullopt;
      v = (v << 6) | static_cast<unsigned>(d);
    }
    // Padding bits must be zero.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
    // With QQ== both letters are 16, so v is 0x410000: the low 16 bits are zero and the single
    // byte is 0x41, the letter A. QR== gives 0x411000 and has been rejected above, because a bit
    // that no output byte carries is set.
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

// UTF-16LE with exactly one zero code unit, the last; every code unit ASCII.
std::optional<std::string> decode_terminated_utf16le(const std::string& bytes) {
  // The shortest valid input is the two zero bytes of the terminator alone, which decode to an
  // empty string. An odd length cannot be whole code units.
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The low byte comes first. Going through unsigned char keeps bytes of 0x80 and above from
    // being sign-extended into the upper bits, and the shift binds tighter than the bitwise or.
    const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                     << 8;
    const bool last = i + 2 == bytes.size();
    // The first comparison rejects both a zero unit before the end and a last unit that is not
    // zero. The bytes 41 00 00 00 pass: unit 0x41 is not last and is kept, unit 0 is last and is
    // dropped.
    if ((unit == 0) != last || unit > 0x7F) return std::nullopt;
    if (!last) out.push_back(static_cast<char>(unit));
  }
  return out;
}

// Separators side by side, or at either end, give empty parts, and an empty string gives one empty
// part. The number of parts is therefore the number of separators plus one, which the path check
// below relies on.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == sep) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// Each test runs once per build in the instantiations at the end and gets a fresh fixture with
// that build's deliverable. Block instances are locals of the test bodies, so they are destroyed
// before deliverable_ is.
class PclassRegistration : public ::testing::TestWithParam<PclassBuild> {
 protected:
  PclassRegistration() : deliverable_(build_path(GetParam())) {}
  Deliverable deliverable_;
};

// Values the host holds before registration, so that every written item
// shows, and every item left alone keeps its value.
constexpr int_T kSizeSentinel = 77;
// Half of the bits are set and half are clear, so a stray set, a stray clear and an overwrite of
// the whole word all leave a trace.
constexpr uint32_T kFlagPattern = 0xA5A5A5A5u;  // lowest bit set, optimisation bits 0b10
// Neither a sampling period nor the zero offset can be negative, so this value left in place means
// that nothing was written.
constexpr real_T kTimeSentinel = -9.0;

// Must run before mdlInitializeSizes. Width, data type and direct feedthrough are deliberately
// left alone, because the tests look for kNotSet in them to show that registration did not write
// them.
void preset_host(SimStruct& S) {
  for (int_T& v : S.sizes) v = kSizeSentinel;
  for (int p = 0; p < kMaxPorts; ++p) {
    for (PortRecord* port : {&S.outputs[p], &S.inputs[p]}) {
      port->flags = kFlagPattern;
      port->sampleTime = kTimeSentinel;
      port->offsetTime = kTimeSentinel;
    }
  }
  S.sampleTimes[0] = kTimeSentinel;
  S.offsetTimes[0] = kTimeSentinel;
}

// Compares doubles by representation. With the ordinary comparison -0.0 equals 0.0, so an offset
// with the wrong sign would pass; here the two differ in the top bit.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST_P(PclassRegistration, SizesRecordAndOptions) {
  BlockInstance b(deliverable_);
  SimStruct& S = *b.simStruct();
  preset_host(S);
  // Uses call() rather than initializeSizes() to get hold of the failure text; nullopt means that
  // registration ended without an error.
  EXPECT_EQ(b.call(kMethodInitializeSizes), std::nullopt);

  EXPECT_EQ(S.sizes[kSizesSampleTimes], 1);
  EXPECT_EQ(S.sizes[kSizesContStates], 0);
  EXPECT_EQ(S.sizes[kSizesNonsampledZCs], 0);
  EXPECT_EQ(S.sizes[kSizesOutputPorts], 6);
  EXPECT_EQ(S.sizes[kSizesInputPorts], 5);
  EXPECT_EQ(S.sizes[kSizesDWork], 235);
  EXPECT_EQ(S.sizes[kSizesSFcnParams], 0);
  EXPECT_EQ(S.sizes[kSizesGeneratedCode], 1);
  // From element 7 on, only the generated-code element may have changed, and it is checked above.
  // All others must still hold 77.
  for (int i = 7; i < kSizesLength; ++i) {
    if (i == kSizesGeneratedCode) continue;
    EXPECT_EQ(S.sizes[i], kSizeSentinel) << "sizes element " << i << " is not registration's to write";
  }
  EXPECT_EQ(S.numOutputPorts, 6);
  EXPECT_EQ(S.numInputPorts, 5);
  EXPECT_EQ(S.numDWork, 235);
  EXPECT_EQ(S.options, 0x900u);
  // The block's sample time is mdlInitializeSampleTimes' to set.
  EXPECT_EQ(S.sampleTimes[0], kTimeSentinel);
}

TEST_P(PclassRegistration, SampleTimeAndOffset) {
  BlockInstance b(deliverable_);
  SimStruct& S = *b.simStruct();
  b.initializeSizes();
  // The sentinels go in after mdlInitializeSizes, so the values checked below can only come from
  // mdlInitializeSampleTimes.
  S.sampleTimes[0] = kTimeSentinel;
  S.offsetTimes[0] = kTimeSentinel;
  b.initializeSampleTimes();
  EXPECT_EQ(S.sampleTimes[0], GetParam().sample_time);
  EXPECT_EQ(bits(S.offsetTimes[0]), bits(0.0));
}

TEST_P(PclassRegistration, Ports) {
  BlockInstance b(deliverable_);
  SimStruct& S = *b.simStruct();
  preset_host(S);
  b.initializeSizes();
  const double ts = GetParam().sample_time;

  // Indexed by port number; only the last output is boolean.
  const int_T output_types[6] = {SS_DOUBLE, SS_DOUBLE, SS_DOUBLE, SS_DOUBLE, SS_DOUBLE, SS_BOOLEAN};
  for (int p = 0; p < 6; ++p) {
    SCOPED_TRACE("output port " + std::to_string(p));
    const PortRecord& port = S.outputs[p];
    EXPECT_EQ(port.width, 1);
    EXPECT_EQ(port.dataType, output_types[p]);
    EXPECT_EQ(port.sampleTime, ts);
    EXPECT_EQ(bits(port.offsetTime), bits(0.0));
    EXPECT_EQ(port.directFeedThrough, kNotSet);
    // The preset optimisation bits are 0b10, so registration has to replace the field: merely
    // or-ing in 1 would leave 3.
    EXPECT_EQ(ssGetPortOptimOpts(port), 1);
    // Every other bit kept, the lowest one included.
    EXPECT_EQ(port.flags & ~kPortOptimMask, kFlagPattern & ~kPortOptimMask);
  }

  const int_T input_widths[5] = {3, 1, 3, 3, 1};
  const int_T input_types[5] = {SS_DOUBLE, SS_DOUBLE, SS_DOUBLE, SS_DOUBLE, SS_BOOLEAN};
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE("input port " + std::to_string(p));
    const PortRecord& port = S.inputs[p];
    EXPECT_EQ(port.width, input_widths[p]);
    EXPECT_EQ(port.dataType, input_types[p]);
    EXPECT_EQ(port.sampleTime, ts);
    EXPECT_EQ(bits(port.offsetTime), bits(0.0));
    EXPECT_EQ(port.directFeedThrough, 1);
    // Here the preset 0b10 must be cleared, so leaving the field untouched fails as well.
    EXPECT_EQ(ssGetPortOptimOpts(port), 0);
    // The lowest bit cleared, every other bit kept.
    EXPECT_EQ(port.flags & ~kPortOptimMask, kFlagPattern & ~kPortOptimMask & ~kPortFlagLowBit);
  }

  // Nothing beyond the registered ports.
  EXPECT_EQ(S.outputs[6].width, kNotSet);
  // Ports 6 and 5 are the first ones past the registered outputs and inputs.
  EXPECT_EQ(S.inputs[5].width, kNotSet);
}

TEST_P(PclassRegistration, WorkVectors) {
  BlockInstance b(deliverable_);
  b.initializeSizes();
  const SimStruct& S = *b.simStruct();
  // One run of consecutive work vectors with the same attributes. Both ends are inclusive, and
  // kNotSet in a field means that registration must leave that attribute unset.
  struct Group {
    int first, last;
    int_T width;  // 0: the Ring_Buffer length of the build
    int_T data_type;
    int_T usage;
  };
  const Group groups[] = {
      {0, 95, 1, kNotSet, SS_DWORK_USED_AS_DSTATE},
      {96, 155, 0, kNotSet, kNotSet},
      {156, 159, 1, SS_INT32, kNotSet},
      {160, 219, 1, SS_HOST_INT32, kNotSet},
      {220, 234, 1, SS_BOOLEAN, SS_DWORK_USED_AS_DSTATE},
  };
  // Counts the vectors visited, so that a gap in the table cannot go unnoticed: 96 + 60 + 4 + 60 +
  // 15 = 235.
  int covered = 0;
  for (const Group& g : groups) {
    for (int n = g.first; n <= g.last; ++n, ++covered) {
      SCOPED_TRACE("DWork " + std::to_string(n));
      const DWorkRecord& d = S.dwork[n];
      // The number in the name is the plain index without leading zeros, for example DWORK7.
      EXPECT_STREQ(d.name, ("DWORK" + std::to_string(n)).c_str());
      // Only the group with width 0 depends on the build; its 60 vectors all take the build's ring
      // length.
      EXPECT_EQ(d.width, g.width == 0 ? GetParam().ring : g.width);
      EXPECT_EQ(d.dataType, g.data_type);
      EXPECT_EQ(d.usage, g.usage);
      EXPECT_EQ(d.complexity, kNotSet);
      EXPECT_EQ(d.array, nullptr);  // the host allocates every array
    }
  }
  EXPECT_EQ(covered, 235);
  EXPECT_STREQ(S.dwork[235].name, "");
}

// Codes 197 and 207 with a false byte; between them, on the 64-bit builds
// only, code 268 with the diagnostic text.
TEST_P(PclassRegistration, GenericServiceCallsInOrder) {
  BlockInstance b(deliverable_);
  b.initializeSizes();
  const std::vector<host::GenericCall>& calls = b.genericCalls();
  const std::vector<int_T> expected =
      GetParam().native32 ? std::vector<int_T>{197, 207} : std::vector<int_T>{197, 268, 207};
  // An assertion, not an expectation, because the loop indexes expected by the positions in calls.
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls[i].code, expected[i]);
    EXPECT_EQ(calls[i].arg, 0);
    const bool diagnostic = calls[i].code == 268;
    // The optional tells a zero byte that was passed from no byte at all: the diagnostic call must
    // carry text and no byte, the other calls a zero byte and no text.
    EXPECT_EQ(calls[i].byte, diagnostic ? std::nullopt : std::optional<unsigned char>(0));
    EXPECT_EQ(calls[i].text.has_value(), diagnostic);
  }
}

// The 64-bit builds set each input's direct feedthrough through the frame's
// checked setter, in port order; the 32-bit builds write it into the port
// records, past the setter. Registration reaches no port otherwise.
TEST_P(PclassRegistration, DirectFeedthroughOfEveryInput) {
  BlockInstance b(deliverable_);
  b.initializeSizes();
  const SimStruct& S = *b.simStruct();
  // The record holds one entry per setter call, the letter f and the port number, so a repeated
  // call or a different order fails too. The loop below checks the resulting values, which are the
  // same on all builds.
  EXPECT_EQ(port_accesses(S), GetParam().native32 ? "" : "f0 f1 f2 f3 f4 ");
  for (int p = 0; p < kMaxPorts; ++p) {
    EXPECT_EQ(S.inputs[p].directFeedThrough, p < 5 ? 1 : kNotSet) << "input port " << p;
    EXPECT_EQ(S.outputs[p].directFeedThrough, kNotSet) << "output port " << p;
  }
}

// The diagnostic text, which only the 64-bit builds register.
class PclassDiagnostic : public PclassRegistration {};

// This fixture is instantiated for the 64-bit builds only, where the diagnostic is the second of
// three calls, hence index 1 below.
TEST_P(PclassDiagnostic, MultipleInstanceDiagnostic) {
  BlockInstance b(deliverable_);
  b.initializeSizes();
  ASSERT_EQ(b.genericCalls().size(), 3u);
  ASSERT_TRUE(b.genericCalls()[1].text.has_value());
  const std::string& text = *b.genericCalls()[1].text;

  // The fixed markup around the three encoded arguments, matched exactly.
  const std::string open = "<arg type=\"encoded\">";
  const std::string close = "</arg>";
  const std::string head =
      "<diag_root><diag id=\"Simulink:blocks:UserSFcnBlockDoesNotSupportMultiExecInstances\"><arguments>";
  const std::string tail = "</arguments></diag>\n</diag_root>";
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  // Guards the subtraction on the next check against wrapping round, and makes sure that head and
  // tail do not overlap in the text.
  ASSERT_GE(text.size(), head.size() + tail.size());
  ASSERT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  std::string encoded[3];
  std::size_t at = head.size();
  // The variable at is a cursor that starts just behind the head and moves past one complete
  // argument element per round.
  for (std::string& e : encoded) {
    ASSERT_EQ(text.compare(at, open.size(), open), 0) << text;
    // The search cannot stop inside valid base64, since that alphabet has no angle bracket.
    const std::size_t end = text.find(close, at + open.size());
    ASSERT_NE(end, std::string::npos) << text;
    e = text.substr(at + open.size(), end - at - open.size());
    at = end + close.size();
  }
  // The third argument must end exactly where the tail starts, which rules out a fourth argument
  // or stray characters between them.
  ASSERT_EQ(at, text.size() - tail.size()) << text;

  std::string args[3];
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("argument " + std::to_string(k + 1));
    // Two layers come off in turn: base64 to bytes, then UTF-16LE to ASCII. The assertions stop
    // the test before an empty optional is dereferenced.
    const std::optional<std::string> bytes = decode_base64(encoded[k]);
    ASSERT_TRUE(bytes.has_value()) << encoded[k];
    const std::optional<std::string> decoded = decode_terminated_utf16le(*bytes);
    ASSERT_TRUE(decoded.has_value());
    args[k] = *decoded;
  }

  const std::vector<std::string> path = split(args[0], '/');
  // Guards the indexing below. A slash inside a block name would also add parts and fail here.
  ASSERT_EQ(path.size(), 6u) << args[0];
  EXPECT_EQ(path[0], GetParam().model);
  EXPECT_EQ(path[1], GetParam().model);
  EXPECT_EQ(path[2], "Exact_Fs_Sampling");
  EXPECT_EQ(path[3], "Mod");
  EXPECT_FALSE(path[4].empty());  // the floor block's own name
  EXPECT_EQ(path[5], "S-Function");

  EXPECT_EQ(args[1], "<__iiSS__></__iiSS__>");
  EXPECT_EQ(args[2], "<__iterBlk__></__iterBlk__>");
  // The fixed arguments, byte for byte as encoded.
  EXPECT_EQ(encoded[1], "PABfAF8AaQBpAFMAUwBfAF8APgA8AC8AXwBfAGkAaQBTAFMAXwBfAD4AAAA=");
  EXPECT_EQ(encoded[2], "PABfAF8AaQB0AGUAcgBCAGwAawBfAF8APgA8AC8AXwBfAGkAdABlAHIAQgBsAGsAXwBfAD4AAAA=");
}

// The frame's command-line size query: mode 1, no block, no DWork-count
// service; registration ends at the DWork count.
TEST_P(PclassRegistration, CommandLineSizeQuery) {
  // Elements not assigned below must read 0. The DWork count is one of them, because without the
  // count service it is never registered.
  std::vector<double> expected(kSizesLength, 0.0);
  expected[kSizesSampleTimes] = 1;
  expected[kSizesOutputPorts] = 6;
  expected[kSizesInputPorts] = 5;
  expected[kSizesGeneratedCode] = 1;
  EXPECT_EQ(deliverable_.sizesQuery(), expected);
}

// In mode 1 every port item is set as usual except the data type.
TEST_P(PclassRegistration, SimulationModeOneSetsNoPortDataType) {
  // Both instances come from the same deliverable and differ only in simulation mode, so the
  // normal one serves as the reference for the other.
  BlockInstance normal(deliverable_);
  HostOptions mode_one;
  mode_one.simMode = SS_SIMMODE_SIZES_CALL_ONLY;
  BlockInstance query(deliverable_, mode_one);
  normal.initializeSizes();
  query.initializeSizes();
  const SimStruct& n = *normal.simStruct();
  const SimStruct& q = *query.simStruct();
  ASSERT_EQ(q.numOutputPorts, 6);
  ASSERT_EQ(q.numInputPorts, 5);
  for (int p = 0; p < 6; ++p) {
    SCOPED_TRACE("output port " + std::to_string(p));
    EXPECT_EQ(q.outputs[p].dataType, kNotSet);
    EXPECT_EQ(q.outputs[p].width, n.outputs[p].width);
    EXPECT_EQ(q.outputs[p].sampleTime, n.outputs[p].sampleTime);
    EXPECT_EQ(bits(q.outputs[p].offsetTime), bits(n.outputs[p].offsetTime));
    EXPECT_EQ(q.outputs[p].flags, n.outputs[p].flags);
  }
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE("input port " + std::to_string(p));
    EXPECT_EQ(q.inputs[p].dataType, kNotSet);
    EXPECT_EQ(q.inputs[p].width, n.inputs[p].width);
    EXPECT_EQ(q.inputs[p].sampleTime, n.inputs[p].sampleTime);
    EXPECT_EQ(bits(q.inputs[p].offsetTime), bits(n.inputs[p].offsetTime));
    EXPECT_EQ(q.inputs[p].directFeedThrough, 1);
    EXPECT_EQ(q.inputs[p].flags, n.inputs[p].flags);
  }
}

// ---- what registration leaves when the host refuses, passes parameters or
// ---- has its error status set ---------------------------------------------

// What a registration run left in the SimStruct.
struct Registered {
  // The cases below fill this struct by position, so the order of the fields must stay in step
  // with the rows of kRegistrationCases.
  int_T num_outputs;
  int output_widths;  // ports with a width, counted from port 0; -1 if not a prefix
  int_T num_inputs;
  int input_widths;
  int typed_ports;  // output and input ports with a data type
  // The generated-code element of sizes. It is 0 when registration stopped at or before the input
  // ports and 1 once it got past them.
  int_T element30;
  int_T num_dwork;
  int named_dworks;
  uint32_T options;
  std::vector<int_T> calls;  // generic service codes in order
  std::optional<std::string> failure;

  // Compares every field, so one EXPECT_EQ covers the whole state and a new field is included
  // without further work.
  bool operator==(const Registered&) const = default;
};

// GoogleTest prints both sides of a failed comparison through this operator. The hex setting stays
// on the stream until changed, so it is switched back to decimal before the call codes are
// written.
std::ostream& operator<<(std::ostream& os, const Registered& r) {
  os << "{outputs " << r.num_outputs << ", widths " << r.output_widths << "; inputs " << r.num_inputs
     << ", widths " << r.input_widths << "; typed " << r.typed_ports << "; element30 " << r.element30
     << "; dwork " << r.num_dwork << ", named " << r.named_dworks << "; options 0x" << std::hex << r.options
     << std::dec << "; calls";
  for (int_T c : r.calls) os << " " << c;
  return os << "; failure " << r.failure.value_or("none") << "}";
}

// Counts the leading ports that have a width, then checks that none follows. Widths on ports 0, 1
// and 3 give -1, not 2 or 3, so a skipped port cannot pass for an early stop.
int prefix_count(const PortRecord* ports, int max) {
  int n = 0;
  while (n < max && ports[n].width != kNotSet) ++n;
  for (int p = n; p < max; ++p) {
    if (ports[p].width != kNotSet) return -1;
  }
  return n;
}

struct RegistrationCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture; they reach kPreset
  // because it is at namespace scope.
  void (*configure)(HostOptions&);
  bool offer_dwork_count;  // false: the host offers no DWork-count service
  Registered expected;
};

// The table below copies this list during start-up, so it has to be defined before the table.
const std::vector<int_T> kAllCalls = {197, 268, 207};
const std::string kPreset = "error status set by the host";

// The expected values show where registration stops. With the width of input 2 refused, the input
// count 5 is already recorded, inputs 0 and 1 have widths, 6 + 2 = 8 ports have a data type, and
// everything later is still 0. Passed parameters or a preset error status do not stop the ports
// and work vectors, but leave the options at 0 and make no generic calls.
const RegistrationCase kRegistrationCases[] = {
    {"normal", [](HostOptions&) {}, true, {6, 6, 5, 5, 11, 1, 235, 235, 0x900, kAllCalls, std::nullopt}},
    {"mode 1",
     [](HostOptions& o) { o.simMode = SS_SIMMODE_SIZES_CALL_ONLY; },
     true,
     {6, 6, 5, 5, 0, 1, 235, 235, 0x900, kAllCalls, std::nullopt}},
    {"mode 1 without the DWork-count service",
     [](HostOptions& o) {
       // The conditions of the command-line size query, set up on an ordinary instance. The ports
       // and element30 are complete, while the work vectors, options and generic calls are absent.
       o.offerGenericService = false;
       o.attachedToBlock = false;
       o.simMode = SS_SIMMODE_SIZES_CALL_ONLY;
     },
     false,
     {6, 6, 5, 5, 0, 1, 0, 0, 0, {}, std::nullopt}},
    {"one parameter passed",
     [](HostOptions& o) { o.sfcnParamsPassed = 1; },
     true,
     {6, 6, 5, 5, 11, 1, 235, 235, 0, {}, std::nullopt}},
    {"three parameters passed",
     [](HostOptions& o) { o.sfcnParamsPassed = 3; },
     true,
     {6, 6, 5, 5, 11, 1, 235, 235, 0, {}, std::nullopt}},
    {"output port count refused",
     [](HostOptions& o) { o.refuseNumOutputPorts = true; },
     true,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, {}, std::nullopt}},
    {"output 0 width refused",
     [](HostOptions& o) { o.refuseOutputWidth = 0; },
     true,
     {6, 0, 0, 0, 0, 0, 0, 0, 0, {}, std::nullopt}},
    {"output 3 width refused",
     [](HostOptions& o) { o.refuseOutputWidth = 3; },
     true,
     {6, 3, 0, 0, 3, 0, 0, 0, 0, {}, std::nullopt}},
    {"output 5 width refused",
     [](HostOptions& o) { o.refuseOutputWidth = 5; },
     true,
     {6, 5, 0, 0, 5, 0, 0, 0, 0, {}, std::nullopt}},
    {"input port count refused",
     [](HostOptions& o) { o.refuseNumInputPorts = true; },
     true,
     {6, 6, 0, 0, 6, 0, 0, 0, 0, {}, std::nullopt}},
    {"input 0 width refused",
     [](HostOptions& o) { o.refuseInputWidth = 0; },
     true,
     {6, 6, 5, 0, 6, 0, 0, 0, 0, {}, std::nullopt}},
    {"input 2 width refused",
     [](HostOptions& o) { o.refuseInputWidth = 2; },
     true,
     {6, 6, 5, 2, 8, 0, 0, 0, 0, {}, std::nullopt}},
    {"input 4 width refused",
     [](HostOptions& o) { o.refuseInputWidth = 4; },
     true,
     {6, 6, 5, 4, 10, 0, 0, 0, 0, {}, std::nullopt}},
    {"DWork count refused",
     [](HostOptions& o) { o.refuseNumDWork = true; },
     true,
     {6, 6, 5, 5, 11, 1, 0, 0, 0, {}, std::nullopt}},
    {"error status preset",
     [](HostOptions& o) { o.presetErrorStatus = kPreset; },
     true,
     {6, 6, 5, 5, 11, 1, 235, 235, 0, {}, kPreset}},
    {"no generic service",
     [](HostOptions& o) { o.offerGenericService = false; },
     true,
     {6, 6, 5, 5, 11, 1, 235, 235, 0x900, {}, std::nullopt}},
    {"not attached to a block",
     [](HostOptions& o) { o.attachedToBlock = false; },
     true,
     {6, 6, 5, 5, 11, 1, 235, 235, 0x900, {268}, std::nullopt}},
};

TEST_P(PclassRegistration, RefusalsParametersAndHostState) {
  for (const RegistrationCase& c : kRegistrationCases) {
    SCOPED_TRACE(c.what);
    HostOptions options;
    c.configure(options);
    BlockInstance b(deliverable_, options);
    SimStruct& S = *b.simStruct();
    // This switch is in the SimStruct and not in HostOptions, so it is set after the instance is
    // built and before registration runs.
    S.host.offerNumDWork = c.offer_dwork_count;
    Registered r;
    r.failure = b.call(kMethodInitializeSizes);
    r.num_outputs = S.numOutputPorts;
    r.output_widths = prefix_count(S.outputs, kMaxPorts);
    r.num_inputs = S.numInputPorts;
    r.input_widths = prefix_count(S.inputs, kMaxPorts);
    r.typed_ports = 0;
    for (int p = 0; p < kMaxPorts; ++p) {
      // Each comparison adds 0 or 1, so a complete registration gives 6 + 5 = 11.
      r.typed_ports += (S.outputs[p].dataType != kNotSet) + (S.inputs[p].dataType != kNotSet);
    }
    r.element30 = S.sizes[kSizesGeneratedCode];
    r.num_dwork = S.numDWork;
    r.named_dworks = 0;
    // Goes through all records, not just the first numDWork, so a name written without a
    // registered count shows up as well.
    for (const DWorkRecord& d : S.dwork) r.named_dworks += d.name[0] != '\0';
    r.options = S.options;
    for (const host::GenericCall& call : b.genericCalls()) r.calls.push_back(call.code);
    // A copy, because the table is constant and shared by all builds, and the next step edits the
    // list of calls.
    Registered expected = c.expected;
    // The table is written for the 64-bit builds; the 32-bit ones never register the diagnostic.
    // The full list becomes 197, 207, the list with 268 alone becomes empty, and a list without it
    // stays as it is.
    if (GetParam().native32) std::erase(expected.calls, GEN_FCN_REGISTER_DIAGNOSTIC);
    EXPECT_EQ(r, expected);
  }
}

// The general tests run on both groups of builds, under separate prefixes that keep the test names
// apart.
INSTANTIATE_TEST_SUITE_P(Builds, PclassRegistration, ::testing::ValuesIn(kPclassBuilds), build_test_name);
INSTANTIATE_TEST_SUITE_P(Native32, PclassRegistration, ::testing::ValuesIn(kPclassNative32Builds),
                         build_test_name);
// There is no counterpart for the 32-bit builds, since their second generic call is 207 and has no
// text to take apart.
INSTANTIATE_TEST_SUITE_P(Builds, PclassDiagnostic, ::testing::ValuesIn(kPclassBuilds), build_test_name);

}  // namespace
}  // namespace tovlex::test
