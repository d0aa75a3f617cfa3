// Where the tests and the benchmarks find the blocks the build made: a
// block's name in a folder, with this platform's suffix.
#pragma once

#include <string>
#include <string_view>

#include "host/os.h"

namespace tovlex::test {

// The block `name` in the folder `dir`.
inline std::string block_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  path += '/';
  path += name;
  path += os::kDeliverableSuffix;
  return path;
}

inline std::string deliverable_path(std::string_view name) {
  return block_path(TOVLEX_DELIVERABLE_DIR, name);
}

}  // namespace tovlex::test
