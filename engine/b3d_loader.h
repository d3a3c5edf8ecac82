#pragma once
// TModel: reads models in the B3D chunk format into engine entities.
//
// A file is a "BB3D" header (tag, length, version below 100) followed by chunks, each a
// four-character tag, an int32 content length and the content:
//   TEXS texture list, BRUS brush list, NODE hierarchy node (holding MESH or BONE, KEYS, ANIM
//   and child NODE chunks), MESH (brush id, then VRTS and TRIS chunks), VRTS vertices, TRIS
//   triangles, ANIM frame count, BONE vertex weights, KEYS bone key frames.
// Bytes where a tag is expected that spell no known tag are skipped one at a time.
//
// Model files come from outside and are treated as hostile. The whole file is read into memory
// (its real size, never a size the file claims) and every read is bounded by the chunk it lies
// in. A file that breaks the format is refused with "Invalid b3d file" and leaves nothing behind
// (every entity made so far is freed, every texture this load put in the texture cache is freed,
// the current folder is restored):
// - a chunk whose length is negative or runs past the end of the file or of the chunk holding
//   it; a chunk whose records do not fill it exactly; a string without its ending 0 byte;
// - NODE chunks nested more than 100 deep;
// - brush ids past the brush table, texture ids past the texture table, more than 8 texture
//   layers per brush;
// - vertex indices at or past the vertex count of the VRTS chunk, or at 65536 and above (a
//   surface keeps 16-bit indices); TRIS or BONE chunks with no MESH before them;
// - texture-coordinate sets of more than 3 components or more than 8 sets;
// - negative key frames; frame counts and key frames above kMaxFrames (key frames past the ANIM
//   frame count are kept: common exporters number keys from 1 to the frame count + 1, so the
//   bone's key arrays grow to the highest key frame);
// - more than the load budgets below allow: what a load makes (entities, surfaces, vertices,
//   triangles, bone list slots, brushes, textures) is charged against a memory budget that grows
//   with the file's size, and the work of rebuilding normals and placing weights against a work
//   budget that does too, so a small file cannot ask for gigabytes or minutes by repeating cheap
//   chunks; key slots, which a small file may rightly claim many of, have a fixed ceiling of
//   their own. No file costs more than a fixed multiple of its size plus that ceiling.
#include <cstdint>
#include <memory>
#include <string>

class TEntity;
class TMesh;
class TSurface;
namespace rt {
class Stream;
}

class TModel {
public:
    // Highest ANIM frame count accepted.
    static constexpr int32_t kMaxFrames = 1 << 20;
    // Most vertices all surfaces and animated surfaces of one load may hold together.
    static constexpr int64_t kMaxTotalVerts = int64_t{1} << 22;
    // Key frame slots the key arrays of one load may hold, all bones together: a bone's arrays
    // hold a slot for every frame from 0 to the frame count (or to its highest key, where that
    // lies past it), keyed or not, so a small file keyed only at its key frames may rightly ask
    // for large ones; the ceiling is fixed, not tied to the file's size. It holds 100 bones x
    // 36,000 frames (20 minutes at 30 fps, keyed up to the frame count + 1: 3,600,200 slots)
    // with room to spare (116 such bones). A slot is a flag and ten floats, 44 bytes, so the key
    // arrays of a load cost at most 44 x 2^22 bytes = 176 MiB. They are allocated once, at their
    // final size, after the whole file has been read: a file refused on the way allocates none.
    // They are not charged against the memory budget below; their bookkeeping while the file is
    // read is.
    static constexpr int64_t kMaxTotalKeys = int64_t{1} << 22;
    // Most surfaces and animated surfaces one load may make together.
    static constexpr int64_t kMaxTotalSurfaces = 4096;
    // Bytes of memory a load may hand out for what it makes, key arrays aside (they have their
    // own ceiling above): kMemoryFloor for any file, and kMemoryPerFileByte more per byte of
    // file. A real model needs about 25 per byte at most (a NODE chunk of some 50 bytes making
    // an entity of about 1.2 KB). At most, then, a load costs this budget plus the key ceiling.
    static constexpr int64_t kMemoryFloor = int64_t{16} << 20;
    static constexpr int64_t kMemoryPerFileByte = 48;
    // Vertex visits a load may spend on rebuilding normals and placing bone weights (both repeat
    // over whole meshes, so cheap repeated chunks could otherwise stall a load): kMaxWork for any
    // file, and kWorkPerFileByte more per byte of file.
    static constexpr int64_t kMaxWork = int64_t{1} << 24;
    static constexpr int64_t kWorkPerFileByte = 32;
    // Deepest NODE nesting accepted.
    static constexpr int32_t kMaxNodeDepth = 100;

    // Builds the model under parent and returns its root when that is a mesh, else Null. Throws
    // std::runtime_error "File not found", "Invalid b3d file" or "Invalid b3d file version".
    static std::shared_ptr<TMesh> LoadAnimB3D(const std::string& file, TEntity* parent);
    // LoadAnimB3D as the mesh code's model loader hook.
    static std::shared_ptr<TEntity> LoadAnimMeshHook(const std::string& file, TEntity* parent);
    // Cuts a surface down to the vertex range vmin to vmax its triangles use, lowering the
    // indices by vmin. Nothing happens when it has no triangles or the range does not lie within
    // its vertices.
    static void TrimVerts(std::shared_ptr<TSurface>& surf);
    // Bytes up to and including a 0 byte (or the end of the stream), each byte one character.
    static std::string b3dReadString(rt::Stream& stream);
    // Up to four bytes from the stream as characters; the stream does not advance.
    static std::string ReadTag(rt::Stream& stream);
    // 1 for one of the nine known chunk tags, else 0.
    static int32_t NewTag(const std::string& tag);
};
