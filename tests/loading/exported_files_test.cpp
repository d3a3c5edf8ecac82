// Character files shaped the way other tools export them: LF or CR LF line ends, indentation
// with spaces or tabs, attributes on lines of their own and in another order, text on lines of
// its own, numbers one per line, unknown extra elements and attributes, a byte-order mark. Each
// shape must read exactly as the same file written compactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_bone.h"
#include "anim/core_keyframe.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_morph_track.h"
#include "anim/core_skeleton.h"
#include "anim/core_sub_morph_target.h"
#include "anim/core_submesh.h"
#include "anim/core_track.h"
#include "loading/load_core.h"
#include "tests/loading/loading_test_util.h"

using loading_test::bankOf;

namespace {

// One XML element to be written: attributes in order, text between the tags, and children;
// `numbers` lets a style split the text onto lines.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Element> children;
    bool numbers = false;  // the text is numbers split at single spaces
};

// An element with no text, only attributes and children.
Element el(std::string name, std::vector<std::pair<std::string, std::string>> attributes,
           std::vector<Element> children = {}) {
    return {std::move(name), std::move(attributes), "", std::move(children)};
}
// A text-only element; `numbers` defaults to true, so the text is split when a style puts numbers
// on lines, and MAP names pass false to keep their spaces.
Element value(std::string name, std::string text, bool numbers = true) {
    return {std::move(name), {}, std::move(text), {}, numbers};
}
// A numeric text element that also has attributes, as INFLUENCE needs its bone ID.
Element valueWith(std::string name, std::vector<std::pair<std::string, std::string>> attributes,
                  std::string text) {
    return {std::move(name), std::move(attributes), std::move(text), {}, true};
}

// kStyles fills these fields by position, so a new field goes at the end or every initialiser
// below must be updated.
struct Style {
    const char* label;
    const char* lineEnd;  // "" writes the whole file on one line, without white space
    const char* indent;
    bool attributesOnLines = false;
    bool reversed = false;  // attributes in the opposite order
    bool extras = false;    // unknown elements and attributes in every element with children
    bool textOnLines = false;
    bool numbersOnLines = false;
    bool byteOrderMark = false;
};

// `pad` is the indent for this depth and `inner` one level deeper; with an empty line end and
// indent every element follows the previous one with no white space between.
void write(std::string& out, const Element& e, const Style& s, int depth) {
    std::string pad;
    for (int k = 0; k < depth; ++k) pad += s.indent;
    const std::string inner = pad + s.indent;
    out += pad + "<" + e.name;
    auto attributes = e.attributes;
    // The extra attribute is added before any reversal, so a reversed style writes it first.
    if (s.extras && !e.children.empty()) attributes.push_back({"EXPORTER_NOTE", "made elsewhere"});
    if (s.reversed) std::reverse(attributes.begin(), attributes.end());
    // With attributes on lines each one starts on its own line at the inner indent; otherwise each
    // is preceded by one space.
    for (const auto& [name, text] : attributes)
        out += (s.attributesOnLines ? s.lineEnd + inner : std::string(" ")) + name + "=\"" + text +
               "\"";
    // An element with neither children nor text is written self-closing.
    if (e.children.empty() && e.text.empty()) {
        out += "/>" + std::string(s.lineEnd);
        return;
    }
    out += ">";
    std::string text = e.text;
    // Each single space becomes a line end plus indent; "1 2 3" at depth 1 with "\n" and tabs
    // becomes "1\n\t\t2\n\t\t3", so a style with numbersOnLines needs a non-empty line end or the
    // numbers would run together.
    if (e.numbers && s.numbersOnLines) {
        std::string split;
        for (const char c : text) split += c == ' ' ? s.lineEnd + inner : std::string(1, c);
        text = split;
    }
    if (!e.children.empty()) {
        out += s.lineEnd;
        // The unknown element, with text and a nested child of its own, is written ahead of the
        // real children, so the reader must skip it before reaching the known ones.
        if (s.extras)
            out += inner + "<UNKNOWN_PART kind=\"x\">1 2 3<DEEPER/></UNKNOWN_PART>" + s.lineEnd;
        for (const Element& child : e.children) write(out, child, s, depth + 1);
        out += pad;
    } else if (s.textOnLines || (e.numbers && s.numbersOnLines)) {
        out += s.lineEnd + inner + text + s.lineEnd + pad;
    } else {
        out += text;
    }
    out += "</" + e.name + ">" + s.lineEnd;
}

std::string file(const Element& header, const Element& main, const Style& s) {
    // The header and main element are written as two top-level siblings after the declaration,
    // with the byte-order-mark bytes first when the style asks for them.
    std::string out = s.byteOrderMark ? "\xEF\xBB\xBF" : "";
    out += "<?xml version=\"1.0\"?>" + std::string(s.lineEnd);
    write(out, header, s, 0);
    write(out, main, s, 0);
    return out;
}

// The baseline shape: no line ends, no indent and no option set, so the whole file is one line
// without white space between elements.
const Style kCompact{"compact", "", ""};
// The positional booleans follow Style's field order: attributesOnLines, reversed, extras,
// textOnLines, numbersOnLines, byteOrderMark.
const Style kStyles[] = {
    {"CR LF, two spaces", "\r\n", "  "},
    {"LF, attributes on lines, text on lines", "\n", "  ", true, false, false, true},
    {"LF, tabs, other order, extras, numbers on lines", "\n", "\t", false, true, true, false, true},
    {"CR LF, tabs, everything", "\r\n", "\t", true, true, true, true, true, true},
    {"LF, four spaces, byte-order mark", "\n", "    ", false, false, true, false, false, true},
};

// Everything a reader made, as text.
std::string num(float f) {
    // std::to_chars without a format writes the shortest text that reads back as the same float,
    // so any difference in a read value shows in the string; 0.6f gives "0.6 ".
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, f).ptr) + " ";
}
std::string xyz(const CalVector& v) {
    return num(v.x) + num(v.y) + num(v.z);
}
std::string xyzw(const CalQuaternion& q) {
    return num(q.x) + num(q.y) + num(q.z) + num(q.w);
}

std::string describe(const std::shared_ptr<CalCoreSkeleton>& skel) {
    if (!skel) return "null";
    std::string out;
    for (const auto& bone : skel->getVectorCoreBone()) {
        out += bone->getName() + " " + std::to_string(bone->getParentId()) + " " +
               xyz(bone->getTranslation()) + xyzw(bone->GetRotation()) +
               xyz(bone->getTranslationBoneSpace()) + xyzw(bone->getRotationBoneSpace());
        for (const int32_t id : bone->getListChildId()) out += std::to_string(id) + " ";
        out += "\n";
    }
    return out;
}

// Each submesh gives a header line of material thread and LOD count, a line per vertex, then
// texture coordinates, physical weights, springs and faces on one line, then a line per morph; a
// missing texture coordinate or blend vertex prints "-".
std::string describe(const std::shared_ptr<CalCoreMesh>& mesh) {
    if (!mesh) return "null";
    std::string out;
    for (const auto& sub : mesh->getVectorCoreSubmesh()) {
        out += "submesh " + std::to_string(sub->getCoreMaterialThreadId()) + " " +
               std::to_string(sub->getLodCount()) + "\n";
        for (const auto& v : sub->getVectorVertex()) {
            if (!v) continue;
            out += xyz(v->position) + xyz(v->normal);
            for (const auto& influence : v->vectorInfluence)
                out += std::to_string(influence.boneId) + ":" + num(influence.weight);
            out += "\n";
        }
        for (const auto& set : sub->getVectorVectorTextureCoordinate())
            for (const auto& t : set) out += t ? num(t->u) + num(t->v) : "- ";
        for (const auto& p : sub->getVectorPhysicalProperty())
            if (p) out += num(p->weight);
        for (const auto& spring : sub->getVectorSpring())
            if (spring)
                out += std::to_string(spring->vertexId[0]) + "-" +
                       std::to_string(spring->vertexId[1]) + " " + num(spring->springCoefficient) +
                       num(spring->idleLength);
        for (const auto& face : sub->getVectorFace())
            if (face)
                for (const int32_t id : face->vertexId) out += std::to_string(id) + " ";
        for (const auto& target : sub->getVectorCoreSubMorphTarget()) {
            out += "\nmorph " + target->getName() + ": ";
            for (const auto& b : target->getVectorBlendVertex())
                out += b ? xyz(b->position) + xyz(b->normal) : "- ";
        }
        out += "\n";
    }
    return out;
}

// Colours print as read, so 255 128 0 255 in the file comes back unchanged.
std::string describe(const std::shared_ptr<CalCoreMaterial>& m) {
    if (!m) return "null";
    const auto colour = [](const CalColor& c) {
        return num(c.red) + num(c.green) + num(c.blue) + num(c.alpha);
    };
    std::string out = colour(m->getAmbientColor()) + colour(m->getDiffuseColor()) +
                      colour(m->getSpecularColor()) + num(m->getShininess());
    for (int i = 0; i < m->getMapCount(); ++i) out += "[" + m->getMapFilename(i) + "]";
    return out;
}

std::string describe(const std::shared_ptr<CalCoreAnimation>& a) {
    if (!a) return "null";
    std::string out = num(a->getDuration());
    for (const auto& track : a->getListCoreTrack()) {
        out += "\ntrack " + std::to_string(track->getCoreBoneId()) + ":";
        for (int32_t k = 0; k < track->getCoreKeyframeCount(); ++k) {
            const auto key = track->getCoreKeyframe(k);
            out += num(key->getTime()) + xyz(key->getTranslation()) + xyzw(key->GetRotation());
        }
    }
    return out;
}

std::string describe(const std::shared_ptr<CalCoreAnimatedMorph>& a) {
    if (!a) return "null";
    std::string out = num(a->getDuration());
    for (const auto& track : a->getListCoreTrack()) {
        out += "\ntrack " + track->getMorphName() + ":";
        for (const auto& key : track->getVectorCoreMorphKeyframes())
            out += num(key->getTime()) + num(key->getWeight());
    }
    return out;
}

// Every bone has the same rotation and local pose, so the skeletons differ only in name, parent,
// translation and children; NUMCHILDS is the count of extra child elements given.
Element bone(const char* name, const char* parent, const char* translation,
             std::vector<Element> more = {}) {
    std::vector<Element> children = {
        value("TRANSLATION", translation), value("ROTATION", "0 0.6 0 0.8"),
        value("LOCALTRANSLATION", "-1.5 2 0.25"), value("LOCALROTATION", "0.5 0.5 0.5 0.5"),
        value("PARENTID", parent)};
    for (auto& m : more) children.push_back(std::move(m));
    return el("BONE", {{"NAME", name}, {"NUMCHILDS", std::to_string(more.size())}},
              std::move(children));
}

// Every vertex is written with ID 0, yet TheCompactFilesReadAsWritten expects the three vertices
// in written order, each with its two influences in written order.
Element vertex(const char* position, const char* u, const char* bone, const char* physique) {
    return el("VERTEX", {{"ID", "0"}, {"NUMINFLUENCES", "2"}},
              {value("POS", position), value("NORM", "0 0.6 0.8"),
               value("TEXCOORD", std::string(u) + " 0.75"),
               valueWith("INFLUENCE", {{"ID", bone}}, "0.25"),
               valueWith("INFLUENCE", {{"ID", "0"}}, "0.75"), value("PHYSIQUE", physique)});
}

// Blend vertices are placed by VERTEXID: written as 2 then 0, they read as vertex 0 first, a "-"
// for vertex 1, which has none, then vertex 2.
Element blend(const char* id, const char* position) {
    return el("BLENDVERTEX", {{"VERTEXID", id}},
              {value("POSITION", position), value("NORMAL", "1 0 0")});
}

Element keyframe(const char* time, const char* translation) {
    return el("KEYFRAME", {{"TIME", time}},
              {value("TRANSLATION", translation), value("ROTATION", "0 0 0.6 0.8")});
}

struct Kind {
    const char* name;
    Element header, main;
    // A capture-free lambda in kinds() converts to this plain function pointer.
    std::string (*read)(const std::string& bytes);
};

// The mesh uses lower-case "material", which reads as material thread 4; the animation writes its
// first track's keyframes out of time order, and it is read with no skeleton so nothing is turned.
std::vector<Kind> kinds() {
    return {
        {"skeleton", el("HEADER", {{"MAGIC", "XSF"}, {"VERSION", "919"}}),
         el("SKELETON", {{"NUMBONES", "2"}},
            {bone("root", "-1", "1 2 3", {value("CHILDID", "1")}),
             bone("arm", "0", "-4 5.5 6e-3")}),
         [](const std::string& b) { return describe(LoadCoreSkeleton(bankOf(b))); }},
        {"mesh", el("HEADER", {{"MAGIC", "XMF"}, {"VERSION", "919"}}),
         el("MESH", {{"NUMSUBMESH", "1"}},
            {el("SUBMESH",
                {{"NUMVERTICES", "3"},
                 {"NUMFACES", "1"},
                 {"NUMLODSTEPS", "2"},
                 {"NUMSPRINGS", "1"},
                 {"NUMMORPHS", "1"},
                 {"NUMTEXCOORDS", "1"},
                 {"material", "4"}},
                {vertex("0 0 0", "0.125", "1", "0"), vertex("1 -2 3.5", "0.5", "2", "1"),
                 vertex("7 8 9", "1", "3", "0.5"),
                 el("SPRING", {{"VERTEXID", "0 2"}, {"COEF", "0.5"}, {"LENGTH", "2.25"}}),
                 el("MORPH", {{"NAME", "smile"}, {"NUMBLENDVERTS", "2"}},
                    {blend("2", "7 8 10"), blend("0", "0 0.5 0")}),
                 el("FACE", {{"VERTEXID", "0 1 2"}})})}),
         [](const std::string& b) { return describe(LoadCoreMesh(bankOf(b))); }},
        {"material", el("HEADER", {{"MAGIC", "XRF"}, {"VERSION", "919"}}),
         el("MATERIAL", {{"NUMMAPS", "2"}},
            {value("AMBIENT", "255 128 0 255"), value("DIFFUSE", "10 20 30 40"),
             value("SPECULAR", "1 2 3 4"), value("SHININESS", "12.5"),
             value("MAP", "skin one.png", false), value("MAP", "textures/cape.png", false)}),
         [](const std::string& b) { return describe(LoadCoreMaterial(bankOf(b))); }},
        {"animation", el("HEADER", {{"MAGIC", "XAF"}, {"VERSION", "919"}}),
         el("ANIMATION", {{"DURATION", "1.5"}, {"NUMTRACKS", "2"}},
            {el("TRACK", {{"BONEID", "0"}, {"NUMKEYFRAMES", "2"}},
                {keyframe("0.5", "1 2 3"), keyframe("0", "4 5 6")}),
             el("TRACK", {{"BONEID", "1"}, {"NUMKEYFRAMES", "1"}}, {keyframe("1", "-1 -2 -3")})}),
         [](const std::string& b) { return describe(LoadCoreAnimation(bankOf(b), nullptr)); }},
        {"morph animation", el("HEADER", {{"MAGIC", "XPF"}, {"VERSION", "919"}}),
         el("ANIMATION", {{"DURATION", "2"}, {"NUMTRACKS", "1"}},
            {el("TRACK", {{"MORPHNAME", "smile"}, {"NUMKEYFRAMES", "2"}},
                {el("KEYFRAME", {{"TIME", "0"}}, {value("WEIGHT", "0.25")}),
                 el("KEYFRAME", {{"TIME", "1.75"}}, {value("WEIGHT", "1")})})}),
         [](const std::string& b) { return describe(LoadCoreAnimatedMorph(bankOf(b))); }},
    };
}

}  // namespace

// What a reader made of the bytes, or the message of the parse error.
std::string readOrError(const Kind& kind, const std::string& bytes) {
    // A reader that throws on some shape yields its message as the result, so the comparison fails
    // showing the error instead of ending the test.
    try {
        return kind.read(bytes);
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(ExportedFiles, EveryShapeReadsAsTheCompactFile) {
    for (const Kind& kind : kinds()) {
        // The compact file is the reference for every other shape of the same kind.
        const std::string expected = kind.read(file(kind.header, kind.main, kCompact));
        // describe returns "null" when loading fails, so two failed loads would otherwise compare
        // equal and pass.
        ASSERT_NE(expected, "null") << kind.name;
        for (const Style& style : kStyles) {
            const std::string bytes = file(kind.header, kind.main, style);
            // The whole file is printed on failure so the shape that read differently can be seen.
            EXPECT_EQ(readOrError(kind, bytes), expected)
                << kind.name << ", " << style.label << ":\n"
                << bytes;
        }
    }
}

// The compact file reads as written, so the comparison above compares something.
TEST(ExportedFiles, TheCompactFilesReadAsWritten) {
    // all[1] is the mesh and all[2] the material, by their order in kinds(), so reordering kinds()
    // breaks these two checks.
    const std::vector<Kind> all = kinds();
    EXPECT_EQ(all[1].read(file(all[1].header, all[1].main, kCompact)),
              "submesh 4 2\n"
              "0 0 0 0 0.6 0.8 1:0.25 0:0.75 \n"
              "1 -2 3.5 0 0.6 0.8 2:0.25 0:0.75 \n"
              "7 8 9 0 0.6 0.8 3:0.25 0:0.75 \n"
              "0.125 0.75 0.5 0.75 1 0.75 0 1 0.5 0-2 0.5 2.25 0 1 2 \n"
              "morph smile: 0 0.5 0 1 0 0 - 7 8 10 1 0 0 \n");
    EXPECT_EQ(all[2].read(file(all[2].header, all[2].main, kCompact)),
              "255 128 0 255 10 20 30 40 1 2 3 4 12.5 [skin one.png][textures/cape.png]");
}
