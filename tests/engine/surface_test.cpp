// Surfaces: storage conventions (negated z, reversed corners, capacity), dirty bits, editing.

#include "engine/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/brush.h"
#include "engine/texture.h"
#include "tests/support/test_support.h"

namespace {

// A surface with one triangle (0,0,0), (1,0,0), (0,1,0) given in that order.
std::shared_ptr<TSurface> OneTriangle() {
    auto s = TSurface::New();
    s->AddVertex(0, 0, 0);
    s->AddVertex(1, 0, 0);
    s->AddVertex(0, 1, 0);
    s->AddTriangle(0, 1, 2);
    return s;
}

// A fresh surface reports a capacity of 1 while its arrays are still empty. reset_vbo of -1 means
// every buffer must be created at the first upload, as the GL tests show. vmin starts far above
// vmax.
TEST(Surface, NewSurfaceDefaults) {
    TSurface s;
    EXPECT_EQ(s.no_verts, 0);
    EXPECT_EQ(s.no_tris, 0);
    EXPECT_EQ(s.vert_array_size, 1);
    EXPECT_EQ(s.tri_array_size, 1);
    EXPECT_EQ(s.reset_vbo, -1);
    EXPECT_EQ(s.vmin, 1000000);
    EXPECT_EQ(s.vmax, 0);
    EXPECT_EQ(s.alpha_enable, 0);
    ASSERT_NE(s.brush, nullptr);
    EXPECT_EQ(s.vbo_id, (std::array<int32_t, 7>{}));
    EXPECT_TRUE(s.vert_coords.empty() && s.tris.empty() && s.vert_bone1_no.empty());
}

TEST(Surface, CapacityDoublesAndStaysAboveTheCount) {
    TSurface s;
    // Capacity after each AddVertex: 1 -> 2, 2 -> 4, 4 -> 4, 4 -> 8 ...
    const int expected[] = {2, 4, 4, 8, 8, 8, 8, 16};
    // AddVertex returns the new vertex's index and doubles the capacity whenever the count reaches
    // it, so the capacity stays above the count. For example, the fourth vertex brings the count
    // to 4, which equals the capacity of 4, so the capacity becomes 8.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.AddVertex(float(i), 0, 0), i);
        EXPECT_EQ(s.vert_array_size, expected[i]) << "after vertex " << i;
        const size_t cap = static_cast<size_t>(s.vert_array_size);
        // Per vertex of capacity there are 3 floats for position, 3 for the normal, 2 for each
        // texture set and 4 for colour.
        EXPECT_EQ(s.vert_coords.size(), cap * 3);
        EXPECT_EQ(s.vert_norm.size(), cap * 3);
        EXPECT_EQ(s.vert_tex_coords0.size(), cap * 2);
        EXPECT_EQ(s.vert_tex_coords1.size(), cap * 2);
        EXPECT_EQ(s.vert_col.size(), cap * 4);
    }
    // AddVertex never sizes the bone and weight arrays; they stay empty until something else fills
    // them.
    EXPECT_TRUE(s.vert_bone1_no.empty() && s.vert_weight4.empty());
    // AddTriangle returns the triangle count after adding. Triangle capacity follows the same
    // doubling (1, 2, 4, 4, 8), so 5 triangles leave 8 slots, which is 24 indices.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.AddTriangle(0, 1, 2), i + 1);
    EXPECT_EQ(s.tri_array_size, 8);
    EXPECT_EQ(s.tris.size(), 24u);
    // Earlier contents survive the growth.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.VertexX(i), float(i));
}

TEST(Surface, AddingAfterADirectWriteGrowsTheArraysTheWriterLeft) {
    // A writer replaces the arrays with exactly the vertices there are, as the bridge does each
    // frame; the capacity still says 8. The next vertices must land inside the arrays.
    auto s = OneTriangle();
    // These two vertices and the extra triangle bring the counts to 5 vertices and 2 triangles,
    // against capacities of 8 and 4.
    s->AddVertex(0, 0, 0);
    s->AddVertex(0, 0, 0);
    s->AddTriangle(2, 3, 4);
    ASSERT_EQ(s->vert_array_size, 8);
    ASSERT_EQ(s->tri_array_size, 4);
    // 15 floats is exactly 5 vertices of 3 floats, fewer than the capacity of 8. vert_tex_coords1
    // is not replaced and keeps its 16 floats.
    s->vert_coords = std::vector<float>(15, 5.0f);
    s->vert_norm = std::vector<float>(15, 0.0f);
    s->vert_tex_coords0 = std::vector<float>(10, 0.0f);
    s->vert_col = std::vector<float>(20, 1.0f);
    s->tris = std::vector<uint16_t>{2, 1, 0, 4, 3, 2};
    // The count of 5 is below the capacity of 8, so capacity doubling alone would not resize
    // anything. Vertices 5 to 7 only fit if the arrays are grown from their real lengths.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->AddVertex(7, 8, 9, 0.5f, 0.25f), 5 + i);
    // The triangles get numbers 3, 4 and 5, written past the 6 indices the writer left, even
    // though tri_array_size says 4.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->AddTriangle(5, 6, 7), 3 + i);
    EXPECT_EQ(s->VertexX(0), 5.0f);  // what the writer left stays
    EXPECT_EQ(s->VertexZ(7), 9.0f);
    EXPECT_EQ(s->VertexU(7), 0.5f);
    EXPECT_EQ(s->VertexV(6), 0.25f);
    // Vertex 7's colour was never set, so it reads as the opaque white default.
    EXPECT_EQ(s->VertexAlpha(7), 1.0f);
    // Triangle 4 is (5, 6, 7), and its corner 2 is vertex 7.
    EXPECT_EQ(s->TriangleVertex(4, 2), 7);
    const size_t cap = static_cast<size_t>(s->vert_array_size);
    EXPECT_GT(cap, 7u);
    EXPECT_GE(s->vert_coords.size(), cap * 3);
    EXPECT_GE(s->vert_tex_coords1.size(), cap * 2);
    EXPECT_GE(s->vert_col.size(), cap * 4);
    EXPECT_GE(s->tris.size(), static_cast<size_t>(s->tri_array_size) * 3);
}

TEST(Surface, BadVertexAndTriangleNumbersChangeNothingAndReadZero) {
    auto s = OneTriangle();
    // Real values are written first, so the snapshot below would show any stray write by a bad
    // number.
    s->VertexColor(1, 255, 255, 255, 1);
    s->VertexNormal(1, 1, 1, 1);
    s->VertexTexCoords(1, 1, 1, 0, 1);
    // Vertex 3 is not there; vertex 2 is, but a writer left the normals one vertex short.
    s->vert_norm.resize(6);
    const std::vector<float> coords = s->vert_coords, norm = s->vert_norm, col = s->vert_col,
                             uv0 = s->vert_tex_coords0, uv1 = s->vert_tex_coords1;
    const std::vector<uint16_t> tris = s->tris;
    // With no dirty bits set, any write that slipped through would show up in reset_vbo.
    s->reset_vbo = 0;
    testing_support::LogCapture log;
    // INT_MAX and INT_MIN are included so that multiplying an index by 3 or 4 cannot wrap around
    // into a valid slot.
    const int32_t bad[] = {-1, 3, 100, INT_MAX, INT_MIN};
    for (const int32_t v : bad) {
        EXPECT_EQ(s->VertexCoords(v, 1, 2, 3), 0);
        EXPECT_EQ(s->VertexColor(v, 1, 2, 3, 0.5f), 0);
        EXPECT_EQ(s->VertexNormal(v, 1, 2, 3), 0);
        // All three texture sets are refused for a bad vertex, including set 2.
        for (int32_t set = 0; set <= 2; ++set) EXPECT_EQ(s->VertexTexCoords(v, 1, 2, 0, set), 0);
        const std::function<float(int32_t)> getters[] = {
            [&](int32_t i) { return s->VertexX(i); },
            [&](int32_t i) { return s->VertexY(i); },
            [&](int32_t i) { return s->VertexZ(i); },
            [&](int32_t i) { return s->VertexRed(i); },
            [&](int32_t i) { return s->VertexGreen(i); },
            [&](int32_t i) { return s->VertexBlue(i); },
            [&](int32_t i) { return s->VertexAlpha(i); },
            [&](int32_t i) { return s->VertexNX(i); },
            [&](int32_t i) { return s->VertexNY(i); },
            [&](int32_t i) { return s->VertexNZ(i); },
            [&](int32_t i) { return s->VertexU(i, 0); },
            [&](int32_t i) { return s->VertexV(i, 1); },
        };
        // Every reader returns 0 for a vertex that is not there, instead of reading past the end.
        for (const auto& get : getters) EXPECT_EQ(get(v), 0.0f) << v;
        EXPECT_EQ(s->TriangleVertex(v, 0), 0) << v;
        EXPECT_EQ(s->TriangleNZ(v), 0.0f) << v;
    }
    // Corners outside 0 to 2 are refused even on a triangle that exists.
    EXPECT_EQ(s->TriangleVertex(0, 3), 0);
    EXPECT_EQ(s->TriangleVertex(0, -1), 0);
    // The short normal array: vertex 2's normal is not there, its position is.
    EXPECT_EQ(s->VertexNormal(2, 1, 2, 3), 0);
    EXPECT_EQ(s->VertexNX(2), 0.0f);
    EXPECT_EQ(s->VertexY(2), 1.0f);
    EXPECT_EQ(s->vert_coords, coords);
    EXPECT_EQ(s->vert_norm, norm);
    EXPECT_EQ(s->vert_col, col);
    EXPECT_EQ(s->vert_tex_coords0, uv0);
    EXPECT_EQ(s->vert_tex_coords1, uv1);
    EXPECT_EQ(s->tris, tris);
    EXPECT_EQ(s->reset_vbo, 0);  // nothing was written, nothing is dirty
    EXPECT_TRUE(log.contains("VertexCoords: no vertex 100 in a surface of 3 vertices"));
    // The message quotes no_verts (3) even when the shortfall is in the array itself.
    EXPECT_TRUE(log.contains("VertexNX: no vertex 2 in a surface of 3 vertices"));
    EXPECT_TRUE(
        log.contains("TriangleVertex: no corner 3 of triangle 0 in a surface of 1 triangles"));
    // Good numbers still work.
    EXPECT_EQ(s->TriangleVertex(0, 2), 2);
    EXPECT_EQ(s->VertexX(1), 1.0f);
}

TEST(Surface, LargestTriangleIndexFollowsEveryChange) {
    TSurface s;
    // -1 stands for a surface with no triangles.
    EXPECT_EQ(s.MaxTriIndex(), -1);
    s.AddTriangle(0, 1, 2);
    EXPECT_EQ(s.MaxTriIndex(), 2);
    s.AddTriangle(0, 7, 65000);
    EXPECT_EQ(s.MaxTriIndex(), 65000);
    // -1 keeps its low 16 bits, 0xFFFF, which is 65535, the largest index possible.
    s.AddTriangle(-1, 0, 0);  // kept as its low 16 bits
    EXPECT_EQ(s.MaxTriIndex(), 65535);
    // RemoveTri takes a shared_ptr. The do-nothing deleter keeps it from deleting this stack
    // object.
    TSurface::RemoveTri(std::shared_ptr<TSurface>(&s, [](TSurface*) {}), 2);
    // Removing triangle 2, which held the 65535, leaves 65000 from triangle 1 as the largest.
    EXPECT_EQ(s.MaxTriIndex(), 65000);
    // A direct writer that marks the triangles it rewrote in place.
    s.reset_vbo = 0;
    // Corners are stored reversed, so tris[3] is the first stored slot of triangle 1 and held
    // 65000. After the write, triangle 1 holds 4, 7 and 0, and the largest index is 7. The test
    // shows MaxTriIndex picking this up once kVboTris is marked.
    s.tris[3] = 4;
    s.reset_vbo |= TSurface::kVboTris;
    EXPECT_EQ(s.MaxTriIndex(), 7);
    s.reset_vbo = 0;
    // Clearing the triangles brings the answer back to the empty value.
    s.ClearSurface(0, 1);
    EXPECT_EQ(s.MaxTriIndex(), -1);
}

TEST(Surface, AddVertexStoresNegatedZAndDefaults) {
    TSurface s;
    s.reset_vbo = 0;
    const int v = s.AddVertex(1, 2, 3, 0.5f, 0.25f, 9);
    EXPECT_EQ(v, 0);
    // Adding vertices dirties nothing. The positions and texture sets are marked when a triangle
    // is added.
    EXPECT_EQ(s.reset_vbo, 0);  // AddVertex marks nothing
    // Z is stored negated (3 is stored as -3), and VertexZ negates it back.
    EXPECT_EQ(std::vector<float>(s.vert_coords.begin(), s.vert_coords.begin() + 3),
              (std::vector<float>{1, 2, -3}));
    EXPECT_EQ(s.vert_tex_coords0[0], 0.5f);
    EXPECT_EQ(s.vert_tex_coords0[1], 0.25f);
    // The default colour is opaque white, and the default normal is zero.
    EXPECT_EQ(std::vector<float>(s.vert_col.begin(), s.vert_col.begin() + 4),
              (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(std::vector<float>(s.vert_norm.begin(), s.vert_norm.begin() + 3),
              (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(s.VertexZ(0), 3.0f);
    EXPECT_EQ(s.VertexW(0, 0), 0.0f);
    EXPECT_EQ(s.VertexU(0, 1), 0.0f);  // set 1 untouched
}

TEST(Surface, TrianglesStoredReversedAndReadUnsigned) {
    TSurface s;
    s.reset_vbo = 0;
    // The return value is the new triangle count.
    EXPECT_EQ(s.AddTriangle(0, 1, 2), 1);
    // The corners are stored in reverse order, and TriangleVertex reverses them back on reading.
    EXPECT_EQ(s.tris[0], 2);
    EXPECT_EQ(s.tris[1], 1);
    EXPECT_EQ(s.tris[2], 0);
    // Adding a triangle marks bit 1 (positions), bit 2 (texture sets) and bit 16 (indices).
    EXPECT_EQ(s.reset_vbo, 1 | 2 | 16);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.TriangleVertex(0, c), c);
    // Indices keep their low 16 bits and read back unsigned.
    s.AddTriangle(40000, 65535, 65536 + 7);
    EXPECT_EQ(s.TriangleVertex(1, 0), 40000);
    EXPECT_EQ(s.TriangleVertex(1, 1), 65535);
    EXPECT_EQ(s.TriangleVertex(1, 2), 7);
}

TEST(Surface, SettersStoreTheirConventionAndMarkOnlyTheirBit) {
    auto s = OneTriangle();
    struct Case {
        const char* name;
        void (*set)(TSurface&);
        int32_t bit;
    };
    const Case cases[] = {
        {"coords", [](TSurface& t) { t.VertexCoords(1, 4, 5, 6); }, 1},
        {"texcoords", [](TSurface& t) { t.VertexTexCoords(1, 0.1f, 0.2f, 0.3f, 1); }, 2},
        {"texcoords set 2", [](TSurface& t) { t.VertexTexCoords(1, 7, 7, 7, 2); }, 2},
        {"normal", [](TSurface& t) { t.VertexNormal(1, 0, 0.6f, 0.8f); }, 4},
        {"colour", [](TSurface& t) { t.VertexColor(1, 255, 0, 0, 0.5f); }, 8},
    };
    // Each setter marks exactly its own bit: 1 positions, 2 texture coordinates (both sets), 4
    // normals, 8 colour.
    for (const Case& c : cases) {
        s->reset_vbo = 0;
        c.set(*s);
        EXPECT_EQ(s->reset_vbo, c.bit) << c.name;
    }
    // Index 5 is z of vertex 1, stored negated like AddVertex's z. The normal's z follows the same
    // rule.
    EXPECT_EQ(s->vert_coords[5], -6.0f);
    EXPECT_EQ(s->VertexX(1), 4.0f);
    EXPECT_EQ(s->VertexZ(1), 6.0f);
    EXPECT_EQ(s->vert_norm[5], -0.8f);
    EXPECT_EQ(s->VertexNY(1), 0.6f);
    EXPECT_EQ(s->VertexNZ(1), 0.8f);
    // Red, green and blue are stored divided by 255 (255 becomes 1), while alpha is stored as
    // given. VertexRed scales back up to 255.
    EXPECT_EQ(std::vector<float>(s->vert_col.begin() + 4, s->vert_col.begin() + 8),
              (std::vector<float>{1, 0, 0, 0.5f}));
    EXPECT_EQ(s->VertexRed(1), 255.0f);
    EXPECT_EQ(s->VertexAlpha(1), 0.5f);
    // Set 1 was written; set 2 wrote nothing anywhere.
    EXPECT_EQ(s->VertexU(1, 1), 0.1f);
    EXPECT_EQ(s->VertexV(1, 1), 0.2f);
    EXPECT_EQ(s->VertexU(1, 0), 0.0f);
    EXPECT_EQ(s->VertexU(1, 2), 0.0f);
    EXPECT_EQ(s->VertexV(1, 2), 0.0f);
}

TEST(Surface, FaceNormalInTheCallersFrame) {
    auto s = OneTriangle();
    // Edges (1,0,0) and (0,1,0) cross to (0,0,1). Because stored z is negated back, the normal
    // reads in the frame the vertices were given in.
    EXPECT_EQ(s->TriangleNX(0), 0.0f);
    EXPECT_EQ(s->TriangleNY(0), 0.0f);
    EXPECT_EQ(s->TriangleNZ(0), 1.0f);
    // Not normalised; a triangle in the y-z plane.
    auto t = TSurface::New();
    t->AddVertex(0, 0, 0);
    t->AddVertex(0, 2, 0);
    t->AddVertex(0, 0, 3);
    t->AddTriangle(0, 1, 2);
    // Edges (0,2,0) and (0,0,3) cross to (2·3, 0, 0) = (6, 0, 0). The length 6 shows the result is
    // left unnormalised.
    EXPECT_EQ(t->TriangleNX(0), 6.0f);
    EXPECT_EQ(t->TriangleNY(0), 0.0f);
    EXPECT_EQ(t->TriangleNZ(0), 0.0f);
}

TEST(Surface, ClearSurfaceEmptiesWhatItIsAskedTo) {
    auto s = OneTriangle();
    s->vert_bone1_no.assign(4, 3);
    s->reset_vbo = 0;
    // Clearing only the vertices resets their count and capacity and empties every per-vertex
    // array. The triangles and the bone arrays are left as they were.
    s->ClearSurface(1, 0);
    EXPECT_EQ(s->no_verts, 0);
    EXPECT_EQ(s->vert_array_size, 1);
    EXPECT_TRUE(s->vert_coords.empty() && s->vert_col.empty() && s->vert_tex_coords1.empty());
    EXPECT_EQ(s->vert_bone1_no.size(), 4u);  // bone arrays untouched
    EXPECT_EQ(s->no_tris, 1);
    EXPECT_EQ(s->TriangleVertex(0, 2), 2);
    // Every clear, even one that clears nothing, marks all buffers dirty with -1.
    EXPECT_EQ(s->reset_vbo, -1);

    s->reset_vbo = 0;
    s->ClearSurface(0, 1);
    EXPECT_EQ(s->no_tris, 0);
    EXPECT_EQ(s->tri_array_size, 1);
    EXPECT_TRUE(s->tris.empty());
    EXPECT_EQ(s->reset_vbo, -1);
    s->reset_vbo = 0;
    s->ClearSurface(0, 0);
    EXPECT_EQ(s->reset_vbo, -1);
}

TEST(Surface, RemoveTriKeepsOrderAndVertices) {
    auto s = TSurface::New();
    for (int i = 0; i < 5; ++i) s->AddVertex(float(i), 0, 0);
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(1, 2, 3);
    s->AddTriangle(2, 3, 4);
    // Removing triangle 1 shifts triangle 2 down into its slot, so the order is kept. The vertex
    // count does not change.
    TSurface::RemoveTri(s, 1);
    ASSERT_EQ(s->no_tris, 2);
    EXPECT_EQ(s->TriangleVertex(0, 0), 0);
    EXPECT_EQ(s->TriangleVertex(1, 0), 2);
    EXPECT_EQ(s->TriangleVertex(1, 2), 4);
    EXPECT_EQ(s->no_verts, 5);

    auto one = OneTriangle();
    TSurface::RemoveTri(one, 0);
    EXPECT_EQ(one->no_tris, 0);
    EXPECT_EQ(one->no_verts, 3);
    // With no triangles left, no vertex is in use, so RemoveVerts drops all of them.
    TSurface::RemoveVerts(one);
    EXPECT_EQ(one->no_verts, 0);
}

TEST(Surface, RemoveVertsRenumbersUsedVerticesAndKeepsTheirData) {
    auto s = TSurface::New();
    for (int i = 0; i < 6; ++i) {
        s->AddVertex(float(i), float(10 + i), float(20 + i), 0.1f * i, 0.2f * i);
        s->VertexNormal(i, 0, 0, float(i));
        s->VertexColor(i, 51.0f * i, 0, 255, 0.25f);
        s->VertexTexCoords(i, 0.5f * i, 0.75f, 0, 1);
    }
    // Vertices 0, 2 and 4 are unused.
    s->AddTriangle(5, 1, 3);
    // The used vertices 1, 3 and 5 keep their relative order as 0, 1 and 2. Triangle (5, 1, 3)
    // becomes (2, 0, 1).
    TSurface::RemoveVerts(s);
    ASSERT_EQ(s->no_verts, 3);
    ASSERT_EQ(s->no_tris, 1);
    const int old_of_new[] = {1, 3, 5};
    for (int n = 0; n < 3; ++n) {
        const int o = old_of_new[n];
        EXPECT_EQ(s->VertexX(n), float(o));
        EXPECT_EQ(s->VertexY(n), float(10 + o));
        EXPECT_EQ(s->VertexZ(n), float(20 + o));
        EXPECT_EQ(s->VertexNZ(n), float(o));
        // Red is 51 times the old index, so old vertex 5 reads 255.
        EXPECT_FLOAT_EQ(s->VertexRed(n), 51.0f * o);
        EXPECT_EQ(s->VertexBlue(n), 255.0f);
        EXPECT_EQ(s->VertexAlpha(n), 1.0f);  // alpha is not kept
        EXPECT_FLOAT_EQ(s->VertexU(n, 0), 0.1f * o);
        EXPECT_FLOAT_EQ(s->VertexU(n, 1), 0.5f * o);
        EXPECT_EQ(s->VertexV(n, 1), 0.75f);
    }
    EXPECT_EQ(s->TriangleVertex(0, 0), 2);
    EXPECT_EQ(s->TriangleVertex(0, 1), 0);
    EXPECT_EQ(s->TriangleVertex(0, 2), 1);
}

TEST(Surface, RemoveVertsDropsTrianglesNamingMissingVertices) {
    auto s = OneTriangle();
    s->AddTriangle(0, 1, 9);  // vertex 9 does not exist
    // The triangle that names vertex 9 is dropped. Vertices 0 to 2 stay because the first triangle
    // still uses them.
    TSurface::RemoveVerts(s);
    EXPECT_EQ(s->no_verts, 3);
    EXPECT_EQ(s->no_tris, 1);
}

TEST(Surface, CopyDuplicatesArraysAndBrushButNotBuffers) {
    auto s = OneTriangle();
    s->vert_weight2.assign(4, 0.5f);
    s->vmin = 3;
    s->vmax = 9;
    s->alpha_enable = 1;
    s->reset_vbo = 0;
    s->vbo_id[0] = 17;  // pretend it has buffers; the copy must not share them
    s->brush->red = 0.25f;
    // Copy gives the copy its own arrays and its own brush. It clears the buffer names, resets
    // reset_vbo to -1, and does not carry alpha_enable over.
    auto c = s->Copy();
    EXPECT_EQ(c->no_verts, 3);
    EXPECT_EQ(c->no_tris, 1);
    EXPECT_EQ(c->vert_coords, s->vert_coords);
    EXPECT_EQ(c->tris, s->tris);
    EXPECT_EQ(c->vert_weight2, s->vert_weight2);
    // The capacity is copied too: 3 vertices sit in a capacity of 4.
    EXPECT_EQ(c->vert_array_size, 4);
    EXPECT_EQ(c->vmin, 3);
    EXPECT_EQ(c->vmax, 9);
    EXPECT_EQ(c->vbo_id, (std::array<int32_t, 7>{}));
    EXPECT_EQ(c->reset_vbo, -1);
    EXPECT_EQ(c->alpha_enable, 0);
    ASSERT_NE(c->brush, nullptr);
    EXPECT_NE(c->brush, s->brush);
    EXPECT_EQ(c->brush->red, 0.25f);
    // Writing through the copy leaves the source's array unchanged.
    c->VertexCoords(0, 9, 9, 9);
    EXPECT_EQ(s->VertexX(0), 0.0f);
    s->vbo_id[0] = 0;  // no GL here
}

TEST(Surface, PaintSurfaceCopiesValuesAndTextureReferencesButNotFrame) {
    TSurface s;
    // With no brush to start from, PaintSurface creates one.
    s.brush = nullptr;
    TBrush b;
    b.no_texs = 2;
    b.name = "skin";
    b.red = 0.1f;
    b.alpha = 0.5f;
    b.shine = 0.3f;
    b.blend = 3;
    b.fx = 16;
    b.tex_frame = 4;
    b.tex[1] = std::make_shared<TTexture>();
    s.PaintSurface(std::make_shared<TBrush>(b));
    ASSERT_NE(s.brush, nullptr);
    EXPECT_EQ(s.brush->no_texs, 2);
    EXPECT_EQ(s.brush->name, "skin");
    EXPECT_EQ(s.brush->red, 0.1f);
    EXPECT_EQ(s.brush->alpha, 0.5f);
    EXPECT_EQ(s.brush->shine, 0.3f);
    EXPECT_EQ(s.brush->blend, 3);
    EXPECT_EQ(s.brush->fx, 16);
    // Every value is copied except tex_frame, which comes back as 0.
    EXPECT_EQ(s.brush->tex_frame, 0);
    // Textures are shared by reference, not duplicated.
    EXPECT_EQ(s.brush->tex[1], b.tex[1]);
}

TEST(Surface, CompareSortsOpaqueBeforeBlended) {
    std::vector<std::shared_ptr<TSurface>> list;
    for (int a : {1, 0, 1, 0}) {
        list.push_back(TSurface::New());
        list.back()->alpha_enable = a;
    }
    // Compare puts opaque surfaces (alpha_enable 0) before blended ones. stable_sort keeps the
    // original order within each group.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& x, const auto& y) { return x->Compare(y.get()) < 0; });
    EXPECT_EQ(list[0]->alpha_enable, 0);
    EXPECT_EQ(list[1]->alpha_enable, 0);
    EXPECT_EQ(list[2]->alpha_enable, 1);
    EXPECT_EQ(list[3]->alpha_enable, 1);
    EXPECT_EQ(list[0]->Compare(list[3].get()), -1);
    EXPECT_EQ(list[3]->Compare(list[0].get()), 1);
    // A null surface compares as equal.
    EXPECT_EQ(list[0]->Compare(nullptr), 0);
}

}  // namespace
