/*
 * Turns the generator's XML files into plain structs and recomputes poses and skinning from them.
 * XmlReader parses the whole text into a tree of Node values, and readMain insists on a HEADER
 * plus exactly one main element. readSkeleton, readMesh and readAnimation walk that tree with
 * Node's lookups and convert each text run through numbers(), which throws on anything but plain
 * decimals. A bone's index is its position in the skeleton file; absolutePose, keyPose and skin
 * all index bones, poses and influences by it. Cloth is the only stateful part: it copies a
 * submesh's rest positions once, and each call to step then advances them.
 */
#pragma once
// Reads the generated character files for the tests, independently of the loading library: a
// small reader for the XML the generator writes, the files' contents as plain structs, and the
// posing and skinning rules of the character library (rotation by the matrix of a quaternion,
// absolute pose = relative pose under the parent's, skin = sum of w (R P + t)).

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace charfiles {

// ---- XML --------------------------------------------------------------------------------------

struct Node {
    // name is the tag, text the element's single run of character data (empty when it has none),
    // and attributes keep file order.
    std::string name, text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;

    // Linear search that returns the first attribute with this key, or nullptr. The pointer points
    // into attributes, so it is valid only while this node's attribute list is left unchanged.
    const std::string* attribute(const std::string& key) const {
        for (const auto& [k, v] : attributes)
            if (k == key) return &v;
        return nullptr;
    }
    // Same lookup, but it returns a copy and throws a message naming both the element and the
    // missing key.
    std::string attr(const std::string& key) const {
        const std::string* v = attribute(key);
        if (!v) throw std::runtime_error(name + " lacks attribute " + key);
        return *v;
    }
    // First child with this tag in document order, or nullptr; later children with the same tag
    // are ignored here.
    const Node* find(const std::string& childName) const {
        for (const auto& c : children)
            if (c.name == childName) return &c;
        return nullptr;
    }
    const Node& get(const std::string& childName) const {
        const Node* c = find(childName);
        if (!c) throw std::runtime_error(name + " lacks element " + childName);
        return *c;
    }
    // Every child with this tag, in document order; empty when there are none. The pointers point
    // into children.
    std::vector<const Node*> all(const std::string& childName) const {
        std::vector<const Node*> out;
        for (const auto& c : children)
            if (c.name == childName) out.push_back(&c);
        return out;
    }
};

// Parses the strict subset the generator writes: an optional <?...?> line, then top-level
// elements with double-quoted attributes, text or child elements. Throws on anything else.
class XmlReader {
public:
    // The reader keeps its own copy of the input; i_ starts at byte 0.
    explicit XmlReader(std::string text) : s_(std::move(text)) {}

    // Skips one leading <?...?> declaration if it comes first after any spaces, then reads
    // elements until the end of the input. An empty input gives an empty vector.
    std::vector<Node> parse() {
        std::vector<Node> top;
        skipSpace();
        if (s_.compare(i_, 2, "<?") == 0) {
            // The declaration must be closed by a "?>" somewhere after its opening, or parsing
            // stops here.
            size_t end = s_.find("?>", i_);
            if (end == std::string::npos) fail("unterminated declaration");
            i_ = end + 2;
        }
        // Each call to element() consumes one whole top-level element with its subtree, so only
        // spaces and line breaks may appear between them.
        for (skipSpace(); i_ < s_.size(); skipSpace()) top.push_back(element());
        return top;
    }

private:
    // The byte offset in the message is the cursor position at the time of failure, which helps
    // find the bad spot in the generated file.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error("XML: " + what + " at byte " + std::to_string(i_));
    }
    // Only space, CR and LF count as whitespace. A tab therefore stops the skip, and the next step
    // then fails on it as neither a name nor '<'.
    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    // Names are runs of letters, digits and underscores. A hyphen, colon or dot ends the name, and
    // an empty run throws.
    std::string name() {
        size_t start = i_;
        while (i_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
            ++i_;
        if (i_ == start) fail("expected a name");
        return s_.substr(start, i_ - start);
    }
    void expect(char c) {
        if (i_ >= s_.size() || s_[i_] != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }
    // Recursive descent: reads the tag name and its attributes, returns at once on "/>", and
    // otherwise reads children and text until the matching closing tag.
    Node element() {
        Node n;
        expect('<');
        n.name = name();
        for (;;) {
            skipSpace();
            if (i_ >= s_.size()) fail("unterminated tag");
            if (s_[i_] == '/') {
                ++i_;
                expect('>');
                return n;
            }
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            // Attribute values are taken verbatim up to the next double quote. No entities are
            // decoded, so a value can never contain a quote.
            std::string key = name();
            expect('=');
            expect('"');
            size_t end = s_.find('"', i_);
            if (end == std::string::npos) fail("unterminated attribute value");
            n.attributes.emplace_back(key, s_.substr(i_, end - i_));
            i_ = end + 1;
        }
        for (;;) {
            skipSpace();
            if (i_ >= s_.size()) fail("unclosed element " + n.name);
            // "</" must be followed directly by the same name; a mismatch throws rather than being
            // repaired.
            if (s_.compare(i_, 2, "</") == 0) {
                i_ += 2;
                if (name() != n.name) fail("closing tag does not match " + n.name);
                expect('>');
                return n;
            }
            if (s_[i_] == '<') {
                n.children.push_back(element());
            } else {
                // A text run ends at the next '<' or line break. Leading spaces were skipped
                // above, but trailing spaces are kept: "<POS>1 2 3 </POS>" gives "1 2 3 ", which
                // numbers() later rejects.
                size_t end = s_.find_first_of("<\r\n", i_);
                if (end == std::string::npos) fail("unterminated text");
                // An element may hold only one text run, so text on both sides of a child, or text
                // spread over two lines, throws.
                if (!n.text.empty()) fail("text in two pieces in " + n.name);
                n.text = s_.substr(i_, end - i_);
                // Rejecting these characters means entity decoding is never needed for text.
                if (n.text.find_first_of("&>\"") != std::string::npos) fail("markup in text");
                i_ = end;
            }
        }
    }

    // s_ is the whole input and i_ the cursor; every helper advances i_ past what it consumed.
    std::string s_;
    size_t i_ = 0;
};

// Binary mode keeps CR bytes, so the tests can check line endings byte for byte. The call throws
// when the file cannot be opened.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The main element of a character file (after the declaration and the HEADER element).
inline Node readMain(const std::string& path, std::string* headerFormat = nullptr) {
    // Parses the whole file and keeps only the second top-level element; anything other than
    // exactly HEADER plus one more element throws.
    std::vector<Node> top = XmlReader(readFile(path)).parse();
    if (top.size() != 2 || top[0].name != "HEADER")
        throw std::runtime_error(path + ": expected a HEADER element and one main element");
    // The FORMAT attribute is required only when the caller asks for it.
    if (headerFormat) *headerFormat = top[0].attr("FORMAT");
    return top[1];
}

// Numbers: a plain decimal, several separated by single spaces.
inline bool plainDecimal(const std::string& t) {
    // Accepts an optional '-', at least one digit, and optionally '.' followed by at least one
    // digit, with nothing after that. "-1.5" and "0" pass, while "1.", ".5", "+1", "1e3" and ""
    // all fail.
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    size_t digits = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == digits) return false;
    if (i < t.size() && t[i] == '.') {
        size_t frac = ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        if (i == frac) return false;
    }
    return i == t.size();
}
// Splits on single spaces and validates each piece. "1 2 3" with count 3 gives {1, 2, 3}, while "1
// 2" throws on the empty piece between the two spaces, as do a leading or trailing space and an
// empty text.
inline std::vector<double> numbers(const std::string& text, size_t count) {
    std::vector<double> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(' ', start);
        // With end == npos, substr takes the rest of the text, i.e. the last piece.
        std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
        if (!plainDecimal(piece)) throw std::runtime_error("not a plain number: '" + text + "'");
        // strtod cannot fail here because plainDecimal has already accepted the piece.
        out.push_back(std::strtod(piece.c_str(), nullptr));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The count is checked only after every piece is parsed, so a bad piece is reported before a
    // wrong count.
    if (out.size() != count)
        throw std::runtime_error("expected " + std::to_string(count) + " numbers in '" + text +
                                 "'");
    return out;
}
inline double number(const std::string& text) {
    return numbers(text, 1)[0];
}
// "3" or "3.0" gives 3, while "3.5" throws; the value is read as a double first, so it must also
// be a plain decimal.
inline int integer(const std::string& text) {
    double v = number(text);
    if (v != std::floor(v)) throw std::runtime_error("not an integer: " + text);
    return static_cast<int>(v);
}

// ---- Maths, as the character library computes it -------------------------------------------

struct V3 {
    // Components default to zero, which skin relies on when it starts its sum.
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(V3 a) {
    return std::sqrt(dot(a, a));
}

struct Q4 {
    // The default is the identity rotation (w = 1), which Q4{} stands for in the tests.
    double x = 0, y = 0, z = 0, w = 1;
};
// this (x) q, the library's quaternion product.
inline Q4 mul(Q4 a, Q4 q) {
    // Argument order matters: absolutePose passes the child's relative rotation first and the
    // parent's absolute rotation second, and skin passes the bone-space rotation first.
    return {a.w * q.x + a.x * q.w + a.y * q.z - a.z * q.y,
            a.w * q.y - a.x * q.z + a.y * q.w + a.z * q.x,
            a.w * q.z + a.x * q.y - a.y * q.x + a.z * q.w,
            a.w * q.w - a.x * q.x - a.y * q.y - a.z * q.z};
}
// Turning a vector by q through the matrix the library builds from q.
inline V3 turn(V3 v, Q4 q) {
    // Applies the rotation matrix built from q, assuming q is of unit length. For kQ90, xx and xw
    // are both about 1, so (0, 1, 0) becomes (0, 0, -1) and (0, 0, 1) becomes (0, 1, 0).
    double xx = 2 * q.x * q.x, yy = 2 * q.y * q.y, zz = 2 * q.z * q.z, xy = 2 * q.x * q.y,
           zw = 2 * q.z * q.w, xz = 2 * q.x * q.z, yw = 2 * q.y * q.w, yz = 2 * q.y * q.z,
           xw = 2 * q.x * q.w;
    return {(1 - yy - zz) * v.x + (xy + zw) * v.y + (xz - yw) * v.z,
            (xy - zw) * v.x + (1 - xx - zz) * v.y + (yz + xw) * v.z,
            (xz + yw) * v.x + (yz - xw) * v.y + (1 - xx - yy) * v.z};
}
// A unit quaternion for a quarter turn about x. Applied to root bones, it moves the files' +z up
// direction onto +y.
inline const Q4 kQ90{0.70710677, 0, 0, 0.70710677};
// Reads the first three entries; numbers() has already enforced the exact count.
inline V3 toV3(const std::vector<double>& n) {
    return {n[0], n[1], n[2]};
}
inline Q4 toQ4(const std::vector<double>& n) {
    return {n[0], n[1], n[2], n[3]};
}

// ---- Character data ---------------------------------------------------------------------------

struct Bone {
    // name must be unique within a skeleton, as the tests check. parent is -1 for the root and
    // otherwise an index into the same vector.
    std::string name;
    int parent = -1;
    std::vector<int> children;
    // t and r are the rest translation and rotation relative to the parent, which restPose feeds
    // to absolutePose. lt and lr form the bone-space transform that skin applies before the pose.
    V3 t, lt;
    Q4 r, lr;
};

// Indexed like the bones vector; both vectors are sized to the bone count.
struct Pose {  // absolute rotation and translation of every bone
    std::vector<Q4> rot;
    std::vector<V3> pos;
};

// Bones keep their file order, so a bone's index, as used by PARENTID, CHILDID, INFLUENCE and
// track ids, is its position among the BONE elements.
inline std::vector<Bone> readSkeleton(const std::string& path) {
    Node root = readMain(path);
    if (root.name != "SKELETON") throw std::runtime_error(path + ": not a skeleton");
    std::vector<Bone> bones;
    for (const Node* b : root.all("BONE")) {
        Bone bone;
        bone.name = b->attr("NAME");
        bone.t = toV3(numbers(b->get("TRANSLATION").text, 3));
        bone.r = toQ4(numbers(b->get("ROTATION").text, 4));
        bone.lt = toV3(numbers(b->get("LOCALTRANSLATION").text, 3));
        bone.lr = toQ4(numbers(b->get("LOCALROTATION").text, 4));
        bone.parent = integer(b->get("PARENTID").text);
        for (const Node* c : b->all("CHILDID")) bone.children.push_back(integer(c->text));
        bones.push_back(bone);
    }
    return bones;
}

// Absolute pose from relative rotations and translations, parents first (the files list every
// parent before its children). `corrected` applies the reader's quarter turn to root bones.
inline Pose absolutePose(const std::vector<Bone>& bones, const std::vector<Q4>& rel,
                         const std::vector<V3>& relPos, bool corrected) {
    Pose p;
    p.rot.resize(bones.size());
    p.pos.resize(bones.size());
    // One pass in index order is enough only because every parent precedes its children. A child
    // that came first would read a still-default parent: identity rotation and zero position.
    for (size_t i = 0; i < bones.size(); ++i) {
        int parent = bones[i].parent;
        if (parent < 0) {
            // A root's relative transform is already absolute; with corrected, the quarter turn is
            // added after it, so the whole figure turns about x.
            p.rot[i] = corrected ? mul(rel[i], kQ90) : rel[i];
            p.pos[i] = corrected ? turn(relPos[i], kQ90) : relPos[i];
        } else {
            // A child composes its relative rotation with its parent's absolute rotation, and its
            // offset is turned by that parent rotation before the parent position is added.
            p.rot[i] = mul(rel[i], p.rot[parent]);
            p.pos[i] = turn(relPos[i], p.rot[parent]) + p.pos[parent];
        }
    }
    return p;
}

// Rest pose: every bone's relative transform is taken from the skeleton file.
inline Pose restPose(const std::vector<Bone>& bones, bool corrected) {
    std::vector<Q4> r;
    std::vector<V3> t;
    for (const Bone& b : bones) r.push_back(b.r), t.push_back(b.t);
    return absolutePose(bones, r, t, corrected);
}

// bone indexes the skeleton; weight is used as stored, without normalising.
struct Influence {
    int bone;
    double weight;
};
// uv holds one entry per TEXCOORD and physique one per PHYSIQUE element; Cloth reads only
// physique[0].
struct Vertex {
    V3 pos, norm;
    std::vector<std::array<double, 2>> uv;
    std::vector<Influence> influences;
    std::vector<double> physique;
};
// a and b are vertex indices within the same submesh; length is the rest distance that relaxation
// pulls back to.
struct Spring {
    int a, b;
    double length;
};
// ids, pos and norm are parallel: entry i moves vertex ids[i] to pos[i] with normal norm[i].
struct Morph {
    std::string name;
    std::vector<int> ids;
    std::vector<V3> pos, norm;
};
struct Submesh {
    std::string material;
    // The declared counts are kept apart from the parsed lists so a test can compare each
    // attribute with what the file really holds.
    int declaredVertices = 0, declaredFaces = 0, declaredSprings = 0, declaredTexcoords = 0;
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;
    std::vector<Spring> springs;
    std::vector<Morph> morphs;
};

// Each SUBMESH element gives one Submesh in file order; its vertex indices are positions among its
// VERTEX elements.
inline std::vector<Submesh> readMesh(const std::string& path) {
    Node root = readMain(path);
    if (root.name != "MESH") throw std::runtime_error(path + ": not a mesh");
    std::vector<Submesh> out;
    for (const Node* s : root.all("SUBMESH")) {
        Submesh sm;
        sm.material = s->attr("material");
        sm.declaredVertices = integer(s->attr("NUMVERTICES"));
        sm.declaredFaces = integer(s->attr("NUMFACES"));
        sm.declaredSprings = integer(s->attr("NUMSPRINGS"));
        sm.declaredTexcoords = integer(s->attr("NUMTEXCOORDS"));
        for (const Node* v : s->all("VERTEX")) {
            Vertex vx;
            vx.pos = toV3(numbers(v->get("POS").text, 3));
            vx.norm = toV3(numbers(v->get("NORM").text, 3));
            for (const Node* t : v->all("TEXCOORD")) {
                auto n = numbers(t->text, 2);
                vx.uv.push_back({n[0], n[1]});
            }
            for (const Node* i : v->all("INFLUENCE"))
                vx.influences.push_back({integer(i->attr("ID")), number(i->text)});
            for (const Node* p : v->all("PHYSIQUE")) vx.physique.push_back(number(p->text));
            sm.vertices.push_back(vx);
        }
        for (const Node* sp : s->all("SPRING")) {
            auto ids = numbers(sp->attr("VERTEXID"), 2);
            // COEF is parsed only so that a malformed value throws; the result is discarded.
            number(sp->attr("COEF"));
            // VERTEXID is parsed as two plain decimals and truncated to int.
            sm.springs.push_back({int(ids[0]), int(ids[1]), number(sp->attr("LENGTH"))});
        }
        for (const Node* m : s->all("MORPH")) {
            Morph morph;
            morph.name = m->attr("NAME");
            for (const Node* b : m->all("BLENDVERTEX")) {
                morph.ids.push_back(integer(b->attr("VERTEXID")));
                morph.pos.push_back(toV3(numbers(b->get("POSITION").text, 3)));
                morph.norm.push_back(toV3(numbers(b->get("NORMAL").text, 3)));
            }
            sm.morphs.push_back(morph);
        }
        for (const Node* f : s->all("FACE")) {
            // Each face needs exactly three ids, in file order, which the winding test depends on.
            auto ids = numbers(f->attr("VERTEXID"), 3);
            sm.faces.push_back({int(ids[0]), int(ids[1]), int(ids[2])});
        }
        out.push_back(sm);
    }
    return out;
}

// time is in the same units as Animation::duration; t and r replace the bone's relative rest
// transform at that key.
struct Key {
    double time;
    V3 t;
    Q4 r;
};
struct Track {
    int bone;
    std::vector<Key> keys;
};
struct Animation {
    double duration = 0;
    std::vector<Track> tracks;
};

// Tracks keep file order; each one names its bone by BONEID, which is not range-checked here.
inline Animation readAnimation(const std::string& path) {
    Node root = readMain(path);
    if (root.name != "ANIMATION") throw std::runtime_error(path + ": not an animation");
    Animation a;
    a.duration = number(root.attr("DURATION"));
    for (const Node* t : root.all("TRACK")) {
        Track track;
        track.bone = integer(t->attr("BONEID"));
        for (const Node* k : t->all("KEYFRAME"))
            track.keys.push_back({number(k->attr("TIME")),
                                  toV3(numbers(k->get("TRANSLATION").text, 3)),
                                  toQ4(numbers(k->get("ROTATION").text, 4))});
        a.tracks.push_back(track);
    }
    return a;
}

// The pose at key k of every track (the generated tracks share their key times).
inline Pose keyPose(const std::vector<Bone>& bones, const Animation& a, size_t k, bool corrected) {
    std::vector<Q4> r;
    std::vector<V3> t;
    // Starting from the rest values leaves bones without a track in their rest pose.
    for (const Bone& b : bones) r.push_back(b.r), t.push_back(b.t);
    for (const Track& tr : a.tracks) {
        // Each track overwrites its bone's relative transform with key k, so k must be below every
        // track's key count.
        r[tr.bone] = tr.keys[k].r;
        t[tr.bone] = tr.keys[k].t;
    }
    return absolutePose(bones, r, t, corrected);
}

// Skinning: each influence carries P through (bone-space rotation (x) absolute rotation) and adds
// the bone-space translation turned by the absolute rotation plus the absolute translation.
inline V3 skin(const std::vector<Bone>& bones, const Pose& pose, const Vertex& v, V3 p,
               bool normal = false) {
    // The sum starts at zero, so a vertex without influences skins to the origin.
    V3 out;
    for (const Influence& inf : v.influences) {
        const Bone& b = bones[inf.bone];
        // The bone-space rotation comes first, then the posed absolute rotation, mirroring the
        // order absolutePose uses for parent and child.
        Q4 rot = mul(b.lr, pose.rot[inf.bone]);
        V3 q = turn(p, rot);
        // Normals only turn: the bone-space offset and the bone position are left out when normal
        // is set.
        if (!normal) q = q + turn(b.lt, pose.rot[inf.bone]) + pose.pos[inf.bone];
        // With weights summing to 1, the result is a blend of the bones' transforms; other sums
        // scale the result.
        out = out + q * inf.weight;
    }
    return out;
}

// The spring system's step for one submesh: weighted vertices move by a damped Verlet step under
// gravity and a constant force, pinned ones take their skinned position, then two relaxation
// passes over the springs in file order.
struct Cloth {
    // v is what callers read and springs adjust; position and old are the current and previous
    // positions that the Verlet step turns into velocity.
    std::vector<V3> v, position, old;  // internal vertex store and physical state
    std::vector<double> weight;
    // Gravity is scaled by weight in step, so it gives the same acceleration to every free vertex,
    // while force is constant and so affects lighter vertices more.
    V3 gravity{0, -98.1, 0}, force{0, 0, -0.5};

    // Every state vector starts at the stored rest positions, so the first step sees zero
    // velocity. Vertices without a PHYSIQUE element get weight 0 and are pinned.
    explicit Cloth(const Submesh& sm) {
        for (const Vertex& x : sm.vertices) {
            v.push_back(x.pos);
            position.push_back(x.pos);
            old.push_back(x.pos);
            weight.push_back(x.physique.empty() ? 0 : x.physique[0]);
        }
    }
    // `skinned` holds the physique's positions (used for the pinned vertices).
    void step(const Submesh& sm, const std::vector<V3>& skinned, double dt) {
        // Pinned vertices jump to their skinned places first, so the springs below pull free
        // vertices toward where the pins are this frame.
        for (size_t i = 0; i < v.size(); ++i)
            if (weight[i] <= 0) v[i] = skinned[i];
        for (size_t i = 0; i < v.size(); ++i) {
            // c keeps the pre-step position; it becomes old, giving the next step its velocity.
            V3 c = position[i];
            if (weight[i] > 0) {
                V3 f = gravity * weight[i] + force;
                // Velocity is damped to 0.99 per step. With weight 2 and dt = 1/60, gravity adds
                // about -0.0272 in y and the force about -0.00007 in z.
                position[i] = position[i] + (c - old[i]) * 0.99 + f * (dt * dt / weight[i]);
            } else {
                // Pins carry no velocity; they simply follow the skinned position.
                position[i] = v[i];
            }
            old[i] = c;
            v[i] = position[i];
        }
        // Two Gauss-Seidel passes in file order: each spring sees positions already moved by the
        // ones before it, so later springs can partly undo earlier ones.
        for (int pass = 0; pass < 2; ++pass)
            for (const Spring& s : sm.springs) {
                V3 d = v[s.b] - v[s.a];
                double l = len(d);
                // Skips coincident ends (and NaN lengths), for which no direction exists.
                if (!(l > 0)) continue;
                // fa is the fraction of d that closes the gap. With both ends free, each moves
                // half: rest 1 and length 1.2 give fa = 1/6, halved to 1/12, so each end moves 0.1
                // and the length becomes 1.
                double fa = (l - s.length) / l, fb = fa;
                if (weight[s.a] > 0) {
                    fa /= 2;
                    fb /= 2;
                } else {
                    // A pinned a does not move and b takes the whole correction; with b pinned,
                    // a's halved share is doubled back to the whole. With both pinned, nothing
                    // moves.
                    fa = 0;
                }
                if (!(weight[s.b] > 0)) {
                    fa *= 2;
                    fb = 0;
                }
                v[s.a] = v[s.a] + d * fa;
                // position is updated too, so the spring correction shows up as velocity in the
                // next Verlet step.
                position[s.a] = v[s.a];
                v[s.b] = v[s.b] - d * fb;
                position[s.b] = v[s.b];
            }
    }
};

}  // namespace charfiles
