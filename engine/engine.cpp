// The engine's flat public interface: each function forwards to its engine operation.

#include "engine/engine.h"

#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/matrix.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "engine/quenda2d.h"
#include "engine/sprite.h"
#include "engine/surface.h"
#include "engine/texture.h"

// ---- World, window and 2D text ------------------------------------------------------------------

int32_t Graphics3D(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5) {
    // The six integers reach TGlobal::Graphics3D unchanged and in the same order. The wrapper then
    // returns 0 whatever that call did, so a caller cannot learn from this return whether setup
    // worked.
    TGlobal::Graphics3D(a0, a1, a2, a3, a4, a5);
    return 0;
}

int32_t AntiAlias(int32_t a0) {
    // The int32_t wrappers here that end in return 0 discard any result of the engine call, so
    // their 0 carries no information.
    TGlobal::AntiAlias(a0);
    return 0;
}

int32_t Wireframe(int32_t a0) {
    TGlobal::Wireframe(a0);
    return 0;
}

// The three floats go through as given; this wrapper does no clamping or range check.
int32_t AmbientLight(float a0, float a1, float a2) {
    TGlobal::AmbientLight(a0, a1, a2);
    return 0;
}

int32_t UpdateWorld(float a0) {
    // The float a0 reaches TGlobal::UpdateWorld as passed, so a zero or negative value is for the
    // engine to handle.
    TGlobal::UpdateWorld(a0);
    return 0;
}

int32_t RenderWorld() {
    // This takes no arguments and draws whatever state the world has at this moment.
    TGlobal::RenderWorld();
    return 0;
}

int32_t ClearWorld(int32_t a0, int32_t a1, int32_t a2) {
    // The three integers are forwarded in order; their meaning is settled by TGlobal::ClearWorld.
    TGlobal::ClearWorld(a0, a1, a2);
    return 0;
}

int32_t ClearCollisions() {
    // This has no arguments and always returns 0.
    TGlobal::ClearCollisions();
    return 0;
}

int32_t Collisions(int32_t a0, int32_t a1, int32_t a2, int32_t a3) {
    // The four integers go to TGlobal::Collisions in the same order they arrive.
    TGlobal::Collisions(a0, a1, a2, a3);
    return 0;
}

int32_t Text(int32_t a0, int32_t a1, const std::string& a2) {
    // Position comes first and the string last, the same order TQuenda2D::Text takes them. The
    // string is passed on by const reference.
    TQuenda2D::Text(a0, a1, a2);
    return 0;
}

int32_t BeginPictrel() {
    // BeginPictrel and EndPictrel carry no arguments, so whatever state they change is kept inside
    // TQuenda2D.
    TQuenda2D::BeginPictrel();
    return 0;
}

int32_t EndPictrel() {
    TQuenda2D::EndPictrel();
    return 0;
}

// ---- Entities: creation, hierarchy, transforms, appearance and queries --------------------------

std::shared_ptr<TEntity> CopyEntity(const std::shared_ptr<TEntity>& a0,
                                    const std::shared_ptr<TEntity>& a1) {
    // a0 is dereferenced, so it must not be Null. a1 goes through get(), so a Null second argument
    // reaches the engine as nullptr, and the caller's shared_ptr keeps its ownership. The returned
    // shared_ptr is the engine's own result, passed back unchanged.
    return a0->CopyEntity(a1.get());
}

int32_t FreeEntity(const std::shared_ptr<TEntity>& a0) {
    // a0 is a const reference that keeps its count through the call. The TEntity object therefore
    // lives on until the caller's last shared_ptr to it is dropped, even after FreeEntity has run.
    a0->FreeEntity();
    return 0;
}

int32_t PositionEntity(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3,
                       int32_t a4) {
    // The fifth argument is an int32_t passed beside the three coordinates; its meaning is settled
    // by TEntity::PositionEntity.
    a0->PositionEntity(a1, a2, a3, a4);
    return 0;
}

int32_t MoveEntity(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3) {
    // Unlike PositionEntity and TranslateEntity, MoveEntity takes no trailing integer.
    a0->MoveEntity(a1, a2, a3);
    return 0;
}

int32_t TranslateEntity(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3,
                        int32_t a4) {
    a0->TranslateEntity(a1, a2, a3, a4);
    return 0;
}

int32_t ScaleEntity(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3, int32_t a4) {
    a0->ScaleEntity(a1, a2, a3, a4);
    return 0;
}

int32_t RotateEntity(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3, int32_t a4) {
    a0->RotateEntity(a1, a2, a3, a4);
    return 0;
}

int32_t TurnEntity(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3, int32_t a4) {
    a0->TurnEntity(a1, a2, a3, a4);
    return 0;
}

int32_t PointEntity(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TEntity>& a1,
                    float a2) {
    // The target goes through get(). A Null target therefore reaches TEntity::PointEntity as
    // nullptr, and only a0 must be non-Null.
    a0->PointEntity(a1.get(), a2);
    return 0;
}

int32_t EntityColor(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3) {
    a0->EntityColor(a1, a2, a3);
    return 0;
}

int32_t EntityAlpha(const std::shared_ptr<TEntity>& a0, float a1) {
    a0->EntityAlpha(a1);
    return 0;
}

int32_t EntityShininess(const std::shared_ptr<TEntity>& a0, float a1) {
    a0->EntityShininess(a1);
    return 0;
}

int32_t EntityTexture(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TTexture>& a1,
                      int32_t a2, int32_t a3) {
    // Only entities whose dynamic type is TMesh, or derives from it, receive the texture. Cameras,
    // lights, pivots and other non-meshes are skipped without notice. A Null a0 gives nullptr from
    // get(), and dynamic_cast of nullptr yields nullptr, so a Null a0 is also a quiet no-op.
    // Either way the result is 0.
    if (auto* mesh = dynamic_cast<TMesh*>(a0.get())) mesh->EntityTexture(a1, a2, a3);
    return 0;
}

int32_t EntityBlend(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    // Unlike EntityTexture and PaintEntity, this goes to TEntity without a cast, so every entity
    // kind accepts it and a0 must not be Null.
    a0->EntityBlend(a1);
    return 0;
}

int32_t EntityFX(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    a0->EntityFX(a1);
    return 0;
}

int32_t EntityAutoFade(const std::shared_ptr<TEntity>& a0, float a1, float a2) {
    a0->EntityAutoFade(a1, a2);
    return 0;
}

int32_t PaintEntity(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TBrush>& a1) {
    // As with EntityTexture, the brush is applied only when a0 is a TMesh. Any other entity, or a
    // Null one, returns 0 without effect.
    if (auto* mesh = dynamic_cast<TMesh*>(a0.get())) mesh->PaintEntity(a1);
    return 0;
}

int32_t EntityOrder(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    a0->EntityOrder(a1);
    return 0;
}

int32_t ShowEntity(const std::shared_ptr<TEntity>& a0) {
    a0->ShowEntity();
    return 0;
}

int32_t HideEntity(const std::shared_ptr<TEntity>& a0) {
    a0->HideEntity();
    return 0;
}

int32_t NameEntity(const std::shared_ptr<TEntity>& a0, const std::string& a1) {
    // The name is handed on by const reference.
    a0->NameEntity(a1);
    return 0;
}

int32_t EntityParent(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TEntity>& a1,
                     int32_t a2) {
    // A Null new parent reaches the engine as nullptr. The trailing int32_t is forwarded
    // untouched.
    a0->EntityParent(a1.get(), a2);
    return 0;
}

std::shared_ptr<TEntity> GetParent(const std::shared_ptr<TEntity>& a0) {
    // GetParent hands back a raw pointer, which must be turned back into shared ownership before
    // it can be returned.
    TEntity* parent = a0->GetParent();
    // shared_from_this needs the parent to be owned by some shared_ptr at this moment; otherwise
    // C++17 throws std::bad_weak_ptr. An entity with no parent yields Null.
    return parent ? parent->shared_from_this() : nullptr;
}

float EntityX(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    // The int32_t flag is passed through unchanged, as in the other EntityX, EntityY, EntityZ,
    // angle and scale readers.
    return a0->EntityX(a1);
}

float EntityY(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityY(a1);
}

float EntityYaw(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityYaw(a1);
}

float EntityPitch(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityPitch(a1);
}

float EntityRoll(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityRoll(a1);
}

float EntityZ(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityZ(a1);
}

std::string EntityClass(const std::shared_ptr<TEntity>& a0) {
    // The class name comes back as a new std::string by value.
    return a0->EntityClass();
}

std::string EntityName(const std::shared_ptr<TEntity>& a0) {
    return a0->EntityName();
}

int32_t CountChildren(const std::shared_ptr<TEntity>& a0) {
    // The count comes from the engine; for a valid index to pass to GetChild, see that function.
    return a0->CountChildren();
}

std::shared_ptr<TEntity> GetChild(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    // a1 is handed on without a check here, so its range is decided by TEntity::GetChild.
    return a0->GetChild(a1);
}

std::shared_ptr<TEntity> FindChild(const std::shared_ptr<TEntity>& a0, const std::string& a1) {
    // The search name is passed by const reference. The result is whatever TEntity::FindChild
    // returns, Null included.
    return a0->FindChild(a1);
}

int32_t MeshCullRadius(const std::shared_ptr<TEntity>& a0, float a1) {
    // MeshCullRadius is called on TEntity, not on TMesh. No cast is made, so non-mesh entities
    // reach it too.
    a0->MeshCullRadius(a1);
    return 0;
}

float EntityScaleX(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityScaleX(a1);
}

float EntityScaleY(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityScaleY(a1);
}

float EntityScaleZ(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->EntityScaleZ(a1);
}

// ---- Entity animation ---------------------------------------------------------------------------

int32_t Animate(const std::shared_ptr<TEntity>& a0, int32_t a1, float a2, int32_t a3, int32_t a4) {
    // Four values follow the entity, two int32_t around a float and another int32_t, all forwarded
    // as given.
    a0->Animate(a1, a2, a3, a4);
    return 0;
}

int32_t ExtractAnimSeq(const std::shared_ptr<TEntity>& a0, int32_t a1, int32_t a2, int32_t a3) {
    // Unlike Animate, this returns the engine's own int32_t result.
    return a0->ExtractAnimSeq(a1, a2, a3);
}

int32_t SetAnimTime(const std::shared_ptr<TEntity>& a0, float a1, int32_t a2) {
    a0->SetAnimTime(a1, a2);
    return 0;
}

int32_t AnimSeq(const std::shared_ptr<TEntity>& a0) {
    return a0->AnimSeq();
}

int32_t AnimLength(const std::shared_ptr<TEntity>& a0) {
    return a0->AnimLength();
}

float AnimTime(const std::shared_ptr<TEntity>& a0) {
    return a0->AnimTime();
}

int32_t Animating(const std::shared_ptr<TEntity>& a0) {
    // The value comes straight from TEntity::Animating as an int32_t.
    return a0->Animating();
}

// ---- Collisions and picking ---------------------------------------------------------------------

int32_t EntityType(const std::shared_ptr<TEntity>& a0, int32_t a1, int32_t a2) {
    // The two int32_t values go to TEntity::EntityType in order.
    a0->EntityType(a1, a2);
    return 0;
}

int32_t EntityPickMode(const std::shared_ptr<TEntity>& a0, int32_t a1, int32_t a2) {
    a0->EntityPickMode(a1, a2);
    return 0;
}

int32_t EntityRadius(const std::shared_ptr<TEntity>& a0, float a1, float a2) {
    // The two radius values are forwarded as floats.
    a0->EntityRadius(a1, a2);
    return 0;
}

int32_t EntityBox(const std::shared_ptr<TEntity>& a0, float a1, float a2, float a3, float a4,
                  float a5, float a6) {
    // The six floats go through in the order given to TEntity::EntityBox.
    a0->EntityBox(a1, a2, a3, a4, a5, a6);
    return 0;
}

int32_t GetEntityType(const std::shared_ptr<TEntity>& a0) {
    return a0->GetEntityType();
}

int32_t ResetEntity(const std::shared_ptr<TEntity>& a0) {
    a0->ResetEntity();
    return 0;
}

std::shared_ptr<TEntity> EntityCollided(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    // a1 is forwarded as the index into the entity's collision records.
    return a0->EntityCollided(a1);
}

int32_t CountCollisions(const std::shared_ptr<TEntity>& a0) {
    // This count is the bound callers use for the a1 of CollisionX through CollisionTriangle.
    // Those functions pass a1 on without checking it here.
    return a0->CountCollisions();
}

float CollisionX(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionX(a1);
}

float CollisionY(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionY(a1);
}

float CollisionZ(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionZ(a1);
}

float CollisionNX(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionNX(a1);
}

float CollisionNY(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionNY(a1);
}

float CollisionNZ(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionNZ(a1);
}

float CollisionTime(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    // The time of a collision is returned as a float, like the positions and normals above.
    return a0->CollisionTime(a1);
}

std::shared_ptr<TEntity> CollisionEntity(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionEntity(a1);
}

std::shared_ptr<TSurface> CollisionSurface(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    // The surface is returned as the engine's shared_ptr, or Null if the engine gives none.
    return a0->CollisionSurface(a1);
}

int32_t CollisionTriangle(const std::shared_ptr<TEntity>& a0, int32_t a1) {
    return a0->CollisionTriangle(a1);
}

std::shared_ptr<TEntity> CameraPick(const std::shared_ptr<TCamera>& a0, float a1, float a2) {
    // The pick functions return the entity hit at once. PickedX to PickedTriangle take no
    // arguments, so they can only report what TPick kept from the latest pick call made through
    // any of the three.
    return TPick::CameraPick(a0.get(), a1, a2);
}

std::shared_ptr<TEntity> EntityPick(const std::shared_ptr<TEntity>& a0, float a1) {
    // The entity goes to TPick as a raw pointer; ownership stays with the caller.
    return TPick::EntityPick(a0.get(), a1);
}

std::shared_ptr<TEntity> LinePick(float a0, float a1, float a2, float a3, float a4, float a5,
                                  float a6) {
    // Seven floats, the first six and then one more, go through unchanged.
    return TPick::LinePick(a0, a1, a2, a3, a4, a5, a6);
}

int32_t EntityVisible(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TEntity>& a1) {
    // Both entities go through get(), so TPick decides what a Null one means.
    return TPick::EntityVisible(a0.get(), a1.get());
}

float PickedX() {
    // This reads stored pick state, so it must follow CameraPick, EntityPick or LinePick to mean
    // anything.
    return TPick::PickedX();
}

float PickedY() {
    return TPick::PickedY();
}

float PickedZ() {
    return TPick::PickedZ();
}

float PickedNX() {
    return TPick::PickedNX();
}

float PickedNY() {
    return TPick::PickedNY();
}

float PickedNZ() {
    return TPick::PickedNZ();
}

float PickedTime() {
    return TPick::PickedTime();
}

std::shared_ptr<TEntity> PickedEntity() {
    // The entity from the latest pick, as TPick keeps it.
    return TPick::PickedEntity();
}

std::shared_ptr<TSurface> PickedSurface() {
    return TPick::PickedSurface();
}

int32_t PickedTriangle() {
    // The index comes from TPick's stored pick, not from any argument.
    return TPick::PickedTriangle();
}

// ---- Coordinate transforms and measures ---------------------------------------------------------

int32_t TFormPoint(float a0, float a1, float a2, const std::shared_ptr<TEntity>& a3,
                   const std::shared_ptr<TEntity>& a4) {
    // The transformed point is not returned: the wrapper gives 0, and the result is read afterward
    // with TFormedX, TFormedY and TFormedZ. Null source or target entities reach the engine as
    // nullptr.
    TEntity::TFormPoint(a0, a1, a2, a3.get(), a4.get());
    return 0;
}

int32_t TFormVector(float a0, float a1, float a2, const std::shared_ptr<TEntity>& a3,
                    const std::shared_ptr<TEntity>& a4) {
    // TFormVector and TFormNormal share the TFormed readers with TFormPoint, so each call replaces
    // what an earlier one left there.
    TEntity::TFormVector(a0, a1, a2, a3.get(), a4.get());
    return 0;
}

int32_t TFormNormal(float a0, float a1, float a2, const std::shared_ptr<TEntity>& a3,
                    const std::shared_ptr<TEntity>& a4) {
    TEntity::TFormNormal(a0, a1, a2, a3.get(), a4.get());
    return 0;
}

float TFormedX() {
    // These take no arguments, so they return whichever of TFormPoint, TFormVector or TFormNormal
    // ran last.
    return TEntity::TFormedX();
}

float TFormedY() {
    return TEntity::TFormedY();
}

float TFormedZ() {
    return TEntity::TFormedZ();
}

float GetMatElement(const std::shared_ptr<TEntity>& a0, int32_t a1, int32_t a2) {
    // The two int32_t indexes go through unchecked by this wrapper.
    return a0->GetMatElement(a1, a2);
}

float EntityDistance(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TEntity>& a1) {
    // The second entity goes through get(), while a0 must not be Null.
    return a0->EntityDistance(a1.get());
}

float DeltaYaw(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TEntity>& a1) {
    return a0->DeltaYaw(a1.get());
}

float DeltaPitch(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TEntity>& a1) {
    return a0->DeltaPitch(a1.get());
}

float VectorYaw(float a0, float a1, float a2) {
    // This is a static TVector call that needs no entity, only the three components.
    return TVector::VectorYaw(a0, a1, a2);
}

float VectorPitch(float a0, float a1, float a2) {
    return TVector::VectorPitch(a0, a1, a2);
}

// ---- Cameras ------------------------------------------------------------------------------------

std::shared_ptr<TCamera> CreateCamera(const std::shared_ptr<TEntity>& a0) {
    // The parent may be Null; it then reaches TCamera::CreateCamera as nullptr.
    return TCamera::CreateCamera(a0.get());
}

int32_t CameraViewport(const std::shared_ptr<TCamera>& a0, int32_t a1, int32_t a2, int32_t a3,
                       int32_t a4) {
    // The four integers are forwarded in order to the camera.
    a0->CameraViewport(a1, a2, a3, a4);
    return 0;
}

int32_t CameraClsColor(const std::shared_ptr<TCamera>& a0, float a1, float a2, float a3) {
    a0->CameraClsColor(a1, a2, a3);
    return 0;
}

int32_t CameraClsMode(const std::shared_ptr<TCamera>& a0, int32_t a1, int32_t a2) {
    a0->CameraClsMode(a1, a2);
    return 0;
}

int32_t CameraRange(const std::shared_ptr<TCamera>& a0, float a1, float a2) {
    // The two range values go through as floats without ordering checks here.
    a0->CameraRange(a1, a2);
    return 0;
}

int32_t CameraZoom(const std::shared_ptr<TCamera>& a0, float a1) {
    a0->CameraZoom(a1);
    return 0;
}

int32_t CameraProjMode(const std::shared_ptr<TCamera>& a0, int32_t a1) {
    a0->CameraProjMode(a1);
    return 0;
}

int32_t CameraFogMode(const std::shared_ptr<TCamera>& a0, int32_t a1) {
    a0->CameraFogMode(a1);
    return 0;
}

int32_t CameraFogColor(const std::shared_ptr<TCamera>& a0, float a1, float a2, float a3) {
    a0->CameraFogColor(a1, a2, a3);
    return 0;
}

int32_t CameraFogRange(const std::shared_ptr<TCamera>& a0, float a1, float a2) {
    a0->CameraFogRange(a1, a2);
    return 0;
}

int32_t CameraProject(const std::shared_ptr<TCamera>& a0, float a1, float a2, float a3) {
    // The projection is not returned. It is left in the statics TCamera::projected_x, projected_y
    // and projected_z, which ProjectedX, ProjectedY and ProjectedZ read. These are class statics
    // shared by all cameras, so a later CameraProject on any camera overwrites them.
    a0->CameraProject(a1, a2, a3);
    return 0;
}

float ProjectedX() {
    // This reads the static field directly, with no camera argument, so it reports the latest
    // CameraProject on any camera.
    return TCamera::projected_x;
}

float ProjectedY() {
    return TCamera::projected_y;
}

float ProjectedZ() {
    return TCamera::projected_z;
}

float EntityInView(const std::shared_ptr<TEntity>& a0, const std::shared_ptr<TCamera>& a1) {
    // The arguments come as entity first and camera second, but the call is made on the camera
    // with the entity as its argument, so a1 is the one that must not be Null. The result is a
    // float.
    return a1->EntityInView(a0.get());
}

// ---- Lights and pivots --------------------------------------------------------------------------

std::shared_ptr<TLight> CreateLight(int32_t a0, const std::shared_ptr<TEntity>& a1) {
    // The int32_t comes first and the parent second; a Null parent passes as nullptr.
    return TLight::CreateLight(a0, a1.get());
}

int32_t LightRange(const std::shared_ptr<TLight>& a0, float a1) {
    a0->LightRange(a1);
    return 0;
}

int32_t LightColor(const std::shared_ptr<TLight>& a0, float a1, float a2, float a3) {
    a0->LightColor(a1, a2, a3);
    return 0;
}

int32_t LightConeAngles(const std::shared_ptr<TLight>& a0, float a1, float a2) {
    a0->LightConeAngles(a1, a2);
    return 0;
}

std::shared_ptr<TPivot> CreatePivot(const std::shared_ptr<TEntity>& a0) {
    // The result is typed as TPivot, not TEntity.
    return TPivot::CreatePivot(a0.get());
}

// ---- Meshes -------------------------------------------------------------------------------------

std::shared_ptr<TMesh> CreateMesh(const std::shared_ptr<TEntity>& a0) {
    // As in the other create functions here, the parent goes through get(), so Null is allowed at
    // this layer.
    return TMesh::CreateMesh(a0.get());
}

std::shared_ptr<TMesh> CreateCube(const std::shared_ptr<TEntity>& a0) {
    return TMesh::CreateCube(a0.get());
}

std::shared_ptr<TMesh> CreateSphere(int32_t a0, const std::shared_ptr<TEntity>& a1) {
    // The int32_t precedes the parent, and both go through unchanged.
    return TMesh::CreateSphere(a0, a1.get());
}

std::shared_ptr<TMesh> CreateCylinder(int32_t a0, int32_t a1, const std::shared_ptr<TEntity>& a2) {
    return TMesh::CreateCylinder(a0, a1, a2.get());
}

std::shared_ptr<TMesh> CreateCone(int32_t a0, int32_t a1, const std::shared_ptr<TEntity>& a2) {
    return TMesh::CreateCone(a0, a1, a2.get());
}

std::shared_ptr<TMesh> LoadMesh(const std::string& a0, const std::shared_ptr<TEntity>& a1) {
    // Unlike LoadAnimMesh, the result is already a TMesh and needs no cast.
    return TMesh::LoadMesh(a0, a1.get());
}

// dynamic_pointer_cast shares ownership with the loader's result when it is a TMesh. It yields
// Null when that result is Null or of another type.
std::shared_ptr<TMesh> LoadAnimMesh(const std::string& a0, const std::shared_ptr<TEntity>& a1) {
    // The model loader gives a mesh or Null, and a missing file gives a cube.
    return std::dynamic_pointer_cast<TMesh>(TMesh::LoadAnimMesh(a0, a1.get()));
}

std::shared_ptr<TMesh> CopyMesh(const std::shared_ptr<TMesh>& a0,
                                const std::shared_ptr<TEntity>& a1) {
    // The copy's parent a1 may be Null; the source a0 must not be.
    return a0->CopyMesh(a1.get());
}

// This group of mesh operations returns std::nullptr_t, so callers get a null value rather than 0.
std::nullptr_t AddMesh(const std::shared_ptr<TMesh>& a0, const std::shared_ptr<TMesh>& a1) {
    a0->AddMesh(a1.get());
    return nullptr;
}

std::nullptr_t FlipMesh(const std::shared_ptr<TMesh>& a0) {
    a0->FlipMesh();
    return nullptr;
}

std::nullptr_t PaintMesh(const std::shared_ptr<TMesh>& a0, const std::shared_ptr<TBrush>& a1) {
    a0->PaintMesh(a1);
    return nullptr;
}

std::nullptr_t FitMesh(const std::shared_ptr<TMesh>& a0, float a1, float a2, float a3, float a4,
                       float a5, float a6, int32_t a7) {
    // Eight values go through: six floats and a trailing int32_t.
    a0->FitMesh(a1, a2, a3, a4, a5, a6, a7);
    return nullptr;
}

std::nullptr_t ScaleMesh(const std::shared_ptr<TMesh>& a0, float a1, float a2, float a3) {
    a0->ScaleMesh(a1, a2, a3);
    return nullptr;
}

std::nullptr_t RotateMesh(const std::shared_ptr<TMesh>& a0, float a1, float a2, float a3) {
    a0->RotateMesh(a1, a2, a3);
    return nullptr;
}

std::nullptr_t PositionMesh(const std::shared_ptr<TMesh>& a0, float a1, float a2, float a3) {
    a0->PositionMesh(a1, a2, a3);
    return nullptr;
}

// Unlike its neighbours, this mesh operation reports 0 as an int32_t rather than nullptr.
int32_t UpdateNormals(const std::shared_ptr<TMesh>& a0) {
    a0->UpdateNormals();
    return 0;
}

std::shared_ptr<TSurface> CreateSurface(const std::shared_ptr<TMesh>& a0,
                                        const std::shared_ptr<TBrush>& a1) {
    // The brush goes through as the shared_ptr itself, not through get() as parents do. The new
    // surface comes back as the engine's shared_ptr.
    return a0->CreateSurface(a1);
}

float MeshWidth(const std::shared_ptr<TMesh>& a0) {
    return a0->MeshWidth();
}

float MeshHeight(const std::shared_ptr<TMesh>& a0) {
    return a0->MeshHeight();
}

float MeshDepth(const std::shared_ptr<TMesh>& a0) {
    return a0->MeshDepth();
}

int32_t CountSurfaces(const std::shared_ptr<TMesh>& a0) {
    // For the index accepted by GetSurface, see TMesh::GetSurface; nothing here converts between
    // them.
    return a0->CountSurfaces();
}

std::shared_ptr<TSurface> GetSurface(const std::shared_ptr<TMesh>& a0, int32_t a1) {
    // a1 is forwarded unchecked to TMesh::GetSurface.
    return a0->GetSurface(a1);
}

std::shared_ptr<TSurface> FindSurface(const std::shared_ptr<TMesh>& a0,
                                      const std::shared_ptr<TBrush>& a1) {
    return a0->FindSurface(a1);
}

// ---- Surfaces -----------------------------------------------------------------------------------

int32_t AddVertex(const std::shared_ptr<TSurface>& a0, float a1, float a2, float a3, float a4,
                  float a5, float a6) {
    // The engine's int32_t result is returned, unlike the set-and-return-0 wrappers.
    return a0->AddVertex(a1, a2, a3, a4, a5, a6);
}

int32_t AddTriangle(const std::shared_ptr<TSurface>& a0, int32_t a1, int32_t a2, int32_t a3) {
    // The three int32_t vertex indexes go through unchecked here.
    return a0->AddTriangle(a1, a2, a3);
}

int32_t ClearSurface(const std::shared_ptr<TSurface>& a0, int32_t a1, int32_t a2) {
    // The two int32_t arguments to ClearSurface are forwarded in order.
    a0->ClearSurface(a1, a2);
    return 0;
}

int32_t CountVertices(const std::shared_ptr<TSurface>& a0) {
    return a0->CountVertices();
}

int32_t CountTriangles(const std::shared_ptr<TSurface>& a0) {
    return a0->CountTriangles();
}

int32_t PaintSurface(const std::shared_ptr<TSurface>& a0, const std::shared_ptr<TBrush>& a1) {
    // The brush is passed as a shared_ptr, and the engine's int32_t result is returned.
    return a0->PaintSurface(a1);
}

int32_t VertexCoords(const std::shared_ptr<TSurface>& a0, int32_t a1, float a2, float a3,
                     float a4) {
    // The vertex index a1 comes first, followed by the three coordinates, and the engine's result
    // is returned.
    return a0->VertexCoords(a1, a2, a3, a4);
}

int32_t VertexColor(const std::shared_ptr<TSurface>& a0, int32_t a1, float a2, float a3, float a4,
                    float a5) {
    return a0->VertexColor(a1, a2, a3, a4, a5);
}

int32_t VertexNormal(const std::shared_ptr<TSurface>& a0, int32_t a1, float a2, float a3,
                     float a4) {
    return a0->VertexNormal(a1, a2, a3, a4);
}

int32_t VertexTexCoords(const std::shared_ptr<TSurface>& a0, int32_t a1, float a2, float a3,
                        float a4, int32_t a5) {
    return a0->VertexTexCoords(a1, a2, a3, a4, a5);
}

float VertexX(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexX(a1);
}

float VertexY(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexY(a1);
}

float VertexZ(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexZ(a1);
}

float VertexRed(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexRed(a1);
}

float VertexGreen(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexGreen(a1);
}

float VertexBlue(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexBlue(a1);
}

float VertexAlpha(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexAlpha(a1);
}

float VertexNX(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexNX(a1);
}

float VertexNY(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexNY(a1);
}

float VertexNZ(const std::shared_ptr<TSurface>& a0, int32_t a1) {
    return a0->VertexNZ(a1);
}

float VertexU(const std::shared_ptr<TSurface>& a0, int32_t a1, int32_t a2) {
    // The second int32_t goes through beside the vertex index, as it does for VertexV and VertexW.
    return a0->VertexU(a1, a2);
}

float VertexV(const std::shared_ptr<TSurface>& a0, int32_t a1, int32_t a2) {
    return a0->VertexV(a1, a2);
}

float VertexW(const std::shared_ptr<TSurface>& a0, int32_t a1, int32_t a2) {
    return a0->VertexW(a1, a2);
}

int32_t TriangleVertex(const std::shared_ptr<TSurface>& a0, int32_t a1, int32_t a2) {
    // Both int32_t indexes are forwarded unchanged, and the engine's result is returned.
    return a0->TriangleVertex(a1, a2);
}

// ---- Sprites ------------------------------------------------------------------------------------

std::shared_ptr<TSprite> CreateSprite(const std::shared_ptr<TEntity>& a0) {
    // A Null parent reaches TSprite::CreateSprite as nullptr.
    return TSprite::CreateSprite(a0.get());
}

std::shared_ptr<TSprite> LoadSprite(const std::string& a0, int32_t a1,
                                    const std::shared_ptr<TEntity>& a2) {
    // The file name, an int32_t and then the parent are passed in that order.
    return TSprite::LoadSprite(a0, a1, a2.get());
}

int32_t RotateSprite(const std::shared_ptr<TSprite>& a0, float a1) {
    a0->RotateSprite(a1);
    return 0;
}

int32_t ScaleSprite(const std::shared_ptr<TSprite>& a0, float a1, float a2) {
    a0->ScaleSprite(a1, a2);
    return 0;
}

int32_t HandleSprite(const std::shared_ptr<TSprite>& a0, float a1, float a2) {
    a0->HandleSprite(a1, a2);
    return 0;
}

int32_t SpriteViewMode(const std::shared_ptr<TSprite>& a0, int32_t a1) {
    a0->SpriteViewMode(a1);
    return 0;
}

// ---- Textures -----------------------------------------------------------------------------------

std::shared_ptr<TTexture> CreateTexture(int32_t a0, int32_t a1, int32_t a2, int32_t a3) {
    // The fifth argument of TTexture::CreateTexture is always nullptr from here; this interface
    // offers no way to set it.
    return TTexture::CreateTexture(a0, a1, a2, a3, nullptr);
}

std::shared_ptr<TTexture> LoadTexture(const std::string& a0, int32_t a1) {
    // As with CreateTexture, the trailing argument is fixed to nullptr.
    return TTexture::LoadTexture(a0, a1, nullptr);
}

std::shared_ptr<TTexture> LoadAnimTexture(const std::string& a0, int32_t a1, int32_t a2, int32_t a3,
                                          int32_t a4, int32_t a5) {
    // Five int32_t values follow the file name, and the final argument is fixed to nullptr.
    return TTexture::LoadAnimTexture(a0, a1, a2, a3, a4, a5, nullptr);
}

std::nullptr_t FreeTexture(const std::shared_ptr<TTexture>& a0) {
    // Like the mesh operations, this returns nullptr rather than 0.
    a0->FreeTexture();
    return nullptr;
}

int32_t TextureBlend(const std::shared_ptr<TTexture>& a0, int32_t a1) {
    a0->TextureBlend(a1);
    return 0;
}

int32_t TextureCoords(const std::shared_ptr<TTexture>& a0, int32_t a1) {
    a0->TextureCoords(a1);
    return 0;
}

int32_t ScaleTexture(const std::shared_ptr<TTexture>& a0, float a1, float a2) {
    a0->ScaleTexture(a1, a2);
    return 0;
}

int32_t PositionTexture(const std::shared_ptr<TTexture>& a0, float a1, float a2) {
    a0->PositionTexture(a1, a2);
    return 0;
}

int32_t RotateTexture(const std::shared_ptr<TTexture>& a0, float a1) {
    a0->RotateTexture(a1);
    return 0;
}

int32_t TextureWidth(const std::shared_ptr<TTexture>& a0) {
    return a0->TextureWidth();
}

int32_t TextureHeight(const std::shared_ptr<TTexture>& a0) {
    return a0->TextureHeight();
}

std::string TextureName(const std::shared_ptr<TTexture>& a0) {
    return a0->TextureName();
}

std::shared_ptr<TTexture> GetBrushTexture(const std::shared_ptr<TBrush>& a0, int32_t a1) {
    // The brush goes to the static TTexture::GetBrushTexture as a raw pointer, with a1 as the
    // index.
    return TTexture::GetBrushTexture(a0.get(), a1);
}

int32_t ClearTextureFilters() {
    // This takes no arguments and always returns 0.
    TTexture::ClearTextureFilters();
    return 0;
}

int32_t TextureFilter(const std::string& a0, int32_t a1) {
    // The filter string is passed by const reference together with its int32_t.
    TTexture::TextureFilter(a0, a1);
    return 0;
}

int32_t SetCubeFace(const std::shared_ptr<TTexture>& a0, int32_t a1) {
    a0->SetCubeFace(a1);
    return 0;
}

int32_t SetCubeMode(const std::shared_ptr<TTexture>& a0, int32_t a1) {
    a0->SetCubeMode(a1);
    return 0;
}

int32_t BackBufferToTex(const std::shared_ptr<TTexture>& a0, int32_t a1, int32_t a2) {
    // The two int32_t values go to the texture in order.
    a0->BackBufferToTex(a1, a2);
    return 0;
}

// ---- Brushes ------------------------------------------------------------------------------------

std::shared_ptr<TBrush> CreateBrush(float a0, float a1, float a2) {
    // The three floats are forwarded to the static TBrush::CreateBrush.
    return TBrush::CreateBrush(a0, a1, a2);
}

std::shared_ptr<TBrush> LoadBrush(const std::string& a0, int32_t a1, float a2, float a3) {
    // The file name, one int32_t and two floats are forwarded in order.
    return TBrush::LoadBrush(a0, a1, a2, a3);
}

int32_t FreeBrush(const std::shared_ptr<TBrush>& a0) {
    // As with FreeEntity, the caller's shared_ptr keeps the TBrush object alive after this call.
    a0->FreeBrush();
    return 0;
}

int32_t BrushColor(const std::shared_ptr<TBrush>& a0, float a1, float a2, float a3) {
    a0->BrushColor(a1, a2, a3);
    return 0;
}

int32_t BrushAlpha(const std::shared_ptr<TBrush>& a0, float a1) {
    a0->BrushAlpha(a1);
    return 0;
}

int32_t BrushShininess(const std::shared_ptr<TBrush>& a0, float a1) {
    a0->BrushShininess(a1);
    return 0;
}

int32_t BrushTexture(const std::shared_ptr<TBrush>& a0, const std::shared_ptr<TTexture>& a1,
                     int32_t a2, int32_t a3) {
    a0->BrushTexture(a1, a2, a3);
    return 0;
}

int32_t BrushBlend(const std::shared_ptr<TBrush>& a0, int32_t a1) {
    a0->BrushBlend(a1);
    return 0;
}

int32_t BrushFX(const std::shared_ptr<TBrush>& a0, int32_t a1) {
    a0->BrushFX(a1);
    return 0;
}

std::shared_ptr<TBrush> GetEntityBrush(const std::shared_ptr<TEntity>& a0) {
    // The entity passes as a raw pointer; the brush returns as a shared_ptr from TBrush.
    return TBrush::GetEntityBrush(a0.get());
}

std::shared_ptr<TBrush> GetSurfaceBrush(const std::shared_ptr<TSurface>& a0) {
    // The same lookup as GetEntityBrush, taking a surface in place of an entity.
    return TBrush::GetSurfaceBrush(a0.get());
}

// ---- Empty functions ----------------------------------------------------------------------------

int32_t EngineStub1() {
    // EngineStub1 to EngineStub7 take no arguments, touch no state and each return 0.
    return 0;
}

int32_t EngineStub2() {
    return 0;
}

int32_t EngineStub3() {
    return 0;
}

int32_t EngineStub4() {
    return 0;
}

int32_t EngineStub5() {
    return 0;
}

int32_t EngineStub6() {
    return 0;
}

int32_t EngineStub7() {
    return 0;
}
