/*
 * Declares the engine's free-function layer, grouped by area: world setup, entities, animation,
 * collision and picking, transforms, cameras, lights, meshes, surfaces, sprites, textures and
 * brushes. Objects travel as shared_ptr handles of the engine classes, so callers hold ownership
 * through those handles. Some readers take no object and return state left by an earlier call. For
 * example, TFormedX/Y/Z return what the last TFormPoint, TFormVector or TFormNormal stored in
 * TEntity's shared statics. The producing call must therefore come first, and each new one
 * overwrites the previous result.
 */
#pragma once
// The engine's flat public interface: one plain function per public engine operation, named
// after it. Each forwards to the class function or method of the same name and holds no logic
// of its own: a method is called through the object (first argument), so a subclass's override
// runs. Results: a function whose operation only acts returns 0 (or nullptr for the mesh
// editors and FreeTexture) whatever the operation returned; the others return its result.
//
// No function checks its arguments: the object argument must not be null. Every argument is
// passed (no defaults here); null parents are nullptr.
// Exceptions to plain forwarding: EntityInView takes the entity first and the camera second;
// EntityTexture and PaintEntity act only on meshes (nothing happens for other entities);
// CreateTexture, LoadTexture and LoadAnimTexture always make or load a new texture (the class
// functions' texture to fill is null); ProjectedX/Y/Z read the last CameraProject's result;
// EngineStub1 to EngineStub7 do nothing and return 0.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The classes in full, so that a handle of a subclass (a camera, a pivot) passes where an
// entity is taken.
#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/entity.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/sprite.h"
#include "engine/surface.h"
#include "engine/texture.h"

// ---- World, window and 2D text ------------------------------------------------------------------
int32_t Graphics3D(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AntiAlias(int32_t);
int32_t Wireframe(int32_t);
int32_t AmbientLight(float, float, float);
int32_t UpdateWorld(float);
int32_t RenderWorld();
int32_t ClearWorld(int32_t, int32_t, int32_t);
int32_t ClearCollisions();
int32_t Collisions(int32_t, int32_t, int32_t, int32_t);
int32_t Text(int32_t, int32_t, const std::string&);
int32_t BeginPictrel();
int32_t EndPictrel();

// ---- Entities: creation, hierarchy, transforms, appearance and queries --------------------------
std::shared_ptr<TEntity> CopyEntity(const std::shared_ptr<TEntity>&,
                                    const std::shared_ptr<TEntity>&);
// TEntity::FreeEntity also frees the entity's whole subtree, depth first. It takes each freed
// entity out of the world list, its collision-type list, the pick list and its parent's children.
int32_t FreeEntity(const std::shared_ptr<TEntity>&);
// In TEntity::PositionEntity, a last argument of 1 with a parent converts world coordinates into
// the parent's frame; any other value sets them relative to the parent. Example: with an
// unrotated, unscaled parent at world x 10, PositionEntity(e, 12, 0, 0, 1) stores a local x of 2,
// and EntityX(e, 1) reads 12.
int32_t PositionEntity(const std::shared_ptr<TEntity>&, float, float, float, int32_t);
// TEntity::MoveEntity steps along the entity's own rotated axes and has no world flag.
int32_t MoveEntity(const std::shared_ptr<TEntity>&, float, float, float);
// TEntity::TranslateEntity steps along the parent's axes. With a last argument of 1 it steps along
// world axes, where one unit stays one world unit whatever the parent's scale.
int32_t TranslateEntity(const std::shared_ptr<TEntity>&, float, float, float, int32_t);
// With a last argument of 1, TEntity::ScaleEntity divides the values by every ancestor's scale, so
// EntityScaleX(e, 1) reads the requested value back.
int32_t ScaleEntity(const std::shared_ptr<TEntity>&, float, float, float, int32_t);
// Angles come as pitch, yaw, roll. With a last argument of 1, TEntity::RotateEntity subtracts the
// parent's world angles from them, axis by axis.
int32_t RotateEntity(const std::shared_ptr<TEntity>&, float, float, float, int32_t);
// TEntity::TurnEntity adds to the current local angles; it accepts the last argument but never
// reads it.
int32_t TurnEntity(const std::shared_ptr<TEntity>&, float, float, float, int32_t);
// TEntity::PointEntity sets the first entity's world pitch and yaw from the two world positions,
// and sets the float as the roll unchanged.
int32_t PointEntity(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&, float);
int32_t EntityColor(const std::shared_ptr<TEntity>&, float, float, float);
int32_t EntityAlpha(const std::shared_ptr<TEntity>&, float);
int32_t EntityShininess(const std::shared_ptr<TEntity>&, float);
int32_t EntityTexture(const std::shared_ptr<TEntity>&, const std::shared_ptr<TTexture>&, int32_t,
                      int32_t);
int32_t EntityBlend(const std::shared_ptr<TEntity>&, int32_t);
int32_t EntityFX(const std::shared_ptr<TEntity>&, int32_t);
int32_t EntityAutoFade(const std::shared_ptr<TEntity>&, float, float);
int32_t PaintEntity(const std::shared_ptr<TEntity>&, const std::shared_ptr<TBrush>&);
int32_t EntityOrder(const std::shared_ptr<TEntity>&, int32_t);
int32_t ShowEntity(const std::shared_ptr<TEntity>&);
int32_t HideEntity(const std::shared_ptr<TEntity>&);
int32_t NameEntity(const std::shared_ptr<TEntity>&, const std::string&);
// TEntity::EntityParent refuses, returning 0 with nothing changed, when the new parent is the
// entity itself or one of its descendants. A last argument of 1 keeps the world placement. A value
// of 0 reuses the old world values as offsets from the new parent, so the entity jumps. A null
// parent leaves the entity a root where it was.
int32_t EntityParent(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&, int32_t);
std::shared_ptr<TEntity> GetParent(const std::shared_ptr<TEntity>&);
// In TEntity, 0 reads the local value and any other value reads the world value from the entity's
// matrix.
float EntityX(const std::shared_ptr<TEntity>&, int32_t);
float EntityY(const std::shared_ptr<TEntity>&, int32_t);
// TEntity derives world angles from the matrix instead of storing them, so a world read need not
// equal the angle that was set. Matrix components within 0.0001 of zero are snapped to zero first.
float EntityYaw(const std::shared_ptr<TEntity>&, int32_t);
float EntityPitch(const std::shared_ptr<TEntity>&, int32_t);
float EntityRoll(const std::shared_ptr<TEntity>&, int32_t);
float EntityZ(const std::shared_ptr<TEntity>&, int32_t);
std::string EntityClass(const std::shared_ptr<TEntity>&);
std::string EntityName(const std::shared_ptr<TEntity>&);
int32_t CountChildren(const std::shared_ptr<TEntity>&);
// Numbering starts at 1: 1 is the first direct child, and 0 or a number past the end gives null.
std::shared_ptr<TEntity> GetChild(const std::shared_ptr<TEntity>&, int32_t);
// TEntity::FindChild searches every descendant depth first, not only direct children, and returns
// the first match.
std::shared_ptr<TEntity> FindChild(const std::shared_ptr<TEntity>&, const std::string&);
int32_t MeshCullRadius(const std::shared_ptr<TEntity>&, float);
// Unlike the position and angle readers, only 1 selects the world scale here: the local scale
// times every ancestor's, with rotation ignored. Any other value reads the local scale.
float EntityScaleX(const std::shared_ptr<TEntity>&, int32_t);
float EntityScaleY(const std::shared_ptr<TEntity>&, int32_t);
float EntityScaleZ(const std::shared_ptr<TEntity>&, int32_t);

// ---- Entity animation ---------------------------------------------------------------------------
int32_t Animate(const std::shared_ptr<TEntity>&, int32_t, float, int32_t, int32_t);
int32_t ExtractAnimSeq(const std::shared_ptr<TEntity>&, int32_t, int32_t, int32_t);
int32_t SetAnimTime(const std::shared_ptr<TEntity>&, float, int32_t);
int32_t AnimSeq(const std::shared_ptr<TEntity>&);
int32_t AnimLength(const std::shared_ptr<TEntity>&);
float AnimTime(const std::shared_ptr<TEntity>&);
int32_t Animating(const std::shared_ptr<TEntity>&);

// ---- Collisions and picking ---------------------------------------------------------------------
int32_t EntityType(const std::shared_ptr<TEntity>&, int32_t, int32_t);
int32_t EntityPickMode(const std::shared_ptr<TEntity>&, int32_t, int32_t);
int32_t EntityRadius(const std::shared_ptr<TEntity>&, float, float);
int32_t EntityBox(const std::shared_ptr<TEntity>&, float, float, float, float, float, float);
int32_t GetEntityType(const std::shared_ptr<TEntity>&);
int32_t ResetEntity(const std::shared_ptr<TEntity>&);
std::shared_ptr<TEntity> EntityCollided(const std::shared_ptr<TEntity>&, int32_t);
int32_t CountCollisions(const std::shared_ptr<TEntity>&);
float CollisionX(const std::shared_ptr<TEntity>&, int32_t);
float CollisionY(const std::shared_ptr<TEntity>&, int32_t);
float CollisionZ(const std::shared_ptr<TEntity>&, int32_t);
float CollisionNX(const std::shared_ptr<TEntity>&, int32_t);
float CollisionNY(const std::shared_ptr<TEntity>&, int32_t);
float CollisionNZ(const std::shared_ptr<TEntity>&, int32_t);
float CollisionTime(const std::shared_ptr<TEntity>&, int32_t);
std::shared_ptr<TEntity> CollisionEntity(const std::shared_ptr<TEntity>&, int32_t);
std::shared_ptr<TSurface> CollisionSurface(const std::shared_ptr<TEntity>&, int32_t);
int32_t CollisionTriangle(const std::shared_ptr<TEntity>&, int32_t);
std::shared_ptr<TEntity> CameraPick(const std::shared_ptr<TCamera>&, float, float);
std::shared_ptr<TEntity> EntityPick(const std::shared_ptr<TEntity>&, float);
std::shared_ptr<TEntity> LinePick(float, float, float, float, float, float, float);
int32_t EntityVisible(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&);
float PickedX();
float PickedY();
float PickedZ();
float PickedNX();
float PickedNY();
float PickedNZ();
float PickedTime();
std::shared_ptr<TEntity> PickedEntity();
std::shared_ptr<TSurface> PickedSurface();
int32_t PickedTriangle();

// ---- Coordinate transforms and measures ---------------------------------------------------------
int32_t TFormPoint(float, float, float, const std::shared_ptr<TEntity>&,
                   const std::shared_ptr<TEntity>&);
// TEntity's version ignores translation and applies only rotation and scale. A null source or
// destination means world space. The result is not returned; read it through TFormedX/Y/Z.
int32_t TFormVector(float, float, float, const std::shared_ptr<TEntity>&,
                    const std::shared_ptr<TEntity>&);
// TEntity::TFormNormal runs TFormVector and then scales the result to length 1. A zero vector
// stays zero.
int32_t TFormNormal(float, float, float, const std::shared_ptr<TEntity>&,
                    const std::shared_ptr<TEntity>&);
// Every entity shares this value, and it reflects only the most recent transform call.
float TFormedX();
float TFormedY();
float TFormedZ();
// Row and column run from 0 to 3; any index outside that range gives 0.
float GetMatElement(const std::shared_ptr<TEntity>&, int32_t, int32_t);
// TEntity measures this from the translation rows of the two world matrices.
float EntityDistance(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&);
// Both delta functions use only the two world positions, measured from the first entity toward the
// second. The first entity's own rotation plays no part.
float DeltaYaw(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&);
float DeltaPitch(const std::shared_ptr<TEntity>&, const std::shared_ptr<TEntity>&);
float VectorYaw(float, float, float);
float VectorPitch(float, float, float);

// ---- Cameras ------------------------------------------------------------------------------------
std::shared_ptr<TCamera> CreateCamera(const std::shared_ptr<TEntity>&);
int32_t CameraViewport(const std::shared_ptr<TCamera>&, int32_t, int32_t, int32_t, int32_t);
int32_t CameraClsColor(const std::shared_ptr<TCamera>&, float, float, float);
int32_t CameraClsMode(const std::shared_ptr<TCamera>&, int32_t, int32_t);
int32_t CameraRange(const std::shared_ptr<TCamera>&, float, float);
int32_t CameraZoom(const std::shared_ptr<TCamera>&, float);
int32_t CameraProjMode(const std::shared_ptr<TCamera>&, int32_t);
int32_t CameraFogMode(const std::shared_ptr<TCamera>&, int32_t);
int32_t CameraFogColor(const std::shared_ptr<TCamera>&, float, float, float);
int32_t CameraFogRange(const std::shared_ptr<TCamera>&, float, float);
int32_t CameraProject(const std::shared_ptr<TCamera>&, float, float, float);
float ProjectedX();
float ProjectedY();
float ProjectedZ();
float EntityInView(const std::shared_ptr<TEntity>&, const std::shared_ptr<TCamera>&);

// ---- Lights and pivots --------------------------------------------------------------------------
std::shared_ptr<TLight> CreateLight(int32_t, const std::shared_ptr<TEntity>&);
int32_t LightRange(const std::shared_ptr<TLight>&, float);
int32_t LightColor(const std::shared_ptr<TLight>&, float, float, float);
int32_t LightConeAngles(const std::shared_ptr<TLight>&, float, float);
std::shared_ptr<TPivot> CreatePivot(const std::shared_ptr<TEntity>&);

// ---- Meshes -------------------------------------------------------------------------------------
std::shared_ptr<TMesh> CreateMesh(const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> CreateCube(const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> CreateSphere(int32_t, const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> CreateCylinder(int32_t, int32_t, const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> CreateCone(int32_t, int32_t, const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> LoadMesh(const std::string&, const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> LoadAnimMesh(const std::string&, const std::shared_ptr<TEntity>&);
std::shared_ptr<TMesh> CopyMesh(const std::shared_ptr<TMesh>&, const std::shared_ptr<TEntity>&);
std::nullptr_t AddMesh(const std::shared_ptr<TMesh>&, const std::shared_ptr<TMesh>&);
std::nullptr_t FlipMesh(const std::shared_ptr<TMesh>&);
std::nullptr_t PaintMesh(const std::shared_ptr<TMesh>&, const std::shared_ptr<TBrush>&);
std::nullptr_t FitMesh(const std::shared_ptr<TMesh>&, float, float, float, float, float, float,
                       int32_t);
std::nullptr_t ScaleMesh(const std::shared_ptr<TMesh>&, float, float, float);
std::nullptr_t RotateMesh(const std::shared_ptr<TMesh>&, float, float, float);
std::nullptr_t PositionMesh(const std::shared_ptr<TMesh>&, float, float, float);
int32_t UpdateNormals(const std::shared_ptr<TMesh>&);
std::shared_ptr<TSurface> CreateSurface(const std::shared_ptr<TMesh>&,
                                        const std::shared_ptr<TBrush>&);
float MeshWidth(const std::shared_ptr<TMesh>&);
float MeshHeight(const std::shared_ptr<TMesh>&);
float MeshDepth(const std::shared_ptr<TMesh>&);
int32_t CountSurfaces(const std::shared_ptr<TMesh>&);
std::shared_ptr<TSurface> GetSurface(const std::shared_ptr<TMesh>&, int32_t);
std::shared_ptr<TSurface> FindSurface(const std::shared_ptr<TMesh>&,
                                      const std::shared_ptr<TBrush>&);

// ---- Surfaces -----------------------------------------------------------------------------------
int32_t AddVertex(const std::shared_ptr<TSurface>&, float, float, float, float, float, float);
int32_t AddTriangle(const std::shared_ptr<TSurface>&, int32_t, int32_t, int32_t);
int32_t ClearSurface(const std::shared_ptr<TSurface>&, int32_t, int32_t);
int32_t CountVertices(const std::shared_ptr<TSurface>&);
int32_t CountTriangles(const std::shared_ptr<TSurface>&);
int32_t PaintSurface(const std::shared_ptr<TSurface>&, const std::shared_ptr<TBrush>&);
int32_t VertexCoords(const std::shared_ptr<TSurface>&, int32_t, float, float, float);
int32_t VertexColor(const std::shared_ptr<TSurface>&, int32_t, float, float, float, float);
int32_t VertexNormal(const std::shared_ptr<TSurface>&, int32_t, float, float, float);
int32_t VertexTexCoords(const std::shared_ptr<TSurface>&, int32_t, float, float, float, int32_t);
float VertexX(const std::shared_ptr<TSurface>&, int32_t);
float VertexY(const std::shared_ptr<TSurface>&, int32_t);
float VertexZ(const std::shared_ptr<TSurface>&, int32_t);
float VertexRed(const std::shared_ptr<TSurface>&, int32_t);
float VertexGreen(const std::shared_ptr<TSurface>&, int32_t);
float VertexBlue(const std::shared_ptr<TSurface>&, int32_t);
float VertexAlpha(const std::shared_ptr<TSurface>&, int32_t);
float VertexNX(const std::shared_ptr<TSurface>&, int32_t);
float VertexNY(const std::shared_ptr<TSurface>&, int32_t);
float VertexNZ(const std::shared_ptr<TSurface>&, int32_t);
float VertexU(const std::shared_ptr<TSurface>&, int32_t, int32_t);
float VertexV(const std::shared_ptr<TSurface>&, int32_t, int32_t);
float VertexW(const std::shared_ptr<TSurface>&, int32_t, int32_t);
int32_t TriangleVertex(const std::shared_ptr<TSurface>&, int32_t, int32_t);

// ---- Sprites ------------------------------------------------------------------------------------
std::shared_ptr<TSprite> CreateSprite(const std::shared_ptr<TEntity>&);
std::shared_ptr<TSprite> LoadSprite(const std::string&, int32_t, const std::shared_ptr<TEntity>&);
int32_t RotateSprite(const std::shared_ptr<TSprite>&, float);
int32_t ScaleSprite(const std::shared_ptr<TSprite>&, float, float);
int32_t HandleSprite(const std::shared_ptr<TSprite>&, float, float);
int32_t SpriteViewMode(const std::shared_ptr<TSprite>&, int32_t);

// ---- Textures -----------------------------------------------------------------------------------
std::shared_ptr<TTexture> CreateTexture(int32_t, int32_t, int32_t, int32_t);
std::shared_ptr<TTexture> LoadTexture(const std::string&, int32_t);
std::shared_ptr<TTexture> LoadAnimTexture(const std::string&, int32_t, int32_t, int32_t, int32_t,
                                          int32_t);
std::nullptr_t FreeTexture(const std::shared_ptr<TTexture>&);
int32_t TextureBlend(const std::shared_ptr<TTexture>&, int32_t);
int32_t TextureCoords(const std::shared_ptr<TTexture>&, int32_t);
int32_t ScaleTexture(const std::shared_ptr<TTexture>&, float, float);
int32_t PositionTexture(const std::shared_ptr<TTexture>&, float, float);
int32_t RotateTexture(const std::shared_ptr<TTexture>&, float);
int32_t TextureWidth(const std::shared_ptr<TTexture>&);
int32_t TextureHeight(const std::shared_ptr<TTexture>&);
std::string TextureName(const std::shared_ptr<TTexture>&);
std::shared_ptr<TTexture> GetBrushTexture(const std::shared_ptr<TBrush>&, int32_t);
int32_t ClearTextureFilters();
int32_t TextureFilter(const std::string&, int32_t);
int32_t SetCubeFace(const std::shared_ptr<TTexture>&, int32_t);
int32_t SetCubeMode(const std::shared_ptr<TTexture>&, int32_t);
int32_t BackBufferToTex(const std::shared_ptr<TTexture>&, int32_t, int32_t);

// ---- Brushes ------------------------------------------------------------------------------------
std::shared_ptr<TBrush> CreateBrush(float, float, float);
std::shared_ptr<TBrush> LoadBrush(const std::string&, int32_t, float, float);
int32_t FreeBrush(const std::shared_ptr<TBrush>&);
int32_t BrushColor(const std::shared_ptr<TBrush>&, float, float, float);
int32_t BrushAlpha(const std::shared_ptr<TBrush>&, float);
int32_t BrushShininess(const std::shared_ptr<TBrush>&, float);
int32_t BrushTexture(const std::shared_ptr<TBrush>&, const std::shared_ptr<TTexture>&, int32_t,
                     int32_t);
int32_t BrushBlend(const std::shared_ptr<TBrush>&, int32_t);
int32_t BrushFX(const std::shared_ptr<TBrush>&, int32_t);
std::shared_ptr<TBrush> GetEntityBrush(const std::shared_ptr<TEntity>&);
std::shared_ptr<TBrush> GetSurfaceBrush(const std::shared_ptr<TSurface>&);

// ---- Empty functions ----------------------------------------------------------------------------
int32_t EngineStub1();
int32_t EngineStub2();
int32_t EngineStub3();
int32_t EngineStub4();
int32_t EngineStub5();
int32_t EngineStub6();
int32_t EngineStub7();
