// Registration of a block with the host, shared by both blocks: ports,
// sample time, work vectors, options and the multiple-instance declaration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/simstruc.h"
#include "p_class/platform.h"

namespace tovlex {

// How one DWork vector is registered.
struct DWorkSpec {
  std::int32_t width;
  std::int32_t data_type;  // kNotSet: left at the host's default, double
  bool delay_state;        // registered with the discrete-state usage
};

inline constexpr int kNumOutputPorts = 6;
inline constexpr int kNumInputPorts = 5;
inline constexpr int kInputWidths[kNumInputPorts] = {3, 1, 3, 3, 1};
inline constexpr uint32_T kBlockOptions = 0x900;

// The diagnostic text of the multiple-instance declaration for a model.
const char* multi_instance_diagnostic(const char* model_name);

// Names "DWORK0", "DWORK1", ... that outlive registration.
const char* dwork_name(int n);

// An input's direct feedthrough: through the frame's checked setter, or on
// 32-bit straight into the port record.
template <Platform P>
void set_direct_feedthrough(SimStruct* S, int_T port) {
  if constexpr (P == Platform::k32Bit) {
    ssInputPortRecord(S, port).directFeedThrough = 1;
  } else {
    ssSetInputPortDirectFeedThrough(S, port, 1);
  }
}

template <class Build, std::size_t N>
void register_block(SimStruct* S, const std::array<DWorkSpec, N>& dwork) {
  constexpr real_T sample_time = 1.0 / Build::kFsamp;
  const bool set_types = ssGetSimMode(S) != SS_SIMMODE_SIZES_CALL_ONLY;

  ssSetNumSampleTimes(S, 1);
  ssSetNumContStates(S, 0);
  ssSetNumNonsampledZCs(S, 0);

  if (!ssSetNumOutputPorts(S, kNumOutputPorts)) return;
  for (int k = 0; k < kNumOutputPorts; ++k) {
    if (!ssSetOutputPortWidth(S, k, 1)) return;
    if (set_types) ssSetOutputPortDataType(S, k, k == 5 ? SS_BOOLEAN : SS_DOUBLE);
    ssSetOutputPortSampleTime(S, k, sample_time);
    ssSetOutputPortOffsetTime(S, k, 0.0);
    ssSetOutputPortOptimOpts(S, k, SS_REUSABLE_AND_LOCAL);
  }

  if (!ssSetNumInputPorts(S, kNumInputPorts)) return;
  for (int k = 0; k < kNumInputPorts; ++k) {
    if (!ssSetInputPortWidth(S, k, kInputWidths[k])) return;
    if (set_types) ssSetInputPortDataType(S, k, k == 4 ? SS_BOOLEAN : SS_DOUBLE);
    set_direct_feedthrough<Build::kPlatform>(S, k);
    ssSetInputPortSampleTime(S, k, sample_time);
    ssSetInputPortOffsetTime(S, k, 0.0);
    ssClearInputPortLowFlag(S, k);
    ssSetInputPortOptimOpts(S, k, SS_NOT_REUSABLE_AND_GLOBAL);
  }

  ssSetGeneratedCodeFlag(S, 1);

  if (!ssSetNumDWork(S, static_cast<int_T>(N))) return;
  for (std::size_t n = 0; n < N; ++n) {
    const int_T i = static_cast<int_T>(n);
    ssSetDWorkName(S, i, dwork_name(i));
    ssSetDWorkWidth(S, i, dwork[n].width);
    if (dwork[n].data_type != kNotSet) ssSetDWorkDataType(S, i, dwork[n].data_type);
    if (dwork[n].delay_state) ssSetDWorkUsageType(S, i, SS_DWORK_USED_AS_DSTATE);
  }

  ssSetNumSFcnParams(S, 0);
  if (ssGetSFcnParamsCount(S) != 0) return;
  if (ssGetErrorStatus(S) != nullptr) return;

  ssSetOptions(S, kBlockOptions);

  // The block does not support multiple execution instances.
  boolean_T supported = 0;
  if (ssIsAttachedToBlock(S) && ssHasGenericService(S)) {
    ssCallGenericService(S, GEN_FCN_SUPPORTS_MULTI_EXEC_INSTANCES, 0, &supported);
  }
  // Only the 64-bit builds register the diagnostic text.
  if (Build::kPlatform == Platform::k64Bit && ssHasGenericService(S)) {
    ssCallGenericService(S, GEN_FCN_REGISTER_DIAGNOSTIC, 0,
                         const_cast<char*>(multi_instance_diagnostic(Build::kModelName)));
  }
  if (ssIsAttachedToBlock(S) && ssHasGenericService(S)) {
    boolean_T checked = 0;
    ssCallGenericService(S, GEN_FCN_MULTI_EXEC_INSTANCES_CHECKED, 0, &checked);
  }
}

template <class Build>
void initialize_sample_times(SimStruct* S) {
  ssSetSampleTime(S, 0, 1.0 / Build::kFsamp);
  ssSetOffsetTime(S, 0, 0.0);
}

}  // namespace tovlex
