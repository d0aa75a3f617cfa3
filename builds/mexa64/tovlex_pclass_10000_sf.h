// Build definition: P-class block at 10000 samples per second, 64-bit Linux.
#pragma once

#include "p_class/pclass_block.h"

namespace mexa64 {

struct tovlex_pclass_10000_sf {
  static constexpr int kFsamp = 10000;
  static constexpr tovlex::Platform kPlatform = tovlex::Platform::k64Bit;
  static constexpr const char* kSFunctionName = "tovlex_pclass_10000_sf";
  static constexpr const char* kModelName = "tovlex_pclass_10000";
  static constexpr uint32_T kChecksum[4] = {0x20C61EB2u, 0x57C12E24u, 0xCEC87F9Eu, 0xB9CF4F08u};
  using Block = tovlex::pclass::Block<tovlex_pclass_10000_sf>;
};

}  // namespace mexa64
