// Keyframe animation: key search and interpolation, bone matrices through the hierarchy, vertex
// skinning of the animated copies, blending into a sequence, and weight normalisation. No GL
// context needed.

#include "engine/animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "engine/anim_key.h"
#include "engine/bone.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "tests/support/test_support.h"

namespace {

constexpr float kEps = 1e-4f;

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
        mesh = TMesh::CreateMesh();
        mesh->anim = 1;
    }
    void TearDown() override { EngineReset(); }

    // A bone of the mesh with identity rest rotation at the rest position, keys for frames
    // 0..frames, parented to `parent` (the mesh when null), and an inverse rest transform.
    std::shared_ptr<TBone> AddBone(int32_t frames, float rx = 0, float ry = 0, float rz = 0,
                                   TEntity* parent = nullptr) {
        auto bone = TBone::New();
        bone->class_name = "Bone";
        bone->n_px = rx, bone->n_py = ry, bone->n_pz = rz;
        bone->n_qw = 1;
        bone->keys = TAnimationKeys::New();
        bone->keys->Resize(frames);
        bone->AddParent(parent ? parent : mesh.get());
        // Rest transform through the bone ancestors, inverted (rest rotations are identity).
        float ox = rx, oy = ry, oz = rz;
        if (auto* pb = dynamic_cast<TBone*>(bone->parent)) {
            ox -= pb->inv_mat->grid[3][0];
            oy -= pb->inv_mat->grid[3][1];
            oz -= pb->inv_mat->grid[3][2];
        }
        TMatrix inv;
        inv.LoadIdentity();
        inv.grid[3][0] = -ox, inv.grid[3][1] = -oy, inv.grid[3][2] = -oz;
        bone->inv_mat = inv;
        bone->kx = bone->ky = bone->kz = testing_support::kPoison;
        mesh->bones.push_back(bone);
        return bone;
    }

    static void PosKey(TBone& b, int32_t f, float x, float y, float z) {
        b.keys->flags[f] += TAnimationKeys::kPosition;
        b.keys->px[f] = x, b.keys->py[f] = y, b.keys->pz[f] = z;
    }
    static void RotKey(TBone& b, int32_t f, float w, float x, float y, float z) {
        b.keys->flags[f] += TAnimationKeys::kRotation;
        b.keys->qw[f] = w, b.keys->qx[f] = x, b.keys->qy[f] = y, b.keys->qz[f] = z;
    }

    // One surface with the given stored positions and its animated copy (positions poisoned),
    // with bone numbers and weights per vertex.
    struct Influence {
        int32_t no[4];
        float w[4];
    };
    std::shared_ptr<TSurface> AddSkin(const std::vector<float>& coords,
                                      const std::vector<Influence>& infl) {
        auto surf = mesh->CreateSurface();
        const int32_t n = static_cast<int32_t>(coords.size() / 3);
        for (int32_t v = 0; v < n; ++v) surf->AddVertex(0, 0, 0);
        surf->vert_coords = coords;
        auto a = TSurface::New();
        a->no_verts = n;
        a->vert_coords.assign(coords.size(), testing_support::kPoison);
        std::vector<int32_t>* nos[4] = {&a->vert_bone1_no, &a->vert_bone2_no, &a->vert_bone3_no,
                                        &a->vert_bone4_no};
        std::vector<float>* ws[4] = {&a->vert_weight1, &a->vert_weight2, &a->vert_weight3,
                                     &a->vert_weight4};
        for (int k = 0; k < 4; ++k) {
            nos[k]->assign(static_cast<size_t>(n) + 1, 0);
            ws[k]->assign(static_cast<size_t>(n) + 1, 0);
            for (int32_t v = 0; v < n; ++v) {
                (*nos[k])[static_cast<size_t>(v)] = infl[static_cast<size_t>(v)].no[k];
                (*ws[k])[static_cast<size_t>(v)] = infl[static_cast<size_t>(v)].w[k];
            }
        }
        a->reset_vbo = 0;
        mesh->anim_surf_list.push_back(a);
        return a;
    }

    std::shared_ptr<TMesh> mesh;
};

::testing::AssertionResult NearVec(const std::vector<float>& got, const std::vector<float>& want) {
    if (got.size() < want.size()) return ::testing::AssertionFailure() << "too few values";
    for (size_t i = 0; i < want.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= kEps))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << got[i] << " != " << want[i];
    return ::testing::AssertionSuccess();
}

TEST_F(AnimationTest, PositionKeysInterpolateAndWrapAroundTheSequence) {
    auto bone = AddBone(30, 7, 8, 9);
    PosKey(*bone, 10, 10, 100, -4);
    PosKey(*bone, 20, 20, 200, -8);
    struct Case {
        float frame;
        int32_t first, last;
        float x, y, z;
    } cases[] = {
        {12.5f, 0, 30, 12.5f, 125, -5},  // a quarter of the way from key 10 to key 20
        {10, 0, 30, 10, 100, -4},        // on a key: that key
        {20, 0, 30, 20, 200, -8},        //
        // The sequence is a cycle of 30 frames: outside its keys a frame lies between key 20
        // (at -10 one cycle earlier) and key 10 (at 40 one cycle later), never beyond them.
        {5, 0, 30, 12.5f, 125, -5},   // before the first key: 15 of the 20 frames from key 20
        {25, 0, 30, 17.5f, 175, -7},  // after the last key: 5 of the 20 frames from key 20
        {40, 0, 30, 15, 150, -6},     // above last: as last, halfway round
        {-3, 0, 30, 15, 150, -6},     // below first: as first, the same instant of the cycle
        {15, 10, 20, 15, 150, -6},    // a sub-sequence bounded by the keys
        {15, 12, 18, 20, 200, -8},    // no key inside: both searches wrap, none found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        TAnimation::AnimateMesh(mesh.get(), c.frame, c.first, c.last);
        if (c.first == 12) {  // no position key within 12..18: the rest position
            EXPECT_FLOAT_EQ(bone->kx, 7);
            EXPECT_FLOAT_EQ(bone->ky, 8);
            EXPECT_FLOAT_EQ(bone->kz, 9);
            continue;
        }
        EXPECT_NEAR(bone->kx, c.x, kEps);
        EXPECT_NEAR(bone->ky, c.y, kEps);
        EXPECT_NEAR(bone->kz, c.z, kEps);
        EXPECT_FLOAT_EQ(bone->px, bone->kx);
        EXPECT_FLOAT_EQ(bone->mat2.grid[3][0], bone->kx);
    }
    EXPECT_EQ(mesh->anim_render, 1);
}

TEST_F(AnimationTest, KeysFarApartAreFoundWhereverTheyLie) {
    // Keys on and beside the edges of the runs the search may pass over at once, and long gaps.
    const int32_t kFrames = 200;
    auto bone = AddBone(kFrames);
    const int32_t keys[] = {3, 15, 16, 17, 48, 150, 199};
    for (int32_t f : keys) PosKey(*bone, f, static_cast<float>(f) * 2, 0, 0);
    RotKey(*bone, 100, 1, 0, 0, 0);  // another kind of key is no position key
    auto key_at = [&](int32_t f) { return std::count(std::begin(keys), std::end(keys), f) > 0; };
    struct Sequence {
        int32_t first, last;
    } sequences[] = {{0, kFrames}, {4, 149}, {18, 47}, {20, 180}};
    for (const auto& seq : sequences) {
        for (int32_t frame = seq.first; frame <= seq.last; ++frame) {
            SCOPED_TRACE(::testing::Message() << seq.first << ".." << seq.last << " @" << frame);
            // The previous key stepping down from the frame (else from the end, a cycle earlier),
            // the next stepping up from the frame + 1 (else from the start, a cycle later).
            const int32_t cycle = seq.last - seq.first;
            int32_t prev = -1, next = -1, prev_at = 0, next_at = 0;
            for (int32_t f = frame; f >= seq.first && prev < 0; --f)
                if (key_at(f)) prev = f;
            for (int32_t f = seq.last; f >= seq.first && prev < 0; --f)
                if (key_at(f)) prev = f, prev_at = -cycle;
            for (int32_t f = frame + 1; f <= seq.last && next < 0; ++f)
                if (key_at(f)) next = f;
            for (int32_t f = seq.first; f <= seq.last && next < 0; ++f)
                if (key_at(f)) next = f, next_at = cycle;
            TAnimation::AnimateMesh(mesh.get(), static_cast<float>(frame), seq.first, seq.last);
            if (prev < 0) {
                EXPECT_FLOAT_EQ(bone->kx, 0);  // no key in the sequence: the rest position
                continue;
            }
            const float fr = static_cast<float>(frame);
            const float t_prev = fr - static_cast<float>(prev + prev_at);
            const float t_next = static_cast<float>(next + next_at) - fr;
            const float x0 = static_cast<float>(prev) * 2, x1 = static_cast<float>(next) * 2;
            const float want =
                t_prev + t_next == 0 ? x0 : x0 + t_prev * (x1 - x0) / (t_prev + t_next);
            EXPECT_EQ(bone->kx, want);
        }
    }
}

TEST_F(AnimationTest, OneKeyHoldsAndMissingKeysFallBackToTheRestPose) {
    auto held = AddBone(10);
    PosKey(*held, 4, 1, 2, 3);
    auto rest = AddBone(10, 5, 6, 7);
    rest->n_qw = 0.6f, rest->n_qx = 0.8f;  // rest quaternion as read: w and z negated for posing
    auto keyless = AddBone(10, -1, -2, -3);
    keyless->keys = nullptr;
    TAnimation::AnimateMesh(mesh.get(), 7.5f, 0, 10);
    EXPECT_FLOAT_EQ(held->kx, 1);
    EXPECT_FLOAT_EQ(held->kz, 3);
    EXPECT_FLOAT_EQ(held->kqw, -1);  // no rotation key: the rest rotation, w negated
    EXPECT_FLOAT_EQ(rest->kx, 5);
    EXPECT_FLOAT_EQ(rest->kqw, -0.6f);
    EXPECT_FLOAT_EQ(rest->kqx, 0.8f);
    EXPECT_FLOAT_EQ(keyless->ky, -2);
}

TEST_F(AnimationTest, RotationKeysSlerpAndSetEulerAnglesAndMatrix) {
    auto bone = AddBone(10);
    const float s45 = std::sqrt(0.5f);
    RotKey(*bone, 0, 1, 0, 0, 0);
    RotKey(*bone, 10, s45, 0, s45, 0);  // 90 degrees about y
    PosKey(*bone, 0, 1, 2, 3);
    TAnimation::AnimateMesh(mesh.get(), 5, 0, 10);
    const float c = std::cos(3.14159265f / 8), s = std::sin(3.14159265f / 8);
    EXPECT_NEAR(bone->kqw, c, kEps);
    EXPECT_NEAR(bone->kqy, s, kEps);
    EXPECT_NEAR(bone->kqx, 0, kEps);
    EXPECT_NEAR(std::fabs(bone->ry), 45, 1e-3);
    EXPECT_NEAR(bone->rx, 0, 1e-3);
    TMatrix want;
    TQuaternion::QuatToMat(bone->kqw, bone->kqx, bone->kqy, bone->kqz, want);
    want.grid[3][0] = 1, want.grid[3][1] = 2, want.grid[3][2] = 3;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(bone->mat2.grid[i][j], want.grid[i][j], kEps);
}

TEST_F(AnimationTest, BoneMatricesChainThroughBonesAndTheMeshSeparately) {
    mesh->PositionEntity(100, 0, 0);
    auto root = AddBone(10, 1, 0, 0);
    auto child = AddBone(10, 0, 2, 0, root.get());
    auto hanger = TMesh::CreateMesh(child.get());  // an ordinary entity hanging from a bone
    PosKey(*root, 0, 1, 5, 0);
    PosKey(*child, 0, 0, 2, 0);
    TAnimation::AnimateMesh(mesh.get(), 0, 0, 10);
    // mat2 chains through bones only; mat also through the mesh.
    EXPECT_NEAR(child->mat2.grid[3][0], 1, kEps);
    EXPECT_NEAR(child->mat2.grid[3][1], 7, kEps);
    EXPECT_NEAR(child->mat.grid[3][0], 101, kEps);
    EXPECT_NEAR(child->mat.grid[3][1], 7, kEps);
    // tform = mat2 x inverse rest: the root moved 5 up, and the child with it.
    EXPECT_NEAR(root->tform_mat.grid[3][1], 5, kEps);
    EXPECT_NEAR(child->tform_mat.grid[3][0], 0, kEps);
    EXPECT_NEAR(child->tform_mat.grid[3][1], 5, kEps);
    EXPECT_NEAR(child->tform_mat.grid[0][0], 1, kEps);
    // Entities below a bone follow it.
    EXPECT_NEAR(hanger->mat.grid[3][0], 101, kEps);
    EXPECT_NEAR(hanger->mat.grid[3][1], 7, kEps);
}

TEST_F(AnimationTest, VertexDeformWeighsBonesUntilTheFirstZeroBoneNumber) {
    for (int i = 0; i < 5; ++i) AddBone(0);
    // Bone 3 lifts by 10, bone 5 by 100, bone 1 shifts x by 4; inv_mat is the identity.
    TMatrix lift;
    for (int i = 0; i < 5; ++i) {
        lift.LoadIdentity();
        mesh->bones[static_cast<size_t>(i)]->tform_mat = lift;
    }
    mesh->bones[2]->tform_mat.grid[3][1] = 10;
    mesh->bones[4]->tform_mat.grid[3][1] = 100;
    mesh->bones[0]->tform_mat.grid[3][0] = 4;
    // A bone turning x into y, to check which matrix element meets which coordinate.
    TQuaternion::QuatToMat(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f), mesh->bones[1]->tform_mat);
    auto a = AddSkin({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3},
                     {
                         {{0, 3, 0, 0}, {1, 1, 0, 0}},        // first number 0: kept
                         {{3, 0, 5, 0}, {1, 1, 0, 0}},        // 3, 0, 5: bone 3 only
                         {{3, 5, 0, 0}, {0.5f, 0.5f, 0, 0}},  // halfway between lifts
                         {{1, 3, 5, 2}, {0.25f, 0.25f, 0.25f, 0.25f}},
                         {{9, 3, 0, 0}, {1, 1, 0, 0}},  // bone 9 does not exist: adds nothing
                         {{2, 0, 0, 0}, {2, 0, 0, 0}},  // weights used as stored
                     });
    const float k = testing_support::kPoison;
    TAnimation::VertexDeform(mesh.get());
    const TMatrix& r = mesh->bones[1]->tform_mat;
    const float rx = r.grid[0][0] + 2 * r.grid[1][0] + 3 * r.grid[2][0];
    const float ry = r.grid[0][1] + 2 * r.grid[1][1] + 3 * r.grid[2][1];
    EXPECT_NEAR(rx, 2, kEps);
    EXPECT_NEAR(ry, -1, kEps);
    EXPECT_TRUE(NearVec(a->vert_coords, {k, k, k,                                  //
                                         1, 12, 3,                                 //
                                         1, 57, 3,                                 //
                                         (5 + 1 + 1 + rx) / 4.0f,                  //
                                         (2 + 12 + 102 + ry) / 4.0f, 3, 1, 12, 3,  //
                                         2 * rx, 2 * ry, 6}));
    EXPECT_EQ(a->reset_vbo & TSurface::kVboCoords, TSurface::kVboCoords);
}

TEST_F(AnimationTest, SkinnedMeshAtRestKeepsItsPositionsAndFollowsItsBones) {
    auto root = AddBone(10, 1, 0, 0);
    auto child = AddBone(10, 0, 2, 0, root.get());
    RotKey(*root, 0, 1, 0, 0, 0);
    PosKey(*root, 0, 1, 0, 0);
    PosKey(*child, 0, 0, 2, 0);
    PosKey(*root, 10, 1, 3, 0);
    PosKey(*child, 10, 0, 2, 0);
    auto a = AddSkin({5, 6, 7, -1, 0, 2},
                     {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{2, 1, 0, 0}, {0.5f, 0.5f, 0, 0}}});
    TAnimation::AnimateMesh(mesh.get(), 0, 0, 10);
    EXPECT_TRUE(NearVec(a->vert_coords, {5, 6, 7, -1, 0, 2}));
    TAnimation::AnimateMesh(mesh.get(), 5, 0, 10);  // the root halfway up to 3
    EXPECT_TRUE(NearVec(a->vert_coords, {5, 7.5f, 7, -1, 1.5f, 2}));
}

TEST_F(AnimationTest, BlendMovesFromTheLastPoseTowardsTheSequenceStart) {
    auto bone = AddBone(20, 9, 9, 9);
    auto keyless = AddBone(20, 4, 5, 6);
    PosKey(*bone, 12, 0, 40, 0);
    PosKey(*bone, 15, 0, 99, 0);
    RotKey(*bone, 12, std::sqrt(0.5f), 0, std::sqrt(0.5f), 0);
    bone->kx = 8, bone->ky = 0, bone->kz = 0;
    bone->kqw = 1, bone->kqx = 0, bone->kqy = 0, bone->kqz = 0;
    TAnimation::AnimateMesh2(mesh.get(), 0.25f, 10, 20);
    EXPECT_NEAR(bone->kx, 6, kEps);
    EXPECT_NEAR(bone->ky, 10, kEps);
    // A quarter of the way from the identity to 90 degrees about y: 22.5 degrees.
    EXPECT_NEAR(bone->kqw, std::cos(3.14159265f / 16), kEps);
    EXPECT_NEAR(bone->kqy, std::sin(3.14159265f / 16), kEps);
    EXPECT_FLOAT_EQ(keyless->kx, 4);  // no key in the sequence: the rest pose
    EXPECT_EQ(mesh->anim_render, 1);
    TAnimation::AnimateMesh2(mesh.get(), 1, 10, 20);
    EXPECT_NEAR(bone->ky, 40, kEps);
}

TEST_F(AnimationTest, OnlyAnimatedMeshesArePosed) {
    auto bone = AddBone(10);
    PosKey(*bone, 0, 1, 1, 1);
    mesh->anim = 0;
    TAnimation::AnimateMesh(mesh.get(), 0, 0, 10);
    TAnimation::AnimateMesh2(mesh.get(), 0.5f, 0, 10);
    EXPECT_EQ(bone->kx, testing_support::kPoison);
    EXPECT_EQ(mesh->anim_render, 0);
    auto pivot = TPivot::CreatePivot();
    pivot->anim = 1;
    EXPECT_EQ(TAnimation::AnimateMesh(pivot.get(), 0, 0, 10), 0);
    EXPECT_EQ(TAnimation::AnimateMesh(nullptr, 0, 0, 10), 0);
    EXPECT_EQ(TAnimation::VertexDeform(nullptr), 0);
}

TEST_F(AnimationTest, DataOutsideTheKeysAndSurfacesIsSkipped) {
    auto bone = AddBone(30, 1, 2, 3);
    bone->keys->px.resize(5);  // arrays shorter than the frame count
    PosKey(*bone, 2, 7, 7, 7);
    bone->keys->flags.resize(40, TAnimationKeys::kPosition);  // flags past the values
    for (float frame : {0.0f, 29.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
        TAnimation::AnimateMesh(mesh.get(), frame, -5, 100000000);
        EXPECT_FLOAT_EQ(bone->kx, 7);
    }
    TAnimation::AnimateMesh(mesh.get(), 3, 20, 10);  // first above last: frame = first
    mesh->bones.push_back(nullptr);
    auto a =
        AddSkin({1, 1, 1, 2, 2, 2}, {{{2, -1, 0, 0}, {1, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}});
    a->vert_bone1_no.resize(1);  // the second vertex has no bone data: left alone
    a->no_verts = 5;
    TAnimation::VertexDeform(mesh.get());
    EXPECT_TRUE(NearVec(a->vert_coords, {0, 0, 0, testing_support::kPoison}));
    // More animated surfaces than surfaces: the extra one is left alone.
    auto extra = TSurface::New();
    mesh->anim_surf_list.push_back(extra);
    TAnimation::VertexDeform(mesh.get());
}

TEST_F(AnimationTest, NormaliseWeightsRescalesSumsOutsideTheTolerance) {
    struct Case {
        float in[4], out[4];
    } cases[] = {
        {{0.5f, 0.3f, 0, 0}, {0.625f, 0.375f, 0, 0}},
        {{0.5f, 0.495f, 0, 0}, {0.5f, 0.495f, 0, 0}},  // 0.995: within the tolerance
        {{1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},  // nothing to divide by
    };
    std::vector<Influence> infl;
    std::vector<float> coords;
    for (const auto& c : cases) {
        infl.push_back({{1, 2, 3, 4}, {c.in[0], c.in[1], c.in[2], c.in[3]}});
        coords.insert(coords.end(), {0, 0, 0});
    }
    auto a = AddSkin(coords, infl);
    TAnimation::NormaliseWeights(mesh.get());
    for (size_t v = 0; v < std::size(cases); ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(a->vert_weight1[v], cases[v].out[0], 1e-6);
        EXPECT_NEAR(a->vert_weight2[v], cases[v].out[1], 1e-6);
        EXPECT_NEAR(a->vert_weight3[v], cases[v].out[2], 1e-6);
        EXPECT_NEAR(a->vert_weight4[v], cases[v].out[3], 1e-6);
    }
}

TEST_F(AnimationTest, SetAnimTimePosesThroughKeyframeAnimation) {
    EXPECT_EQ(TEntity::animate_mesh, &TAnimation::AnimateMesh);
    EXPECT_EQ(TEntity::animate_mesh2, &TAnimation::AnimateMesh2);
    auto bone = AddBone(10);
    PosKey(*bone, 0, 0, 0, 0);
    PosKey(*bone, 10, 10, 0, 0);
    mesh->anim_seqs_last[0] = 10;
    mesh->SetAnimTime(4);
    EXPECT_NEAR(bone->kx, 4, kEps);
    EXPECT_EQ(mesh->anim_render, 1);
}

TEST_F(AnimationTest, ACopiedMeshPosesItsOwnBonesAndSkin) {
    auto bone = AddBone(10);
    PosKey(*bone, 0, 0, 0, 0);
    PosKey(*bone, 10, 0, 10, 0);
    auto a = AddSkin({1, 2, 3}, {{{1, 0, 0, 0}, {1, 0, 0, 0}}});
    auto copy = std::dynamic_pointer_cast<TMesh>(mesh->CopyEntity(nullptr));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->bones.size(), 1u);
    ASSERT_NE(copy->bones[0], bone);
    ASSERT_EQ(copy->anim_surf_list.size(), 1u);
    TAnimation::AnimateMesh(copy.get(), 5, 0, 10);
    EXPECT_NEAR(copy->bones[0]->ky, 5, kEps);
    EXPECT_EQ(bone->ky, testing_support::kPoison);  // the original's bone keeps its pose
    EXPECT_TRUE(NearVec(copy->anim_surf_list.front()->vert_coords, {1, 7, 3}));
    EXPECT_EQ(a->vert_coords[1], testing_support::kPoison);
}

TEST(AnimationKeysTest, CopyIsDeepAndResizeSizesEveryArray) {
    auto keys = TAnimationKeys::New();
    EXPECT_EQ(keys->frames, 0);
    EXPECT_EQ(keys->UsableFrames(), 1);
    keys->Resize(4);
    EXPECT_EQ(keys->frames, 4);
    EXPECT_EQ(keys->qz.size(), 5u);
    EXPECT_EQ(keys->sx.size(), 5u);
    keys->px[3] = 2;
    keys->flags[3] = 5;
    auto copy = keys->Copy();
    EXPECT_EQ(copy->frames, 4);
    EXPECT_EQ(copy->px[3], 2);
    copy->px[3] = 9;
    copy->flags[3] = 1;
    EXPECT_EQ(keys->px[3], 2);
    EXPECT_EQ(keys->flags[3], 5);
}

}  // namespace
