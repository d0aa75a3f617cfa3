/*
 * Prints a block's recorded registration through TextOutput, going from sizes and times to ports,
 * work vectors and generic calls. Small helpers turn integer settings into strings, while times go
 * through number() to keep their exact value. The block is only read.
 */
#include "host/describe.h"

#include <cstdio>
#include <string>

namespace tovlex::run {

namespace {

std::string setting(int_T v) { return v == kNotSet ? "-" : std::to_string(v); }

// The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 chars; 42
// gives "0x0000002a".
std::string hex(uint32_T v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

// The numbers inside these strings are typed by hand and must match the constants; an id not
// listed prints as its bare number.
std::string dataType(int_T id) {
  switch (id) {
    case kNotSet:
      return "-";
    case SS_DOUBLE:
      return "0 (double)";
    case SS_INT32:
      return "6 (int32)";
    case SS_BOOLEAN:
      return "8 (boolean)";
    case SS_HOST_INT32:
      return "10 (host int32)";
    default:
      return std::to_string(id);
  }
}

void describePort(TextOutput& out, const char* direction, int_T index, const PortRecord& port) {
  out.text(std::string(direction) + " " + std::to_string(index) + ": width " + setting(port.width) +
           ", data type " + dataType(port.dataType) + ", sample time ");
  out.number(port.sampleTime);
  out.text(", offset ");
  out.number(port.offsetTime);
  out.text(", direct feedthrough " + setting(port.directFeedThrough) + ", optim opts " +
           std::to_string(ssGetPortOptimOpts(port)) + ", flags " + hex(port.flags) + "\n");
}

}  // namespace

void describe(TextOutput& out, const host::BlockInstance& block) {
  const SimStruct& S = *block.simStruct();
  out.text("block " + block.deliverable().name() + "\nsizes");
  for (const int_T v : S.sizes) out.text(" " + std::to_string(v));
  out.text("\nsample time ");
  // Only the first sample time and offset are printed.
  out.number(S.sampleTimes[0]);
  out.text(", offset ");
  out.number(S.offsetTimes[0]);
  out.text("\noptions " + hex(S.options) + "\n");
  for (int_T p = 0; p < S.numInputPorts; ++p) describePort(out, "input", p, S.inputs[p]);
  for (int_T p = 0; p < S.numOutputPorts; ++p) describePort(out, "output", p, S.outputs[p]);
  for (int_T i = 0; i < S.numDWork; ++i) {
    const DWorkRecord& d = S.dwork[i];
    // An empty name prints as "-", the same mark setting() uses for a value not set.
    out.text("dwork " + std::to_string(i) + ": name " + (d.name[0] != '\0' ? d.name : "-") + ", width " +
             setting(d.width) + ", data type " + dataType(d.dataType) + ", usage " + setting(d.usage) +
             ", complexity " + setting(d.complexity) + "\n");
  }
  for (const auto& call : block.genericCalls()) {
    out.text("generic " + std::to_string(call.code) + ": arg " + std::to_string(call.arg));
    // Data and text appear only where the call recorded them; to_string prints the byte as a
    // number, not as a character.
    if (call.byte) out.text(", data " + std::to_string(*call.byte));
    if (call.text) out.text(", text " + *call.text);
    out.text("\n");
  }
}

}  // namespace tovlex::run
