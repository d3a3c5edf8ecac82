/*
 * Exercises the XML mesh loader on documents assembled from vertex(), submesh() and mesh(), which
 * wrap one SUBMESH in a MESH declaring a single submesh. The declared counts on the submesh size
 * every array: surplus elements are dropped and missing ones leave null slots. The tests check
 * that vertices, texture sets, influences, springs, physique weights and morph targets each land
 * in the expected slot. Structural faults refuse the file with one line on standard output; these
 * include bad counts, missing positions or normals, and out-of-range vertex ids. A negative
 * influence bone id is only logged, and the mesh is kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/core_mesh.h"
#include "anim/core_sub_morph_target.h"
#include "anim/core_submesh.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using loading_test::StdoutCapture;
using testing_support::LogCapture;
using testing_support::NearXyz;

namespace {

// Every vertex carries the same ID 9, yet ReadsATriangle finds vertex i in slot i, so slots follow
// element order rather than this attribute.
std::string vertex(const std::string& pos, const std::string& inner = "") {
    return "<VERTEX ID=\"9\"><POS>" + pos + "</POS><NORM>0 0 1</NORM>" + inner + "</VERTEX>\n";
}

std::string submesh(const std::string& attributes, const std::string& content) {
    return "<SUBMESH " + attributes + ">\n" + content + "</SUBMESH>\n";
}

// NUMSUBMESH is always 1 here, so tests reach their data through getCoreSubmesh(0).
std::string mesh(const std::string& submeshes) {
    return "<HEADER MAGIC=\"XMF\" VERSION=\"919\"/>\n<MESH NUMSUBMESH=\"1\">\n" + submeshes +
           "</MESH>\n";
}

// Three vertices, each with one texture coordinate and one influence, and one face.
std::string triangle(const std::string& attributes =
                         "material=\"2\" NUMVERTICES=\"3\" "
                         "NUMFACES=\"1\" NUMLODSTEPS=\"4\" "
                         "NUMSPRINGS=\"0\" NUMTEXCOORDS=\"1\"") {
    // Vertex i sits at x = i, has texture coordinate '0.i 1' and one full-weight influence on bone
    // i, so each field can be checked against its index.
    std::string content;
    for (int i = 0; i < 3; ++i)
        content += vertex(std::to_string(i) + " 0 0", "<TEXCOORD>0." + std::to_string(i) +
                                                          " 1</TEXCOORD>" + "<INFLUENCE ID=\"" +
                                                          std::to_string(i) + "\">1</INFLUENCE>");
    content += "<FACE VERTEXID=\"0 1 2\"/>\n";
    return mesh(submesh(attributes, content));
}

}  // namespace

TEST(MeshLoader, ReadsATriangle) {
    XMLCalMeshLoader loader;
    auto mesh = loader.Load(bankOf(triangle())).as<CalCoreMesh>();
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(loader.IsLoaded());
    ASSERT_EQ(mesh->getCoreSubmeshCount(), 1);
    auto sub = mesh->getCoreSubmesh(0);
    EXPECT_EQ(sub->getCoreMaterialThreadId(), 2);
    EXPECT_EQ(sub->getLodCount(), 4);
    ASSERT_EQ(sub->getVertexCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& v = sub->getVectorVertex()[i];
        ASSERT_TRUE(v);
        EXPECT_TRUE(NearXyz(v->position, i, 0, 0, 0));
        EXPECT_TRUE(NearXyz(v->normal, 0, 0, 1, 0));
        ASSERT_EQ(v->vectorInfluence.size(), 1u);
        EXPECT_EQ(v->vectorInfluence[0].boneId, i);
        EXPECT_FLOAT_EQ(v->vectorInfluence[0].weight, 1.0f);
    }
    ASSERT_EQ(sub->getVectorVectorTextureCoordinate().size(), 1u);
    ASSERT_EQ(sub->getVectorVectorTextureCoordinate()[0].size(), 3u);
    // Vertex 2 was written with '0.2 1', so u is 0.2 and v is 1.
    EXPECT_FLOAT_EQ(sub->getVectorVectorTextureCoordinate()[0][2]->u, 0.2f);
    EXPECT_FLOAT_EQ(sub->getVectorVectorTextureCoordinate()[0][2]->v, 1.0f);
    ASSERT_EQ(sub->getFaceCount(), 1);
    EXPECT_EQ(sub->getVectorFace()[0]->vertexId, (std::array<int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(sub->getSpringCount(), 0);
    EXPECT_TRUE(sub->getVectorPhysicalProperty().empty());
    EXPECT_EQ(sub->getCoreSubMorphTargetCount(), 0);
}

TEST(MeshLoader, CountsSizeTheArrays) {
    // Two declared vertices of three: the third is dropped; so is the second face.
    auto sub =
        LoadCoreMesh(
            bankOf(mesh(submesh("NUMVERTICES=\"2\" NUMFACES=\"1\" NUMTEXCOORDS=\"0\"",
                                vertex("1 0 0") + vertex("2 0 0") + vertex("3 0 0") +
                                    "<FACE VERTEXID=\"0 1 1\"/><FACE VERTEXID=\"1 0 0\"/>"))))
            ->getCoreSubmesh(0);
    // NUMVERTICES of 2 keeps the first two of three vertices, and NUMFACES of 1 keeps only the
    // first face.
    ASSERT_EQ(sub->getVertexCount(), 2);
    EXPECT_TRUE(NearXyz(sub->getVectorVertex()[1]->position, 2, 0, 0, 0));
    EXPECT_EQ(sub->getFaceCount(), 1);
    EXPECT_EQ(sub->getVectorFace()[0]->vertexId[0], 0);

    // More declared vertices than elements leave empty slots.
    sub = LoadCoreMesh(bankOf(mesh(submesh("NUMVERTICES=\"3\"", vertex("1 0 0")))))
              ->getCoreSubmesh(0);
    // Slots follow the declared count of 3, and only the first holds a vertex.
    ASSERT_EQ(sub->getVertexCount(), 3);
    EXPECT_TRUE(sub->getVectorVertex()[0]);
    EXPECT_FALSE(sub->getVectorVertex()[1]);
}

TEST(MeshLoader, MaterialAttributeIsReadByItsLowerCaseName) {
    auto upper = LoadCoreMesh(bankOf(mesh(submesh("MATERIAL=\"3\" NUMVERTICES=\"0\"", ""))));
    ASSERT_TRUE(upper);
    // Only the lower-case material attribute is read, so the upper-case one leaves the thread id
    // at its default of 0.
    EXPECT_EQ(upper->getCoreSubmesh(0)->getCoreMaterialThreadId(), 0);
    auto lower = LoadCoreMesh(bankOf(mesh(submesh("material=\"3\" NUMVERTICES=\"0\"", ""))));
    EXPECT_EQ(lower->getCoreSubmesh(0)->getCoreMaterialThreadId(), 3);
}

TEST(MeshLoader, InfluencesTextureSetsSpringsAndPhysique) {
    // Influences are read under both INFLUENCE and Influence tags. NUMTEXCOORDS of 2 keeps two of
    // the three coordinates, and NUMSPRINGS of 1 drops the second spring.
    const std::string text = mesh(
        submesh("NUMVERTICES=\"2\" NUMFACES=\"0\" NUMSPRINGS=\"1\" NUMTEXCOORDS=\"2\"",
                vertex("0 0 0",
                       "<INFLUENCE ID=\"4\">0.75</INFLUENCE><Influence ID=\"2\">0.25</Influence>"
                       "<TEXCOORD>1 2</TEXCOORD><TEXCOORD>3 4</TEXCOORD><TEXCOORD>5 6</TEXCOORD>"
                       "<PHYSIQUE>0.5</PHYSIQUE>") +
                    vertex("0 1 0", "<PHYSIQUE>1</PHYSIQUE>") +
                    "<SPRING VERTEXID=\"0 1\" COEF=\"20\" LENGTH=\"1.5\"/>"
                    "<SPRING VERTEXID=\"1 0\" COEF=\"9\" LENGTH=\"9\"/>"));
    auto sub = LoadCoreMesh(bankOf(text))->getCoreSubmesh(0);
    const auto& influences = sub->getVectorVertex()[0]->vectorInfluence;
    ASSERT_EQ(influences.size(), 2u);
    EXPECT_EQ(influences[0].boneId, 4);
    EXPECT_FLOAT_EQ(influences[0].weight, 0.75f);
    EXPECT_EQ(influences[1].boneId, 2);
    // The n-th texture coordinate goes to set n; sets past the count are dropped.
    const auto& sets = sub->getVectorVectorTextureCoordinate();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_FLOAT_EQ(sets[0][0]->u, 1.0f);
    EXPECT_FLOAT_EQ(sets[1][0]->v, 4.0f);
    // The second vertex has no TEXCOORD, so its slot in set 0 stays null.
    EXPECT_FALSE(sets[0][1]);
    ASSERT_EQ(sub->getSpringCount(), 1);
    const auto& spring = *sub->getVectorSpring()[0];
    EXPECT_EQ(spring.vertexId, (std::array<int32_t, 2>{0, 1}));
    EXPECT_FLOAT_EQ(spring.springCoefficient, 20.0f);
    EXPECT_FLOAT_EQ(spring.idleLength, 1.5f);
    // Each vertex gives one physical property, in vertex order: 0.5, then 1.
    ASSERT_EQ(sub->getVectorPhysicalProperty().size(), 2u);
    EXPECT_FLOAT_EQ(sub->getVectorPhysicalProperty()[0]->weight, 0.5f);
    EXPECT_FLOAT_EQ(sub->getVectorPhysicalProperty()[1]->weight, 1.0f);
}

TEST(MeshLoader, MorphTargetsFillTheSlotsTheirBlendVerticesName) {
    // Five blend vertices, the k-th placed at x = k, name vertices 2, 7, 0, -1 and 2. With three
    // vertices, ids 7 and -1 fall outside the range and are ignored.
    const std::string blend = [] {
        std::string b;
        const char* ids[] = {"2", "7", "0", "-1", "2"};
        for (int k = 0; k < 5; ++k)
            b += std::string("<BLENDVERTEX VERTEXID=\"") + ids[k] + "\"><POSITION>" +
                 std::to_string(k) + " 0 0</POSITION><NORMAL>0 1 0</NORMAL></BLENDVERTEX>";
        return b;
    }();
    const std::string text = mesh(submesh("NUMVERTICES=\"3\" NUMMORPHS=\"2\"",
                                          vertex("0 0 0") + vertex("1 0 0") + vertex("2 0 0") +
                                              "<MORPH NAME=\"bulge\" MORPHID=\"0\">" + blend +
                                              "</MORPH>" + "<Morph NAME=\"empty\"/>"));
    LogCapture log;
    auto sub = LoadCoreMesh(bankOf(text))->getCoreSubmesh(0);
    ASSERT_EQ(sub->getCoreSubMorphTargetCount(), 2);
    auto target = sub->getCoreSubMorphTarget(0);
    EXPECT_EQ(target->getName(), "bulge");
    ASSERT_EQ(target->getBlendVertexCount(), 3);
    const auto& slots = target->getVectorBlendVertex();
    ASSERT_TRUE(slots[0]);
    // Slot 0 comes from k = 2, the element naming vertex 0, hence x = 2.
    EXPECT_TRUE(NearXyz(slots[0]->position, 2, 0, 0, 0));
    EXPECT_TRUE(NearXyz(slots[0]->normal, 0, 1, 0, 0));
    EXPECT_FALSE(slots[1]);
    ASSERT_TRUE(slots[2]);
    // Two elements name vertex 2: the later one wins.
    EXPECT_TRUE(NearXyz(slots[2]->position, 4, 0, 0, 0));
    // The empty target still has one slot per mesh vertex.
    EXPECT_EQ(sub->getCoreSubMorphTarget(1)->getBlendVertexCount(), 3);
    // One log line per accepted blend vertex, three in all since 7 and -1 give none, then one line
    // per added morph.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Setting Blend Vert: 0", "Setting Blend Vert: 2",
                                                   "Setting Blend Vert: 2", "Added Morph: bulge",
                                                   "Added Morph: empty"}));
}

TEST(MeshLoader, WrongRootIsPrintedOnStandardOutput) {
    StdoutCapture out;
    XMLCalMeshLoader loader;
    EXPECT_FALSE(loader.Load(bankOf("<HEADER/><material NUMMAPS=\"0\"/>")));
    EXPECT_EQ(out.text(), "Wrong Start Node: material\n");
    // Unlike the structural faults below, a wrong root leaves IsLoaded true.
    EXPECT_TRUE(loader.IsLoaded());
}

TEST(MeshLoader, MalformedFilesAreRefusedWithAMessage) {
    // Three valid vertices let the face, spring and morph cases fail only on the part under test.
    const std::string three = vertex("0 0 0") + vertex("1 0 0") + vertex("2 0 0");
    const std::string counts = "NUMVERTICES=\"3\" NUMFACES=\"1\" NUMSPRINGS=\"1\"";
    std::string manyMorphs;
    // Two hundred empty morphs on a hundred declared vertices are refused. The small-target test
    // below loads two hundred one-vertex targets instead.
    for (int i = 0; i < 200; ++i) manyMorphs += "<MORPH/>";
    const struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {mesh(submesh("NUMVERTICES=\"-1\"", "")), "Could not reserve arrays"},
        {mesh(submesh("NUMFACES=\"-5\"", "")), "Could not reserve arrays"},
        {mesh(submesh("NUMVERTICES=\"1\" NUMTEXCOORDS=\"-1\"", "")), "Could not reserve arrays"},
        {mesh(submesh("NUMVERTICES=\"2000000000\"", "")), "Could not reserve arrays"},
        {mesh(submesh("NUMVERTICES=\"100\" NUMTEXCOORDS=\"100\"", "")), "Could not reserve arrays"},
        {mesh(submesh("NUMVERTICES=\"100\"", manyMorphs)), "Could not reserve arrays"},
        {mesh(submesh(counts, "<VERTEX><NORM>0 0 1</NORM></VERTEX>")), "No Position vertex data"},
        {mesh(submesh(counts, "<VERTEX><POS>0 0 1</POS></VERTEX>")), "No Normal vertex data"},
        {mesh(submesh(counts, three + "<FACE VERTEXID=\"0 1 3\"/>")), "Invalid Face Vertex ID: 3"},
        {mesh(submesh(counts, three + "<FACE VERTEXID=\"-1 1 2\"/>")),
         "Invalid Face Vertex ID: -1"},
        {mesh(submesh(counts, three + "<SPRING VERTEXID=\"0 9\"/>")),
         "Invalid Spring Vertex ID: 9"},
        {mesh(submesh(counts, three + "<MORPH><BLENDVERTEX VERTEXID=\"1\"><NORMAL>0 0 1</NORMAL>"
                                      "</BLENDVERTEX></MORPH>")),
         "No Position blend vertex data"},
        {mesh(submesh(counts, three + "<MORPH><BLENDVERTEX VERTEXID=\"1\"><POSITION>0 0 1"
                                      "</POSITION></BLENDVERTEX></MORPH>")),
         "No Normal blend vertex data"},
    };
    // Every case must refuse the file, leave IsLoaded false and print exactly its message once.
    // Vertex ids must lie in 0 to NUMVERTICES - 1, so 3 and -1 fail for three vertices, and so
    // does 9 for a spring.
    for (const Case& c : cases) {
        StdoutCapture out;
        XMLCalMeshLoader loader;
        EXPECT_FALSE(loader.Load(bankOf(c.text))) << c.message;
        EXPECT_FALSE(loader.IsLoaded()) << c.message;
        EXPECT_EQ(out.text(), std::string(c.message) + "\n");
    }
}

TEST(MeshLoader, FewerNumbersThanReadGiveZeros) {
    auto sub = LoadCoreMesh(
                   bankOf(mesh(submesh("NUMVERTICES=\"2\" NUMFACES=\"1\"",
                                       vertex("5") + vertex("1  2 3") + "<FACE VERTEXID=\"1\"/>"))))
                   ->getCoreSubmesh(0);
    // A lone '5' fills x and leaves y and z at 0.
    EXPECT_TRUE(NearXyz(sub->getVectorVertex()[0]->position, 5, 0, 0, 0));
    // The doubled space gives an empty piece read as 0, so y is 0, z takes 2 and the trailing 3
    // goes unread.
    EXPECT_TRUE(NearXyz(sub->getVectorVertex()[1]->position, 1, 0, 2, 0));
    // A single id fills the first corner, and the other two default to 0, which is still a valid
    // vertex.
    EXPECT_EQ(sub->getVectorFace()[0]->vertexId, (std::array<int32_t, 3>{1, 0, 0}));
}

// No bone has a negative id: such an influence is left out with a message, the mesh kept.
TEST(MeshLoader, ANegativeInfluenceBoneIdIsLeftOut) {
    LogCapture log;
    StdoutCapture out;
    auto mesh_ = LoadCoreMesh(
        bankOf(mesh(submesh("NUMVERTICES=\"1\"", vertex("1 2 3",
                                                        "<INFLUENCE ID=\"-2\">0.5</INFLUENCE>"
                                                        "<INFLUENCE ID=\"4\">0.25</INFLUENCE>")))));
    // The dropped influence is reported in the log only, with nothing printed on standard output.
    EXPECT_EQ(out.text(), "");
    ASSERT_TRUE(mesh_);
    const auto& v = mesh_->getCoreSubmesh(0)->getVectorVertex()[0];
    ASSERT_TRUE(v);
    EXPECT_TRUE(NearXyz(v->position, 1, 2, 3, 0));
    ASSERT_EQ(v->vectorInfluence.size(), 1u);
    EXPECT_EQ(v->vectorInfluence[0].boneId, 4);
    EXPECT_FLOAT_EQ(v->vectorInfluence[0].weight, 0.25f);
    EXPECT_TRUE(log.contains("Invalid Influence Bone ID: -2"));
}

// A morph target is charged the blend vertices it holds, not one slot per vertex: a small mesh
// with many targets of one blend vertex each loads, while empty targets on a mesh whose vertex
// count no content backs are still refused (see MalformedFilesAreRefusedWithAMessage).
TEST(MeshLoader, ManySmallMorphTargetsFitTheBudget) {
    std::string content;
    // 300 vertices; each face i below uses i, i+1 and i+2, reaching at most 101, so every face id
    // is valid.
    for (int i = 0; i < 300; ++i) content += vertex(std::to_string(i) + " 0.5 -0.25");
    for (int i = 0; i < 100; ++i)
        content += "<FACE VERTEXID=\"" + std::to_string(i) + " " + std::to_string(i + 1) + " " +
                   std::to_string(i + 2) + "\"/>\n";
    // Each of the 200 targets holds one blend vertex, for vertex m at x = m.
    for (int m = 0; m < 200; ++m)
        content += "<MORPH NAME=\"m" + std::to_string(m) + "\"><BLENDVERTEX VERTEXID=\"" +
                   std::to_string(m) + "\"><POSITION>" + std::to_string(m) +
                   " 1 0</POSITION><NORMAL>0 1 0</NORMAL></BLENDVERTEX></MORPH>\n";
    const std::string text = mesh(submesh(
        "NUMVERTICES=\"300\" NUMFACES=\"100\" NUMMORPHS=\"200\" NUMTEXCOORDS=\"0\"", content));
    // These bounds hold the document size within a fixed band, so a change to the content that
    // moves it out of the band fails here before the load is tried.
    ASSERT_GT(text.size(), 40000u);
    ASSERT_LT(text.size(), 50000u);
    StdoutCapture out;
    auto loaded = LoadCoreMesh(bankOf(text));
    // No refusal message: 200 targets of one blend vertex each are accepted on this mesh.
    EXPECT_EQ(out.text(), "");
    ASSERT_TRUE(loaded);
    auto sub = loaded->getCoreSubmesh(0);
    ASSERT_EQ(sub->getCoreSubMorphTargetCount(), 200);
    auto target = sub->getCoreSubMorphTarget(199);
    // The slot count still follows the 300 vertices, and only slot 199 is filled.
    ASSERT_EQ(target->getBlendVertexCount(), 300);
    ASSERT_TRUE(target->getVectorBlendVertex()[199]);
    EXPECT_TRUE(NearXyz(target->getVectorBlendVertex()[199]->position, 199, 1, 0, 0));
    EXPECT_FALSE(target->getVectorBlendVertex()[0]);
}
