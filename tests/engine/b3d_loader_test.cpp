// Model files in the B3D chunk format: hierarchy, surfaces, brushes, bones and keys read from
// files the tests write, and hostile files refused cleanly. No GL context needed.

#include "engine/b3d_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim_key.h"
#include "engine/animation.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/global.h"
#include "engine/matrix.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "runtime/files.h"
#include "runtime/stream.h"
#include "tests/support/b3d_writer.h"
#include "tests/support/test_support.h"

namespace {

using b3d_writer::anim;
using b3d_writer::bone;
using b3d_writer::Bytes;
using b3d_writer::chunk;
using b3d_writer::file;

std::string node(const std::string& name, const std::string& children, float px = 0, float py = 0,
                 float pz = 0, float qw = 1, float qx = 0, float qy = 0, float qz = 0) {
    return b3d_writer::node(name, children, px, py, pz, {qw, qx, qy, qz});
}
// n vertices along x (x = index), normals (0, 0, 1) when normals, one texture set of size 2.
std::string vrts(int n, bool normals) {
    Bytes v;
    v.i(normals ? 1 : 0).i(1).i(2);
    for (int k = 0; k < n; ++k) {
        v.f(static_cast<float>(k)).f(0).f(static_cast<float>(k % 2));
        if (normals) v.f(0).f(0).f(1);
        v.f(0.5f).f(0.25f);
    }
    return chunk("VRTS", v.b);
}
std::string tris(int32_t brush, const std::vector<int32_t>& idx) {
    Bytes t;
    t.i(brush);
    for (int32_t k : idx) t.i(k);
    return chunk("TRIS", t.b);
}
std::string mesh(int32_t brush, const std::string& children) {
    return chunk("MESH", Bytes().i(brush).raw(children).b);
}
std::string brus(int32_t n) {
    Bytes b;
    b.i(1);
    for (int k = 0; k < n; ++k)
        b.s("b" + std::to_string(k)).f(0.5f).f(0.25f).f(1).f(0.75f).f(0.1f).i(1).i(k).i(-1);
    return chunk("BRUS", b.b);
}
// Keys at the given frames, all at position (1, 2, 3), scale 1 and rotation (1, 0, 0, 0.5).
std::string keys(int32_t flags, const std::vector<int32_t>& frames) {
    std::vector<b3d_writer::Key> list;
    for (int32_t fr : frames) {
        b3d_writer::Key k;
        k.frame = fr;
        k.px = 1, k.py = 2, k.pz = 3;
        k.q = {1, 0, 0, 0.5f};
        list.push_back(k);
    }
    return b3d_writer::keys(flags, list);
}

class B3dTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
        TMesh::anim_mesh_loader = &TModel::LoadAnimMeshHook;
    }
    void TearDown() override { EngineReset(); }

    std::string write(const std::string& bytes, const std::string& name = "m.b3d") {
        const auto path = (dir_.path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::shared_ptr<TMesh> load(const std::string& bytes) {
        return TModel::LoadAnimB3D(write(bytes), nullptr);
    }
    std::string loadError(const std::string& bytes) {
        try {
            load(bytes);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    testing_support::TempFolder dir_;
};

size_t worldSize() {
    size_t n = 0;
    for (auto it = TEntity::world_entities.begin(); it != TEntity::world_entities.end(); ++it) ++n;
    return n;
}

TEST_F(B3dTest, HeaderVersionsAndMissingFile) {
    EXPECT_NE(load(file(node("a", mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2}))), 1)), nullptr);
    EXPECT_NE(load(file(node("a", mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2}))), 99)), nullptr);
    EXPECT_EQ(loadError(file("", 100)), "Invalid b3d file version");
    EXPECT_EQ(loadError("BB3X" + file("").substr(4)), "Invalid b3d file");
    const std::string folder = rt::currentFolder();
    try {
        TModel::LoadAnimB3D((dir_.path() / "none.b3d").string(), nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_EQ(rt::currentFolder(), folder);
    // A refused file leaves the current folder as it was.
    EXPECT_EQ(loadError(file("", 100)), "Invalid b3d file version");
    EXPECT_EQ(rt::currentFolder(), folder);
}

TEST_F(B3dTest, SurfacesPerBrushTrimmedToTheirVertexRange) {
    const std::string two = brus(2);
    // Triangles on brushes 0 and 1: two surfaces; both on 0: one.
    auto m = load(file(two + node("m", mesh(-1, vrts(30, true) + tris(0, {10, 11, 20}) +
                                                    tris(1, {2, 3, 4, 4, 3, 5})))));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->CountSurfaces(), 2);
    auto s1 = m->GetSurface(1), s2 = m->GetSurface(2);
    EXPECT_EQ(s1->CountVertices(), 11);
    EXPECT_EQ(s1->CountTriangles(), 1);
    EXPECT_EQ(s1->TriangleVertex(0, 0), 0);
    EXPECT_EQ(s1->TriangleVertex(0, 1), 1);
    EXPECT_EQ(s1->TriangleVertex(0, 2), 10);
    EXPECT_FLOAT_EQ(s1->VertexX(10), 20.0f);
    EXPECT_FLOAT_EQ(s1->VertexNZ(0), 1.0f);  // normals kept as read
    EXPECT_FLOAT_EQ(s1->VertexU(0), 0.5f);
    EXPECT_FLOAT_EQ(s1->VertexV(0), 0.25f);
    EXPECT_FLOAT_EQ(s1->VertexAlpha(0), 0.0f);  // no colours in the file
    EXPECT_EQ(s1->brush->name, "b0");
    EXPECT_EQ(s2->CountVertices(), 4);
    EXPECT_EQ(s2->CountTriangles(), 2);
    EXPECT_FLOAT_EQ(s2->VertexX(0), 2.0f);
    EXPECT_EQ(s2->brush->name, "b1");
    EXPECT_FLOAT_EQ(s2->brush->red, 0.5f);
    EXPECT_FLOAT_EQ(s2->brush->alpha, 0.75f);
    EXPECT_EQ(s2->brush->fx, 1);
    // A trimmed surface still grows correctly.
    EXPECT_EQ(s2->AddVertex(9, 9, 9), 4);
    EXPECT_FLOAT_EQ(s2->VertexX(4), 9.0f);

    auto one = load(file(
        two + node("m", mesh(-1, vrts(30, false) + tris(0, {10, 11, 12}) + tris(0, {1, 2, 3})))));
    ASSERT_EQ(one->CountSurfaces(), 1);
    EXPECT_EQ(one->GetSurface(1)->CountVertices(), 12);
    EXPECT_EQ(one->GetSurface(1)->CountTriangles(), 2);
    // Without normals in the file they are rebuilt: no longer the (0, 0, 0) read default.
    auto s = one->GetSurface(1);
    const float nx = s->VertexNX(0), ny = s->VertexNY(0), nz = s->VertexNZ(0);
    EXPECT_GT(nx * nx + ny * ny + nz * nz, 0.5f);
}

TEST_F(B3dTest, HierarchyTransformsAndSiblingRoots) {
    const std::string geom = mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2}));
    TMesh* parent = TMesh::CreateMesh().get();
    const std::string bytes =
        file(node("root", geom + node("child", anim(0) + node("grandchild", geom), 1, 2, 3)) +
             node("second", geom));
    auto root = TModel::LoadAnimB3D(write(bytes), parent);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent, parent);
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->class_name, "Mesh");
    // Identity rotation: unit matrix, angles 0.
    EXPECT_FLOAT_EQ(root->mat.grid[0][0], 1.0f);
    EXPECT_FLOAT_EQ(root->mat.grid[1][1], 1.0f);
    EXPECT_FLOAT_EQ(root->mat.grid[2][2], 1.0f);
    EXPECT_FLOAT_EQ(root->rx + root->ry + root->rz, 0.0f);
    ASSERT_EQ(root->CountChildren(), 1);
    auto child = root->GetChild(1);
    EXPECT_EQ(child->name, "child");
    EXPECT_FLOAT_EQ(child->pz, -3.0f);
    EXPECT_FLOAT_EQ(child->mat.grid[3][2], -3.0f);
    EXPECT_EQ(child->anim, 0);  // not a MESH chunk: no current mesh change
    ASSERT_EQ(child->CountChildren(), 1);
    EXPECT_EQ(child->GetChild(1)->name, "grandchild");
    // The second root-level node has no parent.
    TEntity* second = nullptr;
    for (auto it = TEntity::world_entities.begin(); it != TEntity::world_entities.end(); ++it)
        if ((*it)->name == "second") second = it->get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parent, nullptr);
    // Through the mesh code's hook.
    EXPECT_NE(TMesh::LoadAnimMesh(write(bytes, "h.b3d")), nullptr);
}

TEST_F(B3dTest, BonesWeightsAndKeys) {
    // Vertex 0 named by five bones; weight 0 never stored; ties keep the first bone.
    const std::string body = node(
        "skin", mesh(-1, vrts(4, true) + tris(-1, {0, 1, 2})) + anim(3) +
                    node("b1", bone({{0, 0.1f}, {1, 0.0f}}) + keys(1, {0, 2}) + keys(4, {0, 2})) +
                    node("b2", bone({{0, 0.5f}})) + node("b3", bone({{0, 0.3f}})) +
                    node("b4", bone({{0, 0.5f}})) + node("b5", bone({{0, 0.2f}})));
    auto m = load(file(body));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->anim, 1);
    EXPECT_EQ(m->anim_seqs_last[0], 3);
    ASSERT_EQ(m->bones.size(), 5u);
    ASSERT_EQ(m->anim_surf_list.size(), 1u);
    const auto& a = *m->anim_surf_list.front();
    EXPECT_EQ(a.vert_bone1_no[0], 2);
    EXPECT_FLOAT_EQ(a.vert_weight1[0], 0.5f);
    EXPECT_EQ(a.vert_bone2_no[0], 4);
    EXPECT_EQ(a.vert_bone3_no[0], 3);
    EXPECT_EQ(a.vert_bone4_no[0], 5);
    EXPECT_FLOAT_EQ(a.vert_weight4[0], 0.2f);
    EXPECT_EQ(a.vert_bone1_no[1], 0);  // weight 0 dropped

    const auto& b1 = m->bones[0];
    EXPECT_EQ(b1->name, "b1");
    EXPECT_EQ(b1->class_name, "Bone");
    EXPECT_EQ(b1->parent, m.get());
    ASSERT_TRUE(b1->inv_mat.has_value());
    const auto& k = *b1->keys;
    EXPECT_EQ(k.frames, 3);
    EXPECT_EQ(k.flags[0], 5);
    EXPECT_EQ(k.flags[1], 0);
    EXPECT_EQ(k.flags[2], 5);
    EXPECT_FLOAT_EQ(k.pz[2], -3.0f);
    EXPECT_FLOAT_EQ(k.qw[2], -1.0f);
    EXPECT_FLOAT_EQ(k.qz[2], -0.5f);
    // Each bone is in the world list once.
    size_t seen = 0;
    for (auto it = TEntity::world_entities.begin(); it != TEntity::world_entities.end(); ++it)
        if (it->get() == b1.get()) ++seen;
    EXPECT_EQ(seen, 1u);
}

TEST_F(B3dTest, KeysPastTheFrameCountSizeEachBoneToItsOwnHighestKey) {
    // The highest key of b1 lies in its second KEYS chunk; b2's last chunk comes after bytes
    // that spell no tag, and still reaches b2.
    const std::string body =
        node("skin", mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2})) + anim(5) +
                         node("b1", bone({{0, 1.0f}}) + keys(1, {1, 3}) + keys(4, {0, 9})) +
                         node("b2", bone({{1, 1.0f}}) + keys(1, {2}) + "junk" + keys(4, {12})) +
                         node("b3", bone({{2, 1.0f}}) + keys(1, {4})));
    auto m = load(file(body));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->bones.size(), 3u);
    struct Expect {
        int32_t frames;
        std::vector<std::pair<int32_t, int32_t>> flags;  // (frame, flags)
    } expect[] = {{9, {{0, 4}, {1, 1}, {3, 1}, {9, 4}}}, {12, {{2, 1}, {12, 4}}}, {5, {{4, 1}}}};
    for (size_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const auto& k = *m->bones[b]->keys;
        EXPECT_EQ(k.frames, expect[b].frames);
        for (const auto* a : {&k.px, &k.py, &k.pz, &k.sx, &k.sy, &k.sz, &k.qw, &k.qx, &k.qy, &k.qz})
            EXPECT_EQ(a->size(), static_cast<size_t>(expect[b].frames) + 1);
        std::vector<int32_t> want(static_cast<size_t>(expect[b].frames) + 1, 0);
        for (auto [frame, flags] : expect[b].flags) want[static_cast<size_t>(frame)] = flags;
        EXPECT_EQ(k.flags, want);
    }
    EXPECT_FLOAT_EQ(m->bones[0]->keys->py[3], 2.0f);
    EXPECT_FLOAT_EQ(m->bones[0]->keys->qz[9], -0.5f);
}

TEST_F(B3dTest, TrimVertsLowersIndicesIntoTheUsedRange) {
    auto s = TSurface::New();
    for (int k = 0; k < 30; ++k) s->AddVertex(static_cast<float>(k), 0, 0);
    s->AddTriangle(10, 15, 20);
    s->vmin = 10;
    s->vmax = 20;
    TModel::TrimVerts(s);
    EXPECT_EQ(s->CountVertices(), 11);
    EXPECT_EQ(s->TriangleVertex(0, 1), 5);
    EXPECT_FLOAT_EQ(s->VertexX(10), 20.0f);
    // A range outside the vertices is left alone.
    s->vmax = 50;
    TModel::TrimVerts(s);
    EXPECT_EQ(s->CountVertices(), 11);
    EXPECT_EQ(TModel::NewTag("KEYS"), 1);
    EXPECT_EQ(TModel::NewTag("KEY"), 0);
}

// World-space bounds of every vertex of a mesh's surfaces, through its world matrix.
struct Bounds {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
};
Bounds worldBounds(TMesh& m) {
    Bounds b;
    for (const auto& s : m.surf_list)
        for (int32_t v = 0; v < s->no_verts; ++v) {
            TEntity::TFormPoint(s->VertexX(v), s->VertexY(v), s->VertexZ(v), &m, nullptr);
            const float p[3] = {TEntity::tformed_x, TEntity::tformed_y, TEntity::tformed_z};
            for (int k = 0; k < 3; ++k) {
                b.lo[k] = std::min(b.lo[k], p[k]);
                b.hi[k] = std::max(b.hi[k], p[k]);
            }
        }
    return b;
}
void expectSameMat(const TMatrix& a, const TMatrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.grid[i][j], b.grid[i][j], 1e-5f) << i << j;
}

TEST_F(B3dTest, ExporterShapedCharacterLoadsAnimatesAndStaysWhereItStands) {
    b3d_writer::Character c;
    c.bones = 2;
    c.ring_verts = 4;
    c.frames = 10;
    c.root_rotation = b3d_writer::AxisAngle(70, 1, 2, 3);
    auto m = load(c.Write());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->anim_seqs_last[0], 10);
    ASSERT_EQ(m->bones.size(), 2u);
    ASSERT_EQ(m->GetSurface(1)->CountVertices(), c.Vertices());
    // Keys run from 1 to 11: the arrays reach the highest key frame.
    const auto& k = *m->bones[1]->keys;
    EXPECT_EQ(k.frames, 11);
    ASSERT_EQ(k.flags.size(), 12u);
    EXPECT_EQ(k.flags[0], 0);
    EXPECT_EQ(k.flags[11], 7);

    // Every frame of the sequence poses each bone between its keys (the sway stays within the
    // keyed angles, frame 0 included) and gives finite vertices.
    for (float f = 0; f <= 10; f += 0.25f) {
        SCOPED_TRACE(f);
        TAnimation::AnimateMesh(m.get(), f, 0, 10);
        for (int b = 0; b < 2; ++b) {
            double lo = 1e9, hi = -1e9;
            for (int key = 1; key <= 10; ++key) {
                lo = std::min(lo, b3d_writer::Character::Sway(b, key));
                hi = std::max(hi, b3d_writer::Character::Sway(b, key));
            }
            // The roll the engine reports turns the other way from the file's rotation about z.
            const float roll = -m->bones[static_cast<size_t>(b)]->rz;
            EXPECT_GE(roll, lo - 1e-3);
            EXPECT_LE(roll, hi + 1e-3);
        }
        for (float v : m->anim_surf_list.front()->vert_coords) ASSERT_TRUE(std::isfinite(v));
    }

    // Positioned where it stands (and turned to the angles it has), it does not move: the angles
    // describe the same rotation as the matrix the file gave.
    const TMatrix before = m->mat;
    const Bounds was = worldBounds(*m);
    m->PositionEntity(m->EntityX(), m->EntityY(), m->EntityZ());
    expectSameMat(m->mat, before);
    m->RotateEntity(m->EntityPitch(), m->EntityYaw(), m->EntityRoll());
    expectSameMat(m->mat, before);
    const Bounds now = worldBounds(*m);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(now.lo[i], was.lo[i], 1e-4f);
        EXPECT_NEAR(now.hi[i], was.hi[i], 1e-4f);
    }
}

TEST_F(B3dTest, NodeRotationsSurviveMovingTheirParent) {
    // A door turned a quarter round about x, hanging under a root: its height range (from
    // vertices at z 0.5 and -1.5) must stay when the root is rebuilt.
    Bytes v;
    v.i(0).i(0).i(0);
    for (float z : {0.5f, -1.5f, 0.5f}) v.f(z == 0.5f ? 0.0f : 1.0f).f(0).f(z);
    const std::string door = mesh(-1, chunk("VRTS", v.b) + tris(-1, {0, 1, 2}));
    const b3d_writer::Quat half = b3d_writer::AxisAngle(90, 1, 0, 0);
    const b3d_writer::Quat tilt = b3d_writer::AxisAngle(40, 0, 1, 1);
    auto root =
        load(file(node("root", mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2})) +
                                   node("door", door, 0, 0, 0, half.w, half.x, half.y, half.z) +
                                   node("tilted", door, 0, 0, 0, tilt.w, tilt.x, tilt.y, tilt.z))));
    ASSERT_NE(root, nullptr);
    auto* d = dynamic_cast<TMesh*>(root->GetChild(1).get());
    auto* t = dynamic_cast<TMesh*>(root->GetChild(2).get());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(t, nullptr);
    const Bounds was = worldBounds(*d);
    EXPECT_NEAR(was.hi[1] - was.lo[1], 2.0f, 1e-5f);
    const TMatrix tilted = t->mat;
    root->PositionEntity(0, 0, 0);  // where it already stands: the children's matrices are rebuilt
    const Bounds now = worldBounds(*d);
    EXPECT_NEAR(now.lo[1], was.lo[1], 1e-5f);
    EXPECT_NEAR(now.hi[1], was.hi[1], 1e-5f);
    expectSameMat(t->mat, tilted);
}

TEST_F(B3dTest, ReadOnlyFilesLoad) {
    // A source that refuses writing, as a file installed read-only does for a user.
    rt::registerStreamProtocol(
        "readonly", [](std::string_view rest, bool readable, bool writeable) {
            return writeable ? nullptr : rt::openStream(rest, readable, false);
        });
    const std::string path = write(file(node("m", mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2})))));
    EXPECT_NE(TModel::LoadAnimB3D("readonly::" + path, nullptr), nullptr);
}

TEST_F(B3dTest, LoadAnimSeqJoinsFilesKeyedPastTheirFrameCount) {
    b3d_writer::Character c;
    c.bones = 1;
    c.ring_verts = 3;
    c.frames = 4;
    auto m = load(c.Write());
    ASSERT_NE(m, nullptr);
    c.frames = 6;
    EXPECT_EQ(m->LoadAnimSeq(write(c.Write(), "more.b3d")), 1);
    EXPECT_EQ(m->anim_seqs_first[1], 4);
    EXPECT_EQ(m->anim_seqs_last[1], 10);
    // The second file's frame f lands at 4 + f: its keys 1 to 7 at 5 to 11.
    const auto& k = *m->bones[0]->keys;
    ASSERT_GE(k.flags.size(), 12u);
    EXPECT_EQ(k.flags[4], 0);
    EXPECT_EQ(k.flags[5], 7);
    EXPECT_EQ(k.flags[11], 7);
    EXPECT_NEAR(k.qz[5], -b3d_writer::AxisAngle(b3d_writer::Character::Sway(0, 1), 0, 0, 1).z,
                1e-6f);
}

// A valid model using every chunk kind, for the hostile-file table.
std::string fullModel() {
    Bytes texs;
    texs.s("missing.png").i(1 | 65536).i(2).f(0).f(0).f(1).f(1).f(0);
    return file(chunk("TEXS", texs.b) + brus(1) +
                node("skin", mesh(0, vrts(4, false) + tris(0, {0, 1, 2}) + tris(0, {1, 2, 3})) +
                                 anim(2) + node("b1", bone({{0, 1.0f}}) + keys(7, {0, 1, 2}))));
}

TEST_F(B3dTest, KeySlotsHaveACeilingOfTheirOwnWhateverTheFileSize) {
    // 100 bones x 36,000 frames (20 minutes at 30 fps), keyed every 1,200 frames: a file of
    // about 100 KB whose key arrays hold 3.6 million slots.
    b3d_writer::SkinnedModel model;
    model.bones = 100;
    model.frames = 36000;
    model.key_every = 1200;
    const std::string bytes = model.Write();
    ASSERT_LT(bytes.size(), size_t{200} << 10);
    auto m = load(bytes);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->bones.size(), 100u);
    int64_t slots = 0;
    for (const auto& b : m->bones) {
        const TAnimationKeys& k = *b->keys;
        EXPECT_EQ(k.frames, 36001);
        size_t keyed = 0;
        for (int32_t f : k.flags) keyed += f != 0;
        EXPECT_EQ(keyed, 31u);
        slots += static_cast<int64_t>(k.flags.capacity());
    }
    EXPECT_EQ(slots, 100 * 36002);
    EXPECT_LE(slots, TModel::kMaxTotalKeys);
    EngineReset();

    // As many bones more as take it past the ceiling: refused, nothing left behind.
    model.bones = static_cast<int>(TModel::kMaxTotalKeys / 36002) + 1;  // 117
    model.chain = 9;
    ASSERT_EQ(model.bones % model.chain, 0);
    EXPECT_EQ(loadError(model.Write()), "Invalid b3d file");
    EXPECT_EQ(worldSize(), 0u);
    model.bones -= model.chain;
    EXPECT_EQ(loadError(model.Write()), "");
    EngineReset();

    // Keys past the frame count count the slots up to them: 3 bones keyed at the highest frame
    // fit under the ceiling, a fourth does not.
    const std::string mesh3 = mesh(-1, vrts(3, true) + tris(-1, {0, 1, 2}));
    std::string keyedHigh;
    for (int k = 0; k < 3; ++k)
        keyedHigh += node("b", bone({{0, 1.0f}}) + keys(1, {1}) + keys(1, {TModel::kMaxFrames}));
    EXPECT_EQ(loadError(file(node("m", mesh3 + anim(0) + keyedHigh))), "");
    EngineReset();
    keyedHigh += node("b", bone({{0, 1.0f}}) + keys(1, {TModel::kMaxFrames}));
    EXPECT_EQ(loadError(file(node("m", mesh3 + anim(0) + keyedHigh))), "Invalid b3d file");
    EXPECT_EQ(worldSize(), 0u);
}

TEST_F(B3dTest, TruncatedAtEveryLengthRefusedCleanly) {
    const std::string full = fullModel();
    ASSERT_NE(load(full), nullptr);
    EngineReset();
    const std::string folder = rt::currentFolder();
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        std::shared_ptr<TMesh> m;
        try {
            m = load(full.substr(0, n));
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid b3d file");
        }
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(worldSize(), 0u);  // nothing half-built left behind
        EXPECT_EQ(rt::currentFolder(), folder);
    }
}

TEST_F(B3dTest, HostileFilesRefused) {
    const std::string v3 = vrts(3, true);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"length past the end", file(Bytes().raw("NODE").i(1000).s("x").b)},
        {"negative length", file(Bytes().raw("TEXS").i(-5).b)},
        {"index at the vertex count", file(node("m", mesh(-1, v3 + tris(-1, {0, 1, 3}))))},
        {"negative index", file(node("m", mesh(-1, v3 + tris(-1, {0, 1, -1}))))},
        {"brush id past the table", file(node("m", mesh(-1, v3 + tris(4, {0, 1, 2}))))},
        {"mesh brush past the table", file(node("m", mesh(0, v3 + tris(-1, {0, 1, 2}))))},
        {"tris with no mesh", file(v3 + tris(-1, {0, 1, 2}))},
        {"bone with no mesh", file(node("b", bone({{0, 1.0f}})))},
        {"bone vertex past the count", file(node("m", mesh(-1, v3 + tris(-1, {0, 1, 2})) + anim(1) +
                                                          node("b", bone({{3, 1.0f}}))))},
        {"negative key frame", file(node("m", mesh(-1, v3 + tris(-1, {0, 1, 2})) + anim(1) +
                                                  node("b", bone({{0, 1.0f}}) + keys(1, {-1}))))},
        {"key frame past the frame limit",
         file(node("m", mesh(-1, v3 + tris(-1, {0, 1, 2})) + anim(1) +
                            node("b", bone({{0, 1.0f}}) + keys(1, {TModel::kMaxFrames + 1}))))},
        {"huge frame count", file(node("m", mesh(-1, v3) + anim(0x7fffffff)))},
        {"negative frame count", file(node("m", mesh(-1, v3) + anim(-1)))},
        {"texture set size 4", file(chunk("VRTS", Bytes().i(0).i(1).i(4).b))},
        {"record out of step", file(chunk("VRTS", Bytes().i(0).i(0).i(2).f(1).f(2).b))},
        {"nine texture layers", file(chunk("BRUS", Bytes().i(9).b))},
        {"texture id past the table",
         file(chunk("BRUS", Bytes().i(1).s("b").f(1).f(1).f(1).f(1).f(0).i(0).i(0).i(3).b))},
        {"string without its end", file(chunk("TEXS", Bytes().raw("abc").b))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadError(c.bytes), "Invalid b3d file");
        EXPECT_EQ(worldSize(), 0u);
    }
    // Key slots (bones x (frames + 2)) beyond the ceiling: one bone too many is refused.
    const int32_t frames = static_cast<int32_t>(TModel::kMaxTotalKeys / 4);
    std::string bones;
    for (int k = 0; k < 3; ++k) bones += node("b", bone({{0, 1.0f}}));
    const std::string mesh3 = mesh(-1, v3 + tris(-1, {0, 1, 2}));
    const std::string oneMore = node("b", bone({{0, 1.0f}}));
    EXPECT_EQ(loadError(file(node("m", mesh3 + anim(frames) + bones + oneMore))),
              "Invalid b3d file");
    EXPECT_EQ(worldSize(), 0u);
    EXPECT_EQ(loadError(file(node("m", mesh3 + anim(frames) + bones))), "");

    // A child chunk running past its parent NODE.
    std::string inner = vrts(3, true);
    Bytes n;
    n.s("n").f(0).f(0).f(0).f(1).f(1).f(1).f(1).f(0).f(0).f(0);
    std::string shortNode = Bytes().raw("NODE").i(static_cast<int32_t>(n.b.size() + 8)).raw(n.b).b;
    EXPECT_EQ(loadError(file(shortNode + inner)), "Invalid b3d file");

    // Nesting beyond 100 levels.
    std::string deep;
    for (int k = 0; k < 101; ++k) deep = node("n", deep);
    EXPECT_EQ(loadError(file(deep)), "Invalid b3d file");
    std::string ok;
    for (int k = 0; k < 100; ++k) ok = node("n", ok);
    EXPECT_EQ(loadError(file(ok)), "");

    // Unknown bytes between chunks are skipped.
    EXPECT_NE(load(file("junk" + node("m", mesh(-1, v3 + tris(-1, {0, 1, 2}))))), nullptr);
}

TEST_F(B3dTest, RepeatedCheapChunksCannotExhaustMemory) {
    // Many one-triangle surfaces each spanning a large vertex range.
    const int verts = 60000;
    std::string body = vrts(verts, true);
    for (int k = 0; k < 80; ++k) body += tris(k % 2 == 0 ? -1 : 0, {0, 1, verts - 1});
    EXPECT_EQ(loadError(file(brus(1) + node("m", mesh(-1, body)))), "Invalid b3d file");
    EXPECT_EQ(worldSize(), 0u);

    // Thousands of tiny surfaces, each making the whole mesh's normals be rebuilt.
    std::string many = vrts(3, false);
    for (int k = 0; k < 5000; ++k) many += tris(-1, {0, 1, 2}) + anim(0);
    EXPECT_EQ(loadError(file(node("m", mesh(-1, many)))), "Invalid b3d file");
    EXPECT_EQ(worldSize(), 0u);

    // One vertex weighted again and again across many animated surfaces.
    std::string weights = vrts(3, true);
    for (int k = 0; k < 1000; ++k) weights += tris(-1, {0, 1, 2}) + vrts(3, true);
    std::vector<std::pair<int32_t, float>> w(200000, {0, 0.5f});
    EXPECT_EQ(loadError(file(node("m", mesh(-1, weights) + anim(0) + node("b", bone(w))))),
              "Invalid b3d file");
    EXPECT_EQ(worldSize(), 0u);
}

}  // namespace
