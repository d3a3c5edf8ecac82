// Character files from outside are hostile: every number of small valid documents of each format
// is replaced, one at a time and in random pairs, by values chosen to break a careless reader
// (negative, huge, not a number, empty). Each read must end in an object or Null, never in a
// crash, a sanitizer report or an exception of the readers' own.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_skeleton.h"
#include "loading/load_core.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using loading_test::StdoutCapture;

namespace {

// Bone a has parent id -1 and lists b and c as its children, and b and c each give 0 as their
// parent, so parent and child ids point at each other. The counts in the document match the bones
// present, so a replaced id or count disagrees with what the text actually holds.
const char* const kSkeleton =
    "<HEADER/><SKELETON NUMBONES=\"3\">"
    "<BONE NAME=\"a\"><TRANSLATION>0 0 1</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
    "<LOCALTRANSLATION>0 0 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
    "<PARENTID>-1</PARENTID><CHILDID>1</CHILDID><CHILDID>2</CHILDID></BONE>"
    "<BONE NAME=\"b\"><TRANSLATION>1 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
    "<LOCALTRANSLATION>-1 0 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
    "<PARENTID>0</PARENTID></BONE>"
    "<BONE NAME=\"c\"><TRANSLATION>0 1 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
    "<LOCALTRANSLATION>0 -1 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
    "<PARENTID>0</PARENTID></BONE></SKELETON>";

// The NUMTRACKS and NUMKEYFRAMES counts match the elements present, and the tracks name bones 0
// and 2 of kSkeleton, so a replaced count or bone id disagrees with the real content or with that
// three-bone skeleton.
const char* const kAnimation =
    "<ANIMATION DURATION=\"1\" NUMTRACKS=\"2\">"
    "<TRACK BONEID=\"0\" NUMKEYFRAMES=\"2\">"
    "<KEYFRAME TIME=\"0\"><TRANSLATION>0 0 1</TRANSLATION><ROTATION>0 0 0 1</ROTATION></KEYFRAME>"
    "<KEYFRAME TIME=\"1\"><ROTATION>0 0.6 0 0.8</ROTATION></KEYFRAME></TRACK>"
    "<TRACK BONEID=\"2\" NUMKEYFRAMES=\"1\">"
    "<KEYFRAME TIME=\"0.5\"><TRANSLATION>1 2 3</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
    "</KEYFRAME></TRACK></ANIMATION>";

// One morph track with two weight keyframes, both times inside the duration of 2.
const char* const kMorph =
    "<ANIMATION DURATION=\"2\"><TRACK MORPHNAME=\"m\">"
    "<KEYFRAME TIME=\"0\"><WEIGHT>0</WEIGHT></KEYFRAME>"
    "<KEYFRAME TIME=\"1\"><WEIGHT>1</WEIGHT></KEYFRAME></TRACK></ANIMATION>";

// One submesh with 3 vertices, 2 faces, 2 springs and 1 morph. Every vertex id in the faces,
// springs and blend vertices is below 3, so replacing one with "-1" or "99999" gives exactly the
// out-of-range index that readEverything checks for.
const char* const kMesh =
    "<MESH NUMSUBMESH=\"1\"><SUBMESH material=\"0\" NUMVERTICES=\"3\" NUMFACES=\"2\" "
    "NUMLODSTEPS=\"0\" NUMSPRINGS=\"2\" NUMTEXCOORDS=\"2\" NUMMORPHS=\"1\">"
    "<VERTEX><POS>0 0 0</POS><NORM>0 0 1</NORM><TEXCOORD>0 0</TEXCOORD><TEXCOORD>1 1</TEXCOORD>"
    "<INFLUENCE ID=\"0\">0.5</INFLUENCE><INFLUENCE ID=\"1\">0.5</INFLUENCE>"
    "<PHYSIQUE>0</PHYSIQUE></VERTEX>"
    "<VERTEX><POS>1 0 0</POS><NORM>0 0 1</NORM><TEXCOORD>1 0</TEXCOORD>"
    "<INFLUENCE ID=\"1\">1</INFLUENCE><PHYSIQUE>1</PHYSIQUE></VERTEX>"
    "<VERTEX><POS>0 1 0</POS><NORM>0 0 1</NORM><TEXCOORD>0 1</TEXCOORD>"
    "<INFLUENCE ID=\"2\">1</INFLUENCE><PHYSIQUE>1</PHYSIQUE></VERTEX>"
    "<SPRING VERTEXID=\"0 1\" COEF=\"10\" LENGTH=\"1\"/><SPRING VERTEXID=\"1 2\" COEF=\"10\" "
    "LENGTH=\"1.4\"/>"
    "<MORPH NAME=\"m\"><BLENDVERTEX VERTEXID=\"2\"><POSITION>0 2 0</POSITION><NORMAL>0 0 1"
    "</NORMAL></BLENDVERTEX><BLENDVERTEX VERTEXID=\"0\"><POSITION>0 0 1</POSITION><NORMAL>0 0 1"
    "</NORMAL></BLENDVERTEX></MORPH>"
    "<FACE VERTEXID=\"0 1 2\"/><FACE VERTEXID=\"2 1 0\"/></SUBMESH></MESH>";

const char* const kMaterial =
    "<MATERIAL NUMMAPS=\"2\"><AMBIENT>1 2 3 4</AMBIENT><DIFFUSE>5 6 7 8</DIFFUSE>"
    "<SPECULAR>9 10 11 12</SPECULAR><SHININESS>13</SHININESS><MAP>a.png</MAP><MAP>b.png</MAP>"
    "</MATERIAL>";

// Each value takes the place of a whole run. "0 0 0 0 0 0" and "1 -1 7" change how many numbers an
// element holds, and "" and "  " leave it none.
const char* const kHostile[] = {"-1",          "-2147483648", "2147483647", "99999",  "3",
                                "nan",         "-inf",        "1e39",       "",       "  ",
                                "0 0 0 0 0 0", "$7fffffff",   "-0",         "1 -1 7", "%1111"};

// The positions of every run of characters that can be part of a number, inside element texts
// and attribute values.
std::vector<std::pair<size_t, size_t>> numberRuns(const std::string& text) {
    // Each pair is the start of a run and its length.
    std::vector<std::pair<size_t, size_t>> runs;
    const auto numeric = [](char c) {
        // The space counts as numeric so that a run such as "0 0 1" is found and replaced as one
        // unit.
        return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ' ';
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // A candidate run starts after '>' (element text) or '"' (an attribute value). In
        // COEF="10" LENGTH the run "10" ends at '"' and is kept. The space after the closing quote
        // ends at 'L' and is dropped by the check below.
        if ((text[i] == '>' || text[i] == '"') && i + 1 < text.size() && numeric(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && numeric(text[end])) ++end;
            if (end < text.size() && (text[end] == '<' || text[end] == '"'))
                runs.emplace_back(i + 1, end - i - 1);
            // Moves i to the character that ended the run, so the next loop step starts right
            // after it.
            i = end - 1;
        }
    }
    // Runs come out in ascending order of position, so a run index means the same place in every
    // document copy.
    return runs;
}

// Each change names a run by its index in runs. The changes are taken by value so they can be
// sorted here.
std::string replaced(std::string text, const std::vector<std::pair<size_t, size_t>>& runs,
                     std::vector<std::pair<size_t, const char*>> changes) {
    // From the back, so earlier positions stay valid.
    std::sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return a.first > b.first; });
    // Without the back-to-front order, replacing a one-character run at 10 with "-2147483648"
    // first would push a run at 30 to 40, and the second replace would then cut the wrong text.
    for (const auto& [run, value] : changes) text.replace(runs[run].first, runs[run].second, value);
    return text;
}

// Each reader gets the same bytes whatever their format, so every reader also meets documents
// written for the others. Only the mesh's result is inspected; the other results are dropped.
void readEverything(const std::string& text) {
    StdoutCapture out;  // the mesh reader prints its refusals
    const auto bank = bankOf(text);
    auto skeleton = LoadCoreSkeleton(bank);
    LoadCoreAnimation(bank, skeleton);
    // A second pass runs the animation reader against an intact kSkeleton, so track bone ids are
    // checked against a real three-bone skeleton. The first skeleton, read from the same damaged
    // bank, is usually Null.
    LoadCoreAnimation(bank, LoadCoreSkeleton(bankOf(kSkeleton)));
    LoadCoreAnimatedMorph(bank);
    if (auto mesh = LoadCoreMesh(bank)) {
        // What a mesh keeps must be in range for its users.
        for (const auto& sub : mesh->getVectorCoreSubmesh()) {
            const int vertices = sub->getVertexCount();
            for (const auto& face : sub->getVectorFace()) {
                // Null entries are skipped, so only faces that were actually kept are checked.
                if (!face) continue;
                // A failing ASSERT here returns only from readEverything. The failure is recorded
                // and the caller goes on with the next document.
                for (int id : face->vertexId) ASSERT_TRUE(id >= 0 && id < vertices);
            }
            for (const auto& spring : sub->getVectorSpring()) {
                if (!spring) continue;
                for (int id : spring->vertexId) ASSERT_TRUE(id >= 0 && id < vertices);
            }
        }
    }
    LoadCoreMaterial(bank);
}

}  // namespace

TEST(HostileInput, NumbersReplacedOneAndTwoAtATimeNeverBreakAReader) {
    // The seed is fixed so the random pairs are the same on every run.
    std::mt19937 random(12345);
    for (const char* document : {kSkeleton, kAnimation, kMorph, kMesh, kMaterial}) {
        const std::string text = document;
        const auto runs = numberRuns(text);
        // At least four runs are required, so that pickRun's range 0..size-1 is non-empty and a
        // pair of distinct runs can be drawn.
        ASSERT_GT(runs.size(), 3u);
        for (size_t run = 0; run < runs.size(); ++run)
            for (const char* value : kHostile) readEverything(replaced(text, runs, {{run, value}}));
        std::uniform_int_distribution<size_t> pickRun(0, runs.size() - 1);
        std::uniform_int_distribution<size_t> pickValue(0, std::size(kHostile) - 1);
        // Draws that pick the same run twice are skipped, so at most 300 pairs are read per
        // document.
        for (int round = 0; round < 300; ++round) {
            const size_t a = pickRun(random), b = pickRun(random);
            if (a == b) continue;
            readEverything(replaced(
                text, runs, {{a, kHostile[pickValue(random)]}, {b, kHostile[pickValue(random)]}}));
        }
    }
}

TEST(HostileInput, ElementsDroppedOneAtATimeNeverBreakAReader) {
    for (const char* document : {kSkeleton, kAnimation, kMorph, kMesh, kMaterial}) {
        const std::string text = document;
        // Every element with its content, one at a time (the root's children and deeper).
        for (size_t open = text.find('<', 1); open != std::string::npos;
             open = text.find('<', open + 1)) {
            // A closing tag is handled together with its opening tag.
            if (text[open + 1] == '/') continue;
            // The name ends at a space (attributes follow), at '>', or at '/' for a tag such as
            // <HEADER/>.
            const size_t nameEnd = text.find_first_of(" >/", open + 1);
            const std::string name = text.substr(open + 1, nameEnd - open - 1);
            // The last character of the element: its own tag's ">" when it closes itself,
            // else the ">" of its closing tag.
            size_t last = text.find('>', open);
            // The first '>' after open ends this element's own tag. A '/' just before it means the
            // element closes itself.
            if (text[last - 1] != '/') {
                last = text.find("</" + name + ">", open);
                if (last == std::string::npos) continue;
                // This moves last onto the closing tag's '>'. For example, "</BONE>" found at p
                // gives last = p + 4 + 2, the position of '>'.
                last += name.size() + 2;
            }
            std::string dropped = text;
            // The length last + 1 - open includes that final '>'.
            dropped.erase(open, last + 1 - open);
            EXPECT_NO_THROW(readEverything(dropped)) << name;
        }
    }
}
