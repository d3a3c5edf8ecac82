// The flat public interface without a GL context: each function reaches its engine operation
// (through the object's own class), passes every argument in order and returns the operation's
// result, 0 or null as its kind says.

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/collision_pair.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "engine/sprite.h"
#include "engine/surface.h"
#include "engine/texture.h"

namespace {

// Each test starts from an initialised, reset engine and resets again at the end, so the world
// lists, collision rules and static results of one test never reach the next.
class EngineApi : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
    }
    void TearDown() override { EngineReset(); }

    // Compares the two entities' 4x4 matrices element by element; a failure names the case and the
    // row and column.
    static void ExpectSameMatrix(const TEntity& a, const TEntity& b, const std::string& what) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(a.mat.grid[r][c], b.mat.grid[r][c]) << what << " " << r << c;
    }
};

TEST_F(EngineApi, TransformFunctionsMoveEntitiesAsTheirMethodsDo) {
    struct Case {
        const char* what;
        std::function<int32_t(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&)>
            flat;
        std::function<void(TEntity*, TEntity*)> method;
    };
    // Each case pairs a flat call with the member call that should do the same; only PointEntity
    // and EntityParent use the second argument, the target.
    const Case cases[] = {
        {"PositionEntity", [](auto& e, auto&) { return PositionEntity(e, 0, 10, -40, 0); },
         [](TEntity* e, TEntity*) { e->PositionEntity(0, 10, -40, 0); }},
        {"PositionEntity global", [](auto& e, auto&) { return PositionEntity(e, 1, 2, 3, 1); },
         [](TEntity* e, TEntity*) { e->PositionEntity(1, 2, 3, 1); }},
        {"MoveEntity", [](auto& e, auto&) { return MoveEntity(e, 1, -2, 3); },
         [](TEntity* e, TEntity*) { e->MoveEntity(1, -2, 3); }},
        {"TranslateEntity", [](auto& e, auto&) { return TranslateEntity(e, 4, 5, 6, 1); },
         [](TEntity* e, TEntity*) { e->TranslateEntity(4, 5, 6, 1); }},
        {"ScaleEntity", [](auto& e, auto&) { return ScaleEntity(e, 2, 3, 4, 0); },
         [](TEntity* e, TEntity*) { e->ScaleEntity(2, 3, 4, 0); }},
        {"RotateEntity", [](auto& e, auto&) { return RotateEntity(e, 10, 20, 30, 0); },
         [](TEntity* e, TEntity*) { e->RotateEntity(10, 20, 30, 0); }},
        {"TurnEntity", [](auto& e, auto&) { return TurnEntity(e, 5, -15, 25, 0); },
         [](TEntity* e, TEntity*) { e->TurnEntity(5, -15, 25, 0); }},
        {"PointEntity", [](auto& e, auto& t) { return PointEntity(e, t, 12); },
         [](TEntity* e, TEntity* t) { e->PointEntity(t, 12); }},
        {"EntityParent", [](auto& e, auto& t) { return EntityParent(e, t, 0); },
         [](TEntity* e, TEntity* t) { e->EntityParent(t, 0); }},
    };
    // Fresh entities for every case, so one case's move or reparenting cannot change the start of
    // the next.
    for (const Case& c : cases) {
        // A camera, so that an override would show; the target is a turned, offset pivot.
        auto target = std::shared_ptr<TEntity>(CreatePivot(nullptr));
        // The target is offset and turned so that pointing at it or parenting to it gives a matrix
        // that differs from the starting one.
        target->PositionEntity(3, 4, 5);
        target->RotateEntity(0, 40, 0);
        auto a = std::shared_ptr<TEntity>(CreateCamera(nullptr));
        auto b = TCamera::CreateCamera(nullptr);
        // Both cameras start from the same position, so any difference afterwards comes from the
        // call under test.
        a->PositionEntity(1, 1, 1);
        b->PositionEntity(1, 1, 1);
        // Every flat transform function returns 0 rather than anything from the method.
        EXPECT_EQ(c.flat(a, target), 0) << c.what;
        c.method(b.get(), target.get());
        ExpectSameMatrix(*a, *b, c.what);
        // Only the EntityParent case changes the parent; in the other cases both sides stay
        // without one.
        EXPECT_EQ(a->GetParent(), b->GetParent()) << c.what;
    }
}

TEST_F(EngineApi, EntityQueriesReturnTheMethodsResults) {
    // The parent is turned 90 degrees and scaled by 2, so each getter gives different global and
    // local values and a flat function that ignored or swapped its glob flag would fail.
    auto parent = std::shared_ptr<TEntity>(CreatePivot(nullptr));
    RotateEntity(parent, 0, 90, 0, 0);
    ScaleEntity(parent, 2, 2, 2, 0);
    auto ent = std::shared_ptr<TEntity>(CreatePivot(parent));
    PositionEntity(ent, 1, 2, 3, 0);
    RotateEntity(ent, 10, 20, 30, 0);
    ScaleEntity(ent, 1, 3, 5, 0);
    NameEntity(ent, "child");
    auto other = std::shared_ptr<TEntity>(CreatePivot(nullptr));
    PositionEntity(other, -4, 0, 9, 0);

    using Getter = float (*)(const std::shared_ptr<TEntity>&, int32_t);
    // Each row pairs a flat getter with a pointer to the member getter it must match.
    const struct {
        const char* what;
        Getter flat;
        float (TEntity::*method)(int32_t);
    } getters[] = {
        {"EntityX", EntityX, &TEntity::EntityX},
        {"EntityY", EntityY, &TEntity::EntityY},
        {"EntityZ", EntityZ, &TEntity::EntityZ},
        {"EntityPitch", EntityPitch, &TEntity::EntityPitch},
        {"EntityYaw", EntityYaw, &TEntity::EntityYaw},
        {"EntityRoll", EntityRoll, &TEntity::EntityRoll},
        {"EntityScaleX", EntityScaleX, &TEntity::EntityScaleX},
        {"EntityScaleY", EntityScaleY, &TEntity::EntityScaleY},
        {"EntityScaleZ", EntityScaleZ, &TEntity::EntityScaleZ},
    };
    // Both glob values are checked for every getter, local (0) and global (1).
    for (const auto& g : getters)
        for (int32_t glob : {0, 1})
            EXPECT_FLOAT_EQ(g.flat(ent, glob), (ent.get()->*g.method)(glob)) << g.what << glob;
    // Anchors the comparisons to a known value: the local z is the 3 given to PositionEntity,
    // whatever the parent does.
    EXPECT_FLOAT_EQ(EntityZ(ent, 0), 3);

    EXPECT_FLOAT_EQ(EntityDistance(ent, other), ent->EntityDistance(other.get()));
    EXPECT_FLOAT_EQ(DeltaYaw(ent, other), ent->DeltaYaw(other.get()));
    EXPECT_FLOAT_EQ(DeltaPitch(ent, other), ent->DeltaPitch(other.get()));
    EXPECT_FLOAT_EQ(GetMatElement(ent, 3, 1), ent->GetMatElement(3, 1));
    EXPECT_FLOAT_EQ(GetMatElement(ent, 0, 2), ent->GetMatElement(0, 2));
    EXPECT_FLOAT_EQ(VectorYaw(1, 2, 3), TVector::VectorYaw(1, 2, 3));
    EXPECT_FLOAT_EQ(VectorPitch(1, 2, 3), TVector::VectorPitch(1, 2, 3));

    // The transform results are kept in static fields of the entity class; the method call repeats
    // the same transform, so the flat reader must return exactly that static.
    EXPECT_EQ(TFormPoint(1, 2, 3, ent, other), 0);
    TEntity::TFormPoint(1, 2, 3, ent.get(), other.get());
    EXPECT_FLOAT_EQ(TFormedX(), TEntity::tformed_x);
    EXPECT_EQ(TFormVector(0, 0, 1, ent, nullptr), 0);
    EXPECT_FLOAT_EQ(TFormedZ(), TEntity::tformed_z);
    // Here the method runs first and its y is saved, then the flat call overwrites it; equal
    // values show the flat call passed its source and destination in the same order.
    TEntity::TFormNormal(0, 2, 0, nullptr, ent.get());
    const float ny = TEntity::tformed_y;
    TFormNormal(0, 2, 0, nullptr, ent);
    EXPECT_FLOAT_EQ(TFormedY(), ny);

    EXPECT_EQ(EntityName(ent), "child");
    EXPECT_EQ(EntityClass(ent), "Pivot");
    EXPECT_EQ(GetParent(ent), parent);
    EXPECT_EQ(GetParent(parent), nullptr);
    EXPECT_EQ(CountChildren(parent), 1);
    // Child indices start at 1, so the first and only child is number 1.
    EXPECT_EQ(GetChild(parent, 1), ent);
    EXPECT_EQ(FindChild(parent, "child"), ent);
    // A name no child has gives null, not an error.
    EXPECT_EQ(FindChild(parent, "nobody"), nullptr);
}

TEST_F(EngineApi, SettingFunctionsReachTheEntityAndItsBrush) {
    auto mesh = std::shared_ptr<TEntity>(CreateCube(nullptr));
    // Colour components arrive as 0 to 255 and are stored as fractions: 255 becomes 1.0 and 51
    // becomes 0.2.
    EXPECT_EQ(EntityColor(mesh, 255, 0, 51), 0);
    EXPECT_EQ(EntityAlpha(mesh, 0.25f), 0);
    EXPECT_EQ(EntityShininess(mesh, 0.5f), 0);
    EXPECT_EQ(EntityBlend(mesh, 3), 0);
    EXPECT_EQ(EntityFX(mesh, 17), 0);
    // Turning auto fade on sets its flag to 1 and stores the far distance 50.
    EXPECT_EQ(EntityAutoFade(mesh, 5, 50), 0);
    EXPECT_EQ(EntityOrder(mesh, -2), 0);
    // The stored cull_radius is the negative of the argument, as the check below expects (-7 for
    // 7).
    EXPECT_EQ(MeshCullRadius(mesh, 7), 0);
    EXPECT_EQ(EntityType(mesh, 4, 0), 0);
    // The second argument 2 sets the pick mode; the third, 0, leaves the entity a non-obscurer.
    EXPECT_EQ(EntityPickMode(mesh, 2, 0), 0);
    EXPECT_EQ(EntityRadius(mesh, 1.5f, 2.5f), 0);
    // The last of the six box arguments ends up in box_d.
    EXPECT_EQ(EntityBox(mesh, 1, 2, 3, 4, 5, 6), 0);
    const TBrush& b = *mesh->brush;
    EXPECT_FLOAT_EQ(b.red, 1.0f);
    EXPECT_FLOAT_EQ(b.blue, 0.2f);
    EXPECT_FLOAT_EQ(b.alpha, 0.25f);
    EXPECT_FLOAT_EQ(b.shine, 0.5f);
    EXPECT_EQ(b.blend, 3);
    EXPECT_EQ(b.fx, 17);
    EXPECT_EQ(mesh->auto_fade, 1);
    EXPECT_FLOAT_EQ(mesh->fade_far, 50);
    EXPECT_EQ(mesh->order, -2);
    EXPECT_FLOAT_EQ(mesh->cull_radius, -7);
    EXPECT_EQ(GetEntityType(mesh), 4);
    EXPECT_EQ(mesh->pick_mode, 2);
    EXPECT_EQ(mesh->obscurer, 0);
    EXPECT_FLOAT_EQ(mesh->radius_x, 1.5f);
    EXPECT_FLOAT_EQ(mesh->radius_y, 2.5f);
    EXPECT_FLOAT_EQ(mesh->box_d, 6);
    // Nothing has collided with a new cube yet, so the count is 0.
    EXPECT_EQ(CountCollisions(mesh), 0);
    EXPECT_EQ(HideEntity(mesh), 0);
    EXPECT_EQ(mesh->hide, 1);
    EXPECT_EQ(ShowEntity(mesh), 0);
    EXPECT_EQ(mesh->hide, 0);

    // Animate stores the mode and speed; the remaining animation queries are checked only against
    // the member versions.
    EXPECT_EQ(Animate(mesh, 2, 0.5f, 0, 0), 0);
    EXPECT_EQ(mesh->anim_mode, 2);
    EXPECT_FLOAT_EQ(mesh->anim_speed, 0.5f);
    EXPECT_EQ(AnimSeq(mesh), mesh->AnimSeq());
    EXPECT_EQ(AnimLength(mesh), mesh->AnimLength());
    EXPECT_EQ(Animating(mesh), mesh->Animating());
    EXPECT_EQ(SetAnimTime(mesh, 3, 0), 0);
    EXPECT_FLOAT_EQ(AnimTime(mesh), mesh->AnimTime());
}

TEST_F(EngineApi, TexturesAndBrushesReachOnlyMeshes) {
    auto brush = CreateBrush(255, 0, 0);
    auto tex = std::make_shared<TTexture>();
    // A pivot and a light take the paint and texture calls without failing, and any brush they
    // have must stay equal to the copy taken before the calls.
    for (auto ent : {std::shared_ptr<TEntity>(CreatePivot(nullptr)),
                     std::shared_ptr<TEntity>(CreateLight(2, nullptr))}) {
        // The copy is taken only when the entity has a brush; without one there is nothing to
        // compare.
        const auto before = ent->brush ? ent->brush->Copy() : nullptr;
        EXPECT_EQ(PaintEntity(ent, brush), 0);
        EXPECT_EQ(EntityTexture(ent, tex, 0, 0), 0);
        if (before) {
            EXPECT_EQ(TBrush::CompareBrushes(before.get(), ent->brush.get()), 1)
                << ent->EntityClass();
        }
    }
    // A mesh does take the brush: painting with the red brush leaves green at 0.
    auto mesh = std::shared_ptr<TEntity>(CreateMesh(nullptr));
    EXPECT_EQ(PaintEntity(mesh, brush), 0);
    EXPECT_FLOAT_EQ(mesh->brush->green, 0.0f);
    // The last argument selects the texture slot, so the texture lands in slot 2.
    EXPECT_EQ(EntityTexture(mesh, tex, 0, 2), 0);
    EXPECT_EQ(mesh->brush->tex[2], tex);

    // GetEntityBrush gives a copy: equal, but its own.
    auto copy = GetEntityBrush(mesh);
    ASSERT_TRUE(copy);
    // The copy is a distinct object, so changing its colour below leaves the mesh's brush green at
    // 0.
    EXPECT_NE(copy, mesh->brush);
    EXPECT_EQ(TBrush::CompareBrushes(copy.get(), mesh->brush.get()), 1);
    EXPECT_EQ(BrushColor(copy, 0, 255, 0), 0);
    EXPECT_FLOAT_EQ(mesh->brush->green, 0.0f);
    EXPECT_FLOAT_EQ(copy->green, 1.0f);
    // The copy keeps the texture slots of the brush it came from.
    EXPECT_EQ(GetBrushTexture(copy, 2), tex);

    EXPECT_EQ(BrushAlpha(brush, 0.5f), 0);
    EXPECT_EQ(BrushShininess(brush, 0.75f), 0);
    EXPECT_EQ(BrushBlend(brush, 2), 0);
    EXPECT_EQ(BrushFX(brush, 4), 0);
    EXPECT_EQ(BrushTexture(brush, tex, 0, 1), 0);
    EXPECT_FLOAT_EQ(brush->alpha, 0.5f);
    EXPECT_FLOAT_EQ(brush->shine, 0.75f);
    EXPECT_EQ(brush->blend, 2);
    EXPECT_EQ(brush->fx, 4);
    EXPECT_EQ(brush->tex[1], tex);

    // A missing file gives what the texture class gives for one: Null.
    EXPECT_EQ(LoadTexture("no_such_texture_file.png", 1), nullptr);
    EXPECT_EQ(LoadAnimTexture("no_such_texture_file.png", 1, 8, 8, 0, 2), nullptr);
    // For LoadBrush only agreement with the class's own result is checked, null or not.
    EXPECT_EQ(LoadBrush("no_such_texture_file.png", 1, 1, 1) != nullptr,
              TBrush::LoadBrush("no_such_texture_file.png", 1, 1, 1) != nullptr);

    // TextureFilter appends a filter carrying the given flags; ClearTextureFilters empties the
    // list again.
    EXPECT_EQ(TextureFilter("gloss", 64), 0);
    ASSERT_FALSE(TTextureFilter::texture_filters.empty());
    EXPECT_EQ(TTextureFilter::texture_filters.back()->flags, 64);
    EXPECT_EQ(ClearTextureFilters(), 0);
    EXPECT_TRUE(TTextureFilter::texture_filters.empty());

    EXPECT_EQ(TextureBlend(tex, 3), 0);
    EXPECT_EQ(TextureCoords(tex, 1), 0);
    // Scaling by 2 along u is stored as the reciprocal 0.5 in u_scale.
    EXPECT_EQ(ScaleTexture(tex, 2, 4), 0);
    // A v position of 0.25 is stored negated, as -0.25 in v_pos.
    EXPECT_EQ(PositionTexture(tex, 0.5f, 0.25f), 0);
    EXPECT_EQ(RotateTexture(tex, 30), 0);
    EXPECT_EQ(tex->blend, 3);
    EXPECT_EQ(tex->coords, 1);
    EXPECT_FLOAT_EQ(tex->u_scale, 0.5f);
    EXPECT_FLOAT_EQ(tex->v_pos, -0.25f);
    EXPECT_FLOAT_EQ(tex->angle, 30);
    EXPECT_EQ(TextureWidth(tex), tex->TextureWidth());
    EXPECT_EQ(TextureName(tex), tex->TextureName());
    EXPECT_EQ(FreeBrush(brush), 0);
}

TEST_F(EngineApi, CameraFunctionsForwardAndProjectedReadsTheLastProjection) {
    auto cam = CreateCamera(nullptr);
    EXPECT_EQ(CameraViewport(cam, 10, 20, 300, 200), 0);
    EXPECT_EQ(CameraClsColor(cam, 255, 0, 0), 0);
    // With its first argument 0 the colour clear flag becomes 0.
    EXPECT_EQ(CameraClsMode(cam, 0, 1), 0);
    EXPECT_EQ(CameraRange(cam, 2, 500), 0);
    EXPECT_EQ(CameraZoom(cam, 1.5f), 0);
    EXPECT_EQ(CameraProjMode(cam, 2), 0);
    EXPECT_EQ(CameraFogMode(cam, 1), 0);
    EXPECT_EQ(CameraFogColor(cam, 0, 255, 0), 0);
    EXPECT_EQ(CameraFogRange(cam, 3, 30), 0);
    // The viewport's width argument, 300, is stored as vwidth.
    EXPECT_EQ(cam->vwidth, 300);
    EXPECT_FLOAT_EQ(cam->cls_r, 1.0f);
    EXPECT_EQ(cam->cls_color, 0);
    EXPECT_FLOAT_EQ(cam->range_far, 500);
    EXPECT_FLOAT_EQ(cam->zoom, 1.5f);
    EXPECT_EQ(cam->proj_mode, 2);
    EXPECT_EQ(cam->fog_mode, 1);
    EXPECT_FLOAT_EQ(cam->fog_g, 1.0f);
    EXPECT_FLOAT_EQ(cam->fog_range_far, 30);

    // After the reset no projection has run, so all three projected values read 0.
    EXPECT_FLOAT_EQ(ProjectedX(), 0);
    EXPECT_FLOAT_EQ(ProjectedY(), 0);
    EXPECT_FLOAT_EQ(ProjectedZ(), 0);
    // Writing the camera class's statics directly shows that the flat readers return those statics
    // and nothing else.
    TCamera::projected_x = 1.5f;
    TCamera::projected_y = -2.5f;
    TCamera::projected_z = 0.75f;
    EXPECT_FLOAT_EQ(ProjectedX(), 1.5f);
    EXPECT_FLOAT_EQ(ProjectedY(), -2.5f);
    EXPECT_FLOAT_EQ(ProjectedZ(), 0.75f);

    // EntityInView: entity first, camera second, the camera's answer.
    const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Identity matrices give the camera a frustum without any window or render, so the view test
    // can run here.
    cam->ExtractFrustumFrom(ident, ident);
    auto mesh = CreateCube(nullptr);
    // Called before the view checks so that both sides test the cube with the same computed
    // bounds.
    mesh->GetBounds();
    // The cube is tried at three x positions; at each one the flat call must give the camera's own
    // answer.
    for (float x : {0.0f, 0.5f, 3.0f}) {
        mesh->PositionEntity(x, 0, 0);
        EXPECT_FLOAT_EQ(EntityInView(mesh, cam), cam->EntityInView(mesh.get())) << x;
    }

    // Copying and freeing a camera run the camera's own versions.
    auto copy = CopyEntity(cam, nullptr);
    // The copy must still be a camera, so CopyEntity kept the camera's own type.
    ASSERT_TRUE(std::dynamic_pointer_cast<TCamera>(copy));
    // The copy joins the world's camera list, and freeing it removes it again.
    EXPECT_EQ(TCamera::world_cameras.size(), 2u);
    EXPECT_EQ(FreeEntity(copy), 0);
    EXPECT_EQ(TCamera::world_cameras.size(), 1u);
}

TEST_F(EngineApi, LightsMeshesSurfacesAndSpritesForward) {
    auto light = CreateLight(3, nullptr);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->light_type, 3);
    // A range of 4 is stored as its reciprocal, 0.25.
    EXPECT_EQ(LightRange(light, 4), 0);
    EXPECT_EQ(LightColor(light, 255, 0, 0), 0);
    // The cone angles 20 and 60 are stored halved; the outer one becomes 30.
    EXPECT_EQ(LightConeAngles(light, 20, 60), 0);
    EXPECT_FLOAT_EQ(light->range, 0.25f);
    EXPECT_FLOAT_EQ(light->green, 0.0f);
    EXPECT_FLOAT_EQ(light->outer_ang, 30);

    auto mesh = CreateMesh(nullptr);
    auto brush = CreateBrush(255, 255, 255);
    auto surf = CreateSurface(mesh, brush);
    ASSERT_TRUE(surf);
    // AddVertex returns each new vertex's index, counting from 0.
    EXPECT_EQ(AddVertex(surf, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(AddVertex(surf, 2, 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(AddVertex(surf, 0, 4, 6, 0, 1, 0), 2);
    // Triangle indices as the surface itself numbers them.
    auto twin = TSurface::New();
    for (int i = 0; i < 3; ++i) twin->AddVertex(0, 0, 0);
    EXPECT_EQ(AddTriangle(surf, 0, 1, 2), twin->AddTriangle(0, 1, 2));
    EXPECT_EQ(AddTriangle(surf, 2, 1, 0), twin->AddTriangle(2, 1, 0));
    EXPECT_EQ(CountVertices(surf), 3);
    EXPECT_EQ(CountTriangles(surf), 2);
    EXPECT_EQ(TriangleVertex(surf, 1, 0), surf->TriangleVertex(1, 0));
    EXPECT_EQ(TriangleVertex(surf, 0, 2), surf->TriangleVertex(0, 2));
    // Each setter runs twice with the same values, flat then member, so the vertex ends with those
    // values either way.
    EXPECT_EQ(VertexCoords(surf, 1, 7, 8, 9), surf->VertexCoords(1, 7, 8, 9));
    EXPECT_EQ(VertexColor(surf, 1, 255, 128, 0, 0.5f), surf->VertexColor(1, 255, 128, 0, 0.5f));
    EXPECT_EQ(VertexNormal(surf, 1, 0, 1, 0), surf->VertexNormal(1, 0, 1, 0));
    EXPECT_EQ(VertexTexCoords(surf, 1, 0.25f, 0.5f, 0.75f, 1),
              surf->VertexTexCoords(1, 0.25f, 0.5f, 0.75f, 1));
    using VGet = float (*)(const std::shared_ptr<TSurface>&, int32_t);
    const struct {
        const char* what;
        VGet flat;
        float (TSurface::*method)(int32_t);
        float expected;
    } vgets[] = {{"VertexX", VertexX, &TSurface::VertexX, 7},
                 {"VertexY", VertexY, &TSurface::VertexY, 8},
                 {"VertexZ", VertexZ, &TSurface::VertexZ, 9},
                 {"VertexRed", VertexRed, &TSurface::VertexRed, 255},
                 {"VertexGreen", VertexGreen, &TSurface::VertexGreen, 128},
                 {"VertexBlue", VertexBlue, &TSurface::VertexBlue, 0},
                 {"VertexAlpha", VertexAlpha, &TSurface::VertexAlpha, 0.5f},
                 {"VertexNX", VertexNX, &TSurface::VertexNX, 0},
                 {"VertexNY", VertexNY, &TSurface::VertexNY, 1},
                 {"VertexNZ", VertexNZ, &TSurface::VertexNZ, 0}};
    for (const auto& g : vgets) {
        // Each flat getter must agree with its member getter on vertex 1.
        EXPECT_FLOAT_EQ(g.flat(surf, 1), (surf.get()->*g.method)(1)) << g.what;
        // The expected values are the ones written above: position (7, 8, 9), colour 255, 128, 0
        // with alpha 0.5, and normal (0, 1, 0).
        EXPECT_FLOAT_EQ(g.flat(surf, 1), g.expected) << g.what;
    }
    // VertexTexCoords wrote set 1, so set 1 reads u 0.25 and v 0.5.
    EXPECT_FLOAT_EQ(VertexU(surf, 1, 1), 0.25f);
    EXPECT_FLOAT_EQ(VertexV(surf, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(VertexW(surf, 1, 1), surf->VertexW(1, 1));
    // Set 0 keeps the u of 1 given when vertex 1 was added by AddVertex(surf, 2, 0, 0, 1, 0, 0).
    EXPECT_FLOAT_EQ(VertexU(surf, 1, 0), 1);

    EXPECT_EQ(CountSurfaces(mesh), 1);
    EXPECT_EQ(GetSurface(mesh, 1), surf);
    EXPECT_EQ(FindSurface(mesh, brush), surf);
    EXPECT_EQ(UpdateNormals(mesh), 0);
    // The y values are 0, 8 and 4, a span of 8; scaling by 2 makes the height 16.
    EXPECT_EQ(ScaleMesh(mesh, 2, 2, 2), nullptr);
    EXPECT_FLOAT_EQ(MeshHeight(mesh), 16);
    EXPECT_EQ(PositionMesh(mesh, 0, 1, 0), nullptr);
    EXPECT_EQ(RotateMesh(mesh, 0, 0, 0), nullptr);
    EXPECT_FLOAT_EQ(MeshWidth(mesh), mesh->MeshWidth());
    EXPECT_FLOAT_EQ(MeshDepth(mesh), mesh->MeshDepth());
    // Fitting into a 1 by 1 by 1 box brings the height to 1.
    EXPECT_EQ(FitMesh(mesh, 0, 0, 0, 1, 1, 1, 0), nullptr);
    EXPECT_FLOAT_EQ(MeshHeight(mesh), 1);
    auto cube = CreateCube(nullptr);
    const int32_t vertices = mesh->CountVertices();
    // The first argument is the source: the cube's vertices are added to mesh, which grows by the
    // cube's vertex count.
    EXPECT_EQ(AddMesh(cube, mesh), nullptr);
    EXPECT_EQ(mesh->CountVertices(), vertices + cube->CountVertices());
    EXPECT_EQ(FlipMesh(cube), nullptr);
    EXPECT_EQ(PaintMesh(cube, brush), nullptr);
    // With these flags the triangles are cleared and the vertices kept, so 0 triangles and at
    // least the 3 vertices remain.
    EXPECT_EQ(ClearSurface(surf, 0, 1), 0);
    EXPECT_EQ(CountTriangles(surf), 0);
    EXPECT_EQ(CountVertices(surf), surf->CountVertices());
    EXPECT_GE(CountVertices(surf), 3);
    EXPECT_EQ(PaintSurface(surf, brush), surf->PaintSurface(brush));

    // The copy of the cube keeps its single surface.
    auto copy = CopyMesh(cube, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(CountSurfaces(copy), 1);
    EXPECT_EQ(CreateSphere(6, nullptr)->EntityClass(), "Mesh");
    EXPECT_TRUE(CreateCylinder(6, 1, nullptr));
    EXPECT_TRUE(CreateCone(6, 0, nullptr));
    // Missing models: the flat loaders must give what the mesh class gives, null or not, and the
    // same class when an entity comes back.
    EXPECT_EQ(LoadMesh("no_such_model.b3d", nullptr) == nullptr,
              TMesh::LoadMesh("no_such_model.b3d", nullptr) == nullptr);
    auto loaded = LoadAnimMesh("no_such_model.b3d", nullptr);
    auto direct = TMesh::LoadAnimMesh("no_such_model.b3d", nullptr);
    ASSERT_EQ(loaded == nullptr, direct == nullptr);
    if (loaded) {
        EXPECT_EQ(loaded->EntityClass(), direct->EntityClass());
    }

    auto sprite = CreateSprite(nullptr);
    ASSERT_TRUE(sprite);
    // The sprite setters return 0 and store what they are given, checked on some of the fields
    // below.
    EXPECT_EQ(RotateSprite(sprite, 45), 0);
    EXPECT_EQ(ScaleSprite(sprite, 2, 3), 0);
    EXPECT_EQ(HandleSprite(sprite, 0.5f, 0.25f), 0);
    EXPECT_EQ(SpriteViewMode(sprite, 2), 0);
    EXPECT_FLOAT_EQ(sprite->angle, 45);
    EXPECT_FLOAT_EQ(sprite->scale_y, 3);
    EXPECT_FLOAT_EQ(sprite->handle_x, 0.5f);
    EXPECT_EQ(sprite->view_mode, 2);
}

TEST_F(EngineApi, WorldFunctionsAndStubs) {
    // Ambient components 0 to 255 are stored as fractions, so 255 gives 1.0.
    EXPECT_EQ(AmbientLight(255, 255, 255), 0);
    EXPECT_FLOAT_EQ(TGlobal::ambient_g, 1.0f);
    // A sample count above 0 is stored as given, and 0 turns anti-aliasing off.
    EXPECT_EQ(AntiAlias(4), 0);
    EXPECT_EQ(TGlobal::aa_samples, 4);
    EXPECT_EQ(AntiAlias(0), 0);
    EXPECT_EQ(TGlobal::aa_enabled, 0);

    // A rule for a pair of types already present replaces it instead of adding one: after the
    // three calls for types 1 and 2 there is a single rule, holding the last method 1, and the
    // rule for 2 and 1 is separate, so two remain.
    EXPECT_EQ(Collisions(1, 2, 2, 2), 0);
    EXPECT_EQ(Collisions(1, 2, 2, 2), 0);
    EXPECT_EQ(Collisions(1, 2, 1, 1), 0);
    EXPECT_EQ(Collisions(2, 1, 2, 2), 0);
    ASSERT_EQ(TCollisionPair::collision_pairs.size(), 2u);
    EXPECT_EQ(TCollisionPair::collision_pairs.front()->col_method, 1);
    EXPECT_EQ(ClearCollisions(), 0);
    // UpdateWorld with no collision rules returns 0.
    EXPECT_EQ(UpdateWorld(1), 0);

    auto mesh = CreateCube(nullptr);
    // ClearWorld with its first flag set empties the world's entity list.
    EXPECT_EQ(ClearWorld(1, 0, 0), 0);
    EXPECT_TRUE(TEntity::world_entities.empty());

    using Stub = int32_t (*)();
    // Every stub returns 0 and changes none of the state checked after it.
    for (Stub stub : {EngineStub1, EngineStub2, EngineStub3, EngineStub4, EngineStub5, EngineStub6,
                      EngineStub7})
        EXPECT_EQ(stub(), 0);
    EXPECT_TRUE(TEntity::world_entities.empty());
    EXPECT_EQ(TGlobal::aa_enabled, 0);
}

TEST_F(EngineApi, PickingFunctionsForwardAndReadTheLastPick) {
    auto cube = CreateCube(nullptr);
    EntityPickMode(cube, 2, 1);
    PositionEntity(cube, 0, 0, 10, 0);
    auto eye = CreatePivot(nullptr);

    // A line through the cube hits it; a line beside it hits nothing.
    EXPECT_EQ(LinePick(0, 0, 0, 0, 0, 20, 0), cube);
    // The flat readers return the statics that the pick class set.
    EXPECT_EQ(PickedEntity(), TPick::picked_entity);
    EXPECT_EQ(PickedSurface(), TPick::picked_surface);
    EXPECT_EQ(PickedTriangle(), TPick::picked_triangle);
    using Read = float (*)();
    const struct {
        Read flat;
        const float* global;
    } reads[] = {{PickedX, &TPick::picked_x},      {PickedY, &TPick::picked_y},
                 {PickedZ, &TPick::picked_z},      {PickedNX, &TPick::picked_nx},
                 {PickedNY, &TPick::picked_ny},    {PickedNZ, &TPick::picked_nz},
                 {PickedTime, &TPick::picked_time}};
    for (const auto& r : reads) EXPECT_FLOAT_EQ(r.flat(), *r.global);
    EXPECT_FLOAT_EQ(PickedZ(), 9);
    // The same pick started 5 units off to the side passes beside the cube and finds nothing.
    EXPECT_EQ(LinePick(5, 5, 0, 0, 0, 20, 0), nullptr);

    // EntityPick and EntityVisible are only compared with the pick class's own answers.
    EXPECT_EQ(EntityPick(eye, 20), TPick::EntityPick(eye.get(), 20));
    EXPECT_EQ(EntityVisible(eye, cube), TPick::EntityVisible(eye.get(), cube.get()));
}

}  // namespace
