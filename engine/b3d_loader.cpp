#include "engine/b3d_loader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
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

// The little-endian int32 at p.
int32_t le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    return static_cast<int32_t>(v);
}
float le32f(const uint8_t* p) {
    const int32_t i = le32(p);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

// The file's bytes, read whole.
struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// Bounded little-endian reads from the file's bytes. Records of a known size are taken whole
// (one bounds check for all of them) and decoded with le32.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    // The n bytes at pos, which must end by `end`; pos moves past them.
    const uint8_t* take(size_t n, size_t end) {
        if (pos > end || end - pos < n) invalid();
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    int32_t readInt(size_t end) { return le32(take(4, end)); }
    float readFloat(size_t end) { return le32f(take(4, end)); }
    std::string readString(size_t end) {
        if (pos > end) invalid();
        const void* zero = std::memchr(data + pos, 0, end - pos);
        if (!zero) invalid();
        const size_t stop = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
        std::string s(reinterpret_cast<const char*>(data + pos), stop - pos);
        pos = stop + 1;
        return s;
    }
    // The known tag at `at`, else Null.
    const char* tagAt(size_t at) const {
        if (at > size || size - at < 4) return nullptr;
        const char* t = reinterpret_cast<const char*>(data + at);
        return knownTag(t) ? t : nullptr;
    }
    const char* peekTag() const { return tagAt(pos); }
    bool nextIs(const char* tag) const {
        const char* t = peekTag();
        return t && std::memcmp(t, tag, 4) == 0;
    }
};

// The vertices of a VRTS chunk, as a surface would hold them (z negated, colours through 0 to
// 255 and back); surfaces copy the range their triangles use.
struct VertexTable {
    int32_t no_verts = 0;
    std::vector<float> coords, norm, col, tex0, tex1;
};

struct NodeValues {
    std::string name;
    float px = 0, py = 0, pz = 0, sx = 1, sy = 1, sz = 1;
    float rx = 0, ry = 0, rz = 0;
    float qw = 1, qx = 0, qy = 0, qz = 0;
};

// An open NODE chunk: where it ends, the entity the node made (Null until it makes one) and
// the innermost entity made by the nodes around it. The nodes around an open one cannot make
// entities while it is open (an entity belongs to the innermost open node), so `around` stays
// true for as long as the node is open.
struct OpenNode {
    size_t end;
    TEntity* entity;
    TEntity* around;
};

// Rough bytes of memory behind what a load makes, charged against its memory budget: the
// objects themselves and the small allocations hanging off them (lists, arrays, control blocks).
constexpr int64_t kMeshCost = sizeof(TMesh) + 512;
constexpr int64_t kBoneCost = sizeof(TBone) + sizeof(TAnimationKeys) + 512;
constexpr int64_t kSurfaceCost = sizeof(TSurface) + 256;
constexpr int64_t kBrushCost = sizeof(TBrush) + 64;
constexpr int64_t kTextureCost = sizeof(TTexture) + 64;
// Per vertex of a VRTS chunk's table and of a surface: position, normal, colour and two
// texture-coordinate pairs; of an animated surface: position, four bone numbers, four weights.
constexpr int64_t kVertexCost = (3 + 3 + 4 + 2 + 2) * 4;
constexpr int64_t kAnimVertexCost = (3 + 4 + 4) * 4;
// Per triangle: three 16-bit indices in the surface, three int32 waiting for its range.
constexpr int64_t kTriangleCost = 3 * 2 + 3 * 4;
// Per slot of a mesh's bones list (which grows by doubling).
constexpr int64_t kBoneSlotCost = 2 * sizeof(std::shared_ptr<TBone>);

class Loader {
public:
    Loader(const FileBytes& file, TEntity* parent)
        : r_{file.bytes.get(), file.size},
          parent_(parent),
          memory_left_(TModel::kMemoryFloor +
                       TModel::kMemoryPerFileByte * static_cast<int64_t>(file.size)),
          work_left_(TModel::kMaxWork + TModel::kWorkPerFileByte * static_cast<int64_t>(file.size)),
          keys_left_(TModel::kMaxTotalKeys) {}

    std::shared_ptr<TMesh> Run() {
        try {
            Parse();
        } catch (...) {
            // Leave nothing half-built behind. Freeing an entity frees its children, each found
            // at the front of its parent's list, so only the entities at the top of what this
            // load made are freed here (freeing each child by itself, last first, would search
            // its parent's whole list every time).
            std::vector<std::shared_ptr<TEntity>> tops;
            for (const auto& e : made_)
                if (!e->parent || e->parent == parent_) tops.push_back(e);
            for (auto it = tops.rbegin(); it != tops.rend(); ++it) (*it)->FreeEntity();
            for (const auto& tex : new_textures_) tex->FreeTexture();
            throw;
        }
        return std::dynamic_pointer_cast<TMesh>(root_);
    }

private:
    Reader r_;
    TEntity* parent_;
    std::vector<size_t> open_;     // ends of the open NODE and MESH chunks, innermost last
    std::vector<OpenNode> nodes_;  // the open NODE chunks, innermost last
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
    std::optional<VertexTable> scratch_;  // the vertices of the last VRTS chunk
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

    // Key arrays are sized and filled once the whole file has been read, so a file refused on
    // the way (past the key ceiling, say) allocates none of them, and each array is allocated
    // once, at its final size.
    struct BoneKeys {
        TBone* bone;
        int32_t last;  // highest frame its arrays hold: the frame count, or a key past it
    };
    // A KEYS chunk's records, for the bone at `bone` in bone_keys_.
    struct KeyChunk {
        size_t pos;  // first record, in the file's bytes
        size_t count;
        uint32_t bone;
        int32_t flags;
    };
    std::vector<BoneKeys> bone_keys_;
    std::vector<KeyChunk> key_chunks_;

    int64_t total_verts_ = 0;
    int64_t total_surfaces_ = 0;
    int64_t memory_left_;
    int64_t work_left_;
    int64_t keys_left_;

    void chargeMemory(int64_t bytes) {
        if (bytes > memory_left_) invalid();
        memory_left_ -= bytes;
    }
    void chargeVerts(int64_t n, int64_t cost) {
        total_verts_ += n;
        if (total_verts_ > TModel::kMaxTotalVerts) invalid();
        chargeMemory(n * cost);
    }
    void chargeSurface() {
        if (++total_surfaces_ > TModel::kMaxTotalSurfaces) invalid();
        chargeMemory(kSurfaceCost);
    }
    void chargeWork(int64_t n) {
        if (n > work_left_) invalid();
        work_left_ -= n;
    }
    void chargeKeys(int64_t slots) {
        if (slots > keys_left_) invalid();
        keys_left_ -= slots;
    }

    void Parse() {
        const size_t size = r_.size;
        r_.pos = 12;
        while (r_.pos < size) {
            while (!open_.empty() && open_.back() <= r_.pos) open_.pop_back();
            while (!nodes_.empty() && nodes_.back().end <= r_.pos) nodes_.pop_back();
            const size_t limit = open_.empty() ? size : open_.back();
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
        FillKeys();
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
            chargeMemory(kTextureCost + static_cast<int64_t>(file.size()));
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
            chargeMemory(kBrushCost);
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
        const auto depth = static_cast<int32_t>(nodes_.size());
        if (depth >= TModel::kMaxNodeDepth) invalid();
        TEntity* enclosing = nullptr;
        if (!nodes_.empty())
            enclosing = nodes_.back().entity ? nodes_.back().entity : nodes_.back().around;
        level_ = depth;
        cur_parent_ = level_ > 0 ? enclosing : nullptr;
        open_.push_back(end);
        nodes_.push_back({end, nullptr, enclosing});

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
        if (!nodes_.empty()) nodes_.back().entity = e;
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
        chargeMemory(kMeshCost + static_cast<int64_t>(node_.name.size()));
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
        open_.push_back(end);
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
        const uint8_t* p = r_.take(count * rec, end);
        chargeMemory(static_cast<int64_t>(count) * kVertexCost);
        vrts_normals_ = (flags & 1) != 0;
        auto& s = scratch_.emplace();
        s.no_verts = static_cast<int32_t>(count);
        s.coords.resize(count * 3);
        s.norm.resize(count * 3);
        s.col.resize(count * 4);
        s.tex0.assign(count * 2, 0.0f);
        s.tex1.assign(count * 2, 0.0f);
        for (size_t i = 0; i < count; ++i) {
            float* xyz = &s.coords[i * 3];
            xyz[0] = le32f(p);
            xyz[1] = le32f(p + 4);
            xyz[2] = -le32f(p + 8);
            p += 12;
            if (flags & 1) {
                nx_ = le32f(p);
                ny_ = le32f(p + 4);
                nz_ = le32f(p + 8);
                p += 12;
            }
            if (flags & 2) {
                cr_ = le32f(p);
                cg_ = le32f(p + 4);
                cb_ = le32f(p + 8);
                ca_ = le32f(p + 12);
                p += 16;
            }
            float* n = &s.norm[i * 3];
            n[0] = nx_;
            n[1] = ny_;
            n[2] = -nz_;
            // Stored as VertexColor stores a colour given in 0 to 255, with the same rounding.
            float* c = &s.col[i * 4];
            c[0] = cr_ * 255.0f / 255.0f;
            c[1] = cg_ * 255.0f / 255.0f;
            c[2] = cb_ * 255.0f / 255.0f;
            c[3] = ca_;
            for (int32_t set = 0; set < sets; ++set) {
                for (int32_t k = 0; k < set_size; ++k, p += 4) tc_[k] = le32f(p);
                if (set < 2) {
                    float* uv = set == 0 ? &s.tex0[i * 2] : &s.tex1[i * 2];
                    uv[0] = tc_[0];
                    uv[1] = tc_[1];
                }
            }
        }
    }

    void Tris(size_t end, bool prev_was_tris) {
        if (!mesh_) invalid();
        const int32_t brush_id = r_.readInt(end);
        if (brush_id < -1 || brush_id >= static_cast<int32_t>(brushes_.size())) invalid();
        if ((end - r_.pos) % 12 != 0) invalid();
        const size_t count = (end - r_.pos) / 4;
        const uint8_t* p = r_.take(count * 4, end);
        chargeMemory(static_cast<int64_t>(count / 3) * kTriangleCost);
        const int32_t verts = scratch_ ? scratch_->no_verts : 0;
        if (!prev_was_tris || brush_id != tris_brush_ || !surf_) {
            if (surf_) FinishSurface();
            chargeSurface();
            surf_ = mesh_->CreateSurface();
            pending_.clear();
        }
        tris_brush_ = brush_id;
        const size_t had = pending_.size();
        pending_.resize(had + count);
        int32_t* out = pending_.data() + had;
        int32_t vmin = surf_->vmin, vmax = surf_->vmax;
        for (size_t i = 0; i < count; ++i, p += 4) {
            const int32_t v = le32(p);
            if (v < 0 || v >= verts || v > 65535) invalid();
            out[i] = v;
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        surf_->vmin = vmin;
        surf_->vmax = vmax;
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
        chargeVerts(static_cast<int64_t>(n), kVertexCost);
        auto slice = [&](const std::vector<float>& src, size_t k) {
            return std::vector<float>(src.begin() + static_cast<std::ptrdiff_t>(lo * k),
                                      src.begin() + static_cast<std::ptrdiff_t>((lo + n) * k));
        };
        surf->vert_coords = slice(s.coords, 3);
        surf->vert_norm = slice(s.norm, 3);
        surf->vert_col = slice(s.col, 4);
        surf->vert_tex_coords0 = slice(s.tex0, 2);
        surf->vert_tex_coords1 = slice(s.tex1, 2);
        surf->no_verts = static_cast<int32_t>(n);
        surf->vert_array_size = static_cast<int32_t>(n);
        surf->AddTriangles(pending_.data(), static_cast<int32_t>(pending_.size() / 3), surf->vmin);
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
            chargeVerts(static_cast<int64_t>(n) + 1, kAnimVertexCost);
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
        const size_t count = (end - r_.pos) / 8;
        const uint8_t* p = r_.take(count * 8, end);
        for (size_t rec = 0; rec < count; ++rec, p += 8) {
            const int32_t i = le32(p);
            const float w = le32f(p + 4);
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

        chargeMemory(kBoneCost + static_cast<int64_t>(node_.name.size()));
        // Key slots for frames 0 to the frame count.
        chargeKeys(static_cast<int64_t>(frames_) + 1);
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
        bone_keys_.push_back({bone.get(), frames_});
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
        // Bones keep their load-wide numbers as places in the list, so a mesh whose bones come
        // after other meshes' bones has empty places ahead of its own.
        chargeMemory((static_cast<int64_t>(bone_count_) - static_cast<int64_t>(bones.size())) *
                     kBoneSlotCost);
        bones.resize(static_cast<size_t>(bone_count_));
        bones.back() = bone_;
    }

    // The arrays of a bone's keys, taken once per KEYS chunk as its records are written.
    struct KeyArrays {
        int32_t* flags;
        float *px, *py, *pz, *sx, *sy, *sz, *qw, *qx, *qy, *qz;
        explicit KeyArrays(TAnimationKeys& k)
            : flags(k.flags.data()),
              px(k.px.data()),
              py(k.py.data()),
              pz(k.pz.data()),
              sx(k.sx.data()),
              sy(k.sy.data()),
              sz(k.sz.data()),
              qw(k.qw.data()),
              qx(k.qx.data()),
              qy(k.qy.data()),
              qz(k.qz.data()) {}
    };

    // Bytes per key of a KEYS chunk with these flags.
    static size_t KeyRecordSize(int32_t flags) {
        return 4 + ((flags & 1) ? 12 : 0) + ((flags & 2) ? 12 : 0) + ((flags & 4) ? 16 : 0);
    }

    void Keys(size_t end) {
        const int32_t flags = r_.readInt(end);
        const size_t rec = KeyRecordSize(flags);
        if ((end - r_.pos) % rec != 0) invalid();
        const size_t count = (end - r_.pos) / rec;
        const uint8_t* p = r_.take(count * rec, end);
        if (!bone_) return;
        int32_t highest = -1;
        for (size_t i = 0; i < count; ++i) {
            const int32_t frame = le32(p + i * rec);
            if (frame < 0 || frame > TModel::kMaxFrames) invalid();
            highest = std::max(highest, frame);
        }
        // Keys always go to the most recently made bone.
        BoneKeys& bone = bone_keys_.back();
        if (highest > bone.last) {
            // Common exporters number keys from 1 to the frame count + 1: the arrays reach the
            // highest key frame.
            chargeKeys(static_cast<int64_t>(highest) - bone.last);
            bone.last = highest;
        }
        if (count > 0) {
            chargeMemory(static_cast<int64_t>(sizeof(KeyChunk)));
            key_chunks_.push_back({static_cast<size_t>(p - r_.data), count,
                                   static_cast<uint32_t>(bone_keys_.size() - 1), flags});
        }
        if (bone_ && !bone_finished_ && !r_.nextIs("KEYS")) FinishBone();
    }

    // Gives every bone its key arrays, sized to the highest frame it holds, and writes the keys
    // of every KEYS chunk into them in file order.
    void FillKeys() {
        for (const BoneKeys& b : bone_keys_) b.bone->keys = TAnimationKeys::New(b.last, b.last);
        for (const KeyChunk& c : key_chunks_) {
            auto& k = *bone_keys_[c.bone].bone->keys;
            KeyArrays a(k);
            const int32_t kinds = c.flags & 7;
            const size_t rec = KeyRecordSize(c.flags);
            const uint8_t* p = r_.data + c.pos;
            for (size_t i = 0; i < c.count; ++i, p += rec) {
                const size_t f = static_cast<size_t>(le32(p));
                a.flags[f] |= kinds;
                const uint8_t* v = p + 4;
                if (c.flags & 1) {
                    a.px[f] = le32f(v);
                    a.py[f] = le32f(v + 4);
                    a.pz[f] = -le32f(v + 8);
                    v += 12;
                }
                if (c.flags & 2) {
                    a.sx[f] = le32f(v);
                    a.sy[f] = le32f(v + 4);
                    a.sz[f] = le32f(v + 8);
                    v += 12;
                }
                if (c.flags & 4) {
                    a.qw[f] = -le32f(v);
                    a.qx[f] = le32f(v + 4);
                    a.qy[f] = le32f(v + 8);
                    a.qz[f] = -le32f(v + 12);
                }
            }
        }
    }
};

// Reads the stream: when it knows its size, that many bytes in one allocation; else to its end,
// in blocks that double.
FileBytes readAll(rt::Stream& s) {
    FileBytes file;
    const int64_t known = s.size();
    if (known > 0) {
        if (static_cast<uint64_t>(known) > kMaxFileBytes) invalid();
        file.bytes.reset(new uint8_t[static_cast<size_t>(known)]);
        while (file.size < static_cast<size_t>(known)) {
            const size_t got =
                s.read(file.bytes.get() + file.size, static_cast<size_t>(known) - file.size);
            if (got == 0) break;
            file.size += got;
        }
        return file;
    }
    size_t capacity = 65536;
    file.bytes.reset(new uint8_t[capacity]);
    for (;;) {
        if (file.size == capacity) {
            if (capacity > kMaxFileBytes) invalid();
            const size_t grown = std::min(capacity * 2, kMaxFileBytes + 1);
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[grown]);
            std::memcpy(bytes.get(), file.bytes.get(), file.size);
            file.bytes = std::move(bytes);
            capacity = grown;
        }
        const size_t got = s.read(file.bytes.get() + file.size, capacity - file.size);
        if (got == 0) break;
        file.size += got;
    }
    if (file.size > kMaxFileBytes) invalid();
    return file;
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

    FileBytes data;
    try {
        data = readAll(*stream);
    } catch (const rt::StreamReadError&) {
        invalid();
    }
    stream.reset();

    if (data.size < 4 || std::memcmp(data.bytes.get(), "BB3D", 4) != 0) invalid();
    if (data.size < 12) invalid();
    const int32_t version = le32(data.bytes.get() + 8);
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
