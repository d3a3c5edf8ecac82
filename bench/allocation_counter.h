#pragma once
// Counts every heap allocation of a benchmark program, so a benchmark can report the allocations
// (and the bytes asked for) of a steady frame or of one parse: it takes the count before and after
// the work it measures. The header replaces the global allocation functions, so it is included
// by exactly one source file of a program (each benchmark program is one file).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

struct Allocations {
    long long count = 0;
    long long bytes = 0;
};

inline std::atomic<long long> g_allocationCount{0};
inline std::atomic<long long> g_allocatedBytes{0};

// Allocations since the program started.
inline Allocations allocationsSoFar() {
    return {g_allocationCount.load(std::memory_order_relaxed),
            g_allocatedBytes.load(std::memory_order_relaxed)};
}

// Allocations made while work() runs.
template <typename Work>
Allocations allocationsOf(Work&& work) {
    const Allocations before = allocationsSoFar();
    work();
    const Allocations after = allocationsSoFar();
    return {after.count - before.count, after.bytes - before.bytes};
}

// malloc that counts; also handed to peer libraries that take allocation functions.
inline void* countedAlloc(std::size_t size) {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

inline void* countedAlignedAlloc(std::size_t size, std::align_val_t alignment) {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a non-zero multiple of the alignment.
    const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace bench

// The replacements pair malloc with free, which GCC's check that new and delete match cannot
// see: the check stays off for the rest of the program's file, where inlined calls would trip it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The nothrow forms are left to the library: they call these.
void* operator new(std::size_t size) {
    return bench::countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return bench::countedAlloc(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return bench::countedAlignedAlloc(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return bench::countedAlignedAlloc(size, alignment);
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
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
