#pragma once
// Model files in the B3D chunk format, written byte by byte for tests and benchmarks: a chunk
// writer, and a skinned character shaped the way common exporters write one. Needs no test
// framework, so benchmarks can use it too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace b3d_writer {

// Little-endian byte writer.
struct Bytes {
    std::string b;
    Bytes& i(int32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 255));
        return *this;
    }
    Bytes& f(float v) {
        int32_t x;
        std::memcpy(&x, &v, 4);
        return i(x);
    }
    Bytes& s(const std::string& t) {
        b += t;
        b.push_back('\0');
        return *this;
    }
    Bytes& raw(const std::string& t) {
        b += t;
        return *this;
    }
};

// A unit quaternion, (w, x, y, z) as the file stores it.
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
};

// The rotation of `degrees` about the axis (ax, ay, az) (normalised here).
inline Quat AxisAngle(double degrees, double ax, double ay, double az) {
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    const double half = degrees * 3.14159265358979323846 / 360.0;
    const double s = std::sin(half) / len;
    return {static_cast<float>(std::cos(half)), static_cast<float>(ax * s),
            static_cast<float>(ay * s), static_cast<float>(az * s)};
}

inline std::string chunk(const std::string& tag, const std::string& content) {
    return Bytes().raw(tag).i(static_cast<int32_t>(content.size())).raw(content).b;
}

inline std::string file(const std::string& body, int32_t version = 1) {
    return Bytes().raw("BB3D").i(static_cast<int32_t>(body.size() + 4)).i(version).raw(body).b;
}

// A NODE chunk: name, position, scale 1 and rotation q, then its child chunks.
inline std::string node(const std::string& name, const std::string& children, float px, float py,
                        float pz, Quat q) {
    Bytes n;
    n.s(name).f(px).f(py).f(pz).f(1).f(1).f(1).f(q.w).f(q.x).f(q.y).f(q.z).raw(children);
    return chunk("NODE", n.b);
}

inline std::string anim(int32_t frames, float fps = 30) {
    return chunk("ANIM", Bytes().i(0).i(frames).f(fps).b);
}

// A BONE chunk from (vertex index, weight) records.
inline std::string bone(const std::vector<std::pair<int32_t, float>>& weights) {
    Bytes b;
    for (auto [v, w] : weights) b.i(v).f(w);
    return chunk("BONE", b.b);
}

// One key of a KEYS chunk; the chunk's flags say which values are written.
struct Key {
    int32_t frame = 0;
    float px = 0, py = 0, pz = 0;
    float sx = 1, sy = 1, sz = 1;
    Quat q;
};

inline std::string keys(int32_t flags, const std::vector<Key>& list) {
    Bytes k;
    k.i(flags);
    for (const Key& key : list) {
        k.i(key.frame);
        if (flags & 1) k.f(key.px).f(key.py).f(key.pz);
        if (flags & 2) k.f(key.sx).f(key.sy).f(key.sz);
        if (flags & 4) k.f(key.q.w).f(key.q.x).f(key.q.y).f(key.q.z);
    }
    return chunk("KEYS", k.b);
}

// The VRTS and TRIS chunks of a tube standing on the y axis: `rings` rings of `ring_verts`
// vertices, `step` apart from y = 0 up, with normals and one texture-coordinate set of two; the
// triangles join each ring to the next and carry brush id `brush`.
inline std::string tube(int rings, int ring_verts, float step, float radius, int32_t brush) {
    Bytes v;
    v.i(1).i(1).i(2);
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < ring_verts; ++k) {
            const double a = 6.283185307179586 * k / ring_verts;
            const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
            v.f(radius * c).f(step * static_cast<float>(r)).f(radius * s);
            v.f(c).f(0).f(s);
            v.f(static_cast<float>(k) / static_cast<float>(ring_verts))
                .f(static_cast<float>(r) / static_cast<float>(rings - 1));
        }
    Bytes t;
    t.i(brush);
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < ring_verts; ++k) {
            const int32_t a = r * ring_verts + k, b = r * ring_verts + (k + 1) % ring_verts;
            const int32_t c = a + ring_verts, d = b + ring_verts;
            t.i(a).i(c).i(b).i(b).i(c).i(d);
        }
    return chunk("VRTS", v.b) + chunk("TRIS", t.b);
}

// A skinned tube standing on the y axis, made the way common exporters write characters: one
// texture and one brush; a root mesh node turned by `root_rotation`, holding the mesh (normals,
// one texture-coordinate set of two), the ANIM chunk and a chain of `bones` nested bone nodes,
// each `segment` units above its parent; every bone keyed at frames 1 to frames + 1 (one more
// than the ANIM chunk counts), swaying about z. Vertices form rings of `ring_verts` around the
// axis, `rings_per_bone` rings per bone plus a closing ring; a bone's first ring is shared half
// and half with the bone below, the others belong to their bone alone.
struct Character {
    int bones = 6;
    int rings_per_bone = 2;
    int ring_verts = 13;
    int frames = 220;
    float segment = 1.0f;
    float radius = 0.25f;
    Quat root_rotation = AxisAngle(90, 1, 0, 0);
    std::string texture = "skin.png";

    int Rings() const { return bones * rings_per_bone + 1; }
    int Vertices() const { return Rings() * ring_verts; }

    // Sway of bone b at frame f, in degrees about z.
    static double Sway(int b, int f) { return 20.0 * std::sin(0.1 * f + 0.5 * b); }

    std::string Write() const {
        const float step = segment / static_cast<float>(rings_per_bone);
        const std::string geometry = tube(Rings(), ring_verts, step, radius, 0);

        std::string chain;
        for (int b = bones - 1; b >= 0; --b) {
            std::vector<std::pair<int32_t, float>> weights;
            for (int r = b * rings_per_bone; r <= (b + 1) * rings_per_bone; ++r) {
                const bool shared_below = r == b * rings_per_bone && b > 0;
                const bool shared_above = r == (b + 1) * rings_per_bone && b + 1 < bones;
                const float w = (shared_below || shared_above) ? 0.5f : 1.0f;
                for (int k = 0; k < ring_verts; ++k) weights.push_back({r * ring_verts + k, w});
            }
            std::vector<Key> list;
            const float rest_y = b == 0 ? 0.0f : segment;
            for (int f = 1; f <= frames + 1; ++f) {
                Key key;
                key.frame = f;
                key.py = rest_y;
                key.q = AxisAngle(Sway(b, f), 0, 0, 1);
                list.push_back(key);
            }
            chain = node("bone" + std::to_string(b + 1), bone(weights) + keys(7, list) + chain, 0,
                         rest_y, 0, Quat{});
        }

        Bytes texs;
        texs.s(texture).i(1).i(2).f(0).f(0).f(1).f(1).f(0);
        Bytes brus;
        brus.i(1).s("skin").f(1).f(1).f(1).f(1).f(0).i(1).i(0).i(0);
        return file(chunk("TEXS", texs.b) + chunk("BRUS", brus.b) +
                    node("character",
                         chunk("MESH", Bytes().i(0).raw(geometry).b) + anim(frames) + chain, 0, 0,
                         0, root_rotation));
    }
};

// A skinned model with a long animation keyed only at its key frames, made the way common
// exporters write one: a root mesh node holding the mesh (a tube of `vertices` vertices in rings
// of four standing on the y axis, with normals and one texture-coordinate set of two), the ANIM
// chunk and `bones` bones as nested NODE chunks in chains of `chain` (each chain runs up the
// tube), every bone with a BONE chunk and two KEYS chunks, positions and rotations, keyed at
// frames 1, 1 + key_every, ... up to frames + 1 (one more than the ANIM chunk counts). Every
// vertex is weighted by four bones of four different chains (0.4, 0.3, 0.2, 0.1), the bone of
// each chain at the vertex's height. Needs bones to be a multiple of chain, four chains at least.
struct SkinnedModel {
    int bones = 100;
    int frames = 3600;
    int key_every = 120;
    int vertices = 400;
    int chain = 10;
    float height = 2.0f;
    float radius = 0.5f;

    // The frames keyed, in order.
    std::vector<int32_t> KeyFrames() const {
        std::vector<int32_t> list;
        for (int f = 1; f <= frames + 1; f += key_every) list.push_back(f);
        if (list.back() != frames + 1) list.push_back(frames + 1);
        return list;
    }
    // Sway of bone b at frame f, in degrees about z.
    static double Sway(int b, int f) { return 4.0 * std::sin(0.01 * f + 0.7 * b); }

    std::string Write() const {
        const int rings = vertices / 4;
        const int chains = bones / chain;
        const float segment = height / static_cast<float>(chain);
        auto ringY = [&](int r) {
            return height * static_cast<float>(r) / static_cast<float>(rings - 1);
        };
        // Each bone's (vertex, weight) records.
        std::vector<std::vector<std::pair<int32_t, float>>> weights(static_cast<size_t>(bones));
        const float share[4] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (int vert = 0; vert < rings * 4; ++vert) {
            const int link = std::min(chain - 1, static_cast<int>(ringY(vert / 4) / segment));
            for (int i = 0; i < 4; ++i) {
                const int b = ((vert + i) % chains) * chain + link;
                weights[static_cast<size_t>(b)].push_back({vert, share[i]});
            }
        }
        const std::vector<int32_t> keyed = KeyFrames();
        std::string limbs;
        for (int c = 0; c < chains; ++c) {
            std::string limb;
            for (int link = chain - 1; link >= 0; --link) {
                const int b = c * chain + link;
                const float rest_y = link == 0 ? 0.0f : segment;
                std::vector<Key> list;
                for (int32_t f : keyed) {
                    Key key;
                    key.frame = f;
                    key.py = rest_y;
                    key.q = AxisAngle(Sway(b, f), 0, 0, 1);
                    list.push_back(key);
                }
                limb = node(
                    "bone" + std::to_string(b + 1),
                    bone(weights[static_cast<size_t>(b)]) + keys(1, list) + keys(4, list) + limb, 0,
                    rest_y, 0, Quat{});
            }
            limbs += limb;
        }
        return file(node("model",
                         chunk("MESH", Bytes().i(-1).raw(tube(rings, 4, ringY(1), radius, -1)).b) +
                             anim(frames) + limbs,
                         0, 0, 0, Quat{}));
    }
};

}  // namespace b3d_writer
