#pragma once
// TEntity: the base of everything placed in the engine's scene graph (cameras, lights, pivots,
// meshes, sprites, bones).
//
// Coordinates: the public interface is left-handed (x right, y up, z forward, pitch positive
// nose down, yaw positive to the left); an entity stores its local position with z negated and
// its pitch negated, for OpenGL's right-handed frame, and every getter converts back.
// `mat` is the world matrix: the parent's `mat` (identity for a root) x T(px, py, pz) x Ry(ry)
// x Rx(rx) x Rz(rz) x S(sx, sy, sz); every change of local values recomputes it and the `mat`
// of every descendant.
//
// Ownership: an entity is held by `world_entities` and by its parent's `child_list` (and by the
// engine lists it joins); `parent` is a plain back-pointer. FreeEntity takes it out of all of
// them; the object is reclaimed once nothing else refers to it.
//
// "glob" arguments: 1 means world space, any other value local space.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/list.h"
#include "engine/matrix.h"

class TBrush;
class TTexture;
class TSurface;
class TCollisionImpact;

class TEntity : public std::enable_shared_from_this<TEntity> {
public:
    TList<TEntity> child_list;  // children in attachment order
    TEntity* parent = nullptr;  // null for a root
    TMatrix mat;                // world matrix

    float px = 0, py = 0, pz = 0;  // local position; pz is the public z negated
    float sx = 1, sy = 1, sz = 1;  // local scale
    float rx = 0, ry = 0, rz = 0;  // local rotation in degrees; rx is the public pitch negated
    float qw = 0, qx = 0, qy = 0, qz = 0;  // rotation as read from a model file (not drawn)

    std::string name;
    std::string class_name;  // kind name set by the creating function ("Camera", "Pivot", ...)
    int32_t hide = 0;        // 1 when hidden
    int32_t order = 0;       // drawing and camera order
    float alpha_order = 0;   // squared distance from the rendering camera (transparent meshes)
    int32_t auto_fade = 0;
    float fade_near = 0, fade_far = 0;
    float fade_alpha = 0;  // 0 no fade, 1 faded out
    std::shared_ptr<TBrush> brush;
    float cull_radius = 0;             // culling sphere radius; negative when set by hand
    float radius_x = 1, radius_y = 1;  // collision ellipsoid radii
    float box_x = -1, box_y = -1, box_z = -1;
    float box_w = 2, box_h = 2, box_d = 2;
    int32_t collision_type = 0;  // 0 to 99; 0 none
    int32_t no_collisions = 0;
    std::vector<std::shared_ptr<TCollisionImpact>> collision;
    int32_t pick_mode = 0;  // 0 not pickable, 1 sphere, 2 polygons, 3 box
    int32_t obscurer = 0;
    int32_t anim = 0;         // non-zero when the entity carries keyframe animation
    int32_t anim_render = 0;  // set when keyframe animation posed the mesh
    int32_t anim_mode = 0;    // 0 one frame, 1 loop, 2 ping-pong, 3 once, -1 set frame
    float anim_time = 0;      // current frame, or the blend factor during a transition
    float anim_speed = 0;     // frames per update step
    int32_t anim_seq = 0;
    int32_t anim_trans = 0;                                      // remaining transition updates
    int32_t anim_dir = 1;                                        // ping-pong direction
    std::vector<int32_t> anim_seqs_first{0}, anim_seqs_last{0};  // frames of each sequence
    int32_t no_seqs = 0;                                         // sequences beyond sequence 0
    int32_t anim_update = 0;                // 1 while the world update must pose the entity
    float old_x = 0, old_y = 0, old_z = 0;  // world position at the last collision update
    // Position in world_entities, from EntityListAdd; unset once the entity left the world. It
    // lets an entity leave the world in constant time.
    std::optional<TLink<TEntity>> link;

    // Every live entity, in list order.
    static TList<TEntity> world_entities;

    // Keyframe animation's posing functions, installed by the keyframe animation module (no
    // posing while unset): animate_mesh poses ent at frame `time` of [first, last];
    // animate_mesh2 blends ent from its current pose towards frame `first` by factor `time`.
    using AnimateFn = int32_t (*)(TEntity* ent, float time, int32_t first, int32_t last);
    static AnimateFn animate_mesh;
    static AnimateFn animate_mesh2;
    // Result of the last TFormPoint, TFormVector or TFormNormal.
    static float tformed_x, tformed_y, tformed_z;

    TEntity();
    virtual ~TEntity();
    TEntity(const TEntity&) = delete;
    TEntity& operator=(const TEntity&) = delete;

    // Abstract: a subclass supplies them (rt::AbstractMethodError otherwise).
    virtual std::shared_ptr<TEntity> CopyEntity(TEntity* parent);
    virtual int32_t Update();
    virtual int32_t FreeEntity();

    // Placing.
    virtual int32_t PositionEntity(float x, float y, float z, int32_t glob = 0);
    virtual int32_t MoveEntity(float x, float y, float z);
    virtual int32_t TranslateEntity(float x, float y, float z, int32_t glob = 0);
    virtual int32_t ScaleEntity(float x, float y, float z, int32_t glob = 0);
    virtual int32_t RotateEntity(float pitch, float yaw, float roll, int32_t glob = 0);
    // Always turns about the entity's own axes; glob takes no part.
    virtual int32_t TurnEntity(float pitch, float yaw, float roll, int32_t glob = 0);
    virtual int32_t PointEntity(TEntity* target, float roll = 0);

    // Animation settings (keyframe animation itself poses the meshes).
    virtual int32_t LoadAnimSeq(const std::string& file);
    virtual int32_t ExtractAnimSeq(int32_t first_frame, int32_t last_frame, int32_t seq = 0);
    virtual int32_t Animate(int32_t mode = 1, float speed = 1, int32_t seq = 0, int32_t trans = 0);
    virtual int32_t SetAnimTime(float time, int32_t seq = 0);
    virtual int32_t AnimSeq();
    virtual int32_t AnimLength();
    virtual float AnimTime();
    virtual int32_t Animating();

    // Appearance: these write the entity's own brush.
    virtual int32_t EntityColor(float r, float g, float b);
    virtual int32_t EntityAlpha(float a);
    virtual int32_t EntityShininess(float s);
    virtual int32_t EntityTexture(const std::shared_ptr<TTexture>& tex, int32_t frame = 0,
                                  int32_t index = 0);
    virtual int32_t EntityBlend(int32_t blend);
    virtual int32_t EntityFX(int32_t fx);
    virtual int32_t EntityAutoFade(float near_dist, float far_dist);
    virtual int32_t PaintEntity(const std::shared_ptr<TBrush>& bru);
    virtual int32_t EntityOrder(int32_t order_no);
    virtual int32_t ShowEntity();
    virtual int32_t HideEntity();
    // 1 when this entity or an ancestor is hidden.
    virtual int32_t Hidden();
    virtual int32_t NameEntity(const std::string& e_name);

    // Hierarchy and reading back.
    virtual int32_t EntityParent(TEntity* new_parent, int32_t glob = 1);
    virtual TEntity* GetParent();
    virtual float EntityX(int32_t glob = 0);
    virtual float EntityY(int32_t glob = 0);
    virtual float EntityZ(int32_t glob = 0);
    virtual float EntityPitch(int32_t glob = 0);
    virtual float EntityYaw(int32_t glob = 0);
    virtual float EntityRoll(int32_t glob = 0);
    virtual std::string EntityClass();
    virtual std::string EntityName();
    virtual int32_t CountChildren();
    // The n-th child counting from 1, or null.
    virtual std::shared_ptr<TEntity> GetChild(int32_t child_no);
    // The first descendant named child_name (depth first, case-sensitive), or null.
    virtual std::shared_ptr<TEntity> FindChild(const std::string& child_name);

    // Picking (forwarded to the picking front-end).
    virtual std::shared_ptr<TEntity> EntityPick(float range);
    virtual std::shared_ptr<TEntity> LinePick(float x, float y, float z, float dx, float dy,
                                              float dz, float radius = 0);
    virtual int32_t EntityVisible(TEntity* src_ent, TEntity* dest_ent);

    // Distances and angles to another entity's world position.
    virtual float EntityDistance(TEntity* ent2);
    virtual float DeltaYaw(TEntity* ent2);
    virtual float DeltaPitch(TEntity* ent2);

    // Space conversion between entities (null = world); results in tformed_x/y/z.
    static int32_t TFormPoint(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent);
    static int32_t TFormVector(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent);
    static int32_t TFormNormal(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent);
    static float TFormedX() { return tformed_x; }
    static float TFormedY() { return tformed_y; }
    static float TFormedZ() { return tformed_z; }

    virtual float GetMatElement(int32_t row, int32_t col);

    // Collision settings and results (results counted from 1).
    virtual int32_t ResetEntity();
    virtual int32_t EntityRadius(float rx_, float ry_ = 0);
    virtual int32_t EntityBox(float x, float y, float z, float w, float h, float d);
    virtual int32_t EntityType(int32_t type_no, int32_t recursive = 0);
    virtual int32_t EntityPickMode(int32_t no, int32_t obscure = 1);
    virtual std::shared_ptr<TEntity> EntityCollided(int32_t type_no);
    virtual int32_t CountCollisions();
    virtual float CollisionX(int32_t index);
    virtual float CollisionY(int32_t index);
    virtual float CollisionZ(int32_t index);
    virtual float CollisionNX(int32_t index);
    virtual float CollisionNY(int32_t index);
    virtual float CollisionNZ(int32_t index);
    virtual float CollisionTime(int32_t index);
    virtual std::shared_ptr<TEntity> CollisionEntity(int32_t index);
    virtual std::shared_ptr<TSurface> CollisionSurface(int32_t index);
    virtual int32_t CollisionTriangle(int32_t index);
    virtual int32_t GetEntityType();
    // Sets a culling radius by hand (stored negated).
    virtual int32_t MeshCullRadius(float radius);
    virtual float EntityScaleX(int32_t glob = 0);
    virtual float EntityScaleY(int32_t glob = 0);
    virtual float EntityScaleZ(int32_t glob = 0);
    virtual int32_t BoundingSphereNew(float& x, float& y, float& z, float& r);

    // Low-level hierarchy and matrices.
    static int32_t CountAllChildren(TEntity* ent, int32_t no_children = 0);
    // The n-th descendant of ent (of this entity when ent is null) in depth-first pre-order,
    // counting from 1; counter must start at 0. Null when there are fewer.
    virtual std::shared_ptr<TEntity> GetChildFromAll(int32_t child_no, int32_t& no_children,
                                                     TEntity* ent = nullptr);
    // Recomputes mat from the identity (load_identity 1) or from what mat holds.
    virtual int32_t UpdateMat(int32_t load_identity = 0);
    // Links to parent (when not null): copies its mat and joins its child_list.
    virtual int32_t AddParent(TEntity* parent_ent);
    static int32_t UpdateChildren(TEntity* ent_p);
    virtual float EntityDistanceSquared0(TEntity* ent2);
    virtual float EntityDistanceSquared(TEntity* ent2);
    // Inserts the entity into an engine list by `order` (ListInsertByOrder); its position in
    // world_entities is kept in `link`.
    virtual int32_t EntityListAdd(TList<TEntity>& list);

    // Frames of sequence seq (0 the whole animation); false when the entity has no such
    // sequence.
    bool SeqFrames(int32_t seq, int32_t& first, int32_t& last) const;
    // Frame t brought into first..last by whole sequence lengths (last - first): a frame above
    // last comes down into (first, last], one below first up into [first, last); one within is
    // returned as it is. A sequence without length, or a t that is not finite, gives first.
    static float WrapFrame(float t, int32_t first, int32_t last);

protected:
    // Recomputes mat from the parent's (the identity without a parent) and the local values.
    void ComputeMat();
    // The copy protocol shared by the subclasses' CopyEntity: copies this entity's settings into
    // `copy` (a fresh entity of the same class), links and lists it under parent_ent, computes
    // its matrix and copies the children under it.
    void CopyBaseInto(const std::shared_ptr<TEntity>& copy, TEntity* parent_ent);
    // Recomputes mat after a change of local values, then the descendants'.
    void UpdateTransform();
    // Poses the entity at frame `time` of [first, last] through animate_mesh.
    void PoseAtFrame(float time, int32_t first, int32_t last);
    // Blends the entity's pose towards frame `first` by factor t through animate_mesh2.
    void PoseBlend(float t, int32_t first, int32_t last);

    friend class TGlobal;
};

// Inserts item into an engine list by its `order`: orders of 1 or more from the front, ahead of
// the first element whose order is not greater or is below 1 (higher orders first, a new one
// ahead of equal ones); orders of 0 or less from the back, behind the first element whose order is
// not smaller or is 0 or more (at the front when none). Returns the new position.
template <class T>
TLink<T> ListInsertByOrder(TList<T>& list, std::shared_ptr<T> item) {
    const int32_t order = item->order;
    if (order >= 1) {
        auto it = list.begin();
        for (; it != list.end(); ++it)
            if ((*it)->order <= order || (*it)->order < 1) break;
        return list.insert(it, std::move(item));
    }
    auto it = list.end();
    while (it != list.begin()) {
        auto prev = std::prev(it);
        if ((*prev)->order >= order || (*prev)->order >= 0) break;
        it = prev;
    }
    return list.insert(it, std::move(item));
}
