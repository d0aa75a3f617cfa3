// Build definition: P-class block at 10000 samples per second, 32-bit Windows.
#pragma once

#include "p_class/pclass_block.h"

namespace mexw32 {

struct tovlex_pclass_10000_sf {
  static constexpr int kFsamp = 10000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k32Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_10000_sf";
  static constexpr const char* kModelName = "tovlex_pclass_10000";
  static constexpr uint32_T kChecksum[4] = {0x88DC1C4Cu, 0xFFDB2CDAu, 0x66D27D60u, 0x11D54DF6u};
  using Block = tovlex::pclass::Block<tovlex_pclass_10000_sf>;
};

}  // namespace mexw32
