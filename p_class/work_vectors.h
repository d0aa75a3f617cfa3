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

// This step's positions in the rings of one length for a delay L: where
// they are written, where the delayed reads are, and the write index after
// the step.
struct RingTaps {
  std::ptrdiff_t write;
  std::ptrdiff_t oldest;  // L steps behind
  std::ptrdiff_t newer;   // L - 1 steps behind
  std::int32_t next;
};

// The positions for write index i and delay L, in 64 bits.
template <std::int32_t Length>
RingTaps ring_taps(std::int32_t index, std::int32_t delay) {
  RingTaps t;
  t.write = index;
  t.oldest = t.write - delay;
  if (t.oldest < 0) t.oldest += Length;
  t.newer = t.oldest == Length - 1 ? 0 : t.oldest + 1;
  const std::ptrdiff_t next = t.write + 1;
  t.next = static_cast<std::int32_t>(next > Length - 1 ? 0 : next);
  return t;
}

// Write-first delay line over one Ring_Buffer of Length doubles, with its
// write index; the length is the one the vector is registered with. Every
// ring of a length is cleared with the others and advances once per step,
// so their write indices are always equal: a step reads one of them, forms
// the taps once per delay, and each ring stores the advanced index in its
// own vector.
template <std::int32_t Length>
class Ring {
 public:
  Ring() = default;
  Ring(double* data, std::int32_t* index) : data_(data), index_(index) {}

  static constexpr std::int32_t length() { return Length; }
  double* data() const { return data_; }
  std::int32_t& index() const { return *index_; }

  // Writes v and returns the element written L steps ago; advances the
  // write index.
  double write_read(double v, const RingTaps& t) const {
    data_[t.write] = v;
    *index_ = t.next;
    return data_[t.oldest];
  }

  // The same, and `newer` receives the element written L - 1 steps ago.
  double write_read(double v, const RingTaps& t, double& newer) const {
    data_[t.write] = v;
    *index_ = t.next;
    newer = data_[t.newer];
    return data_[t.oldest];
  }

  // Every element and the write index to 0.
  void clear() const {
    for (std::int32_t i = 0; i < Length; ++i) data_[i] = 0.0;
    *index_ = 0;
  }

 private:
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
