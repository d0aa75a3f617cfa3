// Replaces every allocation function of the C library (malloc, calloc,
// realloc, reallocarray, aligned_alloc, posix_memalign, memalign, valloc,
// pvalloc) and every form of operator new (plain, array, nothrow, aligned),
// so that whatever way the process allocates, each allocation is counted
// once: the C functions count and pass the request on to the C library's own
// allocator, operator new allocates through them. free, and so operator
// delete, stay the C library's. Not for the sanitizer builds, whose runtime
// owns the allocator.
#include "tests/allocation_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The C library's allocator itself, beneath the public names replaced here.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

std::atomic<long> g_allocations{0};
std::atomic<long> g_bytes{0};

void count(std::size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(static_cast<long>(bytes), std::memory_order_relaxed);
}

bool valid_alignment(std::size_t alignment) {
  return alignment % sizeof(void*) == 0 && (alignment & (alignment - 1)) == 0 && alignment != 0;
}

void* new_or_throw(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* aligned(std::size_t size, std::align_val_t alignment) {
  const auto a = static_cast<std::size_t>(alignment);
  return aligned_alloc(a < sizeof(void*) ? sizeof(void*) : a, size);
}

}  // namespace

namespace tovlex::test {

long allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
long allocated_bytes() { return g_bytes.load(std::memory_order_relaxed); }

}  // namespace tovlex::test

extern "C" {

void* malloc(std::size_t size) {
  count(size);
  return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
  count(n * size);
  return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) {
  count(size);
  return __libc_realloc(p, size);
}

void* reallocarray(void* p, std::size_t n, std::size_t size) {
  std::size_t bytes;
  if (__builtin_mul_overflow(n, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** to, std::size_t alignment, std::size_t size) {
  if (!valid_alignment(alignment)) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *to = p;
  return 0;
}

void* valloc(std::size_t size) {
  count(size);
  return __libc_valloc(size);
}

void* pvalloc(std::size_t size) {
  count(size);
  return __libc_pvalloc(size);
}

}  // extern "C"

void* operator new(std::size_t size) { return new_or_throw(malloc(size == 0 ? 1 : size)); }
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return new_or_throw(aligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
