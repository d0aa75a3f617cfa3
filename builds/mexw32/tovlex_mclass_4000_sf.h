// Build definition: M-class block at 4000 samples per second, 32-bit Windows.
#pragma once

#include "m_class/mclass_block.h"

namespace mexw32 {

struct tovlex_mclass_4000_sf {
  static constexpr int kFsamp = 4000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k32Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_4000_sf";
  static constexpr const char* kModelName = "tovlex_mclass_4000";
  static constexpr uint32_T kChecksum[4] = {0x87294566u, 0xF02E75F0u, 0x6927244Au, 0x1E2014DCu};
  using Block = tovlex::mclass::Block<tovlex_mclass_4000_sf>;
};

}  // namespace mexw32
