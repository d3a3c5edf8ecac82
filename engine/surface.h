#pragma once
// TSurface: one drawable piece of a mesh.
//
// A surface holds a vertex store (positions, two texture-coordinate sets, normals, colours and up
// to four bone numbers and weights per vertex), a list of triangles as 16-bit vertex indices, its
// own brush, and six GL vertex buffer objects mirroring the stores for buffered drawing.
//
// Storage conventions every reader and writer relies on:
// - positions and normals set through AddVertex, VertexCoords and VertexNormal are stored with z
//   negated (OpenGL's right-handed frame); VertexZ and VertexNZ negate it back. Arrays written
//   directly are used as they stand.
// - triangle corners are stored in the reverse of the order given to AddTriangle; TriangleVertex
//   gives them back in the given order. Indices are unsigned 16-bit: a surface addresses at most
//   65536 vertices.
// - arrays are sized by capacity (vert_array_size, tri_array_size), not by count; only the first
//   no_verts / no_tris entries mean anything.
// - reset_vbo holds the parts the next buffered draw uploads: 1 positions, 2 both texture sets,
//   4 normals, 8 colours, 16 triangle indices; -1 means all of them.
//
// A vertex or triangle number outside the surface (or past the arrays a direct writer left)
// changes nothing: setters store nothing, getters read 0, and the debug log gets a line.
// UpdateVBO and FreeVBO need the engine's GL context with the vertex-buffer entry points loaded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TBrush;

class TSurface {
public:
    // Vertex-buffer dirty bits of reset_vbo.
    static constexpr int32_t kVboCoords = 1;
    static constexpr int32_t kVboTexCoords = 2;
    static constexpr int32_t kVboNormals = 4;
    static constexpr int32_t kVboColors = 8;
    static constexpr int32_t kVboTris = 16;
    static constexpr int32_t kVboAll = 31;

    int32_t no_verts = 0;
    int32_t no_tris = 0;
    std::vector<uint16_t> tris;           // three indices per triangle, corners reversed
    std::vector<float> vert_coords;       // x, y, z per vertex
    std::vector<float> vert_tex_coords0;  // u, v per vertex
    std::vector<float> vert_tex_coords1;  // u, v per vertex
    std::vector<float> vert_norm;         // nx, ny, nz per vertex
    std::vector<float> vert_col;          // r, g, b, a per vertex, each 0 to 1
    // Bone numbers and weights: sized only by the model loader, never grown by AddVertex.
    std::vector<int32_t> vert_bone1_no, vert_bone2_no, vert_bone3_no, vert_bone4_no;
    std::vector<float> vert_weight1, vert_weight2, vert_weight3, vert_weight4;
    std::shared_ptr<TBrush> brush;
    // GL buffer names: 0 positions, 1 texture set 0, 2 texture set 1, 3 normals, 4 colours,
    // 5 triangle indices; 6 unused. Element 0 being 0 means the surface has no buffers.
    std::array<int32_t, 7> vbo_id{};
    int32_t vert_array_size = 1;  // vertex capacity of the arrays
    int32_t tri_array_size = 1;   // triangle capacity of tris
    int32_t vmin = 1000000;  // lowest vertex index the triangles use (kept by the model loader)
    int32_t vmax = 0;        // highest vertex index the triangles use (kept by the model loader)
    int32_t reset_vbo = -1;
    int32_t alpha_enable = 0;  // 1 when drawn with blending

    TSurface();
    // Deletes the surface's buffers (FreeVBO).
    virtual ~TSurface();
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    static std::shared_ptr<TSurface> New() { return std::make_shared<TSurface>(); }

    // A copy of every array, the counts and capacities, vmin and vmax, and a copy of the brush;
    // no buffers (the next buffered draw uploads everything) and alpha_enable 0.
    virtual std::shared_ptr<TSurface> Copy();
    // Copies a brush's values and texture references into the surface's brush (not tex_frame).
    virtual int32_t PaintSurface(const std::shared_ptr<TBrush>& bru);
    virtual int32_t ClearSurface(int32_t clear_verts = 1, int32_t clear_tris = 1);
    // Appends a vertex with colour (1, 1, 1, 1) and normal (0, 0, 0); returns its index.
    virtual int32_t AddVertex(float x, float y, float z, float u = 0.0f, float v = 0.0f,
                              float w = 0.0f);
    // Appends a triangle; returns the new triangle count.
    virtual int32_t AddTriangle(int32_t v0, int32_t v1, int32_t v2);
    // AddTriangle for each of `count` triangles given as corner triples, every corner lowered
    // by `base`, with the storage grown once.
    void AddTriangles(const int32_t* corners, int32_t count, int32_t base = 0);
    virtual int32_t CountVertices();
    virtual int32_t CountTriangles();
    virtual int32_t VertexCoords(int32_t vid, float x, float y, float z);
    // r, g, b are 0 to 255, a is 0 to 1.
    virtual int32_t VertexColor(int32_t vid, float r, float g, float b, float a = 1.0f);
    virtual int32_t VertexNormal(int32_t vid, float nx, float ny, float nz);
    virtual int32_t VertexTexCoords(int32_t vid, float u, float v, float w = 0.0f,
                                    int32_t coord_set = 0);
    virtual float VertexX(int32_t vid);
    virtual float VertexY(int32_t vid);
    virtual float VertexZ(int32_t vid);
    virtual float VertexRed(int32_t vid);
    virtual float VertexGreen(int32_t vid);
    virtual float VertexBlue(int32_t vid);
    virtual float VertexAlpha(int32_t vid);
    virtual float VertexNX(int32_t vid);
    virtual float VertexNY(int32_t vid);
    virtual float VertexNZ(int32_t vid);
    virtual float VertexU(int32_t vid, int32_t coord_set = 0);
    virtual float VertexV(int32_t vid, int32_t coord_set = 0);
    virtual float VertexW(int32_t vid, int32_t coord_set = 0);
    // The vertex given as corner 0, 1 or 2 to AddTriangle.
    virtual int32_t TriangleVertex(int32_t tri_no, int32_t corner);
    // The largest vertex index the triangles name, -1 without triangles. Worked out again
    // whenever reset_vbo marks the triangles or their count or storage changed, so direct
    // writers that set the bit of what they wrote are seen.
    int32_t MaxTriIndex();
    // Does nothing: smoothing normals is the mesh's job.
    virtual int32_t UpdateNormals();
    // Components of the triangle's (unnormalised) face normal, in the caller's own z.
    virtual float TriangleNX(int32_t tri_no);
    virtual float TriangleNY(int32_t tri_no);
    virtual float TriangleNZ(int32_t tri_no);
    // Creates the buffers when the surface has none and uploads the parts marked in reset_vbo.
    virtual int32_t UpdateVBO();
    // Deletes the six buffers when the surface has them.
    virtual int32_t FreeVBO();

    static int32_t RemoveTri(const std::shared_ptr<TSurface>& surf, int32_t tri);
    // Removes the vertices no triangle uses; vertex alpha becomes 1.
    static int32_t RemoveVerts(const std::shared_ptr<TSurface>& surf);

    // Order for drawing: 1 when other's alpha_enable is smaller, -1 when larger, else 0
    // (also for Null).
    int32_t Compare(const TSurface* other) const;

private:
    // True when vid is below no_verts and the array holds its `per` values; else a debug line
    // naming op.
    bool HoldsVertex(int32_t vid, const std::vector<float>& array, size_t per,
                     const char* op) const;
    // Value k of vertex vid in the array, 0 for a vertex the surface does not hold.
    float ReadVertex(int32_t vid, const std::vector<float>& array, size_t per, size_t k,
                     const char* op) const;
    void GrowVerts();
    // The graphics window whose context made the buffers: names from an earlier window are
    // never deleted or uploaded to in a later one, where they may name someone else's buffers.
    uint64_t vbo_context_ = 0;
    void GrowTris();
    // MaxTriIndex's last answer and the triangle storage it was worked out from.
    int32_t max_index_ = -1;
    size_t max_index_count_ = 0;
    const uint16_t* max_index_data_ = nullptr;
};
