// Stand-in for the simulation host's per-block structure and its services.
//
// A SimStruct is plain data owned by the host. The block registers itself
// through the ss* setters, and reaches its ports, work vectors, record slot
// and error status through the ss* getters at run time. Services the host
// may refuse or not offer are modelled by the `host` part of the structure,
// which the host fills in before it calls the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using real_T = double;
using int_T = int;
using int32_T = std::int32_t;
using uint32_T = std::uint32_t;
using boolean_T = unsigned char;
using InputPtrsType = const void* const*;
using InputRealPtrsType = const real_T* const*;

// Data type ids of the host.
enum : int_T {
  SS_DOUBLE = 0,
  SS_INT32 = 6,
  SS_BOOLEAN = 8,
  SS_HOST_INT32 = 10,  // the host's own 32-bit integer type (write indices)
};

// Simulation modes; mode 1 is the frame's command-line size query.
enum : int_T { SS_SIMMODE_NORMAL = 0, SS_SIMMODE_SIZES_CALL_ONLY = 1 };

// DWork usage.
enum : int_T { SS_DWORK_USED_AS_DSTATE = 1 };

// Optimisation options of a port.
enum : int_T { SS_NOT_REUSABLE_AND_GLOBAL = 0, SS_REUSABLE_AND_LOCAL = 1 };

// Generic service codes the blocks use.
enum : int_T {
  GEN_FCN_SUPPORTS_MULTI_EXEC_INSTANCES = 197,
  GEN_FCN_REGISTER_DIAGNOSTIC = 268,
  GEN_FCN_MULTI_EXEC_INSTANCES_CHECKED = 207,
};

inline constexpr int_T kNotSet = -1;

// Bytes per element of a data type id; not set means double, and an id the
// host does not know has none.
constexpr std::size_t ss_element_size(int_T dataType) {
  switch (dataType) {
    case kNotSet:
    case SS_DOUBLE:
      return sizeof(real_T);
    case SS_INT32:
    case SS_HOST_INT32:
      return sizeof(int32_T);
    case SS_BOOLEAN:
      return sizeof(boolean_T);
    default:
      return 0;
  }
}
inline constexpr int_T kMaxPorts = 8;
inline constexpr int_T kMaxPortWidth = 8;
inline constexpr int_T kMaxDWork = 512;
inline constexpr int_T kDWorkNameLength = 24;
inline constexpr int_T kSizesLength = 32;
inline constexpr int_T kMaxTrace = 64;

// Elements of the sizes record.
enum : int_T {
  kSizesContStates = 0,
  kSizesNonsampledZCs = 1,
  kSizesSampleTimes = 2,
  kSizesOutputPorts = 3,
  kSizesInputPorts = 4,
  kSizesDWork = 5,
  kSizesSFcnParams = 6,
  kSizesChecksum0 = 15,  // elements 15 to 18: the model checksum
  kSizesGeneratedCode = 30,
};

// Bits of a port's flag word.
inline constexpr uint32_T kPortFlagLowBit = 0x1u;
inline constexpr int_T kPortOptimShift = 4;
inline constexpr uint32_T kPortOptimMask = 0x3u << kPortOptimShift;

struct SimStruct;
using GenericServiceFn = int_T (*)(SimStruct* S, int_T code, int_T arg, void* data);

struct PortRecord {
  int_T width = kNotSet;
  int_T dataType = kNotSet;
  real_T sampleTime = 0.0;
  real_T offsetTime = 0.0;
  int_T directFeedThrough = kNotSet;
  uint32_T flags = kPortFlagLowBit;            // the host starts every port with its lowest bit set
  void* signal = nullptr;                      // output ports: the host's buffer
  const void* signalPtrs[kMaxPortWidth] = {};  // input ports: one pointer per element
};

struct DWorkRecord {
  char name[kDWorkNameLength] = {};
  int_T width = kNotSet;
  int_T dataType = kNotSet;  // not set: double
  int_T usage = kNotSet;
  int_T complexity = kNotSet;
  void* array = nullptr;
};

// What the host offers and refuses; set by the host before registration.
struct HostServices {
  bool refuseNumOutputPorts = false;
  bool refuseNumInputPorts = false;
  bool refuseNumDWork = false;
  bool offerNumDWork = true;          // the command-line query offers no DWork-count service
  int_T refuseOutputWidth = kNotSet;  // port index whose width is refused
  int_T refuseInputWidth = kNotSet;
  GenericServiceFn genericService = nullptr;  // null: not offered
  void* owner = nullptr;                      // the host's own data
};

// Accesses the block makes to its ports during a method, in order. Their
// types are none that the block stores (char8_t, int16_t, long), so that the
// compiler need not reload the block's values after each record.
struct PortAccess {
  char8_t kind;  // 'i' input table, 'o' output signal, 'f' direct-feedthrough setter
  std::int16_t port;
};

struct SimStruct {
  const char* sfunctionName = "";  // the name under which the host loaded the block
  const char* errorStatus = nullptr;
  int_T simMode = SS_SIMMODE_NORMAL;
  bool attachedToBlock = true;
  int_T sfcnParamsPassed = 0;

  int_T sizes[kSizesLength] = {};
  uint32_T options = 0;
  real_T sampleTimes[1] = {};
  real_T offsetTimes[1] = {};

  int_T numOutputPorts = 0;
  int_T numInputPorts = 0;
  PortRecord outputs[kMaxPorts];
  PortRecord inputs[kMaxPorts];

  int_T numDWork = 0;
  DWorkRecord dwork[kMaxDWork];

  void* userData = nullptr;  // the per-block record slot

  HostServices host;

  bool traceAccesses = true;  // the host may turn the trace off, as a real host has none
  long traceCount = 0;        // port accesses since the host last cleared it
  PortAccess trace[kMaxTrace] = {};
};

inline void ss_trace(SimStruct* S, char kind, int_T port) {
  if (!S->traceAccesses) return;
  if (S->traceCount < kMaxTrace) {
    S->trace[S->traceCount] = {static_cast<char8_t>(kind), static_cast<std::int16_t>(port)};
  }
  ++S->traceCount;
}

// ---- sizes -------------------------------------------------------------

inline void ssSetNumSampleTimes(SimStruct* S, int_T n) { S->sizes[kSizesSampleTimes] = n; }
inline void ssSetNumContStates(SimStruct* S, int_T n) { S->sizes[kSizesContStates] = n; }
inline void ssSetNumNonsampledZCs(SimStruct* S, int_T n) { S->sizes[kSizesNonsampledZCs] = n; }
inline void ssSetNumSFcnParams(SimStruct* S, int_T n) { S->sizes[kSizesSFcnParams] = n; }
inline int_T ssGetSFcnParamsCount(const SimStruct* S) { return S->sfcnParamsPassed; }
inline void ssSetOptions(SimStruct* S, uint32_T options) { S->options = options; }
inline void ssSetGeneratedCodeFlag(SimStruct* S, int_T v) { S->sizes[kSizesGeneratedCode] = v; }
inline void ssSetChecksumVal(SimStruct* S, int_T i, uint32_T v) {
  S->sizes[kSizesChecksum0 + i] = static_cast<int_T>(v);
}

inline bool ssSetNumOutputPorts(SimStruct* S, int_T n) {
  if (S->host.refuseNumOutputPorts || n < 0 || n > kMaxPorts) return false;
  S->numOutputPorts = n;
  S->sizes[kSizesOutputPorts] = n;
  return true;
}

inline bool ssSetNumInputPorts(SimStruct* S, int_T n) {
  if (S->host.refuseNumInputPorts || n < 0 || n > kMaxPorts) return false;
  S->numInputPorts = n;
  S->sizes[kSizesInputPorts] = n;
  return true;
}

inline bool ssSetNumDWork(SimStruct* S, int_T n) {
  if (!S->host.offerNumDWork || S->host.refuseNumDWork || n < 0 || n > kMaxDWork) return false;
  S->numDWork = n;
  S->sizes[kSizesDWork] = n;
  return true;
}

// ---- ports -------------------------------------------------------------

inline bool ssSetOutputPortWidth(SimStruct* S, int_T port, int_T width) {
  if (port == S->host.refuseOutputWidth || width > kMaxPortWidth) return false;
  S->outputs[port].width = width;
  return true;
}

inline bool ssSetInputPortWidth(SimStruct* S, int_T port, int_T width) {
  if (port == S->host.refuseInputWidth || width > kMaxPortWidth) return false;
  S->inputs[port].width = width;
  return true;
}

inline void ssSetOutputPortDataType(SimStruct* S, int_T p, int_T id) { S->outputs[p].dataType = id; }
inline void ssSetInputPortDataType(SimStruct* S, int_T p, int_T id) { S->inputs[p].dataType = id; }
inline void ssSetOutputPortSampleTime(SimStruct* S, int_T p, real_T t) { S->outputs[p].sampleTime = t; }
inline void ssSetInputPortSampleTime(SimStruct* S, int_T p, real_T t) { S->inputs[p].sampleTime = t; }
inline void ssSetOutputPortOffsetTime(SimStruct* S, int_T p, real_T t) { S->outputs[p].offsetTime = t; }
inline void ssSetInputPortOffsetTime(SimStruct* S, int_T p, real_T t) { S->inputs[p].offsetTime = t; }

inline uint32_T ss_with_optim(uint32_T flags, int_T opts) {
  return (flags & ~kPortOptimMask) | ((static_cast<uint32_T>(opts) << kPortOptimShift) & kPortOptimMask);
}
inline void ssSetOutputPortOptimOpts(SimStruct* S, int_T p, int_T opts) {
  S->outputs[p].flags = ss_with_optim(S->outputs[p].flags, opts);
}
inline void ssSetInputPortOptimOpts(SimStruct* S, int_T p, int_T opts) {
  S->inputs[p].flags = ss_with_optim(S->inputs[p].flags, opts);
}
inline int_T ssGetPortOptimOpts(const PortRecord& port) {
  return static_cast<int_T>((port.flags & kPortOptimMask) >> kPortOptimShift);
}
inline void ssClearInputPortLowFlag(SimStruct* S, int_T p) { S->inputs[p].flags &= ~kPortFlagLowBit; }

// The frame's setter validates the port index and reports a bad one itself.
inline void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T port, int_T v) {
  ss_trace(S, 'f', port);
  if (port < 0 || port >= S->numInputPorts) {
    S->errorStatus = "ssSetInputPortDirectFeedThrough: input port index out of range";
    return;
  }
  S->inputs[port].directFeedThrough = v;
}

// ---- sample times ------------------------------------------------------

inline void ssSetSampleTime(SimStruct* S, int_T i, real_T t) { S->sampleTimes[i] = t; }
inline void ssSetOffsetTime(SimStruct* S, int_T i, real_T t) { S->offsetTimes[i] = t; }

// ---- work vectors ------------------------------------------------------

inline void ssSetDWorkName(SimStruct* S, int_T i, const char* name) {
  std::strncpy(S->dwork[i].name, name, kDWorkNameLength - 1);
}
inline void ssSetDWorkWidth(SimStruct* S, int_T i, int_T w) { S->dwork[i].width = w; }
inline void ssSetDWorkDataType(SimStruct* S, int_T i, int_T id) { S->dwork[i].dataType = id; }
inline void ssSetDWorkUsageType(SimStruct* S, int_T i, int_T u) { S->dwork[i].usage = u; }
inline void ssSetDWorkComplexSignal(SimStruct* S, int_T i, int_T c) { S->dwork[i].complexity = c; }
inline void* ssGetDWork(const SimStruct* S, int_T i) { return S->dwork[i].array; }
inline int_T ssGetDWorkWidth(const SimStruct* S, int_T i) { return S->dwork[i].width; }

// ---- host state --------------------------------------------------------

inline void ssSetErrorStatus(SimStruct* S, const char* msg) { S->errorStatus = msg; }
inline const char* ssGetErrorStatus(const SimStruct* S) { return S->errorStatus; }
inline int_T ssGetSimMode(const SimStruct* S) { return S->simMode; }
inline bool ssIsAttachedToBlock(const SimStruct* S) { return S->attachedToBlock; }
inline void ssSetUserData(SimStruct* S, void* p) { S->userData = p; }
inline void* ssGetUserData(const SimStruct* S) { return S->userData; }
inline const char* ssGetSFunctionName(const SimStruct* S) { return S->sfunctionName; }

inline bool ssHasGenericService(const SimStruct* S) { return S->host.genericService != nullptr; }
inline int_T ssCallGenericService(SimStruct* S, int_T code, int_T arg, void* data) {
  return S->host.genericService(S, code, arg, data);
}

// ---- signals at run time -------------------------------------------------

// The frame's guarded input access: null for a bad port index or a port
// whose pointer table the host has not set.
inline InputPtrsType ssGetInputPortSignalPtrs(SimStruct* S, int_T port) {
  ss_trace(S, 'i', port);
  if (port < 0 || port >= S->numInputPorts || S->inputs[port].signalPtrs[0] == nullptr) return nullptr;
  return S->inputs[port].signalPtrs;
}
inline InputRealPtrsType ssGetInputPortRealSignalPtrs(SimStruct* S, int_T port) {
  return reinterpret_cast<InputRealPtrsType>(ssGetInputPortSignalPtrs(S, port));
}
// The port record itself, as the 32-bit builds reach it for the direct
// feedthrough and the input pointer table: no index check, no check that the
// host has set the table, no trace.
inline PortRecord& ssInputPortRecord(SimStruct* S, int_T port) { return S->inputs[port]; }
inline InputRealPtrsType ssInputPortRecordRealSignalPtrs(SimStruct* S, int_T port) {
  return reinterpret_cast<InputRealPtrsType>(S->inputs[port].signalPtrs);
}

inline void* ssGetOutputPortSignal(SimStruct* S, int_T port) {
  ss_trace(S, 'o', port);
  return S->outputs[port].signal;
}
