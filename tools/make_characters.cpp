// make_characters: writes the two test characters the viewers load, and their textures.
//
// Usage: make_characters <output folder>
// Everything is computed from constants in this file, so two runs give the same bytes.
//
// Files (all XML files are text documents with CR LF line ends, an "<?xml ...?>" line, a HEADER
// element and then the main element; numbers are plain decimals, several numbers in one value
// are separated by single spaces):
//   test.xsf           paladin skeleton: 21 bones (hips, spine, chest, neck, head, clavicles,
//                      upper arms, forearms, hands, thighs, calves, feet, toes)
//   testp.xmf          paladin body: submesh 0 = torso, limbs, shoulder plates (well over 250
//                      triangles), submesh 1 = head and nose (under 250 triangles)
//   paladin_cape1.xmf  the cape: a two-sided cloth grid whose top row is pinned to the chest
//                      (physique weight 0) and whose other vertices are moved by springs
//   run.xaf            a 0.8 s running cycle (one key every 0.05 s, last key = first key)
//   paladin_chest.xrf  the paladin's material, one map: paladin.png (a 256 x 256 atlas)
//   cube.xsf           cube skeleton: a base bone and a top bone
//   cube.xmf           a subdivided cube (a die) with one morph target "sphere" that has a blend
//                      vertex for every vertex
//   cube.xaf           a 4 s cycle: the cube turns once about the vertical and twists its top
//   cube.xpf           a 4 s morph track "sphere", one key every 0.05 s
//   cube.xrf           the cube's material, one map: cube.png
//
// Axis conventions. The files use the authoring frame: x = the character's right, y = its front,
// z = up. The skeleton reader turns root bones (and the keys of root bones) by a quarter turn
// about x, which carries z-up to y-up, and the bone-space transforms are the inverse of each
// bone's rest pose before that turn. So every skinned point P appears at (P.x, P.z, -P.y): the
// characters stand upright (y up) and face -z. The paladin viewer turns its character half a turn
// about the vertical, so the paladin faces its camera; the cube's front face (-y here) faces the
// cube viewers' cameras.
//
// Rotations follow the character library: a quaternion q turns a vector v into conj(q) v q (the
// Hamilton product), so the turn by +a degrees about an axis (right-handed) is the quaternion
// (-axis sin(a/2), cos(a/2)), and the product a (x) b turns by a first, then by b. A child bone's
// absolute rotation is its relative rotation (x) its parent's absolute rotation. Each bone's own
// y axis points along the bone, so rest rotations are not the identity; every key of every track
// carries the bone's full relative rotation and translation (the translation of a bone other
// than the root is its rest offset).
//
// Winding. The engine stores the corners of every triangle in reverse order and draws the
// character's coordinates as they are, with back faces culled and counter-clockwise front faces.
// So the files store every triangle clockwise as seen from outside (its right-hand normal points
// inward); once reversed it is counter-clockwise from outside and the outside is what is drawn.
// Vertex normals point outward. The cape has a triangle pair of both windings per cell, so both of
// its sides are drawn.
//
// The cape. The character instance starts the spring system with the stored vertex positions as
// they are, while everything skinned appears turned by the quarter turn above. So the cape's free
// vertices (physique weight > 0) are stored where the spring system will hold them: hanging
// straight down from the pinned vertices as those are skinned at the first key of the running
// cycle, every spring at its rest length there. The cape then hangs in place from the first
// frame, however long that frame is. Its pinned vertices and all normals are in the authoring
// frame like everything else.
//
// Texture coordinates: u to the right, v downward from the image's top row.

#include <png.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double degrees) {
    return degrees * kPi / 180.0;
}

// ---------------------------------------------------------------------------------------------
// Maths in the character library's conventions.

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator-(Vec a) {
    return {-a.x, -a.y, -a.z};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec a) {
    return std::sqrt(dot(a, a));
}
Vec normalized(Vec a) {
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : Vec{0, 0, 1};
}

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};

// a (x) q: turn by a, then by q.
Quat mul(Quat a, Quat q) {
    return {a.w * q.x + a.x * q.w + a.y * q.z - a.z * q.y,
            a.w * q.y - a.x * q.z + a.y * q.w + a.z * q.x,
            a.w * q.z + a.x * q.y - a.y * q.x + a.z * q.w,
            a.w * q.w - a.x * q.x - a.y * q.y - a.z * q.z};
}
Quat conj(Quat q) {
    return {-q.x, -q.y, -q.z, q.w};
}

// conj(q) (x) v (x) q
Vec rotate(Vec v, Quat q) {
    Quat t = mul(mul(conj(q), Quat{v.x, v.y, v.z, 0}), q);
    return {t.x, t.y, t.z};
}

// The right-handed turn by `degrees` about `axis`.
Quat turn(Vec axis, double degrees) {
    Vec n = normalized(axis);
    double h = rad(degrees) / 2;
    double s = std::sin(h);
    return {-n.x * s, -n.y * s, -n.z * s, std::cos(h)};
}

// The shortest turn that carries direction `from` onto direction `to`.
Quat arc(Vec from, Vec to) {
    Vec a = normalized(from), b = normalized(to);
    double c = std::clamp(dot(a, b), -1.0, 1.0);
    Vec axis = cross(a, b);
    if (length(axis) < 1e-9) {
        if (c > 0) return {};
        axis = std::fabs(a.x) < 0.9 ? cross(a, Vec{1, 0, 0}) : cross(a, Vec{0, 1, 0});
    }
    return turn(axis, std::acos(c) * 180.0 / kPi);
}

const Vec kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// The reader's correction of root bones: a quarter turn about x that carries z-up to y-up.
const Quat kRootCorrection{0.70710677, 0, 0, 0.70710677};

// ---------------------------------------------------------------------------------------------
// Number text and a small XML writer.

std::string num(double value, int decimals) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}
std::string num(int value) {
    return std::to_string(value);
}

std::string nums(std::initializer_list<double> values, int decimals) {
    std::string text;
    for (double v : values) {
        if (!text.empty()) text += ' ';
        text += num(v, decimals);
    }
    return text;
}
std::string vecText(Vec v, int decimals) {
    return nums({v.x, v.y, v.z}, decimals);
}
std::string quatText(Quat q) {
    return nums({q.x, q.y, q.z, q.w}, 7);
}

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Element> children;

    Element& attr(const std::string& key, const std::string& value) {
        attributes.emplace_back(key, value);
        return *this;
    }
    Element& child(const std::string& childName, const std::string& childText = {}) {
        children.push_back(Element{childName, {}, childText, {}});
        return children.back();
    }
};

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void writeElement(std::string& out, const Element& e, int level) {
    std::string indent(2 * level, ' ');
    std::string open = indent + "<" + e.name;
    for (const auto& [key, value] : e.attributes) open += " " + key + "=\"" + escape(value) + "\"";
    if (!e.children.empty()) {
        out += open + ">\r\n";
        if (!e.text.empty()) out += indent + "  " + escape(e.text) + "\r\n";
        for (const auto& c : e.children) writeElement(out, c, level + 1);
        out += indent + "</" + e.name + ">\r\n";
    } else if (!e.text.empty()) {
        out += open + ">" + escape(e.text) + "</" + e.name + ">\r\n";
    } else {
        out += open + "/>\r\n";
    }
}

// A character file: the XML declaration, a header naming the format, then the main element.
std::string document(const std::string& format, const Element& main) {
    std::string out = "<?xml version=\"1.0\"?>\r\n";
    Element header{"HEADER", {}, {}, {}};
    header.attr("FORMAT", format).attr("VERSION", "1");
    writeElement(out, header, 0);
    writeElement(out, main, 0);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Skeletons.

struct BoneDef {
    std::string name;
    int parent;  // -1 for the root
    Vec joint;   // rest position of the joint, authoring frame
    Vec dir;     // where the bone points; its local y axis is turned onto this
};

struct Skeleton;

// Absolute bone states as the character instance computes them from a pose, with the reader's
// correction of the root applied: what skinning sees.
struct PosedSkeleton {
    std::vector<Quat> rot;
    std::vector<Vec> pos;
    // Where skinning puts point p of the authoring frame with one influence on `bone`.
    Vec skin(const Skeleton& s, int bone, Vec p) const;
};

struct Skeleton {
    std::vector<BoneDef> bones;
    std::vector<Quat> absRot;  // rest rotation in the authoring frame
    std::vector<Quat> relRot;  // rest rotation relative to the parent
    std::vector<Vec> relPos;   // rest translation relative to the parent

    int add(const std::string& name, int parent, Vec joint, Vec dir) {
        bones.push_back({name, parent, joint, dir});
        return static_cast<int>(bones.size()) - 1;
    }
    int id(const std::string& name) const {
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i].name == name) return static_cast<int>(i);
        return -1;
    }
    void finish() {
        size_t n = bones.size();
        absRot.resize(n);
        relRot.resize(n);
        relPos.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const BoneDef& b = bones[i];
            absRot[i] = arc(kY, b.dir);
            if (b.parent < 0) {
                relRot[i] = absRot[i];
                relPos[i] = b.joint;
            } else {
                Quat parentRot = absRot[b.parent];
                relRot[i] = mul(absRot[i], conj(parentRot));
                relPos[i] = rotate(b.joint - bones[b.parent].joint, conj(parentRot));
            }
        }
    }

    // Relative rotation of bone i when it is turned by `motion` about its joint, `motion` being
    // expressed in the axes of the authoring frame as its parent stands at rest.
    Quat posed(size_t i, Quat motion) const {
        int p = bones[i].parent;
        if (p < 0) return mul(relRot[i], motion);
        Quat parentRot = absRot[p];
        return mul(relRot[i], mul(mul(parentRot, motion), conj(parentRot)));
    }

    PosedSkeleton pose(const std::function<Quat(size_t, double)>& motion,
                       const std::function<Vec(double)>& rootOffset, double t) const;

    Element element() const {
        Element root{"SKELETON", {}, {}, {}};
        root.attr("NUMBONES", num(static_cast<int>(bones.size())));
        for (size_t i = 0; i < bones.size(); ++i) {
            Element& e = root.child("BONE");
            e.attr("ID", num(static_cast<int>(i))).attr("NAME", bones[i].name);
            // Bone space: the inverse of the absolute rest pose (model space -> bone frame).
            Quat boneSpaceRot = conj(absRot[i]);
            Vec boneSpacePos = -rotate(bones[i].joint, boneSpaceRot);
            e.child("TRANSLATION", vecText(relPos[i], 5));
            e.child("ROTATION", quatText(relRot[i]));
            e.child("LOCALTRANSLATION", vecText(boneSpacePos, 5));
            e.child("LOCALROTATION", quatText(boneSpaceRot));
            e.child("PARENTID", num(bones[i].parent));
            for (size_t c = 0; c < bones.size(); ++c)
                if (bones[c].parent == static_cast<int>(i))
                    e.child("CHILDID", num(static_cast<int>(c)));
        }
        return root;
    }
};

PosedSkeleton Skeleton::pose(const std::function<Quat(size_t, double)>& motion,
                             const std::function<Vec(double)>& rootOffset, double t) const {
    PosedSkeleton p;
    for (size_t i = 0; i < bones.size(); ++i) {
        Quat rel = posed(i, motion(i, t));
        int parent = bones[i].parent;
        if (parent < 0) {
            p.rot.push_back(mul(rel, kRootCorrection));
            p.pos.push_back(rotate(relPos[i] + rootOffset(t), kRootCorrection));
        } else {
            p.rot.push_back(mul(rel, p.rot[parent]));
            p.pos.push_back(rotate(relPos[i], p.rot[parent]) + p.pos[parent]);
        }
    }
    return p;
}

Vec PosedSkeleton::skin(const Skeleton& s, int bone, Vec p) const {
    Quat boneSpaceRot = conj(s.absRot[bone]);
    Vec boneSpacePos = -rotate(s.bones[bone].joint, boneSpaceRot);
    return rotate(p, mul(boneSpaceRot, rot[bone])) + rotate(boneSpacePos, rot[bone]) + pos[bone];
}

// A skeletal cycle sampled every `step` seconds; `motion` gives bone i's turn at a time and
// `rootOffset` the root's displacement from its rest position.
Element animationElement(const Skeleton& s, double duration, double step,
                         const std::function<Quat(size_t, double)>& motion,
                         const std::function<Vec(double)>& rootOffset) {
    int keys = static_cast<int>(std::lround(duration / step)) + 1;
    Element root{"ANIMATION", {}, {}, {}};
    root.attr("DURATION", num(duration, 4))
        .attr("NUMTRACKS", num(static_cast<int>(s.bones.size())));
    for (size_t i = 0; i < s.bones.size(); ++i) {
        Element& track = root.child("TRACK");
        track.attr("BONEID", num(static_cast<int>(i))).attr("NUMKEYFRAMES", num(keys));
        for (int k = 0; k < keys; ++k) {
            // The last key repeats the first one, so the cycle closes on itself.
            double t = (k == keys - 1) ? 0.0 : k * step;
            Vec pos = s.relPos[i];
            if (s.bones[i].parent < 0) pos = pos + rootOffset(t);
            Element& key = track.child("KEYFRAME");
            key.attr("TIME", num(k * step, 4));
            key.child("TRANSLATION", vecText(pos, 5));
            key.child("ROTATION", quatText(s.posed(i, motion(i, t))));
        }
    }
    return root;
}

// ---------------------------------------------------------------------------------------------
// Meshes.

struct Influence {
    int bone;
    double weight;
};

struct Vertex {
    Vec pos, norm;
    double u = 0, v = 0;
    std::vector<Influence> influences;
    double physique = -1;  // < 0: no physique element
};

struct Spring {
    int a, b;
    double length;
};

struct Morph {
    std::string name;
    std::vector<Vec> pos, norm;
};

struct Submesh {
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;
    std::vector<Spring> springs;
    std::vector<Morph> morphs;

    int add(const Vertex& v) {
        vertices.push_back(v);
        return static_cast<int>(vertices.size()) - 1;
    }

    // Adds the triangle a, b, c given counter-clockwise as seen from outside (its right-hand
    // normal along the vertex normals) and stores it clockwise, for the engine reverses it.
    // Returns false for a triangle without area.
    bool addOutward(int a, int b, int c) {
        const Vec& pa = vertices[a].pos;
        Vec n = cross(vertices[b].pos - pa, vertices[c].pos - pa);
        if (length(n) < 1e-9) return false;
        Vec around = vertices[a].norm + vertices[b].norm + vertices[c].norm;
        if (dot(n, around) < 0) std::swap(b, c);
        faces.push_back({a, c, b});
        return true;
    }
};

// Influences: drops tiny weights, keeps the four largest, rounds to 4 decimals summing to 1.
std::vector<Influence> settle(std::vector<Influence> in) {
    std::vector<Influence> merged;
    for (const auto& i : in) {
        if (i.bone < 0 || i.weight <= 0.004) continue;
        bool found = false;
        for (auto& m : merged)
            if (m.bone == i.bone) m.weight += i.weight, found = true;
        if (!found) merged.push_back(i);
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
    if (merged.empty()) merged.push_back({in.front().bone, 1});
    if (merged.size() > 4) merged.resize(4);
    double sum = 0;
    for (const auto& m : merged) sum += m.weight;
    int total = 0;
    for (auto& m : merged) {
        int units = static_cast<int>(std::lround(m.weight / sum * 10000));
        m.weight = units;
        total += units;
    }
    merged[0].weight += 10000 - total;
    for (auto& m : merged) m.weight /= 10000;
    return merged;
}

struct Rect {  // a region of a texture, in pixels; u grows with x, v with y (downward)
    double x0, y0, x1, y1;
    double u(double f) const { return (x0 + 0.5 + (x1 - x0 - 1) * f) / 256.0; }
    double v(double f) const { return (y0 + 0.5 + (y1 - y0 - 1) * f) / 256.0; }
};

// A closed surface around an axis from `start` to `end`: rings of superellipse cross-sections,
// each ring (t along the axis 0..1, extent along e1, extent along e2). e1 is `hint` made
// perpendicular to the axis, e2 = axis x e1. Rings of zero extent are poles.
struct Ring {
    double t, a, b;
};
struct Part {
    Vec start, end, hint;
    std::vector<Ring> rings;
    int segments = 12;
    double exponent = 2;  // 2: ellipse; larger: towards a box
    Rect uv;              // u around from e1 towards e2; v from the end (top of rect) to the start
    bool vFromStart = false;  // v from the start (top of rect) to the end instead
    std::function<std::vector<Influence>(double t)> influences;
};

void addPart(Submesh& sm, const Part& p) {
    Vec axisFull = p.end - p.start;
    Vec axis = normalized(axisFull);
    Vec e1 = normalized(p.hint - axis * dot(p.hint, axis));
    Vec e2 = cross(axis, e1);
    int n = p.segments;
    int rings = static_cast<int>(p.rings.size());
    auto point = [&](int i, int j) {
        const Ring& r = p.rings[std::clamp(j, 0, rings - 1)];
        double th = 2 * kPi * (((i % n) + n) % n) / n;
        double c = std::cos(th), s = std::sin(th);
        double pw = 2.0 / p.exponent;
        double cs = std::copysign(std::pow(std::fabs(c), pw), c);
        double sn = std::copysign(std::pow(std::fabs(s), pw), s);
        return p.start + axisFull * r.t + e1 * (r.a * cs) + e2 * (r.b * sn);
    };
    int base = static_cast<int>(sm.vertices.size());
    for (int j = 0; j < rings; ++j) {
        const Ring& r = p.rings[j];
        bool pole = r.a == 0 && r.b == 0;
        std::vector<Influence> inf = settle(p.influences(r.t));
        for (int i = 0; i <= n; ++i) {
            Vertex v;
            v.pos = point(i, j);
            if (pole) {
                v.norm = j == 0 ? -axis : axis;
            } else {
                Vec du = point(i + 1, j) - point(i - 1, j);
                Vec dv = point(i, j + 1) - point(i, j - 1);
                v.norm = normalized(cross(du, dv));
            }
            v.u = p.uv.u(static_cast<double>(i) / n);
            v.v = p.uv.v(p.vFromStart ? r.t : 1.0 - r.t);
            v.influences = inf;
            sm.add(v);
        }
    }
    auto idx = [&](int i, int j) { return base + j * (n + 1) + i; };
    for (int j = 0; j + 1 < rings; ++j)
        for (int i = 0; i < n; ++i) {
            sm.addOutward(idx(i, j), idx(i + 1, j), idx(i + 1, j + 1));
            sm.addOutward(idx(i, j), idx(i + 1, j + 1), idx(i, j + 1));
        }
}

// Rings of a limb between two joints, with rounded caps of lengths ext0 and ext1 that reach past
// the joints; `radius`(s) gives the two extents at s (0 at joint a, 1 at joint b).
std::vector<Ring> limbRings(double segmentLength, double ext0, double ext1, int bodyRings,
                            const std::function<std::pair<double, double>(double)>& radius) {
    double total = segmentLength + ext0 + ext1;
    std::vector<Ring> rings;
    auto at = [&](double d, double scale) {
        double s = (d - ext0) / segmentLength;
        auto [a, b] = radius(std::clamp(s, 0.0, 1.0));
        rings.push_back({d / total, a * scale, b * scale});
    };
    const double capAngles[] = {0, 35, 62};
    for (double beta : capAngles) at(ext0 * (1 - std::cos(rad(beta))), std::sin(rad(beta)));
    for (int k = 0; k <= bodyRings; ++k) at(ext0 + segmentLength * k / bodyRings, 1.0);
    for (int k = 2; k >= 0; --k)
        at(total - ext1 * (1 - std::cos(rad(capAngles[k]))), std::sin(rad(capAngles[k])));
    return rings;
}

// Rings of an ellipsoid whose axis runs from start to end.
std::vector<Ring> ellipsoidRings(double a, double b, int count) {
    std::vector<Ring> rings;
    for (int k = 0; k < count; ++k) {
        double beta = kPi * k / (count - 1);
        double s = (k == 0 || k == count - 1) ? 0.0 : std::sin(beta);
        rings.push_back({(1 - std::cos(beta)) / 2, a * s, b * s});
    }
    return rings;
}

// Weights along a limb: half and half with the previous bone at joint a and with the next bone at
// joint b, fading to the limb's own bone over `blend` of its length.
std::function<std::vector<Influence>(double)> limbWeights(double segmentLength, double ext0,
                                                          double ext1, int prev, int self, int next,
                                                          double blend) {
    double total = segmentLength + ext0 + ext1;
    return [=](double t) {
        double s = (t * total - ext0) / segmentLength;
        double wp = prev >= 0 ? std::clamp(0.5 - s / (2 * blend), 0.0, 1.0) : 0.0;
        double wn = next >= 0 ? std::clamp(0.5 - (1 - s) / (2 * blend), 0.0, 1.0) : 0.0;
        double ws = std::max(0.0, 1.0 - wp - wn);
        return std::vector<Influence>{{self, ws}, {prev, wp}, {next, wn}};
    };
}

Element meshElement(const std::vector<Submesh>& submeshes) {
    Element root{"MESH", {}, {}, {}};
    root.attr("NUMSUBMESH", num(static_cast<int>(submeshes.size())));
    for (const Submesh& sm : submeshes) {
        Element& e = root.child("SUBMESH");
        e.attr("NUMVERTICES", num(static_cast<int>(sm.vertices.size())))
            .attr("NUMFACES", num(static_cast<int>(sm.faces.size())))
            .attr("material", "0")
            .attr("NUMLODSTEPS", "0")
            .attr("NUMSPRINGS", num(static_cast<int>(sm.springs.size())))
            .attr("NUMMORPHS", num(static_cast<int>(sm.morphs.size())))
            .attr("NUMTEXCOORDS", "1");
        for (size_t i = 0; i < sm.vertices.size(); ++i) {
            const Vertex& v = sm.vertices[i];
            Element& ve = e.child("VERTEX");
            ve.attr("ID", num(static_cast<int>(i)));
            ve.child("POS", vecText(v.pos, 4));
            ve.child("NORM", vecText(v.norm, 4));
            ve.child("TEXCOORD", nums({v.u, v.v}, 5));
            for (const Influence& inf : v.influences)
                ve.child("INFLUENCE", num(inf.weight, 4)).attr("ID", num(inf.bone));
            if (v.physique >= 0) ve.child("PHYSIQUE", num(v.physique, 4));
        }
        for (const Spring& s : sm.springs)
            e.child("SPRING")
                .attr("VERTEXID", num(s.a) + " " + num(s.b))
                .attr("COEF", "0.5")
                .attr("LENGTH", num(s.length, 5));
        for (const Morph& m : sm.morphs) {
            Element& me = e.child("MORPH");
            me.attr("NAME", m.name);
            for (size_t i = 0; i < m.pos.size(); ++i) {
                Element& bv = me.child("BLENDVERTEX");
                bv.attr("VERTEXID", num(static_cast<int>(i)));
                bv.child("POSITION", vecText(m.pos[i], 4));
                bv.child("NORMAL", vecText(m.norm[i], 4));
            }
        }
        for (const auto& f : sm.faces)
            e.child("FACE").attr("VERTEXID", num(f[0]) + " " + num(f[1]) + " " + num(f[2]));
    }
    return root;
}

struct Colour {
    int r, g, b, a;
};

Element materialElement(Colour ambient, Colour diffuse, Colour specular, double shininess,
                        const std::string& map) {
    auto text = [](Colour c) {
        return num(c.r) + " " + num(c.g) + " " + num(c.b) + " " + num(c.a);
    };
    Element root{"MATERIAL", {}, {}, {}};
    root.attr("NUMMAPS", "1");
    root.child("AMBIENT", text(ambient));
    root.child("DIFFUSE", text(diffuse));
    root.child("SPECULAR", text(specular));
    root.child("SHININESS", num(shininess, 3));
    root.child("MAP", map);
    return root;
}

// ---------------------------------------------------------------------------------------------
// Textures.

struct Rgb {
    double r, g, b;
};
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb c, double s) {
    return {c.r * s, c.g * s, c.b * s};
}

struct Canvas {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}

    void set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(c.r), 0L, 255L));
        pixels[i + 1] = static_cast<std::uint8_t>(std::clamp(std::lround(c.g), 0L, 255L));
        pixels[i + 2] = static_cast<std::uint8_t>(std::clamp(std::lround(c.b), 0L, 255L));
    }
    Rgb get(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {double(pixels[i]), double(pixels[i + 1]), double(pixels[i + 2])};
    }
    // Paints every pixel of [x0, x1) x [y0, y1) with paint(x, y).
    void fill(int x0, int y0, int x1, int y1, const std::function<Rgb(int, int)>& paint) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, paint(x, y));
    }
    // Blends colour c into the ellipse centred (cx, cy) with radii rx, ry (soft edge).
    void ellipse(double cx, double cy, double rx, double ry, Rgb c) {
        for (int y = static_cast<int>(cy - ry - 2); y <= cy + ry + 2; ++y)
            for (int x = static_cast<int>(cx - rx - 2); x <= cx + rx + 2; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                double d = std::sqrt(dx * dx + dy * dy);
                double cover = std::clamp((1.0 - d) * std::min(rx, ry) + 0.5, 0.0, 1.0);
                if (cover > 0) set(x, y, mix(get(x, y), c, cover));
            }
    }
};

// Deterministic value noise in [0, 1).
double hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / double(0x1000000);
}

bool writePng(const std::filesystem::path& path, const Canvas& c) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(c.width);
    image.height = static_cast<png_uint_32>(c.height);
    image.format = PNG_FORMAT_RGB;
    bool ok =
        png_image_write_to_file(&image, path.string().c_str(), 0, c.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The paladin.

// Atlas regions of paladin.png.
const Rect kTorsoUv{0, 0, 128, 128};
const Rect kUpperArmUv{128, 0, 192, 64};
const Rect kForearmUv{128, 64, 192, 128};
const Rect kThighUv{192, 0, 256, 64};
const Rect kCalfUv{192, 64, 256, 128};
const Rect kHeadUv{0, 128, 128, 192};
const Rect kGloveUv{128, 128, 160, 160};
const Rect kSkinUv{160, 128, 192, 160};
const Rect kBootUv{192, 128, 224, 160};
const Rect kPlateUv{224, 128, 256, 160};
const Rect kCapeUv{0, 192, 256, 256};

// Torso axis (authoring z), and where along it the chest emblem and the belt are.
constexpr double kTorsoBottom = 28.4, kTorsoTop = 51.6;
constexpr double kHeadBottom = 53.4, kHeadTop = 61.6;

Skeleton paladinSkeleton() {
    Skeleton s;
    int hips = s.add("hips", -1, {0, 0, 32.5}, kZ);
    int spine = s.add("spine", hips, {0, 0.1, 36.5}, kZ);
    int chest = s.add("chest", spine, {0, 0.2, 41.5}, kZ);
    int neck = s.add("neck", chest, {0, 0.3, 50.5}, kZ);
    s.add("head", neck, {0, 0.4, 53.5}, kZ);
    for (int side = 0; side < 2; ++side) {
        double m = side == 0 ? -1 : 1;  // left is -x
        std::string sfx = side == 0 ? "_l" : "_r";
        Vec shoulder{7.6 * m, 0.2, 48.5}, elbow{10.0 * m, 0.0, 39.8}, wrist{11.0 * m, 0.4, 31.5};
        Vec tip{11.3 * m, 0.6, 26.3};
        int clav = s.add("clavicle" + sfx, chest, {1.5 * m, 0.2, 48.5}, Vec{m, 0, 0});
        int upper = s.add("upperarm" + sfx, clav, shoulder, elbow - shoulder);
        int fore = s.add("forearm" + sfx, upper, elbow, wrist - elbow);
        s.add("hand" + sfx, fore, wrist, tip - wrist);
    }
    for (int side = 0; side < 2; ++side) {
        double m = side == 0 ? -1 : 1;
        std::string sfx = side == 0 ? "_l" : "_r";
        Vec hip{3.6 * m, 0, 31.0}, knee{3.8 * m, 0.4, 17.0}, ankle{3.9 * m, -0.2, 3.2};
        Vec toe{3.9 * m, 4.2, 1.0};
        int thigh = s.add("thigh" + sfx, hips, hip, knee - hip);
        int calf = s.add("calf" + sfx, thigh, knee, ankle - knee);
        int foot = s.add("foot" + sfx, calf, ankle, toe - ankle);
        s.add("toe" + sfx, foot, toe, kY);
    }
    s.finish();
    return s;
}

std::vector<Submesh> paladinBody(const Skeleton& s) {
    Submesh body, head;
    int hips = s.id("hips"), spine = s.id("spine"), chest = s.id("chest"), neck = s.id("neck"),
        headBone = s.id("head");

    // Torso: z, half depth (along -y), half width (along x).
    const double profile[][3] = {
        {28.4, 0, 0},     {28.7, 2.2, 3.0}, {29.3, 3.4, 5.0}, {30.5, 4.0, 6.3}, {32.5, 4.3, 6.8},
        {34.5, 4.0, 6.5}, {36.5, 3.7, 6.0}, {38.5, 3.8, 6.2}, {40.5, 4.1, 6.7}, {42.5, 4.4, 7.1},
        {44.5, 4.5, 7.3}, {46.5, 4.3, 7.3}, {48.0, 4.0, 7.0}, {49.3, 3.6, 6.2}, {50.4, 3.0, 4.6},
        {51.1, 2.0, 2.6}, {51.6, 0, 0}};
    Part torso;
    torso.start = {0, 0, kTorsoBottom};
    torso.end = {0, 0, kTorsoTop};
    torso.hint = -kY;
    torso.segments = 16;
    for (const auto& r : profile)
        torso.rings.push_back({(r[0] - kTorsoBottom) / (kTorsoTop - kTorsoBottom), r[1], r[2]});
    torso.uv = kTorsoUv;
    torso.influences = [=](double t) {
        double z = kTorsoBottom + t * (kTorsoTop - kTorsoBottom);
        // Tent weights between the bones' centres along the torso.
        const std::pair<double, int> centres[] = {
            {31, hips}, {38.5, spine}, {44.5, chest}, {53.5, neck}};
        if (z <= centres[0].first) return std::vector<Influence>{{hips, 1}};
        for (size_t k = 0; k + 1 < std::size(centres); ++k)
            if (z <= centres[k + 1].first) {
                double f = (z - centres[k].first) / (centres[k + 1].first - centres[k].first);
                return std::vector<Influence>{{centres[k].second, 1 - f},
                                              {centres[k + 1].second, f}};
            }
        return std::vector<Influence>{{neck, 1}};
    };
    addPart(body, torso);

    // Neck.
    {
        Vec a{0, 0.3, 49.8}, b{0, 0.4, 54.6};
        double len = length(b - a);
        Part p;
        p.start = a - normalized(b - a) * 0.8;
        p.end = b + normalized(b - a) * 0.8;
        p.hint = -kY;
        p.segments = 10;
        p.rings = limbRings(len, 0.8, 0.8, 3, [](double) { return std::pair{1.9, 1.9}; });
        p.uv = kSkinUv;
        p.influences = limbWeights(len, 0.8, 0.8, chest, neck, headBone, 0.5);
        addPart(body, p);
    }

    auto limb = [&](Submesh& sm, Vec ja, Vec jb, double ext0, double ext1, int bodyRings,
                    int segments, double exponent, Vec hint, Rect uv, int prev, int self, int next,
                    double blend, const std::function<std::pair<double, double>(double)>& radius) {
        double len = length(jb - ja);
        Vec d = normalized(jb - ja);
        Part p;
        p.start = ja - d * ext0;
        p.end = jb + d * ext1;
        p.hint = hint;
        p.segments = segments;
        p.exponent = exponent;
        p.rings = limbRings(len, ext0, ext1, bodyRings, radius);
        p.uv = uv;
        p.vFromStart = true;
        p.influences = limbWeights(len, ext0, ext1, prev, self, next, blend);
        addPart(sm, p);
    };
    auto taper = [](double r0, double r1, double bulge, double at) {
        return [=](double s) {
            double r = r0 + (r1 - r0) * s + bulge * std::exp(-std::pow((s - at) / 0.25, 2));
            return std::pair{r, r};
        };
    };

    for (const char* sfx : {"_l", "_r"}) {
        std::string x = sfx;
        const BoneDef& clav = s.bones[s.id("clavicle" + x)];
        int upper = s.id("upperarm" + x), fore = s.id("forearm" + x), hand = s.id("hand" + x);
        int thigh = s.id("thigh" + x), calf = s.id("calf" + x), foot = s.id("foot" + x),
            toe = s.id("toe" + x);
        double m = clav.joint.x < 0 ? -1 : 1;
        Vec shoulder = s.bones[upper].joint, elbow = s.bones[fore].joint,
            wrist = s.bones[hand].joint;
        Vec tip = wrist + s.bones[hand].dir;
        int clavId = s.id("clavicle" + x);

        limb(body, shoulder, elbow, 1.8, 1.4, 4, 10, 2, -kY, kUpperArmUv, clavId, upper, fore, 0.3,
             taper(2.2, 1.6, 0.2, 0.3));
        limb(body, elbow, wrist, 1.2, 0.6, 4, 10, 2, -kY, kForearmUv, upper, fore, hand, 0.3,
             taper(1.6, 1.2, 0.25, 0.3));
        // Hand: a flat box, palm towards the body.
        limb(body, wrist, tip, 0.5, 0.6, 2, 8, 3.0, Vec{-m, 0, 0}, kGloveUv, fore, hand, -1, 0.2,
             [](double s2) {
                 return std::pair{0.8, 1.5 - 0.2 * s2};
             });
        // Shoulder plate.
        {
            Part p;
            Vec centre{7.9 * m, 0.2, 49.2};
            Vec axis = normalized(Vec{0.45 * m, 0, 1});
            p.start = centre - axis * 2.3;
            p.end = centre + axis * 2.3;
            p.hint = -kY;
            p.segments = 12;
            p.rings = ellipsoidRings(3.5, 3.2, 7);
            p.uv = kPlateUv;
            p.influences = [=](double) {
                return std::vector<Influence>{{upper, 0.6}, {clavId, 0.4}};
            };
            addPart(body, p);
        }

        Vec hip = s.bones[thigh].joint, knee = s.bones[calf].joint, ankle = s.bones[foot].joint;
        limb(body, hip, knee, 2.5, 1.8, 5, 12, 2, -kY, kThighUv, hips, thigh, calf, 0.25,
             [](double s2) {
                 double r = 3.2 + (2.0 - 3.2) * s2 + 0.2 * std::exp(-std::pow((s2 - 0.3) / 0.3, 2));
                 return std::pair{r, r * 0.95};
             });
        limb(body, knee, ankle, 1.6, 1.2, 5, 12, 2, -kY, kCalfUv, thigh, calf, foot, 0.25,
             taper(2.0, 1.3, 0.35, 0.3));
        // Foot: a rounded box from behind the heel to the tip of the toes.
        {
            Vec heel{ankle.x, -2.4, 1.6}, toes{ankle.x, 6.6, 1.4};
            double len = length(toes - heel);
            Part p;
            p.start = heel;
            p.end = toes;
            p.hint = -kZ;
            p.segments = 10;
            p.exponent = 3.5;
            p.rings = limbRings(len - 1.6, 0.8, 0.8, 5, [](double s2) {
                return std::pair{1.6 - 0.7 * s2, 1.7 - 0.1 * s2};
            });
            p.uv = kBootUv;
            p.influences = [=](double t) {
                double f = std::clamp((t - 0.6) / 0.15, 0.0, 1.0);
                return std::vector<Influence>{{foot, 1 - f}, {toe, f}};
            };
            addPart(body, p);
        }
    }

    // Head and nose: the second submesh.
    {
        Part p;
        p.start = {0, 0.5, kHeadBottom};
        p.end = {0, 0.5, kHeadTop};
        p.hint = -kY;  // u = 0.5 looks forward
        p.segments = 12;
        p.rings = ellipsoidRings(3.8, 3.3, 9);
        p.uv = kHeadUv;
        p.influences = [=](double) { return std::vector<Influence>{{headBone, 1}}; };
        addPart(head, p);

        Vec a{0, 3.9, 57.6}, b{0, 4.6, 56.5};
        double len = length(b - a);
        Part nose;
        nose.start = a - normalized(b - a) * 0.3;
        nose.end = b + normalized(b - a) * 0.3;
        nose.hint = kZ;
        nose.segments = 6;
        nose.rings = limbRings(len, 0.3, 0.3, 1, [](double) { return std::pair{0.45, 0.5}; });
        nose.uv = kSkinUv;
        nose.influences = [=](double) { return std::vector<Influence>{{headBone, 1}}; };
        addPart(head, nose);
    }
    return {body, head};
}

// The running cycle: `phase` runs once round the circle per cycle; the right side is half a
// cycle behind the left. Angles in degrees; a turn about +x swings a hanging limb forward.
Quat paladinMotion(const Skeleton& s, size_t bone, double phase) {
    const std::string& name = s.bones[bone].name;
    bool right = name.size() > 2 && name.compare(name.size() - 2, 2, "_r") == 0;
    double p = right ? phase + kPi : phase;
    double sn = std::sin(p), cs = std::cos(p);
    auto base = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (name == "hips")
        return mul(turn(kZ, -6 * std::sin(phase)), turn(kX, -6));  // twist, then lean forward
    if (name == "spine") return turn(kZ, 4 * std::sin(phase));
    if (name == "chest") return mul(turn(kZ, 7 * std::sin(phase)), turn(kX, -2));
    if (name == "neck") return turn(kX, 5);
    if (name == "head") return mul(turn(kZ, -5 * std::sin(phase)), turn(kX, 5));
    if (base("clavicle")) return turn(kX, -4 * sn);
    if (base("upperarm")) return mul(turn(kY, right ? -6 : 6), turn(kX, 4 - 30 * sn));
    if (base("forearm")) return turn(kX, 80 - 18 * sn);
    if (base("hand")) return turn(kX, 10);
    if (base("thigh")) return turn(kX, 10 + 30 * sn);
    if (base("calf")) {
        double swing = std::pow((1 + std::cos(p + 0.4)) / 2, 2);
        double stance = std::max(0.0, std::sin(p - kPi / 2));
        return turn(kX, -(12 + 85 * swing + 22 * stance));
    }
    if (base("foot")) return turn(kX, 6 * cs - 16 * std::max(0.0, -sn));
    return {};
}

Vec paladinBob(double phase) {
    return {0, 0, 0.9 - 0.6 * std::cos(2 * phase)};
}

constexpr double kRunDuration = 0.8;

std::function<Quat(size_t, double)> runMotion(const Skeleton& s) {
    return
        [&s](size_t bone, double t) { return paladinMotion(s, bone, 2 * kPi * t / kRunDuration); };
}
Vec runOffset(double t) {
    return paladinBob(2 * kPi * t / kRunDuration);
}

// The cape: a grid behind the back whose top row is pinned to the chest. Its free vertices
// hang straight down from the pins as the pins stand at the first key of the running cycle, with
// every tie and spring at its rest length there, so a first frame of any length finds it at rest.
Submesh paladinCape(const Skeleton& s) {
    constexpr int kColumns = 9, kRows = 11;
    constexpr double kDrop = 23.5, kTopHalfWidth = 6.2, kBottomHalfWidth = 8.4;
    int chest = s.id("chest");
    Submesh cape;
    auto index = [](int row, int col) { return row * kColumns + col; };
    const PosedSkeleton start = s.pose(runMotion(s), runOffset, 0.0);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            double f = static_cast<double>(row) / (kRows - 1);
            double g = static_cast<double>(col) / (kColumns - 1);
            double x = kTopHalfWidth * (2 * g - 1);
            Vertex v;
            v.pos = {x, -7.0 + 2.2 * (x / kTopHalfWidth) * (x / kTopHalfWidth), 48.8};
            if (row > 0) {  // free: stored where the spring system will hold it
                Vec pin = start.skin(s, chest, v.pos);
                double spread =
                    (kTopHalfWidth + (kBottomHalfWidth - kTopHalfWidth) * f) / kTopHalfWidth;
                v.pos = {pin.x * spread, pin.y - kDrop * f, pin.z};
            }
            v.norm = -kY;
            v.u = kCapeUv.u(g);
            v.v = kCapeUv.v(f);
            v.influences = {{chest, 1}};
            v.physique = row == 0 ? 0.0 : 1.0;
            cape.add(v);
        }
    // The spring frame: pinned vertices as skinned at the first key, free ones as stored.
    std::vector<Vec> at;
    for (const Vertex& v : cape.vertices)
        at.push_back(v.physique == 0 ? start.skin(s, chest, v.pos) : v.pos);
    // Both sides of every cell, oriented in the spring frame (outside = behind the character,
    // +z there, which is -y in the authoring frame of the normals).
    for (int row = 0; row + 1 < kRows; ++row)
        for (int col = 0; col + 1 < kColumns; ++col) {
            int a = index(row, col), b = index(row, col + 1), c = index(row + 1, col + 1),
                d = index(row + 1, col);
            for (auto [p, q, r] : {std::array{a, b, c}, std::array{a, c, d}}) {
                Vec n = cross(at[q] - at[p], at[r] - at[p]);
                // Stored clockwise as seen from behind: its right-hand normal points forward.
                if (n.z > 0) std::swap(q, r);
                cape.faces.push_back({p, q, r});
                cape.faces.push_back({p, r, q});  // the same cell, seen from the front
            }
        }
    auto spring = [&](int a, int b) {
        if (cape.vertices[a].physique == 0 && cape.vertices[b].physique == 0) return;
        if (cape.vertices[b].physique == 0) std::swap(a, b);
        cape.springs.push_back({a, b, length(at[a] - at[b])});
    };
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col + 1 < kColumns; ++col) spring(index(row, col), index(row, col + 1));
    for (int row = 0; row + 1 < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) spring(index(row, col), index(row + 1, col));
    for (int row = 0; row + 1 < kRows; ++row)
        for (int col = 0; col + 1 < kColumns; ++col) {
            spring(index(row, col), index(row + 1, col + 1));
            spring(index(row, col + 1), index(row + 1, col));
        }
    // Last, a tie from each pinned vertex to every free vertex below it: the relaxation ends on
    // these, so no free vertex ends a frame further from its pin than at rest.
    for (int row = 2; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) spring(index(0, col), index(row, col));
    return cape;
}

// ---------------------------------------------------------------------------------------------
// The cube.

constexpr double kCubeHalf = 5.0;
const Vec kCubeCentre{0, 0, 10};
constexpr double kSphereRadius = 6.3;

Skeleton cubeSkeleton() {
    Skeleton s;
    int base = s.add("base", -1, {0, 0, 5}, kZ);
    s.add("top", base, {0, 0, 10}, Vec{0.2, 0.1, 1});
    s.finish();
    return s;
}

Submesh cubeMesh() {
    constexpr int kSteps = 8;
    Submesh sm;
    struct Face {
        Vec normal, right, up;
        int pips;
    };
    // Opposite faces add up to seven; 5 looks at the viewers' cameras.
    const Face faces[] = {{-kY, kX, kZ, 5},  {kY, -kX, kZ, 2}, {kX, kY, kZ, 3},
                          {-kX, -kY, kZ, 4}, {kZ, kX, kY, 1},  {-kZ, kX, -kY, 6}};
    Morph sphere{"sphere", {}, {}};
    for (const Face& f : faces) {
        int cell = f.pips - 1;
        Rect uv{64.0 * (cell % 4), 64.0 * (cell / 4), 64.0 * (cell % 4) + 64,
                64.0 * (cell / 4) + 64};
        int base = static_cast<int>(sm.vertices.size());
        for (int j = 0; j <= kSteps; ++j)        // down the face
            for (int i = 0; i <= kSteps; ++i) {  // across the face
                double a = static_cast<double>(i) / kSteps, b = static_cast<double>(j) / kSteps;
                Vertex v;
                v.pos = kCubeCentre + f.normal * kCubeHalf + f.right * (kCubeHalf * (2 * a - 1)) +
                        f.up * (kCubeHalf * (1 - 2 * b));
                v.norm = f.normal;
                v.u = uv.u(a);
                v.v = uv.v(b);
                double h =
                    std::clamp((v.pos.z - (kCubeCentre.z - kCubeHalf)) / (2 * kCubeHalf), 0.0, 1.0);
                v.influences = settle({{0, 1 - h}, {1, h}});
                sm.add(v);
                Vec radial = normalized(v.pos - kCubeCentre);
                sphere.pos.push_back(kCubeCentre + radial * kSphereRadius);
                sphere.norm.push_back(radial);
            }
        auto idx = [&](int i, int j) { return base + j * (kSteps + 1) + i; };
        for (int j = 0; j < kSteps; ++j)
            for (int i = 0; i < kSteps; ++i) {
                sm.addOutward(idx(i, j + 1), idx(i + 1, j + 1), idx(i + 1, j));
                sm.addOutward(idx(i, j + 1), idx(i + 1, j), idx(i, j));
            }
    }
    sm.morphs.push_back(sphere);
    return sm;
}

// The morph track's weights: one key every 0.05 s. The morph mixers take a weight close to that
// of the key before the play time (and 0 in the last interval), so dense keys give a smooth swell.
Element cubeMorphElement(double duration, double step) {
    int keys = static_cast<int>(std::lround(duration / step)) + 1;
    Element root{"ANIMATION", {}, {}, {}};
    root.attr("DURATION", num(duration, 4)).attr("NUMTRACKS", "1");
    Element& track = root.child("TRACK");
    track.attr("MORPHNAME", "sphere").attr("NUMKEYFRAMES", num(keys));
    for (int k = 0; k < keys; ++k) {
        double t = k * step;
        double w = 0.5 - 0.5 * std::cos(2 * kPi * t / duration);
        Element& key = track.child("KEYFRAME");
        key.attr("TIME", num(t, 4));
        key.child("WEIGHT", num(w, 4));
    }
    return root;
}

// ---------------------------------------------------------------------------------------------
// Texture painting.

Canvas paladinTexture() {
    Canvas c(256, 256);
    const Rgb steel{128, 140, 162}, darkSteel{72, 80, 98}, gold{214, 170, 60}, leather{104, 68, 40},
        cloth{70, 58, 54}, skin{226, 184, 152}, hair{92, 58, 34}, red{150, 22, 30};
    auto grain = [](int x, int y, int seed, double amount) {
        return 1.0 + amount * (hash(x, y, seed) - 0.5);
    };
    // Torso: breastplate with plate seams, an emblem on the chest, belt, tunic below.
    c.fill(0, 0, 128, 128, [&](int x, int y) {
        double around = std::cos(2 * kPi * (x + 0.5) / 128.0);  // -1 at the front, 1 at the back
        Rgb plate = mix(steel, darkSteel, 0.25 + 0.25 * around);
        if (y % 14 == 0) plate = scale(plate, 0.7);
        if (y >= 93 && y < 104) plate = mix(leather, scale(leather, 0.6), (y - 93) / 11.0);
        if (y >= 104) plate = scale(mix(steel, darkSteel, 0.55), (y - 104) % 8 == 0 ? 0.7 : 1.0);
        return scale(plate, grain(x, y, 1, 0.12));
    });
    c.ellipse(64, 42, 14, 10, scale(gold, 0.75));
    c.ellipse(64, 42, 11, 7.5, gold);
    c.ellipse(64, 42, 4, 13, scale(gold, 0.85));
    c.ellipse(64, 42, 12, 3, scale(gold, 0.85));
    c.ellipse(64, 98.5, 5, 4, gold);
    // Upper arms: mail; forearms: steel bracers with gloves at the wrist.
    c.fill(128, 0, 192, 64, [&](int x, int y) {
        double ring = (x % 4 == 0 || y % 3 == 0) ? 0.72 : 1.0;
        return scale(mix(steel, darkSteel, 0.3), ring * grain(x, y, 2, 0.1));
    });
    c.fill(128, 64, 192, 128, [&](int x, int y) {
        Rgb base = y < 116 ? steel : leather;
        if (y < 68 || (y > 110 && y < 116)) base = gold;
        return scale(base, grain(x, y, 3, 0.1));
    });
    // Thighs: cloth; calves: greaves with a knee plate.
    c.fill(192, 0, 256, 64, [&](int x, int y) { return scale(cloth, grain(x, y, 4, 0.25)); });
    c.fill(192, 64, 256, 128, [&](int x, int y) {
        Rgb base = y < 78 ? mix(steel, gold, 0.2) : mix(steel, darkSteel, 0.35);
        if (y == 78 || y == 79) base = darkSteel;
        return scale(base, grain(x, y, 5, 0.1));
    });
    // Head: skin, hair on the top and the back, a face looking forward (u = 0.5).
    c.fill(0, 128, 128, 192, [&](int x, int y) {
        double u = (x + 0.5) / 128.0;
        double back = std::min(u, 1.0 - u);  // 0 at the back, 0.5 at the front
        int hairLine = back < 0.22 ? 173 : (back < 0.3 ? 160 : 145);
        if (y < hairLine) return scale(hair, grain(x, y, 6, 0.3));
        return scale(skin, grain(x, y, 7, 0.05));
    });
    for (double ex : {56.0, 72.0}) {
        c.ellipse(ex, 148.5, 3.2, 0.9, scale(hair, 0.8));  // brow
        c.ellipse(ex, 154, 2.6, 1.6, Rgb{245, 245, 240});  // eye
        c.ellipse(ex, 154, 1.2, 1.4, Rgb{52, 90, 140});    // iris
    }
    c.ellipse(64, 174.5, 5, 1.0, Rgb{160, 80, 70});  // mouth
    // Gloves, skin, boots, shoulder plates.
    c.fill(128, 128, 160, 160, [&](int x, int y) { return scale(leather, grain(x, y, 8, 0.15)); });
    c.fill(160, 128, 192, 160, [&](int x, int y) { return scale(skin, grain(x, y, 9, 0.05)); });
    c.fill(192, 128, 224, 160, [&](int x, int y) {
        return scale(y > 154 ? scale(leather, 0.45) : scale(leather, 0.75), grain(x, y, 10, 0.15));
    });
    c.fill(224, 128, 256, 160, [&](int x, int y) {
        Rgb base = (y < 131 || y > 156) ? gold : mix(steel, Rgb{230, 235, 245}, 0.3);
        return scale(base, grain(x, y, 11, 0.08));
    });
    // Cape: red cloth with a gold hem along the sides and the bottom.
    c.fill(0, 192, 256, 256, [&](int x, int y) {
        bool hem = x < 6 || x >= 250 || y >= 251;
        bool stripe = x == 8 || x == 247 || y == 248;
        Rgb base = hem ? gold : (stripe ? scale(gold, 0.8) : red);
        double weave = (x + y) % 2 == 0 ? 1.0 : 0.93;
        return scale(base, weave * grain(x, y, 12, 0.1));
    });
    return c;
}

// A die's faces in a 4 x 4 grid of 64-pixel cells (the first six used): coloured faces with a
// dark border and white pips.
Canvas cubeTexture() {
    Canvas c(256, 256);
    const Rgb colours[] = {{210, 50, 50}, {235, 140, 40}, {230, 205, 50},
                           {70, 170, 80}, {60, 110, 210}, {140, 70, 180}};
    const Rgb border{30, 30, 40};
    c.fill(0, 0, 256, 256, [&](int, int) { return border; });
    for (int cell = 0; cell < 6; ++cell) {
        int x0 = 64 * (cell % 4), y0 = 64 * (cell / 4);
        c.fill(x0 + 3, y0 + 3, x0 + 61, y0 + 61, [&](int x, int y) {
            double shade = 1.0 - 0.15 * (std::hypot(x - x0 - 32, y - y0 - 32) / 40.0);
            return scale(colours[cell], shade * (1.0 + 0.06 * (hash(x, y, 20) - 0.5)));
        });
        // Pip positions on a 3 x 3 grid (-1, 0, 1) for 1 to 6 pips.
        static const std::vector<std::pair<int, int>> pips[] = {
            {{0, 0}},
            {{-1, -1}, {1, 1}},
            {{-1, -1}, {0, 0}, {1, 1}},
            {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
            {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}},
            {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}}};
        for (auto [px, py] : pips[cell]) {
            double cx = x0 + 32 + 16 * px, cy = y0 + 32 + 16 * py;
            c.ellipse(cx + 1, cy + 1, 6, 6, scale(colours[cell], 0.5));
            c.ellipse(cx, cy, 6, 6, Rgb{250, 250, 245});
        }
    }
    return c;
}

// ---------------------------------------------------------------------------------------------

bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_characters <output folder>\n");
        return 2;
    }
    std::filesystem::path out(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    bool ok = true;
    auto text = [&](const char* name, const std::string& format, const Element& e) {
        if (!writeText(out / name, document(format, e))) {
            std::fprintf(stderr, "make_characters: cannot write %s\n", (out / name).c_str());
            ok = false;
        }
    };
    auto image = [&](const char* name, const Canvas& c) {
        if (!writePng(out / name, c)) {
            std::fprintf(stderr, "make_characters: cannot write %s\n", (out / name).c_str());
            ok = false;
        }
    };

    const Skeleton paladin = paladinSkeleton();
    text("test.xsf", "XSF", paladin.element());
    text("testp.xmf", "XMF", meshElement(paladinBody(paladin)));
    text("paladin_cape1.xmf", "XMF", meshElement({paladinCape(paladin)}));
    text("run.xaf", "XAF",
         animationElement(paladin, kRunDuration, 0.05, runMotion(paladin), runOffset));
    text("paladin_chest.xrf", "XRF",
         materialElement({190, 190, 190, 255}, {235, 235, 235, 255}, {90, 90, 100, 255}, 24,
                         "paladin.png"));
    image("paladin.png", paladinTexture());

    const Skeleton cube = cubeSkeleton();
    text("cube.xsf", "XSF", cube.element());
    text("cube.xmf", "XMF", meshElement({cubeMesh()}));
    constexpr double kCubeDuration = 4.0;
    text("cube.xaf", "XAF",
         animationElement(
             cube, kCubeDuration, 0.25,
             [&](size_t bone, double t) {
                 double phase = 2 * kPi * t / kCubeDuration;
                 if (bone == 0) return turn(kZ, 360 * t / kCubeDuration);
                 return mul(turn(kZ, 28 * std::sin(2 * phase)), turn(kX, 8 * std::sin(phase)));
             },
             [&](double t) {
                 return Vec{0, 0, 1.2 * std::sin(4 * kPi * t / kCubeDuration)};
             }));
    text("cube.xpf", "XPF", cubeMorphElement(kCubeDuration, 0.05));
    text("cube.xrf", "XRF",
         materialElement({200, 200, 200, 255}, {255, 255, 255, 255}, {120, 120, 120, 255}, 40,
                         "cube.png"));
    image("cube.png", cubeTexture());

    return ok ? 0 : 1;
}
