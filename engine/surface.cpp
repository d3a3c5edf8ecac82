/*
 * Keeps a surface's vertex and triangle stores and mirrors them into GL vertex buffers. AddVertex
 * and AddTriangle append by raising the count first and then growing every array to a doubled
 * capacity. Setters and getters reach single vertices through HoldsVertex, which refuses any index
 * that the count or the array length does not cover. Writers OR dirty bits into reset_vbo, and
 * UpdateVBO later uploads only the marked stores into six buffers made in the current graphics
 * context, then clears the bits. RemoveTri and RemoveVerts rebuild a surface by reading it out
 * through the getters, clearing it and appending again.
 */
#include "engine/surface.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/brush.h"
#include "runtime/debug_log.h"
#include "runtime/graphics.h"
#include "runtime/text.h"

// A new surface starts with a freshly made brush, so PaintSurface and Copy always find one unless
// it was later set to null.
TSurface::TSurface() : brush(std::make_shared<TBrush>()) {}

TSurface::~TSurface() {
    // FreeVBO deletes the names only in the context that made them; a surface outliving its window
    // just forgets them.
    FreeVBO();
}

std::shared_ptr<TSurface> TSurface::Copy() {
    auto surf = std::make_shared<TSurface>();
    surf->no_verts = no_verts;
    surf->no_tris = no_tris;
    surf->tris = tris;
    surf->vert_coords = vert_coords;
    surf->vert_tex_coords0 = vert_tex_coords0;
    surf->vert_tex_coords1 = vert_tex_coords1;
    surf->vert_norm = vert_norm;
    surf->vert_col = vert_col;
    surf->vert_bone1_no = vert_bone1_no;
    surf->vert_bone2_no = vert_bone2_no;
    surf->vert_bone3_no = vert_bone3_no;
    surf->vert_bone4_no = vert_bone4_no;
    surf->vert_weight1 = vert_weight1;
    surf->vert_weight2 = vert_weight2;
    surf->vert_weight3 = vert_weight3;
    surf->vert_weight4 = vert_weight4;
    // A null brush stays null in the copy; otherwise the copy gets what TBrush::Copy returns
    // rather than the same brush object.
    surf->brush = brush ? brush->Copy() : nullptr;
    surf->vert_array_size = vert_array_size;
    surf->tri_array_size = tri_array_size;
    surf->vmin = vmin;
    surf->vmax = vmax;
    return surf;
}

int32_t TSurface::PaintSurface(const std::shared_ptr<TBrush>& bru) {
    // A null brush changes nothing. Fields are copied one by one into the surface's own brush, so
    // bru itself is never shared, though the texture references in tex are.
    if (!bru) return 0;
    if (!brush) brush = std::make_shared<TBrush>();
    brush->no_texs = bru->no_texs;
    brush->name = bru->name;
    brush->red = bru->red;
    brush->green = bru->green;
    brush->blue = bru->blue;
    brush->alpha = bru->alpha;
    brush->shine = bru->shine;
    brush->blend = bru->blend;
    brush->fx = bru->fx;
    brush->tex = bru->tex;
    return 0;
}

int32_t TSurface::ClearSurface(int32_t clear_verts, int32_t clear_tris) {
    if (clear_verts != 0) {
        no_verts = 0;
        vert_coords.clear();
        vert_tex_coords0.clear();
        vert_tex_coords1.clear();
        vert_norm.clear();
        vert_col.clear();
        // Capacity 1 matches the emptied arrays: the next AddVertex finds 1 >= 1, doubles to 2 and
        // resizes every array from empty. The bone number and weight arrays are left as they are.
        vert_array_size = 1;
    }
    if (clear_tris != 0) {
        no_tris = 0;
        tris.clear();
        tri_array_size = 1;
    }
    // -1 makes the next UpdateVBO upload every part, even an empty one, so the buffers stop
    // holding the cleared data.
    reset_vbo = -1;
    return 0;
}

namespace {

// Makes an array hold at least `cap` entries of `per` values; contents kept, new entries 0.
template <class T>
void HoldAtLeast(std::vector<T>& array, size_t cap, size_t per) {
    // Never shrinks; entries past the old size are value-initialised, so new floats and indices
    // start at 0.
    if (array.size() < cap * per) array.resize(cap * per);
}

// Doubles a capacity until it exceeds count (a capacity below 1 starts again from 1).
int32_t GrownCapacity(int32_t capacity, int32_t count) {
    // Example: capacity 4 with count 4 gives 8; capacity 4 with count 9 gives 16.
    if (capacity < 1) capacity = 1;
    while (capacity <= count && capacity <= (INT32_MAX / 2)) capacity *= 2;
    // Doubling stops at 2^30 instead of overflowing, so the result can end up not above count.
    return capacity;
}

}  // namespace

// The capacity doubles as the count reaches it; every array is then checked against the
// capacity itself, since a direct writer may have replaced one with a shorter array.
void TSurface::GrowVerts() {
    if (no_verts >= vert_array_size) vert_array_size = GrownCapacity(vert_array_size, no_verts);
    // Sizing by the larger of capacity and count still covers every counted vertex when the
    // capacity hit its ceiling.
    const size_t cap = static_cast<size_t>(std::max(vert_array_size, no_verts));
    HoldAtLeast(vert_coords, cap, 3);
    HoldAtLeast(vert_tex_coords0, cap, 2);
    HoldAtLeast(vert_tex_coords1, cap, 2);
    HoldAtLeast(vert_norm, cap, 3);
    HoldAtLeast(vert_col, cap, 4);
}

void TSurface::GrowTris() {
    if (no_tris >= tri_array_size) tri_array_size = GrownCapacity(tri_array_size, no_tris);
    // Same rule as GrowVerts, three indices per triangle slot.
    HoldAtLeast(tris, static_cast<size_t>(std::max(tri_array_size, no_tris)), 3);
}

void TSurface::AddTriangles(const int32_t* corners, int32_t count, int32_t base) {
    if (count <= 0) return;
    // The start slot is taken before the count is raised, because GrowTris sizes by the raised
    // count.
    const int32_t first = no_tris;
    no_tris += count;
    GrowTris();
    uint16_t* out = tris.data() + static_cast<size_t>(first) * 3;
    for (int32_t t = 0; t < count; ++t, corners += 3, out += 3) {
        // Corners go in reversed and lowered by base: corners {10, 11, 12} with base 10 are stored
        // as {2, 1, 0}.
        out[0] = static_cast<uint16_t>(corners[2] - base);
        out[1] = static_cast<uint16_t>(corners[1] - base);
        out[2] = static_cast<uint16_t>(corners[0] - base);
    }
    reset_vbo |= kVboCoords | kVboTexCoords | kVboTris;
}

int32_t TSurface::AddVertex(float x, float y, float z, float u, float v, float /*w*/) {
    // The count is raised before growing, so slot no_verts - 1 is guaranteed to exist when
    // written.
    ++no_verts;
    GrowVerts();
    const size_t n = static_cast<size_t>(no_verts - 1);
    vert_coords[n * 3] = x;
    vert_coords[n * 3 + 1] = y;
    // z is stored negated; VertexZ gives back the value passed here.
    vert_coords[n * 3 + 2] = -z;
    vert_tex_coords0[n * 2] = u;
    vert_tex_coords0[n * 2 + 1] = v;
    // Colour starts as opaque white (1, 1, 1, 1); the normal and texture set 1 are not written.
    std::fill_n(vert_col.begin() + static_cast<ptrdiff_t>(n * 4), 4, 1.0f);
    return no_verts - 1;
}

int32_t TSurface::AddTriangle(int32_t v0, int32_t v1, int32_t v2) {
    ++no_tris;
    GrowTris();
    const size_t t = static_cast<size_t>(no_tris - 1);
    // Stored in reverse order; a number above 65535 wraps in the 16-bit cast, so 65537 is stored
    // as 1.
    tris[t * 3] = static_cast<uint16_t>(v2);
    tris[t * 3 + 1] = static_cast<uint16_t>(v1);
    tris[t * 3 + 2] = static_cast<uint16_t>(v0);
    // Positions and both texture sets are marked along with the indices, since AddVertex sets no
    // dirty bit itself; colours and normals are not marked here.
    reset_vbo |= kVboCoords | kVboTexCoords | kVboTris;
    // Returns the new count, so the triangle's own number is one less, unlike AddVertex, which
    // returns the index.
    return no_tris;
}

int32_t TSurface::CountVertices() {
    return no_verts;
}
int32_t TSurface::CountTriangles() {
    return no_tris;
}

bool TSurface::HoldsVertex(int32_t vid, const std::vector<float>& array, size_t per,
                           const char* op) const {
    // Example: vid 5 with per 3 needs no_verts above 5 and at least 18 values in the array. With
    // per 0 only the count is checked.
    if (vid >= 0 && vid < no_verts && (static_cast<size_t>(vid) + 1) * per <= array.size())
        return true;
    // The message is only built when logging is on.
    if (rt::DebugLogEnabled())
        rt::DebugLog(std::string(op) + ": no vertex " + rt::intToText(vid) + " in a surface of " +
                     rt::intToText(no_verts) + " vertices");
    return false;
}

int32_t TSurface::VertexCoords(int32_t vid, float x, float y, float z) {
    if (!HoldsVertex(vid, vert_coords, 3, "VertexCoords")) return 0;
    const size_t i = static_cast<size_t>(vid) * 3;
    vert_coords[i] = x;
    vert_coords[i + 1] = y;
    vert_coords[i + 2] = -z;
    reset_vbo |= kVboCoords;
    return 0;
}

int32_t TSurface::VertexColor(int32_t vid, float r, float g, float b, float a) {
    if (!HoldsVertex(vid, vert_col, 4, "VertexColor")) return 0;
    const size_t i = static_cast<size_t>(vid) * 4;
    // r, g and b arrive as 0 to 255 and are stored as 0 to 1 (255 gives 1.0, 51 gives 0.2); alpha
    // is stored as given.
    vert_col[i] = r / 255.0f;
    vert_col[i + 1] = g / 255.0f;
    vert_col[i + 2] = b / 255.0f;
    vert_col[i + 3] = a;
    reset_vbo |= kVboColors;
    return 0;
}

int32_t TSurface::VertexNormal(int32_t vid, float nx, float ny, float nz) {
    if (!HoldsVertex(vid, vert_norm, 3, "VertexNormal")) return 0;
    const size_t i = static_cast<size_t>(vid) * 3;
    vert_norm[i] = nx;
    vert_norm[i + 1] = ny;
    vert_norm[i + 2] = -nz;
    reset_vbo |= kVboNormals;
    return 0;
}

int32_t TSurface::VertexTexCoords(int32_t vid, float u, float v, float /*w*/, int32_t coord_set) {
    // A set other than 0 and 1 writes nothing but still marks the sets, for a vertex there is.
    std::vector<float>* set = coord_set == 0   ? &vert_tex_coords0
                              : coord_set == 1 ? &vert_tex_coords1
                                               : nullptr;
    // Without a set, vert_coords with per 0 is passed, so only vid < no_verts decides.
    if (!HoldsVertex(vid, set ? *set : vert_coords, set ? 2 : 0, "VertexTexCoords")) return 0;
    if (set) {
        const size_t i = static_cast<size_t>(vid) * 2;
        (*set)[i] = u;
        (*set)[i + 1] = v;
    }
    reset_vbo |= kVboTexCoords;
    return 0;
}

float TSurface::ReadVertex(int32_t vid, const std::vector<float>& array, size_t per, size_t k,
                           const char* op) const {
    if (!HoldsVertex(vid, array, per, op)) return 0.0f;
    // Value k of vertex vid sits at vid * per + k; for example, the y of vertex 2 is
    // vert_coords[7].
    return array[static_cast<size_t>(vid) * per + k];
}

float TSurface::VertexX(int32_t vid) {
    return ReadVertex(vid, vert_coords, 3, 0, "VertexX");
}
float TSurface::VertexY(int32_t vid) {
    return ReadVertex(vid, vert_coords, 3, 1, "VertexY");
}
float TSurface::VertexZ(int32_t vid) {
    // Undoes the negation done on store, so the caller sees the z it passed in.
    return -ReadVertex(vid, vert_coords, 3, 2, "VertexZ");
}
float TSurface::VertexRed(int32_t vid) {
    // Scaled back to 0 to 255, which undoes VertexColor's division; alpha is not scaled.
    return ReadVertex(vid, vert_col, 4, 0, "VertexRed") * 255.0f;
}
float TSurface::VertexGreen(int32_t vid) {
    return ReadVertex(vid, vert_col, 4, 1, "VertexGreen") * 255.0f;
}
float TSurface::VertexBlue(int32_t vid) {
    return ReadVertex(vid, vert_col, 4, 2, "VertexBlue") * 255.0f;
}
float TSurface::VertexAlpha(int32_t vid) {
    return ReadVertex(vid, vert_col, 4, 3, "VertexAlpha");
}
float TSurface::VertexNX(int32_t vid) {
    return ReadVertex(vid, vert_norm, 3, 0, "VertexNX");
}
float TSurface::VertexNY(int32_t vid) {
    return ReadVertex(vid, vert_norm, 3, 1, "VertexNY");
}
float TSurface::VertexNZ(int32_t vid) {
    return -ReadVertex(vid, vert_norm, 3, 2, "VertexNZ");
}

float TSurface::VertexU(int32_t vid, int32_t coord_set) {
    if (coord_set == 0) return ReadVertex(vid, vert_tex_coords0, 2, 0, "VertexU");
    if (coord_set == 1) return ReadVertex(vid, vert_tex_coords1, 2, 0, "VertexU");
    // Any other set reads 0 with no debug line.
    return 0.0f;
}

float TSurface::VertexV(int32_t vid, int32_t coord_set) {
    if (coord_set == 0) return ReadVertex(vid, vert_tex_coords0, 2, 1, "VertexV");
    if (coord_set == 1) return ReadVertex(vid, vert_tex_coords1, 2, 1, "VertexV");
    return 0.0f;
}

float TSurface::VertexW(int32_t /*vid*/, int32_t /*coord_set*/) {
    // No w is ever stored, so this always gives 0.
    return 0.0f;
}

int32_t TSurface::TriangleVertex(int32_t tri_no, int32_t corner) {
    if (tri_no < 0 || tri_no >= no_tris || corner < 0 || corner > 2 ||
        (static_cast<size_t>(tri_no) + 1) * 3 > tris.size()) {
        if (rt::DebugLogEnabled())
            rt::DebugLog("TriangleVertex: no corner " + rt::intToText(corner) + " of triangle " +
                         rt::intToText(tri_no) + " in a surface of " + rt::intToText(no_tris) +
                         " triangles");
        // 0 is also a real vertex number; the debug line is the only sign of a bad request.
        return 0;
    }
    // Corners are stored reversed: corner 0 sits last.
    return tris[static_cast<size_t>(tri_no) * 3 + static_cast<size_t>(2 - corner)];
}

int32_t TSurface::MaxTriIndex() {
    // A negative count counts as 0, and the count never runs past the indices actually stored.
    const size_t count = std::min(static_cast<size_t>(std::max(no_tris, 0)) * 3, tris.size());
    // Worked out again when the triangle bit is set, the count changed, or the vector reallocated.
    // While the bit stays set, until UpdateVBO clears it, every call rescans.
    if ((reset_vbo & kVboTris) != 0 || count != max_index_count_ ||
        tris.data() != max_index_data_) {
        // Starts at -1, so a surface without triangles answers -1.
        int32_t largest = -1;
        for (size_t i = 0; i < count; ++i) largest = std::max(largest, int32_t{tris[i]});
        max_index_ = largest;
        max_index_count_ = count;
        max_index_data_ = tris.data();
    }
    return max_index_;
}

int32_t TSurface::UpdateNormals() {
    // Always returns 0 and leaves the normals untouched.
    return 0;
}

namespace {

// Two edge vectors of a triangle: a from corner 0 to 1, b from corner 1 to 2.
struct FaceEdges {
    float ax, ay, az, bx, by, bz;
};

// a = p1 - p0 and b = p2 - p1 in the caller's own z.
FaceEdges TriangleEdges(TSurface& s, int32_t tri_no) {
    // Reads through the public getters, so corners come in the given order and z is un-negated. An
    // invalid triangle reads vertex 0 three times and gives zero edges.
    const int32_t v0 = s.TriangleVertex(tri_no, 0);
    const int32_t v1 = s.TriangleVertex(tri_no, 1);
    const int32_t v2 = s.TriangleVertex(tri_no, 2);
    const float x0 = s.VertexX(v0), y0 = s.VertexY(v0), z0 = s.VertexZ(v0);
    const float x1 = s.VertexX(v1), y1 = s.VertexY(v1), z1 = s.VertexZ(v1);
    const float x2 = s.VertexX(v2), y2 = s.VertexY(v2), z2 = s.VertexZ(v2);
    return {x1 - x0, y1 - y0, z1 - z0, x2 - x1, y2 - y1, z2 - z1};
}

}  // namespace

float TSurface::TriangleNX(int32_t tri_no) {
    const FaceEdges e = TriangleEdges(*this, tri_no);
    // a cross b. Example: corners (0,0,0), (1,0,0), (1,1,0) give a = (1,0,0), b = (0,1,0), so NX =
    // 0, NY = 0, NZ = 1.
    return e.ay * e.bz - e.az * e.by;
}

float TSurface::TriangleNY(int32_t tri_no) {
    const FaceEdges e = TriangleEdges(*this, tri_no);
    return e.az * e.bx - e.ax * e.bz;
}

float TSurface::TriangleNZ(int32_t tri_no) {
    const FaceEdges e = TriangleEdges(*this, tri_no);
    return e.ax * e.by - e.ay * e.bx;
}

namespace {

void UploadFloats(GLenum target, int32_t name, const std::vector<float>& data, size_t count) {
    // Never read past the array, whatever a direct writer left in it.
    count = std::min(count, data.size());
    // The buffer stays bound to target afterwards.
    glBindBufferARB(target, static_cast<GLuint>(name));
    // A count of 0 passes no data and gives the buffer an empty store.
    glBufferDataARB(target, static_cast<GLsizeiptrARB>(count * sizeof(float)),
                    count ? data.data() : nullptr, GL_STATIC_DRAW_ARB);
}

}  // namespace

int32_t TSurface::UpdateVBO() {
    // Without the vertex-buffer entry points there is nothing to upload to.
    if (glGenBuffersARB == nullptr || glBindBufferARB == nullptr || glBufferDataARB == nullptr)
        return 0;
    // Buffers of a window closed since are gone with its context: make new ones.
    if (vbo_id[0] != 0 && vbo_context_ != rt::graphicsContextId()) {
        // The old names are dropped without deleting, since their context is gone.
        vbo_id[0] = 0;
        // The new buffers are empty, so every part must be uploaded.
        reset_vbo = -1;
    }
    if (vbo_id[0] == 0) {
        vbo_context_ = rt::graphicsContextId();
        GLuint ids[6] = {0, 0, 0, 0, 0, 0};
        // Six names fill elements 0 to 5; element 6 is never written.
        glGenBuffersARB(6, ids);
        for (int i = 0; i < 6; ++i) vbo_id[static_cast<size_t>(i)] = static_cast<int32_t>(ids[i]);
    }
    // -1 already has every bit set; turning it into kVboAll gives the same five uploads.
    if (reset_vbo == -1) reset_vbo = kVboAll;
    const size_t verts = static_cast<size_t>(std::max(no_verts, 0));
    // Upload sizes come from no_verts, not capacity, so unused capacity slots never reach GL.
    if (reset_vbo & kVboCoords)
        UploadFloats(GL_ARRAY_BUFFER_ARB, vbo_id[0], vert_coords, verts * 3);
    if (reset_vbo & kVboTexCoords) {
        UploadFloats(GL_ARRAY_BUFFER_ARB, vbo_id[1], vert_tex_coords0, verts * 2);
        UploadFloats(GL_ARRAY_BUFFER_ARB, vbo_id[2], vert_tex_coords1, verts * 2);
    }
    if (reset_vbo & kVboNormals) UploadFloats(GL_ARRAY_BUFFER_ARB, vbo_id[3], vert_norm, verts * 3);
    if (reset_vbo & kVboColors) UploadFloats(GL_ARRAY_BUFFER_ARB, vbo_id[4], vert_col, verts * 4);
    if (reset_vbo & kVboTris) {
        const size_t count = std::min(static_cast<size_t>(std::max(no_tris, 0)) * 3, tris.size());
        // Triangle indices go to the element buffer as 16-bit values, count capped like
        // MaxTriIndex.
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(vbo_id[5]));
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                        static_cast<GLsizeiptrARB>(count * sizeof(uint16_t)),
                        count ? tris.data() : nullptr, GL_STATIC_DRAW_ARB);
    }
    // Clearing the bits also leaves MaxTriIndex's reuse up to the count and storage checks alone.
    reset_vbo = 0;
    return 0;
}

int32_t TSurface::FreeVBO() {
    // Element 0 being 0 is the only sign checked, so a surface without buffers returns at once.
    if (vbo_id[0] == 0) return 0;
    // Names made in another window's context are forgotten without being deleted.
    if (vbo_context_ == rt::graphicsContextId() && glDeleteBuffersARB != nullptr) {
        GLuint ids[6];
        for (int i = 0; i < 6; ++i) ids[i] = static_cast<GLuint>(vbo_id[static_cast<size_t>(i)]);
        glDeleteBuffersARB(6, ids);
    }
    // Only element 0 is reset; the others keep stale numbers until the next creation overwrites
    // them.
    vbo_id[0] = 0;
    return 0;
}

int32_t TSurface::RemoveTri(const std::shared_ptr<TSurface>& surf, int32_t tri) {
    if (!surf) return 0;
    const int32_t count = surf->no_tris;
    // Corners are read in the order they were given, so re-adding reverses them into storage
    // exactly as before.
    std::vector<int32_t> corners(static_cast<size_t>(count) * 3);
    for (int32_t t = 0; t < count; ++t)
        for (int32_t c = 0; c < 3; ++c)
            corners[static_cast<size_t>(t * 3 + c)] = surf->TriangleVertex(t, c);
    // Keeps the vertices; only the triangle list is emptied, and reset_vbo becomes -1.
    surf->ClearSurface(0, 1);
    for (int32_t t = 0; t < count; ++t) {
        // A tri outside 0 to count - 1 matches nothing, and the surface is rebuilt unchanged.
        if (t == tri) continue;
        const size_t i = static_cast<size_t>(t) * 3;
        surf->AddTriangle(corners[i], corners[i + 1], corners[i + 2]);
    }
    return 0;
}

int32_t TSurface::RemoveVerts(const std::shared_ptr<TSurface>& surf) {
    if (!surf) return 0;
    struct Saved {
        float x, y, z, nx, ny, nz, r, g, b, u0, v0, w0, u1, v1, w1;
    };
    const int32_t verts = surf->no_verts;
    const int32_t count = surf->no_tris;
    std::vector<int32_t> corners(static_cast<size_t>(count) * 3);
    // One flag per vertex, set the first time any triangle names it.
    std::vector<char> used(static_cast<size_t>(std::max(verts, 0)), 0);
    std::vector<Saved> saved(used.size());
    for (int32_t t = 0; t < count; ++t) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = surf->TriangleVertex(t, c);
            corners[static_cast<size_t>(t * 3 + c)] = v;
            // A corner beyond the vertex count names no stored vertex: nothing to keep.
            if (v >= verts || used[static_cast<size_t>(v)]) continue;
            used[static_cast<size_t>(v)] = 1;
            saved[static_cast<size_t>(v)] = {
                surf->VertexX(v),    surf->VertexY(v),    surf->VertexZ(v),    surf->VertexNX(v),
                surf->VertexNY(v),   surf->VertexNZ(v),   surf->VertexRed(v),  surf->VertexGreen(v),
                surf->VertexBlue(v), surf->VertexU(v, 0), surf->VertexV(v, 0), surf->VertexW(v, 0),
                surf->VertexU(v, 1), surf->VertexV(v, 1), surf->VertexW(v, 1)};
        }
    }
    // Everything, bone arrays aside, is read out and saved before this, since clearing empties the
    // stores the getters read.
    surf->ClearSurface(1, 1);
    std::vector<int32_t> new_index(used.size(), 0);
    for (size_t v = 0; v < used.size(); ++v) {
        if (!used[v]) continue;
        const Saved& s = saved[v];
        // Kept vertices are appended in their old order. Example: five vertices with 1, 3 and 4
        // used become 0, 1 and 2.
        const int32_t n = surf->AddVertex(s.x, s.y, s.z, 0.0f, 0.0f, 0.0f);
        surf->VertexNormal(n, s.nx, s.ny, s.nz);
        // VertexRed and its kin gave 0 to 255, which VertexColor divides back down; alpha is not
        // saved and becomes 1.
        surf->VertexColor(n, s.r, s.g, s.b, 1.0f);
        surf->VertexTexCoords(n, s.u0, s.v0, s.w0, 0);
        surf->VertexTexCoords(n, s.u1, s.v1, s.w1, 1);
        new_index[v] = n;
    }
    for (int32_t t = 0; t < count; ++t) {
        const size_t i = static_cast<size_t>(t) * 3;
        const int32_t a = corners[i], b = corners[i + 1], c = corners[i + 2];
        // A triangle with any corner beyond the old vertex count names a vertex that was not kept,
        // and is dropped.
        if (a >= verts || b >= verts || c >= verts) continue;
        surf->AddTriangle(new_index[static_cast<size_t>(a)], new_index[static_cast<size_t>(b)],
                          new_index[static_cast<size_t>(c)]);
    }
    return 0;
}

int32_t TSurface::Compare(const TSurface* other) const {
    // Only alpha_enable is compared, so surfaces with equal flags compare as equal whatever else
    // differs.
    if (other == nullptr) return 0;
    if (other->alpha_enable < alpha_enable) return 1;
    if (other->alpha_enable > alpha_enable) return -1;
    return 0;
}
