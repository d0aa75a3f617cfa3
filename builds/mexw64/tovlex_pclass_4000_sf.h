// Build definition: P-class block at 4000 samples per second, 64-bit Windows.
#pragma once

#include "p_class/pclass_block.h"

namespace mexw64 {

struct tovlex_pclass_4000_sf {
  static constexpr int kFsamp = 4000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_4000_sf";
  static constexpr const char* kModelName = "tovlex_pclass_4000";
  static constexpr uint32_T kChecksum[4] = {0x2E9E47CBu, 0x5999775Du, 0xC09026E7u, 0xB7971671u};
  using Block = tovlex::pclass::Block<tovlex_pclass_4000_sf>;
};

}  // namespace mexw64
