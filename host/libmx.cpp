// libmx: the host's matrix arrays and the runtime memory the blocks use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/mex.h"

namespace {

int fail_countdown = 0;  // 0: disarmed; n: the n-th allocation from now fails
// Counts mxMalloc memory only; arrays from create() are not included.
long live_allocations = 0;

mxArray* create(std::size_t m, std::size_t n, mxClassID id) {
  constexpr std::size_t kElementSize = 8;
  // The trailing () zeroes the elements.
  return new mxArray{id, m, n, new std::byte[m * n * kElementSize]()};
}

}  // namespace

extern "C" {

mxArray* mxCreateDoubleMatrix(std::size_t m, std::size_t n, mxComplexity) {
  return create(m, n, mxDOUBLE_CLASS);
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = create(1, 1, mxDOUBLE_CLASS);
  *mxGetPr(a) = value;
  return a;
}

mxArray* mxCreateNumericMatrix(std::size_t m, std::size_t n, mxClassID id, mxComplexity) {
  return create(m, n, id);
}

void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  // The cast restores the type used by new[]; deleting through void* is undefined.
  delete[] static_cast<std::byte*>(a->data);
  delete a;
}

void* mxMalloc(std::size_t n) {
  // Armed with 2, the first call leaves 1 and allocates; the second reaches 0 and fails, which
  // also disarms it.
  if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
  // malloc(0) may return null, which a caller would take for a failure.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) ++live_allocations;
  return p;
}

void mxFree(void* p) {
  // Returning early keeps a null pointer from lowering the count.
  if (p == nullptr) return;
  std::free(p);
  --live_allocations;
}

void mxFailAllocation(int nth) { fail_countdown = nth > 0 ? nth : 0; }

long mxLiveAllocations(void) { return live_allocations; }

}  // extern "C"
