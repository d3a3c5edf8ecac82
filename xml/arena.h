#pragma once
// xmlArena: the block of memory a load builds its nodes and attributes in.
//
// Nodes live as long as anything refers to them, possibly longer than their document, so the
// arena counts the objects made in it and goes with the last of them. An object's memory comes
// back only with the whole arena. Each load makes its own arena and is the only one to
// allocate from it; objects made later by editing use the ordinary heap.
//
// Counting is cheap while the load runs: allocations are tallied in a plain counter and added
// to the shared count once, when the load ends. The shared count starts with a large bias, so
// that an object released during the load cannot take it to zero early.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class xmlArena {
public:
    xmlArena(const xmlArena&) = delete;
    xmlArena& operator=(const xmlArena&) = delete;

    // A new arena held by its loader until finish().
    static xmlArena* start() { return new xmlArena(); }

    // Ends the load: counts what was made, drops the loader's hold.
    void finish() {
        refs_.fetch_add(made_ - kBias, std::memory_order_relaxed);
        release();
    }

    // Blocks are whole multiples of 16 bytes, so the cursor stays aligned for any object.
    void* allocate(size_t bytes) {
        bytes = (bytes + (kAlignment - 1)) & ~(kAlignment - 1);
        if (bytes > left_) newChunk(bytes);
        std::byte* at = cursor_;
        cursor_ += bytes;
        left_ -= bytes;
        ++made_;
        return at;
    }

    static constexpr size_t kAlignment = 16;

    // One object made here is gone; the last takes the arena with it.
    void release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    static constexpr size_t kBias = size_t{1} << 40;

    xmlArena() = default;

    void newChunk(size_t atLeast) {
        chunkSize_ = chunkSize_ < (size_t{1} << 20) ? chunkSize_ * 2 : chunkSize_;
        const size_t size = atLeast > chunkSize_ ? atLeast : chunkSize_;
        chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));
        cursor_ = chunks_.back().get();
        left_ = size;
    }

    std::atomic<size_t> refs_{1 + kBias};
    size_t made_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* cursor_ = nullptr;
    size_t left_ = 0;
    size_t chunkSize_ = 16 * 1024;
};

// The allocator that std::allocate_shared uses to place an object and its count in an arena.
template <typename T>
struct xmlArenaAllocator {
    using value_type = T;

    explicit xmlArenaAllocator(xmlArena* arena) : arena(arena) {}
    template <typename U>
    xmlArenaAllocator(const xmlArenaAllocator<U>& other) : arena(other.arena) {}

    static_assert(alignof(T) <= xmlArena::kAlignment);
    T* allocate(size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T))); }
    void deallocate(T*, size_t) { arena->release(); }

    template <typename U>
    bool operator==(const xmlArenaAllocator<U>& other) const {
        return arena == other.arena;
    }

    xmlArena* arena;
};
