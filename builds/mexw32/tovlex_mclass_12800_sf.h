// Build definition: M-class block at 12800 samples per second, 32-bit Windows.
#pragma once

#include "m_class/mclass_block.h"

namespace mexw32 {

struct tovlex_mclass_12800_sf {
  static constexpr int kFsamp = 12800;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k32Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_12800_sf";
  static constexpr const char* kModelName = "tovlex_mclass_12800";
  static constexpr uint32_T kChecksum[4] = {0x85B04D53u, 0xF2B77DC5u, 0x6BBE2C7Fu, 0x1CB91CE9u};
  using Block = tovlex::mclass::Block<tovlex_mclass_12800_sf>;
};

}  // namespace mexw32
