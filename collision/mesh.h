#pragma once
// Collision meshes: a read-only copy of a mesh's triangles and vertices, organised as a binary
// tree of axis-aligned boxes so a sweep only looks at the triangles near it.
//
// Use: ColBuilderNew, ColBuilderAddSurface once per surface (indices already offset by the
// vertices of the surfaces before), ColMeshNew, ColBuilderFree; later ColMeshFree.

#include <cstdint>
#include <vector>

#include "collision/records.h"

// One triangle of a collision mesh; corners index the mesh's vertex list.
struct ColTriangle {
    int32_t surface;  // number the caller gave with the surface
    int32_t corner0;
    int32_t corner1;
    int32_t corner2;
    int32_t index;  // position within its own surface (0 for the surface's first triangle)
};

// Accumulates the triangles and vertices of several surfaces.
struct ColMeshBuilder {
    std::vector<ColTriangle> triangles;  // in the order added
    std::vector<ColVec3> vertices;       // in the order added
};

// One node of the box tree. A leaf lists 1 to 16 triangles (0 only as the root of a mesh
// without triangles); an inner node has two children and lists none.
struct ColTreeNode {
    ColBox box;                      // bounds of all corners of the triangles below, mesh space
    ColTreeNode* left = nullptr;     // owned; null in a leaf
    ColTreeNode* right = nullptr;    // owned; null in a leaf
    std::vector<int32_t> triangles;  // indices into the mesh's triangle array
};

struct ColMesh {
    std::vector<ColVec3> vertices;       // mesh space
    std::vector<ColTriangle> triangles;  // the builder's triangles whose corners name vertices
    ColTreeNode* root = nullptr;         // owned
    std::vector<ColTreeNode*> leaves;    // every leaf, depth first, first half before second
};

// Leaves hold at most this many triangles.
inline constexpr int kColLeafSize = 16;

ColMeshBuilder* ColBuilderNew();
// Appends one triangle per index triple (indices are unsigned 16-bit values, 0 to 65535, kept
// in the engine's int16 arrays), then one vertex per coordinate triple. A count of 0 or less
// appends nothing of that kind.
void ColBuilderAddSurface(ColMeshBuilder* builder, int32_t triangleCount, int32_t vertexCount,
                          const int16_t* indices, const float* vertices, int32_t surface);
// The same with 32-bit indices (0 and above), for meshes whose surfaces hold more than 65536
// vertices together: the offsets of later surfaces do not fit 16 bits.
void ColBuilderAddSurface32(ColMeshBuilder* builder, int32_t triangleCount, int32_t vertexCount,
                            const int32_t* indices, const float* vertices, int32_t surface);
void ColBuilderFree(ColMeshBuilder* builder);

// A new collision mesh of the builder's current contents; the builder is unchanged. A triangle
// with a corner past the builder's vertices is left out.
ColMesh* ColMeshNew(ColMeshBuilder* builder);
void ColMeshFree(ColMesh* mesh);

// Bounds of all corners of the listed triangles; the empty box for an empty list.
ColBox ColTrianglesBox(const ColMesh& mesh, const int32_t* list, int32_t count);

// The centroid used to order triangles in the tree build: (c1 + c0 + c2) * 0.33333334.
ColVec3 ColTriangleCentroid(const ColMesh& mesh, const ColTriangle& t);

// Split axis of a node box: 0 x, 1 y, 2 z. The largest extent wins; ties go to y, then z.
int ColSplitAxis(const ColBox& box);
