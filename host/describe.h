// --describe: the registration as the host recorded it, one item a line.
#pragma once

#include "host/csv_output.h"
#include "host/sim_host.h"

namespace tovlex::run {

// After InitializeSizes and InitializeSampleTimes.
void describe(TextOutput& out, const host::BlockInstance& block);

}  // namespace tovlex::run
