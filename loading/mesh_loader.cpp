// The mesh reader: a "mesh" document becomes a CalCoreMesh.
//
//   <MESH NUMSUBMESH="n">
//     <SUBMESH material="m" NUMVERTICES="v" NUMFACES="f" NUMLODSTEPS="l" NUMSPRINGS="s"
//              NUMTEXCOORDS="t" NUMMORPHS="k">
//       <VERTEX>
//         <POS>x y z</POS>  <NORM>x y z</NORM>
//         <TEXCOORD>u v</TEXCOORD> ...        the n-th goes to texture-coordinate set n
//         <INFLUENCE ID="bone">weight</INFLUENCE> ...
//         <PHYSIQUE>weight</PHYSIQUE>         only kept when the submesh has springs
//       </VERTEX> ...
//       <SPRING VERTEXID="a b" COEF="c" LENGTH="l"/> ...
//       <MORPH NAME="smile">
//         <BLENDVERTEX VERTEXID="i"> <POSITION>x y z</POSITION> <NORMAL>x y z</NORMAL>
//         </BLENDVERTEX> ...
//       </MORPH> ...
//       <FACE VERTEXID="a b c"/> ...
//     </SUBMESH> ...
//   </MESH>
//
// The counts of a submesh size its arrays; elements beyond them are dropped. This reader prints
// its failure messages on standard output.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "anim/core_mesh.h"
#include "anim/core_sub_morph_target.h"
#include "anim/core_submesh.h"
#include "loading/document_reading.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/debug_log.h"

using namespace loading_detail;

namespace {

// Array slots a file may ask for: no more than it has bytes, so memory stays within a small
// multiple of the file's size however large the counts written in it are. The counts of a
// submesh are charged in full. A morph target holds one slot per vertex, most of them often
// empty: it is charged its blend vertices in full and its empty slots at one in
// kEmptySlotsPerCharge, so that many small targets on one mesh fit while the empty slots of all
// targets together stay within two per byte. An empty slot is as large as a vertex (some 64
// bytes), so two per byte already make the largest share of a mesh's memory.
class SlotBudget {
public:
    explicit SlotBudget(size_t bytes) : left_(static_cast<int64_t>(bytes)) {}
    bool take(int64_t slots) {
        if (slots < 0 || slots > left_) return false;
        left_ -= slots;
        return true;
    }

private:
    int64_t left_;
};

constexpr int64_t kEmptySlotsPerCharge = 2;

struct SubmeshCounts {
    int32_t vertices, faces, springs, textureCoordinates;
};

class MeshReader {
public:
    explicit MeshReader(size_t bytes) : budget_(bytes) {}

    std::shared_ptr<CalCoreSubmesh> readSubmesh(xmlNode& node);

private:
    bool readVertices(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts);
    bool readSprings(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts);
    bool readMorphs(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts);
    bool readFaces(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts);
    bool fail(const std::string& message) {
        rt::print(message);
        return false;
    }

    SlotBudget budget_;
    std::vector<std::pair<int32_t, xmlNode*>> blendVertices_;  // scratch of readMorphs
};

bool vertexIdInRange(int32_t id, const SubmeshCounts& counts) {
    return id >= 0 && id < counts.vertices;
}

std::shared_ptr<CalCoreSubmesh> MeshReader::readSubmesh(xmlNode& node) {
    const int32_t material = rt::textToInt(attributeValue(node, "material"));
    SubmeshCounts counts;
    counts.vertices = rt::textToInt(attributeValue(node, "NUMVERTICES"));
    counts.faces = rt::textToInt(attributeValue(node, "NUMFACES"));
    const int32_t lodSteps = rt::textToInt(attributeValue(node, "NUMLODSTEPS"));
    counts.springs = rt::textToInt(attributeValue(node, "NUMSPRINGS"));
    counts.textureCoordinates = rt::textToInt(attributeValue(node, "NUMTEXCOORDS"));

    const int64_t vertices = counts.vertices;
    const int64_t slots = vertices + counts.faces + counts.springs +
                          int64_t{counts.textureCoordinates} * vertices +
                          (counts.springs > 0 ? vertices : 0);
    const bool countsValid = counts.vertices >= 0 && counts.faces >= 0 && counts.springs >= 0 &&
                             counts.textureCoordinates >= 0 && budget_.take(slots);

    auto submesh = std::make_shared<CalCoreSubmesh>();
    submesh->setLodCount(lodSteps);
    submesh->setCoreMaterialThreadId(material);
    if (!countsValid || !submesh->reserve(counts.vertices, counts.textureCoordinates, counts.faces,
                                          counts.springs)) {
        fail("Could not reserve arrays");
        return nullptr;
    }
    if (!readVertices(node, *submesh, counts) || !readSprings(node, *submesh, counts) ||
        !readMorphs(node, *submesh, counts) || !readFaces(node, *submesh, counts))
        return nullptr;
    return submesh;
}

bool MeshReader::readVertices(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts) {
    int32_t i = 0;
    bool ok = true;
    forEachElement(node, "vertex", [&](xmlNode& vertexNode) {
        // Vertices past the declared count have no slot to go to.
        if (i >= counts.vertices) return false;
        xmlNode* positionNode = findValue(vertexNode, "POS");
        if (!positionNode) return ok = fail("No Position vertex data");
        xmlNode* normalNode = findValue(vertexNode, "NORM");
        if (!normalNode) return ok = fail("No Normal vertex data");
        CalVertex vertex;
        readVector(positionNode->Value, vertex.position);
        readVector(normalNode->Value, vertex.normal);

        int32_t set = 0;
        forEachElement(vertexNode, "texcoord", [&](xmlNode& coordinateNode) {
            if (set >= counts.textureCoordinates) return false;
            NumberPieces pieces(coordinateNode.Value);
            CalTextureCoordinate coordinate;
            coordinate.u = pieces.nextFloat();
            coordinate.v = pieces.nextFloat();
            submesh.setTextureCoordinate(i, set, coordinate);
            ++set;
            return true;
        });
        forEachElement(vertexNode, "influence", [&](xmlNode& influenceNode) {
            CalInfluence influence;
            influence.boneId = rt::textToInt(attributeValue(influenceNode, "ID"));
            // No bone has a negative id: the influence is left out and the vertex kept, as
            // skinning would pass it over anyway.
            if (influence.boneId < 0) {
                if (rt::DebugLogEnabled())
                    rt::DebugLog("Invalid Influence Bone ID: " + rt::intToText(influence.boneId));
                return true;
            }
            influence.weight = rt::textToFloat(influenceNode.Value);
            vertex.vectorInfluence.push_back(influence);
            return true;
        });
        submesh.setVertex(i, std::move(vertex));
        forEachElement(vertexNode, "physique", [&](xmlNode& physiqueNode) {
            submesh.setPhysicalProperty(
                i, CalPhysicalProperty::FromWeight(rt::textToFloat(physiqueNode.Value)));
            return true;
        });
        ++i;
        return true;
    });
    return ok;
}

bool MeshReader::readSprings(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts) {
    int32_t n = 0;
    bool ok = true;
    forEachElement(node, "spring", [&](xmlNode& springNode) {
        if (n >= counts.springs) return false;
        CalSpring spring;
        readInts(attributeValue(springNode, "VERTEXID"), spring.vertexId.data(), 2);
        for (const int32_t id : spring.vertexId)
            if (!vertexIdInRange(id, counts))
                return ok = fail("Invalid Spring Vertex ID: " + rt::intToText(id));
        spring.springCoefficient = rt::textToFloat(attributeValue(springNode, "COEF"));
        spring.idleLength = rt::textToFloat(attributeValue(springNode, "LENGTH"));
        submesh.setSpring(n, spring);
        ++n;
        return true;
    });
    return ok;
}

// Each morph target holds one blend vertex slot per vertex; a blendvertex element fills the slot
// its VERTEXID names, the last one of an id winning, and slots no element names stay empty.
// The elements are indexed by id once, so the pass costs the number of elements, and the slots
// are filled (and logged) in ascending id order, elements of one id in file order.
bool MeshReader::readMorphs(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts) {
    bool ok = true;
    forEachElement(node, "morph", [&](xmlNode& morphNode) {
        auto target = CalCoreSubMorphTarget::Create(attributeValue(morphNode, "NAME"));
        blendVertices_.clear();
        forEachElement(morphNode, "blendvertex", [&](xmlNode& blendNode) {
            const int32_t id = rt::textToInt(attributeValue(blendNode, "VERTEXID"));
            if (vertexIdInRange(id, counts)) blendVertices_.emplace_back(id, &blendNode);
            return true;
        });
        std::stable_sort(blendVertices_.begin(), blendVertices_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        int64_t filled = 0;
        for (size_t k = 0; k < blendVertices_.size(); ++k)
            if (k == 0 || blendVertices_[k - 1].first != blendVertices_[k].first) ++filled;
        const int64_t empty = counts.vertices - filled;
        if (!budget_.take(filled + (empty + kEmptySlotsPerCharge - 1) / kEmptySlotsPerCharge) ||
            !target->reserve(counts.vertices))
            return ok = fail("Could not reserve arrays");

        CalBlendVertex blendVertex;
        for (size_t k = 0; k < blendVertices_.size(); ++k) {
            const auto [id, blendNode] = blendVertices_[k];
            if (k == 0 || blendVertices_[k - 1].first != id) blendVertex = CalBlendVertex{};
            xmlNode* positionNode = findValue(*blendNode, "POSITION");
            if (!positionNode) return ok = fail("No Position blend vertex data");
            xmlNode* normalNode = findValue(*blendNode, "NORMAL");
            if (!normalNode) return ok = fail("No Normal blend vertex data");
            readVector(positionNode->Value, blendVertex.position);
            readVector(normalNode->Value, blendVertex.normal);
            if (rt::DebugLogEnabled()) rt::DebugLog("Setting Blend Vert: " + rt::intToText(id));
            target->setBlendVertex(id, blendVertex);
        }
        if (rt::DebugLogEnabled()) rt::DebugLog("Added Morph: " + target->getName());
        submesh.addCoreSubMorphTarget(target);
        return true;
    });
    return ok;
}

bool MeshReader::readFaces(xmlNode& node, CalCoreSubmesh& submesh, const SubmeshCounts& counts) {
    int32_t n = 0;
    bool ok = true;
    forEachElement(node, "face", [&](xmlNode& faceNode) {
        if (n >= counts.faces) return false;
        CalFace face;
        readInts(attributeValue(faceNode, "VERTEXID"), face.vertexId.data(), 3);
        for (const int32_t id : face.vertexId)
            if (!vertexIdInRange(id, counts))
                return ok = fail("Invalid Face Vertex ID: " + rt::intToText(id));
        submesh.setFace(n, face);
        ++n;
        return true;
    });
    return ok;
}

}  // namespace

LoadedObject XMLCalMeshLoader::Load(const LoadSource& source) {
    OpenedDocument opened;
    if (!openDocument(source, opened)) return {};
    xmlNode& root = *opened.root;
    if (!rootIs(root, "mesh")) {
        rt::print(wrongStartNode(root));
        loaded = 1;
        return {};
    }

    auto mesh = std::make_shared<CalCoreMesh>();
    MeshReader reader(opened.size);
    bool failed = false;
    forEachElement(root, "submesh", [&](xmlNode& submeshNode) {
        auto submesh = reader.readSubmesh(submeshNode);
        if (!submesh) return failed = true, false;
        mesh->addCoreSubmesh(submesh);
        return true;
    });
    if (failed) return {};

    loadedobject = mesh;
    loaded = 1;
    return loadedobject;
}

std::shared_ptr<CalCoreMesh> LoadCoreMesh(const LoadSource& source) {
    XMLCalMeshLoader loader;
    return loader.Load(source).as<CalCoreMesh>();
}
