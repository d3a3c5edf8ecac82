/*
 * Tests CalSubmesh, the per-instance view of a CalCoreSubmesh. A six-vertex, four-face core from
 * lodSubmesh drives the level-of-detail cases. Further cases spoil that core with cyclic,
 * out-of-range or unset data and still expect every used face id to stay inside the vertex count.
 * Other tests check that only a core with springs gives the instance its own vertex, normal,
 * physical-property and tangent stores. They also check that getFaces packs vertex ids into 16
 * bits, and that morph weights are set by index or exact name, with the base weight being one
 * minus their sum.
 */
#include "anim/submesh.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "anim/core_submesh.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;
using testing_support::NearXyz;

// Places vertex x at (x, 2x, 1) with normal +z, so a position read back tells which vertex it came
// from; the two extra fields are the level-of-detail chain and face-drop count.
CalVertex vertexAt(float x, int32_t collapseId = 0, int32_t faceCollapseCount = 0) {
    CalVertex v = CalVertex::FromVector(CalVector{x, 2.0f * x, 1.0f}, CalVector{0.0f, 0.0f, 1.0f});
    v.collapseId = collapseId;
    v.faceCollapseCount = faceCollapseCount;
    return v;
}

// Six vertices with level-of-detail data: 5 collapses into 4, 4 into 1, 3 into 0, 2 into 0; the
// faces are ordered so that the first ones survive longest.
std::shared_ptr<CalCoreSubmesh> lodSubmesh() {
    auto core = std::make_shared<CalCoreSubmesh>();
    core->reserve(6, 0, 4, 0);
    // Each row is {collapseId, faceCollapseCount}. Vertices 2, 4 and 5 each drop one face when
    // they collapse and vertex 3 drops none, so removing 5, 4, 3, 2 in turn leaves 3, 2, 2 and
    // then 1 of the four faces.
    const std::array<std::array<int32_t, 2>, 6> lod = {
        {{0, 0}, {0, 0}, {0, 1}, {0, 0}, {1, 1}, {4, 1}}};
    for (int v = 0; v < 6; ++v) core->setVertex(v, vertexAt(float(v), lod[v][0], lod[v][1]));
    core->setFace(0, CalFace::FromCoords(5, 0, 1));
    core->setFace(1, CalFace::FromCoords(4, 2, 3));
    core->setFace(2, CalFace::FromCoords(0, 1, 2));
    core->setFace(3, CalFace::FromCoords(3, 4, 5));
    // Four steps: a level d removes floor((1 - d) * 4) vertices from the end, so 0.5 removes two
    // (vertices 5 and 4) and 0.25 removes three.
    core->setLodCount(4);
    return core;
}

// Collects only the first getFaceCount faces; after a level change these hold ids rewritten
// through the collapse chains, not the core's original ids.
std::vector<std::array<int32_t, 3>> facesInUse(const CalSubmesh& s) {
    std::vector<std::array<int32_t, 3>> faces;
    for (int32_t f = 0; f < s.getFaceCount(); ++f) faces.push_back(s.getVectorFace()[f].vertexId);
    return faces;
}

// A core without springs gives an instance with empty own stores. Counts and faces are those of
// the core, the material id is -1, and there is one zero weight per morph target.
TEST(Submesh, WithoutSpringsKeepsNoVertexStoreAndShowsTheCoreFaces) {
    auto core = lodSubmesh();
    core->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("A"));
    auto submesh = CalSubmesh::FromCore(core);
    EXPECT_EQ(submesh->getCoreSubmesh(), core);
    EXPECT_FALSE(submesh->hasInternalData());
    EXPECT_TRUE(submesh->getVectorVertex().empty());
    EXPECT_TRUE(submesh->getVectorNormal().empty());
    EXPECT_TRUE(submesh->getVectorPhysicalProperty().empty());
    EXPECT_EQ(submesh->getCoreMaterialId(), -1);
    EXPECT_EQ(submesh->getVertexCount(), 6);
    EXPECT_EQ(submesh->getVectorMorphTargetWeight(), std::vector<float>{0.0f});
    using F = std::array<int32_t, 3>;
    EXPECT_EQ(facesInUse(*submesh), (std::vector<F>{{5, 0, 1}, {4, 2, 3}, {0, 1, 2}, {3, 4, 5}}));
}

TEST(Submesh, WithSpringsCopiesTheRestVerticesIntoItsOwnStore) {
    auto core = std::make_shared<CalCoreSubmesh>();
    // The counts are vertices, texture-coordinate sets, faces and springs, matching how the tests
    // below use them; the single spring is what makes the instance build internal data.
    core->reserve(3, 2, 1, 1);
    for (int v = 0; v < 3; ++v) core->setVertex(v, vertexAt(float(v + 1)));
    core->setFace(0, CalFace::FromCoords(0, 1, 2));
    core->setSpring(0, CalSpring::FromCoords(0, 2, 1.0f, 2.0f));
    auto submesh = CalSubmesh::FromCore(core);
    ASSERT_TRUE(submesh->hasInternalData());
    ASSERT_EQ(submesh->getVectorVertex().size(), 3u);
    ASSERT_EQ(submesh->getVectorPhysicalProperty().size(), 3u);
    EXPECT_EQ(submesh->getVectorVectorTangentSpace().size(), 2u);  // one empty list per set
    for (int v = 0; v < 3; ++v) {
        const float x = float(v + 1);
        EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[v], x, 2 * x, 1));
        EXPECT_TRUE(NearXyz(submesh->getVectorNormal()[v], 0, 0, 1));
        const auto& p = submesh->getVectorPhysicalProperty()[v];
        EXPECT_TRUE(NearXyz(p.position, x, 2 * x, 1));
        EXPECT_TRUE(NearXyz(p.positionOld, x, 2 * x, 1));
        EXPECT_TRUE(NearXyz(p.force, 0, 0, 0));
        // vertexAt sets no weight, so every point comes out with weight 0.
        EXPECT_EQ(p.weight, 0.0f);
    }
    // The store is the submesh's own: moving it leaves the core alone.
    submesh->getVectorVertex()[0].x = 99.0f;
    EXPECT_EQ(core->getVectorVertex()[0]->position.x, 1.0f);

    // Disabling clears the vertex, physical-property and tangent stores together, so the instance
    // reads as one built without springs.
    submesh->disableInternalData();
    EXPECT_FALSE(submesh->hasInternalData());
    EXPECT_TRUE(submesh->getVectorVertex().empty());
    EXPECT_TRUE(submesh->getVectorPhysicalProperty().empty());
    EXPECT_TRUE(submesh->getVectorVectorTangentSpace().empty());
}

TEST(Submesh, LevelOfDetailCollapsesVerticesAndFaces) {
    using F = std::array<int32_t, 3>;
    struct Case {
        float level;
        int32_t vertices;
        std::vector<F> faces;
    };
    // Levels at or above 1 keep everything, and levels below 0 act as 0. At 0.25, vertex 3 also
    // folds into 0, turning the second face from (1,2,3) into (1,2,0). Vertex 3 drops no face, so
    // two faces still remain.
    const Case cases[] = {
        {1.0f, 6, {{5, 0, 1}, {4, 2, 3}, {0, 1, 2}, {3, 4, 5}}},
        {2.0f, 6, {{5, 0, 1}, {4, 2, 3}, {0, 1, 2}, {3, 4, 5}}},
        {0.5f, 4, {{1, 0, 1}, {1, 2, 3}}},  // 5 -> 4 -> 1
        {0.25f, 3, {{1, 0, 1}, {1, 2, 0}}},
        {0.0f, 2, {{1, 0, 1}}},
        {-0.5f, 2, {{1, 0, 1}}},
    };
    auto submesh = CalSubmesh::FromCore(lodSubmesh());
    for (const auto& c : cases) {
        submesh->setLodLevel(c.level);
        EXPECT_EQ(submesh->getVertexCount(), c.vertices) << c.level;
        EXPECT_EQ(facesInUse(*submesh), c.faces) << c.level;
    }

    // floor((1 - 0.55) * 10) = 4 vertices collapse.
    auto core = std::make_shared<CalCoreSubmesh>();
    // Ten unset vertices and no faces: only the count arithmetic of setLodLevel is exercised here.
    core->reserve(10, 0, 0, 0);
    core->setLodCount(10);
    auto ten = CalSubmesh::FromCore(core);
    ten->setLodLevel(0.55f);
    EXPECT_EQ(ten->getVertexCount(), 6);
}

TEST(Submesh, HostileLevelOfDetailDataNeitherLoopsNorEscapesTheVertices) {
    using F = std::array<int32_t, 3>;
    struct Case {
        const char* what;
        void (*spoil)(CalCoreSubmesh&);
        float level;
        int32_t vertices, faceCount;
    };
    // Each spoil function breaks one piece of the LOD data. With vertex 4 unset, level 0.5 leaves
    // three faces instead of two. A face-drop count of INT_MAX leaves no faces, while INT_MIN
    // keeps all four. A LOD count above the vertex count lets level 0 remove every vertex.
    const Case cases[] = {
        {"cyclic chain", [](CalCoreSubmesh& c) { c.m_vectorVertex[4]->collapseId = 5; }, 0.5f, 4,
         2},
        {"chain out of range", [](CalCoreSubmesh& c) { c.m_vectorVertex[5]->collapseId = 99; },
         0.5f, 4, 2},
        {"negative chain", [](CalCoreSubmesh& c) { c.m_vectorVertex[4]->collapseId = -7; }, 0.5f, 4,
         2},
        {"unset vertex in chain", [](CalCoreSubmesh& c) { c.m_vectorVertex[4].reset(); }, 0.5f, 4,
         3},
        {"face id out of range",
         [](CalCoreSubmesh& c) { c.m_vectorFace[1] = CalFace::FromCoords(0, 1, 70000); }, 1.0f, 6,
         4},
        {"negative face id",
         [](CalCoreSubmesh& c) { c.m_vectorFace[2] = CalFace::FromCoords(-1, 1, 2); }, 1.0f, 6, 4},
        {"unset face", [](CalCoreSubmesh& c) { c.m_vectorFace[2].reset(); }, 1.0f, 6, 4},
        {"LOD count beyond the vertices", [](CalCoreSubmesh& c) { c.setLodCount(1000); }, 0.0f, 0,
         0},
        {"negative LOD count", [](CalCoreSubmesh& c) { c.setLodCount(-1000); }, 0.0f, 6, 4},
        {"huge face collapse count",
         [](CalCoreSubmesh& c) { c.m_vectorVertex[5]->faceCollapseCount = 2147483647; }, 0.5f, 4,
         0},
        {"negative face collapse count",
         [](CalCoreSubmesh& c) { c.m_vectorVertex[5]->faceCollapseCount = -2147483647 - 1; }, 0.5f,
         4, 4},
    };
    for (const auto& c : cases) {
        auto core = lodSubmesh();
        c.spoil(*core);
        // A fresh capture for each case keeps whatever the spoiled data logs separate from the
        // other cases.
        LogCapture log;
        auto submesh = CalSubmesh::FromCore(core);
        submesh->setLodLevel(c.level);
        EXPECT_EQ(submesh->getVertexCount(), c.vertices) << c.what;
        EXPECT_EQ(submesh->getFaceCount(), c.faceCount) << c.what;
        // Whatever the counts settle on, each id in a used face must index a live vertex, so a
        // renderer reading these faces stays inside the vertex array.
        for (const F& face : facesInUse(*submesh))
            for (int32_t id : face) {
                EXPECT_GE(id, 0) << c.what;
                EXPECT_LT(id, submesh->getVertexCount()) << c.what;
            }
    }
}

// getFaces writes three int16 ids per face and returns the face count. Ids above 32767 keep only
// their low 16 bits, so 65535 reads back as -1 and 70000 as 4464.
TEST(Submesh, GetFacesHandsOutTheLowSixteenBits) {
    auto core = std::make_shared<CalCoreSubmesh>();
    // 70001 vertices make ids 65535 and 70000 valid; only five of them are actually set.
    core->reserve(70001, 0, 2, 0);
    for (int v : {0, 1, 2, 65535, 70000}) core->setVertex(v, vertexAt(0.0f));
    core->setFace(0, CalFace::FromCoords(0, 1, 70000));
    core->setFace(1, CalFace::FromCoords(65535, 2, 1));
    auto submesh = CalSubmesh::FromCore(core);
    // Seven slots all set to -7: six take the two faces, and the seventh shows nothing is written
    // past them.
    std::vector<int16_t> buffer(7, int16_t{-7});
    EXPECT_EQ(submesh->getFaces(buffer), 2);
    EXPECT_EQ(static_cast<uint16_t>(buffer[2]), 4464);  // 70000 - 65536
    EXPECT_EQ(static_cast<uint16_t>(buffer[3]), 65535);
    EXPECT_EQ((std::vector<int16_t>{0, 1, 4464, -1, 2, 1, -7}), buffer);
    // A short buffer gets the faces that fit and nothing more.
    std::vector<int16_t> shortBuffer(4, int16_t{-7});
    // It still returns 2, the face count, though only the first face fits; the fourth slot keeps
    // -7 rather than a part of the second face.
    EXPECT_EQ(submesh->getFaces(shortBuffer), 2);
    EXPECT_EQ((std::vector<int16_t>{0, 1, 4464, -7}), shortBuffer);
}

TEST(Submesh, MorphTargetWeightsByIndexAndByName) {
    auto core = lodSubmesh();
    core->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("A"));
    core->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("B"));
    auto submesh = CalSubmesh::FromCore(core);
    EXPECT_EQ(submesh->getMorphTargetWeightCount(), 2);
    // With every target weight at 0 the base weight is 1. It is one minus their sum, unclamped, so
    // 0.3 gives 0.7 and 1.5 + 0.3 gives -0.8.
    EXPECT_EQ(submesh->getBaseWeight(), 1.0f);
    {
        LogCapture log;
        submesh->setMorphTargetWeightbyName("B", 0.3f);
        // A matching name logs the weight and the name in this form; a name that matches nothing
        // logs nothing.
        EXPECT_EQ(log.lines, std::vector<std::string>{"setting weight: 0.3 for: B"});
        log.clear();
        submesh->setMorphTargetWeightbyName("b", 0.9f);  // names match exactly
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_EQ(submesh->getMorphTargetWeight(0), 0.0f);
    EXPECT_EQ(submesh->getMorphTargetWeight(1), 0.3f);
    EXPECT_FLOAT_EQ(submesh->getBaseWeight(), 0.7f);
    submesh->setMorphTargetWeight(0, 1.5f);
    EXPECT_FLOAT_EQ(submesh->getBaseWeight(), -0.8f);

    // Indices outside the targets touch nothing.
    submesh->setMorphTargetWeight(2, 5.0f);
    submesh->setMorphTargetWeight(-1, 5.0f);
    EXPECT_EQ(submesh->getMorphTargetWeight(2), 0.0f);
    EXPECT_EQ(submesh->getVectorMorphTargetWeight(), (std::vector<float>{1.5f, 0.3f}));

    // A target added to the core after the instance was made has no weight slot.
    core->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("C"));
    LogCapture log;
    submesh->setMorphTargetWeightbyName("C", 0.5f);
    EXPECT_EQ(submesh->getVectorMorphTargetWeight(), (std::vector<float>{1.5f, 0.3f}));
    EXPECT_EQ(log.lines.front(), "setting weight: 0.5 for: C");
    // getVectorWeight returns 0 and logs a not-implemented message, checked just below.
    EXPECT_EQ(submesh->getVectorWeight(), 0.0f);
    EXPECT_TRUE(log.contains("Not Implemented yet"));
}

TEST(Submesh, TangentsFollowTheCoreAndFillTheOwnStore) {
    auto core = std::make_shared<CalCoreSubmesh>();
    core->reserve(3, 1, 1, 1);
    core->setVertex(0, CalVertex::FromVector({0, 0, 0}, {0, 0, 1}));
    core->setVertex(1, CalVertex::FromVector({1, 0, 0}, {0, 0, 1}));
    core->setVertex(2, CalVertex::FromVector({0, 1, 0}, {0, 0, 1}));
    core->setTextureCoordinate(0, 0, {0, 0});
    core->setTextureCoordinate(1, 0, {1, 0});
    core->setTextureCoordinate(2, 0, {0, 1});
    core->setFace(0, CalFace::FromCoords(0, 1, 2));
    core->setSpring(0, CalSpring::FromCoords(0, 1, 1, 1));
    auto submesh = CalSubmesh::FromCore(core);

    EXPECT_FALSE(submesh->enableTangents(1, true));  // no such set
    // With internal data, enabling set 0 fills the instance's own list with one tangent per
    // vertex, equal to the core's values.
    ASSERT_TRUE(submesh->enableTangents(0, true));
    EXPECT_TRUE(submesh->isTangentsEnabled(0));
    const auto& own = submesh->getVectorVectorTangentSpace()[0];
    ASSERT_EQ(own.size(), 3u);
    for (size_t v = 0; v < 3; ++v) {
        const auto& expected = core->getVectorVectorTangentSpace()[0][v];
        EXPECT_TRUE(
            NearXyz(own[v].tangent, expected.tangent.x, expected.tangent.y, expected.tangent.z));
        EXPECT_EQ(own[v].crossFactor, expected.crossFactor);
    }
    EXPECT_TRUE(submesh->enableTangents(0, false));
    EXPECT_TRUE(submesh->getVectorVectorTangentSpace()[0].empty());
    EXPECT_FALSE(submesh->isTangentsEnabled(0));

    // Without internal data only the core changes.
    core->m_vectorSpring.clear();
    auto plain = CalSubmesh::FromCore(core);
    EXPECT_TRUE(plain->enableTangents(0, true));
    EXPECT_TRUE(core->isTangentsEnabled(0));
    EXPECT_TRUE(plain->getVectorVectorTangentSpace().empty());
}

}  // namespace
