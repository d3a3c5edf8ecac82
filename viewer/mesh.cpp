/*
 * Each CB3DMesh keeps its engine surfaces in surf, which grows only when Build is given the next
 * free index. Build must therefore reach index n before Update or PaintMaterial can act on it;
 * those two return 0 and do nothing for a missing or empty slot. Build makes the engine mesh on
 * its first call and logs whether it built or rebuilt. AddMap binds a map's texture to a layer of
 * the material's brush and records the map.
 */
#include "viewer/mesh.h"

#include <utility>

#include "engine/brush.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "runtime/debug_log.h"
#include "runtime/text.h"
#include "viewer/model.h"

int32_t CB3DMesh::PaintMaterial(int32_t index, const std::shared_ptr<TBrush>& brush) {
    // An out-of-range index and a filled slot both return 0, so the result never tells whether
    // painting happened.
    if (index < 0 || static_cast<size_t>(index) >= surf.size() || !surf[index]) return 0;
    surf[static_cast<size_t>(index)]->PaintSurface(brush);
    return 0;
}

uint8_t CB3DMesh::Build(int32_t index, std::span<const float> vertices,
                        std::span<const int16_t> faces) {
    // Without a core mesh nothing is created and isloaded stays 0.
    if (!CMesh) {
        rt::DebugLog("Cmesh was null!");
        return 0;
    }
    if (!B3dMesh) {
        // A mesh whose model has gone gets an engine mesh of its own, without a parent.
        const std::shared_ptr<CB3DModelBase> model = parent.lock();
        B3dMesh = TMesh::CreateMesh(model ? model->B3dModel.get() : nullptr);
    }
    // Surfaces are made one index after the other; an index past the next one has no surface
    // to fill.
    if (index < 0 || static_cast<size_t>(index) > surf.size()) return 0;
    std::shared_ptr<TSurface> s;
    // With two surfaces, index 2 appends a new one, index 1 refills the existing one, and index 3
    // is refused even though the engine mesh was already made above.
    if (static_cast<size_t>(index) == surf.size()) {
        s = B3dMesh->CreateSurface(nullptr);
        surf.push_back(s);
        rt::DebugLog("Build: " + rt::intToText(index));
    } else {
        s = surf[static_cast<size_t>(index)];
        s->ClearSurface(1, 1);
        rt::DebugLog("ReBuild: " + rt::intToText(index));
    }
    for (size_t k = 0; k + 2 < vertices.size(); k += 3)
        s->AddVertex(vertices[k], vertices[k + 1], vertices[k + 2], 0.0f, 0.0f, 0.0f);
    // The renderer hands out 16-bit indices: read them as unsigned, 0 to 65535.
    for (size_t k = 0; k + 2 < faces.size(); k += 3)
        s->AddTriangle(static_cast<uint16_t>(faces[k]), static_cast<uint16_t>(faces[k + 1]),
                       static_cast<uint16_t>(faces[k + 2]));
    s->UpdateNormals();
    isloaded = 1;
    return 1;
}

int32_t CB3DMesh::Update(int32_t index, std::vector<float>&& positions,
                         std::vector<float>&& normals, std::vector<float>&& texcoords) {
    if (index < 0 || static_cast<size_t>(index) >= surf.size() || !surf[index]) return 0;
    TSurface& s = *surf[static_cast<size_t>(index)];
    s.vert_coords = std::move(positions);
    s.vert_norm = std::move(normals);
    s.vert_tex_coords0 = std::move(texcoords);
    // The flags are OR-ed in, so any re-upload flags already pending are kept.
    s.reset_vbo |= TSurface::kVboCoords | TSurface::kVboTexCoords | TSurface::kVboNormals;
    return 0;
}

CB3DMaterial::CB3DMaterial() : B3dBrush(TBrush::CreateBrush(255.0f, 255.0f, 255.0f)) {}

int32_t CB3DMaterial::AddMap(const std::shared_ptr<CB3DTexture>& texture, int32_t index) {
    if (!texture) return 0;
    if (texture->tex && B3dBrush) B3dBrush->BrushTexture(texture->tex, 0, index);
    texture->id = index;
    texture->parentmat = weak_from_this();
    maps.push_back(texture);
    return 0;
}
