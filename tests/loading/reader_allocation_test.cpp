// Character files shaped to make each of the five readers spend as much memory as it can per
// byte of file: the peak heap in use while one is read (into an object or refused) stays within
// a fixed multiple of the file's size at about 100 KB and about 1 MB, so cost that grows faster
// than the file fails. Needs the allocation hooks of the sanitizer build; elsewhere the reads
// run unchecked.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_skeleton.h"
#include "loading/load_core.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/allocation_watch.h"

using loading_test::bankOf;

namespace {

// Peak heap while reading, in bytes per byte of file. The document tree and the readers' own
// objects (bones, keyframes, vertices, map slots) take about 10 per byte of the densest files;
// the mesh reader gives counts a file declares one slot per byte of file, and morph targets'
// empty slots (64 bytes each, a slot per vertex of the submesh) two per byte, about 130 per
// byte in all. A reader whose memory grows faster than its file fails at 1 MB if not already at
// 100 KB (before the morph targets' empty slots were held to two per byte, a mesh of many small
// targets reached 240 per byte).
constexpr double kBytesPerFileByte = 160;

// `head`, then `body` repeated until the text is about `target` bytes, then `tail`.
std::string repeated(const std::string& head, const std::string& body, const std::string& tail,
                     size_t target) {
    std::string all = head;
    while (all.size() + body.size() + tail.size() <= target) all += body;
    return all + tail;
}

// Bone elements, each a root with every value it needs and then `children` child ids.
std::string skeletonBone(int children, const std::string& parent = "-1") {
    std::string b =
        "<BONE NAME=\"b\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>" +
        parent + "</PARENTID>";
    for (int k = 0; k < children; ++k) b += "<CHILDID>0</CHILDID>";
    return b + "</BONE>";
}

// Chains of 200 bones, each the child of the one before (the deepest a skeleton may go is 256).
std::string boneChains(size_t target) {
    std::string all = "<SKELETON>";
    int id = 0;
    while (all.size() < target) {
        const int first = id;
        for (int k = 0; k < 200; ++k, ++id) {
            all += skeletonBone(0, k == 0 ? "-1" : std::to_string(first + k - 1));
            // Child ids listed by the parent, as a writer lists them.
            if (k + 1 < 200)
                all.insert(all.size() - 7, "<CHILDID>" + std::to_string(id + 1) + "</CHILDID>");
        }
    }
    return all + "</SKELETON>";
}

const char* const kVertex = "<VERTEX><POS>0 0 0</POS><NORM>0 0 1</NORM></VERTEX>";

struct Shape {
    const char* what;
    std::function<std::string(size_t)> make;
    std::function<bool(const std::string&)> read;  // true when the reader returned an object
};

bool readSkeleton(const std::string& t) {
    return LoadCoreSkeleton(bankOf(t)) != nullptr;
}
bool readMesh(const std::string& t) {
    loading_test::StdoutCapture quiet;  // this reader reports on standard output
    return LoadCoreMesh(bankOf(t)) != nullptr;
}
bool readAnimation(const std::string& t) {
    return LoadCoreAnimation(bankOf(t), nullptr) != nullptr;
}
bool readMorph(const std::string& t) {
    return LoadCoreAnimatedMorph(bankOf(t)) != nullptr;
}
bool readMaterial(const std::string& t) {
    return LoadCoreMaterial(bankOf(t)) != nullptr;
}

const Shape kShapes[] = {
    {"skeleton: bones listing many child ids",
     [](size_t t) { return repeated("<SKELETON>", skeletonBone(200), "</SKELETON>", t); },
     readSkeleton},
    {"skeleton: many small root bones",
     [](size_t t) { return repeated("<SKELETON>", skeletonBone(0), "</SKELETON>", t); },
     readSkeleton},
    {"skeleton: chains 200 bones deep", boneChains, readSkeleton},
    // Counts a few elements cannot back, each submesh asking for as much as it is allowed.
    {"mesh: submeshes declaring far more than they hold",
     [](size_t t) {
         const std::string n = std::to_string(t / 64);
         return repeated("<MESH>",
                         "<SUBMESH NUMVERTICES=\"" + n + "\" NUMFACES=\"" + n + "\" NUMSPRINGS=\"" +
                             n + "\" NUMTEXCOORDS=\"4\">" + kVertex + "</SUBMESH>",
                         "</MESH>", t);
     },
     readMesh},
    {"mesh: one submesh of many vertices and faces",
     [](size_t t) {
         const std::string n = std::to_string(t / 60);
         return repeated("<MESH><SUBMESH NUMVERTICES=\"" + n + "\" NUMFACES=\"" + n + "\">",
                         std::string(kVertex) + "<FACE VERTEXID=\"0 0 0\"/>", "</SUBMESH></MESH>",
                         t);
     },
     readMesh},
    {"mesh: vertices of many influences",
     [](size_t t) {
         return repeated(
             "<MESH><SUBMESH NUMVERTICES=\"1\"><VERTEX><POS>0 0 0</POS><NORM>0 0 1</NORM>",
             "<INFLUENCE ID=\"1\">1</INFLUENCE>", "</VERTEX></SUBMESH></MESH>", t);
     },
     readMesh},
    // Every morph target has a slot per vertex of its submesh, most of them empty.
    {"mesh: many morph targets of one blend vertex",
     [](size_t t) {
         return repeated("<MESH><SUBMESH NUMVERTICES=\"" + std::to_string(t / 8) + "\">",
                         "<MORPH NAME=\"m\"><BLENDVERTEX VERTEXID=\"0\"><POSITION>0 0 0</POSITION>"
                         "<NORMAL>0 0 1</NORMAL></BLENDVERTEX></MORPH>",
                         "</SUBMESH></MESH>", t);
     },
     readMesh},
    {"animation: many tracks of one keyframe",
     [](size_t t) {
         return repeated("<ANIMATION DURATION=\"1\">",
                         "<TRACK BONEID=\"0\"><KEYFRAME TIME=\"0\"><ROTATION>0 0 0 1</ROTATION>"
                         "</KEYFRAME></TRACK>",
                         "</ANIMATION>", t);
     },
     readAnimation},
    // Keyframes written latest first, each going to the front of its track.
    {"animation: one track of many keyframes in falling time",
     [](size_t t) {
         std::string all = "<ANIMATION DURATION=\"1\"><TRACK BONEID=\"0\">";
         for (int k = 0; all.size() < t; ++k)
             all += "<KEYFRAME TIME=\"" + std::to_string(1.0 - k * 1e-6) +
                    "\"><ROTATION>0 0 0 1</ROTATION></KEYFRAME>";
         return all + "</TRACK></ANIMATION>";
     },
     readAnimation},
    {"morph animation: many tracks of one keyframe",
     [](size_t t) {
         return repeated("<ANIMATION DURATION=\"1\">",
                         "<TRACK MORPHNAME=\"m\"><KEYFRAME TIME=\"0\"><WEIGHT>1</WEIGHT>"
                         "</KEYFRAME></TRACK>",
                         "</ANIMATION>", t);
     },
     readMorph},
    {"morph animation: one track of many keyframes",
     [](size_t t) {
         return repeated("<ANIMATION DURATION=\"1\"><TRACK MORPHNAME=\"m\">",
                         "<KEYFRAME TIME=\"0.5\"><WEIGHT>1</WEIGHT></KEYFRAME>",
                         "</TRACK></ANIMATION>", t);
     },
     readMorph},
    // The map count is allowed up to the file's size in bytes.
    {"material: as many maps declared as the file has bytes",
     [](size_t t) {
         const std::string head = "<MATERIAL NUMMAPS=\"" + std::to_string(t) +
                                  "\"><AMBIENT>1 2 3 4</AMBIENT><DIFFUSE>1 2 3 4</DIFFUSE>"
                                  "<SPECULAR>1 2 3 4</SPECULAR><SHININESS>1</SHININESS>";
         return repeated(head, "<MAP>m</MAP>", "</MATERIAL>", t);
     },
     readMaterial},
};

TEST(ReaderAllocation, PeakMemoryStaysLinearInTheFileSize) {
    LoaderInit();
    for (const Shape& shape : kShapes) {
        for (const size_t target : {size_t{100} << 10, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(target) + " bytes");
            const std::string text = shape.make(target);
            size_t peak = 0;
            {
                testing_support::AllocationWatch watch;
                shape.read(text);
                peak = watch.peak();
            }
            if (!testing_support::AllocationWatch::available()) continue;
            const double bound = kBytesPerFileByte * static_cast<double>(text.size());
            EXPECT_LE(static_cast<double>(peak), bound)
                << static_cast<double>(peak) / static_cast<double>(text.size()) << " per byte";
            if (static_cast<double>(peak) > bound) break;  // a larger file only fails slower
        }
    }
}

}  // namespace
