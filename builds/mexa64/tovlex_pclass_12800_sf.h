// Build definition: P-class block at 12800 samples per second, 64-bit Linux.
#pragma once

#include "p_class/pclass_block.h"

namespace mexa64 {

struct tovlex_pclass_12800_sf {
  static constexpr int kFsamp = 12800;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_12800_sf";
  static constexpr const char* kModelName = "tovlex_pclass_12800";
  static constexpr uint32_T kChecksum[4] = {0xDDD52D81u, 0xAAD21D17u, 0x33DB4CADu, 0x44DC7C3Bu};
  using Block = tovlex::pclass::Block<tovlex_pclass_12800_sf>;
};

}  // namespace mexa64
