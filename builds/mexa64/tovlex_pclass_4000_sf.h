// Build definition: P-class block at 4000 samples per second, 64-bit Linux.
#pragma once

#include "p_class/pclass_block.h"

namespace mexa64 {

struct tovlex_pclass_4000_sf {
  static constexpr int kFsamp = 4000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_4000_sf";
  static constexpr const char* kModelName = "tovlex_pclass_4000";
  static constexpr uint32_T kChecksum[4] = {0xABBE5C14u, 0xDCB96C82u, 0x45B03D38u, 0x32B70DAEu};
  using Block = tovlex::pclass::Block<tovlex_pclass_4000_sf>;
};

}  // namespace mexa64
