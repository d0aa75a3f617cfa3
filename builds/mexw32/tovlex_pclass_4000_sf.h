// Build definition: P-class block at 4000 samples per second, 32-bit Windows.
#pragma once

#include "p_class/pclass_block.h"

namespace mexw32 {

struct tovlex_pclass_4000_sf {
  static constexpr int kFsamp = 4000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k32Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_4000_sf";
  static constexpr const char* kModelName = "tovlex_pclass_4000";
  static constexpr uint32_T kChecksum[4] = {0x1DCDCB4Bu, 0x6ACAFBDDu, 0xF3C3AA67u, 0x84C49AF1u};
  using Block = tovlex::pclass::Block<tovlex_pclass_4000_sf>;
};

}  // namespace mexw32
