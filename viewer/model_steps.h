#pragma once
// The steps of a bridge model that every version of the bridge model class shares: adding
// meshes, animations and materials, finding a material, building the instance into engine
// surfaces and refreshing them every frame.
//
// Model is a bridge model class with the fields of CB3DModel; its `Materials` hold its own
// material records (with `matid`, `Cmat`, `B3dBrush`, `isloaded`, `maps` and AddMap), whose
// `maps` hold its own texture records (with `tex`, `name`, `id`). Each model class forwards its
// operations here and keeps to itself only what its version does differently.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"
#include "anim/core_submesh.h"
#include "anim/model.h"
#include "anim/renderer.h"
#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/debug_log.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "viewer/mesh.h"

namespace bridge_steps {

template <class Model>
using MaterialOf = typename decltype(Model::Materials)::value_type::element_type;
template <class Material>
using TextureOf = typename decltype(Material::maps)::value_type::element_type;

inline void logNumber(std::string_view label, int64_t value) {
    if (!rt::DebugLogEnabled()) return;
    std::string text(label);
    text += rt::intToText(value);
    rt::DebugLog(text);
}

template <class Model>
CB3DMesh* meshById(const Model& model, int32_t id) {
    for (const auto& mesh : model.Meshes)
        if (mesh && mesh->MeshID == id) return mesh.get();
    return nullptr;
}

template <class Model>
int32_t setSkeleton(Model& model, const std::shared_ptr<CalCoreSkeleton>& skeleton) {
    model.Skele = skeleton;
    model.CoreModel->setCoreSkeleton(model.Skele);
    return 0;
}

// The first material record of that id, else null.
template <class Model>
std::shared_ptr<MaterialOf<Model>> getMaterial(const Model& model, int32_t id) {
    for (const auto& material : model.Materials)
        if (material && material->matid == id) return material;
    return nullptr;
}

// A record of the added animation (or animated morph), with the id the core model gave it;
// the id is logged after label when label is not empty. Null for a null argument.
template <class Record, class Model, class Core>
std::shared_ptr<Record> addAnimation(Model& model, std::vector<std::shared_ptr<Record>>& list,
                                     const std::shared_ptr<Core>& anim,
                                     int (CalCoreModel::*add)(std::shared_ptr<Core>),
                                     std::string_view label) {
    if (!anim) return nullptr;
    auto record = std::make_shared<Record>();
    record->id = ((*model.CoreModel).*add)(anim);
    if (!label.empty()) logNumber(label, record->id);
    record->parent = model.weak_from_this();
    list.push_back(record);
    return record;
}

// The material record of matid (made when there is none), filled with cmat and the textures of
// its maps, each loaded from the map's file name in path. Null for a null cmat: a material file
// that could not be read gives nothing to add.
template <class Model>
std::shared_ptr<MaterialOf<Model>> addMaterial(Model& model,
                                               const std::shared_ptr<CalCoreMaterial>& cmat,
                                               int32_t matid, const std::string& path) {
    using Material = MaterialOf<Model>;
    if (!cmat) return nullptr;
    std::shared_ptr<Material> material = getMaterial(model, matid);
    if (!material) {
        material = std::make_shared<Material>();
        material->matid = matid;
        model.Materials.push_back(material);
    }
    material->Cmat = cmat;
    model.CoreModel->addCoreMaterial(cmat);
    logNumber("Created Material: ", matid);
    const int count = cmat->getMapCount();
    logNumber("Mapcount: ", count);
    for (int i = 0; i < count; ++i) {
        auto texture = std::make_shared<TextureOf<Material>>();
        texture->id = i;
        const std::string& file = cmat->getMapFilename(i);
        rt::DebugLog("Fetch: " + file);
        texture->name = rt::stripFolder(rt::stripExtension(file));
        // The map's name comes from the material file: it stays in the character's folder.
        texture->tex = TTexture::LoadNamedTexture(file, path, 1);
        if (!texture->tex) rt::DebugLog("texture was null");
        material->AddMap(texture, i);
    }
    material->isloaded = 1;
    return material;
}

// A mesh record with a child engine mesh of the model's root mesh, and a placeholder material
// record for every material thread of its submeshes that has none. Null for a null cmesh.
template <class Model>
std::shared_ptr<CB3DMesh> addMesh(Model& model, const std::shared_ptr<CalCoreMesh>& cmesh) {
    if (!cmesh) return nullptr;
    auto mesh = std::make_shared<CB3DMesh>();
    mesh->MeshID = model.CoreModel->addCoreMesh(cmesh);
    logNumber("Added: ", mesh->MeshID);
    mesh->CMesh = cmesh;
    mesh->B3dMesh = TMesh::CreateMesh(model.B3dModel.get());
    mesh->parent = model.weak_from_this();
    for (int i = 0; i < cmesh->getCoreSubmeshCount(); ++i) {
        const std::shared_ptr<CalCoreSubmesh> submesh = cmesh->getCoreSubmesh(i);
        if (!submesh) continue;
        const int thread = submesh->getCoreMaterialThreadId();
        if (getMaterial(model, thread)) continue;
        auto placeholder = std::make_shared<MaterialOf<Model>>();
        placeholder->matid = thread;
        model.Materials.push_back(placeholder);
    }
    model.Meshes.push_back(mesh);
    return mesh;
}

// Makes the instance and fills one engine surface per submesh from its first geometry. 0.
template <class Model>
int32_t build(Model& model) {
    const std::shared_ptr<CalCoreModel>& core = model.CoreModel;
    const std::shared_ptr<CalCoreSkeleton>& skeleton = core->getCoreSkeleton();
    if (!skeleton) {
        rt::DebugLog("Core Skeleton is null!");
        return 0;
    }
    skeleton->calculateBoundingBoxes(core);
    for (const auto& material : model.Materials) {
        core->createCoreMaterialThread(material->matid);
        core->setCoreMaterialId(material->matid, 0, material->matid);
    }
    model.CModel = core->makemodel();
    if (!model.CModel) return 0;
    for (const auto& mesh : model.Meshes) model.CModel->attachMesh(mesh->MeshID);
    rt::DebugLog("Have Cmodel");
    model.cal_renderer = model.CModel->getRenderer();
    CalRenderer& renderer = *model.cal_renderer;
    renderer.beginRendering();
    const int32_t n = renderer.getMeshCount();
    logNumber("Mesh Count: ", n);
    std::vector<float> vertices;
    std::vector<int16_t> faces;
    for (int32_t m = 0; m < n; ++m) {
        CB3DMesh* mesh = meshById(model, m);
        if (!mesh) continue;
        logNumber("Got Mesh: ", m);
        const int32_t s = renderer.getSubmeshCount(m);
        logNumber("NOF: Submeshes ", s);
        for (int32_t j = 0; j < s; ++j) {
            renderer.selectMeshSubmesh(mesh->MeshID, j);
            const int32_t v = renderer.getVertexCount();
            const int32_t f = renderer.getFaceCount();
            if (rt::DebugLogEnabled())
                rt::DebugLog("Verts: " + rt::intToText(v) + " Faces" + rt::intToText(f));
            faces.assign(static_cast<size_t>(f) * 3, 0);
            vertices.assign(static_cast<size_t>(v) * 3, 0.0f);
            renderer.getVertices(vertices, 3);
            renderer.getFaces(faces);
            mesh->Build(j, vertices, faces);
        }
    }
    renderer.endRendering();
    return 0;
}

// Advances the instance by seconds and refreshes every surface; -1 before Build made the
// instance.
template <class Model>
int32_t update(Model& model, float seconds) {
    if (!model.CModel) return -1;
    model.CModel->update(seconds);
    CalRenderer& renderer = *model.cal_renderer;
    renderer.beginRendering();
    const int32_t n = renderer.getMeshCount();
    for (int32_t m = 0; m < n; ++m) {
        CB3DMesh* mesh = meshById(model, m);
        if (!mesh) continue;
        const std::shared_ptr<CalCoreMesh> core_mesh = model.CoreModel->getCoreMesh(mesh->MeshID);
        const int32_t submeshes = renderer.getSubmeshCount(m);
        for (int32_t j = 0; j < submeshes; ++j) {
            // Only submeshes that Build gave a surface have one to refresh.
            if (static_cast<size_t>(j) >= mesh->surf.size() || !mesh->surf[j]) continue;
            renderer.selectMeshSubmesh(mesh->MeshID, j);
            const size_t v = static_cast<size_t>(renderer.getVertexCount());
            // The surface's current arrays are dropped by this update: their storage carries
            // the new ones, so a steady frame allocates nothing. Each starts at zeros, as a
            // fresh array would.
            TSurface& surface = *mesh->surf[static_cast<size_t>(j)];
            std::vector<float> positions = std::move(surface.vert_coords);
            std::vector<float> normals = std::move(surface.vert_norm);
            std::vector<float> texcoords = std::move(surface.vert_tex_coords0);
            positions.assign(v * 3, 0.0f);
            normals.assign(v * 3, 0.0f);
            texcoords.assign(v * 2, 0.0f);
            renderer.getVertices(positions, 3);
            renderer.getNormals(normals, 3);
            const std::shared_ptr<CalCoreSubmesh> core_submesh =
                core_mesh ? core_mesh->getCoreSubmesh(j) : nullptr;
            const int32_t thread = core_submesh ? core_submesh->getCoreMaterialThreadId() : 0;
            renderer.getTextureCoordinates(thread, texcoords, 2);
            if (const auto material = getMaterial(model, thread))
                PaintEntity(mesh->B3dMesh, material->B3dBrush);
            mesh->Update(j, std::move(positions), std::move(normals), std::move(texcoords));
        }
    }
    renderer.endRendering();
    return 0;
}

}  // namespace bridge_steps
