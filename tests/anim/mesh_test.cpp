/*
 * Tests for CalMesh built from a core mesh: one instance submesh per core submesh, internal data
 * only where springs exist, LOD collapsing vertices, and material sets looked up per material
 * thread in a core model. Out-of-range submesh ids give null and one log line each.
 */
#include "anim/mesh.h"

#include <gtest/gtest.h>

#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;

// A core submesh of four unconnected vertices, on a material thread, with springs or not.
std::shared_ptr<CalCoreSubmesh> coreSubmesh(int thread, bool springs) {
    auto core = std::make_shared<CalCoreSubmesh>();
    // Four vertices, no texture-coordinate sets, one face, and one spring when springs is true.
    core->reserve(4, 0, 1, springs ? 1 : 0);
    for (int v = 0; v < 4; ++v) core->setVertex(v, CalVertex::FromVector({float(v), 0, 0}));
    core->setFace(0, CalFace::FromCoords(0, 1, 2));
    // A spring between vertices 0 and 3, the only link to vertex 3.
    if (springs) core->setSpring(0, CalSpring::FromCoords(0, 3, 1, 1));
    core->setCoreMaterialThreadId(thread);
    core->setLodCount(2);
    return core;
}

TEST(Mesh, OneInstanceSubmeshPerCoreSubmesh) {
    auto core = std::make_shared<CalCoreMesh>();
    core->addCoreSubmesh(coreSubmesh(1, false));
    core->addCoreSubmesh(coreSubmesh(2, true));
    // Built from the core alone, the mesh has no model.
    auto mesh = CalMesh::FromCore(core);
    EXPECT_EQ(mesh->getCoreMesh(), core);
    EXPECT_EQ(mesh->getModel(), nullptr);
    ASSERT_EQ(mesh->getSubmeshCount(), 2);
    EXPECT_EQ(mesh->getSubmesh(1)->getCoreSubmesh(), core->getCoreSubmesh(1));
    EXPECT_FALSE(mesh->getSubmesh(0)->hasInternalData());
    // Only the submesh whose core has springs starts with internal data.
    EXPECT_TRUE(mesh->getSubmesh(1)->hasInternalData());

    LogCapture log;
    EXPECT_EQ(mesh->getSubmesh(-1), nullptr);
    EXPECT_EQ(mesh->getSubmesh(2), nullptr);
    // Each bad id writes its own log line.
    EXPECT_EQ(log.lines, std::vector<std::string>(2, "Invalid Submesh ID"));

    mesh->setLodLevel(0.0f);  // the LOD count of 2 collapses two of four vertices
    EXPECT_EQ(mesh->getSubmesh(0)->getVertexCount(), 2);
    EXPECT_EQ(mesh->getSubmesh(1)->getVertexCount(), 2);
    // Internal data is dropped from every submesh.
    mesh->disableInternalData();
    EXPECT_FALSE(mesh->getSubmesh(1)->hasInternalData());
}

TEST(Mesh, MaterialSetPicksEachThreadsMaterial) {
    auto core = std::make_shared<CalCoreMesh>();
    core->addCoreSubmesh(coreSubmesh(1, false));
    core->addCoreSubmesh(coreSubmesh(2, false));
    CalCoreModel model;
    model.createCoreMaterialThread(1);
    // Thread 1 maps set 0 to material 3 and set 1 to material 4.
    model.setCoreMaterialId(1, 0, 3);
    model.setCoreMaterialId(1, 1, 4);
    auto mesh = CalMesh::FromCore(core);
    // No material is chosen until a set is applied, so the id is -1.
    EXPECT_EQ(mesh->getSubmesh(0)->getCoreMaterialId(), -1);
    mesh->setMaterialSet(1, model);
    EXPECT_EQ(mesh->getSubmesh(0)->getCoreMaterialId(), 4);
    // Thread 2 was never created in the model, so submesh 1 stays at -1.
    EXPECT_EQ(mesh->getSubmesh(1)->getCoreMaterialId(), -1);  // thread 2 has no materials
    mesh->setMaterialSet(0, model);
    EXPECT_EQ(mesh->getSubmesh(0)->getCoreMaterialId(), 3);
    mesh->setMaterialSet(0);  // attached to no instance: nothing to look in
    EXPECT_EQ(mesh->getSubmesh(0)->getCoreMaterialId(), 3);
}

}  // namespace
