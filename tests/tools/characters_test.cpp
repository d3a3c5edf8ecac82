// Runs make_characters into a temporary folder and checks the files it writes: well-formed,
// deterministic, consistent counts and ids, bone spaces that undo the rest pose, upright figures,
// outward winding as the engine draws it, a cape that hangs and stays below its pins under the
// spring system, loops that close, and a morph track that gives visible weights.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/character_files.h"

namespace {

using namespace charfiles;
using testing_support::TempFolder;

// Every file the generator must write; the existence and determinism tests walk this list.
const char* const kFiles[] = {"test.xsf",          "testp.xmf",   "paladin_cape1.xmf", "run.xaf",
                              "paladin_chest.xrf", "paladin.png", "cube.xsf",          "cube.xmf",
                              "cube.xaf",          "cube.xpf",    "cube.xrf",          "cube.png"};

int runGenerator(const std::filesystem::path& folder) {
    // Both the program path and the folder are quoted so that spaces in either survive the shell.
    // The result is the raw status from std::system, which must be 0.
    std::string command = std::string("\"") + MAKE_CHARACTERS + "\" \"" + folder.string() + "\"";
    return std::system(command.c_str());
}

// Any NaN or infinite component makes the vector fail.
bool finite(V3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
double qlen(Q4 q) {
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}
// Same rotation: q or -q.
bool sameTurn(Q4 a, Q4 b, double eps) {
    // q and -q are the same rotation, so |dot| near 1 means a match for unit quaternions. For
    // example, (0,0,0,1) against (0,0,0,-1) gives |−1| = 1.
    double d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return std::fabs(d - 1) < eps;
}

class CharacterFiles : public ::testing::Test {
protected:
    // The generator runs once for the whole suite, and every test reads its files through file().
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        ASSERT_EQ(runGenerator(folder_->path()), 0);
    }
    static void TearDownTestSuite() { folder_.reset(); }
    // Maps a file name to its path inside the suite's folder.
    static std::string file(const char* name) { return folder_->file(name); }

    static std::unique_ptr<TempFolder> folder_;
};
std::unique_ptr<TempFolder> CharacterFiles::folder_;

TEST_F(CharacterFiles, EveryFileIsWrittenAndWellFormed) {
    // Maps each extension to the expected FORMAT attribute of HEADER and the expected name of the
    // main element.
    const std::map<std::string, std::pair<std::string, std::string>> kinds = {
        {"xsf", {"XSF", "SKELETON"}},
        {"xmf", {"XMF", "MESH"}},
        {"xaf", {"XAF", "ANIMATION"}},
        {"xpf", {"XPF", "ANIMATION"}},
        {"xrf", {"XRF", "MATERIAL"}}};
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::is_regular_file(file(name)));
        // The extension without its dot, e.g. "xsf"; every name in kFiles has one, so substr(1) is
        // in range.
        std::string ext = std::filesystem::path(name).extension().string().substr(1);
        if (ext == "png") {
            // libpng's simplified API: reads the header first, then decodes the image as 8-bit RGB
            // into a buffer sized by PNG_IMAGE_SIZE.
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            ASSERT_TRUE(png_image_begin_read_from_file(&image, file(name).c_str()));
            image.format = PNG_FORMAT_RGB;
            std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
            ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
            EXPECT_EQ(image.width, 256u);  // powers of two: the engine loads them unscaled
            EXPECT_EQ(image.height, 256u);
            std::set<unsigned> colours;
            for (size_t i = 0; i + 2 < pixels.size(); i += 3)
                colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
            EXPECT_GT(colours.size(), 50u);
            continue;
        }
        std::string text = readFile(file(name));
        // rfind at position 0 checks only that the text starts with the declaration, followed by
        // CRLF.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                // Every LF must follow a CR; tabs are refused too, which the reader would also
                // reject.
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
            }
            ASSERT_NE(text[i], '\t');
        }
        std::string format;
        Node root = readMain(file(name), &format);
        EXPECT_EQ(format, kinds.at(ext).first);
        EXPECT_EQ(root.name, kinds.at(ext).second);
    }
}

TEST_F(CharacterFiles, TwoRunsGiveTheSameBytes) {
    // A second, independent run into a fresh folder; its bytes must match the suite's run exactly.
    TempFolder again;
    ASSERT_EQ(runGenerator(again.path()), 0);
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(file(name)) == readFile(again.file(name)));
    }
}

TEST_F(CharacterFiles, PaladinSkeletonIsAHumanFigure) {
    std::vector<Bone> bones = readSkeleton(file("test.xsf"));
    EXPECT_GE(bones.size(), 20u);
    EXPECT_LE(bones.size(), 40u);
    for (const char* part : {"hips", "spine", "chest", "neck", "head", "upperarm_l", "upperarm_r",
                             "forearm_l", "forearm_r", "hand_l", "hand_r", "thigh_l", "thigh_r",
                             "calf_l", "calf_r", "foot_l", "foot_r"}) {
        // Only the presence of each named part is checked, not where it sits in the tree.
        EXPECT_TRUE(std::any_of(bones.begin(), bones.end(), [&](const Bone& b) {
            return b.name == part;
        })) << part;
    }
}

TEST_F(CharacterFiles, SkeletonsAreTreesWhoseBoneSpacesUndoTheRestPose) {
    for (const char* name : {"test.xsf", "cube.xsf"}) {
        SCOPED_TRACE(name);
        std::vector<Bone> bones = readSkeleton(file(name));
        int roots = 0;
        std::set<std::string> names;
        for (size_t i = 0; i < bones.size(); ++i) {
            const Bone& b = bones[i];
            names.insert(b.name);
            if (b.parent < 0) {
                ++roots;
                EXPECT_EQ(b.parent, -1);
            } else {
                // This is the order absolutePose needs for its single pass.
                EXPECT_LT(b.parent, static_cast<int>(i));  // parents come first
            }
            std::vector<int> expected;
            for (size_t c = 0; c < bones.size(); ++c)
                if (bones[c].parent == static_cast<int>(i)) expected.push_back(static_cast<int>(c));
            EXPECT_EQ(b.children, expected) << b.name;
            EXPECT_NEAR(qlen(b.r), 1, 1e-6);
            EXPECT_NEAR(qlen(b.lr), 1, 1e-6);
        }
        EXPECT_EQ(roots, 1);
        EXPECT_EQ(names.size(), bones.size());

        // Uncorrected rest pose followed by the bone-space transform is the identity.
        Pose rest = restPose(bones, false);
        for (size_t i = 0; i < bones.size(); ++i) {
            SCOPED_TRACE(bones[i].name);
            EXPECT_TRUE(sameTurn(mul(bones[i].lr, rest.rot[i]), Q4{}, 1e-6));
            // Bone-space translation, turned by the rest rotation and added to the rest position,
            // must return to the origin.
            V3 t = turn(bones[i].lt, rest.rot[i]) + rest.pos[i];
            EXPECT_LT(len(t), 1e-3);
        }
    }
}

struct MeshCase {
    const char* mesh;
    const char* skeleton;
};
// Each mesh is paired with the skeleton whose indices its influences use.
const MeshCase kMeshes[] = {
    {"testp.xmf", "test.xsf"}, {"paladin_cape1.xmf", "test.xsf"}, {"cube.xmf", "cube.xsf"}};

TEST_F(CharacterFiles, MeshCountsIdsInfluencesAndTextureCoordinates) {
    for (const MeshCase& c : kMeshes) {
        SCOPED_TRACE(c.mesh);
        std::vector<Bone> bones = readSkeleton(file(c.skeleton));
        for (const Submesh& sm : readMesh(file(c.mesh))) {
            EXPECT_EQ(sm.material, "0");
            EXPECT_EQ(sm.declaredVertices, static_cast<int>(sm.vertices.size()));
            EXPECT_EQ(sm.declaredFaces, static_cast<int>(sm.faces.size()));
            EXPECT_EQ(sm.declaredSprings, static_cast<int>(sm.springs.size()));
            EXPECT_EQ(sm.declaredTexcoords, 1);
            EXPECT_LT(sm.vertices.size(), 32768u);  // faces are handed out as 16-bit ids
            for (const Vertex& v : sm.vertices) {
                // One to four influences each, on distinct bones, with positive weights summing to
                // 1.
                ASSERT_GE(v.influences.size(), 1u);
                ASSERT_LE(v.influences.size(), 4u);
                double sum = 0;
                std::set<int> ids;
                for (const Influence& inf : v.influences) {
                    ASSERT_GE(inf.bone, 0);
                    ASSERT_LT(inf.bone, static_cast<int>(bones.size()));
                    EXPECT_GT(inf.weight, 0);
                    ids.insert(inf.bone);
                    sum += inf.weight;
                }
                EXPECT_EQ(ids.size(), v.influences.size());
                EXPECT_NEAR(sum, 1, 1e-6);
                ASSERT_EQ(v.uv.size(), 1u);
                // The one texture coordinate set must lie in the unit square, both u and v.
                EXPECT_TRUE(v.uv[0][0] >= 0 && v.uv[0][0] <= 1 && v.uv[0][1] >= 0 &&
                            v.uv[0][1] <= 1);
                EXPECT_NEAR(len(v.norm), 1, 1e-3);
            }
            for (const auto& f : sm.faces) {
                for (int id : f) {
                    ASSERT_GE(id, 0);
                    ASSERT_LT(id, static_cast<int>(sm.vertices.size()));
                }
                // A face needs three distinct corners; repeated ids would make it degenerate.
                EXPECT_TRUE(f[0] != f[1] && f[1] != f[2] && f[0] != f[2]);
            }
        }
    }
}

TEST_F(CharacterFiles, PaladinBodyHasABigAndASmallSubmesh) {
    std::vector<Submesh> body = readMesh(file("testp.xmf"));
    ASSERT_GE(body.size(), 2u);
    // One submesh drawn through vertex buffers (250 triangles or more), one without.
    EXPECT_TRUE(std::any_of(body.begin(), body.end(),
                            [](const Submesh& s) { return s.faces.size() >= 250; }));
    EXPECT_TRUE(std::any_of(body.begin(), body.end(),
                            [](const Submesh& s) { return s.faces.size() < 250; }));
    for (const Submesh& s : body) {
        EXPECT_TRUE(s.springs.empty());
        EXPECT_TRUE(s.morphs.empty());
    }
}

TEST_F(CharacterFiles, RestPoseSkinsEveryVertexToItselfAndStandsUpright) {
    // Only the body and the cube are checked here; the cape's free vertices are left to the spring
    // system.
    for (const MeshCase& c : {kMeshes[0], kMeshes[2]}) {
        SCOPED_TRACE(c.mesh);
        std::vector<Bone> bones = readSkeleton(file(c.skeleton));
        Pose rest = restPose(bones, false);
        for (const Submesh& sm : readMesh(file(c.mesh)))
            for (const Vertex& v : sm.vertices) {
                // With the uncorrected rest pose, skin cancels each bone's rest transform, so
                // every vertex and normal must come back where the file stores it.
                V3 p = skin(bones, rest, v, v.pos);
                ASSERT_LT(len(p - v.pos), 2e-3);
                V3 n = skin(bones, rest, v, v.norm, true);
                ASSERT_LT(len(n - v.norm), 2e-3);
            }
    }

    // After the reader's quarter turn of the root: y is up, the front faces -z.
    std::vector<Bone> bones = readSkeleton(file("test.xsf"));
    Pose shown = restPose(bones, true);
    std::vector<Submesh> body = readMesh(file("testp.xmf"));
    // Gives the minimum and maximum of one coordinate, chosen by pointer to member, over a
    // submesh's skinned vertices.
    auto range = [&](const Submesh& sm, double V3::*axis) {
        std::pair<double, double> r{1e9, -1e9};
        for (const Vertex& v : sm.vertices) {
            double x = skin(bones, shown, v, v.pos).*axis;
            r = {std::min(r.first, x), std::max(r.second, x)};
        }
        return r;
    };
    // body[0] is taken as the limbs and body[1] as the head, which relies on the order of
    // submeshes in the file.
    auto limbs = range(body[0], &V3::y), head = range(body[1], &V3::y);
    EXPECT_NEAR(limbs.first, 0, 0.05);  // feet on the ground
    EXPECT_GT(head.first, 50);          // the head on top
    EXPECT_NEAR(head.second, 61.6, 0.05);
    EXPECT_LT(range(body[1], &V3::z).first, -4.5);  // the nose points to -z
    EXPECT_LT(range(body[1], &V3::z).second, 4);

    std::vector<Bone> cubeBones = readSkeleton(file("cube.xsf"));
    Submesh cube = readMesh(file("cube.xmf"))[0];
    Pose cubeShown = restPose(cubeBones, true);
    for (const Vertex& v : cube.vertices) {
        V3 p = skin(cubeBones, cubeShown, v, v.pos);
        // The cube must sit from y = 5 to 15 and within 5 of the vertical axis, allowing 0.01
        // slack on every side.
        EXPECT_TRUE(p.y > 4.99 && p.y < 15.01 && std::fabs(p.x) < 5.01 && std::fabs(p.z) < 5.01);
    }
}

// Groups faces into pieces joined by shared vertices (by id or by position).
std::vector<std::vector<int>> pieces(const Submesh& sm) {
    // Union-find over vertex ids; root compresses paths as it walks up.
    std::vector<int> parent(sm.vertices.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> root = [&](int i) {
        return parent[i] == i ? i : parent[i] = root(parent[i]);
    };
    std::map<std::array<long, 3>, int> at;
    for (size_t i = 0; i < sm.vertices.size(); ++i) {
        V3 p = sm.vertices[i].pos;
        // Positions rounded to thousandths are the key, so 1.0004 and 0.9996 both become 1000 and
        // their vertices join.
        std::array<long, 3> key{std::lround(p.x * 1e3), std::lround(p.y * 1e3),
                                std::lround(p.z * 1e3)};
        auto [it, fresh] = at.emplace(key, int(i));
        if (!fresh) parent[root(int(i))] = root(it->second);
    }
    for (const auto& f : sm.faces) {
        // A face joins its three corners into one piece.
        parent[root(f[1])] = root(f[0]);
        parent[root(f[2])] = root(f[0]);
    }
    std::map<int, std::vector<int>> groups;
    // Faces are grouped by the root of their first corner; vertices used by no face form no group.
    for (size_t i = 0; i < sm.faces.size(); ++i) groups[root(sm.faces[i][0])].push_back(int(i));
    std::vector<std::vector<int>> out;
    for (auto& [r, faces] : groups) out.push_back(faces);
    return out;
}

TEST_F(CharacterFiles, ClosedPiecesAreDrawnFromOutside) {
    // The engine draws corners (c, b, a) counter-clockwise as front faces, so each closed piece
    // must enclose a positive volume in that order, and each drawn face must turn the way its
    // vertex normals point.
    for (const char* name : {"testp.xmf", "cube.xmf"}) {
        SCOPED_TRACE(name);
        for (const Submesh& sm : readMesh(file(name))) {
            auto groups = pieces(sm);
            EXPECT_GE(groups.size(), 1u);
            for (const auto& faces : groups) {
                double volume = 0;
                for (int fi : faces) {
                    const auto& f = sm.faces[fi];
                    V3 a = sm.vertices[f[0]].pos, b = sm.vertices[f[1]].pos,
                       c = sm.vertices[f[2]].pos;
                    // Signed volume of the tetrahedron from the origin to the face in (c, b, a)
                    // order; summed over a closed piece, the origin's position cancels out.
                    volume += dot(c, cross(b, a)) / 6;
                    // Normal of the triangle as drawn from c; it must lie on the same side as the
                    // sum of the corner normals.
                    V3 drawn = cross(b - c, a - c);
                    V3 normals =
                        sm.vertices[f[0]].norm + sm.vertices[f[1]].norm + sm.vertices[f[2]].norm;
                    EXPECT_GT(dot(drawn, normals), 0) << "face " << fi;
                }
                EXPECT_GT(volume, 0.1);
            }
        }
    }
}

TEST_F(CharacterFiles, CapeIsTwoSidedAndHangsFromPinsOnTheChest) {
    std::vector<Bone> bones = readSkeleton(file("test.xsf"));
    Animation run = readAnimation(file("run.xaf"));
    std::vector<Submesh> mesh = readMesh(file("paladin_cape1.xmf"));
    ASSERT_EQ(mesh.size(), 1u);
    const Submesh& cape = mesh[0];

    std::set<std::array<int, 3>> faces;
    // Rotates the smallest id to the front while keeping the cyclic order, so (5, 2, 7) and (2, 7,
    // 5) become the same key while (2, 5, 7) stays distinct.
    auto canonical = [](std::array<int, 3> f) {
        std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
        return f;
    };
    for (const auto& f : cape.faces) faces.insert(canonical(f));
    // Swapping two corners reverses the winding, so each face must have a back-facing twin.
    for (const auto& f : cape.faces)
        EXPECT_TRUE(faces.count(canonical({f[0], f[2], f[1]}))) << "one-sided face";

    // Pinned vertices: physique 0, skinned at the run's first key. Free ones: as stored.
    Pose start = keyPose(bones, run, 0, true);
    std::vector<V3> at;
    double lowestPin = 1e9;
    int pinned = 0;
    for (const Vertex& v : cape.vertices) {
        ASSERT_EQ(v.physique.size(), 1u);
        EXPECT_GE(v.physique[0], 0);
        at.push_back(v.physique[0] == 0 ? skin(bones, start, v, v.pos) : v.pos);
        if (v.physique[0] == 0) {
            ++pinned;
            lowestPin = std::min(lowestPin, at.back().y);
            EXPECT_GT(at.back().y, 45);  // at the shoulders
        }
    }
    EXPECT_GE(pinned, 3);
    EXPECT_LT(pinned, static_cast<int>(cape.vertices.size()));
    ASSERT_FALSE(cape.springs.empty());
    for (const Spring& s : cape.springs) {
        ASSERT_TRUE(s.a >= 0 && s.b >= 0 && s.a != s.b);
        ASSERT_TRUE(s.a < int(at.size()) && s.b < int(at.size()));
        EXPECT_FALSE(cape.vertices[s.a].physique[0] == 0 && cape.vertices[s.b].physique[0] == 0);
        // Spring rest lengths must match the starting distances, so the first step starts without
        // stretch.
        EXPECT_NEAR(len(at[s.b] - at[s.a]), s.length, 2e-3);  // at rest where the cape starts
    }
    for (size_t i = 0; i < at.size(); ++i)
        if (cape.vertices[i].physique[0] > 0) {
            // Every free vertex starts below the lowest pin.
            EXPECT_LT(at[i].y, lowestPin);
        }

    // The spring system from a long first frame (the loading time) through ten seconds of
    // running: the cape stays below its pins, behind the chest and near its rest lengths.
    Cloth cloth(cape);
    double t = 0, worstStretch = 0, highestOverPins = -1e9, mostForward = 1e9;
    for (int frame = 0; frame < 600; ++frame) {
        // Frame 0 takes half a second to mimic the loading time; the rest run at 60 frames per
        // second.
        double dt = frame == 0 ? 0.5 : 1.0 / 60;
        t = std::fmod(t + dt, run.duration);
        // Picks the key at or before t, e.g. 41 keys and t at half the duration give key 20; this
        // relies on every track sharing track 0's key count.
        size_t key = static_cast<size_t>(t / run.duration * (run.tracks[0].keys.size() - 1));
        Pose pose = keyPose(bones, run, key, true);
        std::vector<V3> skinned;
        for (const Vertex& v : cape.vertices) skinned.push_back(skin(bones, pose, v, v.pos));
        cloth.step(cape, skinned, dt);
        // The first 60 frames are skipped so the jolt from the long first step can settle.
        if (frame < 60) continue;  // settling after the long first frame
        double pins = 1e9, highest = -1e9;
        for (size_t i = 0; i < cloth.v.size(); ++i) {
            ASSERT_TRUE(finite(cloth.v[i]));
            if (cloth.weight[i] > 0) {
                highest = std::max(highest, cloth.v[i].y);
                mostForward = std::min(mostForward, cloth.v[i].z);
            } else {
                pins = std::min(pins, cloth.v[i].y);
            }
        }
        // This stays negative only if every free vertex, on every checked frame, sits below the
        // lowest pin of that frame.
        highestOverPins = std::max(highestOverPins, highest - pins);
        for (const Spring& s : cape.springs)
            worstStretch = std::max(worstStretch, len(cloth.v[s.b] - cloth.v[s.a]) / s.length);
    }
    EXPECT_LT(highestOverPins, 0);
    EXPECT_GT(mostForward, -3);  // never swings far forward through the body
    EXPECT_LT(worstStretch, 1.25);
}

TEST_F(CharacterFiles, CyclesLoopAndKeepTheFiguresInPlace) {
    struct Case {
        const char* animation;
        const char* skeleton;
        const char* mesh;
        double minDuration, maxDuration, lowest, highest;
    };
    // The run has a flight phase: the lowest point rises a little above the ground.
    const Case cases[] = {{"run.xaf", "test.xsf", "testp.xmf", 0.6, 1.2, 2, 58},
                          {"cube.xaf", "cube.xsf", "cube.xmf", 1, 8, 5, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animation);
        std::vector<Bone> bones = readSkeleton(file(c.skeleton));
        Animation a = readAnimation(file(c.animation));
        EXPECT_GE(a.duration, c.minDuration);
        EXPECT_LE(a.duration, c.maxDuration);
        // One track per bone, each with track 0's key count and key times, starting at 0 and
        // ending at the duration.
        ASSERT_EQ(a.tracks.size(), bones.size());
        std::set<int> ids;
        for (const Track& tr : a.tracks) {
            ASSERT_TRUE(tr.bone >= 0 && tr.bone < int(bones.size()));
            ids.insert(tr.bone);
            ASSERT_EQ(tr.keys.size(), a.tracks[0].keys.size());
            EXPECT_EQ(tr.keys.front().time, 0);
            EXPECT_NEAR(tr.keys.back().time, a.duration, 1e-9);
            for (size_t k = 0; k < tr.keys.size(); ++k) {
                EXPECT_NEAR(tr.keys[k].time, a.tracks[0].keys[k].time, 1e-9);
                if (k > 0) {
                    EXPECT_GT(tr.keys[k].time, tr.keys[k - 1].time);
                }
                EXPECT_NEAR(qlen(tr.keys[k].r), 1, 1e-6);
            }
            // The last key closes the loop.
            EXPECT_TRUE(sameTurn(tr.keys.front().r, tr.keys.back().r, 1e-6));
            EXPECT_LT(len(tr.keys.front().t - tr.keys.back().t), 1e-6);
            // Only the root moves its joint; the others keep their rest offsets.
            if (bones[tr.bone].parent >= 0) {
                // Non-root translations must stay within 1e-4 of the rest offsets at every key.
                for (const Key& k : tr.keys) EXPECT_LT(len(k.t - bones[tr.bone].t), 1e-4);
            }
        }
        EXPECT_EQ(ids.size(), bones.size());

        std::vector<Submesh> mesh = readMesh(file(c.mesh));
        for (size_t k = 0; k < a.tracks[0].keys.size(); ++k) {
            Pose pose = keyPose(bones, a, k, true);
            double low = 1e9, high = -1e9;
            for (const Submesh& sm : mesh)
                for (const Vertex& v : sm.vertices) {
                    V3 p = skin(bones, pose, v, v.pos);
                    ASSERT_TRUE(finite(p));
                    // No skinned vertex may drift more than 40 from the vertical axis at any key.
                    ASSERT_LT(std::hypot(p.x, p.z), 40);
                    low = std::min(low, p.y);
                    high = std::max(high, p.y);
                }
            EXPECT_NEAR(low, c.lowest, 2.5) << "key " << k;
            EXPECT_GT(high, c.highest) << "key " << k;
        }
    }
}

TEST_F(CharacterFiles, CubeMorphHasEveryVertexAndVisibleWeightsUnderBothMixers) {
    Submesh cube = readMesh(file("cube.xmf"))[0];
    ASSERT_EQ(cube.morphs.size(), 1u);
    const Morph& morph = cube.morphs[0];
    // Together with the sort below, the morph must name every vertex exactly once.
    ASSERT_EQ(morph.ids.size(), cube.vertices.size());
    std::vector<int> sorted = morph.ids;
    std::sort(sorted.begin(), sorted.end());
    // Sorted ids must read 0, 1, ... n-1, which rules out both gaps and duplicates.
    for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], int(i));
    double moved = 0;
    for (size_t i = 0; i < morph.ids.size(); ++i) {
        moved = std::max(moved, len(morph.pos[i] - cube.vertices[morph.ids[i]].pos));
        EXPECT_NEAR(len(morph.norm[i]), 1, 1e-3);
    }
    EXPECT_GT(moved, 1.5);

    Node root = readMain(file("cube.xpf"));
    double duration = number(root.attr("DURATION"));
    ASSERT_GT(duration, 0);
    std::vector<const Node*> tracks = root.all("TRACK");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->attr("MORPHNAME"), morph.name);
    std::vector<std::pair<double, double>> keys;
    for (const Node* k : tracks[0]->all("KEYFRAME"))
        keys.push_back({number(k->attr("TIME")), number(k->get("WEIGHT").text)});
    ASSERT_GE(keys.size(), 3u);
    // The attribute is compared as text, so NUMKEYFRAMES must be written without padding or a
    // decimal point.
    EXPECT_EQ(std::to_string(keys.size()), tracks[0]->attr("NUMKEYFRAMES"));

    // The weight at a play time: the first key later than it, 0 in the first and the last
    // interval, else the key before plus a step that one mixer takes from the frame's length in
    // seconds and the older one from the time past that key over the frame timer's delta.
    auto weight = [&](double t, double factorOf(double, double)) {
        // index becomes the first key later than t, or n - 1 when none is. With keys at 0, 1 and
        // 2, t = 0.5 gives index 1, and t = 1.5 gives n - 1 and thus weight 0.
        size_t n = keys.size(), index = n - 1;
        for (size_t i = 0; i < n; ++i)
            if (keys[i].first > t) {
                index = i;
                break;
            }
        if (index == 0 || index == n - 1) return 0.0;
        double f = factorOf(t, keys[index - 1].first);
        // The step is a fraction of the gap to the next key, taken by the chosen mixer rather than
        // by the position within the interval.
        return keys[index - 1].second + f * (keys[index].second - keys[index - 1].second);
    };
    // Captureless lambdas convert to plain function pointers, so all three mixers fit one array.
    double (*const mixers[])(double, double) = {
        [](double, double) { return 1.0 / 60; },                      // seconds per frame
        [](double t, double before) { return (t - before) / 0.5; },   // delta at 60 Hz, target 30
        [](double t, double before) { return (t - before) / 1.0; }};  // delta at 30 Hz
    for (auto factorOf : mixers) {
        double low = 1e9, high = -1e9;
        // Samples every 1/60 s from 0 to the duration; each mixer must reach near 0 and near 1
        // without leaving [-0.05, 1.1].
        for (double t = 0; t <= duration; t += 1.0 / 60) {
            double w = weight(t, factorOf);
            low = std::min(low, w);
            high = std::max(high, w);
        }
        EXPECT_LT(low, 0.05);
        EXPECT_GT(high, 0.9);
        EXPECT_GT(low, -0.05);
        EXPECT_LT(high, 1.1);
    }
}

TEST_F(CharacterFiles, MaterialsHaveColoursShininessAndAnImageMap) {
    for (const char* name : {"paladin_chest.xrf", "cube.xrf"}) {
        SCOPED_TRACE(name);
        Node root = readMain(file(name));
        for (const char* colour : {"AMBIENT", "DIFFUSE", "SPECULAR"})
            for (double c : numbers(root.get(colour).text, 4)) {
                // Each of the four components of every colour must be a whole number from 0 to
                // 255.
                EXPECT_EQ(c, std::floor(c));  // read as integers
                EXPECT_TRUE(c >= 0 && c <= 255);
            }
        EXPECT_GT(number(root.get("SHININESS").text), 0);
        EXPECT_EQ(root.attr("NUMMAPS"), "1");
        std::vector<const Node*> maps = root.all("MAP");
        ASSERT_EQ(maps.size(), 1u);
        // The map must be a bare file name, with no '/', and that file must lie next to the
        // material in the same folder.
        EXPECT_EQ(maps[0]->text.find('/'), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_regular_file(file(maps[0]->text.c_str())));
    }
}

}  // namespace
