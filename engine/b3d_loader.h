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
//   triangles, key slots, bone list slots, brushes, textures) is charged against a memory budget
//   that grows with the file's size, and the work of rebuilding normals and placing weights
//   against a work budget that does too, so a small file cannot ask for gigabytes or minutes by
//   repeating cheap chunks, and no file costs more than a fixed multiple of its size.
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
    // Key frame slots (bones x (frames + 1)) a file of any size may hold; a larger file may
    // hold one per byte.
    static constexpr int64_t kMaxTotalKeys = int64_t{1} << 18;
    // Most surfaces and animated surfaces one load may make together.
    static constexpr int64_t kMaxTotalSurfaces = 4096;
    // Bytes of memory a load may hand out for what it makes: kMemoryFloor for any file, and
    // kMemoryPerFileByte more per byte of file. A real model needs about 25 per byte at most
    // (a NODE chunk of some 50 bytes making an entity of about 1.2 KB); the floor leaves room
    // for the key arrays of a small file's long, sparsely keyed animation (a key array holds
    // every frame, whether keyed or not).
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
