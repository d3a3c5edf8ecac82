/*
 * Implements the base scene-graph node. Each entity keeps a local position, Euler angles and
 * scale, and composes them onto its parent's world matrix to get mat. Every placing method edits
 * the local fields and then calls UpdateTransform, which rebuilds mat and pushes it down through
 * child_list, so world reads are current after each call. z and pitch are stored negated (pz holds
 * -z, rx holds -pitch) and converted back on each read. Entities also sit in world_entities and,
 * when typed, in the collision and pick lists; FreeEntity and CopyBaseInto keep those
 * registrations in step.
 */
#include "engine/entity.h"

#include <cmath>

#include "engine/collision_pair.h"
#include "engine/pick.h"
#include "runtime/abstract_method.h"
#include "runtime/files.h"
#include "runtime/maths.h"

#include "engine/brush.h"
#include "engine/texture.h"

// Holds the registered entities in order, as inserted by EntityListAdd, and may hold the last
// reference that keeps one alive.
TList<TEntity> TEntity::world_entities;
// These hold the result of the last TForm call, written by tform and overwritten by the next call.
float TEntity::tformed_x = 0;
float TEntity::tformed_y = 0;
float TEntity::tformed_z = 0;

namespace {

// Values within 0.0001 of zero (bounds included) become exactly zero.
inline float snap(float v) {
    return (v >= -0.0001f && v <= 0.0001f) ? 0.0f : v;
}

// Callers form coordinate differences in double before the angle is taken.
inline float atan2f_deg(double y, double x) {
    return static_cast<float>(rt::atan2Deg(y, x));
}

}  // namespace

TEntity::TEntity() {
    // Each entity starts with a brush of its own. CopyBaseInto does not copy the brush, so a copy
    // keeps the one its constructor made.
    brush = std::make_shared<TBrush>();
}

TEntity::~TEntity() {
    // Children that outlive this entity (held elsewhere) must not point back at it.
    for (const auto& child : child_list)
        if (child->parent == this) child->parent = nullptr;
}

// Both base versions throw, so CopyEntity and Update work only on subclasses that override them.
std::shared_ptr<TEntity> TEntity::CopyEntity(TEntity*) {
    throw rt::AbstractMethodError();
}
int32_t TEntity::Update() {
    throw rt::AbstractMethodError();
}

int32_t TEntity::FreeEntity() {
    // Keep this entity alive until the method ends: the lists below may hold the last owners.
    const std::shared_ptr<TEntity> self = weak_from_this().lock();
    // The stored link erases the entry in one step. An entity without one, because it never went
    // through EntityListAdd with world_entities, is removed with ListRemove instead.
    if (link) {
        world_entities.erase(*link);
        link.reset();
    } else {
        ListRemove(world_entities, this);
    }
    // The type is validated before type_lists is indexed, and a type whose list was never created
    // is skipped.
    if (collision_type != 0 && TCollisionPair::ValidType(collision_type) &&
        TCollisionPair::type_lists[collision_type])
        ListRemove(*TCollisionPair::type_lists[collision_type], this);
    if (pick_mode != 0) ListRemove(TPick::pickables, this);
    if (parent) ListRemove(parent->child_list, this);
    parent = nullptr;
    brush = nullptr;
    // The loop runs over a snapshot because each child's FreeEntity removes that child from this
    // child_list while the loop runs.
    for (const auto& child : ListSnapshot(child_list)) child->FreeEntity();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Matrices and hierarchy

int32_t TEntity::UpdateMat(int32_t load_identity) {
    // With 0, the local translate, rotate and scale go on top of whatever mat holds, normally the
    // parent's matrix copied in by the caller. With 1 they start from identity, as a root needs.
    if (load_identity == 1) mat.LoadIdentity();
    mat.Translate(px, py, pz);
    mat.Rotate(rx, ry, rz);
    mat.Scale(sx, sy, sz);
    return 0;
}

int32_t TEntity::AddParent(TEntity* parent_ent) {
    // This only links the hierarchy and seeds mat from the parent. The caller must still apply the
    // local transform through UpdateMat(0) or a placing call.
    parent = parent_ent;
    if (parent) {
        mat = parent->mat;
        parent->child_list.push_back(shared_from_this());
    }
    return 0;
}

// Descendants are rebuilt top down, so each parent's matrix is final before its children copy it.
int32_t TEntity::UpdateChildren(TEntity* ent_p) {
    for (const auto& child : ent_p->child_list) {
        child->mat = ent_p->mat;
        child->UpdateMat(0);
        UpdateChildren(child.get());
    }
    return 0;
}

void TEntity::ComputeMat() {
    if (parent) {
        mat = parent->mat;
        UpdateMat(0);
    } else {
        UpdateMat(1);
    }
}

void TEntity::UpdateTransform() {
    ComputeMat();
    if (!child_list.empty()) UpdateChildren(this);
}

int32_t TEntity::EntityListAdd(TList<TEntity>& list) {
    // Only a link into world_entities is kept, because FreeEntity erases from that list by link.
    const TLink<TEntity> at = ListInsertByOrder(list, shared_from_this());
    if (&list == &world_entities) link = at;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Placing

int32_t TEntity::PositionEntity(float x, float y, float z, int32_t glob) {
    px = x;
    py = y;
    pz = -z;
    // World placement undoes the parent's world position, then its world scale and rotation, so
    // the offset lands in the parent's local frame. Without a parent, or with any flag other than
    // 1, the values are local.
    if (glob == 1 && parent) {
        px = x - parent->EntityX(1);
        py = y - parent->EntityY(1);
        pz = -z + parent->EntityZ(1);
        const float pitch = parent->EntityPitch(1), yaw = parent->EntityYaw(1),
                    roll = parent->EntityRoll(1);
        const float psx = parent->EntityScaleX(1), psy = parent->EntityScaleY(1),
                    psz = parent->EntityScaleZ(1);
        TMatrix m;
        m.LoadIdentity();
        m.Scale(1.0f / psx, 1.0f / psy, 1.0f / psz);
        m.RotateRoll(-roll);
        m.RotatePitch(pitch);
        m.RotateYaw(-yaw);
        m.Translate(px, py, pz);
        px = m.grid[3][0];
        py = m.grid[3][1];
        pz = m.grid[3][2];
    }
    UpdateTransform();
    return 0;
}

int32_t TEntity::MoveEntity(float x, float y, float z) {
    TMatrix m;
    m.LoadIdentity();
    // The offset is turned by the entity's own angles only, and the translation row of m is that
    // rotated offset, so the step follows the entity's local axes.
    m.Rotate(rx, ry, rz);
    m.Translate(x, y, -z);
    px += m.grid[3][0];
    py += m.grid[3][1];
    pz += m.grid[3][2];
    UpdateTransform();
    return 0;
}

int32_t TEntity::TranslateEntity(float x, float y, float z, int32_t glob) {
    // Without the world flag the step follows the parent's axes, not the entity's own as in
    // MoveEntity.
    float dx = x, dy = y, dz = -z;
    if (glob == 1 && parent) {
        // The inverse of the parent's world rotation and scale, as PositionEntity applies it:
        // a world move of one unit is one unit whatever the parent's scale.
        TMatrix m;
        m.LoadIdentity();
        m.Scale(1.0f / parent->EntityScaleX(1), 1.0f / parent->EntityScaleY(1),
                1.0f / parent->EntityScaleZ(1));
        m.RotateRoll(-parent->EntityRoll(1));
        m.RotatePitch(parent->EntityPitch(1));
        m.RotateYaw(-parent->EntityYaw(1));
        m.Translate(dx, dy, dz);
        dx = m.grid[3][0];
        dy = m.grid[3][1];
        dz = m.grid[3][2];
    }
    px += dx;
    py += dy;
    pz += dz;
    UpdateTransform();
    return 0;
}

int32_t TEntity::ScaleEntity(float x, float y, float z, int32_t glob) {
    sx = x;
    sy = y;
    sz = z;
    // Example: with a parent of sx 2 under a root of sx 0.5, ScaleEntity(4, …, 1) stores 4 / 2 /
    // 0.5 = 4, and EntityScaleX(1) gives 4 × 2 × 0.5 = 4.
    if (glob == 1 && parent) {
        for (TEntity* p = parent; p; p = p->parent) {
            sx /= p->sx;
            sy /= p->sy;
            sz /= p->sz;
        }
    }
    UpdateTransform();
    return 0;
}

int32_t TEntity::RotateEntity(float pitch, float yaw, float roll, int32_t glob) {
    rx = -pitch;
    ry = yaw;
    rz = roll;
    // rx holds the negated pitch, hence the plus. Example: with a parent yaw of 30,
    // RotateEntity(0, 90, 0, 1) stores ry 60.
    if (glob == 1 && parent) {
        rx += parent->EntityPitch(1);
        ry -= parent->EntityYaw(1);
        rz -= parent->EntityRoll(1);
    }
    UpdateTransform();
    return 0;
}

// The flag is ignored; turns always add to the local angles.
int32_t TEntity::TurnEntity(float pitch, float yaw, float roll, int32_t) {
    rx -= pitch;
    ry += yaw;
    rz += roll;
    UpdateTransform();
    return 0;
}

int32_t TEntity::PointEntity(TEntity* target, float roll) {
    // The differences run from the target to this entity. The resulting angles go through
    // RotateEntity as world angles, with roll passed unchanged.
    const double dx = double(EntityX(1)) - target->EntityX(1);
    const double dy = double(EntityY(1)) - target->EntityY(1);
    const double dz = double(EntityZ(1)) - target->EntityZ(1);
    const float pitch = atan2f_deg(dy, std::sqrt(dx * dx + dz * dz));
    const float yaw = atan2f_deg(dx, -dz);
    RotateEntity(pitch, yaw, roll, 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading back

float TEntity::EntityX(int32_t glob) {
    // Any flag other than 0 reads the world value from mat's translation row.
    return glob == 0 ? px : mat.grid[3][0];
}
float TEntity::EntityY(int32_t glob) {
    return glob == 0 ? py : mat.grid[3][1];
}
float TEntity::EntityZ(int32_t glob) {
    return glob == 0 ? -pz : -mat.grid[3][2];
}

float TEntity::EntityPitch(int32_t glob) {
    if (glob == 0) return -rx;
    const auto& g = mat.grid;
    // World pitch is the vertical component of mat's third row measured against that row's
    // horizontal length.
    const double h = std::sqrt(double(g[2][0]) * g[2][0] + double(g[2][2]) * g[2][2]);
    return snap(atan2f_deg(g[2][1], h));
}

float TEntity::EntityYaw(int32_t glob) {
    if (glob == 0) return ry;
    // Near-zero components are snapped before atan2 so float noise cannot flip an angle near ±180
    // to the other sign.
    return atan2f_deg(snap(mat.grid[2][0]), snap(mat.grid[2][2]));
}

float TEntity::EntityRoll(int32_t glob) {
    if (glob == 0) return rz;
    return atan2f_deg(snap(mat.grid[0][1]), snap(mat.grid[1][1]));
}

float TEntity::EntityScaleX(int32_t glob) {
    float s = sx;
    // Only flag 1 walks the ancestors, multiplying their scales and ignoring rotation.
    if (glob == 1)
        for (TEntity* p = parent; p; p = p->parent) s *= p->sx;
    return s;
}

float TEntity::EntityScaleY(int32_t glob) {
    float s = sy;
    if (glob == 1)
        for (TEntity* p = parent; p; p = p->parent) s *= p->sy;
    return s;
}

float TEntity::EntityScaleZ(int32_t glob) {
    float s = sz;
    if (glob == 1)
        for (TEntity* p = parent; p; p = p->parent) s *= p->sz;
    return s;
}

float TEntity::GetMatElement(int32_t row, int32_t col) {
    if (row < 0 || row > 3 || col < 0 || col > 3) return 0.0f;
    return mat.grid[row][col];
}

std::string TEntity::EntityClass() {
    return class_name;
}
std::string TEntity::EntityName() {
    return name;
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

int32_t TEntity::EntityParent(TEntity* new_parent, int32_t glob) {
    // The hierarchy must stay a tree: attaching an entity under itself or one of its own
    // descendants would make every later matrix update recurse without end, so it is refused.
    for (TEntity* p = new_parent; p; p = p->parent)
        if (p == this) return 0;

    // The world placement is captured before detaching, while the old parent is still there to
    // read through.
    const float x = EntityX(1), y = EntityY(1), z = EntityZ(1);
    const float pitch = EntityPitch(1), yaw = EntityYaw(1), roll = EntityRoll(1);
    const float wsx = EntityScaleX(1), wsy = EntityScaleY(1), wsz = EntityScaleZ(1);

    // This reference keeps the entity alive through ListRemove if the old parent's child_list held
    // the last one.
    const std::shared_ptr<TEntity> self = shared_from_this();
    if (parent) {
        ListRemove(parent->child_list, this);
        parent = nullptr;
    }
    // The local values are set to the old world values. That is final for a root and the starting
    // point for the other two cases.
    px = x;
    py = y;
    pz = -z;
    rx = -pitch;
    ry = yaw;
    rz = roll;
    sx = wsx;
    sy = wsy;
    sz = wsz;

    if (!new_parent) {
        UpdateMat(1);
    } else if (glob == 1) {
        AddParent(new_parent);
        PositionEntity(x, y, z, 1);
        RotateEntity(pitch, yaw, roll, 1);
        ScaleEntity(wsx, wsy, wsz, 1);
    } else {
        // Here the old world values become offsets from the new parent, so the entity moves with
        // the parent.
        AddParent(new_parent);
        UpdateMat(0);
    }
    // The entity's own children follow its new world matrix at once.
    if (!child_list.empty()) UpdateChildren(this);
    return 0;
}

TEntity* TEntity::GetParent() {
    return parent;
}

int32_t TEntity::CountChildren() {
    return static_cast<int32_t>(child_list.size());
}

// Example: child_no 1 returns the first child, while 0, negatives and numbers past the end give
// nullptr.
std::shared_ptr<TEntity> TEntity::GetChild(int32_t child_no) {
    int32_t n = 0;
    for (const auto& child : child_list)
        if (++n == child_no) return child;
    return nullptr;
}

std::shared_ptr<TEntity> TEntity::FindChild(const std::string& child_name) {
    // Each child's whole subtree is searched before its next sibling, so the first match in that
    // order wins.
    for (const auto& child : child_list) {
        if (child->name == child_name) return child;
        if (auto found = child->FindChild(child_name)) return found;
    }
    return nullptr;
}

// Every descendant is added to no_children, so call with 0. Example: two children, one of them
// with three children of its own, gives 5.
int32_t TEntity::CountAllChildren(TEntity* ent, int32_t no_children) {
    for (const auto& child : ent->child_list)
        no_children = CountAllChildren(child.get(), no_children + 1);
    return no_children;
}

// no_children is a running counter shared by reference across the recursion and must start at 0.
// Numbering is depth-first pre-order from 1, the same order CountAllChildren counts in.
std::shared_ptr<TEntity> TEntity::GetChildFromAll(int32_t child_no, int32_t& no_children,
                                                  TEntity* ent) {
    if (!ent) ent = this;
    for (const auto& child : ent->child_list) {
        if (++no_children == child_no) return child;
        if (auto found = GetChildFromAll(child_no, no_children, child.get())) return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Space conversion

namespace {

// TFormPoint (point true) and TFormVector (point false): a vector takes the rotation and scale of
// each space but not its translation.
void tform(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent, bool point) {
    // A null source means the input is already in world space. z is negated on the way in and out
    // to match the stored convention.
    if (src_ent) {
        TMatrix m = src_ent->mat;
        if (!point) {
            m.grid[3][0] = m.grid[3][1] = m.grid[3][2] = 0.0f;
            m.grid[3][3] = 1.0f;
            m.grid[0][3] = m.grid[1][3] = m.grid[2][3] = 0.0f;
        }
        m.Translate(x, y, -z);
        x = m.grid[3][0];
        y = m.grid[3][1];
        z = -m.grid[3][2];
    }
    // The inverse is built by walking from the destination up to the root, undoing scale, roll,
    // pitch, yaw and, for points only, position at each level.
    if (dest_ent) {
        TMatrix m;
        m.LoadIdentity();
        for (TEntity* p = dest_ent; p; p = p->parent) {
            m.Scale(1.0f / p->sx, 1.0f / p->sy, 1.0f / p->sz);
            m.RotateRoll(-p->rz);
            m.RotatePitch(-p->rx);
            m.RotateYaw(-p->ry);
            if (point) m.Translate(-p->px, -p->py, -p->pz);
        }
        m.Translate(x, y, -z);
        x = m.grid[3][0];
        y = m.grid[3][1];
        z = -m.grid[3][2];
    }
    TEntity::tformed_x = x;
    TEntity::tformed_y = y;
    TEntity::tformed_z = z;
}

}  // namespace

int32_t TEntity::TFormPoint(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent) {
    tform(x, y, z, src_ent, dest_ent, true);
    return 0;
}

int32_t TEntity::TFormVector(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent) {
    tform(x, y, z, src_ent, dest_ent, false);
    return 0;
}

int32_t TEntity::TFormNormal(float x, float y, float z, TEntity* src_ent, TEntity* dest_ent) {
    TFormVector(x, y, z, src_ent, dest_ent);
    const float len =
        std::sqrt(tformed_x * tformed_x + tformed_y * tformed_y + tformed_z * tformed_z);
    // A zero vector has no direction: it stays zero instead of becoming NaN.
    if (len == 0.0f) return 0;
    tformed_x /= len;
    tformed_y /= len;
    tformed_z /= len;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Distances and angles

float TEntity::EntityDistanceSquared0(TEntity* ent2) {
    // This goes through EntityX/Y/Z, which negate z, but the squared result equals
    // EntityDistanceSquared's.
    const float dx = ent2->EntityX(1) - EntityX(1);
    const float dy = ent2->EntityY(1) - EntityY(1);
    const float dz = ent2->EntityZ(1) - EntityZ(1);
    return dx * dx + dy * dy + dz * dz;
}

float TEntity::EntityDistanceSquared(TEntity* ent2) {
    // The z sign does not matter once squared, so mat's translation row is read directly.
    const float dx = ent2->mat.grid[3][0] - mat.grid[3][0];
    const float dy = ent2->mat.grid[3][1] - mat.grid[3][1];
    const float dz = ent2->mat.grid[3][2] - mat.grid[3][2];
    return dx * dx + dy * dy + dz * dz;
}

float TEntity::EntityDistance(TEntity* ent2) {
    return std::sqrt(EntityDistanceSquared(ent2));
}

float TEntity::DeltaYaw(TEntity* ent2) {
    // The result is the negated horizontal angle from this entity toward ent2; this entity's own
    // yaw is not subtracted.
    const double dx = double(ent2->EntityX(1)) - EntityX(1);
    const double dz = double(ent2->EntityZ(1)) - EntityZ(1);
    return -atan2f_deg(dx, dz);
}

float TEntity::DeltaPitch(TEntity* ent2) {
    const double dx = double(ent2->EntityX(1)) - EntityX(1);
    const double dy = double(ent2->EntityY(1)) - EntityY(1);
    const double dz = double(ent2->EntityZ(1)) - EntityZ(1);
    return -atan2f_deg(dy, std::sqrt(dx * dx + dz * dz));
}

// ---------------------------------------------------------------------------------------------
// Copy protocol

namespace {

// The copy a CopyEntity call is making at the top of its subtree. When an entity is copied into
// its own subtree, that copy becomes one of the children being copied: it is left out, so the
// copy holds the subtree as it was and the recursion ends.
TEntity* copy_root = nullptr;

}  // namespace

// Fills a copy made by a subclass's CopyEntity with the base fields and registers it. It then
// copies the subtree by calling each child's CopyEntity with the copy as parent, which comes back
// here.
void TEntity::CopyBaseInto(const std::shared_ptr<TEntity>& copy, TEntity* parent_ent) {
    // Only the outermost call sets copy_root. EndCopy clears it when that call ends, by return or
    // by exception, so the next top-level copy starts from null.
    const bool top = copy_root == nullptr;
    if (top) copy_root = copy.get();
    struct EndCopy {
        bool top;
        ~EndCopy() {
            if (top) copy_root = nullptr;
        }
    } end_copy{top};

    TEntity& c = *copy;
    c.px = px, c.py = py, c.pz = pz;
    c.sx = sx, c.sy = sy, c.sz = sz;
    c.rx = rx, c.ry = ry, c.rz = rz;
    c.qw = qw, c.qx = qx, c.qy = qy, c.qz = qz;
    c.name = name;
    c.class_name = class_name;
    c.order = order;
    // A copy is always shown, whatever the original's hide value.
    c.hide = 0;
    c.cull_radius = cull_radius;
    c.radius_x = radius_x, c.radius_y = radius_y;
    c.box_x = box_x, c.box_y = box_y, c.box_z = box_z;
    c.box_w = box_w, c.box_h = box_h, c.box_d = box_d;
    c.collision_type = collision_type;
    c.pick_mode = pick_mode;
    c.obscurer = obscurer;

    // The parent is linked before ComputeMat so the copy's matrix composes onto the parent's.
    c.AddParent(parent_ent);
    c.EntityListAdd(world_entities);
    // A typed or pickable copy joins the same lists as the original, so it collides and can be
    // picked at once.
    if (c.collision_type != 0 && TCollisionPair::ValidType(c.collision_type))
        TCollisionPair::TypeList(c.collision_type).push_back(copy);
    if (c.pick_mode != 0) TPick::pickables.push_back(copy);

    c.ComputeMat();
    // The snapshot is taken after AddParent, so when parent_ent is this entity the snapshot holds
    // the copy itself, which the copy_root test skips.
    for (const auto& child : ListSnapshot(child_list))
        if (child.get() != copy_root) child->CopyEntity(copy.get());
}
