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
// To know when that step is safe, and when to leave the arena, it counts:
//   - handles: pointers handed out to its objects (and the load, while it runs);
//   - exports: its objects linked below a node that is not its own;
//   - imports: objects not its own linked below its nodes;
//   - heapTexts: strings of its objects that own heap text (assigned after the load);
//   - liveBytes: the bytes of its live objects and of the text they show.
// With no handle and no export nothing can reach any of its objects: with no import and no heap
// text either, they own nothing elsewhere, and the memory goes at once. When fewer than a quarter
// of the arena's bytes are live, the live objects that no pointer is handed out to move to
// objects of their own on the heap; the held ones keep their place and take their text with
// them, and the arena keeps only the chunks (64 KiB at most) that hold one of them. So what a
// load leaves behind after edits never costs more than a small multiple of what is still alive,
// plus a chunk for each object held by a pointer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

class xmlArena {
public:
    xmlArena(const xmlArena&) = delete;
    xmlArena& operator=(const xmlArena&) = delete;

    // A new arena for a load, held by the load until finishLoad.
    static xmlArena* start() { return new xmlArena(); }

    // The objects of a block and the block itself.
    enum class Kind : uint8_t { kNode, kAttribute, kText };

    // Memory for a new node or attribute (only while loading: the load's end counts them).
    void* allocateObject(Kind kind, size_t bytes) {
        return allocate(kind == Kind::kNode ? nodes_ : attributes_, bytes);
    }
    // Bytes handed out for objects of that kind.
    size_t objectBytes(Kind kind) const {
        size_t bytes = 0;
        forEachBlock(kind, [&](std::byte* begin, std::byte* end) { bytes += end - begin; });
        return bytes;
    }

    // Room for text that lives as long as the arena (only while loading).
    char* allocateText(size_t bytes) {
        if (bytes > kBlockSize / 4) return holdText(bytes);
        return static_cast<char*>(allocate(text_, bytes));
    }
    // A chunk of its own for size bytes of text, such as the copy of the loaded data.
    char* holdText(size_t size) {
        texts_.push_back(std::unique_ptr<char[]>(new char[size ? size : 1]));
        heldTextBytes_ += size ? size : 1;
        return texts_.back().get();
    }

    // The arena an object made in an arena came from: the one named at the start of its block.
    static xmlArena* of(const void* piece) {
        const auto block = reinterpret_cast<uintptr_t>(piece) & ~(uintptr_t{kBlockSize} - 1);
        return reinterpret_cast<const BlockHeader*>(block)->arena;
    }

    bool loading() const { return loading_; }
    // Bytes the arena holds.
    size_t footprint() const { return chunkBytes_ + heldTextBytes_; }

    // Calls each(object) for every object of that kind made here, live or not, in order.
    template <typename T, typename Each>
    void forEach(Kind kind, Each&& each) const {
        forEachBlock(kind, [&](std::byte* begin, std::byte* end) {
            for (std::byte* at = begin; at < end; at += sizeof(T)) each(reinterpret_cast<T*>(at));
        });
    }

    size_t handles = 1;  // the load's, until it ends
    size_t exports = 0;
    size_t imports = 0;
    size_t heapTexts = 0;
    size_t liveBytes = 0;

    // For the settling of an operation's releases (xml/node.cpp): marked while listed.
    bool listed = false;
    // After a compaction that left held objects in place, the next waits until the live bytes
    // fall below this, or no pointer into the arena is left.
    size_t compactBelow = SIZE_MAX;

    // Memory comes in chunks of whole blocks, each block aligned to its size and starting with
    // the arena's address.
    static constexpr size_t kBlockSize = 16 * 1024;
    static constexpr size_t kBlockHeader = 16;
    static constexpr size_t kAlignment = 8;

    // The load is over: the arena makes nothing more (xmlEndLoad in xml/node.h also gives back
    // the load's hold).
    void finishLoad() {
        loading_ = false;
        for (Region* region : {&nodes_, &attributes_, &text_}) {
            if (region->block)
                reinterpret_cast<BlockHeader*>(region->block)->used =
                    static_cast<uint32_t>(region->cursor - region->block);
            *region = Region{region->kind};
        }
    }
    // Gives back the copy of the loaded data and every chunk none of whose blocks holds(kind,
    // begin, end) a live object (the objects of text blocks are never live).
    template <typename Holds>
    void keepOnly(Holds&& holds) {
        texts_.clear();
        heldTextBytes_ = 0;
        std::erase_if(chunks_, [&](const Chunk& chunk) {
            for (size_t b = 0; b < chunk.blocks; ++b) {
                std::byte* block = chunk.memory.get() + b * kBlockSize;
                const auto* header = reinterpret_cast<const BlockHeader*>(block);
                if (header->kind != Kind::kText &&
                    holds(header->kind, block + kBlockHeader, block + header->used))
                    return false;
            }
            chunkBytes_ -= chunk.allocated * kBlockSize;
            return true;
        });
    }
    // Frees everything at once; nothing made here is visited.
    void destroy() { delete this; }

private:
    xmlArena() = default;
    ~xmlArena() = default;

    // Calls each(begin, end) with the objects' part of every block of that kind.
    template <typename Each>
    void forEachBlock(Kind kind, Each&& each) const {
        const Region& region = kind == Kind::kNode ? nodes_ : attributes_;
        for (const Chunk& chunk : chunks_) {
            for (size_t b = 0; b < chunk.blocks; ++b) {
                std::byte* block = chunk.memory.get() + b * kBlockSize;
                const auto* header = reinterpret_cast<const BlockHeader*>(block);
                if (header->kind != kind) continue;
                each(block + kBlockHeader,
                     block == region.block ? region.cursor : block + header->used);
            }
        }
    }

    struct BlockHeader {
        xmlArena* arena;
        uint32_t used;  // bytes of the block in use, once the region moved on from it
        Kind kind;
    };
    static_assert(sizeof(BlockHeader) <= kBlockHeader);

    // Where objects of one kind are made: the block being filled.
    struct Region {
        Kind kind;
        std::byte* block = nullptr;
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
        if (region.block)
            reinterpret_cast<BlockHeader*>(region.block)->used =
                static_cast<uint32_t>(region.cursor - region.block);
        if (blocksLeft_ == 0) {
            // Chunks aligned to the block size grow from one block to 4 (64 KiB), so little
            // is left unused at the end.
            chunkBlocks_ = chunkBlocks_ == 0 ? 1 : chunkBlocks_ < 4 ? chunkBlocks_ * 2 : 4;
            chunks_.push_back(Chunk{ChunkMemory(static_cast<std::byte*>(::operator new (
                                        chunkBlocks_* kBlockSize, std::align_val_t{kBlockSize}))),
                                    0, chunkBlocks_});
            chunkBytes_ += chunkBlocks_ * kBlockSize;
            nextBlock_ = chunks_.back().memory.get();
            blocksLeft_ = chunkBlocks_;
        }
        ++chunks_.back().blocks;
        auto* header = reinterpret_cast<BlockHeader*>(nextBlock_);
        header->arena = this;
        header->used = kBlockHeader;
        header->kind = region.kind;
        region.block = nextBlock_;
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
    struct Chunk {
        ChunkMemory memory;
        size_t blocks;     // blocks handed out so far
        size_t allocated;  // blocks it has room for
    };

    bool loading_ = true;
    Region nodes_{Kind::kNode};
    Region attributes_{Kind::kAttribute};
    Region text_{Kind::kText};
    std::vector<Chunk> chunks_;
    std::vector<std::unique_ptr<char[]>> texts_;
    size_t chunkBytes_ = 0;
    size_t heldTextBytes_ = 0;
    std::byte* nextBlock_ = nullptr;
    size_t blocksLeft_ = 0;
    size_t chunkBlocks_ = 0;
};
