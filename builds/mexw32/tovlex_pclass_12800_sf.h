// Build definition: P-class block at 12800 samples per second, 32-bit Windows.
#pragma once

#include "p_class/pclass_block.h"

namespace mexw32 {

struct tovlex_pclass_12800_sf {
  static constexpr int kFsamp = 12800;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k32Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_12800_sf";
  static constexpr const char* kModelName = "tovlex_pclass_12800";
  static constexpr uint32_T kChecksum[4] = {0xC0F5F5A8u, 0xB7F2C53Eu, 0x2EFB9484u, 0x59FCA412u};
  using Block = tovlex::pclass::Block<tovlex_pclass_12800_sf>;
};

}  // namespace mexw32
