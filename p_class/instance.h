// A block instance's own data: the Model_Record in the host's record slot
// and the Block_Signals it points at, allocated by mdlStart and released by
// mdlTerminate; and the initial values of the Delay_States.
#pragma once

#include <array>
#include <cstring>
#include <type_traits>

#include "host/mex.h"
#include "host/simstruc.h"
#include "p_class/registration.h"
#include "p_class/work_vectors.h"

namespace tovlex {

struct ModelRecord {
  void* block_signals;
  void* unused[2];
};

inline constexpr char kAllocationError[] = "memory allocation error in generated S-Function";
inline constexpr char kRingWidthError[] = "a Ring_Buffer's work vector differs from its registered width";

// Allocates the Model_Record and the instance's Block_Signals (which also
// hold the views of the work vectors), stores the checksum; false on failure.
template <class Instance>
bool model_allocate(SimStruct* S, const uint32_T (&checksum)[4]) {
  static_assert(std::is_trivial_v<Instance>);
  auto* record = static_cast<ModelRecord*>(mxMalloc(sizeof(ModelRecord)));
  if (record == nullptr) {
    ssSetErrorStatus(S, kAllocationError);
    return false;
  }
  std::memset(record, 0, sizeof(ModelRecord));
  ssSetUserData(S, record);
  void* signals = mxMalloc(sizeof(Instance));
  if (signals == nullptr) {
    ssSetErrorStatus(S, kAllocationError);
    return false;
  }
  record->block_signals = signals;
  std::memset(signals, 0, sizeof(Instance));
  for (int i = 0; i < 4; ++i) ssSetChecksumVal(S, i, checksum[i]);
  return true;
}

template <class Instance>
Instance& block_instance(SimStruct* S) {
  return *static_cast<Instance*>(static_cast<ModelRecord*>(ssGetUserData(S))->block_signals);
}

inline void release_instance(SimStruct* S) {
  auto* record = static_cast<ModelRecord*>(ssGetUserData(S));
  if (record != nullptr && record->block_signals != nullptr) {
    mxFree(record->block_signals);
    record->block_signals = nullptr;
  }
  if (record != nullptr) {
    mxFree(record);
    ssSetUserData(S, nullptr);
  }
}

// Every Delay_State to 0.0 or false, then the listed non-zero values.
struct InitialValue {
  int vector;
  double value;
};

template <std::size_t N, std::size_t M>
void initialize_delay_states(const WorkBinder& w, const std::array<DWorkSpec, N>& layout,
                             const InitialValue (&initial)[M]) {
  for (std::size_t n = 0; n < N; ++n) {
    if (!layout[n].delay_state) continue;
    const int i = static_cast<int>(n);
    if (layout[n].data_type == SS_BOOLEAN) {
      *w.flag(i) = 0;
    } else {
      *w.real(i) = 0.0;
    }
  }
  for (const InitialValue& v : initial) {
    if (layout[v.vector].data_type == SS_BOOLEAN) {
      *w.flag(v.vector) = v.value != 0.0;
    } else {
      *w.real(v.vector) = v.value;
    }
  }
}

}  // namespace tovlex
