// Replaces the global allocation functions of the test program to count them, so a test can show
// that a calculation makes no allocations. Kept apart so no call site inlines the replacements.
#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

namespace kavra::test {
long AllocationCount() {
    return gAllocations.load();
}
}  // namespace kavra::test

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
