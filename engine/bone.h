#pragma once
// TBone: one node of an animated model's skeleton. Bones are made by the model loader, collected
// into their mesh's `bones` array and posed by keyframe animation; they are never drawn.
//
// A bone carries its rest pose (`n_` fields, in the conventions of the entity's own px ... qz),
// its keyframes, and the matrices posing computes: `mat2`, the pose relative to the mesh (the
// product through the bone ancestors only); `inv_mat`, the inverse of the rest transform (set by
// the loader, absent on a bone made by New alone); `tform_mat` = mat2 x inv_mat, the matrix
// vertex skinning applies. kx ... kqz hold the last interpolated key pose, where a blend into a
// new sequence starts from.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/anim_key.h"
#include "engine/entity.h"
#include "engine/matrix.h"

class TBone : public TEntity {
public:
    float n_px = 0, n_py = 0, n_pz = 0;            // rest position (pz negated, like pz)
    float n_sx = 0, n_sy = 0, n_sz = 0;            // rest scale
    float n_rx = 0, n_ry = 0, n_rz = 0;            // rest rotation in degrees (rx negated, like rx)
    float n_qw = 0, n_qx = 0, n_qy = 0, n_qz = 0;  // rest quaternion as read from the file
    std::shared_ptr<TAnimationKeys> keys;
    TMatrix mat2;                    // pose through the bone ancestors
    std::optional<TMatrix> inv_mat;  // inverse rest transform; absent until the loader sets it
    TMatrix tform_mat;               // mat2 x inv_mat
    float kx = 0, ky = 0, kz = 0;    // last interpolated key position
    float kqw = 0, kqx = 0, kqy = 0, kqz = 0;  // last interpolated key rotation

    TBone() = default;
    ~TBone() override;

    static std::shared_ptr<TBone> New() { return std::make_shared<TBone>(); }

    // A copy under parent_ent with the local transform, quaternion, name, class and order (not
    // the collision or pick settings), the rest pose, a deep copy of the keys, the key pose and
    // copies of the three matrices; children are copied under it. Keys or inv_mat absent on this
    // bone stay absent on the copy.
    std::shared_ptr<TEntity> CopyEntity(TEntity* parent_ent) override;
    // Bones draw nothing.
    int32_t Update() override;
    // The entity's FreeEntity, then the keys are dropped.
    int32_t FreeEntity() override;

    static int32_t UpdateBoneChildren(TEntity* ent);
};
