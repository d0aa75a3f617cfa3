// Build definition: M-class block at 10000 samples per second, 64-bit Linux.
#pragma once

#include "m_class/mclass_block.h"

namespace mexa64 {

struct tovlex_mclass_10000_sf {
  static constexpr int kFsamp = 10000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_10000_sf";
  static constexpr const char* kModelName = "tovlex_mclass_10000";
  static constexpr uint32_T kChecksum[4] = {0x252924DDu, 0x522E144Bu, 0xCB2745F1u, 0xBC207567u};
  using Block = tovlex::mclass::Block<tovlex_mclass_10000_sf>;
};

}  // namespace mexa64
