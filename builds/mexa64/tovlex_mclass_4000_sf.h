// Build definition: M-class block at 4000 samples per second, 64-bit Linux.
#pragma once

#include "m_class/mclass_block.h"

namespace mexa64 {

struct tovlex_mclass_4000_sf {
  static constexpr int kFsamp = 4000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_4000_sf";
  static constexpr const char* kModelName = "tovlex_mclass_4000";
  static constexpr uint32_T kChecksum[4] = {0x44D320D3u, 0x33D41045u, 0xAADD41FFu, 0xDDDA7169u};
  using Block = tovlex::mclass::Block<tovlex_mclass_4000_sf>;
};

}  // namespace mexa64
