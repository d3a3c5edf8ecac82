#include "engine/b3d_loader.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/anim_key.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/files.h"
#include "runtime/stream.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr size_t kMaxFileBytes = size_t{1} << 30;

[[noreturn]] void invalid() {
    throw std::runtime_error("Invalid b3d file");
}

bool knownTag(const char* t) {
    static const char* const kTags[] = {"TEXS", "BRUS", "NODE", "ANIM", "MESH",
                                        "VRTS", "TRIS", "BONE", "KEYS"};
    for (const char* k : kTags)
        if (std::memcmp(t, k, 4) == 0) return true;
    return false;
}

// Restores the current folder when the load ends, however it ends.
struct FolderGuard {
    std::string saved;
    bool changed = false;
    ~FolderGuard() {
        if (changed) rt::changeFolder(saved);
    }
};

// Bounded little-endian reads from the file's bytes.
struct Reader {
    const std::vector<uint8_t>& data;
    size_t pos = 0;

    int32_t readInt(size_t end) {
        if (pos > end || end - pos < 4) invalid();
        uint32_t v = uint32_t{data[pos]} | uint32_t{data[pos + 1]} << 8 |
                     uint32_t{data[pos + 2]} << 16 | uint32_t{data[pos + 3]} << 24;
        pos += 4;
        return static_cast<int32_t>(v);
    }
    float readFloat(size_t end) {
        const int32_t i = readInt(end);
        float f;
        std::memcpy(&f, &i, 4);
        return f;
    }
    std::string readString(size_t end) {
        if (pos > end) invalid();
        const void* zero = std::memchr(data.data() + pos, 0, end - pos);
        if (!zero) invalid();
        const size_t stop = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data.data());
        std::string s(reinterpret_cast<const char*>(data.data() + pos), stop - pos);
        pos = stop + 1;
        return s;
    }
    // The tag at pos when it is a known one, else "".
    const char* peekTag() const {
        if (data.size() - pos < 4 || pos > data.size()) return nullptr;
        const char* t = reinterpret_cast<const char*>(data.data() + pos);
        return knownTag(t) ? t : nullptr;
    }
    bool nextIs(const char* tag) const {
        const char* t = peekTag();
        return t && std::memcmp(t, tag, 4) == 0;
    }
};

struct NodeValues {
    std::string name;
    float px = 0, py = 0, pz = 0, sx = 1, sy = 1, sz = 1;
    float rx = 0, ry = 0, rz = 0;
    float qw = 1, qx = 0, qy = 0, qz = 0;
};

// An open chunk: where it ends and, for NODE chunks, the entity the node made.
struct OpenChunk {
    size_t end;
    bool node;
    TEntity* entity;
};

class Loader {
public:
    Loader(const std::vector<uint8_t>& data, TEntity* parent) : r_{data, 0}, parent_(parent) {}

    std::shared_ptr<TMesh> Run() {
        try {
            Parse();
        } catch (...) {
            // Leave nothing half-built behind: children were made after their parents.
            for (auto it = made_.rbegin(); it != made_.rend(); ++it) (*it)->FreeEntity();
            for (const auto& tex : new_textures_) tex->FreeTexture();
            throw;
        }
        return std::dynamic_pointer_cast<TMesh>(root_);
    }

private:
    Reader r_;
    TEntity* parent_;
    std::vector<OpenChunk> open_;
    std::vector<std::shared_ptr<TEntity>> made_;
    std::shared_ptr<TEntity> root_;
    TEntity* cur_parent_ = nullptr;
    int32_t level_ = -1;
    NodeValues node_;

    std::vector<std::shared_ptr<TTexture>> textures_;
    std::vector<std::shared_ptr<TTexture>> new_textures_;  // put in the texture cache by this load
    std::vector<std::shared_ptr<TBrush>> brushes_;

    std::shared_ptr<TMesh> mesh_;  // current mesh
    int32_t mesh_brush_ = -1;
    std::shared_ptr<TSurface> scratch_;
    bool vrts_normals_ = false;
    // Values a vertex record does not carry keep the last ones read in this file.
    float nx_ = 0, ny_ = 0, nz_ = 0, cr_ = 0, cg_ = 0, cb_ = 0, ca_ = 0;
    float tc_[3] = {0, 0, 0};

    // Surface being filled by consecutive TRIS chunks of one brush id.
    std::shared_ptr<TSurface> surf_;
    std::vector<int32_t> pending_;  // vertex indices into the scratch surface, as given
    int32_t tris_brush_ = 0;
    char prev_tag_[4] = {0, 0, 0, 0};

    int32_t frames_ = 0;
    int32_t bone_count_ = 0;
    std::shared_ptr<TBone> bone_;
    bool bone_finished_ = true;
    std::shared_ptr<TMesh> bone_mesh_;

    int64_t total_verts_ = 0;
    int64_t total_keys_ = 0;
    int64_t total_surfaces_ = 0;
    int64_t work_ = 0;

    void chargeVerts(int64_t n) {
        total_verts_ += n;
        if (total_verts_ > TModel::kMaxTotalVerts) invalid();
    }
    void chargeSurface() {
        if (++total_surfaces_ > TModel::kMaxTotalSurfaces) invalid();
    }
    void chargeWork(int64_t n) {
        work_ += n;
        if (work_ > TModel::kMaxWork) invalid();
    }

    void Parse() {
        const size_t size = r_.data.size();
        r_.pos = 12;
        while (r_.pos < size) {
            while (!open_.empty() && open_.back().end <= r_.pos) open_.pop_back();
            const size_t limit = open_.empty() ? size : open_.back().end;
            const char* tag = r_.peekTag();
            if (!tag) {
                ++r_.pos;
                continue;
            }
            char t[4];
            std::memcpy(t, tag, 4);
            r_.pos += 4;
            const int32_t len = r_.readInt(limit);
            if (len < 0 || static_cast<size_t>(len) > limit - r_.pos) invalid();
            const size_t end = r_.pos + static_cast<size_t>(len);
            char prev[4];
            std::memcpy(prev, prev_tag_, 4);
            std::memcpy(prev_tag_, t, 4);

            if (!std::memcmp(t, "TEXS", 4))
                Texs(end);
            else if (!std::memcmp(t, "BRUS", 4))
                Brus(end);
            else if (!std::memcmp(t, "NODE", 4))
                Node(end);
            else if (!std::memcmp(t, "MESH", 4))
                Mesh(end);
            else if (!std::memcmp(t, "VRTS", 4))
                Vrts(end);
            else if (!std::memcmp(t, "TRIS", 4))
                Tris(end, std::memcmp(prev, "TRIS", 4) == 0);
            else if (!std::memcmp(t, "ANIM", 4))
                Anim(end);
            else if (!std::memcmp(t, "BONE", 4))
                Bone(end);
            else
                Keys(end);
        }
        if (surf_) FinishSurface();
        if (bone_ && !bone_finished_) FinishBone();
    }

    // ---- Lists ------------------------------------------------------------------------------

    void Texs(size_t end) {
        while (r_.pos < end) {
            const std::string file = r_.readString(end);
            int32_t flags = r_.readInt(end);
            const int32_t blend = r_.readInt(end);
            const float u = r_.readFloat(end), v = r_.readFloat(end);
            const float su = r_.readFloat(end), sv = r_.readFloat(end);
            const float rot = r_.readFloat(end);
            auto tex = std::make_shared<TTexture>();
            tex->blend = blend;
            tex->coords = (flags & 65536) ? 1 : 0;
            flags &= ~65536;
            tex->u_pos = u;
            tex->v_pos = v;
            tex->u_scale = su;
            tex->v_scale = sv;
            tex->angle = rot * 180.0f / kPi;
            // The name is the file's: it stays in the model's folder, the current one while
            // the model loads.
            auto loaded = TTexture::LoadNamedTexture(file, "", flags, tex);
            // The texture given is the one filled and cached when the file was not cached yet.
            if (loaded && loaded == tex) new_textures_.push_back(loaded);
            textures_.push_back(std::move(loaded));
        }
    }

    void Brus(size_t end) {
        const int32_t n_texs = r_.readInt(end);
        if (n_texs < 0 || n_texs > 8) invalid();
        while (r_.pos < end) {
            auto bru = TBrush::CreateBrush(255, 255, 255);
            bru->no_texs = n_texs;
            bru->name = r_.readString(end);
            bru->red = r_.readFloat(end);
            bru->green = r_.readFloat(end);
            bru->blue = r_.readFloat(end);
            bru->alpha = r_.readFloat(end);
            bru->shine = r_.readFloat(end);
            bru->blend = r_.readInt(end);
            bru->fx = r_.readInt(end);
            for (int32_t i = 0; i < n_texs; ++i) {
                const int32_t id = r_.readInt(end);
                if (id >= static_cast<int32_t>(textures_.size())) invalid();
                bru->tex[static_cast<size_t>(i)] =
                    id < 0 ? nullptr : textures_[static_cast<size_t>(id)];
            }
            brushes_.push_back(bru);
        }
    }

    // ---- Hierarchy --------------------------------------------------------------------------

    void Node(size_t end) {
        // The enclosing nodes are the NODE chunks still open.
        int32_t depth = 0;
        TEntity* enclosing = nullptr;
        for (const auto& c : open_) {
            if (!c.node) continue;
            ++depth;
            if (c.entity) enclosing = c.entity;
        }
        if (depth >= TModel::kMaxNodeDepth) invalid();
        level_ = depth;
        cur_parent_ = level_ > 0 ? enclosing : nullptr;
        open_.push_back({end, true, nullptr});

        node_.name = r_.readString(end);
        node_.px = r_.readFloat(end);
        node_.py = r_.readFloat(end);
        node_.pz = -r_.readFloat(end);
        node_.sx = r_.readFloat(end);
        node_.sy = r_.readFloat(end);
        node_.sz = r_.readFloat(end);
        node_.qw = r_.readFloat(end);
        node_.qx = r_.readFloat(end);
        node_.qy = r_.readFloat(end);
        node_.qz = r_.readFloat(end);
        // The angles describe the same rotation as the node's matrix (made from the quaternion
        // with w and z negated, below), so rebuilding the matrix from them leaves it unchanged.
        float pitch = 0, yaw = 0, roll = 0;
        TQuaternion::QuatToEuler(-node_.qw, node_.qx, node_.qy, -node_.qz, pitch, yaw, roll);
        node_.rx = -pitch;
        node_.ry = yaw;
        node_.rz = roll;
        if (r_.nextIs("NODE") || r_.nextIs("ANIM")) MakeMesh();
    }

    // The NODE chunk innermost in the open ones, which the entity being made belongs to.
    void NoteEntity(TEntity* e) {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it)
            if (it->node) {
                it->entity = e;
                return;
            }
    }

    void SetEntityValues(TEntity& e, const char* cls) {
        e.class_name = cls;
        e.name = node_.name;
        e.px = node_.px;
        e.py = node_.py;
        e.pz = node_.pz;
        e.sx = node_.sx;
        e.sy = node_.sy;
        e.sz = node_.sz;
        e.rx = node_.rx;
        e.ry = node_.ry;
        e.rz = node_.rz;
        e.qw = node_.qw;
        e.qx = node_.qx;
        e.qy = node_.qy;
        e.qz = node_.qz;
    }

    std::shared_ptr<TMesh> MakeMesh() {
        auto mesh = TMesh::New();
        SetEntityValues(*mesh, "Mesh");
        made_.push_back(mesh);
        mesh->EntityListAdd(TEntity::world_entities);
        NoteEntity(mesh.get());
        if (!root_) {
            root_ = mesh;
            mesh->AddParent(parent_);
        } else if (level_ > 0) {
            mesh->AddParent(cur_parent_);
        }
        TMatrix m;
        TQuaternion::QuatToMat(-node_.qw, node_.qx, node_.qy, -node_.qz, m);
        m.grid[3][0] = node_.px;
        m.grid[3][1] = node_.py;
        m.grid[3][2] = node_.pz;
        m.Scale(node_.sx, node_.sy, node_.sz);
        if (mesh->parent) {
            mesh->mat = mesh->parent->mat;
            mesh->mat.Multiply(m);
        } else {
            mesh->mat = m;
        }
        return mesh;
    }

    // ---- Geometry ---------------------------------------------------------------------------

    void Mesh(size_t end) {
        open_.push_back({end, false, nullptr});
        mesh_brush_ = r_.readInt(end);
        if (mesh_brush_ < -1 || mesh_brush_ >= static_cast<int32_t>(brushes_.size())) invalid();
        mesh_ = MakeMesh();
    }

    void Vrts(size_t end) {
        const int32_t flags = r_.readInt(end);
        const int32_t sets = r_.readInt(end);
        const int32_t set_size = r_.readInt(end);
        if (sets < 0 || sets > 8) invalid();
        if (sets > 0 && (set_size < 1 || set_size > 3)) invalid();
        const size_t rec =
            12 + ((flags & 1) ? 12 : 0) + ((flags & 2) ? 16 : 0) +
            static_cast<size_t>(sets) * static_cast<size_t>(std::max(set_size, 0)) * 4;
        if ((end - r_.pos) % rec != 0) invalid();
        const size_t count = (end - r_.pos) / rec;
        vrts_normals_ = (flags & 1) != 0;
        scratch_ = TSurface::New();
        auto& s = *scratch_;
        for (size_t i = 0; i < count; ++i) {
            const float x = r_.readFloat(end), y = r_.readFloat(end), z = r_.readFloat(end);
            if (flags & 1) {
                nx_ = r_.readFloat(end);
                ny_ = r_.readFloat(end);
                nz_ = r_.readFloat(end);
            }
            if (flags & 2) {
                cr_ = r_.readFloat(end);
                cg_ = r_.readFloat(end);
                cb_ = r_.readFloat(end);
                ca_ = r_.readFloat(end);
            }
            const int32_t v = s.AddVertex(x, y, z, 0, 0, 0);
            s.VertexColor(v, cr_ * 255.0f, cg_ * 255.0f, cb_ * 255.0f, ca_);
            s.VertexNormal(v, nx_, ny_, nz_);
            for (int32_t set = 0; set < sets; ++set) {
                for (int32_t c = 0; c < set_size; ++c) tc_[c] = r_.readFloat(end);
                if (set < 2) s.VertexTexCoords(v, tc_[0], tc_[1], tc_[2], set);
            }
        }
    }

    void Tris(size_t end, bool prev_was_tris) {
        if (!mesh_) invalid();
        const int32_t brush_id = r_.readInt(end);
        if (brush_id < -1 || brush_id >= static_cast<int32_t>(brushes_.size())) invalid();
        if ((end - r_.pos) % 12 != 0) invalid();
        const int32_t verts = scratch_ ? scratch_->no_verts : 0;
        if (!prev_was_tris || brush_id != tris_brush_ || !surf_) {
            if (surf_) FinishSurface();
            chargeSurface();
            surf_ = mesh_->CreateSurface();
            pending_.clear();
        }
        tris_brush_ = brush_id;
        while (r_.pos < end) {
            for (int c = 0; c < 3; ++c) {
                const int32_t v = r_.readInt(end);
                if (v < 0 || v >= verts || v > 65535) invalid();
                pending_.push_back(v);
                surf_->vmin = std::min(surf_->vmin, v);
                surf_->vmax = std::max(surf_->vmax, v);
            }
        }
        if (mesh_brush_ != -1) mesh_->PaintEntity(brushes_[static_cast<size_t>(mesh_brush_)]);
        if (brush_id != -1) surf_->PaintSurface(brushes_[static_cast<size_t>(brush_id)]);
        if (!r_.nextIs("TRIS")) {
            FinishSurface();
            if (!vrts_normals_) {
                // Rebuilding walks every surface of the mesh, finding each by its number.
                int64_t cost = 1;
                for (const auto& sf : mesh_->surf_list) cost += sf->no_verts + mesh_->no_surfs;
                chargeWork(cost);
                mesh_->UpdateNormals();
            }
        }
    }

    // Gives the surface the vertex range its triangles use and the triangles, lowered into it.
    void FinishSurface() {
        auto surf = std::move(surf_);
        surf_.reset();
        if (pending_.empty() || !scratch_) return;
        const auto& s = *scratch_;
        const size_t lo = static_cast<size_t>(surf->vmin);
        const size_t n = static_cast<size_t>(surf->vmax - surf->vmin + 1);
        chargeVerts(static_cast<int64_t>(n));
        auto slice = [&](const std::vector<float>& src, size_t k) {
            return std::vector<float>(src.begin() + static_cast<std::ptrdiff_t>(lo * k),
                                      src.begin() + static_cast<std::ptrdiff_t>((lo + n) * k));
        };
        surf->vert_coords = slice(s.vert_coords, 3);
        surf->vert_norm = slice(s.vert_norm, 3);
        surf->vert_col = slice(s.vert_col, 4);
        surf->vert_tex_coords0 = slice(s.vert_tex_coords0, 2);
        surf->vert_tex_coords1 = slice(s.vert_tex_coords1, 2);
        surf->no_verts = static_cast<int32_t>(n);
        surf->vert_array_size = static_cast<int32_t>(n);
        for (size_t i = 0; i + 2 < pending_.size(); i += 3)
            surf->AddTriangle(pending_[i] - surf->vmin, pending_[i + 1] - surf->vmin,
                              pending_[i + 2] - surf->vmin);
        surf->reset_vbo = -1;
        pending_.clear();
    }

    // ---- Animation --------------------------------------------------------------------------

    void Anim(size_t end) {
        r_.readInt(end);  // flags
        const int32_t frames = r_.readInt(end);
        r_.readFloat(end);  // frame rate
        if (r_.pos != end) invalid();
        if (frames < 0 || frames > TModel::kMaxFrames) invalid();
        frames_ = frames;
        if (!mesh_) return;
        mesh_->anim = 1;
        mesh_->anim_seqs_first[0] = 0;
        mesh_->anim_seqs_last[0] = frames;
        for (const auto& surf : mesh_->surf_list) {
            chargeSurface();
            auto a = TSurface::New();
            const size_t n = static_cast<size_t>(std::max(surf->no_verts, 0));
            chargeVerts(static_cast<int64_t>(n));
            a->no_verts = surf->no_verts;
            a->vert_array_size = std::max(surf->no_verts, 1);
            a->vert_coords = surf->vert_coords;
            a->vert_coords.resize(static_cast<size_t>(a->vert_array_size) * 3, 0.0f);
            a->vmin = surf->vmin;
            a->vmax = surf->vmax;
            for (auto* v :
                 {&a->vert_bone1_no, &a->vert_bone2_no, &a->vert_bone3_no, &a->vert_bone4_no})
                v->assign(n + 1, 0);
            for (auto* v : {&a->vert_weight1, &a->vert_weight2, &a->vert_weight3, &a->vert_weight4})
                v->assign(n + 1, 0.0f);
            mesh_->anim_surf_list.push_back(a);
        }
    }

    void Bone(size_t end) {
        if (!mesh_) invalid();
        if ((end - r_.pos) % 8 != 0) invalid();
        if (bone_ && !bone_finished_) FinishBone();
        ++bone_count_;
        const int32_t verts = scratch_ ? scratch_->no_verts : 0;
        while (r_.pos < end) {
            const int32_t i = r_.readInt(end);
            const float w = r_.readFloat(end);
            if (i < 0 || i >= verts) invalid();
            chargeWork(static_cast<int64_t>(mesh_->anim_surf_list.size()) + 1);
            for (const auto& a : mesh_->anim_surf_list) {
                if (i < a->vmin || i > a->vmax) continue;
                const size_t at = static_cast<size_t>(i - a->vmin);
                if (at >= a->vert_weight1.size()) continue;
                int32_t* no[4] = {&a->vert_bone1_no[at], &a->vert_bone2_no[at],
                                  &a->vert_bone3_no[at], &a->vert_bone4_no[at]};
                float* wt[4] = {&a->vert_weight1[at], &a->vert_weight2[at], &a->vert_weight3[at],
                                &a->vert_weight4[at]};
                int slot = 0;
                while (slot < 4 && !(w > *wt[slot])) ++slot;
                if (slot == 4) continue;
                for (int k = 3; k > slot; --k) {
                    *no[k] = *no[k - 1];
                    *wt[k] = *wt[k - 1];
                }
                *no[slot] = bone_count_;
                *wt[slot] = w;
            }
        }

        total_keys_ += static_cast<int64_t>(frames_) + 1;
        if (total_keys_ > TModel::kMaxTotalKeys) invalid();
        auto bone = TBone::New();
        SetEntityValues(*bone, "Bone");
        bone->n_px = node_.px;
        bone->n_py = node_.py;
        bone->n_pz = node_.pz;
        bone->n_sx = node_.sx;
        bone->n_sy = node_.sy;
        bone->n_sz = node_.sz;
        bone->n_rx = node_.rx;
        bone->n_ry = node_.ry;
        bone->n_rz = node_.rz;
        bone->n_qw = node_.qw;
        bone->n_qx = node_.qx;
        bone->n_qy = node_.qy;
        bone->n_qz = node_.qz;
        bone->keys = TAnimationKeys::New();
        bone->keys->Resize(frames_);
        made_.push_back(bone);
        NoteEntity(bone.get());
        if (!root_)
            root_ = bone;
        else if (level_ > 0)
            bone->AddParent(cur_parent_);
        TMatrix m;
        TQuaternion::QuatToMat(-bone->n_qw, bone->n_qx, bone->n_qy, -bone->n_qz, m);
        m.grid[3][0] = bone->n_px;
        m.grid[3][1] = bone->n_py;
        m.grid[3][2] = bone->n_pz;
        if (bone->parent && dynamic_cast<TBone*>(bone->parent)) {
            bone->mat = bone->parent->mat;
            bone->mat.Multiply(m);
        } else {
            bone->mat = m;
        }
        bone->inv_mat = bone->mat.Inverse();
        bone_ = bone;
        bone_finished_ = false;
        bone_mesh_ = mesh_;
        if (!r_.nextIs("KEYS")) FinishBone();
    }

    void FinishBone() {
        bone_finished_ = true;
        bone_->EntityListAdd(TEntity::world_entities);
        auto& bones = bone_mesh_->bones;
        bones.resize(static_cast<size_t>(bone_count_));
        bones.back() = bone_;
    }

    void Keys(size_t end) {
        const int32_t flags = r_.readInt(end);
        const size_t rec =
            4 + ((flags & 1) ? 12 : 0) + ((flags & 2) ? 12 : 0) + ((flags & 4) ? 16 : 0);
        if ((end - r_.pos) % rec != 0) invalid();
        const int32_t kinds = flags & 7;
        while (r_.pos < end) {
            const int32_t frame = r_.readInt(end);
            float v[10] = {};
            int n = 0;
            if (flags & 1)
                for (int k = 0; k < 3; ++k) v[n++] = r_.readFloat(end);
            if (flags & 2)
                for (int k = 0; k < 3; ++k) v[n++] = r_.readFloat(end);
            if (flags & 4)
                for (int k = 0; k < 4; ++k) v[n++] = r_.readFloat(end);
            if (!bone_) continue;
            auto& k = *bone_->keys;
            if (frame < 0 || frame > TModel::kMaxFrames) invalid();
            if (frame > k.frames) {
                // Common exporters number keys from 1 to the frame count + 1: the arrays grow to
                // the highest key frame.
                total_keys_ += static_cast<int64_t>(frame) - k.frames;
                if (total_keys_ > TModel::kMaxTotalKeys) invalid();
                k.Resize(frame);
            }
            const size_t f = static_cast<size_t>(frame);
            k.flags[f] |= kinds;
            n = 0;
            if (flags & 1) {
                k.px[f] = v[n];
                k.py[f] = v[n + 1];
                k.pz[f] = -v[n + 2];
                n += 3;
            }
            if (flags & 2) {
                k.sx[f] = v[n];
                k.sy[f] = v[n + 1];
                k.sz[f] = v[n + 2];
                n += 3;
            }
            if (flags & 4) {
                k.qw[f] = -v[n];
                k.qx[f] = v[n + 1];
                k.qy[f] = v[n + 2];
                k.qz[f] = -v[n + 3];
            }
        }
        if (bone_ && !bone_finished_ && !r_.nextIs("KEYS")) FinishBone();
    }
};

std::vector<uint8_t> readAll(rt::Stream& s) {
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    for (;;) {
        const size_t got = s.read(buf, sizeof buf);
        if (got == 0) break;
        if (data.size() + got > kMaxFileBytes) invalid();
        data.insert(data.end(), buf, buf + got);
    }
    return data;
}

}  // namespace

std::shared_ptr<TEntity> TModel::LoadAnimMeshHook(const std::string& file, TEntity* parent) {
    return LoadAnimB3D(file, parent);
}

std::shared_ptr<TMesh> TModel::LoadAnimB3D(const std::string& file, TEntity* parent) {
    std::shared_ptr<rt::Stream> stream;
    try {
        stream = rt::openStream("littleendian::" + file, true, false);
    } catch (const std::exception&) {
        stream.reset();
    }
    if (!stream) throw std::runtime_error("File not found");

    FolderGuard folder;
    const size_t slash = file.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        folder.saved = rt::currentFolder();
        folder.changed = rt::changeFolder(file.substr(0, slash));
    }

    std::vector<uint8_t> data;
    try {
        data = readAll(*stream);
    } catch (const rt::StreamReadError&) {
        invalid();
    }
    stream.reset();

    if (data.size() < 4 || std::memcmp(data.data(), "BB3D", 4) != 0) invalid();
    if (data.size() < 12) invalid();
    Reader header{data, 8};
    const int32_t version = header.readInt(data.size());
    if (version / 100 > 0) throw std::runtime_error("Invalid b3d file version");

    Loader loader(data, parent);
    return loader.Run();
}

void TModel::TrimVerts(std::shared_ptr<TSurface>& surf) {
    if (!surf || surf->no_tris == 0) return;
    auto& s = *surf;
    const int32_t vmin = s.vmin, vmax = s.vmax;
    if (vmin < 0 || vmax < vmin || vmax >= s.no_verts) return;
    const size_t lo = static_cast<size_t>(vmin);
    const size_t n = static_cast<size_t>(vmax - vmin + 1);
    auto cut = [&](std::vector<float>& v, size_t k) {
        if (v.size() < (lo + n) * k) v.resize((lo + n) * k, 0.0f);
        v = std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(lo * k),
                               v.begin() + static_cast<std::ptrdiff_t>((lo + n) * k));
    };
    cut(s.vert_coords, 3);
    cut(s.vert_norm, 3);
    cut(s.vert_col, 4);
    cut(s.vert_tex_coords0, 2);
    cut(s.vert_tex_coords1, 2);
    const size_t idx = std::min(static_cast<size_t>(s.no_tris) * 3, s.tris.size());
    for (size_t i = 0; i < idx; ++i)
        s.tris[i] = static_cast<uint16_t>(static_cast<int32_t>(s.tris[i]) - vmin);
    s.no_verts = static_cast<int32_t>(n);
    s.vert_array_size = static_cast<int32_t>(n);
    s.reset_vbo = -1;
}

std::string TModel::b3dReadString(rt::Stream& stream) {
    std::string s;
    uint8_t c = 0;
    while (stream.read(&c, 1) == 1 && c != 0) s.push_back(static_cast<char>(c));
    return s;
}

std::string TModel::ReadTag(rt::Stream& stream) {
    const int64_t at = stream.pos();
    char t[4];
    const size_t got = stream.read(t, 4);
    stream.seek(at);
    return std::string(t, got);
}

int32_t TModel::NewTag(const std::string& tag) {
    return tag.size() == 4 && knownTag(tag.data()) ? 1 : 0;
}
