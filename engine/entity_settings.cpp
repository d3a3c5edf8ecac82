// TEntity: appearance, animation settings, collision settings and collision results.

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/collision_pair.h"
#include "engine/entity.h"
#include "engine/pick.h"
#include "runtime/files.h"

#include "engine/anim_key.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"

// ---------------------------------------------------------------------------------------------
// Appearance

int32_t TEntity::EntityColor(float r, float g, float b) {
    // Each channel is divided by 255, so 0 to 255 maps to 0 to 1 (for example 255 gives 1.0 and 51
    // gives 0.2). Without a brush the call changes nothing.
    if (!brush) return 0;
    brush->red = r / 255.0f;
    brush->green = g / 255.0f;
    brush->blue = b / 255.0f;
    return 0;
}

int32_t TEntity::EntityAlpha(float a) {
    if (brush) brush->alpha = a;
    return 0;
}

int32_t TEntity::EntityShininess(float s) {
    if (brush) brush->shine = s;
    return 0;
}

int32_t TEntity::EntityTexture(const std::shared_ptr<TTexture>& tex, int32_t frame, int32_t index) {
    // A layer outside 0 to 7 or a missing texture would reach past the brush's layers or read
    // a texture that is not there: such calls change nothing.
    if (!brush || !tex || index < 0 || index >= TBrush::kMaxLayers) return 0;
    brush->tex[index] = tex;
    // no_texs grows to cover the highest layer set so far and never shrinks here. Setting layer 2
    // on a brush with one layer makes it 3.
    if (brush->no_texs < index + 1) brush->no_texs = index + 1;
    // The frame is clamped into the texture's frames. Frame 9 on a texture with 4 frames becomes
    // 3, and -2 becomes 0.
    if (frame < 0) frame = 0;
    if (frame > tex->no_frames - 1) frame = tex->no_frames - 1;
    // The brush holds a single tex_frame, so each call sets it whatever layer it names.
    brush->tex_frame = frame;
    return 0;
}

int32_t TEntity::EntityBlend(int32_t blend) {
    if (brush) brush->blend = blend;
    // For a mesh, the blend also goes into every surface that has its own brush, so those surfaces
    // draw with the entity's blend.
    if (auto* mesh = dynamic_cast<TMesh*>(this))
        for (const auto& surf : mesh->surf_list)
            if (surf->brush) surf->brush->blend = blend;
    return 0;
}

int32_t TEntity::EntityFX(int32_t fx) {
    if (brush) brush->fx = fx;
    return 0;
}

int32_t TEntity::EntityAutoFade(float near_dist, float far_dist) {
    auto_fade = 1;
    fade_near = near_dist;
    fade_far = far_dist;
    return 0;
}

int32_t TEntity::PaintEntity(const std::shared_ptr<TBrush>& bru) {
    // Values are copied into the entity's existing brush object rather than sharing bru. Later
    // changes to bru therefore do not reach the entity, but the textures themselves are shared.
    if (!brush || !bru) return 0;
    brush->no_texs = bru->no_texs;
    brush->name = bru->name;
    brush->red = bru->red;
    brush->green = bru->green;
    brush->blue = bru->blue;
    brush->alpha = bru->alpha;
    brush->shine = bru->shine;
    brush->blend = bru->blend;
    brush->fx = bru->fx;
    brush->tex = bru->tex;
    return 0;
}

int32_t TEntity::EntityOrder(int32_t order_no) {
    order = order_no;
    // world_cameras is kept sorted by order, so a camera is taken out and inserted again at its
    // new place. Removing it first keeps it from appearing twice. shared_from_this needs the
    // camera to be held by a shared_ptr.
    if (auto* cam = dynamic_cast<TCamera*>(this)) {
        ListRemove(TCamera::world_cameras, cam);
        ListInsertByOrder(TCamera::world_cameras,
                          std::static_pointer_cast<TCamera>(shared_from_this()));
    }
    return 0;
}

int32_t TEntity::ShowEntity() {
    hide = 0;
    return 0;
}

int32_t TEntity::HideEntity() {
    hide = 1;
    return 0;
}

int32_t TEntity::Hidden() {
    // Walks up the parent chain. A shown child of a hidden grandparent gives 1.
    for (TEntity* e = this; e; e = e->parent)
        if (e->hide == 1) return 1;
    return 0;
}

int32_t TEntity::NameEntity(const std::string& e_name) {
    name = e_name;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Animation settings

bool TEntity::SeqFrames(int32_t seq, int32_t& first, int32_t& last) const {
    // A negative sequence or one past either array gives false and leaves first and last
    // untouched.
    if (seq < 0 || seq >= static_cast<int32_t>(anim_seqs_first.size()) ||
        seq >= static_cast<int32_t>(anim_seqs_last.size()))
        return false;
    first = anim_seqs_first[static_cast<size_t>(seq)];
    last = anim_seqs_last[static_cast<size_t>(seq)];
    return true;
}

float TEntity::WrapFrame(float t, int32_t first, int32_t last) {
    // A frame within the sequence, endpoints included, comes back unchanged.
    if (t >= static_cast<float>(first) && t <= static_cast<float>(last)) return t;
    const double length = double(last) - double(first);
    // When last is not after first, or when t is NaN or infinite, there is nothing to wrap by, so
    // the result is first.
    if (!(length > 0) || !std::isfinite(t)) return static_cast<float>(first);
    // What is left of the distance past the end after whole lengths (exact in double for the
    // frames a float holds, so the same frame as stepping a length at a time).
    if (t > static_cast<float>(last)) {
        // With first 10 and last 20, t = 35 leaves fmod(15, 10) = 5 and gives 15. t = 40 leaves 0
        // and gives 20, the last frame rather than the first.
        const double r = std::fmod(double(t) - last, length);
        return static_cast<float>(r == 0 ? double(last) : first + r);
    }
    // With first 10 and last 20, t = 3 leaves fmod(7, 10) = 7 and gives 13. t = 0 leaves 0 and
    // gives 10.
    const double r = std::fmod(first - double(t), length);
    return static_cast<float>(r == 0 ? double(first) : last - r);
}

int32_t TEntity::LoadAnimSeq(const std::string& file) {
    // When rt::fileType gives 0, nothing is loaded and the call returns 0.
    if (rt::fileType(file) == 0) return 0;
    if (!TMesh::anim_mesh_loader) return 0;  // no model loader in this build
    const std::shared_ptr<TEntity> loaded = TMesh::anim_mesh_loader(file, nullptr);
    if (!loaded) return 0;
    // Both this entity and the loaded one must carry animation. The loaded entity is freed on this
    // path as well as at the end.
    if (anim == 0 || loaded->anim == 0) {
        loaded->FreeEntity();
        return 0;
    }

    // The loaded animation follows the whole animation: sequence 0 grows to span both.
    const int32_t old_last = std::max(anim_seqs_last[0], 0);
    // Worked case: the old animation ends at 30 and the loaded one at 20. The new sequence spans
    // 30 to 50, and sequence 0 now ends at 50.
    const int32_t added = loaded->anim_seqs_last[0];
    no_seqs += 1;
    anim_seqs_first.push_back(anim_seqs_last[0]);
    anim_seqs_last.push_back(anim_seqs_last[0] + added);
    anim_seqs_last[0] += added;

    // Each bone's keys go on with the loaded bone of the same name: the loaded frame 0 takes the
    // place of the old last frame.
    if (auto* mesh = dynamic_cast<TMesh*>(this)) {
        // Bones are matched by name through FindChild on the loaded entity. A bone without keys or
        // without a match keeps its arrays as they were.
        for (const auto& bone : mesh->bones) {
            if (!bone || !bone->keys) continue;
            auto* other = dynamic_cast<TBone*>(loaded->FindChild(bone->name).get());
            if (!other || !other->keys) continue;
            TAnimationKeys& k = *bone->keys;
            const TAnimationKeys& o = *other->keys;
            // Keys past the old last frame (files number keys up to the frame count + 1) are
            // cut too, so the loaded frames start at the old last frame whatever the arrays held.
            auto join = [old_last](auto& mine, const auto& theirs) {
                // Keeping indices 0 to old_last - 1 puts the loaded key 0 at index old_last, the
                // old last frame.
                mine.resize(static_cast<size_t>(old_last));
                mine.insert(mine.end(), theirs.begin(), theirs.end());
            };
            join(k.flags, o.flags);
            join(k.px, o.px);
            join(k.py, o.py);
            join(k.pz, o.pz);
            join(k.sx, o.sx);
            join(k.sy, o.sy);
            join(k.sz, o.sz);
            join(k.qw, o.qw);
            join(k.qx, o.qx);
            join(k.qy, o.qy);
            join(k.qz, o.qz);
            // frames covers at least the new last frame, or more when the joined key arrays are
            // longer.
            k.frames = std::max(anim_seqs_last[0], static_cast<int32_t>(k.flags.size()) - 1);
        }
    }
    loaded->FreeEntity();
    return no_seqs;
}

int32_t TEntity::ExtractAnimSeq(int32_t first_frame, int32_t last_frame, int32_t seq) {
    // For seq 0 the frames are taken as they are. For any other sequence they count from that
    // sequence's first frame. Extracting 5 to 10 from a sequence spanning 30 to 50 gives a new
    // sequence of 35 to 40. The result is the new sequence's number.
    int32_t offset = 0;
    if (seq != 0) {
        int32_t first = 0, last = 0;
        if (!SeqFrames(seq, first, last)) return 0;
        offset = first;
    }
    no_seqs += 1;
    anim_seqs_first.push_back(first_frame + offset);
    anim_seqs_last.push_back(last_frame + offset);
    return no_seqs;
}

int32_t TEntity::Animate(int32_t mode, float speed, int32_t seq, int32_t trans) {
    int32_t first = 0, last = 0;
    if (!SeqFrames(seq, first, last)) return 0;  // no such sequence: nothing to play
    anim_mode = mode;
    anim_speed = speed;
    anim_seq = seq;
    anim_trans = trans;
    // Playback starts at the sequence's first frame. With a transition, anim_time instead starts
    // at 0 as the blend factor, so the override on the next line must come after this one.
    anim_time = static_cast<float>(first);
    anim_update = 1;
    if (trans > 0) anim_time = 0;
    return 0;
}

int32_t TEntity::SetAnimTime(float time, int32_t seq) {
    int32_t first = 0, last = 0;
    if (!SeqFrames(seq, first, last)) return 0;
    // Mode -1 with anim_update 0 keeps the world update from advancing the pose that is set here.
    anim_mode = -1;
    anim_speed = 0;
    anim_seq = seq;
    anim_trans = 0;
    anim_update = 0;
    // Whole sequence lengths are taken off (or added) until the frame lies in the sequence.
    const float t = WrapFrame(time + static_cast<float>(first), first, last);
    PoseAtFrame(t, first, last);
    anim_time = t;
    return 0;
}

int32_t TEntity::AnimSeq() {
    return anim_seq;
}

int32_t TEntity::AnimLength() {
    int32_t first = 0, last = 0;
    if (!SeqFrames(anim_seq, first, last)) return 0;
    // A sequence spanning 30 to 50 has length 20. An unknown anim_seq gives 0.
    return last - first;
}

float TEntity::AnimTime() {
    // During a transition anim_time holds the blend factor, not a frame, so 0 is reported.
    if (anim_trans > 0) return 0;
    if (anim_mode > 0 || anim_mode == -1) {
        int32_t first = 0, last = 0;
        if (!SeqFrames(anim_seq, first, last)) return 0;
        // The frame is reported relative to the sequence start: frame 35 in a sequence starting at
        // 30 reads 5.
        return anim_time - static_cast<float>(first);
    }
    return 0;
}

int32_t TEntity::Animating() {
    // Mode 0 (one frame) and mode -1 (a set frame) count as not animating.
    return (anim_trans > 0 || anim_mode > 0) ? 1 : 0;
}

// Both stay null until the keyframe animation module installs them. Until then PoseAtFrame and
// PoseBlend do nothing.
TEntity::AnimateFn TEntity::animate_mesh = nullptr;
TEntity::AnimateFn TEntity::animate_mesh2 = nullptr;

void TEntity::PoseAtFrame(float time, int32_t first, int32_t last) {
    if (animate_mesh) animate_mesh(this, time, first, last);
}

void TEntity::PoseBlend(float t, int32_t first, int32_t last) {
    if (animate_mesh2) animate_mesh2(this, t, first, last);
}

// ---------------------------------------------------------------------------------------------
// Collision and picking settings

int32_t TEntity::EntityRadius(float rx_, float ry_) {
    radius_x = rx_;
    // A y radius of 0 means a sphere: radius_y takes radius_x.
    radius_y = (ry_ == 0.0f) ? rx_ : ry_;
    return 0;
}

int32_t TEntity::EntityBox(float x, float y, float z, float w, float h, float d) {
    box_x = x, box_y = y, box_z = z;
    box_w = w, box_h = h, box_d = d;
    return 0;
}

int32_t TEntity::EntityType(int32_t type_no, int32_t recursive) {
    // Types outside 0 to 99 have no list: such a call changes nothing.
    if (!TCollisionPair::ValidType(type_no)) return 0;
    // Only a real change of type moves the entity between type lists. This keeps a repeated call
    // from adding it to the same list twice.
    const int32_t old = collision_type;
    if (old != type_no) {
        if (old != 0 && TCollisionPair::ValidType(old) && TCollisionPair::type_lists[old])
            ListRemove(*TCollisionPair::type_lists[old], this);
        if (type_no != 0) TCollisionPair::TypeList(type_no).push_back(shared_from_this());
    }
    collision_type = type_no;
    // The old position is reset to the current world position, so the next collision update does
    // not treat earlier movement as part of a sweep.
    old_x = EntityX(1);
    old_y = EntityY(1);
    old_z = EntityZ(1);
    // With recursive 1, every descendant takes the type, depth first.
    if (recursive == 1)
        for (const auto& child : child_list) child->EntityType(type_no, 1);
    return 0;
}

int32_t TEntity::GetEntityType() {
    return collision_type;
}

int32_t TEntity::EntityPickMode(int32_t no, int32_t obscure) {
    // The entity joins pickables only when it goes from mode 0 to a non-zero mode, and leaves it
    // only on the way back. Repeated calls therefore never add it twice.
    if (pick_mode == 0 && no != 0) TPick::pickables.push_back(shared_from_this());
    if (pick_mode != 0 && no == 0) ListRemove(TPick::pickables, this);
    pick_mode = no;
    obscurer = obscure;
    return 0;
}

int32_t TEntity::ResetEntity() {
    // Clears the stored results and restarts collision tracking from the entity's current world
    // position.
    no_collisions = 0;
    collision.clear();
    old_x = EntityX(1);
    old_y = EntityY(1);
    old_z = EntityZ(1);
    return 0;
}

int32_t TEntity::MeshCullRadius(float radius) {
    // Stored negated to mark a radius set by hand. Readers such as BoundingSphereNew take fabs.
    cull_radius = -radius;
    return 0;
}

int32_t TEntity::BoundingSphereNew(float& x, float& y, float& z, float& r) {
    x = EntityX(1);
    y = EntityY(1);
    z = EntityZ(1);
    r = std::fabs(cull_radius);
    // For a mesh, the centre is the middle of its local bounding box carried into world space.
    // This overwrites tformed_x/y/z. The radius grows by the largest absolute world scale: scales
    // 1, -3 and 2 multiply it by 3.
    if (auto* mesh = dynamic_cast<TMesh*>(this)) {
        TFormPoint(mesh->min_x + (mesh->max_x - mesh->min_x) / 2.0f,
                   mesh->min_y + (mesh->max_y - mesh->min_y) / 2.0f,
                   mesh->min_z + (mesh->max_z - mesh->min_z) / 2.0f, this, nullptr);
        x = tformed_x;
        y = tformed_y;
        z = tformed_z;
        float largest = std::fabs(EntityScaleX(1));
        if (std::fabs(EntityScaleY(1)) > largest) largest = std::fabs(EntityScaleY(1));
        if (std::fabs(EntityScaleZ(1)) > largest) largest = std::fabs(EntityScaleZ(1));
        r *= largest;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Collision results

namespace {

const TCollisionImpact* impact(const TEntity& e, int32_t index) {
    // Indices count from 1 and must lie within both no_collisions and the vector. Any other index
    // gives null, so the getters below return 0 or null.
    if (index < 1 || index > e.no_collisions || index > static_cast<int32_t>(e.collision.size()))
        return nullptr;
    return e.collision[index - 1].get();
}

}  // namespace

std::shared_ptr<TEntity> TEntity::EntityCollided(int32_t type_no) {
    // First searches this entity's own impacts for an entity of type_no. Failing that, it searches
    // entities of that type whose impacts name this entity, so a collision recorded only on the
    // other side is still found.
    if (!TCollisionPair::ValidType(type_no)) return nullptr;
    for (int32_t i = 0; i < no_collisions && i < static_cast<int32_t>(collision.size()); ++i) {
        const auto& hit = collision[i];
        if (hit && hit->ent && hit->ent->collision_type == type_no) return hit->ent;
    }
    const auto& list = TCollisionPair::type_lists[type_no];
    // A type that no entity has joined may have no list yet.
    if (!list) return nullptr;
    for (const auto& ent : *list)
        for (int32_t i = 0;
             i < ent->no_collisions && i < static_cast<int32_t>(ent->collision.size()); ++i)
            if (ent->collision[i] && ent->collision[i]->ent.get() == this) return ent;
    return nullptr;
}

int32_t TEntity::CountCollisions() {
    return no_collisions;
}

float TEntity::CollisionX(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->x : 0.0f;
}
float TEntity::CollisionY(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->y : 0.0f;
}
float TEntity::CollisionZ(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->z : 0.0f;
}
float TEntity::CollisionNX(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->nx : 0.0f;
}
float TEntity::CollisionNY(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->ny : 0.0f;
}
float TEntity::CollisionNZ(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->nz : 0.0f;
}
float TEntity::CollisionTime(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->time : 0.0f;
}
std::shared_ptr<TEntity> TEntity::CollisionEntity(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->ent : nullptr;
}
std::shared_ptr<TSurface> TEntity::CollisionSurface(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->surf : nullptr;
}
int32_t TEntity::CollisionTriangle(int32_t index) {
    const auto* c = impact(*this, index);
    return c ? c->tri : 0;
}

// ---------------------------------------------------------------------------------------------
// Picking, forwarded to the picking front-end.

std::shared_ptr<TEntity> TEntity::EntityPick(float range) {
    return TPick::EntityPick(this, range);
}

std::shared_ptr<TEntity> TEntity::LinePick(float x, float y, float z, float dx, float dy, float dz,
                                           float radius) {
    // This entity takes no part: the line runs from (x, y, z) along (dx, dy, dz).
    return TPick::LinePick(x, y, z, dx, dy, dz, radius);
}

int32_t TEntity::EntityVisible(TEntity* src_ent, TEntity* dest_ent) {
    // The result depends only on the two entities passed in, not on this one.
    return TPick::EntityVisible(src_ent, dest_ent);
}
