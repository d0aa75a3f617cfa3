// The platform a deliverable is built for, a compile-time constant of its
// build definition like the rate. The 32-bit builds register no diagnostic
// text, write their inputs' direct-feedthrough flags and take their input
// pointer tables straight from the port records, and the M-class block
// corrects its angle with its own ROCOF coefficients.
#pragma once

namespace tovlex {

enum class Platform { k64Bit, k32Bit };

}  // namespace tovlex
