// Build definition: M-class block at 10000 samples per second, 32-bit Windows.
#pragma once

#include "m_class/mclass_block.h"

namespace mexw32 {

struct tovlex_mclass_10000_sf {
  static constexpr int kFsamp = 10000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k32Bit;
  static constexpr const char* kSFunctionName = "tovlex_mclass_10000_sf";
  static constexpr const char* kModelName = "tovlex_mclass_10000";
  static constexpr uint32_T kChecksum[4] = {0xCD99A4B7u, 0xBA9E9421u, 0x2397C59Bu, 0x5490F50Du};
  using Block = tovlex::mclass::Block<tovlex_mclass_10000_sf>;
};

}  // namespace mexw32
