/*
 * Checks how CalPhysique turns core vertices into posed positions and normals. It covers bone
 * influences, unnormalised weights, axis factors, morph targets mixed in before skinning, strides
 * and buffer bounds, texture coordinates and tangents. Most tests build a character with the
 * character helpers, attach its mesh to a model instance, pose bones and call calculateState
 * before filling buffers preset to kPoison, so any float the physique must not write keeps that
 * value. One test recomputes every output with the library's value types and compares bits, and
 * another compares the portable and AVX2 builds of the skinning kernel. The rest cover
 * spring-pinned vertices, edits to core data after attach, and influences that name missing bones.
 */
#include "anim/physique.h"

#include "anim/skin_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "anim/bone.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "anim/skeleton.h"
#include "anim/spring_system.h"
#include "anim/submesh.h"
#include "character_builder.h"
#include "tests/support/test_support.h"

namespace {

using character::Vertex;
using testing_support::kPoison;
using testing_support::LogCapture;
using testing_support::NearXyz;

const float kHalf = 0.70710678f;  // sin 45 = cos 45
// 90 degrees about z in the library's convention: turns (x, y, z) into (y, -x, z).
const CalQuaternion kQuarterZ{0.0f, 0.0f, kHalf, kHalf};

struct Xyz {
    float x, y, z;
};
// Reads three floats starting at float index i, not vertex index: in a packed stride-3 buffer,
// at(p, 3) is the second vertex.
Xyz at(const std::vector<float>& b, size_t i) {
    return Xyz{b[i], b[i + 1], b[i + 2]};
}

// A two-bone arm: the upper arm at the origin, the forearm from (1, 0, 0). Posed with the
// forearm turned 90 degrees about z at the elbow, the forearm carries a rest point P to
// R P + (1, 1, 0) with R (x, y, z) = (y, -x, z).
class Arm : public ::testing::Test {
protected:
    // Appends the extra vertices, then builds a skeleton whose forearm is a child of the upper arm
    // offset by (1, 0, 0), a mesh with one submesh, and an attached instance. Every helper reads
    // the submesh and physique cached here.
    void build(std::vector<Vertex> vertices, const std::vector<Vertex>& more = {}) {
        for (const Vertex& v : more) vertices.push_back(v);
        desc.vertices = std::move(vertices);
        core = character::makeCoreModel(
            character::makeSkeleton({{"upper", -1, {}, {}}, {"fore", 0, {1, 0, 0}, {}}}),
            {character::makeMesh({character::makeSubmesh(desc)})});
        model = core->makemodel();
        ASSERT_TRUE(model->attachMesh(0));
        submesh = model->getMesh(0)->getSubmesh(0);
        physique = model->getPhysique();
    }
    // The forearm's translation and rotation are set first, then calculateState, so the pose is in
    // the bone state before skinning.
    void bend() {
        CalSkeleton& skeleton = *model->getSkeleton();
        skeleton.getBone(1)->setTranslation(CalVector{1, 0, 0});
        skeleton.getBone(1)->SetRotation(kQuarterZ);
        skeleton.calculateState();
    }
    // Fills a poisoned stride-3 buffer and expects one record per vertex.
    std::vector<float> positions() {
        std::vector<float> b(3 * desc.vertices.size(), kPoison);
        EXPECT_EQ(physique->calculateVertices(submesh, b, 3),
                  static_cast<int32_t>(desc.vertices.size()));
        return b;
    }
    std::vector<float> normals() {
        std::vector<float> b(3 * desc.vertices.size(), kPoison);
        EXPECT_EQ(physique->calculateNormals(submesh, b, 3),
                  static_cast<int32_t>(desc.vertices.size()));
        return b;
    }

    character::SubmeshDesc desc;
    std::shared_ptr<CalCoreModel> core;
    std::shared_ptr<CalModel> model;
    std::shared_ptr<CalSubmesh> submesh;
    std::shared_ptr<CalPhysique> physique;
};

TEST_F(Arm, SkinsPositionsAndNormalsThroughTheBones) {
    // In the buffers below a vertex's record starts at float 3 × index: 0 tip, 3 joint, 6
    // weight-0.8, 9 uninfluenced, 12 elbow. The elbow lists bone 1 twice, and both entries add.
    build({
        {{2, 0, 0}, {0, 1, 0}, character::on(1)},                     // forearm tip
        {{1, 0.5f, 0}, {0, 1, 0}, {{0, 0.5f}, {1, 0.5f}}},            // joint, half and half
        {{0, 1, 0}, {0, 0, 1}, character::on(0, 0.8f)},               // weights summing to 0.8
        {{3, 4, 5}, {0, 0, 2}, {}},                                   // no influences: rest values
        {{1, 0, 0}, {1, 0, 0}, {{1, 0.25f}, {1, 0.25f}, {0, 0.5f}}},  // three influences
    });
    // At rest every bone carries its vertices through unchanged.
    std::vector<float> p = positions();
    EXPECT_TRUE(NearXyz(at(p, 0), 2, 0, 0));
    EXPECT_TRUE(NearXyz(at(p, 3), 1, 0.5, 0));

    bend();
    p = positions();
    std::vector<float> n = normals();
    // Tip (2, 0, 0) on the forearm: R gives (0, -2, 0), plus (1, 1, 0) is (1, -1, 0); its normal
    // (0, 1, 0) turns to (1, 0, 0).
    EXPECT_TRUE(NearXyz(at(p, 0), 1, -1, 0));
    EXPECT_TRUE(NearXyz(at(n, 0), 1, 0, 0));
    // Joint: (1, 0.5, 0) from the upper arm and (1.5, 0, 0) from the forearm.
    EXPECT_TRUE(NearXyz(at(p, 3), 1.25, 0.25, 0));
    // Half of (0, 1, 0) from the upper arm plus half of (1, 0, 0) from the forearm, renormalised
    // to kHalf in x and y.
    EXPECT_TRUE(NearXyz(at(n, 3), kHalf, kHalf, 0));
    // Weights are not renormalised: the position shrinks toward the origin, the normal is
    // renormalised.
    EXPECT_TRUE(NearXyz(at(p, 6), 0, 0.8, 0));
    EXPECT_TRUE(NearXyz(at(n, 6), 0, 0, 1));
    // A vertex without influences keeps its rest values; its normal is still renormalised.
    EXPECT_TRUE(NearXyz(at(p, 9), 3, 4, 5));
    EXPECT_TRUE(NearXyz(at(n, 9), 0, 0, 1));
    // The elbow stays where it is under either bone.
    EXPECT_TRUE(NearXyz(at(p, 12), 1, 0, 0));

    // With normalisation off, normals keep the length the weights give: 0.8, the rest length 2,
    // and half of each bone's unit normal at the joint.
    physique->setNormalization(false);
    n = normals();
    EXPECT_TRUE(NearXyz(at(n, 6), 0, 0, 0.8));
    EXPECT_TRUE(NearXyz(at(n, 9), 0, 0, 2));
    EXPECT_TRUE(NearXyz(at(n, 3), 0.5, 0.5, 0));
}

TEST_F(Arm, AxisFactorsScalePositionsAndDivideNormals) {
    // Vertex 0 hangs on the upper arm, which is not moved; vertex 1 hangs on the bent forearm.
    build({{{2, 0, 0}, {kHalf, kHalf, 0}, character::on(0)},
           {{2, 0, 0}, {0, 1, 0}, character::on(1)}});
    bend();
    physique->setNormalization(false);
    // The X factor multiplies skinned positions and divides normals before they are renormalised.
    physique->setAxisFactorX(2.0f);
    EXPECT_TRUE(physique->getNormalization());  // an axis factor turns normalisation on
    const std::vector<float> p = positions();
    const std::vector<float> n = normals();
    EXPECT_TRUE(NearXyz(at(p, 0), 4, 0, 0));
    // Forearm vertex (2, 0, 0) bends to (1, -1, 0); doubling x gives (2, -1, 0).
    EXPECT_TRUE(NearXyz(at(p, 3), 2, -1, 0));
    // (0.707 / 2, 0.707, 0) renormalised.
    EXPECT_TRUE(NearXyz(at(n, 0), 1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0));
    // (0, 1, 0) bends to (1, 0, 0); halving x gives (0.5, 0, 0), which renormalises back to (1, 0,
    // 0).
    EXPECT_TRUE(NearXyz(at(n, 3), 1, 0, 0));
    // calculateVertex takes a vertex index, and index 1 matches the buffer's second record; index
    // 7 is past both vertices and yields the zero vector.
    EXPECT_TRUE(NearXyz(physique->calculateVertex(submesh, 1), 2, -1, 0));
    EXPECT_TRUE(NearXyz(physique->calculateVertex(submesh, 7), 0, 0, 0));
}

TEST_F(Arm, MorphTargetsMixBeforeSkinning) {
    build({{{1, 2, 4}, {0, 1, 0}, character::on(0)},
           {{2, 4, 8}, {0, 1, 0}, character::on(1)},
           {{4, 1, 2}, {1, 0, 0}, character::on(0)}});
    // The target lifts vertex 0 by 4 and vertex 1 by 8; it names no blend vertex for vertex 2.
    auto target = character::makeMorphTarget(
        "lift", {{true, {1, 6, 4}, {0, 1, 0}}, {true, {2, 12, 8}, {0, 0, 1}}, {false, {}, {}}});
    // The target joins the core submesh after build, so the instance made there has no weight slot
    // for it.
    core->getCoreMesh(0)->getCoreSubmesh(0)->addCoreSubMorphTarget(target);
    // The instance sizes its weights when the mesh is attached: attach a fresh instance.
    model = core->makemodel();
    model->attachMesh(0);
    submesh = model->getMesh(0)->getSubmesh(0);
    physique = model->getPhysique();

    {
        LogCapture log;  // weight 0: base weight exactly 1, the targets are not read
        const std::vector<float> p = positions();
        EXPECT_TRUE(NearXyz(at(p, 0), 1, 2, 4));
        EXPECT_TRUE(log.lines.empty());
    }
    // A weight of 0.25 leaves a base weight of 0.75 on the rest data.
    submesh->setMorphTargetWeight(0, 0.25f);
    bend();
    LogCapture log;
    const std::vector<float> p = positions();
    // Vertex 0 on the upper arm: 0.75 × (1, 2, 4) + 0.25 × (1, 6, 4) = (1, 3, 4), and the upper
    // arm leaves it unchanged.
    EXPECT_TRUE(NearXyz(at(p, 0), 1, 3, 4));
    // Vertex 1 rises by 2 to (2, 6, 8), then the forearm takes it to (6 + 1, -2 + 1, 8).
    EXPECT_TRUE(NearXyz(at(p, 3), 7, -1, 8));
    // No blend vertex: the vertex stays at rest instead of shrinking toward the origin.
    EXPECT_TRUE(NearXyz(at(p, 6), 4, 1, 2));
    // One log line per blend vertex read, for vertices 0 and 1 only; vertex 2 has none to read.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Get blendvert: 0 weight: 0.25",
                                                   "Get blendvert: 1 weight: 0.25"}));
    log.clear();
    const std::vector<float> n = normals();
    EXPECT_TRUE(log.lines.empty());  // only the position query reports blend vertices
    EXPECT_TRUE(NearXyz(at(n, 0), 0, 1, 0));
    // 0.75 (0, 1, 0) + 0.25 (0, 0, 1) through the forearm.
    EXPECT_TRUE(NearXyz(at(n, 3), 0.75 / std::sqrt(0.625), 0, 0.25 / std::sqrt(0.625)));
    // Vertex 2 on the upper arm keeps its rest normal.
    EXPECT_TRUE(NearXyz(at(n, 6), 1, 0, 0));
}

// Strides and buffer sizes: each case fills a poisoned buffer and checks which floats were
// written.
TEST_F(Arm, StridesAndBufferSizes) {
    // Neither vertex has influences, so each record is the rest data and the cases only test where
    // it lands.
    build({{{1, 2, 3}, {0, 0, 1}, {}}, {{4, 5, 6}, {0, 1, 0}, {}}});
    desc.textureSets = {};
    enum Op { kVertices, kNormals, kBoth };
    struct Case {
        Op op;
        int32_t stride;
        size_t size;
        int32_t result;
        std::vector<float> expected;  // kPoison where nothing may be written
    };
    const float X = kPoison;
    // Stride 0 or below packs the records. A positive stride must be at least the record size (3,
    // or 6 for both), and the buffer must hold stride × vertex count floats; otherwise the call
    // returns 0 and writes nothing. Stride 5 with 8 floats fails even though the second record
    // would end at float 8.
    const std::vector<Case> cases = {
        {kVertices, 0, 6, 2, {1, 2, 3, 4, 5, 6}},
        {kVertices, -4, 6, 2, {1, 2, 3, 4, 5, 6}},
        {kVertices, 5, 10, 2, {1, 2, 3, X, X, 4, 5, 6, X, X}},
        {kVertices, 6, 12, 2, {1, 2, 3, X, X, X, 4, 5, 6, X, X, X}},
        {kVertices, 5, 8, 0, {X, X, X, X, X, X, X, X}},  // shorter than stride x count
        {kVertices, 2, 8, 0, {X, X, X, X, X, X, X, X}},  // stride smaller than the record
        {kVertices, 3, 5, 0, {X, X, X, X, X}},
        {kNormals, 0, 6, 2, {0, 0, 1, 0, 1, 0}},
        {kNormals, 4, 8, 2, {0, 0, 1, X, 0, 1, 0, X}},
        {kBoth, 0, 12, 2, {1, 2, 3, 0, 0, 1, 4, 5, 6, 0, 1, 0}},
        {kBoth, 7, 14, 2, {1, 2, 3, 0, 0, 1, X, 4, 5, 6, 0, 1, 0, X}},
        {kBoth, 3, 12, 0, {X, X, X, X, X, X, X, X, X, X, X, X}},
        {kBoth, 6, 11, 0, {X, X, X, X, X, X, X, X, X, X, X}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        std::vector<float> buffer(k.size, kPoison);
        int32_t result = 0;
        // Exactly one of the three calls runs per case, chosen by op.
        if (k.op == kVertices) result = physique->calculateVertices(submesh, buffer, k.stride);
        if (k.op == kNormals) result = physique->calculateNormals(submesh, buffer, k.stride);
        if (k.op == kBoth)
            result = physique->calculateVerticesAndNormals(submesh, buffer, k.stride);
        EXPECT_EQ(result, k.result) << "case " << c;
        EXPECT_EQ(buffer, k.expected) << "case " << c;
    }
}

TEST(Physique, TextureCoordinatesAndTangentsPerRecord) {
    character::SubmeshDesc desc;
    // One triangle on a single root bone with one texture set, so tangents can be built for map 0.
    desc.vertices = {{{0, 0, 0}, {0, 0, 1}, character::on(0)},
                     {{1, 0, 0}, {0, 0, 1}, character::on(0)},
                     {{0, 1, 0}, {0, 0, 1}, character::on(0)}};
    desc.textureSets = {{{0, 0}, {1, 0}, {0, 1}}};
    desc.faces = {CalFace{{0, 1, 2}}};
    auto coreSubmesh = character::makeSubmesh(desc);
    ASSERT_TRUE(coreSubmesh->enableTangents(0, true));
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {character::makeMesh({coreSubmesh})});
    auto model = core->makemodel();
    model->attachMesh(0);
    auto submesh = model->getMesh(0)->getSubmesh(0);
    CalPhysique& physique = *model->getPhysique();

    std::vector<float> b(3 * 8, kPoison);
    // Records here are 8 floats: position, normal and one UV pair, so the second vertex fills
    // floats 8 to 15.
    EXPECT_EQ(physique.calculateVerticesNormalsAndTexCoords(submesh, b, 1), 3);
    EXPECT_EQ(std::vector<float>(b.begin() + 8, b.begin() + 16),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 1, 0}));
    // Asking for two texture sets when the submesh has one returns -1.
    EXPECT_EQ(physique.calculateVerticesNormalsAndTexCoords(submesh, b, 2), -1);
    std::vector<float> shortBuffer(3 * 8 - 1, kPoison);
    // A buffer one float short of three records returns 0 and is left untouched.
    EXPECT_EQ(physique.calculateVerticesNormalsAndTexCoords(submesh, shortBuffer, 1), 0);
    EXPECT_EQ(shortBuffer, std::vector<float>(3 * 8 - 1, kPoison));
    std::vector<float> plain(3 * 6, kPoison);
    // A negative set count writes 6-float records without UVs, so plain[11] is the second vertex's
    // normal z.
    EXPECT_EQ(physique.calculateVerticesNormalsAndTexCoords(submesh, plain, -3), 3);
    EXPECT_EQ(plain[11], 1);

    // Tangents: u runs along x, so every tangent is (1, 0, 0) with the core cross factor.
    std::vector<float> t(3 * 5, kPoison);
    // With stride 5, vertex 1's tangent lies at floats 5 to 7, and float 9, the last of that
    // stride, stays poisoned.
    EXPECT_EQ(physique.calculateTangentSpaces(submesh, 0, t, 5), 3);
    EXPECT_TRUE(NearXyz(at(t, 5), 1, 0, 0));
    EXPECT_EQ(t[9], kPoison);
    // Map 1, which was never enabled, gives 0 records.
    EXPECT_EQ(physique.calculateTangentSpaces(submesh, 1, t, 0), 0);
    std::vector<CalTangentSpace> list(2);
    {
        LogCapture log;
        // The internal form needs one CalTangentSpace per vertex: a list of 2 for 3 vertices fails
        // and logs, and so does map 4.
        EXPECT_EQ(physique.calculateTangentSpacesInternal(submesh, 0, list), 0);
        EXPECT_TRUE(log.contains(
            "internal error: buffer is not large enough to contain all the tangent space data"));
        EXPECT_EQ(physique.calculateTangentSpacesInternal(submesh, 4, list), 0);
        EXPECT_TRUE(log.contains("internal error: mapId is out of range"));
    }
    list.resize(3);
    EXPECT_EQ(physique.calculateTangentSpacesInternal(submesh, 0, list), 3);
    EXPECT_TRUE(NearXyz(list[2].tangent, 1, 0, 0));
}

// The deformation must equal the formulas evaluated one operation at a time with the
// library's value types, bit for bit, whatever the pose, the weights and the morph targets, in
// every output: records with room to spare, the separate position and normal queries, single
// vertices, and a level of detail that drops vertices of every influence count.
TEST(Physique, EqualsTheScalarFormulaBitForBit) {
    // A fixed seed gives the same character, poses and weights on every run, so a failure
    // reproduces.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int bones = 5, vertices = 200;

    std::vector<character::Bone> boneDescs;
    // Each bone's parent is the bone before it, so the five form a chain and later bones combine
    // the poses of earlier ones.
    for (int b = 0; b < bones; ++b) boneDescs.push_back({"b" + std::to_string(b), b - 1, {}, {}});
    character::SubmeshDesc desc;
    for (int i = 0; i < vertices; ++i) {
        Vertex v{{coord(random), coord(random), coord(random)},
                 {coord(random), coord(random), coord(random)},
                 {}};
        const int influences = i % 7;  // 0 to 6, mixed
        for (int k = 0; k < influences; ++k)
            v.influences.push_back(
                CalInfluence{static_cast<int32_t>(random() % bones), unit(random)});
        desc.vertices.push_back(v);
    }
    auto coreSubmesh = character::makeSubmesh(desc);
    for (int j = 0; j < 2; ++j) {
        std::vector<character::Blend> blends;
        for (int i = 0; i < vertices; ++i)
            blends.push_back({i % 7 != 0,
                              {coord(random), coord(random), coord(random)},
                              {coord(random), coord(random), coord(random)}});
        coreSubmesh->addCoreSubMorphTarget(character::makeMorphTarget("m", blends));
    }
    auto core = character::makeCoreModel(character::makeSkeleton(boneDescs),
                                         {character::makeMesh({coreSubmesh})});
    auto model = core->makemodel();
    model->attachMesh(0);
    auto submesh = model->getMesh(0)->getSubmesh(0);
    CalPhysique& physique = *model->getPhysique();
    CalSkeleton& skeleton = *model->getSkeleton();

    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < bones; ++b) {
            // Dividing random components by their length gives a unit quaternion.
            CalQuaternion q{coord(random), coord(random), coord(random), coord(random)};
            const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q = CalQuaternion{q.x / n, q.y / n, q.z / n, q.w / n};
            skeleton.getBone(b)->SetRotation(q);
            skeleton.getBone(b)->setTranslation(CalVector{coord(random), coord(random), 0.5f});
        }
        skeleton.calculateState();
        // Round 0 keeps both morph weights at 0, so the base weight is 1 and no target is read.
        // Round 1 mixes one target, and rounds 2 and 3 mix both with a Y axis factor of 1.5.
        submesh->setMorphTargetWeight(0, round == 0 ? 0.0f : 0.3f);
        submesh->setMorphTargetWeight(1, round >= 2 ? 0.45f : 0.0f);
        physique.setAxisFactorY(round >= 2 ? 1.5f : 1.0f);
        if (round == 3) {
            // In round 3 the level-of-detail count on the core submesh plus level 0 on the
            // instance drops the last 77 vertices, leaving 200 - 77 = 123.
            coreSubmesh->setLodCount(77);
            submesh->setLodLevel(0.0f);
        }
        const int count = submesh->getVertexCount();
        ASSERT_EQ(count, round == 3 ? vertices - 77 : vertices);

        std::vector<float> expected(6 * count);
        // Mirrors the physique's order: rest data is scaled by the base weight, then each target's
        // weighted blend vertex is added, with rest data for an empty slot. When the base weight
        // is exactly 1 the targets are skipped entirely.
        const float base = submesh->getBaseWeight();
        for (int i = 0; i < count; ++i) {
            const CalVertex& v = *coreSubmesh->getVectorVertex()[static_cast<size_t>(i)];
            CalVector p = v.position, nrm = v.normal;
            if (base != 1.0f) {
                p.multScalarLocal(base);
                nrm.multScalarLocal(base);
                for (int j = 0; j < 2; ++j) {
                    const float w = submesh->getMorphTargetWeight(j);
                    const auto& slot =
                        coreSubmesh->getCoreSubMorphTarget(j)->getVectorBlendVertex()[i];
                    const CalVector& bp = slot ? slot->position : v.position;
                    const CalVector& bn = slot ? slot->normal : v.normal;
                    p.addLocal(vectorScaled(bp, w));
                    nrm.addLocal(vectorScaled(bn, w));
                }
            }
            CalVector s = p, m = nrm;
            // An influenced vertex is rebuilt from zero as the weighted sum of bone matrix times
            // point plus the bone-space translation, and normals take the matrix only. A vertex
            // with no influences keeps the morphed values.
            if (!v.vectorInfluence.empty()) {
                s.clear();
                m.clear();
                for (const CalInfluence& inf : v.vectorInfluence) {
                    CalBone& bone = *skeleton.getBone(inf.boneId);
                    CalVector a = p;
                    a.multMatrixLocal(bone.getTransformMatrix());
                    a.addLocal(bone.getTranslationBoneSpace());
                    s.addLocal(vectorScaled(a, inf.weight));
                    CalVector c = nrm;
                    c.multMatrixLocal(bone.getTransformMatrix());
                    m.addLocal(vectorScaled(c, inf.weight));
                }
            }
            // Only Y has a factor here: positions are multiplied by it and normals divided. The
            // divided normal is normalised in double precision before rounding to float, and the
            // result must match bit for bit.
            const float fy = physique.getAxisFactorY();
            const double mx = m.x / 1.0f, my = m.y / fy, mz = m.z / 1.0f;
            const double scale = 1.0 / std::sqrt(mx * mx + my * my + mz * mz);
            const float record[6] = {s.x * 1.0f,
                                     s.y * fy,
                                     s.z * 1.0f,
                                     static_cast<float>(mx * scale),
                                     static_cast<float>(my * scale),
                                     static_cast<float>(mz * scale)};
            // memcpy moves the six floats without conversion, so their exact bits reach the memcmp
            // checks below.
            std::memcpy(&expected[6 * static_cast<size_t>(i)], record, sizeof record);
        }

        // Position and normal records of 8 floats: the last two stay as they were, and so
        // does every record past the level of detail.
        std::vector<float> out(8 * vertices, kPoison);
        ASSERT_EQ(physique.calculateVerticesAndNormals(submesh, out, 8), count);
        std::vector<float> positions(3 * vertices, kPoison), normals(3 * vertices, kPoison);
        ASSERT_EQ(physique.calculateVertices(submesh, positions, 3), count);
        ASSERT_EQ(physique.calculateNormals(submesh, normals, 3), count);
        for (int i = 0; i < vertices; ++i) {
            const size_t r = static_cast<size_t>(i);
            if (i >= count) {
                EXPECT_EQ(out[8 * r], kPoison) << "vertex " << i;
                EXPECT_EQ(positions[3 * r], kPoison) << "vertex " << i;
                continue;
            }
            const float* e = &expected[6 * r];
            ASSERT_EQ(std::memcmp(&out[8 * r], e, 6 * sizeof(float)), 0)
                << "round " << round << " vertex " << i;
            ASSERT_EQ(out[8 * r + 6], kPoison);
            ASSERT_EQ(out[8 * r + 7], kPoison);
            ASSERT_EQ(std::memcmp(&positions[3 * r], e, 3 * sizeof(float)), 0)
                << "round " << round << " vertex " << i;
            ASSERT_EQ(std::memcmp(&normals[3 * r], e + 3, 3 * sizeof(float)), 0)
                << "round " << round << " vertex " << i;
            // The single-vertex query must give the same position bits as the bulk calls.
            const CalVector one = physique.calculateVertex(submesh, i);
            ASSERT_EQ(std::memcmp(&one, e, 3 * sizeof(float)), 0)
                << "round " << round << " vertex " << i;
        }
    }
}

// The kernel is built for more than one instruction set; every build gives the same bits.
TEST(Physique, KernelBuildsAgreeBitForBit) {
    // With only the portable build available there is nothing to compare, so the test is skipped.
    if (calskin::bestIsa() == calskin::Isa::kPortable) GTEST_SKIP() << "one build only here";
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const int bones = 6, n = 301;
    calskin::BonePalette palette;
    // Six random 3×3 matrices with translations, set into the palette by index.
    palette.resize(bones);
    for (int b = 0; b < bones; ++b) {
        CalMatrix m;
        m.dxdx = u(random), m.dxdy = u(random), m.dxdz = u(random);
        m.dydx = u(random), m.dydy = u(random), m.dydz = u(random);
        m.dzdx = u(random), m.dzdy = u(random), m.dzdz = u(random);
        palette.set(b, m, CalVector{u(random), u(random), u(random)});
    }
    calskin::SkinSource source;
    source.vertexCount = n;
    source.morphCount = 2;
    // Each vertex takes 8 floats, position in the first four and normal in the next four, with the
    // fourth float of each four set to 0. The morph array holds two targets of n vertices each.
    for (int i = 0; i < n * 8; ++i) source.vertex.push_back(i % 4 == 3 ? 0.0f : u(random));
    for (int i = 0; i < 2 * n * 8; ++i) source.morph.push_back(i % 4 == 3 ? 0.0f : u(random));
    // Every ninth vertex has a normal of zero length (negative zeros among them), which must
    // come out as +0 in every lane.
    for (int i = 0; i < n; i += 9)
        for (float* rest :
             {&source.vertex[8 * i], &source.morph[8 * i], &source.morph[8 * (n + i)]})
            for (int k = 4; k < 7; ++k) rest[k] = (i + k) % 2 ? -0.0f : 0.0f;
    // influenceStart holds each vertex's first influence index, and the entry pushed after the
    // loop closes the last range, so vertex i owns entries start[i] to start[i + 1]. Vertex i has
    // i % 7 influences.
    for (int i = 0; i < n; ++i) {
        source.influenceStart.push_back(static_cast<uint32_t>(source.influenceBone.size()));
        for (int k = 0; k < i % 7; ++k) {
            source.influenceBone.push_back(palette.offsetOf(static_cast<int32_t>(random() % 8)));
            source.influenceWeight.push_back(u(random));
        }
    }
    source.influenceStart.push_back(static_cast<uint32_t>(source.influenceBone.size()));
    // Called once all arrays are filled and before the kernels read the source.
    source.group();
    // A base weight other than 1 and one negative target weight run the morph mix with weights of
    // both signs.
    const float weights[2] = {0.375f, -0.25f};
    calskin::SkinParams params;
    params.morphWeights = weights;
    params.morphCount = 2;
    params.baseWeight = 0.875f;
    // Each combination the kernel treats apart: axis factors or none, normalised or not.
    for (const auto& [axis, normalize] :
         {std::pair{calskin::Float4{1.0f, 2.0f, 0.5f, 1.0f}, true},
          std::pair{calskin::Float4{1.0f, 1.0f, 1.0f, 1.0f}, true},
          std::pair{calskin::Float4{1.0f, 2.0f, 0.5f, 1.0f}, false}}) {
        params.axis = axis;
        params.normalize = normalize;
        std::vector<float> portable(6 * n, kPoison), avx2(6 * n, kPoison);
        // Positions go at float 0 and normals at float 3 of each 6-float record; the last pointer
        // is null.
        const calskin::SkinOutput toPortable{portable.data(), 6, portable.data() + 3, 6, nullptr};
        const calskin::SkinOutput toAvx2{avx2.data(), 6, avx2.data() + 3, 6, nullptr};
        calskin::skinVerticesAndNormals(source, palette, params, n, toPortable,
                                        calskin::Isa::kPortable);
        calskin::skinVerticesAndNormals(source, palette, params, n, toAvx2, calskin::Isa::kAvx2);
        // memcmp compares bits, so -0 against +0 would fail here where == would pass.
        EXPECT_EQ(std::memcmp(portable.data(), avx2.data(), portable.size() * sizeof(float)), 0);
        if (!normalize) continue;
        // Comparing against +0 floats with memcmp rejects -0, which == would accept.
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < n; i += 9)
            EXPECT_EQ(std::memcmp(&avx2[6 * i + 3], zero, sizeof zero), 0) << "vertex " << i;
    }
}

// A vertex is pinned to the skeleton unless its physical weight is above 0: a negative weight
// pins it too, in the physique and the spring system alike.
TEST(Physique, SpringSubmeshesWriteOnlyPinnedPositions) {
    character::SubmeshDesc desc;
    // The fourth field is the physical weight. Vertex 0 at 0 and vertex 2 at -1 are pinned, and
    // vertex 1 at 1 is joined to vertex 0 by the spring.
    desc.vertices = {{{0, 0, 0}, {0, 0, 1}, character::on(0), 0.0f},
                     {{0, -1, 0}, {0, 0, 1}, character::on(0), 1.0f},
                     {{1, 0, 0}, {0, 0, 1}, character::on(0), -1.0f}};
    desc.springs = {CalSpring{{0, 1}, 0.0f, 1.0f}};
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {character::makeMesh({character::makeSubmesh(desc)})});
    auto model = core->makemodel();
    model->attachMesh(0);
    auto submesh = model->getMesh(0)->getSubmesh(0);
    ASSERT_TRUE(submesh->hasInternalData());
    // Moving the root by 5 in x carries the pinned vertices to (5, 0, 0) and (6, 0, 0).
    model->getSkeleton()->getBone(0)->setTranslation(CalVector{5, 0, 0});
    model->getSkeleton()->calculateState();

    std::vector<float> b(18, kPoison);
    EXPECT_EQ(model->getPhysique()->calculateVerticesAndNormals(submesh, b, 6), 3);
    // The second record's position stays poisoned: only pinned vertices get positions, while every
    // normal is written.
    EXPECT_EQ(b, (std::vector<float>{5, 0, 0, 0, 0, 1, kPoison, kPoison, kPoison, 0, 0, 1, 6, 0, 0,
                                     0, 0, 1}));

    // update writes into the submesh's own vertex array, where vertex 1 keeps its rest position
    // (0, -1, 0).
    model->getPhysique()->update();
    EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[0], 5, 0, 0));
    EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[1], 0, -1, 0));
    EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[2], 6, 0, 0));
    // The springs leave the negatively weighted vertex where the skeleton put it.
    model->getSpringSystem()->update(0.1f);
    EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[2], 6, 0, 0));
    EXPECT_TRUE(NearXyz(submesh->getVectorPhysicalProperty()[2].position, 6, 0, 0));
}

// Vertices are computed from the core data as it is at the call: changes through the core
// submesh's own operations, its morph targets and the arrays its getters hand out all show.
TEST(Physique, VerticesFollowTheCoreDataAsItIsNow) {
    character::SubmeshDesc desc;
    desc.vertices = {{{1, 2, 3}, {0, 0, 1}, character::on(0)},
                     {{4, 0, 0}, {0, 0, 1}, character::on(0)}};
    auto coreSubmesh = character::makeSubmesh(desc);
    auto target = character::makeMorphTarget(
        "grow", {{true, {1, 2, 3}, {0, 0, 1}}, {true, {4, 0, 0}, {0, 0, 1}}});
    coreSubmesh->addCoreSubMorphTarget(target);
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {character::makeMesh({coreSubmesh})});
    auto model = core->makemodel();
    model->attachMesh(0);
    auto submesh = model->getMesh(0)->getSubmesh(0);
    CalPhysique& physique = *model->getPhysique();
    auto positions = [&] {
        std::vector<float> b(6, kPoison);
        EXPECT_EQ(physique.calculateVertices(submesh, b, 3), 2);
        return b;
    };
    EXPECT_EQ(positions(), (std::vector<float>{1, 2, 3, 4, 0, 0}));

    // Scaling the core doubles the rest positions, and model->update(0) runs before the next read.
    core->scale(2.0f);
    model->update(0.0f);
    EXPECT_EQ(positions(), (std::vector<float>{2, 4, 6, 8, 0, 0}));

    // Replacing vertex 0 through setVertex shows at the next call.
    coreSubmesh->setVertex(0, CalVertex::FromData({5, 0, 0}, {0, 0, 1}, character::on(0), 0, 0));
    EXPECT_EQ(positions(), (std::vector<float>{5, 0, 0, 8, 0, 0}));

    // Halving the only influence weight through the getter's array halves vertex 1: 0.5 × (8, 0,
    // 0).
    coreSubmesh->getVectorVertex()[1]->vectorInfluence[0].weight = 0.5f;
    EXPECT_EQ(positions(), (std::vector<float>{5, 0, 0, 4, 0, 0}));

    // Weight 1 leaves a base weight of 0, so each position is the target's blend position times
    // its influence weight: (1, 2, 3) and 0.5 × (4, 0, 0).
    submesh->setMorphTargetWeight(0, 1.0f);
    EXPECT_EQ(positions(), (std::vector<float>{1, 2, 3, 2, 0, 0}));
    CalBlendVertex moved;
    moved.position = CalVector{0, 7, 0};
    // The replacement blend vertex at (0, 7, 0) becomes vertex 0.
    target->setBlendVertex(0, moved);
    EXPECT_EQ(positions(), (std::vector<float>{0, 7, 0, 2, 0, 0}));
    // Setting vertex 1's blend x to 10 through the getter gives 0.5 × 10 = 5.
    target->getVectorBlendVertex()[1]->position.x = 10.0f;
    EXPECT_EQ(positions(), (std::vector<float>{0, 7, 0, 5, 0, 0}));
}

TEST(Physique, BadInfluenceBoneIdsAddNothing) {
    character::SubmeshDesc desc;
    // Bone 7 does not exist in the one-bone skeleton, so only the 0.5 on the root counts: half of
    // (1, 2, 3).
    desc.vertices = {{{1, 2, 3}, {0, 0, 1}, {{0, 0.5f}, {7, 0.5f}}}};
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {character::makeMesh({character::makeSubmesh(desc)})});
    auto model = core->makemodel();
    model->attachMesh(0);
    std::vector<float> b(3, kPoison);
    EXPECT_EQ(model->getPhysique()->calculateVertices(model->getMesh(0)->getSubmesh(0), b, 3), 1);
    EXPECT_TRUE(NearXyz(at(b, 0), 0.5, 1, 1.5));
}

}  // namespace
