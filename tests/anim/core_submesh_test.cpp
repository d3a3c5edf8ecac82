/*
 * Tests for CalCoreSubmesh and CalCoreMesh: how reserve sizes and resets the per-vertex arrays,
 * how each setter checks its indices, how tangents come from faces and texture coordinates, when
 * scale drops springs, and how morph targets are added per submesh and per mesh. The helpers
 * vertexAt and quadSubmesh build the fixtures. Each test makes its own submeshes and meshes, so no
 * state is shared between tests. LogCapture checks the debug lines that the refused calls write.
 */
#include "anim/core_submesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/core_mesh.h"
#include "tests/support/test_support.h"

using testing_support::LogCapture;
using testing_support::NearXyz;

namespace {

// Every fixture vertex points along +z unless a normal is passed, so scale and morph tests can
// check that normals come through unchanged.
CalVertex vertexAt(float x, float y, float z, CalVector normal = {0, 0, 1}) {
    return CalVertex::FromVector({x, y, z}, normal);
}

// A unit quad in the xy plane (two faces) with u running along y and v along x, and a fifth
// vertex whose only face has its texture coordinates on one line.
std::shared_ptr<CalCoreSubmesh> quadSubmesh() {
    auto s = std::make_shared<CalCoreSubmesh>();
    // Arguments are vertex count, texture-coordinate set count, face count and spring count, as
    // ReserveSizesAndResets shows. EXPECT rather than ASSERT is used because gtest's ASSERT macros
    // only work in functions returning void.
    EXPECT_TRUE(s->reserve(5, 1, 3, 0));
    const float pos[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(s->setVertex(i, vertexAt(pos[i][0], pos[i][1], 0)));
        // u is taken from y and v from x, so u grows along +y and every well-mapped vertex gets
        // the tangent (0, 1, 0).
        EXPECT_TRUE(s->setTextureCoordinate(i, 0, {pos[i][1], pos[i][0]}));
    }
    // Vertex 0's normal leans toward +y: its tangent loses that part.
    s->getVectorVertex()[0]->normal = {0, 0.6f, 0.8f};
    EXPECT_TRUE(s->setFace(0, CalFace::FromCoords(0, 1, 2)));
    EXPECT_TRUE(s->setFace(1, CalFace::FromCoords(0, 2, 3)));
    EXPECT_TRUE(s->setFace(2, CalFace::FromCoords(0, 1, 4)));  // uv (0,0), (0,1), (0,2)
    return s;
}

}  // namespace

// The four reserve arguments size the vertex, texture-coordinate, face and spring arrays, and
// every slot starts empty.
TEST(CalCoreSubmeshTest, ReserveSizesAndResets) {
    CalCoreSubmesh s;
    ASSERT_TRUE(s.reserve(4, 1, 2, 0));
    EXPECT_EQ(s.getVertexCount(), 4);
    EXPECT_FALSE(s.getVectorVertex()[0].has_value());
    ASSERT_EQ(s.getVectorVectorTextureCoordinate().size(), 1u);
    EXPECT_EQ(s.getVectorVectorTextureCoordinate()[0].size(), 4u);
    EXPECT_FALSE(s.isTangentsEnabled(0));
    EXPECT_EQ(s.getFaceCount(), 2);
    EXPECT_EQ(s.getSpringCount(), 0);
    EXPECT_TRUE(s.getVectorPhysicalProperty().empty());
    // Index 4 is one past the four reserved vertices.
    EXPECT_FALSE(s.setVertex(4, CalVertex{}));
    // With zero springs the physical-property array is empty, so even index 0 is out of range.
    EXPECT_FALSE(s.setPhysicalProperty(0, CalPhysicalProperty::FromWeight(1)));  // no springs

    for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.setVertex(i, vertexAt(float(i), 0, 0)));
    ASSERT_TRUE(s.setTextureCoordinate(2, 0, {0.5f, 0.25f}));
    ASSERT_TRUE(s.setFace(0, CalFace::FromCoords(0, 1, 2)));
    ASSERT_TRUE(s.enableTangents(0, true));

    // A second reserve with more vertices keeps the texture coordinates and drops the rest.
    ASSERT_TRUE(s.reserve(6, 1, 1, 2));
    EXPECT_EQ(s.getVertexCount(), 6);
    EXPECT_FALSE(s.getVectorVertex()[0].has_value());
    EXPECT_FALSE(s.getVectorFace()[0].has_value());
    EXPECT_FALSE(s.isTangentsEnabled(0));
    EXPECT_TRUE(s.getVectorVectorTangentSpace()[0].empty());
    ASSERT_EQ(s.getVectorVectorTextureCoordinate()[0].size(), 6u);
    // Slot 2 keeps the (0.5, 0.25) set before the second reserve, even though the vertex array was
    // cleared and grown.
    EXPECT_EQ(s.getVectorVectorTextureCoordinate()[0][2]->u, 0.5f);
    EXPECT_EQ(s.getVectorPhysicalProperty().size(), 6u);  // springs: one property per vertex
    EXPECT_TRUE(s.setPhysicalProperty(5, CalPhysicalProperty::FromWeight(1)));

    // Fewer sets drop the sets past the count; a later spring-less reserve keeps the properties.
    ASSERT_TRUE(s.reserve(2, 0, 0, 0));
    EXPECT_TRUE(s.getVectorVectorTextureCoordinate().empty());
    // Six properties remain although the vertex count is now 2: a spring-less reserve leaves the
    // property array alone.
    EXPECT_EQ(s.getVectorPhysicalProperty().size(), 6u);
}

// Each refused call must return false and leave its slot empty; the one accepted vertex then shows
// that getters hand back the stored record, not a copy.
TEST(CalCoreSubmeshTest, SetterRangesAndStoredRecords) {
    LogCapture log;
    CalCoreSubmesh s;
    ASSERT_TRUE(s.reserve(3, 1, 1, 1));
    struct Case {
        const char* what;
        bool result;
    };
    CalVertex badBone = vertexAt(0, 0, 0);
    badBone.vectorInfluence.push_back({-2, 1.0f});
    // The calls run in order while the array is initialised, so all of them are made before the
    // loop checks their results.
    const Case cases[] = {
        {"vertex -1", s.setVertex(-1, CalVertex{})},
        {"negative bone id", s.setVertex(0, badBone)},
        {"face slot 1", s.setFace(1, CalFace::FromCoords(0, 1, 2))},
        {"face naming vertex 3", s.setFace(0, CalFace::FromCoords(0, 1, 3))},
        {"face naming vertex -1", s.setFace(0, CalFace::FromCoords(-1, 1, 2))},
        {"spring naming vertex 7", s.setSpring(0, CalSpring::FromCoords(0, 7, 1, 1))},
        {"spring slot 1", s.setSpring(1, CalSpring::FromCoords(0, 1, 1, 1))},
        {"texcoord set 1", s.setTextureCoordinate(0, 1, {})},
        {"texcoord vertex 3", s.setTextureCoordinate(3, 0, {})},
        {"physical property 3", s.setPhysicalProperty(3, {})},
        {"tangent while disabled", s.setTangentSpace(0, 0, {1, 0, 0}, 1)},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
    // The refused influence is logged with its bone id.
    EXPECT_TRUE(log.contains("Invalid Bone ID: -2"));
    // Slot 0 is a valid index, yet it stays empty because its only setVertex call carried the bad
    // bone id.
    EXPECT_FALSE(s.getVectorVertex()[0].has_value());
    // Both attempts on face slot 0 named a missing vertex, so that slot was never filled.
    EXPECT_FALSE(s.getVectorFace()[0].has_value());

    // Stored records come back as the submesh's own: a change through the getter shows.
    CalVertex v = vertexAt(1, 2, 3);
    v.vectorInfluence.push_back({4, 1.0f});
    ASSERT_TRUE(s.setVertex(1, v));
    // Writing through the getter changes the stored vertex, which the next read confirms.
    s.getVectorVertex()[1]->position.x = 9;
    EXPECT_EQ(s.getVectorVertex()[1]->position.x, 9.0f);
    EXPECT_EQ(s.getVectorVertex()[1]->vectorInfluence[0].boneId, 4);
    // A spring between vertices 0 and 2 lies within the three reserved vertices, so it is
    // accepted.
    EXPECT_TRUE(s.setSpring(0, CalSpring::FromCoords(0, 2, 0.5f, 1)));
}

// Tangents are worked out by hand on quadSubmesh: four vertices get +y with a normal-orthogonal
// fix for vertex 0, and vertex 4 gets zero.
TEST(CalCoreSubmeshTest, TangentsOfAHandComputedQuad) {
    auto s = quadSubmesh();
    // Only texture-coordinate set 0 exists, so sets 1 and -1 are refused.
    EXPECT_FALSE(s->enableTangents(1, true));
    EXPECT_FALSE(s->enableTangents(-1, true));
    ASSERT_TRUE(s->enableTangents(0, true));
    // t is a reference into the submesh's storage, so the setTangentSpace call below shows through
    // it.
    const auto& t = s->getVectorVectorTangentSpace()[0];
    ASSERT_EQ(t.size(), 5u);
    // u grows along +y, so the tangent is +y; vertex 0 loses the part along its normal
    // (0, 0.6, 0.8): (0, 1, 0) - 0.6 * n = (0, 0.64, -0.48), normalised (0, 0.8, -0.6).
    EXPECT_TRUE(NearXyz(t[0].tangent, 0, 0.8, -0.6));
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(NearXyz(t[i].tangent, 0, 1, 0)) << i;
    // Vertex 4 is reached only by the face whose mapping is degenerate: zero, not 0 / 0.
    EXPECT_TRUE(NearXyz(t[4].tangent, 0, 0, 0));
    EXPECT_TRUE(s->isTangentsEnabled(0));

    // The arguments are vertex 4, set 0, a tangent and a cross factor of -1. Vertex 5 is refused
    // below because only five vertices exist.
    EXPECT_TRUE(s->setTangentSpace(4, 0, {1, 0, 0}, -1));
    EXPECT_EQ(t[4].crossFactor, -1.0f);
    EXPECT_FALSE(s->setTangentSpace(5, 0, {1, 0, 0}, -1));

    // Turning tangents off empties the set's tangent array instead of only clearing a flag.
    ASSERT_TRUE(s->enableTangents(0, false));
    EXPECT_TRUE(s->getVectorVectorTangentSpace()[0].empty());
    EXPECT_FALSE(s->isTangentsEnabled(0));
}

TEST(CalCoreSubmeshTest, TangentsSkipMissingData) {
    // Faces naming empty vertex or texture-coordinate slots add nothing and break nothing.
    CalCoreSubmesh s;
    ASSERT_TRUE(s.reserve(4, 1, 2, 0));
    ASSERT_TRUE(s.setVertex(0, vertexAt(0, 0, 0)));
    ASSERT_TRUE(s.setVertex(1, vertexAt(1, 0, 0)));
    ASSERT_TRUE(s.setVertex(2, vertexAt(0, 1, 0)));
    ASSERT_TRUE(s.setTextureCoordinate(0, 0, {0, 0}));
    ASSERT_TRUE(s.setTextureCoordinate(1, 0, {1, 0}));
    ASSERT_TRUE(s.setFace(0, CalFace::FromCoords(0, 1, 2)));  // vertex 2 has no coordinate
    ASSERT_TRUE(s.setFace(1, CalFace::FromCoords(0, 1, 3)));  // vertex 3 is empty
    ASSERT_TRUE(s.enableTangents(0, true));
    // All four entries stay zero: face 0 is skipped because vertex 2 has no coordinate, and face 1
    // because vertex 3 is empty.
    for (const auto& ts : s.getVectorVectorTangentSpace()[0]) {
        EXPECT_FALSE(std::isnan(ts.tangent.x));
        EXPECT_TRUE(NearXyz(ts.tangent, 0, 0, 0));
    }
    // These calls are made directly with indices 99 and 5, past the four vertices and the one set.
    // The test passes only if they return without touching memory outside the arrays.
    s.UpdateTangentVector(0, 1, 99, 0);
    s.UpdateTangentVector(0, 1, 2, 5);
}

// Positions scale and normals stay unit length. Springs survive only for small factors: 0.95 keeps
// them, while 1.1 and 0.8 drop both the springs and the per-vertex properties.
TEST(CalCoreSubmeshTest, ScaleDropsSpringsOnlyForLargeChanges) {
    struct Case {
        float factor;
        int springs;
        bool keepsSprings;
    };
    // The 2.0 case has no springs, so its expected zero count says nothing about the threshold.
    const Case cases[] = {{1.1f, 1, false}, {0.95f, 1, true}, {0.8f, 1, false}, {2.0f, 0, true}};
    for (const auto& c : cases) {
        CalCoreSubmesh s;
        ASSERT_TRUE(s.reserve(2, 0, 0, c.springs));
        // Slot 1 is left empty so scale must skip missing vertices.
        ASSERT_TRUE(s.setVertex(0, vertexAt(1, 2, 3, {0, 1, 0})));  // slot 1 stays empty
        s.scale(c.factor);
        EXPECT_TRUE(
            NearXyz(s.getVectorVertex()[0]->position, c.factor, 2 * c.factor, 3 * c.factor));
        EXPECT_TRUE(NearXyz(s.getVectorVertex()[0]->normal, 0, 1, 0));
        EXPECT_EQ(s.getSpringCount(), c.keepsSprings ? c.springs : 0) << c.factor;
        // A kept spring means one property per vertex (2); dropped springs also empty the property
        // array.
        EXPECT_EQ(s.getVectorPhysicalProperty().size(),
                  c.keepsSprings ? (c.springs ? 2u : 0u) : 0u);
    }
}

TEST(CalCoreSubmeshTest, MorphTargetLookup) {
    LogCapture log;
    CalCoreSubmesh s;
    // An unknown id returns null and logs the id it was asked for.
    EXPECT_EQ(s.getCoreSubMorphTarget(3), nullptr);
    EXPECT_TRUE(log.contains("Invalid Submorph ID 3"));
    auto t = CalCoreSubMorphTarget::Create("Bulge");
    // addCoreSubMorphTarget returns the new target's index: 0 for the first, 1 for the next.
    EXPECT_EQ(s.addCoreSubMorphTarget(t), 0);
    EXPECT_EQ(s.addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("x")), 1);
    EXPECT_EQ(s.getCoreSubMorphTarget(0), t);
    EXPECT_EQ(CalCoreSubMorphTarget::Create("a")->m_name, "a");
    // A default-constructed target is named "morph".
    EXPECT_EQ(CalCoreSubMorphTarget().m_name, "morph");

    ASSERT_TRUE(t->reserve(3));
    CalBlendVertex b;
    b.position = {1, 2, 3};
    EXPECT_TRUE(t->setBlendVertex(2, b));
    EXPECT_FALSE(t->setBlendVertex(3, b));
    // Growing from 3 to 4 keeps entry 2's position and adds an empty slot 3.
    ASSERT_TRUE(t->reserve(4));  // keeps the first entries
    EXPECT_EQ(t->getVectorBlendVertex()[2]->position.z, 3.0f);
    EXPECT_FALSE(t->getVectorBlendVertex()[3].has_value());
    // A negative size is refused and leaves the count at 4.
    EXPECT_FALSE(t->reserve(-1));
    EXPECT_EQ(t->getBlendVertexCount(), 4);
}

TEST(CalCoreMeshTest, SubmeshesAndMorphTargetsFromMeshes) {
    LogCapture log;
    auto mesh = std::make_shared<CalCoreMesh>();
    // A negative handle gives null and logs "Invalid Submesh Handle".
    EXPECT_EQ(mesh->getCoreSubmesh(-1), nullptr);
    EXPECT_TRUE(log.contains("Invalid Submesh Handle"));

    // Different submesh counts are reported first, even when this mesh has none.
    auto other = std::make_shared<CalCoreMesh>();
    other->addCoreSubmesh(std::make_shared<CalCoreSubmesh>());
    log.clear();
    EXPECT_EQ(mesh->addAsMorphTarget(other), -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Morph Mesh Mismatch"});
    log.clear();
    // Two meshes with no submeshes have equal counts, so the empty-submesh check is the one that
    // fires.
    EXPECT_EQ(mesh->addAsMorphTarget(std::make_shared<CalCoreMesh>()), -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Empty Submeshes"});

    for (int n : {2, 3}) {
        auto sub = std::make_shared<CalCoreSubmesh>();
        ASSERT_TRUE(sub->reserve(n, 0, 0, 0));
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(sub->setVertex(i, vertexAt(float(i), 1, 0, {1, 0, 0})));
        // Submeshes of 2 and 3 vertices get indices 0 and 1, which is n - 2 here.
        EXPECT_EQ(mesh->addCoreSubmesh(sub), n - 2);
    }
    EXPECT_EQ(mesh->getCoreSubmeshCount(), 2);

    // A mesh can be its own morph source. Each call adds one target to every submesh and returns
    // the new target index, 0 and then 1.
    EXPECT_EQ(mesh->addAsMorphTarget(mesh), 0);
    EXPECT_EQ(mesh->addAsMorphTarget(mesh), 1);
    for (const auto& sub : mesh->getVectorCoreSubmesh()) {
        ASSERT_EQ(sub->getCoreSubMorphTargetCount(), 2);
        for (const auto& target : sub->getVectorCoreSubMorphTarget()) {
            // Targets made from meshes keep the default name.
            EXPECT_EQ(target->m_name, "morph");
            ASSERT_EQ(target->getBlendVertexCount(), sub->getVertexCount());
            for (int i = 0; i < sub->getVertexCount(); ++i) {
                // Blend vertex i copies vertex i: position (i, 1, 0) and normal (1, 0, 0) from
                // vertexAt.
                EXPECT_TRUE(NearXyz(target->getVectorBlendVertex()[i]->position, i, 1, 0));
                EXPECT_TRUE(NearXyz(target->getVectorBlendVertex()[i]->normal, 1, 0, 0));
            }
        }
    }

    // Vertex counts that differ in any submesh: nothing is changed.
    auto wrong = std::make_shared<CalCoreMesh>();
    auto a = std::make_shared<CalCoreSubmesh>();
    auto b = std::make_shared<CalCoreSubmesh>();
    a->reserve(2, 0, 0, 0);
    b->reserve(4, 0, 0, 0);
    wrong->addCoreSubmesh(a);
    wrong->addCoreSubmesh(b);
    log.clear();
    // The first submesh matches (2 vertices) but the second does not (4 against 3). The whole call
    // is refused, so no submesh gains a third target.
    EXPECT_EQ(mesh->addAsMorphTarget(wrong), -1);
    EXPECT_TRUE(log.contains("Vertice Mismatch"));
    EXPECT_EQ(mesh->getCoreSubmesh(0)->getCoreSubMorphTargetCount(), 2);

    // Scaling the mesh scales each submesh: vertex 2 of submesh 1 at (2, 1, 0) becomes (4, 2, 0).
    mesh->scale(2);
    EXPECT_TRUE(NearXyz(mesh->getCoreSubmesh(1)->getVectorVertex()[2]->position, 4, 2, 0));
}
