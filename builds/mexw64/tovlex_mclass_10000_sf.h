// Build definition: M-class block at 10000 samples per second, 64-bit Windows.
#pragma once

#include "m_class/mclass_block.h"

namespace mexw64 {

struct tovlex_mclass_10000_sf {
  static constexpr int kFsamp = 10000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_10000_sf";
  static constexpr const char* kModelName = "tovlex_mclass_10000";
  static constexpr uint32_T kChecksum[4] = {0xFECA2837u, 0x89CD18A1u, 0x10C4491Bu, 0x67C3798Du};
  using Block = tovlex::mclass::Block<tovlex_mclass_10000_sf>;
};

}  // namespace mexw64
