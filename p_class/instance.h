// A block instance's own data: the Model_Record in the host's record slot
// and the Block_Signals it points at, allocated by mdlStart and released by
// mdlTerminate. Also the input access and output writing of a step.
#pragma once

#include <cstring>
#include <type_traits>

#include "host/mex.h"
#include "host/simstruc.h"
#include "p_class/corrections.h"
#include "p_class/helpers.h"
#include "p_class/platform.h"
#include "p_class/registration.h"
#include "p_class/work_vectors.h"

namespace tovlex {

struct ModelRecord {
  void* block_signals;
  void* unused[2];
};

inline constexpr char kAllocationError[] = "memory allocation error in generated S-Function";

template <class Signals>
void model_allocate(SimStruct* S, const uint32_T (&checksum)[4]) {
  static_assert(std::is_trivial_v<Signals>);
  auto* record = static_cast<ModelRecord*>(mxMalloc(sizeof(ModelRecord)));
  if (record == nullptr) {
    ssSetErrorStatus(S, kAllocationError);
    return;
  }
  std::memset(record, 0, sizeof(ModelRecord));
  ssSetUserData(S, record);
  void* signals = mxMalloc(sizeof(Signals));
  if (signals == nullptr) {
    ssSetErrorStatus(S, kAllocationError);
    return;
  }
  record->block_signals = signals;
  std::memset(signals, 0, sizeof(Signals));
  for (int i = 0; i < 4; ++i) ssSetChecksumVal(S, i, checksum[i]);
}

template <class Signals>
Signals& block_signals(SimStruct* S) {
  return *static_cast<Signals*>(static_cast<ModelRecord*>(ssGetUserData(S))->block_signals);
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
void initialize_delay_states(const Work& w, const std::array<DWorkSpec, N>& layout,
                             const InitialValue (&initial)[M]) {
  for (std::size_t n = 0; n < N; ++n) {
    if (!layout[n].delay_state) continue;
    const int i = static_cast<int>(n);
    if (layout[n].data_type == SS_BOOLEAN) {
      w.flag(i) = 0;
    } else {
      w.real(i) = 0.0;
    }
  }
  for (const InitialValue& v : initial) {
    if (layout[v.vector].data_type == SS_BOOLEAN) {
      w.flag(v.vector) = v.value != 0.0;
    } else {
      w.real(v.vector) = v.value;
    }
  }
}

inline void zero_ring(const Work& w, RingRef r, std::int32_t length) {
  double* data = static_cast<double*>(&w.real(r.ring));
  for (std::int32_t i = 0; i < length; ++i) data[i] = 0.0;
  w.integer(r.index) = 0;
}

// Ports of both blocks.
enum InputPort : int { kPhasesIn = 0, kTimeIn = 1, kGainCoeffs = 2, kPhaseCoeffs = 3, kReportMode = 4 };
enum OutputPort : int {
  kTimeTagOut = 0,
  kMagnitudeOut,
  kPhaseAngleOut,
  kFrequencyOut,
  kRocofOut,
  kStrobeOut
};

// An input's table of element pointers, asked for anew at every read:
// through the frame's guarded access, or on 32-bit straight from the port
// record.
template <Platform P>
InputRealPtrsType input_table(SimStruct* S, int port) {
  if constexpr (P == Platform::k32Bit) {
    return ssInputPortRecordRealSignalPtrs(S, port);
  } else {
    return ssGetInputPortRealSignalPtrs(S, port);
  }
}

// One read of an input element; a missing table reads as NaN.
template <Platform P>
double read_input(SimStruct* S, int port, int element) {
  const InputRealPtrsType u = input_table<P>(S, port);
  return u != nullptr ? *u[element] : non_finite.nan;
}

// The three coefficients of a correction polynomial, read in element order.
template <Platform P>
Coefficients read_coefficients(SimStruct* S, int port) {
  Coefficients c;
  c.c0 = read_input<P>(S, port, 0);
  c.c1 = read_input<P>(S, port, 1);
  c.c2 = read_input<P>(S, port, 2);
  return c;
}

template <Platform P>
bool read_report_mode(SimStruct* S) {
  const InputRealPtrsType u = input_table<P>(S, kReportMode);
  return u != nullptr && *reinterpret_cast<const boolean_T*>(u[0]) != 0;
}

// Outputs 0-4 carry the Report_Value when report_mode is true.
template <Platform P>
void write_measurement(SimStruct* S, int port, double per_sample, double report) {
  const double value = read_report_mode<P>(S) ? report : per_sample;
  *static_cast<real_T*>(ssGetOutputPortSignal(S, port)) = value;
}

inline void write_strobe(SimStruct* S, bool strobe) {
  *static_cast<boolean_T*>(ssGetOutputPortSignal(S, kStrobeOut)) = strobe ? 1 : 0;
}

}  // namespace tovlex
