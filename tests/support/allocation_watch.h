#pragma once
// The most heap memory in use at once while a watch lives, above what was in use when it began,
// seen through the address sanitizer's allocation hooks: how a test holds a reader to its memory
// budget whatever sizes a file announces. A build without the sanitizer cannot watch:
// available() is false there, and the tests skip the check.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define CHARVIEW_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHARVIEW_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef CHARVIEW_ALLOCATION_HOOKS
// The sanitizer runtime's allocator interface (both compilers' runtimes have it; only one
// compiler ships its header).
using SanitizerAllocationHook = void (*)(const volatile void* block, size_t size);
using SanitizerFreeHook = void (*)(const volatile void* block);
extern "C" int __sanitizer_install_malloc_and_free_hooks(SanitizerAllocationHook,
                                                         SanitizerFreeHook);
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testing_support {

#ifdef CHARVIEW_ALLOCATION_HOOKS
inline constexpr bool kHooks = true;
#else
inline constexpr bool kHooks = false;
#endif

// Heap bytes in use now, where the sanitizer counts them (0 elsewhere).
inline size_t bytesInUse() {
#ifdef CHARVIEW_ALLOCATION_HOOKS
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

class AllocationWatch {
public:
    AllocationWatch() {
        install();
        peak_.store(0);
        start_.store(inUse());
        watching_.store(true);
    }
    ~AllocationWatch() { watching_.store(false); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static constexpr bool available() { return kHooks; }
    // The most bytes in use at once since the watch began, above those in use at its start.
    size_t peak() const { return peak_.load(); }

private:
    static size_t inUse() {
#ifdef CHARVIEW_ALLOCATION_HOOKS
        return __sanitizer_get_current_allocated_bytes();
#else
        return 0;
#endif
    }
    // Called on every allocation of the process: no allocation, no lock. The new block is added
    // to the total in use, which may already hold it: the peak errs high, never low.
    static void onAllocation(const volatile void*, size_t size) {
        if (!watching_.load(std::memory_order_relaxed)) return;
        const size_t now = inUse() + size;
        const size_t start = start_.load(std::memory_order_relaxed);
        const size_t above = now > start ? now - start : 0;
        size_t seen = peak_.load(std::memory_order_relaxed);
        while (above > seen && !peak_.compare_exchange_weak(seen, above)) {
        }
    }
    static void onFree(const volatile void*) {}
    static void install() {
#ifdef CHARVIEW_ALLOCATION_HOOKS
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
        (void)installed;
#endif
    }

    static inline std::atomic<size_t> peak_{0};
    static inline std::atomic<size_t> start_{0};
    static inline std::atomic<bool> watching_{false};
};

}  // namespace testing_support
