// Build definition: M-class block at 4000 samples per second, 64-bit Windows.
#pragma once

#include "m_class/mclass_block.h"

namespace mexw64 {

struct tovlex_mclass_4000_sf {
  static constexpr int kFsamp = 4000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_4000_sf";
  static constexpr const char* kModelName = "tovlex_mclass_4000";
  static constexpr uint32_T kChecksum[4] = {0xB47AC9E6u, 0xC37DF970u, 0x5A74A8CAu, 0x2D73985Cu};
  using Block = tovlex::mclass::Block<tovlex_mclass_4000_sf>;
};

}  // namespace mexw64
