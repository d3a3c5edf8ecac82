#pragma once
// TColTree: the holder of one mesh's kernel collision mesh.
//
// Every mesh owns one. `c_col_tree` is the kernel mesh built from the mesh's surfaces (null until
// a pick or a collision pass first needs it); `reset_col_tree` is 1 when the mesh's geometry
// changed as a whole and the kernel mesh must be built again. Reclaiming the holder frees the
// kernel mesh.

#include <cstdint>

struct ColMesh;
class TMesh;

class TColTree {
public:
    ColMesh* c_col_tree = nullptr;
    int32_t reset_col_tree = 0;

    TColTree() = default;
    virtual ~TColTree();
    TColTree(const TColTree&) = delete;
    TColTree& operator=(const TColTree&) = delete;

    // Makes sure c_col_tree holds a kernel mesh of the mesh's current surfaces: drops a stale one
    // (reset_col_tree 1) and builds a new one when there is none. The kernel receives the
    // caller's coordinates: z negated back and corners 0 and 2 swapped; surfaces count from 1.
    virtual int32_t TreeCheck(TMesh& mesh);
};
