// Build definition: M-class block at 12800 samples per second, 64-bit Linux.
#pragma once

#include "m_class/mclass_block.h"

namespace mexa64 {

struct tovlex_mclass_12800_sf {
  static constexpr int kFsamp = 12800;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_12800_sf";
  static constexpr const char* kModelName = "tovlex_mclass_12800";
  static constexpr uint32_T kChecksum[4] = {0xD83A17EEu, 0xAF3D2778u, 0x363476C2u, 0x41334654u};
  using Block = tovlex::mclass::Block<tovlex_mclass_12800_sf>;
};

}  // namespace mexa64
