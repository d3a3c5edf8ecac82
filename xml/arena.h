#pragma once
// xmlArena: the memory that nodes and attributes are made in, and the text they show.
//
// Every node and attribute lives in an arena: a load makes one for what it reads (with its copy
// of the data, of which the names and values it reads are views), a document one for its root
// and what is added to the root, xmlNode::Create one for its node, and a plain node (made with
// std::make_shared) one for its children and attributes. Memory comes back only with the whole
// arena, in one step, so nothing made in an arena has a count of its own: the arena counts what
// holds it instead:
//   - the shared pointers handed out to its nodes and attributes, all together through one
//     handle (a std::shared_ptr to the arena whose release gives back one hold);
//   - each link that makes one of its nodes the child of a node of another arena, or of a
//     plain node;
//   - the plain node whose children it holds, and the load that fills it, while it runs.
// When the last hold goes, the children of other arenas still linked below its nodes are
// detached, and the memory goes.
//
// An arena is "quiet" while no pointer to any of its objects is handed out and no node of
// another arena hangs below its nodes: nothing can then tell whether a subtree of its nodes is
// emptied one node at a time or dropped whole, so releasing a document skips the walk.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

class xmlNode;

class xmlArena {
public:
    xmlArena(const xmlArena&) = delete;
    xmlArena& operator=(const xmlArena&) = delete;

    // A new arena, held once by its maker.
    static xmlArena* start() { return new xmlArena(); }

    void hold() { holds_.fetch_add(1, std::memory_order_relaxed); }
    // Gives back one hold; the last takes the arena with it.
    void release() {
        if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) die();
    }

    // The handle shared by every pointer handed out to an object made here.
    std::shared_ptr<xmlArena> handle() {
        if (std::shared_ptr<xmlArena> held = handle_.lock()) return held;
        hold();
        std::shared_ptr<xmlArena> held(this, [](xmlArena* arena) { arena->release(); });
        handle_ = held;
        return held;
    }

    bool quiet() const { return handle_.expired() && foreign_.empty(); }

    // A node of another arena linked below one of this arena's nodes, and its unlinking. The
    // child keeps its place in the list (defined with the nodes).
    void addForeign(xmlNode* child);
    void removeForeign(xmlNode* child);

    // Memory for an object: pieces are whole multiples of 8 bytes, so the cursor stays aligned
    // for any of the objects; a piece never straddles two blocks.
    void* allocate(size_t bytes) {
        bytes = (bytes + (kAlignment - 1)) & ~(kAlignment - 1);
        if (bytes > left_) nextBlock();
        std::byte* at = cursor_;
        cursor_ += bytes;
        left_ -= bytes;
        return at;
    }

    // Room for text that lives as long as the arena.
    char* allocateText(size_t bytes) {
        if (bytes > kBlockSize / 4) return holdText(bytes);
        return static_cast<char*>(allocate(bytes));
    }

    // A chunk of its own for size bytes of text, such as a copy of the loaded data.
    char* holdText(size_t size) {
        texts_.push_back(std::unique_ptr<char[]>(new char[size ? size : 1]));
        return texts_.back().get();
    }

    // The arena an object made in an arena came from: the one named at the start of its block.
    static xmlArena* of(const void* piece) {
        const auto block = reinterpret_cast<uintptr_t>(piece) & ~(uintptr_t{kBlockSize} - 1);
        return *reinterpret_cast<xmlArena* const*>(block);
    }

    // Memory comes in chunks of whole blocks, each block aligned to its size and starting with
    // the arena's address.
    static constexpr size_t kBlockSize = 16 * 1024;
    static constexpr size_t kBlockHeader = 16;
    static constexpr size_t kAlignment = 8;

private:
    xmlArena() = default;
    ~xmlArena() = default;
    // Detaches the foreign children and frees everything (defined with the nodes).
    void die();

    void nextBlock() {
        if (blocksLeft_ == 0) {
            // Chunks aligned to the block size grow from one block to 4 (64 KiB), so little
            // is left unused at the end.
            chunkBlocks_ = chunkBlocks_ == 0 ? 1 : chunkBlocks_ < 4 ? chunkBlocks_ * 2 : 4;
            chunks_.push_back(Chunk(static_cast<std::byte*>(
                ::operator new (chunkBlocks_* kBlockSize, std::align_val_t{kBlockSize}))));
            nextBlock_ = chunks_.back().get();
            blocksLeft_ = chunkBlocks_;
        }
        *reinterpret_cast<xmlArena**>(nextBlock_) = this;
        cursor_ = nextBlock_ + kBlockHeader;
        left_ = kBlockSize - kBlockHeader;
        nextBlock_ += kBlockSize;
        --blocksLeft_;
    }

    std::atomic<size_t> holds_{1};
    std::weak_ptr<xmlArena> handle_;
    std::vector<xmlNode*> foreign_;
    struct FreeChunk {
        void operator()(std::byte* chunk) const {
            ::operator delete (chunk, std::align_val_t{kBlockSize});
        }
    };
    using Chunk = std::unique_ptr<std::byte, FreeChunk>;

    std::vector<Chunk> chunks_;
    std::vector<std::unique_ptr<char[]>> texts_;
    std::byte* cursor_ = nullptr;
    size_t left_ = 0;
    std::byte* nextBlock_ = nullptr;
    size_t blocksLeft_ = 0;
    size_t chunkBlocks_ = 0;
};
