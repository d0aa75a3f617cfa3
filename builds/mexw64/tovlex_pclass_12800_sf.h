// Build definition: P-class block at 12800 samples per second, 64-bit Windows.
#pragma once

#include "p_class/pclass_block.h"

namespace mexw64 {

struct tovlex_pclass_12800_sf {
  static constexpr int kFsamp = 12800;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_12800_sf";
  static constexpr const char* kModelName = "tovlex_pclass_12800";
  static constexpr uint32_T kChecksum[4] = {0xF3A67928u, 0x84A149BEu, 0x1DA81804u, 0x6AAF2892u};
  using Block = tovlex::pclass::Block<tovlex_pclass_12800_sf>;
};

}  // namespace mexw64
