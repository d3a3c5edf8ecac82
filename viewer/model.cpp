#include "viewer/model.h"

#include <utility>

#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"
#include "anim/core_submesh.h"
#include "anim/delta_timer.h"
#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/morph_target_mixer.h"
#include "anim/renderer.h"
#include "engine/brush.h"
#include "engine/engine.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/debug_log.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace {

void logNumber(std::string_view label, int64_t value) {
    if (!rt::DebugLogEnabled()) return;
    std::string text(label);
    text += rt::intToText(value);
    rt::DebugLog(text);
}

}  // namespace

int32_t BridgeInit() {
    static bool done = false;
    if (done) return 0;
    done = true;
    CalInit();
    EngineInit();
    return 0;
}

CB3DModel::CB3DModel()
    : CoreModel(std::make_shared<CalCoreModel>()), B3dModel(TMesh::CreateMesh(nullptr)) {}

CB3DMesh* CB3DModel::meshById(int32_t id) const {
    for (const auto& mesh : Meshes)
        if (mesh && mesh->MeshID == id) return mesh.get();
    return nullptr;
}

int32_t CB3DModel::SetSkeleton(const std::shared_ptr<CalCoreSkeleton>& skeleton) {
    Skele = skeleton;
    CoreModel->setCoreSkeleton(Skele);
    return 0;
}

int32_t CB3DModel::Animate(int32_t id) {
    if (CModel) CModel->getMixer()->blendCycle(id, 1.0f, 0.0f);
    return 0;
}

int32_t CB3DModel::StopAnimation(int32_t id) {
    if (CModel) CModel->getMixer()->clearCycle(id, 0.0f);
    return 0;
}

int32_t CB3DModel::AnimateMorph(int32_t id) {
    if (CModel) CModel->getMorphTargetMixer()->blend(id, 1.0f, 0.0f);
    return 0;
}

int32_t CB3DModel::StopMorphAnimation(int32_t id) {
    if (CModel) CModel->getMorphTargetMixer()->clear(id, 0.0f);
    return 0;
}

std::shared_ptr<CB3DAnimation> CB3DModel::AddAnim(const std::shared_ptr<CalCoreAnimation>& anim) {
    if (!anim) return nullptr;
    auto record = std::make_shared<CB3DAnimation>();
    record->id = CoreModel->addCoreAnimation(anim);
    logNumber("ANIM ID: ", record->id);
    record->parent = weak_from_this();
    Anims.push_back(record);
    return record;
}

std::shared_ptr<CB3DMAnimation> CB3DModel::AddMorphAnim(
    const std::shared_ptr<CalCoreAnimatedMorph>& morph) {
    if (!morph) return nullptr;
    auto record = std::make_shared<CB3DMAnimation>();
    record->id = CoreModel->addCoreAnimatedMorph(morph);
    logNumber("MORPH ID: ", record->id);
    record->parent = weak_from_this();
    MAnims.push_back(record);
    return record;
}

std::shared_ptr<CB3DMaterial> CB3DModel::AddMaterial(const std::shared_ptr<CalCoreMaterial>& cmat,
                                                     int32_t matid, const std::string& path) {
    // A material file that could not be read gives nothing to add.
    if (!cmat) return nullptr;
    std::shared_ptr<CB3DMaterial> material = GetMaterial(matid);
    if (!material) {
        material = std::make_shared<CB3DMaterial>();
        material->matid = matid;
        Materials.push_back(material);
    }
    material->Cmat = cmat;
    CoreModel->addCoreMaterial(cmat);
    logNumber("Created Material: ", matid);
    const int count = cmat->getMapCount();
    logNumber("Mapcount: ", count);
    for (int i = 0; i < count; ++i) {
        auto texture = std::make_shared<CB3DTexture>();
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

std::shared_ptr<CB3DMaterial> CB3DModel::GetMaterial(int32_t id) {
    for (const auto& material : Materials)
        if (material && material->matid == id) return material;
    return nullptr;
}

std::shared_ptr<CB3DMesh> CB3DModel::AddMesh(const std::shared_ptr<CalCoreMesh>& cmesh) {
    if (!cmesh) return nullptr;
    auto mesh = std::make_shared<CB3DMesh>();
    mesh->MeshID = CoreModel->addCoreMesh(cmesh);
    logNumber("Added: ", mesh->MeshID);
    mesh->CMesh = cmesh;
    mesh->B3dMesh = TMesh::CreateMesh(B3dModel.get());
    mesh->parent = weak_from_this();
    for (int i = 0; i < cmesh->getCoreSubmeshCount(); ++i) {
        const std::shared_ptr<CalCoreSubmesh> submesh = cmesh->getCoreSubmesh(i);
        if (!submesh) continue;
        const int thread = submesh->getCoreMaterialThreadId();
        if (GetMaterial(thread)) continue;
        auto placeholder = std::make_shared<CB3DMaterial>();
        placeholder->matid = thread;
        Materials.push_back(placeholder);
    }
    Meshes.push_back(mesh);
    return mesh;
}

int32_t CB3DModel::Build() {
    const std::shared_ptr<CalCoreSkeleton>& skeleton = CoreModel->getCoreSkeleton();
    if (!skeleton) {
        rt::DebugLog("Core Skeleton is null!");
        return 0;
    }
    skeleton->calculateBoundingBoxes(CoreModel);
    for (const auto& material : Materials) {
        CoreModel->createCoreMaterialThread(material->matid);
        CoreModel->setCoreMaterialId(material->matid, 0, material->matid);
    }
    CModel = CoreModel->makemodel();
    if (!CModel) return 0;
    for (const auto& mesh : Meshes) CModel->attachMesh(mesh->MeshID);
    rt::DebugLog("Have Cmodel");
    cal_renderer = CModel->getRenderer();
    cal_renderer->beginRendering();
    const int32_t n = cal_renderer->getMeshCount();
    logNumber("Mesh Count: ", n);
    std::vector<float> vertices;
    std::vector<int16_t> faces;
    for (int32_t m = 0; m < n; ++m) {
        CB3DMesh* mesh = meshById(m);
        if (!mesh) continue;
        logNumber("Got Mesh: ", m);
        const int32_t s = cal_renderer->getSubmeshCount(m);
        logNumber("NOF: Submeshes ", s);
        for (int32_t j = 0; j < s; ++j) {
            cal_renderer->selectMeshSubmesh(mesh->MeshID, j);
            const int32_t v = cal_renderer->getVertexCount();
            const int32_t f = cal_renderer->getFaceCount();
            if (rt::DebugLogEnabled())
                rt::DebugLog("Verts: " + rt::intToText(v) + " Faces" + rt::intToText(f));
            faces.assign(static_cast<size_t>(f) * 3, 0);
            vertices.assign(static_cast<size_t>(v) * 3, 0.0f);
            cal_renderer->getVertices(vertices, 3);
            cal_renderer->getFaces(faces);
            mesh->Build(j, vertices, faces);
        }
    }
    cal_renderer->endRendering();
    return 0;
}

int32_t CB3DModel::Destroy() {
    for (const auto& mesh : Meshes)
        if (mesh && mesh->B3dMesh) FreeEntity(mesh->B3dMesh);
    for (const auto& material : Materials) {
        if (!material) continue;
        for (const auto& texture : material->maps)
            if (texture && texture->tex) FreeTexture(texture->tex);
        if (material->B3dBrush) FreeBrush(material->B3dBrush);
    }
    Meshes.clear();
    Materials.clear();
    Anims.clear();
    MAnims.clear();
    return 0;
}

int32_t CB3DModel::Update(float seconds) {
    if (!CModel) return -1;
    CModel->update(seconds);
    cal_renderer->beginRendering();
    const int32_t n = cal_renderer->getMeshCount();
    for (int32_t m = 0; m < n; ++m) {
        CB3DMesh* mesh = meshById(m);
        if (!mesh) continue;
        const std::shared_ptr<CalCoreMesh> core_mesh = CoreModel->getCoreMesh(mesh->MeshID);
        const int32_t submeshes = cal_renderer->getSubmeshCount(m);
        for (int32_t j = 0; j < submeshes; ++j) {
            // Only submeshes that Build gave a surface have one to refresh.
            if (static_cast<size_t>(j) >= mesh->surf.size() || !mesh->surf[j]) continue;
            cal_renderer->selectMeshSubmesh(mesh->MeshID, j);
            const size_t v = static_cast<size_t>(cal_renderer->getVertexCount());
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
            cal_renderer->getVertices(positions, 3);
            cal_renderer->getNormals(normals, 3);
            const std::shared_ptr<CalCoreSubmesh> core_submesh =
                core_mesh ? core_mesh->getCoreSubmesh(j) : nullptr;
            const int32_t thread = core_submesh ? core_submesh->getCoreMaterialThreadId() : 0;
            cal_renderer->getTextureCoordinates(thread, texcoords, 2);
            if (const std::shared_ptr<CB3DMaterial> material = GetMaterial(thread))
                PaintEntity(mesh->B3dMesh, material->B3dBrush);
            mesh->Update(j, std::move(positions), std::move(normals), std::move(texcoords));
        }
    }
    cal_renderer->endRendering();
    return 0;
}
