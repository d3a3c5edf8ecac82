/*
 * Keeps the collision kernel's mesh for one engine mesh and rebuilds it from the surfaces'
 * triangle and vertex arrays. TreeCheck discards the mesh when reset_col_tree is 1 and otherwise
 * builds one only when none exists, so edits that leave the flag at 0 keep the old mesh.
 */
#include "engine/col_tree.h"

#include <vector>

#include "collision/mesh.h"
#include "engine/mesh.h"
#include "engine/surface.h"

TColTree::~TColTree() {
    ColMeshFree(c_col_tree);
}

int32_t TColTree::TreeCheck(TMesh& mesh) {
    if (reset_col_tree == 1) {
        ColMeshFree(c_col_tree);
        c_col_tree = nullptr;
        reset_col_tree = 0;
    }
    if (c_col_tree) return 0;

    ColMeshBuilder* builder = ColBuilderNew();
    // Vertex numbers run on across the surfaces, past what 16 bits hold in a large mesh.
    int32_t offset = 0;
    std::vector<int32_t> tris;
    std::vector<float> coords;
    const int32_t count = mesh.CountSurfaces();
    for (int32_t s = 1; s <= count; ++s) {
        const auto surf = mesh.GetSurface(s);
        if (!surf || surf->no_tris < 1 || surf->no_verts < 1) continue;
        const size_t ntri = static_cast<size_t>(surf->no_tris);
        const size_t nvert = static_cast<size_t>(surf->no_verts);
        // Arrays written directly may be shorter than the counts say: take what is there.
        if (surf->tris.size() < ntri * 3 || surf->vert_coords.size() < nvert * 3) continue;
        // The arrays are copied into scratch vectors, so the offsets, swaps and negation below
        // never alter the surface.
        tris.assign(surf->tris.begin(), surf->tris.begin() + static_cast<std::ptrdiff_t>(ntri * 3));
        coords.assign(surf->vert_coords.begin(), surf->vert_coords.begin() + nvert * 3);
        for (size_t t = 0; t < ntri; ++t) {
            int32_t* tri = &tris[t * 3];
            for (int k = 0; k < 3; ++k) tri[k] += offset;
            // Swapping corners 0 and 2 reverses the winding, which keeps faces oriented the same
            // way once z is negated below.
            std::swap(tri[0], tri[2]);
        }
        for (size_t v = 0; v < nvert; ++v) coords[v * 3 + 2] = -coords[v * 3 + 2];
        ColBuilderAddSurface32(builder, surf->no_tris, surf->no_verts, tris.data(), coords.data(),
                               s);
        // Only surfaces that were added advance the offset: with surfaces of 4 and 6 vertices, the
        // second one's indices run 4 to 9.
        offset += surf->no_verts;
    }
    c_col_tree = ColMeshNew(builder);
    ColBuilderFree(builder);
    return 0;
}
