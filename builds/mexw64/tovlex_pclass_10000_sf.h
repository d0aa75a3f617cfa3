// Build definition: P-class block at 10000 samples per second, 64-bit Windows.
#pragma once

#include "p_class/pclass_block.h"

namespace mexw64 {

struct tovlex_pclass_10000_sf {
  static constexpr int kFsamp = 10000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_10000_sf";
  static constexpr const char* kModelName = "tovlex_pclass_10000";
  static constexpr uint32_T kChecksum[4] = {0xBB8F90CCu, 0xCC88A05Au, 0x5581F1E0u, 0x2286C176u};
  using Block = tovlex::pclass::Block<tovlex_pclass_10000_sf>;
};

}  // namespace mexw64
