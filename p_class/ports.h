// A step's access to the ports of both blocks: every read of an
// input through the frame's input access, every output written once.
#pragma once

#include "host/simstruc.h"
#include "p_class/corrections.h"
#include "p_class/helpers.h"
#include "p_class/platform.h"
#include "p_class/port_layout.h"

namespace tovlex {

template <Platform P>
class Ports {
 public:
  explicit Ports(SimStruct* S) : S_(S) {}

  // An input's table of element pointers, asked for anew at every read:
  // through the frame's guarded access, or on 32-bit straight from the port
  // record.
  InputRealPtrsType table(int port) const {
    if constexpr (P == Platform::k32Bit) {
      return ssInputPortRecordRealSignalPtrs(S_, port);
    } else {
      return ssGetInputPortRealSignalPtrs(S_, port);
    }
  }

  // One read of an input element; a missing table reads as NaN.
  double read(int port, int element) const {
    const InputRealPtrsType u = table(port);
    return u != nullptr ? *u[element] : non_finite.nan;
  }

  // The three coefficients of a correction polynomial, read in element order.
  Coefficients coefficients(int port) const {
    Coefficients c;
    c.c0 = read(port, 0);
    c.c1 = read(port, 1);
    c.c2 = read(port, 2);
    return c;
  }

  bool report_mode() const {
    const InputRealPtrsType u = table(kReportMode);
    return u != nullptr && *reinterpret_cast<const boolean_T*>(u[0]) != 0;
  }

  // Outputs 0-4 carry the Report_Value when report_mode is true.
  void write_measurement(int port, double per_sample, double report) const {
    const double value = report_mode() ? report : per_sample;
    *static_cast<real_T*>(ssGetOutputPortSignal(S_, port)) = value;
  }

  void write_strobe(bool strobe) const {
    *static_cast<boolean_T*>(ssGetOutputPortSignal(S_, kStrobeOut)) = strobe ? 1 : 0;
  }

 private:
  SimStruct* S_;
};

}  // namespace tovlex
