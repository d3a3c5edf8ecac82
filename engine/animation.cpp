#include "engine/animation.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/anim_key.h"
#include "engine/bone.h"
#include "engine/entity.h"
#include "engine/matrix.h"
#include "engine/mesh.h"
#include "engine/surface.h"

namespace {

// The key searches walk long runs of frames whose branches say nothing new to a fuzzer's coverage
// feedback; left uninstrumented, they run at full speed in fuzzing builds too.
#if defined(__clang__)
#define KEY_SEARCH_UNINSTRUMENTED __attribute__((no_sanitize("coverage")))
#else
#define KEY_SEARCH_UNINSTRUMENTED
#endif

// The keys of one bone, with the frames every array covers; frames outside hold no key.
struct KeyView {
    const TAnimationKeys& k;
    int64_t usable;

    explicit KeyView(const TAnimationKeys& keys) : k(keys), usable(keys.UsableFrames()) {}
    bool Has(int64_t f, int32_t bit) const {
        return f >= 0 && f < usable && (k.flags[static_cast<size_t>(f)] & bit) != 0;
    }
    // The first frame with the bit stepping down from `from` to `to` (both inclusive), or -1.
    // Frames outside the arrays are skipped without being visited.
    KEY_SEARCH_UNINSTRUMENTED int64_t Down(int64_t from, int64_t to, int32_t bit) const {
        const int32_t* flags = k.flags.data();
        const int64_t low = std::max<int64_t>(to, 0);
        int64_t f = std::min(from, usable - 1);
        // Keys may lie far apart (two keys a million frames from each other): runs without
        // the bit are passed a block at a time.
        while (f - low + 1 >= kBlock && !AnyHas(flags + (f - kBlock + 1), bit)) f -= kBlock;
        for (; f >= low; --f)
            if (flags[f] & bit) return f;
        return -1;
    }
    // The first frame with the bit stepping up from `from` to `to`, or -1.
    KEY_SEARCH_UNINSTRUMENTED int64_t Up(int64_t from, int64_t to, int32_t bit) const {
        const int32_t* flags = k.flags.data();
        const int64_t high = std::min(to, usable - 1);
        int64_t f = std::max<int64_t>(from, 0);
        while (high - f + 1 >= kBlock && !AnyHas(flags + f, bit)) f += kBlock;
        for (; f <= high; ++f)
            if (flags[f] & bit) return f;
        return -1;
    }

private:
    // Whether any of the kBlock flags from `block` on has the bit: one branch per block.
    static constexpr int64_t kBlock = 32;
    static bool AnyHas(const int32_t* block, int32_t bit) {
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
        for (int i = 0; i < kBlock; i += 4)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)));
        const __m128i with_bit = _mm_and_si128(any, _mm_set1_epi32(bit));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(with_bit, _mm_setzero_si128())) != 0xFFFF;
#else
        int32_t any = 0;
        for (int i = 0; i < kBlock; ++i) any |= block[i];
        return (any & bit) != 0;
#endif
    }
};

// The keys around a frame for one kind of key: the previous key (searching down from the frame,
// then down from the end of the sequence) and the next one (searching up from the frame + 1, then
// up from the start of the sequence, then the first frame once more). False when either search
// finds nothing.
//
// The sequence is taken as a cycle of last - first frames (the loop mode wraps the same way): a
// key found after a wrap counts as one cycle earlier (previous) or later (next). So a frame
// before the sequence's first key lies between its last key and its first, one after the last
// key between its last and its first, and both distances are positive: the frame is
// interpolated between the two keys, never extrapolated past either.
bool FindKeys(const KeyView& keys, float frame, int64_t first, int64_t last, int32_t bit,
              int64_t& prev, int64_t& next, float& t_prev, float& t_next) {
    const int64_t f = static_cast<int64_t>(frame);  // truncated; frame lies within the sequence
    const int64_t cycle = last > first ? last - first : 0;
    int64_t prev_at = 0, next_at = 0;  // where the keys lie relative to this cycle
    prev = keys.Down(f, first, bit);
    if (prev < 0) {
        prev = keys.Down(last, first, bit);
        prev_at = -cycle;
    }
    next = keys.Up(f + 1, last, bit);
    if (next < 0) {
        next = keys.Up(first, last, bit);
        if (next < 0 && keys.Has(first, bit)) next = first;
        next_at = cycle;
    }
    if (prev < 0 || next < 0) return false;
    t_prev = frame - static_cast<float>(prev + prev_at);
    t_next = static_cast<float>(next + next_at) - frame;
    return true;
}

float Lerp(float prev, float next, float t_prev, float t_next) {
    return prev + t_prev * (next - prev) / (t_prev + t_next);
}

struct Pose {
    float x, y, z;
    float qw, qx, qy, qz;
};

// Position from the two keys, or the previous key's when their distances cancel.
void BlendPosition(Pose& out, float px, float py, float pz, float nx, float ny, float nz,
                   float t_prev, float t_next) {
    if (t_prev + t_next == 0.0f) {
        out.x = px, out.y = py, out.z = pz;
        return;
    }
    out.x = Lerp(px, nx, t_prev, t_next);
    out.y = Lerp(py, ny, t_prev, t_next);
    out.z = Lerp(pz, nz, t_prev, t_next);
}

void BlendRotation(Pose& out, float pw, float px, float py, float pz, float nw, float nx, float ny,
                   float nz, float t_prev, float t_next) {
    if (t_prev + t_next == 0.0f) {
        out.qw = pw, out.qx = px, out.qy = py, out.qz = pz;
        return;
    }
    const float t = t_prev * (1.0f / (t_prev + t_next));
    TQuaternion::Slerp(px, py, pz, pw, nx, ny, nz, nw, out.qx, out.qy, out.qz, out.qw, t);
}

// The rest pose, in the convention of the keys (quaternion w and z negated, as the bind pose).
void RestPosition(const TBone& b, Pose& out) {
    out.x = b.n_px, out.y = b.n_py, out.z = b.n_pz;
}
void RestRotation(const TBone& b, Pose& out) {
    out.qw = -b.n_qw, out.qx = b.n_qx, out.qy = b.n_qy, out.qz = -b.n_qz;
}

// The bone's pose at `frame` of first..last.
Pose PoseAtFrame(const TBone& b, float frame, int64_t first, int64_t last) {
    Pose p{};
    RestPosition(b, p);
    RestRotation(b, p);
    if (!b.keys) return p;
    const KeyView keys(*b.keys);
    const TAnimationKeys& k = *b.keys;
    int64_t a = 0, c = 0;
    float ta = 0, tc = 0;
    if (FindKeys(keys, frame, first, last, TAnimationKeys::kPosition, a, c, ta, tc))
        BlendPosition(p, k.px[a], k.py[a], k.pz[a], k.px[c], k.py[c], k.pz[c], ta, tc);
    if (FindKeys(keys, frame, first, last, TAnimationKeys::kRotation, a, c, ta, tc))
        BlendRotation(p, k.qw[a], k.qx[a], k.qy[a], k.qz[a], k.qw[c], k.qx[c], k.qy[c], k.qz[c], ta,
                      tc);
    return p;
}

// The bone's pose `blend` of the way from its last pose to the first keys of first..last.
Pose PoseBlend(const TBone& b, float blend, int64_t first, int64_t last) {
    Pose p{};
    RestPosition(b, p);
    RestRotation(b, p);
    if (!b.keys) return p;
    const KeyView keys(*b.keys);
    const TAnimationKeys& k = *b.keys;
    const float t_next = 1.0f - blend;
    const int64_t pos = keys.Up(first, last, TAnimationKeys::kPosition);
    if (pos >= 0)
        BlendPosition(p, b.kx, b.ky, b.kz, k.px[pos], k.py[pos], k.pz[pos], blend, t_next);
    const int64_t rot = keys.Up(first, last, TAnimationKeys::kRotation);
    if (rot >= 0)
        BlendRotation(p, b.kqw, b.kqx, b.kqy, b.kqz, k.qw[rot], k.qx[rot], k.qy[rot], k.qz[rot],
                      blend, t_next);
    return p;
}

// Stores the pose in the bone and recomputes its matrices: mat (world), mat2 (through the bone
// ancestors), tform_mat (mat2 x inv_mat); then the matrices of whatever hangs below it.
void ApplyPose(TBone& b, const Pose& p) {
    b.kx = p.x, b.ky = p.y, b.kz = p.z;
    b.kqw = p.qw, b.kqx = p.qx, b.kqy = p.qy, b.kqz = p.qz;

    TMatrix local;
    TQuaternion::QuatToMat(p.qw, p.qx, p.qy, p.qz, local);
    local.grid[3][0] = p.x, local.grid[3][1] = p.y, local.grid[3][2] = p.z;
    b.mat = local;

    float pitch = 0, yaw = 0, roll = 0;
    TQuaternion::QuatToEuler(p.qw, p.qx, p.qy, p.qz, pitch, yaw, roll);
    b.rx = -pitch, b.ry = yaw, b.rz = roll;
    b.px = p.x, b.py = p.y, b.pz = p.z;

    b.mat2 = local;
    if (b.parent) {
        TMatrix world = b.parent->mat;
        world.Multiply(local);
        b.mat = world;
        if (const auto* parent_bone = dynamic_cast<const TBone*>(b.parent)) {
            TMatrix rel = parent_bone->mat2;
            rel.Multiply(local);
            b.mat2 = rel;
        }
    }
    b.tform_mat = b.mat2;
    if (b.inv_mat) b.tform_mat.Multiply(*b.inv_mat);
    if (!b.child_list.empty()) TEntity::UpdateChildren(&b);
}

TMesh* AnimatedMesh(TEntity* ent) {
    auto* mesh = dynamic_cast<TMesh*>(ent);
    return (mesh && mesh->anim != 0) ? mesh : nullptr;
}

}  // namespace

int32_t TAnimation::AnimateMesh(TEntity* ent, float frame, int32_t first, int32_t last) {
    TMesh* mesh = AnimatedMesh(ent);
    if (!mesh) return 0;
    mesh->anim_render = 1;
    if (frame > static_cast<float>(last)) frame = static_cast<float>(last);
    if (frame < static_cast<float>(first)) frame = static_cast<float>(first);
    if (std::isnan(frame)) frame = static_cast<float>(first);  // no frame to truncate
    for (const auto& bone : mesh->bones)
        if (bone) ApplyPose(*bone, PoseAtFrame(*bone, frame, first, last));
    VertexDeform(mesh);
    return 0;
}

int32_t TAnimation::AnimateMesh2(TEntity* ent, float blend, int32_t first, int32_t last) {
    TMesh* mesh = AnimatedMesh(ent);
    if (!mesh) return 0;
    mesh->anim_render = 1;
    for (const auto& bone : mesh->bones)
        if (bone) ApplyPose(*bone, PoseBlend(*bone, blend, first, last));
    VertexDeform(mesh);
    return 0;
}

int32_t TAnimation::VertexDeform(TMesh* mesh) {
    if (!mesh) return 0;
    const auto& bones = mesh->bones;
    const int64_t no_bones = static_cast<int64_t>(bones.size());
    auto surf_it = mesh->surf_list.begin();
    for (const auto& anim_surf : mesh->anim_surf_list) {
        if (surf_it == mesh->surf_list.end()) break;
        TSurface* rest_surf = (surf_it++)->get();
        TSurface* a = anim_surf.get();
        if (!a || !rest_surf) continue;
        a->reset_vbo |= TSurface::kVboCoords;

        // Vertices every array involved covers.
        size_t n = static_cast<size_t>(std::max(a->no_verts, 0));
        n = std::min({n, a->vert_coords.size() / 3, rest_surf->vert_coords.size() / 3});
        const std::vector<int32_t>* bone_no[4] = {&a->vert_bone1_no, &a->vert_bone2_no,
                                                  &a->vert_bone3_no, &a->vert_bone4_no};
        const std::vector<float>* weight[4] = {&a->vert_weight1, &a->vert_weight2, &a->vert_weight3,
                                               &a->vert_weight4};
        for (int k = 0; k < 4; ++k) n = std::min({n, bone_no[k]->size(), weight[k]->size()});

        const float* rest = rest_surf->vert_coords.data();
        float* out = a->vert_coords.data();
        for (size_t v = 0; v < n; ++v) {
            if ((*bone_no[0])[v] == 0) continue;
            const float x0 = rest[3 * v], y0 = rest[3 * v + 1], z0 = rest[3 * v + 2];
            float ox = 0, oy = 0, oz = 0;
            for (int k = 0; k < 4; ++k) {
                const int64_t no = (*bone_no[k])[v];
                if (no == 0) break;
                if (no < 1 || no > no_bones || !bones[static_cast<size_t>(no - 1)]) continue;
                const auto& m = bones[static_cast<size_t>(no - 1)]->tform_mat.grid;
                const float w = (*weight[k])[v];
                ox += w * (x0 * m[0][0] + y0 * m[1][0] + z0 * m[2][0] + m[3][0]);
                oy += w * (x0 * m[0][1] + y0 * m[1][1] + z0 * m[2][1] + m[3][1]);
                oz += w * (x0 * m[0][2] + y0 * m[1][2] + z0 * m[2][2] + m[3][2]);
            }
            out[3 * v] = ox, out[3 * v + 1] = oy, out[3 * v + 2] = oz;
        }
    }
    return 0;
}

int32_t TAnimation::NormaliseWeights(TMesh* mesh) {
    if (!mesh) return 0;
    for (const auto& anim_surf : mesh->anim_surf_list) {
        if (!anim_surf) continue;
        TSurface& a = *anim_surf;
        size_t n = static_cast<size_t>(std::max(a.no_verts, 0));
        n = std::min({n, a.vert_weight1.size(), a.vert_weight2.size(), a.vert_weight3.size(),
                      a.vert_weight4.size()});
        for (size_t v = 0; v < n; ++v) {
            const float s =
                a.vert_weight1[v] + a.vert_weight2[v] + a.vert_weight3[v] + a.vert_weight4[v];
            if (s == 0.0f || !(s < 0.99f || s > 1.01f)) continue;
            a.vert_weight1[v] /= s;
            a.vert_weight2[v] /= s;
            a.vert_weight3[v] /= s;
            a.vert_weight4[v] /= s;
        }
    }
    return 0;
}

bool TAnimation::Install() {
    TEntity::animate_mesh = &TAnimation::AnimateMesh;
    TEntity::animate_mesh2 = &TAnimation::AnimateMesh2;
    return true;
}
