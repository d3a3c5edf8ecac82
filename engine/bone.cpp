/*
 * Implements the bone's entity overrides: copying a bone with its subtree, freeing it, and update
 * hooks that do nothing because bones are posed elsewhere. The namespace-scope constant calls
 * TAnimation::Install during static initialisation, so linking this file installs keyframe posing.
 */
#include "engine/bone.h"

#include "engine/animation.h"

TBone::~TBone() = default;

std::shared_ptr<TEntity> TBone::CopyEntity(TEntity* parent_ent) {
    auto copy = New();
    TBone& c = *copy;
    c.px = px, c.py = py, c.pz = pz;
    c.sx = sx, c.sy = sy, c.sz = sz;
    c.rx = rx, c.ry = ry, c.rz = rz;
    c.qw = qw, c.qx = qx, c.qy = qy, c.qz = qz;
    c.name = name;
    c.class_name = class_name;
    c.order = order;
    c.hide = 0;

    // The copy is linked under its parent before its matrix is built. With a parent it starts from
    // the parent's matrix and calls UpdateMat(0); without one it calls UpdateMat(1).
    c.AddParent(parent_ent);
    c.EntityListAdd(world_entities);
    if (c.parent) {
        c.mat = c.parent->mat;
        c.UpdateMat(0);
    } else {
        c.UpdateMat(1);
    }
    // Children are copied before the bone-only fields below are set.
    for (const auto& child : ListSnapshot(child_list)) child->CopyEntity(copy.get());

    c.n_px = n_px, c.n_py = n_py, c.n_pz = n_pz;
    c.n_sx = n_sx, c.n_sy = n_sy, c.n_sz = n_sz;
    c.n_rx = n_rx, c.n_ry = n_ry, c.n_rz = n_rz;
    c.n_qw = n_qw, c.n_qx = n_qx, c.n_qy = n_qy, c.n_qz = n_qz;
    c.keys = keys ? keys->Copy() : nullptr;
    c.kx = kx, c.ky = ky, c.kz = kz;
    c.kqw = kqw, c.kqx = kqx, c.kqy = kqy, c.kqz = kqz;
    c.mat2 = mat2.Copy();
    c.inv_mat = inv_mat;
    c.tform_mat = tform_mat.Copy();
    return copy;
}

int32_t TBone::Update() {
    return 0;
}

int32_t TBone::FreeEntity() {
    // The lock keeps this bone alive while TEntity::FreeEntity detaches it, so clearing keys
    // afterwards still touches a live object.
    const auto self = weak_from_this().lock();
    TEntity::FreeEntity();
    keys = nullptr;
    return 0;
}

int32_t TBone::UpdateBoneChildren(TEntity*) {
    return 0;
}

// Wherever bones can exist (the mesh code refers to this class), the world update and
// SetAnimTime pose meshes through keyframe animation.
namespace {
[[maybe_unused]] const bool kPosingInstalled = TAnimation::Install();
}
