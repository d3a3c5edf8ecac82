#pragma once
// xmlArena: the block of memory a load builds its nodes and attributes in.
//
// Nodes live as long as anything refers to them, possibly longer than their document, so the
// arena counts the objects made in it and goes with the last of them. An object's memory comes
// back only with the whole arena. Each load makes its own arena and is the only one to
// allocate from it; objects made later by editing use the ordinary heap. The names and values
// of the objects made here are views of text the arena keeps: the loaded data, decoded in place,
// and the few texts that could not be decoded in place.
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

    // Pieces are whole multiples of 16 bytes, so the cursor stays aligned for any object. A
    // piece never straddles two blocks.
    void* allocate(size_t bytes) {
        bytes = (bytes + (kAlignment - 1)) & ~(kAlignment - 1);
        if (bytes > left_) nextBlock();
        std::byte* at = cursor_;
        cursor_ += bytes;
        left_ -= bytes;
        ++made_;
        return at;
    }

    // Room for text that lives as long as the arena (bytes of no object: not counted).
    char* allocateText(size_t bytes) {
        if (bytes > kBlockSize / 4) return holdText(bytes);
        char* text = reinterpret_cast<char*>(allocate(bytes));
        --made_;
        return text;
    }

    // A chunk of its own for size bytes of text, such as a copy of the loaded data.
    char* holdText(size_t size) {
        texts_.push_back(std::unique_ptr<char[]>(new char[size ? size : 1]));
        return texts_.back().get();
    }

    // The arena a piece came from: the one named at the start of its block.
    static xmlArena* of(const void* piece) {
        const auto block = reinterpret_cast<uintptr_t>(piece) & ~(uintptr_t{kBlockSize} - 1);
        return *reinterpret_cast<xmlArena* const*>(block);
    }

    // The arena the current load of this thread builds in: the allocator below keeps no state
    // of its own, so that it takes no room in the objects' blocks.
    static xmlArena*& current() {
        static thread_local xmlArena* arena = nullptr;
        return arena;
    }

    // Memory comes in chunks of whole blocks, each block aligned to its size and starting with
    // the arena's address.
    static constexpr size_t kBlockSize = 16 * 1024;
    static constexpr size_t kBlockHeader = 16;
    static constexpr size_t kAlignment = 16;

    // One object made here is gone; the last takes the arena with it.
    void release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    static constexpr size_t kBias = size_t{1} << 40;

    xmlArena() = default;

    void nextBlock() {
        if (blocksLeft_ == 0) {
            // Chunks grow from one block to 64 (1 MiB); the extra block leaves room to align.
            chunkBlocks_ = chunkBlocks_ == 0 ? 1 : chunkBlocks_ < 64 ? chunkBlocks_ * 2 : 64;
            chunks_.push_back(
                std::unique_ptr<std::byte[]>(new std::byte[(chunkBlocks_ + 1) * kBlockSize]));
            const auto raw = reinterpret_cast<uintptr_t>(chunks_.back().get());
            nextBlock_ =
                reinterpret_cast<std::byte*>((raw + kBlockSize - 1) & ~(uintptr_t{kBlockSize} - 1));
            blocksLeft_ = chunkBlocks_;
        }
        *reinterpret_cast<xmlArena**>(nextBlock_) = this;
        cursor_ = nextBlock_ + kBlockHeader;
        left_ = kBlockSize - kBlockHeader;
        nextBlock_ += kBlockSize;
        --blocksLeft_;
    }

    std::atomic<size_t> refs_{1 + kBias};
    size_t made_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<std::unique_ptr<char[]>> texts_;
    std::byte* cursor_ = nullptr;
    size_t left_ = 0;
    std::byte* nextBlock_ = nullptr;
    size_t blocksLeft_ = 0;
    size_t chunkBlocks_ = 0;
};

// The allocator that std::allocate_shared uses to place an object and its count in the
// current arena (xmlArena::current()). It has no state, so the count takes no room for it; a
// piece goes back to the arena its block names.
template <typename T>
struct xmlArenaAllocator {
    using value_type = T;

    xmlArenaAllocator() = default;
    template <typename U>
    xmlArenaAllocator(const xmlArenaAllocator<U>&) {}

    static_assert(alignof(T) <= xmlArena::kAlignment);
    static_assert(sizeof(T) <= xmlArena::kBlockSize - xmlArena::kBlockHeader);
    T* allocate(size_t n) { return static_cast<T*>(xmlArena::current()->allocate(n * sizeof(T))); }
    void deallocate(T* piece, size_t) { xmlArena::of(piece)->release(); }

    template <typename U>
    bool operator==(const xmlArenaAllocator<U>&) const {
        return true;
    }
};
