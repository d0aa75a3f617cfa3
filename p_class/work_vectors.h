// Typed views of the host-owned work vectors. A block's maps name its
// vectors by index; a view holds the storage of one stage's vectors, bound
// from the SimStruct once per instance, so that no stage sees the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/simstruc.h"

namespace tovlex {

// A Ring_Buffer and the vector that holds its write index.
struct RingRef {
  int ring;
  int index;
};

// Write-first delay line over one Ring_Buffer of Length doubles, with its
// write index; the length is the one the vector is registered with.
template <std::int32_t Length>
class Ring {
 public:
  Ring() = default;
  Ring(double* data, std::int32_t* index) : data_(data), index_(index) {}

  static constexpr std::int32_t length() { return Length; }
  double* data() const { return data_; }
  std::int32_t& index() const { return *index_; }

  // Writes v and returns the element written `delay` steps ago; advances the
  // write index.
  double write_read(double v, std::int32_t delay) const {
    const std::ptrdiff_t p = write(v, delay);
    return data_[p];
  }

  // The same, and `newer` receives the element written delay - 1 steps ago.
  double write_read(double v, std::int32_t delay, double& newer) const {
    const std::ptrdiff_t p = write(v, delay);
    newer = p == Length - 1 ? data_[0] : data_[p + 1];
    return data_[p];
  }

  // Every element and the write index to 0.
  void clear() const {
    for (std::int32_t i = 0; i < Length; ++i) data_[i] = 0.0;
    *index_ = 0;
  }

 private:
  // Writes v at the index, advances it, and returns the read position, all
  // in 64 bits with the index loaded once.
  std::ptrdiff_t write(double v, std::int32_t delay) const {
    const std::ptrdiff_t i = *index_;
    data_[i] = v;
    std::ptrdiff_t p = i - delay;
    if (p < 0) p += Length;
    const std::ptrdiff_t next = i + 1;
    *index_ = static_cast<std::int32_t>(next > Length - 1 ? 0 : next);
    return p;
  }

  double* data_;
  std::int32_t* index_;
};

// Resolves vector indices to storage; used where views are bound. A ring
// whose vector was registered with another width than its type's is noted,
// and the binding is then not to be used.
class WorkBinder {
 public:
  explicit WorkBinder(SimStruct* S) : S_(S) {}

  double* real(int n) const { return static_cast<double*>(ssGetDWork(S_, n)); }
  std::int32_t* integer(int n) const { return static_cast<std::int32_t*>(ssGetDWork(S_, n)); }
  boolean_T* flag(int n) const { return static_cast<boolean_T*>(ssGetDWork(S_, n)); }
  template <std::int32_t Length>
  Ring<Length> ring(RingRef r) const {
    if (ssGetDWorkWidth(S_, r.ring) != Length) mismatched_ = true;
    return {real(r.ring), integer(r.index)};
  }
  bool widths_match() const { return !mismatched_; }

 private:
  SimStruct* S_;
  mutable bool mismatched_ = false;
};

}  // namespace tovlex
