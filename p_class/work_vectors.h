// Typed views of the host-owned work vectors. A block's stages reach their
// vectors by index through a map; these views turn an index into storage.
#pragma once

#include <cstdint>

#include "host/simstruc.h"

namespace tovlex {

// A Ring_Buffer and the vector that holds its write index.
struct RingRef {
  int ring;
  int index;
};

// Write-first delay line over one Ring_Buffer.
struct RingBuffer {
  double* data;
  std::int32_t* index;
  std::int32_t length;

  // Writes v, returns the element written `delay` steps ago; `newer` (if
  // given) receives the one written delay - 1 steps ago. Advances the index.
  double write_read(double v, std::int32_t delay, double* newer = nullptr) {
    const std::int32_t i = *index;
    data[i] = v;
    std::int32_t p = i - delay;
    if (p < 0) p += length;
    if (newer != nullptr) *newer = p == length - 1 ? data[0] : data[p + 1];
    *index = i + 1 > length - 1 ? 0 : i + 1;
    return data[p];
  }
};

class Work {
 public:
  explicit Work(SimStruct* S) : S_(S) {}

  double& real(int n) const { return *static_cast<double*>(ssGetDWork(S_, n)); }
  std::int32_t& integer(int n) const { return *static_cast<std::int32_t*>(ssGetDWork(S_, n)); }
  boolean_T& flag(int n) const { return *static_cast<boolean_T*>(ssGetDWork(S_, n)); }
  bool is_set(int n) const { return flag(n) != 0; }
  RingBuffer ring(RingRef r, std::int32_t length) const {
    return {static_cast<double*>(ssGetDWork(S_, r.ring)), &integer(r.index), length};
  }

 private:
  SimStruct* S_;
};

}  // namespace tovlex
