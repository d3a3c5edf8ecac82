// The characters the programs load, written by the character generator, read through the
// readers: every file loads, its data is consistent (ids in range, no empty slots), and the
// pieces build a core model the way the bridge builds it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"
#include "anim/delta_timer.h"
#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/morph_target_mixer.h"
#include "anim/renderer.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/bank.h"
#include "tests/support/test_support.h"

namespace {

// The generator writes into a fresh folder once for the whole suite.
class Characters : public ::testing::Test {
protected:
    // Runs once before any test of the suite: the generator path comes from the MAKE_CHARACTERS
    // macro, both paths are quoted so spaces survive the shell, and a zero return from std::system
    // counts as success.
    static void SetUpTestSuite() {
        folder_ = new testing_support::TempFolder;
        const std::string command =
            std::string("\"") + MAKE_CHARACTERS + "\" \"" + folder_->path().string() + "\"";
        generated_ = std::system(command.c_str()) == 0;
    }
    // Runs after the last test, and the pointer is cleared so nothing can reach the deleted
    // folder.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Every test stops here when generation failed, instead of failing later on each missing file.
    void SetUp() override { ASSERT_TRUE(generated_) << "the character generator failed"; }

    // Each file is read into a bank first, as the programs do.
    static std::shared_ptr<rt::Bank> file(const std::string& name) {
        // EXPECT, not ASSERT, because this helper returns a value; a null bank is returned and the
        // loader given it is then checked by the test's own ASSERT.
        auto bank = rt::loadBank(folder_->file(name));
        EXPECT_TRUE(bank) << name;
        return bank;
    }
    // Used to check that a material's map filename names a file the generator wrote next to the
    // character files.
    static bool exists(const std::string& name) {
        return std::filesystem::is_regular_file(folder_->path() / name);
    }

    static testing_support::TempFolder* folder_;
    static bool generated_;
};

testing_support::TempFolder* Characters::folder_ = nullptr;
bool Characters::generated_ = false;

// Every slot of a submesh is filled and every id in it names something that exists.
void expectConsistentSubmesh(const CalCoreSubmesh& sub, int boneCount, const std::string& what) {
    // ASSERT_TRUE inside this void helper returns from the whole helper at the first null vertex;
    // influences must number 1 to 4, name bones in [0, boneCount) and have weights summing to 1
    // within 1e-3.
    const int vertices = sub.getVertexCount();
    for (int i = 0; i < vertices; ++i) {
        const auto& v = sub.getVectorVertex()[i];
        ASSERT_TRUE(v) << what << " vertex " << i;
        EXPECT_TRUE(std::isfinite(v->position.x) && std::isfinite(v->position.y) &&
                    std::isfinite(v->position.z))
            << what << " vertex " << i;
        const size_t influences = v->vectorInfluence.size();
        EXPECT_TRUE(influences >= 1 && influences <= 4) << what << " vertex " << i;
        float weight = 0;
        for (const CalInfluence& influence : v->vectorInfluence) {
            EXPECT_TRUE(influence.boneId >= 0 && influence.boneId < boneCount) << what;
            weight += influence.weight;
        }
        EXPECT_NEAR(weight, 1.0f, 1e-3) << what << " vertex " << i;
    }
    // Every texture coordinate set must have an entry for each vertex.
    for (const auto& set : sub.getVectorVectorTextureCoordinate())
        for (int i = 0; i < vertices; ++i) EXPECT_TRUE(set[i]) << what << " texcoord " << i;
    for (const auto& face : sub.getVectorFace()) {
        ASSERT_TRUE(face) << what;
        for (const int32_t id : face->vertexId) EXPECT_TRUE(id >= 0 && id < vertices) << what;
    }
    for (const auto& spring : sub.getVectorSpring()) {
        ASSERT_TRUE(spring) << what;
        EXPECT_GT(spring->idleLength, 0.0f) << what;
    }
    // A morph target must carry one blend vertex per submesh vertex.
    for (const auto& target : sub.m_vectorCoreSubMorphTarget)
        EXPECT_EQ(target->getBlendVertexCount(), vertices) << what;
}

// Runs the instance for `frames` steps of 1/30 s (the global frame timer set to match, for the
// morph mixer) and checks, every frame, that every vertex and normal the renderer hands out is
// finite and that vertices stay within `bound` of the origin. Returns the largest distance any
// vertex moved from where it was after the first frame, or -1 after the first bad value.
float animate(CalModel& model, int frames, float bound) {
    GlobalDeltaTimer->targetfps = 30.0f;
    GlobalDeltaTimer->delta = 1.0f;
    CalRenderer& renderer = *model.getRenderer();
    // Holds one copy of the vertex buffer per submesh, taken after the first update, as the
    // reference for measuring movement.
    std::vector<std::vector<float>> first;
    std::vector<float> vertices, normals;
    float moved = 0;
    for (int frame = 0; frame < frames; ++frame) {
        model.update(1.0f / 30.0f);
        // `part` counts submeshes across all meshes in render order, so first[part] pairs each
        // submesh with its own first-frame copy on every later frame.
        size_t part = 0;
        for (int32_t mesh = 0; mesh < renderer.getMeshCount(); ++mesh) {
            for (int32_t sub = 0; sub < renderer.getSubmeshCount(mesh); ++sub, ++part) {
                EXPECT_TRUE(renderer.selectMeshSubmesh(mesh, sub));
                const int32_t count = renderer.getVertexCount();
                // Both buffers are refilled with kPoison before each read, so a normal the
                // renderer did not write is still kPoison and is caught by the equality check
                // below.
                vertices.assign(static_cast<size_t>(count) * 3, testing_support::kPoison);
                normals.assign(vertices.size(), testing_support::kPoison);
                EXPECT_EQ(renderer.getVertices(vertices), count);
                EXPECT_EQ(renderer.getNormals(normals), count);
                for (size_t i = 0; i < vertices.size(); ++i) {
                    if (!(std::isfinite(vertices[i]) && std::fabs(vertices[i]) < bound) ||
                        !std::isfinite(normals[i]) || normals[i] == testing_support::kPoison) {
                        ADD_FAILURE() << "frame " << frame << " mesh " << mesh << " submesh " << sub
                                      << ": vertex " << vertices[i] << " normal " << normals[i];
                        // Stops at the first bad value, so one broken frame yields one failure
                        // instead of thousands.
                        return -1;
                    }
                }
                // The update runs before the read, so the reference copy is already one step into
                // the cycle.
                if (frame == 0) {
                    first.push_back(vertices);
                } else {
                    for (size_t i = 0; i < vertices.size(); ++i)
                        moved = std::max(moved, std::fabs(vertices[i] - first[part][i]));
                }
            }
        }
    }
    return moved;
}

}  // namespace

// Bounds taken from the generated paladin: 20 to 40 bones under a single root, a body with at
// least one large submesh (250 or more faces) and one small, no springs and exactly one texture
// coordinate set.
TEST_F(Characters, PaladinLoadsAndBuildsACoreModel) {
    auto skeleton = LoadCoreSkeleton(file("test.xsf"));
    ASSERT_TRUE(skeleton);
    const int bones = static_cast<int>(skeleton->getVectorCoreBone().size());
    EXPECT_GE(bones, 20);
    EXPECT_LE(bones, 40);
    EXPECT_EQ(skeleton->getVectorRootCoreBoneId().size(), 1u);

    auto body = LoadCoreMesh(file("testp.xmf"));
    ASSERT_TRUE(body);
    ASSERT_GE(body->getCoreSubmeshCount(), 2);
    int large = 0, small = 0;
    for (const auto& sub : body->getVectorCoreSubmesh()) {
        (sub->getFaceCount() >= 250 ? large : small)++;
        EXPECT_EQ(sub->getSpringCount(), 0);
        EXPECT_EQ(sub->getVectorVectorTextureCoordinate().size(), 1u);
        expectConsistentSubmesh(*sub, bones, "testp.xmf");
    }
    EXPECT_GE(large, 1);
    EXPECT_GE(small, 1);

    auto cape = LoadCoreMesh(file("paladin_cape1.xmf"));
    ASSERT_TRUE(cape);
    ASSERT_EQ(cape->getCoreSubmeshCount(), 1);
    const auto& cloth = *cape->getCoreSubmesh(0);
    EXPECT_GT(cloth.getSpringCount(), 0);
    expectConsistentSubmesh(cloth, bones, "paladin_cape1.xmf");
    int pinned = 0, free = 0;
    // A physical property weight of 0 counts as pinned; the cape must have both pinned and free
    // vertices to hang on its springs.
    for (const auto& property : cloth.getVectorPhysicalProperty()) {
        ASSERT_TRUE(property);
        (property->weight == 0.0f ? pinned : free)++;
    }
    EXPECT_GT(pinned, 0);
    EXPECT_GT(free, 0);

    // Loaded with the skeleton so root keyframes are turned; each track must have at least two
    // keyframes, the first at time 0.
    auto run = LoadCoreAnimation(file("run.xaf"), skeleton);
    ASSERT_TRUE(run);
    EXPECT_GE(run->getDuration(), 0.5f);
    EXPECT_LE(run->getDuration(), 1.5f);
    EXPECT_GT(run->getTrackCount(), 0);
    EXPECT_LE(run->getTrackCount(), bones);
    for (const auto& track : run->getListCoreTrack()) {
        EXPECT_GE(track->getCoreKeyframeCount(), 2);
        EXPECT_FLOAT_EQ(track->getCoreKeyframe(0)->getTime(), 0.0f);
    }

    auto chest = LoadCoreMaterial(file("paladin_chest.xrf"));
    ASSERT_TRUE(chest);
    ASSERT_EQ(chest->getMapCount(), 1);
    EXPECT_TRUE(exists(chest->getMapFilename(0))) << chest->getMapFilename(0);

    // Put together as the bridge does.
    auto model = std::make_shared<CalCoreModel>();
    model->setCoreSkeleton(skeleton);
    EXPECT_EQ(model->addCoreMesh(body), 0);
    EXPECT_EQ(model->addCoreMesh(cape), 1);
    EXPECT_EQ(model->addCoreAnimation(run), 0);
    EXPECT_EQ(model->addCoreMaterial(chest), 0);
    EXPECT_TRUE(model->createCoreMaterialThread(0));
    EXPECT_TRUE(model->setCoreMaterialId(0, 0, 0));
    // Bounding boxes are computed from the model handed in, so this call comes after the meshes
    // are added, and every bone must end up with one.
    skeleton->calculateBoundingBoxes(model.get());
    for (const auto& bone : skeleton->getVectorCoreBone())
        EXPECT_TRUE(bone->isBoundingBoxPrecomputed());

    // The instance runs its cycle with the cape on springs: nothing flies off or turns NaN.
    LoaderInit();
    auto instance = model->makemodel();
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance->attachMesh(0));
    EXPECT_TRUE(instance->attachMesh(1));
    EXPECT_TRUE(instance->getMixer()->blendCycle(0, 1.0f, 0.0f));
    // 300 frames at 1/30 s is ten seconds of the run cycle; vertices must stay within 500 of the
    // origin yet move more than 1 somewhere.
    EXPECT_GT(animate(*instance, 300, 500.0f), 1.0f);
}

TEST_F(Characters, CubeLoadsWithAMorphItsTrackDrives) {
    auto skeleton = LoadCoreSkeleton(file("cube.xsf"));
    ASSERT_TRUE(skeleton);
    const int bones = static_cast<int>(skeleton->getVectorCoreBone().size());
    EXPECT_GE(bones, 1);

    auto cube = LoadCoreMesh(file("cube.xmf"));
    ASSERT_TRUE(cube);
    ASSERT_GE(cube->getCoreSubmeshCount(), 1);
    // Names of every morph target in every submesh, which the morph tracks below must each match.
    std::vector<std::string> morphNames;
    for (const auto& sub : cube->getVectorCoreSubmesh()) {
        expectConsistentSubmesh(*sub, bones, "cube.xmf");
        for (const auto& target : sub->m_vectorCoreSubMorphTarget) {
            morphNames.push_back(target->getName());
            for (const auto& blend : target->getVectorBlendVertex()) EXPECT_TRUE(blend);
        }
    }
    ASSERT_FALSE(morphNames.empty());

    auto cycle = LoadCoreAnimation(file("cube.xaf"), skeleton);
    ASSERT_TRUE(cycle);
    EXPECT_GT(cycle->getTrackCount(), 0);

    auto morph = LoadCoreAnimatedMorph(file("cube.xpf"));
    ASSERT_TRUE(morph);
    ASSERT_FALSE(morph->getListCoreTrack().empty());
    // Each track in the morph animation must name an existing target and reach some weight above
    // 0, or it could not move anything.
    for (const auto& track : morph->getListCoreTrack()) {
        EXPECT_NE(std::find(morphNames.begin(), morphNames.end(), track->getMorphName()),
                  morphNames.end())
            << track->getMorphName();
        float heaviest = 0;
        for (const auto& key : track->getVectorCoreMorphKeyframes())
            heaviest = std::max(heaviest, key->getWeight());
        EXPECT_GT(heaviest, 0.0f);
    }

    auto material = LoadCoreMaterial(file("cube.xrf"));
    ASSERT_TRUE(material);
    ASSERT_GE(material->getMapCount(), 1);
    EXPECT_TRUE(exists(material->getMapFilename(0))) << material->getMapFilename(0);

    auto model = std::make_shared<CalCoreModel>();
    model->setCoreSkeleton(skeleton);
    EXPECT_EQ(model->addCoreMesh(cube), 0);
    EXPECT_EQ(model->addCoreAnimation(cycle), 0);
    EXPECT_EQ(model->addCoreAnimatedMorph(morph), 0);
    EXPECT_EQ(model->addCoreMaterial(material), 0);
    skeleton->calculateBoundingBoxes(model.get());

    LoaderInit();
    auto instance = model->makemodel();
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance->attachMesh(0));
    EXPECT_TRUE(instance->getMixer()->blendCycle(0, 1.0f, 0.0f));
    // Blends morph 0 fully alongside the cycle; the 0.1 movement threshold is lower than the
    // paladin's 1.
    EXPECT_TRUE(instance->getMorphTargetMixer()->blend(0, 1.0f, 0.0f));
    EXPECT_GT(animate(*instance, 300, 500.0f), 0.1f);
}
