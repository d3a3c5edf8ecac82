/*
 * Builds read-only collision meshes from triangles and vertices gathered in a builder. ColMeshNew
 * copies the vertices and keeps only triangles whose corners name existing vertices. It then
 * halves the triangle list by centroid along the longest box axis, recursively, until at most
 * kColLeafSize remain. Nodes are owned through root, and the mesh's leaf list points into the same
 * tree.
 */
#include "collision/mesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Builds a node from a list of triangle indices; leaves are appended to the mesh's leaf list
// in the order they are made (left subtree completely before right).
ColTreeNode* ColTreeBuild(ColMesh& mesh, const std::vector<ColVec3>& centroids,
                          std::vector<int32_t>& list, std::vector<std::pair<float, int32_t>>& keys);

// Moves list into the leaf, so the caller must not read it afterwards.
ColTreeNode* ColTreeLeafNew(ColMesh& mesh, std::vector<int32_t>& list) {
    auto* leaf = new ColTreeNode;
    leaf->box = ColTrianglesBox(mesh, list.data(), static_cast<int32_t>(list.size()));
    leaf->triangles = std::move(list);
    mesh.leaves.push_back(leaf);
    return leaf;
}

// Orders floats ascending with NaN after everything, so a corrupt coordinate cannot break
// the sort.
bool KeyBefore(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

ColTreeNode* ColTreeBuild(ColMesh& mesh, const std::vector<ColVec3>& centroids,
                          std::vector<int32_t>& list,
                          std::vector<std::pair<float, int32_t>>& keys) {
    // For example, 40 triangles split 20/20 and then 10/10, giving four leaves, while 17 split 8/9
    // into two leaves. An empty list becomes a leaf with no triangles.
    if (list.size() <= static_cast<size_t>(kColLeafSize)) return ColTreeLeafNew(mesh, list);

    auto* node = new ColTreeNode;
    node->box = ColTrianglesBox(mesh, list.data(), static_cast<int32_t>(list.size()));
    const int axis = ColSplitAxis(node->box);

    // Stable order by the centroid coordinate on the split axis: equal keys keep list order.
    keys.clear();
    // keys is one scratch vector shared by the whole recursion. It is read completely into first
    // and second before either recursive call refills it.
    for (int32_t t : list) {
        const ColVec3& c = centroids[t];
        keys.emplace_back(axis == 0 ? c.x : axis == 1 ? c.y : c.z, t);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return KeyBefore(a.first, b.first); });

    const size_t n = list.size();
    const size_t h = n / 2;
    std::vector<int32_t> first(h), second(n - h);
    for (size_t i = 0; i < h; ++i) first[i] = keys[i].second;
    for (size_t i = h; i < n; ++i) second[i - h] = keys[i].second;
    // Releases the parent's list before recursing, so the index lists along one path of the
    // recursion do not all stay allocated.
    std::vector<int32_t>().swap(list);

    node->left = ColTreeBuild(mesh, centroids, first, keys);
    node->right = ColTreeBuild(mesh, centroids, second, keys);
    return node;
}

void ColTreeNodeFree(ColTreeNode* node) {
    if (!node) return;
    // Frees the children first, since the parent holds the only pointers to them.
    ColTreeNodeFree(node->left);
    ColTreeNodeFree(node->right);
    delete node;
}

}  // namespace

ColMeshBuilder* ColBuilderNew() {
    return new ColMeshBuilder;
}

void ColBuilderAddSurface(ColMeshBuilder* builder, int32_t triangleCount, int32_t vertexCount,
                          const int16_t* indices, const float* vertices, int32_t surface) {
    // The engine's index arrays hold unsigned 16-bit values in int16 storage: widen without
    // sign extension so vertices 32768 to 65535 stay addressable.
    auto widen = [](int16_t v) { return static_cast<int32_t>(static_cast<uint16_t>(v)); };
    if (triangleCount > 0) {
        builder->triangles.reserve(builder->triangles.size() + triangleCount);
        for (int32_t i = 0; i < triangleCount; ++i) {
            // Indices are stored as given, so any offset for earlier surfaces' vertices must
            // already be in them; index records i, the position within this surface.
            builder->triangles.push_back({surface, widen(indices[3 * i]), widen(indices[3 * i + 1]),
                                          widen(indices[3 * i + 2]), i});
        }
    }
    // With a triangle count of 0, the 32-bit path only appends the vertices.
    ColBuilderAddSurface32(builder, 0, vertexCount, nullptr, vertices, surface);
}

void ColBuilderAddSurface32(ColMeshBuilder* builder, int32_t triangleCount, int32_t vertexCount,
                            const int32_t* indices, const float* vertices, int32_t surface) {
    if (triangleCount > 0) {
        builder->triangles.reserve(builder->triangles.size() + triangleCount);
        for (int32_t i = 0; i < triangleCount; ++i)
            builder->triangles.push_back(
                {surface, indices[3 * i], indices[3 * i + 1], indices[3 * i + 2], i});
    }
    if (vertexCount > 0) {
        builder->vertices.reserve(builder->vertices.size() + vertexCount);
        for (int32_t j = 0; j < vertexCount; ++j) {
            builder->vertices.push_back(
                {vertices[3 * j], vertices[3 * j + 1], vertices[3 * j + 2]});
        }
    }
}

void ColBuilderFree(ColMeshBuilder* builder) {
    delete builder;
}

ColVec3 ColTriangleCentroid(const ColMesh& mesh, const ColTriangle& t) {
    const ColVec3& c0 = mesh.vertices[t.corner0];
    const ColVec3& c1 = mesh.vertices[t.corner1];
    const ColVec3& c2 = mesh.vertices[t.corner2];
    // Both the constant 0.33333334f and the order c1, c0, c2 affect rounding; changing either can
    // change the sort order and therefore the tree.
    return {(c1.x + c0.x + c2.x) * 0.33333334f, (c1.y + c0.y + c2.y) * 0.33333334f,
            (c1.z + c0.z + c2.z) * 0.33333334f};
}

int ColSplitAxis(const ColBox& box) {
    const float ex = box.max.x - box.min.x;
    const float ey = box.max.y - box.min.y;
    const float ez = box.max.z - box.min.z;
    float m = ex;
    if (ey > m) m = ey;
    if (ez > m) m = ez;
    // Checking y before z settles ties: extents (2, 2, 1) give 1, (3, 1, 3) give 2, and equal
    // extents give 1.
    if (ey == m) return 1;
    if (ez == m) return 2;
    return 0;
}

ColBox ColTrianglesBox(const ColMesh& mesh, const int32_t* list, int32_t count) {
    ColBox box = ColBoxEmpty();
    for (int32_t i = 0; i < count; ++i) {
        const ColTriangle& t = mesh.triangles[list[i]];
        ColBoxAdd(box, mesh.vertices[t.corner0]);
        ColBoxAdd(box, mesh.vertices[t.corner1]);
        ColBoxAdd(box, mesh.vertices[t.corner2]);
    }
    return box;
}

ColMesh* ColMeshNew(ColMeshBuilder* builder) {
    auto* mesh = new ColMesh;
    mesh->vertices = builder->vertices;
    // A corner past the vertex list would read outside it in every later test: leave such
    // triangles out (each kept triangle still carries its surface and index).
    const auto vertexCount = static_cast<int64_t>(mesh->vertices.size());
    mesh->triangles.reserve(builder->triangles.size());
    for (const ColTriangle& t : builder->triangles) {
        if (t.corner0 >= 0 && t.corner0 < vertexCount && t.corner1 >= 0 &&
            t.corner1 < vertexCount && t.corner2 >= 0 && t.corner2 < vertexCount)
            mesh->triangles.push_back(t);
    }

    const auto n = static_cast<int32_t>(mesh->triangles.size());
    std::vector<ColVec3> centroids(n);
    // Centroids and list use positions in the filtered triangles, which differ from the builder's
    // positions once a triangle is dropped.
    for (int32_t t = 0; t < n; ++t) centroids[t] = ColTriangleCentroid(*mesh, mesh->triangles[t]);

    std::vector<int32_t> list(n);
    for (int32_t t = 0; t < n; ++t) list[t] = t;
    std::vector<std::pair<float, int32_t>> keys;
    keys.reserve(n);
    // With no triangles left, the root is a single empty leaf, which is also the one entry in
    // leaves.
    mesh->root = ColTreeBuild(*mesh, centroids, list, keys);
    return mesh;
}

void ColMeshFree(ColMesh* mesh) {
    if (!mesh) return;
    // Leaves are freed here as tree nodes; the leaves vector goes with the mesh without freeing
    // its pointers again.
    ColTreeNodeFree(mesh->root);
    delete mesh;
}
