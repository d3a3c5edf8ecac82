/*
 * Checks how meshes are built. The builder records each surface's triangles with their surface
 * number, per-surface index and raw unsigned corners, and ColMeshNew drops triangles whose corners
 * are out of range. It then builds a tree whose leaves hold 1 to 16 triangles, halving larger sets
 * by centroid along ColSplitAxis. Soup assembles meshes of separate triangles. CheckNode
 * recursively verifies the tree's shape, its bounds and the order of m->leaves. The random test
 * runs that check over many seeded builds with tied centroids.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "collision/mesh.h"
#include "tests/support/test_support.h"

namespace {

// A soup of separate triangles, triangle t using vertices 3t, 3t + 1, 3t + 2.
struct Soup {
    std::vector<int16_t> indices;
    std::vector<float> vertices;

    // Corners are numbered from the current vertex count, so triangles never share vertices; the
    // int16 cast limits a soup to 32767 vertices.
    void add(ColVec3 a, ColVec3 b, ColVec3 c) {
        const auto base = static_cast<int16_t>(vertices.size() / 3);
        for (int k = 0; k < 3; ++k) indices.push_back(static_cast<int16_t>(base + k));
        for (const ColVec3& p : {a, b, c}) vertices.insert(vertices.end(), {p.x, p.y, p.z});
    }
    int32_t triangles() const { return static_cast<int32_t>(indices.size() / 3); }
    int32_t vertexCount() const { return static_cast<int32_t>(vertices.size() / 3); }

    // Every soup triangle goes into surface 1, and the builder is freed as soon as the mesh
    // exists.
    ColMesh* build() const {
        ColMeshBuilder* b = ColBuilderNew();
        ColBuilderAddSurface(b, triangles(), vertexCount(), indices.data(), vertices.data(), 1);
        ColMesh* m = ColMeshNew(b);
        ColBuilderFree(b);
        return m;
    }
};

// A small triangle whose centroid is exactly (x, y, z).
void AddAt(Soup& s, float x, float y, float z) {
    // The centroid is ((x - 0.25) + (x + 0.25) + x) / 3 = x, and y and z are unchanged.
    s.add({x - 0.25f, y, z}, {x + 0.25f, y, z}, {x, y, z});
}

// This copies the leaf's triangle list so it can be compared with an expected vector.
std::vector<int32_t> Leaf(const ColTreeNode* n) {
    return n->triangles;
}

TEST(ColMeshTree, LeafSizeAndHalving) {
    Soup s16, s17;
    for (int i = 0; i < 16; ++i) AddAt(s16, float(i), 0, 0);
    for (int i = 0; i < 17; ++i) AddAt(s17, float(i), 0, 0);

    // Sixteen triangles fit one leaf, so the root itself is the only leaf and has no children.
    ColMesh* m = s16.build();
    ASSERT_NE(m->root, nullptr);
    EXPECT_EQ(m->root->left, nullptr);
    EXPECT_EQ(m->root->triangles.size(), 16u);
    ASSERT_EQ(m->leaves.size(), 1u);
    EXPECT_EQ(m->leaves[0], m->root);
    ColMeshFree(m);

    // Seventeen triangles force a split: the left half takes 17 / 2 = 8 and the right takes 9. The
    // root box spans from the first triangle's -0.25 to the last one's 16 + 0.25.
    m = s17.build();
    ASSERT_NE(m->root->left, nullptr);
    ASSERT_NE(m->root->right, nullptr);
    EXPECT_TRUE(m->root->triangles.empty());
    EXPECT_EQ(Leaf(m->root->left), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Leaf(m->root->right), (std::vector<int32_t>{8, 9, 10, 11, 12, 13, 14, 15, 16}));
    ASSERT_EQ(m->leaves.size(), 2u);
    EXPECT_EQ(m->leaves[0], m->root->left);
    EXPECT_EQ(m->leaves[1], m->root->right);
    EXPECT_FLOAT_EQ(m->root->box.min.x, -0.25f);
    EXPECT_FLOAT_EQ(m->root->box.max.x, 16.25f);
    ColMeshFree(m);
}

// An empty builder still yields a root leaf, with an inverted box (min above max, infinite
// components). Both free functions accept null.
TEST(ColMeshTree, EmptyMeshIsOneEmptyLeaf) {
    ColMeshBuilder* b = ColBuilderNew();
    ColMesh* m = ColMeshNew(b);
    ColBuilderFree(b);
    ASSERT_NE(m->root, nullptr);
    EXPECT_TRUE(m->root->triangles.empty());
    EXPECT_EQ(m->root->left, nullptr);
    EXPECT_EQ(m->root->right, nullptr);
    ASSERT_EQ(m->leaves.size(), 1u);
    EXPECT_GT(m->root->box.min.x, m->root->box.max.x);
    EXPECT_TRUE(std::isinf(m->root->box.min.y));
    ColMeshFree(m);
    ColMeshFree(nullptr);
    ColBuilderFree(nullptr);
}

TEST(ColMeshTree, SplitAxisPrefersYThenZOnTies) {
    struct Case {
        ColVec3 extent;
        int axis;
    };
    // The widest axis wins. Ties prefer y, then z, so x is chosen only when strictly widest: (2,
    // 2, 1) gives y, (2, 1, 2) gives z, and (0, 0, 0) gives y.
    const Case cases[] = {{{2, 2, 1}, 1}, {{2, 1, 2}, 2}, {{3, 1, 2}, 0}, {{1, 1, 1}, 1},
                          {{1, 2, 2}, 1}, {{1, 0, 3}, 2}, {{0, 0, 0}, 1}};
    for (const Case& c : cases) {
        // The box runs from -1 to extent - 1 on each axis, so its size equals the case's extent.
        const ColBox box{{-1, -1, -1}, {c.extent.x - 1, c.extent.y - 1, c.extent.z - 1}};
        EXPECT_EQ(ColSplitAxis(box), c.axis)
            << c.extent.x << " " << c.extent.y << " " << c.extent.z;
    }

    // In a build: centroids run along z with falling index, x and y spread less; the split
    // sorts by z, so the highest indices go left.
    Soup s;
    // Centroid z falls from 16 to 0 while x only alternates between 0 and 0.1, so z is widest. The
    // lowest z values, which belong to the highest indices, make up the left eight.
    for (int i = 0; i < 17; ++i) AddAt(s, 0.1f * float(i % 2), 0, float(16 - i));
    ColMesh* m = s.build();
    EXPECT_EQ(Leaf(m->root->left), (std::vector<int32_t>{16, 15, 14, 13, 12, 11, 10, 9}));
    ColMeshFree(m);
}

TEST(ColMeshTree, EqualCentroidsKeepIndexOrder) {
    Soup s;
    // 17 triangles with the same centroid coordinate on the split axis (x is widest: some
    // triangles are wide but all centre on x = 0); the lower indices go left.
    for (int i = 0; i < 17; ++i) {
        // Triangle 5 spans x from -4 to 4, so x is widest, yet every centroid has x = (-w + w + 0)
        // / 3 = 0. The split therefore keeps index order among the equal keys.
        const float w = (i == 5) ? 4.0f : 1.0f;
        s.add({-w, 0, float(i) * 0.01f}, {w, 0, float(i) * 0.01f}, {0, 0.01f, float(i) * 0.01f});
    }
    ColMesh* m = s.build();
    ASSERT_EQ(ColSplitAxis(m->root->box), 0);
    EXPECT_EQ(Leaf(m->root->left), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    ColMeshFree(m);
}

TEST(ColMeshBuilder, SurfacesKeepTheirNumbersAndIndicesUnchanged) {
    const int16_t first[] = {0, 1, 2};
    const float firstVerts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int16_t second[] = {3, 4, 5, 4, 5, 6};
    const float secondVerts[] = {0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    ColMeshBuilder* b = ColBuilderNew();
    ColBuilderAddSurface(b, 1, 3, first, firstVerts, 7);
    ColBuilderAddSurface(b, 2, 4, second, secondVerts, 9);
    // A surface with zero triangles appends no vertices, even with a vertex count of -1 and null
    // arrays.
    ColBuilderAddSurface(b, 0, -1, nullptr, nullptr, 11);  // nothing appended
    ASSERT_EQ(b->triangles.size(), 3u);
    ASSERT_EQ(b->vertices.size(), 7u);
    const ColTriangle& t = b->triangles[1];
    EXPECT_EQ(t.surface, 9);
    // Index counts within its own surface: this is the first triangle of surface 9, and the next
    // one is 1.
    EXPECT_EQ(t.index, 0);
    EXPECT_EQ(t.corner0, 3);  // the kernel adds no offset
    EXPECT_EQ(b->triangles[2].index, 1);
    // Vertex 6 is the fourth vertex of the second surface, (1, 1, 1).
    EXPECT_FLOAT_EQ(b->vertices[6].z, 1);

    ColMesh* m = ColMeshNew(b);
    EXPECT_EQ(b->triangles.size(), 3u);  // the builder is unchanged
    EXPECT_EQ(m->triangles.size(), 3u);
    ColMeshFree(m);
    ColBuilderFree(b);
}

TEST(ColMeshBuilder, IndicesAreUnsignedAndCheckedAgainstTheVertices) {
    // 40000 vertices: indices above 32767 are stored in int16 with the top bit set.
    const int n = 40000;
    std::vector<float> verts(3 * n);
    for (int v = 0; v < n; ++v) {
        verts[3 * v] = float(v % 200);
        verts[3 * v + 1] = float(v / 200);
    }
    // Going through uint16 stores values above 32767 as negative int16; the builder must read them
    // back as unsigned.
    auto idx = [](int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
    const int16_t indices[] = {idx(39999), idx(39998), idx(33000),
                               idx(0),     idx(1),     idx(40001)};  // second is out of range
    ColMeshBuilder* b = ColBuilderNew();
    ColBuilderAddSurface(b, 2, n, indices, verts.data(), 1);
    EXPECT_EQ(b->triangles[0].corner0, 39999);
    EXPECT_EQ(b->triangles[0].corner2, 33000);
    ColMesh* m = ColMeshNew(b);
    // The triangle with corner 40001, at or past the 40000 vertices, is left out of the mesh, and
    // the remaining one keeps index 0.
    ASSERT_EQ(m->triangles.size(), 1u);
    EXPECT_EQ(m->triangles[0].corner1, 39998);
    EXPECT_EQ(m->triangles[0].index, 0);
    ColMeshFree(m);
    ColBuilderFree(b);
}

// Walks the tree checking shape and bounds; counts how often each triangle is listed.
void CheckNode(const ColMesh& m, const ColTreeNode* node, std::vector<int>& seen,
               std::vector<const ColTreeNode*>& leafOrder, std::vector<int32_t>& below) {
    // below returns every triangle under node, which lets the caller check its own box and half
    // sizes.
    below.clear();
    if (node->left || node->right) {
        ASSERT_TRUE(node->left && node->right);
        ASSERT_TRUE(node->triangles.empty());
        std::vector<int32_t> l, r;
        CheckNode(m, node->left, seen, leafOrder, l);
        CheckNode(m, node->right, seen, leafOrder, r);
        // The halves differ by at most one, the second being the larger.
        const size_t n = l.size() + r.size();
        // The left half holds n / 2 rounded down, so 17 splits as 8 and 9.
        EXPECT_EQ(l.size(), n / 2);
        below = l;
        below.insert(below.end(), r.begin(), r.end());
    } else {
        EXPECT_GE(node->triangles.size(), 1u);
        EXPECT_LE(node->triangles.size(), 16u);
        // Leaves are appended depth-first, left before right, which is the order that m->leaves
        // must match.
        leafOrder.push_back(node);
        for (int32_t t : node->triangles) ++seen[t];
        below = node->triangles;
    }
    // Each corner of each triangle under a node must lie within its box, bounds included.
    for (int32_t t : below) {
        const ColTriangle& tri = m.triangles[t];
        for (int32_t c : {tri.corner0, tri.corner1, tri.corner2}) {
            const ColVec3& p = m.vertices[c];
            EXPECT_TRUE(p.x >= node->box.min.x && p.x <= node->box.max.x);
            EXPECT_TRUE(p.y >= node->box.min.y && p.y <= node->box.max.y);
            EXPECT_TRUE(p.z >= node->box.min.z && p.z <= node->box.max.z);
        }
    }
}

TEST(ColMeshTree, RandomBuildsKeepTheTreeInvariants) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coord(-50, 50);
    std::uniform_int_distribution<int> count(1, 1500);
    for (int round = 0; round < 30; ++round) {
        // Shared vertices, some duplicated centroids (quantised coordinates) to exercise ties.
        const int vertexCount = 300;
        std::vector<float> verts(3 * vertexCount);
        // In odd rounds coordinates are truncated to the integers -4 to 4, so many centroids
        // coincide and the splits meet ties.
        for (float& f : verts) f = (round % 2) ? float(int(coord(random)) / 10) : coord(random);
        const int triangles = count(random);
        std::vector<int16_t> indices(3 * triangles);
        std::uniform_int_distribution<int> pick(0, vertexCount - 1);
        // Random picks can repeat a corner, yet the check below still expects every triangle to
        // appear in exactly one leaf.
        for (int16_t& i : indices) i = static_cast<int16_t>(pick(random));
        ColMeshBuilder* b = ColBuilderNew();
        ColBuilderAddSurface(b, triangles, vertexCount, indices.data(), verts.data(), 1);
        ColMesh* m = ColMeshNew(b);
        ColBuilderFree(b);

        std::vector<int> seen(triangles, 0);
        std::vector<const ColTreeNode*> leafOrder;
        std::vector<int32_t> all;
        CheckNode(*m, m->root, seen, leafOrder, all);
        for (int t = 0; t < triangles; ++t) ASSERT_EQ(seen[t], 1) << "triangle " << t;
        ASSERT_EQ(leafOrder.size(), m->leaves.size());
        for (size_t i = 0; i < leafOrder.size(); ++i) EXPECT_EQ(leafOrder[i], m->leaves[i]);
        ColMeshFree(m);
    }
}

}  // namespace
