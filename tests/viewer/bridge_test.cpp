// The bridge without a GL context: building the generated paladin and cube characters into
// engine meshes and surfaces, refreshing them every frame, and the bridge's record bookkeeping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_submesh.h"
#include "anim/model.h"
#include "anim/renderer.h"
#include "engine/brush.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "tests/anim/character_builder.h"
#include "tests/support/test_support.h"
#include "viewer/mesh.h"
#include "viewer/model.h"

namespace {

using testing_support::LogCapture;

// Loaders get absolute paths, since this fixture never changes folder.
std::string characterFile(const std::string& name) {
    return std::string(CHARVIEW_PROGRAM_DIR) + "/" + name;
}

// No window is opened, so only geometry and bookkeeping are checked; the engine is reset before
// and after each test.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        BridgeInit();
        LoaderInit();
        EngineReset();
    }
    void TearDown() override { EngineReset(); }

    // The paladin as the first program assembles it, without its material (textures need GL).
    static std::shared_ptr<CB3DModel> paladin() {
        auto model = std::make_shared<CB3DModel>();
        model->SetSkeleton(LoadCoreSkeleton(characterFile("test.xsf")));
        model->AddMesh(LoadCoreMesh(characterFile("testp.xmf")));
        model->AddMesh(LoadCoreMesh(characterFile("paladin_cape1.xmf")));
        // The skeleton must be set first: the animation loader takes model->Skele.
        model->AddAnim(LoadCoreAnimation(characterFile("run.xaf"), model->Skele));
        return model;
    }

    // Checks only the first count values; a vector shorter than count fails rather than being read
    // out of range.
    static bool allFinite(const std::vector<float>& values, size_t count) {
        if (values.size() < count) return false;
        for (size_t i = 0; i < count; ++i)
            if (!std::isfinite(values[i])) return false;
        return true;
    }
};

TEST_F(Bridge, PaladinBuildsOneSurfacePerSubmeshUnderTheRootMesh) {
    std::shared_ptr<CB3DModel> model = paladin();
    ASSERT_TRUE(model->Skele);
    ASSERT_EQ(model->Meshes.size(), 2u);
    LogCapture log;
    // Build creates the instance and the renderer that every later Update reads from; the log
    // lines confirm both meshes were taken in.
    model->Build();
    ASSERT_TRUE(model->CModel);
    ASSERT_TRUE(model->cal_renderer);
    EXPECT_TRUE(log.contains("Have Cmodel"));
    EXPECT_TRUE(log.contains("Mesh Count: 2"));

    for (size_t m = 0; m < model->Meshes.size(); ++m) {
        const CB3DMesh& mesh = *model->Meshes[m];
        SCOPED_TRACE("mesh " + std::to_string(m));
        // MeshID is the mesh's position in Meshes: 0 for the body, 1 for the cape.
        EXPECT_EQ(mesh.MeshID, static_cast<int32_t>(m));
        ASSERT_TRUE(mesh.B3dMesh);
        EXPECT_EQ(mesh.B3dMesh->parent, model->B3dModel.get());
        EXPECT_EQ(mesh.isloaded, 1);
        // One surface per core submesh, in the same order, each with the submesh's vertex and face
        // counts.
        const int submeshes = mesh.CMesh->getCoreSubmeshCount();
        ASSERT_EQ(mesh.surf.size(), static_cast<size_t>(submeshes));
        ASSERT_EQ(mesh.B3dMesh->CountSurfaces(), submeshes);
        for (int j = 0; j < submeshes; ++j) {
            const CalCoreSubmesh& core = *mesh.CMesh->getCoreSubmesh(j);
            TSurface& surface = *mesh.surf[static_cast<size_t>(j)];
            EXPECT_EQ(surface.CountVertices(), core.getVertexCount());
            EXPECT_EQ(surface.CountTriangles(), core.getFaceCount());

            // The surface holds the renderer's first geometry through AddVertex/AddTriangle.
            CalRenderer& renderer = *model->cal_renderer;
            // Renderer reads are valid only between beginRendering and endRendering, for the
            // submesh picked by selectMeshSubmesh.
            renderer.beginRendering();
            renderer.selectMeshSubmesh(mesh.MeshID, j);
            std::vector<float> vertices(static_cast<size_t>(core.getVertexCount()) * 3);
            std::vector<int16_t> faces(static_cast<size_t>(core.getFaceCount()) * 3);
            renderer.getVertices(vertices, 3);
            renderer.getFaces(faces);
            renderer.endRendering();
            // Every seventh vertex is sampled to keep the check short.
            for (int v = 0; v < surface.CountVertices(); v += 7) {
                EXPECT_FLOAT_EQ(surface.VertexX(v), vertices[v * 3]);
                EXPECT_FLOAT_EQ(surface.VertexY(v), vertices[v * 3 + 1]);
                EXPECT_FLOAT_EQ(surface.VertexZ(v), vertices[v * 3 + 2]);
            }
            // Indices are compared as unsigned 16-bit, since the renderer hands faces back as
            // int16_t.
            for (int t = 0; t < surface.CountTriangles(); ++t)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(surface.TriangleVertex(t, c),
                              static_cast<uint16_t>(faces[static_cast<size_t>(t * 3 + c)]));
        }
    }
    // Turning the root mesh turns both child meshes.
    model->B3dModel->RotateEntity(0, 180, 0, 0);
    // The children follow the root's rotation, so each mesh reports a 180 degree yaw.
    for (const auto& mesh : model->Meshes) EXPECT_NEAR(mesh->B3dMesh->EntityYaw(1), 180.0f, 1e-3f);
    // The body is large enough to be drawn through vertex buffers, the head is not.
    EXPECT_GE(model->Meshes[0]->surf[0]->CountTriangles(), 250);
}

TEST_F(Bridge, UpdateReplacesTheArraysWithTheRenderersCurrentGeometry) {
    std::shared_ptr<CB3DModel> model = paladin();
    model->Build();
    model->Animate(0);

    std::vector<float> first_positions;
    for (int frame = 0; frame < 3; ++frame) {
        for (const auto& mesh : model->Meshes)
            for (const auto& surface : mesh->surf) surface->reset_vbo = 0;
        ASSERT_EQ(model->Update(0.1f), 0);

        CalRenderer& renderer = *model->cal_renderer;
        renderer.beginRendering();
        for (const auto& mesh : model->Meshes) {
            for (size_t j = 0; j < mesh->surf.size(); ++j) {
                SCOPED_TRACE("mesh " + std::to_string(mesh->MeshID) + " submesh " +
                             std::to_string(j));
                const TSurface& surface = *mesh->surf[j];
                // Arrays are sized per vertex: for 100 vertices, 300 coordinates, 300 normals and
                // 200 texture coordinates.
                const size_t v = static_cast<size_t>(surface.no_verts);
                EXPECT_EQ(surface.reset_vbo,
                          TSurface::kVboCoords | TSurface::kVboTexCoords | TSurface::kVboNormals);
                ASSERT_EQ(surface.vert_coords.size(), v * 3);
                ASSERT_EQ(surface.vert_norm.size(), v * 3);
                ASSERT_EQ(surface.vert_tex_coords0.size(), v * 2);
                EXPECT_TRUE(allFinite(surface.vert_coords, v * 3));
                EXPECT_TRUE(allFinite(surface.vert_norm, v * 3));
                EXPECT_TRUE(allFinite(surface.vert_tex_coords0, v * 2));

                // The arrays are the renderer's own, z not negated.
                renderer.selectMeshSubmesh(mesh->MeshID, static_cast<int32_t>(j));
                // Poison fill: an entry the renderer fails to write cannot match the surface's
                // array.
                std::vector<float> positions(v * 3, testing_support::kPoison);
                std::vector<float> normals(v * 3, testing_support::kPoison);
                std::vector<float> texcoords(v * 2, testing_support::kPoison);
                renderer.getVertices(positions, 3);
                renderer.getNormals(normals, 3);
                // Texture set 0, two floats per vertex.
                renderer.getTextureCoordinates(0, texcoords, 2);
                EXPECT_EQ(surface.vert_coords, positions);
                EXPECT_EQ(surface.vert_norm, normals);
                EXPECT_EQ(surface.vert_tex_coords0, texcoords);
                // The triangles are untouched.
                EXPECT_EQ(surface.no_tris, mesh->CMesh->getCoreSubmesh(j)->getFaceCount());
            }
        }
        renderer.endRendering();
        // The body's positions at frame 0, compared against frame 2 after the loop.
        if (frame == 0) first_positions = model->Meshes[0]->surf[0]->vert_coords;
    }
    // The running cycle moved the body between the first and the third frame.
    EXPECT_NE(model->Meshes[0]->surf[0]->vert_coords, first_positions);
}

TEST_F(Bridge, UpdateWithZeroSecondsStillCopiesAndRepaints) {
    std::shared_ptr<CB3DModel> model = paladin();
    model->Build();
    // The cape's first surface is poisoned and its flags cleared, and its brush set to 0.25 red,
    // so the copy and the repaint can each be seen.
    TSurface& surface = *model->Meshes[1]->surf[0];
    surface.reset_vbo = 0;
    std::fill(surface.vert_coords.begin(), surface.vert_coords.end(), testing_support::kPoison);
    TBrush& brush = *model->Meshes[1]->B3dMesh->brush;
    brush.red = 0.25f;
    // A zero time step advances nothing, yet the arrays must still be refilled and the brush
    // reapplied.
    ASSERT_EQ(model->Update(0.0f), 0);
    EXPECT_EQ(surface.reset_vbo, 7);
    EXPECT_TRUE(allFinite(surface.vert_coords, surface.vert_coords.size()));
    // Every value must be replaced, not only some of them.
    for (float value : surface.vert_coords) ASSERT_NE(value, testing_support::kPoison);
    // Repainted with the (placeholder) material's white brush.
    EXPECT_FLOAT_EQ(brush.red, 1.0f);
}

TEST_F(Bridge, CubeMorphAnimationMovesTheVertices) {
    auto model = std::make_shared<CB3DModel>();
    model->SetSkeleton(LoadCoreSkeleton(characterFile("cube.xsf")));
    ASSERT_TRUE(model->AddMesh(LoadCoreMesh(characterFile("cube.xmf"))));
    LogCapture log;
    std::shared_ptr<CB3DAnimation> anim =
        model->AddAnim(LoadCoreAnimation(characterFile("cube.xaf"), model->Skele));
    std::shared_ptr<CB3DMAnimation> morph =
        model->AddMorphAnim(LoadCoreAnimatedMorph(characterFile("cube.xpf")));
    ASSERT_TRUE(anim);
    ASSERT_TRUE(morph);
    // Skeletal and morph animations are numbered in separate lists, each from 0.
    EXPECT_EQ(anim->id, 0);
    EXPECT_EQ(morph->id, 0);
    EXPECT_EQ(anim->parent.lock(), model);
    EXPECT_EQ(morph->parent.lock(), model);
    EXPECT_TRUE(log.contains("ANIM ID: 0"));
    EXPECT_TRUE(log.contains("MORPH ID: 0"));
    model->Build();
    // The baseline is taken after Update(0) so it already holds the morph at time 0; ten 0.1
    // second steps then cover one second of it.
    model->AnimateMorph(0);
    ASSERT_EQ(model->Update(0.0f), 0);
    const std::vector<float> before = model->Meshes[0]->surf[0]->vert_coords;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(model->Update(0.1f), 0);
    const TSurface& surface = *model->Meshes[0]->surf[0];
    EXPECT_TRUE(allFinite(surface.vert_coords, surface.vert_coords.size()));
    EXPECT_NE(surface.vert_coords, before);
    // Stopping the morph and the cycle leaves the model updating without fault.
    model->StopMorphAnimation(0);
    model->StopAnimation(0);
    EXPECT_EQ(model->Update(0.1f), 0);
}

TEST_F(Bridge, NothingIsBuiltWithoutAnInstanceOrSkeleton) {
    auto model = std::make_shared<CB3DModel>();
    // Before Build: no instance, the mixer operations do nothing, Update touches nothing.
    model->Animate(0);
    model->AnimateMorph(0);
    model->StopAnimation(0);
    model->StopMorphAnimation(0);
    // Update returns -1 while there is no instance.
    EXPECT_EQ(model->Update(0.1f), -1);

    ASSERT_TRUE(model->AddMesh(LoadCoreMesh(characterFile("testp.xmf"))));
    LogCapture log;
    // With no skeleton, Build logs it, makes no instance and no surfaces, and Update keeps
    // returning -1.
    EXPECT_EQ(model->Build(), 0);
    EXPECT_TRUE(log.contains("Core Skeleton is null!"));
    EXPECT_FALSE(model->CModel);
    EXPECT_TRUE(model->Meshes[0]->surf.empty());
    EXPECT_EQ(model->Update(0.1f), -1);

    // Null core objects add nothing.
    EXPECT_FALSE(model->AddMesh(nullptr));
    EXPECT_FALSE(model->AddAnim(nullptr));
    EXPECT_FALSE(model->AddMorphAnim(nullptr));
    EXPECT_FALSE(model->AddMaterial(nullptr, 0, ""));
    EXPECT_EQ(model->Meshes.size(), 1u);
    EXPECT_TRUE(model->Anims.empty());
    EXPECT_TRUE(model->MAnims.empty());
    EXPECT_EQ(model->CoreModel->getCoreMaterialCount(), 0);
}

TEST_F(Bridge, MaterialsAreOnePerIdWhicheverComesFirst) {
    // Mesh first: its placeholder becomes the material.
    {
        auto model = std::make_shared<CB3DModel>();
        // Adding a mesh makes an unloaded placeholder, with no core material, for the material
        // thread its submeshes name; here that is 0.
        model->AddMesh(LoadCoreMesh(characterFile("testp.xmf")));
        ASSERT_EQ(model->Materials.size(), 1u);
        std::shared_ptr<CB3DMaterial> placeholder = model->Materials[0];
        EXPECT_EQ(placeholder->matid, 0);
        EXPECT_EQ(placeholder->isloaded, 0);
        EXPECT_FALSE(placeholder->Cmat);

        auto cmat = std::make_shared<CalCoreMaterial>();
        LogCapture log;
        // A real material for the same id fills the placeholder in place: the same object, now
        // loaded and registered in the core model at index 0. The empty core material logs
        // "Mapcount: 0".
        std::shared_ptr<CB3DMaterial> material = model->AddMaterial(cmat, 0, "");
        EXPECT_EQ(material, placeholder);
        EXPECT_EQ(model->Materials.size(), 1u);
        EXPECT_EQ(material->Cmat, cmat);
        EXPECT_EQ(material->isloaded, 1);
        EXPECT_EQ(model->CoreModel->getCoreMaterialCount(), 1);
        EXPECT_EQ(model->CoreModel->getCoreMaterial(0), cmat);
        EXPECT_EQ(log.lines, (std::vector<std::string>{"Created Material: 0", "Mapcount: 0"}));
    }
    // Material first: the mesh adds no placeholder for that id, but one for another id.
    {
        auto model = std::make_shared<CB3DModel>();
        model->AddMaterial(std::make_shared<CalCoreMaterial>(), 0, "");
        model->AddMesh(LoadCoreMesh(characterFile("testp.xmf")));
        EXPECT_EQ(model->Materials.size(), 1u);
        model->AddMesh(LoadCoreMesh(characterFile("cube.xmf")));
        EXPECT_EQ(model->Materials.size(), 1u);  // the cube's submesh names thread 0 too

        // A hand-built mesh whose single submesh names thread 3 makes a second placeholder,
        // "blank", with a white brush and no texture.
        auto other = std::make_shared<CalCoreMesh>();
        auto submesh = std::make_shared<CalCoreSubmesh>();
        submesh->setCoreMaterialThreadId(3);
        other->addCoreSubmesh(submesh);
        model->AddMesh(other);
        ASSERT_EQ(model->Materials.size(), 2u);
        const CB3DMaterial& placeholder = *model->GetMaterial(3);
        EXPECT_EQ(placeholder.name, "blank");
        EXPECT_TRUE(placeholder.maps.empty());
        EXPECT_FLOAT_EQ(placeholder.B3dBrush->red, 1.0f);
        EXPECT_FLOAT_EQ(placeholder.B3dBrush->green, 1.0f);
        EXPECT_FLOAT_EQ(placeholder.B3dBrush->blue, 1.0f);
        EXPECT_FALSE(placeholder.B3dBrush->tex[0]);
        // An id that no material or submesh uses finds nothing.
        EXPECT_FALSE(model->GetMaterial(7));
    }
}

TEST_F(Bridge, MeshBuildCreatesThenRefillsAndReadsIndicesAsUnsigned) {
    CB3DMesh mesh;
    // 32770 vertices, so indices 32768 and 32769 exist; each value is i % 97, so vertices[17] is
    // 17.
    std::vector<float> vertices(32770 * 3);
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<float>(i % 97);
    // 32768 and 32769 do not fit a signed 16-bit index.
    const std::vector<int16_t> faces{
        static_cast<int16_t>(32768), 0, static_cast<int16_t>(32769), 1, 2, 3};
    LogCapture log;
    // With no core mesh, Build returns 0, logs it, and makes no surface.
    EXPECT_EQ(mesh.Build(0, vertices, faces), 0);
    EXPECT_TRUE(log.contains("Cmesh was null!"));
    EXPECT_TRUE(mesh.surf.empty());

    mesh.CMesh = std::make_shared<CalCoreMesh>();
    log.clear();
    // With a core mesh, index 0 creates the engine mesh and one surface, logging "Build: 0".
    EXPECT_EQ(mesh.Build(0, vertices, faces), 1);
    ASSERT_TRUE(mesh.B3dMesh);
    ASSERT_EQ(mesh.surf.size(), 1u);
    EXPECT_TRUE(log.contains("Build: 0"));
    TSurface& surface = *mesh.surf[0];
    EXPECT_EQ(surface.CountVertices(), 32770);
    ASSERT_EQ(surface.CountTriangles(), 2);
    EXPECT_EQ(surface.TriangleVertex(0, 0), 32768);
    EXPECT_EQ(surface.TriangleVertex(0, 2), 32769);
    // Vertex 5's z sits at index 5 * 3 + 2 = 17.
    EXPECT_FLOAT_EQ(surface.VertexZ(5), vertices[17]);
    EXPECT_EQ(mesh.isloaded, 1);

    // Building index 0 again refills the same surface.
    log.clear();
    const std::vector<float> small{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<int16_t> one{0, 1, 2};
    // The same index again refills the existing surface: the same object, now 3 vertices and 1
    // triangle, and no second surface on the engine mesh.
    EXPECT_EQ(mesh.Build(0, small, one), 1);
    EXPECT_TRUE(log.contains("ReBuild: 0"));
    ASSERT_EQ(mesh.surf.size(), 1u);
    EXPECT_EQ(mesh.surf[0].get(), &surface);
    EXPECT_EQ(mesh.B3dMesh->CountSurfaces(), 1);
    EXPECT_EQ(surface.CountVertices(), 3);
    EXPECT_EQ(surface.CountTriangles(), 1);
    EXPECT_FLOAT_EQ(surface.VertexZ(2), 9.0f);

    // Update installs the arrays as given (no negation) and keeps the counts.
    surface.reset_vbo = 16;
    mesh.Update(0, std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3},
                std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1},
                std::vector<float>{0, 0, 1, 0, 1, 1});
    EXPECT_EQ(surface.reset_vbo, 16 | 7);
    EXPECT_EQ(surface.vert_coords, (std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_FLOAT_EQ(surface.VertexZ(2), -3.0f);  // the getter negates what it reads
    EXPECT_EQ(surface.vert_tex_coords0, (std::vector<float>{0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(surface.CountVertices(), 3);
    EXPECT_EQ(surface.CountTriangles(), 1);
}

TEST_F(Bridge, DestroyFreesTheMeshesAndEmptiesTheLists) {
    std::shared_ptr<CB3DModel> model = paladin();
    model->Build();
    // Kept so that, after Destroy, it can be shown detached from the root.
    std::shared_ptr<TMesh> body = model->Meshes[0]->B3dMesh;
    EXPECT_EQ(model->Destroy(), 0);
    EXPECT_TRUE(model->Meshes.empty());
    EXPECT_TRUE(model->Materials.empty());
    EXPECT_TRUE(model->Anims.empty());
    EXPECT_TRUE(model->MAnims.empty());
    EXPECT_EQ(body->parent, nullptr);
    EXPECT_EQ(model->B3dModel->CountChildren(), 0);
    // The instance stays; with no meshes left the update has nothing to refresh.
    EXPECT_EQ(model->Update(0.1f), 0);
}

// A small character whose submeshes name different material threads and carry different
// texture-coordinate sets: the body's submesh 0 uses thread 0 (one set), submesh 1 thread 1 (two
// sets, set 1 unlike set 0), submesh 2 thread 2 (one set only, so it has no set 2); a second
// mesh has one submesh on thread 0. Materials 0 and 1 are added, 2 stays a placeholder.
class BridgeThreads : public Bridge {
protected:
    // Shorthand for building texture coordinates.
    static CalTextureCoordinate uv(float u, float v) { return CalTextureCoordinate{u, v}; }

    // Three vertices at x, x+1, x+2 with y 0, 1, 2, z 1 and normal +z, one face, on the given
    // thread; the x offset tells surfaces apart (10 for the body's submesh 1).
    static std::shared_ptr<CalCoreSubmesh> triangle(
        int thread, std::vector<std::vector<CalTextureCoordinate>> sets, float x) {
        character::SubmeshDesc desc;
        for (int k = 0; k < 3; ++k)
            desc.vertices.push_back({CalVector{x + static_cast<float>(k), static_cast<float>(k), 1},
                                     CalVector{0, 0, 1}, character::on(0)});
        desc.textureSets = std::move(sets);
        desc.faces = {CalFace::FromCoords(0, 1, 2)};
        desc.materialThread = thread;
        return character::makeSubmesh(desc);
    }

    // A one-bone skeleton is enough. Materials are added in the order 1 then 0, so lookups must go
    // by id, not by insertion order; thread 2 stays the third, placeholder material.
    void SetUp() override {
        Bridge::SetUp();
        model_ = std::make_shared<CB3DModel>();
        model_->SetSkeleton(character::makeSkeleton({{"root", -1, {}, {}}}));
        body_ = model_->AddMesh(character::makeMesh({
            triangle(0, {kSet0A}, 0),
            triangle(1, {kSet0B, kSet1B}, 10),
            triangle(2, {kSet0A}, 20),
        }));
        cape_ = model_->AddMesh(character::makeMesh({triangle(0, {kSet0B}, 30)}));
        model_->AddMaterial(std::make_shared<CalCoreMaterial>(), 1, "");
        model_->AddMaterial(std::make_shared<CalCoreMaterial>(), 0, "");
        ASSERT_EQ(model_->Materials.size(), 3u);
        // Brushes told apart by their red, so the one painted onto a mesh can be named.
        for (int id = 0; id < 3; ++id) model_->GetMaterial(id)->B3dBrush->red = 0.1f * (id + 1);
    }

    // Interleaves u and v: three coordinates become six floats.
    static std::vector<float> flat(const std::vector<CalTextureCoordinate>& set) {
        std::vector<float> out;
        for (const CalTextureCoordinate& t : set) out.insert(out.end(), {t.u, t.v});
        return out;
    }

    // After an update: each surface holds the set named by its submesh's thread (zeros where
    // there is none), and each mesh the brush of its highest submesh's material.
    void expectTextureSetsAndBrushes() {
        // The body's brush is material 2's (red 0.3), from its highest submesh; the cape's is
        // material 0's (red 0.1).
        EXPECT_EQ(body_->surf[0]->vert_tex_coords0, flat(kSet0A));
        EXPECT_EQ(body_->surf[1]->vert_tex_coords0, flat(kSet1B));
        // Six zeros: three vertices, two floats each, since submesh 2 has no set 2.
        EXPECT_EQ(body_->surf[2]->vert_tex_coords0, std::vector<float>(6, 0.0f));
        EXPECT_EQ(cape_->surf[0]->vert_tex_coords0, flat(kSet0B));
        EXPECT_FLOAT_EQ(body_->B3dMesh->brush->red, 0.3f);
        EXPECT_FLOAT_EQ(cape_->B3dMesh->brush->red, 0.1f);
    }

    // Distinct values per set, so any mix-up between sets or threads shows in the comparison.
    const std::vector<CalTextureCoordinate> kSet0A{uv(0.1f, 0.2f), uv(0.3f, 0.4f), uv(0.5f, 0.6f)};
    const std::vector<CalTextureCoordinate> kSet0B{uv(0.9f, 0.8f), uv(0.7f, 0.6f), uv(0.5f, 0.4f)};
    const std::vector<CalTextureCoordinate> kSet1B{uv(0.25f, 0.5f), uv(0.75f, 1), uv(1, 0.125f)};
    std::shared_ptr<CB3DModel> model_;
    std::shared_ptr<CB3DMesh> body_, cape_;
};

TEST_F(BridgeThreads, EachSubmeshTakesTheTextureSetOfItsMaterialThread) {
    model_->Build();
    ASSERT_TRUE(model_->CModel);
    // Material set 0 of every thread names the core material of the same number.
    for (int thread = 0; thread < 3; ++thread)
        EXPECT_EQ(model_->CoreModel->getCoreMaterialIdbyID(thread, 0), thread);
    ASSERT_EQ(body_->surf.size(), 3u);
    ASSERT_EQ(cape_->surf.size(), 1u);

    LogCapture log;
    ASSERT_EQ(model_->Update(0.0f), 0);
    EXPECT_TRUE(log.contains("Map ID is invalid"));  // submesh 2 has no set 2
    expectTextureSetsAndBrushes();
    // 10 is submesh 1's x offset, showing the surfaces line up with their submeshes.
    EXPECT_FLOAT_EQ(body_->surf[1]->vert_coords[0], 10.0f);
}

TEST_F(BridgeThreads, ASecondBuildRefillsTheSurfacesOfANewInstance) {
    model_->Build();
    // The first instance and the surface objects are kept so the rebuild can be compared against
    // them.
    const std::shared_ptr<CalModel> first = model_->CModel;
    const std::vector<TSurface*> surfaces{body_->surf[0].get(), body_->surf[1].get(),
                                          body_->surf[2].get(), cape_->surf[0].get()};
    model_->Update(0.0f);

    LogCapture log;
    EXPECT_EQ(model_->Build(), 0);
    ASSERT_TRUE(model_->CModel);
    EXPECT_NE(model_->CModel, first);
    for (const char* line : {"ReBuild: 0", "ReBuild: 1", "ReBuild: 2"})
        EXPECT_TRUE(log.contains(line)) << line;
    // No surface is created from scratch on the second Build.
    EXPECT_FALSE(log.contains("Build: 0"));
    EXPECT_EQ(body_->B3dMesh->CountSurfaces(), 3);
    EXPECT_EQ(cape_->B3dMesh->CountSurfaces(), 1);
    const std::vector<TSurface*> again{body_->surf[0].get(), body_->surf[1].get(),
                                       body_->surf[2].get(), cape_->surf[0].get()};
    // The rebuild reuses the very same surface objects, each still holding one triangle.
    EXPECT_EQ(again, surfaces);
    for (TSurface* surface : surfaces) {
        EXPECT_EQ(surface->CountVertices(), 3);
        EXPECT_EQ(surface->CountTriangles(), 1);
    }
    // The threads are set up again without harm: the new instance updates as the first did.
    for (int thread = 0; thread < 3; ++thread)
        EXPECT_EQ(model_->CoreModel->getCoreMaterialIdbyID(thread, 0), thread);
    // Cleared so the update must repaint the body's brush for the check to pass.
    body_->B3dMesh->brush->red = 0.0f;
    ASSERT_EQ(model_->Update(0.0f), 0);
    expectTextureSetsAndBrushes();
}

TEST_F(Bridge, RecordsThatOutliveTheirModelFindNoParent) {
    std::shared_ptr<CB3DMesh> mesh;
    std::shared_ptr<CB3DAnimation> anim;
    std::shared_ptr<CB3DMAnimation> morph;
    // Made outside the block so it outlives the model.
    std::shared_ptr<CB3DTexture> texture = std::make_shared<CB3DTexture>();
    {
        auto model = std::make_shared<CB3DModel>();
        model->SetSkeleton(LoadCoreSkeleton(characterFile("cube.xsf")));
        mesh = model->AddMesh(LoadCoreMesh(characterFile("cube.xmf")));
        anim = model->AddAnim(LoadCoreAnimation(characterFile("cube.xaf"), model->Skele));
        morph = model->AddMorphAnim(LoadCoreAnimatedMorph(characterFile("cube.xpf")));
        ASSERT_TRUE(mesh && anim && morph);
        EXPECT_EQ(mesh->parent.lock(), model);
        std::shared_ptr<CB3DMaterial> material = model->GetMaterial(0);
        ASSERT_TRUE(material);
        material->AddMap(texture, 0);
        EXPECT_EQ(texture->parentmat.lock(), material);
        model->Destroy();  // the records are off the model's lists, still held here
    }
    // Every back-link is weak, so each one expires once the model is released at the end of the
    // block.
    EXPECT_TRUE(mesh->parent.expired());
    EXPECT_TRUE(anim->parent.expired());
    EXPECT_TRUE(morph->parent.expired());
    EXPECT_TRUE(texture->parentmat.expired());

    // Building a surface needs the engine mesh the model's root would have held: without the
    // model it is made without a parent.
    mesh->B3dMesh = nullptr;
    const std::vector<float> vertices{0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<int16_t> faces{0, 1, 2};
    EXPECT_EQ(mesh->Build(0, vertices, faces), 1);
    ASSERT_TRUE(mesh->B3dMesh);
    EXPECT_EQ(mesh->B3dMesh->parent, nullptr);
    EXPECT_EQ(mesh->surf.size(), 1u);
}

}  // namespace
