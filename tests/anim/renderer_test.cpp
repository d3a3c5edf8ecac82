/*
 * Tests how a model's renderer picks one submesh of its attached meshes and copies that submesh's
 * material, positions, normals, texture coordinates, tangents and faces into caller buffers. The
 * fixture builds a core model with two core meshes but attaches none, so each test attaches what
 * it needs and then calls beginRendering or selectMeshSubmesh before querying. Buffers start
 * filled with kPoison, so any entry a call should not write still shows that value. LogCapture
 * records the logged messages that the failing calls are expected to produce.
 */
#include "anim/renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/core_material.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "anim/physique.h"
#include "anim/skeleton.h"
#include "anim/submesh.h"
#include "character_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::kPoison;
using testing_support::LogCapture;

// Two core meshes: mesh 0 with two plain submeshes (one textured), mesh 1 with one spring
// submesh (a pinned and a free point), all on one root bone.
class Renderer : public ::testing::Test {
protected:
    // Runs before each test, so every test gets a fresh core model and a model with nothing
    // attached.
    void SetUp() override {
        character::SubmeshDesc plain;
        // Each vertex gives a position and then a normal; GeometryOfAPlainSubmesh reads back (1,
        // 2, 3) and (4, 5, 6) as the rest positions.
        plain.vertices = {{{1, 2, 3}, {0, 0, 1}, character::on(0)},
                          {{4, 5, 6}, {0, 1, 0}, character::on(0)}};
        // One texture set with one (u, v) pair per vertex, read back later as 0.25, 0.5, 0.75,
        // 1.0.
        plain.textureSets = {{{0.25f, 0.5f}, {0.75f, 1.0f}}};
        // A single face over vertex ids 0, 1, 1, which getFaces returns unchanged.
        plain.faces = {CalFace{{0, 1, 1}}};
        character::SubmeshDesc other;
        other.vertices = {{{7, 8, 9}, {1, 0, 0}, character::on(0)}};
        other.materialThread = 1;
        character::SubmeshDesc cape;
        // The trailing 0 and 1 are the physical weights that make point 0 pinned and point 1 free.
        cape.vertices = {{{0, 0, 0}, {0, 0, 1}, character::on(0), 0.0f},
                         {{0, -1, 0}, {0, 0, 1}, character::on(0), 1.0f}};
        cape.textureSets = {{{0, 0}, {1, 1}}};
        cape.springs = {CalSpring{{0, 1}, 0.0f, 1.0f}};
        // Core mesh 0 holds plain and other; core mesh 1 holds only cape.
        core = character::makeCoreModel(
            character::makeSkeleton({{"root", -1, {}, {}}}),
            {character::makeMesh({character::makeSubmesh(plain), character::makeSubmesh(other)}),
             character::makeMesh({character::makeSubmesh(cape)})});
        model = core->makemodel();
        // The renderer answers for whatever the model has attached at the time of each call.
        renderer = model->getRenderer();
    }

    std::shared_ptr<CalCoreModel> core;
    std::shared_ptr<CalModel> model;
    std::shared_ptr<CalRenderer> renderer;
};

TEST_F(Renderer, SelectionFollowsTheAttachList) {
    // With no mesh attached there is nothing to select, so beginRendering fails.
    EXPECT_FALSE(renderer->beginRendering());
    EXPECT_EQ(renderer->getSelectedSubmesh(), nullptr);
    EXPECT_EQ(renderer->getMeshCount(), 0);

    // Attached in the order 1, 0: renderer mesh ids are positions in that list.
    model->attachMesh(1);
    // Renderer mesh 0 is now core mesh 1 and renderer mesh 1 is core mesh 0, while model->getMesh
    // still takes core ids.
    model->attachMesh(0);
    ASSERT_TRUE(renderer->beginRendering());
    // beginRendering selects submesh 0 of renderer mesh 0, which is the cape submesh.
    EXPECT_EQ(renderer->getSelectedSubmesh(), model->getMesh(1)->getSubmesh(0));
    EXPECT_EQ(renderer->getMeshCount(), 2);
    // Renderer mesh 1 is core mesh 0, so it has two submeshes.
    EXPECT_EQ(renderer->getSubmeshCount(1), 2);

    LogCapture log;
    // Id 2 is past the two attached meshes, so the call answers 0 and logs a message.
    EXPECT_EQ(renderer->getSubmeshCount(2), 0);
    EXPECT_TRUE(log.contains("Invalid Mesh ID"));
    ASSERT_TRUE(renderer->selectMeshSubmesh(1, 1));
    EXPECT_EQ(renderer->getSelectedSubmesh(), model->getMesh(0)->getSubmesh(1));
    log.clear();
    EXPECT_FALSE(renderer->selectMeshSubmesh(3, 0));  // bad mesh: the selection stays
    EXPECT_TRUE(log.contains("Invalid Mesh ID"));
    EXPECT_EQ(renderer->getSelectedSubmesh(), model->getMesh(0)->getSubmesh(1));
    EXPECT_FALSE(renderer->selectMeshSubmesh(1, 5));  // bad submesh: nothing selected
    EXPECT_TRUE(log.contains("Invalid Submesh ID"));
    EXPECT_EQ(renderer->getSelectedSubmesh(), nullptr);
    // With nothing selected the queries answer without touching the buffers.
    std::vector<float> b(6, kPoison);
    EXPECT_EQ(renderer->getVertices(b), 0);
    EXPECT_EQ(renderer->getVertexCount(), 0);
    EXPECT_EQ(b, std::vector<float>(6, kPoison));

    ASSERT_TRUE(renderer->selectMeshSubmesh(1, 0));
    // The copy points at the same submesh object as the original.
    auto copy = CalRenderer::FromRenderer(*renderer);
    EXPECT_EQ(copy->getSelectedSubmesh(), renderer->getSelectedSubmesh());
    // endRendering clears the selection.
    renderer->endRendering();
    EXPECT_EQ(renderer->getSelectedSubmesh(), nullptr);
}

TEST_F(Renderer, MaterialOfTheSelectedSubmesh) {
    auto material = std::make_shared<CalCoreMaterial>();
    material->setDiffuseColor(CalColor{10, 20, 30, 40});
    material->setAmbientColor(CalColor{1, 2, 3, 4});
    material->setSpecularColor(CalColor{5, 6, 7, 8});
    material->setShininess(12.5f);
    // This makes two map slots but fills only slot 1, so the map count is 2 and slot 0 has no user
    // data.
    material->reserve(2);
    auto data = std::make_shared<int>(42);
    material->setMap(1, CalMap{"skin.png", data});
    // This is the only material added, so the submesh later reaches it with id 0.
    core->addCoreMaterial(material);
    model->attachMesh(0);
    ASSERT_TRUE(renderer->beginRendering());

    // No material (id -1): the defaults, with the core model's message.
    std::vector<float> c(5, kPoison);
    {
        LogCapture log;
        // Only the four colour components are written, so the fifth entry of the buffer stays
        // poisoned.
        renderer->getDiffuseColor(c);
        EXPECT_EQ(c, (std::vector<float>{192, 192, 192, 192, kPoison}));
        EXPECT_TRUE(log.contains("Invalid Material ID"));
    }
    renderer->getSpecularColor(c);
    EXPECT_EQ(c, (std::vector<float>{255, 255, 255, 0, kPoison}));
    renderer->getAmbientColor(c);
    EXPECT_EQ(c, (std::vector<float>{0, 0, 0, 0, kPoison}));
    EXPECT_EQ(renderer->getShininess(), 50.0f);
    EXPECT_EQ(renderer->getMapCount(), 0);
    EXPECT_EQ(renderer->getMapUserData(0), nullptr);

    // Changing the id without selecting again is enough, because the renderer reads the material
    // on each call.
    renderer->getSelectedSubmesh()->setCoreMaterialId(0);
    renderer->getDiffuseColor(c);
    EXPECT_EQ(c, (std::vector<float>{10, 20, 30, 40, kPoison}));
    renderer->getAmbientColor(c);
    EXPECT_EQ(c, (std::vector<float>{1, 2, 3, 4, kPoison}));
    renderer->getSpecularColor(c);
    EXPECT_EQ(c, (std::vector<float>{5, 6, 7, 8, kPoison}));
    EXPECT_EQ(renderer->getShininess(), 12.5f);
    EXPECT_EQ(renderer->getMapCount(), 2);
    // The map hands back the same shared pointer that was stored.
    EXPECT_EQ(renderer->getMapUserData(1), data);
    EXPECT_EQ(renderer->getMapUserData(0), nullptr);
    LogCapture log;
    // Id 2 is past the two reserved slots.
    EXPECT_EQ(renderer->getMapUserData(2), nullptr);
    EXPECT_TRUE(log.contains("Invalid Map ID"));
}

TEST_F(Renderer, GeometryOfAPlainSubmesh) {
    model->attachMesh(0);
    ASSERT_TRUE(renderer->beginRendering());
    EXPECT_EQ(renderer->getVertexCount(), 2);
    EXPECT_EQ(renderer->getFaceCount(), 1);

    std::vector<float> v(10, kPoison);
    // With stride 5, each vertex writes x, y, z at the start of its five-float slot, so vertex 1
    // begins at index 5 and two entries per slot stay poisoned.
    EXPECT_EQ(renderer->getVertices(v, 5), 2);
    const float X = kPoison;
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3, X, X, 4, 5, 6, X, X}));
    std::vector<float> t(4, kPoison);
    EXPECT_EQ(renderer->getTextureCoordinates(0, t), 2);
    EXPECT_EQ(t, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    {
        LogCapture log;
        // The submesh has only one texture set, so map 1 gives -1. Tangents were never enabled, so
        // getTangentSpaces on map 0 gives -1 too.
        EXPECT_EQ(renderer->getTextureCoordinates(1, t), -1);
        EXPECT_TRUE(log.contains("Map ID is invalid"));
        EXPECT_EQ(renderer->getTangentSpaces(0, t, 0), -1);
        EXPECT_TRUE(log.contains("Invalid Map ID or Tangents Not Enabled!"));
    }
    std::vector<float> shortBuffer(3, kPoison);
    // Two (u, v) pairs need 4 floats. The buffer holds 3, so the call returns 0 and writes
    // nothing.
    EXPECT_EQ(renderer->getTextureCoordinates(0, shortBuffer), 0);
    EXPECT_EQ(shortBuffer, std::vector<float>(3, kPoison));

    std::vector<int16_t> faces(4, -7);
    // Each face takes three int16 ids, so the fourth entry stays -7. A two-entry buffer cannot
    // hold one face and gets 0.
    EXPECT_EQ(renderer->getFaces(faces), 1);
    EXPECT_EQ(faces, (std::vector<int16_t>{0, 1, 1, -7}));
    std::vector<int16_t> tooShort(2, -7);
    EXPECT_EQ(renderer->getFaces(tooShort), 0);

    std::vector<float> all(2 * 8, kPoison);
    // With one texture set each record is 3 position, 3 normal and 2 uv floats, so vertex 1 fills
    // indices 8 to 15.
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(all, 1), 2);
    EXPECT_EQ(std::vector<float>(all.begin() + 8, all.end()),
              (std::vector<float>{4, 5, 6, 0, 1, 0, 0.75f, 1.0f}));
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(all, 2), -1);

    // Computed at the call from the current pose.
    model->getSkeleton()->getBone(0)->setTranslation(CalVector{0, 10, 0});
    model->getSkeleton()->calculateState();
    EXPECT_EQ(renderer->getVertices(v, 5), 2);
    EXPECT_EQ(v[6], 15);
}

TEST_F(Renderer, SpringSubmeshesHandOutTheirOwnStore) {
    // Only the cape mesh is attached, so beginRendering selects its spring submesh.
    model->attachMesh(1);
    ASSERT_TRUE(renderer->beginRendering());
    ASSERT_TRUE(renderer->getSelectedSubmesh()->hasInternalData());
    // The update fills the submesh's own store, which getVertices then copies out.
    model->update(0.1f);
    std::vector<float> first(6, kPoison), second(6, kPoison);
    EXPECT_EQ(renderer->getVertices(first), 2);
    // Moving the bone without an update changes nothing: the store is what is handed out.
    model->getSkeleton()->getBone(0)->setTranslation(CalVector{0, 10, 0});
    model->getSkeleton()->calculateState();
    EXPECT_EQ(renderer->getVertices(second), 2);
    EXPECT_EQ(first, second);
    EXPECT_LT(first[5], 0.0f);  // the constant force pushed the free point back

    std::vector<float> all(2 * 8, kPoison);
    // In each eight-float record the uv pair sits at offsets 6 and 7, giving (0, 0) for vertex 0
    // and (1, 1) for vertex 1.
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(all, 1), 2);
    EXPECT_EQ(std::vector<float>(all.begin() + 6, all.begin() + 8), (std::vector<float>{0, 0}));
    EXPECT_EQ(std::vector<float>(all.begin() + 14, all.end()), (std::vector<float>{1, 1}));
    std::vector<float> defaulted(2 * 8, kPoison);
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(defaulted, -2), 2);  // -2 means 1
    EXPECT_EQ(defaulted, all);
    LogCapture log;
    // The cape has one texture set, so asking for three gives -1 and logs a message.
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(all, 3), -1);
    EXPECT_TRUE(log.contains("Invalid Texture Coord Count"));
    std::vector<float> shortBuffer(15, kPoison);
    // Two records of eight floats need 16 entries. With 15, the call returns 0 and writes nothing.
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(shortBuffer, 1), 0);
    EXPECT_EQ(shortBuffer, std::vector<float>(15, kPoison));
    std::vector<float> normals(6, kPoison);
    EXPECT_EQ(renderer->getNormals(normals), 2);
    EXPECT_EQ(normals, (std::vector<float>{0, 0, 1, 0, 0, 1}));
}

// Positions and normals together, tangents and the renormalisation switch, on a submesh the
// physique deforms at the call and on one that keeps its own store.
TEST(RendererGeometry, VerticesAndNormalsTangentsAndNormalisation) {
    // The normals have length 2, so the renormalisation switch has a visible effect.
    character::SubmeshDesc plain;
    plain.vertices = {{{0, 0, 0}, {0, 0, 2}, character::on(0)},
                      {{1, 0, 0}, {0, 0, 2}, character::on(0)},
                      {{0, 1, 0}, {0, 0, 2}, character::on(0)}};
    plain.textureSets = {{{0, 0}, {1, 0}, {0, 1}}};
    plain.faces = {CalFace{{0, 1, 2}}};
    // The cape copies plain but gives every vertex physical weight 0 and adds one spring, so its
    // positions come from the physique's update.
    character::SubmeshDesc cape = plain;
    for (auto& v : cape.vertices) v.physicalWeight = 0.0f;
    cape.springs = {CalSpring{{0, 1}, 0.0f, 1.0f}};
    auto plainCore = character::makeSubmesh(plain);
    auto capeCore = character::makeSubmesh(cape);
    ASSERT_TRUE(plainCore->enableTangents(0, true));
    ASSERT_TRUE(capeCore->enableTangents(0, true));
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {character::makeMesh({plainCore, capeCore})});
    auto model = core->makemodel();
    model->attachMesh(0);
    // Tangents are enabled again on the model's instance of submesh 1, beside the core submesh.
    ASSERT_TRUE(model->getMesh(0)->getSubmesh(1)->enableTangents(0, true));
    // Turned a quarter about z: (x, y, z) -> (y, -x, z).
    model->getSkeleton()->getBone(0)->SetRotation(CalQuaternion{0, 0, 0.70710678f, 0.70710678f});
    model->getSkeleton()->calculateState();
    model->getPhysique()->update();  // the spring submesh's own store
    auto renderer = model->getRenderer();
    const float X = kPoison;

    for (int submesh : {0, 1}) {
        SCOPED_TRACE(submesh);
        ASSERT_TRUE(renderer->selectMeshSubmesh(0, submesh));
        std::vector<float> b(3 * 7, kPoison);
        // With stride 7, vertex 1 at (1, 0, 0) turns to (0, -1, 0). Its normal (0, 0, 2) stays on
        // z and comes back with length 1, and the seventh float stays poisoned.
        EXPECT_EQ(renderer->getVerticesAndNormals(b, 7), 3);
        const std::vector<float> second(b.begin() + 7, b.begin() + 14);
        ASSERT_EQ(second.size(), 7u);
        EXPECT_NEAR(second[0], 0, 1e-6);
        EXPECT_NEAR(second[1], -1, 1e-6);
        EXPECT_NEAR(second[2], 0, 1e-6);
        EXPECT_NEAR(second[3], 0, 1e-6);
        EXPECT_NEAR(second[4], 0, 1e-6);
        EXPECT_NEAR(second[5], 1, 1e-6);  // renormalised from length 2
        EXPECT_EQ(second[6], X);

        // u runs along x, which the bone turns to -y.
        std::vector<float> t(3 * 5, kPoison);
        // With stride 5, each vertex writes a tangent and one more float. Vertex 1's tangent
        // starts at t[5], and t[9] is left alone.
        EXPECT_EQ(renderer->getTangentSpaces(0, t, 5), 3);
        EXPECT_NEAR(t[5], 0, 1e-6);
        EXPECT_NEAR(t[6], -1, 1e-6);
        EXPECT_NEAR(t[7], 0, 1e-6);
        EXPECT_EQ(t[8], 0.0f);  // the core cross factor
        EXPECT_EQ(t[9], X);
        std::vector<float> shortBuffer(11, kPoison);
        // Three records at stride 4 need 12 floats. The buffer has 11, so the call returns 0 and
        // writes nothing.
        EXPECT_EQ(renderer->getTangentSpaces(0, shortBuffer, 4), 0);
        EXPECT_EQ(shortBuffer, std::vector<float>(11, kPoison));
    }

    ASSERT_TRUE(renderer->selectMeshSubmesh(0, 0));
    // The switch is passed on to the model's physique. With it off, the normals keep their length
    // of 2.
    renderer->setNormalization(false);
    EXPECT_FALSE(model->getPhysique()->getNormalization());
    std::vector<float> n(9, kPoison);
    EXPECT_EQ(renderer->getNormals(n), 3);
    EXPECT_NEAR(n[2], 2, 1e-6);
    renderer->setNormalization(true);
    EXPECT_EQ(renderer->getNormals(n), 3);
    EXPECT_NEAR(n[2], 1, 1e-6);
}

// A texture-coordinate count near the 32-bit limit makes a record no buffer can hold; it must
// not wrap around to a short record that passes the size test.
TEST(RendererGeometry, HugeTexCoordCountsAreRefusedBeforeWriting) {
    character::SubmeshDesc plain;
    plain.vertices = {{{1, 2, 3}, {0, 0, 1}, character::on(0)}};
    character::SubmeshDesc cape;
    cape.vertices = {{{0, 0, 0}, {0, 0, 1}, character::on(0), 0.0f}};
    // The spring joins vertex 0 to itself, which is enough to make this a spring submesh.
    cape.springs = {CalSpring{{0, 0}, 0.0f, 1.0f}};
    auto core = character::makeCoreModel(
        character::makeSkeleton({{"root", -1, {}, {}}}),
        {character::makeMesh({character::makeSubmesh(plain), character::makeSubmesh(cape)})});
    auto model = core->makemodel();
    model->attachMesh(0);
    auto renderer = model->getRenderer();
    for (int submesh : {0, 1}) {
        ASSERT_TRUE(renderer->selectMeshSubmesh(0, submesh));
        // 6 + 2 x count wraps to 4 and to 0 in 32 bits.
        for (int32_t count : {2147483647, 2147483645, 2147483646}) {
            SCOPED_TRACE(testing::Message() << submesh << " " << count);
            std::vector<float> b(4, kPoison);
            EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(std::span<float>(b), count), 0);
            EXPECT_EQ(b, std::vector<float>(4, kPoison));
            if (submesh == 0) {
                // The physique call is checked directly only for the plain submesh, where it
                // returns 0 and writes nothing.
                EXPECT_EQ(model->getPhysique()->calculateVerticesNormalsAndTexCoords(
                              renderer->getSelectedSubmesh(), b, count),
                          0);
                EXPECT_EQ(b, std::vector<float>(4, kPoison));
            }
        }
    }
}

TEST(RendererFaces, RefusesSubmeshesBeyondSixteenBitIds) {
    character::SubmeshDesc big;
    // With 65537 vertices the face can name id 65536, which does not fit in an int16.
    big.vertices.resize(65537);
    big.faces = {CalFace{{0, 65536, 1}}};
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {character::makeMesh({character::makeSubmesh(big)})});
    auto model = core->makemodel();
    model->attachMesh(0);
    auto renderer = model->getRenderer();
    ASSERT_TRUE(renderer->beginRendering());
    std::vector<int16_t> faces(3, -7);
    LogCapture log;
    // The call refuses the whole submesh, so not even the first id is written.
    EXPECT_EQ(renderer->getFaces(faces), 0);
    EXPECT_EQ(faces, (std::vector<int16_t>{-7, -7, -7}));
    // The refusal logs exactly one message.
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
