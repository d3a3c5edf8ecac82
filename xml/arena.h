#pragma once
// xmlArena: the memory one load lays its nodes, attributes and text out in.
//
// Who owns whom does not depend on arenas: a parent owns its children and attributes, a document
// its root, and every pointer handed out the object it points to; an object goes when the last
// of these lets go of it (xml/node.h). An arena only decides where a loaded object's memory comes
// from: a load makes its nodes and attributes side by side in large blocks, and its names and
// values are views of one copy of the data it read, so a load allocates little and a tree that
// goes whole gives its memory back in one step, without visiting its objects.
//
// Nothing in an arena ever moves, and nothing of it is given back while any of its objects
// lives: an object that dies leaves its place empty, and the arena goes whole when nothing can
// reach any of its objects. So a load never holds more than it took, and it holds all of that
// until its last object goes.
//
// To know when that is, it counts:
//   - handles: pointers handed out to its objects (and the load, while it runs);
//   - exports: its objects linked below a node that is not its own;
//   - holds: operations under way that let go of its objects (xmlRelease in xml/node.cpp);
//   - imports: objects not its own linked below its nodes;
//   - heapTexts: strings of its objects that own heap text (assigned after the load).
// With no handle, export or hold nothing can reach any of its objects. With no handle, no import
// and no heap text, a subtree of its objects that loses its last hold owns nothing but the
// arena's memory, so it is left whole for the arena to free.
//
// Objects of one load can end up in two documents (a node moved from one to the other), each
// used on a thread of its own: the counters are atomic. Handles, exports and holds share one
// word, so that exactly one operation sees the arena's last reach go and frees it. A load
// touches them only for the elements it links below the document's own root node: the rest of
// what it makes lies inside the arena.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

class xmlArena {
public:
    xmlArena(const xmlArena&) = delete;
    xmlArena& operator=(const xmlArena&) = delete;

    // A new arena for a load, held by the load (as a handle) until the load ends.
    static xmlArena* start() { return new xmlArena(); }

    // Memory for a new node or attribute (only while loading).
    void* allocateObject(size_t bytes) { return allocate(objects_, bytes); }

    // Room for text that lives as long as the arena (only while loading).
    char* allocateText(size_t bytes) {
        if (bytes > kBlockSize / 4) return holdText(bytes);
        return static_cast<char*>(allocate(text_, bytes));
    }
    // A chunk of its own for size bytes of text, such as the copy of the loaded data.
    char* holdText(size_t size) {
        texts_.push_back(std::unique_ptr<char[]>(new char[size ? size : 1]));
        return texts_.back().get();
    }

    // The arena an object made in an arena came from: the one named at the start of its block.
    static xmlArena* of(const void* piece) {
        const auto block = reinterpret_cast<uintptr_t>(piece) & ~(uintptr_t{kBlockSize} - 1);
        return reinterpret_cast<const BlockHeader*>(block)->arena;
    }

    bool loading() const { return loading_.load(std::memory_order_relaxed); }
    // The load is over: the arena makes nothing more (xmlEndLoad in xml/node.h also gives back
    // the load's handle).
    void finishLoad() { loading_.store(false, std::memory_order_relaxed); }

    // ---- Counters ------------------------------------------------------------------------
    // Handles count 1 in the shared word, exports and holds kReach each.
    static constexpr uint64_t kHandle = 1;
    static constexpr uint64_t kReach = uint64_t{1} << 32;

    void retainHandle() {
        const uint64_t before = reach_.fetch_add(kHandle, std::memory_order_relaxed);
        if ((before & (kReach - 1)) == kReach - 1) {
            reach_.fetch_sub(kHandle, std::memory_order_relaxed);
            throw std::length_error("xmlArena: too many pointers");
        }
    }
    // Given back by one that goes on reaching the arena otherwise, so never the last.
    void releaseHandle() { reach_.fetch_sub(kHandle, std::memory_order_release); }
    void addExport() { reach_.fetch_add(kReach, std::memory_order_relaxed); }
    // Only by an operation that holds the arena, so never the last.
    void removeExport() { reach_.fetch_sub(kReach, std::memory_order_release); }
    void hold() { reach_.fetch_add(kReach, std::memory_order_relaxed); }
    // True when this was the last reach: the caller then frees the arena.
    bool letGo(uint64_t what) {
        if (reach_.fetch_sub(what, std::memory_order_acq_rel) != what) return false;
        return true;
    }
    // True when an operation's hold is all that reaches the arena: nothing else can reach its
    // objects, nor come to reach them, until that hold goes.
    bool onlyHeld() const { return reach_.load(std::memory_order_acquire) == kReach; }
    bool handedOut() const { return (reach_.load(std::memory_order_relaxed) & (kReach - 1)) != 0; }

    std::atomic<size_t> imports{0};
    std::atomic<size_t> heapTexts{0};

    // Frees everything at once; nothing made here is visited.
    void destroy() { delete this; }

    // Memory comes in chunks of whole blocks, each block aligned to its size and starting with
    // the arena's address.
    static constexpr size_t kBlockSize = 16 * 1024;
    static constexpr size_t kBlockHeader = 16;
    static constexpr size_t kAlignment = 8;

private:
    xmlArena() = default;
    ~xmlArena() = default;

    struct BlockHeader {
        xmlArena* arena;
    };
    static_assert(sizeof(BlockHeader) <= kBlockHeader);

    // Where objects or text are made: the block being filled.
    struct Region {
        std::byte* cursor = nullptr;
        size_t left = 0;
    };

    // Pieces are whole multiples of 8 bytes, so the cursor stays aligned for any of the objects;
    // a piece never straddles two blocks.
    void* allocate(Region& region, size_t bytes) {
        bytes = (bytes + (kAlignment - 1)) & ~(kAlignment - 1);
        if (bytes > region.left) nextBlock(region);
        std::byte* at = region.cursor;
        region.cursor += bytes;
        region.left -= bytes;
        return at;
    }

    void nextBlock(Region& region) {
        if (blocksLeft_ == 0) {
            // Chunks aligned to the block size grow from one block to 4 (64 KiB), so little
            // is left unused at the end.
            chunkBlocks_ = chunkBlocks_ == 0 ? 1 : chunkBlocks_ < 4 ? chunkBlocks_ * 2 : 4;
            chunks_.push_back(ChunkMemory(static_cast<std::byte*>(
                ::operator new (chunkBlocks_* kBlockSize, std::align_val_t{kBlockSize}))));
            nextBlock_ = chunks_.back().get();
            blocksLeft_ = chunkBlocks_;
        }
        reinterpret_cast<BlockHeader*>(nextBlock_)->arena = this;
        region.cursor = nextBlock_ + kBlockHeader;
        region.left = kBlockSize - kBlockHeader;
        nextBlock_ += kBlockSize;
        --blocksLeft_;
    }

    struct FreeChunk {
        void operator()(std::byte* chunk) const {
            ::operator delete (chunk, std::align_val_t{kBlockSize});
        }
    };
    using ChunkMemory = std::unique_ptr<std::byte, FreeChunk>;

    // The load's handle until it ends.
    std::atomic<uint64_t> reach_{kHandle};
    std::atomic<bool> loading_{true};
    Region objects_;
    Region text_;
    std::vector<ChunkMemory> chunks_;
    std::vector<std::unique_ptr<char[]>> texts_;
    std::byte* nextBlock_ = nullptr;
    size_t blocksLeft_ = 0;
    size_t chunkBlocks_ = 0;
};
