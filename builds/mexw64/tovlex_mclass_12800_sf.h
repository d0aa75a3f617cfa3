// Build definition: M-class block at 12800 samples per second, 64-bit Windows.
#pragma once

#include "m_class/mclass_block.h"

namespace mexw64 {

struct tovlex_mclass_12800_sf {
  static constexpr int kFsamp = 12800;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_12800_sf";
  static constexpr const char* kModelName = "tovlex_mclass_12800";
  static constexpr uint32_T kChecksum[4] = {0xB6E3C1D3u, 0xC1E4F145u, 0x58EDA0FFu, 0x2FEA9069u};
  using Block = tovlex::mclass::Block<tovlex_mclass_12800_sf>;
};

}  // namespace mexw64
