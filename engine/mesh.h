#pragma once
// TMesh: the entity that carries geometry.
//
// A mesh holds a list of surfaces (TSurface), an optional list of animated copies of them (vertex
// positions written by keyframe animation, filled by the model loader), the bones found under it,
// its axis-aligned bounds and the holder of its kernel collision mesh.
//
// Coordinates given to or returned by the operations here are the caller's (left-handed, z
// forward); the surfaces store z negated. TransformMesh, RotateMesh, ScaleMesh and PositionMesh
// work on the stored arrays directly and say how.
//
// Bounds and cull radius are recomputed lazily by GetBounds when `reset_bounds` is 1; the
// operations that move vertices through this class set it (TransformMesh and FlipMesh excepted),
// while writers that replace a surface's arrays directly leave the bounds as they were.
//
// A copy made by CopyEntity shares its surfaces and its collision tree with the mesh it was
// copied from: editing the geometry of one edits the other.
//
// Drawing (Update) lives in mesh_drawing.cpp; it needs the engine's GL context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity.h"
#include "engine/list.h"
#include "engine/matrix.h"

class TBrush;
class TBone;
class TColTree;
class TSurface;

class TMesh : public TEntity {
public:
    // Bounds in the caller's convention (z not negated), valid after GetBounds.
    float min_x = 0, min_y = 0, min_z = 0;
    float max_x = 0, max_y = 0, max_z = 0;
    int32_t no_surfs = 0;       // surfaces appended by CreateSurface
    TList<TSurface> surf_list;  // the surfaces, in creation order
    // Animated copies of the surfaces, one per surface in the same order (model loader).
    TList<TSurface> anim_surf_list;
    int32_t no_bones = 0;                       // 0 at creation; nothing changes or reads it
    std::vector<std::shared_ptr<TBone>> bones;  // bones found under the mesh (CopyBonesList)
    TMatrix mat_sp;                             // the matrix a sprite is drawn with
    std::shared_ptr<TColTree> col_tree;
    int32_t reset_bounds = 1;  // 1 when the bounds must be recomputed

    // Reads a model file into an entity hierarchy under parent; set by the model loader. While
    // it is unset, LoadAnimMesh of an existing file gives Null.
    using AnimMeshLoader = std::shared_ptr<TEntity> (*)(const std::string& file, TEntity* parent);
    static AnimMeshLoader anim_mesh_loader;

    // The GL state steps of Update that a program built with another version of the drawing
    // routine replaces: the depth test and depth writes before the surfaces (by the mesh's
    // order), a surface's blending (by its alpha_enable), its blend function (by the merged
    // blend mode) and a texture layer's alpha test (masked: texture flag 4).
    struct DrawingStates {
        void (*depth)(int32_t order);
        void (*blending)(int32_t alpha_enable);
        void (*blend_function)(int32_t blend);
        void (*masked_layer)(bool masked);
    };
    // The engine's own steps.
    static DrawingStates CurrentDrawingStates();
    // The steps Update takes: the engine's own unless the program's main installs others
    // before it draws.
    static DrawingStates drawing_states;

    TMesh();
    ~TMesh() override;

    static std::shared_ptr<TMesh> New() { return std::make_shared<TMesh>(); }

    std::shared_ptr<TEntity> CopyEntity(TEntity* parent_ent) override;
    // Draws every surface of the mesh (mesh_drawing.cpp).
    int32_t Update() override;
    // The entity's FreeEntity, then empties anim_surf_list and bones.
    int32_t FreeEntity() override;

    // Creation. Each returns the new mesh registered in world_entities under parent.
    static std::shared_ptr<TMesh> CreateMesh(TEntity* parent_ent = nullptr);
    // A single static mesh collapsed from a model file; Null when the file cannot be loaded.
    static std::shared_ptr<TMesh> LoadMesh(const std::string& file, TEntity* parent_ent = nullptr);
    // The model's hierarchy as loaded; a parentless cube when the file does not exist. A name
    // ending in ".3ds" is read as ".b3d".
    static std::shared_ptr<TEntity> LoadAnimMesh(const std::string& file,
                                                 TEntity* parent_ent = nullptr);
    // A cube spanning -1 to 1 on each axis.
    static std::shared_ptr<TMesh> CreateCube(TEntity* parent_ent = nullptr);
    // Radius 1; Null when segments is outside 2 to 100.
    static std::shared_ptr<TMesh> CreateSphere(int32_t segments = 8, TEntity* parent_ent = nullptr);
    // Radius 1, y from -1 to 1; Null when segments is outside 3 to 100. solid 1 adds the caps as
    // a second surface.
    static std::shared_ptr<TMesh> CreateCylinder(int32_t segments = 8, int32_t solid = 1,
                                                 TEntity* parent_ent = nullptr);
    // Apex (0, 1, 0), base radius 1 at y = -1; Null when segments is outside 3 to 100.
    static std::shared_ptr<TMesh> CreateCone(int32_t segments = 8, int32_t solid = 1,
                                             TEntity* parent_ent = nullptr);

    // Editing.
    // A new mesh under parent holding copies of this mesh's surfaces.
    virtual std::shared_ptr<TMesh> CopyMesh(TEntity* parent_ent = nullptr);
    // Appends this mesh's geometry to the target, merging into surfaces with an equal brush.
    virtual int32_t AddMesh(TMesh* mesh2);
    // Reverses every triangle and negates every normal.
    virtual int32_t FlipMesh();
    // Copies the brush into every surface's brush (tex_frame excepted).
    virtual int32_t PaintMesh(const std::shared_ptr<TBrush>& bru);
    // Moves and scales the vertices into the box; uniform 1 keeps the proportions, centring the
    // mesh in the other two axes.
    virtual int32_t FitMesh(float x, float y, float z, float width, float height, float depth,
                            int32_t uniform = 0);
    virtual int32_t ScaleMesh(float sx_, float sy_, float sz_);
    virtual int32_t RotateMesh(float pitch, float yaw, float roll);
    virtual int32_t PositionMesh(float px_, float py_, float pz_);
    // Recomputes smooth vertex normals of every surface (collision kernel's smoothing).
    virtual int32_t UpdateNormals();
    // A new surface appended to the mesh; a brush given is copied into it and into the mesh.
    virtual std::shared_ptr<TSurface> CreateSurface(const std::shared_ptr<TBrush>& bru = nullptr);

    // Measuring and searching.
    virtual float MeshWidth();
    virtual float MeshHeight();
    virtual float MeshDepth();
    virtual int32_t CountSurfaces();
    // The n-th surface counting from 1, or Null; constant time while surf_list is only appended
    // to or replaced whole.
    virtual std::shared_ptr<TSurface> GetSurface(int32_t surf_no);
    // The first surface whose brush compares equal to bru, or Null.
    virtual std::shared_ptr<TSurface> FindSurface(const std::shared_ptr<TBrush>& bru);
    virtual int32_t CountVertices();
    virtual int32_t CountTriangles();

    // Appends every bone found under ent, depth first, to bone_list; count follows its size.
    static int32_t CopyBonesList(TEntity* ent, std::vector<std::shared_ptr<TBone>>& bone_list,
                                 int32_t& no_bones_);
    // One mesh holding this mesh and every mesh below it, each taken into world space (the
    // source meshes keep their transformed vertices). A Null target makes a new, unregistered
    // mesh.
    virtual std::shared_ptr<TMesh> CollapseAnimMesh(std::shared_ptr<TMesh> mesh2 = nullptr);
    // The same for ent's descendants; returns the target.
    static std::shared_ptr<TMesh> CollapseChildren(TEntity* ent0,
                                                   std::shared_ptr<TMesh> mesh2 = nullptr);
    // Multiplies every stored position and normal by the matrix; changes no flag.
    virtual int32_t TransformMesh(const TMatrix& mat0);
    // Recomputes the bounds and, unless it was set by hand, the cull radius when reset_bounds
    // is 1.
    virtual int32_t GetBounds();
    // 1 when the mesh or any surface needs blending; sets every surface's alpha_enable.
    virtual int32_t Alpha();

protected:
    // The matrix the surfaces are drawn with: mat for a mesh (a sprite draws with mat_sp).
    virtual const TMatrix& DrawMatrix() const { return mat; }

    // The creation steps shared by CreateMesh, LoadMesh and the sprite's CreateSprite: the class
    // name, parent, world list and matrix.
    static void Register(const std::shared_ptr<TMesh>& mesh, TEntity* parent_ent,
                         const char* class_name_ = "Mesh");

private:
    // reset_bounds and the collision tree's reset flag set after a change of the geometry.
    void MarkChanged();
    // surf_list by position, for GetSurface; made again when the list has changed.
    std::vector<std::shared_ptr<TSurface>> surf_index_;
};
