/*
 * Answers a renderer's queries about one selected submesh of a model instance that is held weakly
 * and looked up again on each call. Submeshes with internal data are copied from their own vertex,
 * normal and tangent stores; any other submesh is handed to the instance's physique, which deforms
 * it at that moment and checks sizes itself. The helpers in the anonymous namespace check a
 * buffer's size before any write, so a failed check leaves the buffer untouched. Material queries
 * go through the core model by the submesh's core material id and fall back to fixed defaults.
 */
#include "anim/renderer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "anim/core_material.h"
#include "anim/core_model.h"
#include "anim/core_submesh.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "anim/physique.h"
#include "anim/submesh.h"
#include "runtime/debug_log.h"

namespace {

// The resolved stride, or 0 when count records of size record would not fit in the buffer.
int32_t fitStride(int32_t stride, int32_t record, size_t bufferSize, int32_t count) {
    // Example: stride 0 with a record of 3 resolves to 3, so 10 vertices need at least 30 floats.
    if (stride <= 0) stride = record;
    if (stride < record) return 0;
    // The product is taken in size_t so a large stride times count cannot wrap; a count of 0 needs
    // no space at all.
    if (count > 0 && bufferSize < static_cast<size_t>(stride) * static_cast<size_t>(count))
        return 0;
    return stride;
}

// The number of internal-store vertices that can be handed out.
int32_t internalCount(CalSubmesh& submesh) {
    // A negative vertex count counts as 0, and only vertices present in both stores are handed
    // out: count 10 with 8 positions and 9 normals gives 8.
    const int32_t count = std::max(submesh.getVertexCount(), 0);
    const size_t stored =
        std::min(submesh.getVectorVertex().size(), submesh.getVectorNormal().size());
    return static_cast<int32_t>(std::min(static_cast<size_t>(count), stored));
}

// Floats in a record of position, normal and count texture-coordinate pairs, in 64 bits: a
// count near the 32-bit limit must not wrap to a short record.
size_t texCoordRecord(int32_t count) {
    // Example: count 2 gives 6 + 4 = 10 floats; a negative count gives 6.
    return 6 + 2 * static_cast<size_t>(std::max(count, 0));
}

// Whether count records of record floats fit in the buffer.
bool recordsFit(size_t record, size_t bufferSize, int32_t count) {
    if (count <= 0) return true;
    // Dividing the buffer size instead of multiplying avoids overflow: record 10, buffer 95 and
    // count 10 give 10 <= 9, which is false.
    return record <= bufferSize / static_cast<size_t>(count);
}

void writeColor(std::span<float> out, float r, float g, float b, float a) {
    // Spans shorter than four floats receive nothing.
    if (out.size() < 4) return;
    out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

}  // namespace

std::shared_ptr<CalRenderer> CalRenderer::FromModel(const std::shared_ptr<CalModel>& model) {
    auto renderer = std::make_shared<CalRenderer>();
    renderer->m_model = model;
    return renderer;
}

// The copy shares the same selected submesh object with the source renderer.
std::shared_ptr<CalRenderer> CalRenderer::FromRenderer(const CalRenderer& other) {
    auto renderer = std::make_shared<CalRenderer>();
    renderer->m_model = other.m_model;
    renderer->m_selectedSubmesh = other.m_selectedSubmesh;
    return renderer;
}

bool CalRenderer::beginRendering() {
    const std::shared_ptr<CalModel> model = m_model.lock();
    // Fails when the instance is gone or has no attached meshes; a null mesh 0 leaves the
    // selection null.
    if (!model || model->getVectorMesh().empty()) return false;
    const std::shared_ptr<CalMesh>& mesh = model->getVectorMesh()[0];
    m_selectedSubmesh = mesh ? mesh->getSubmesh(0) : nullptr;
    return m_selectedSubmesh != nullptr;
}

void CalRenderer::endRendering() {
    m_selectedSubmesh.reset();
}

bool CalRenderer::selectMeshSubmesh(int32_t meshId, int32_t submeshId) {
    const std::shared_ptr<CalModel> model = m_model.lock();
    const int32_t meshCount = model ? static_cast<int32_t>(model->getVectorMesh().size()) : 0;
    // A bad mesh id returns before the selection is touched, so the previous selection stays.
    if (meshId < 0 || meshId >= meshCount) {
        rt::DebugLog("Invalid Mesh ID");
        return false;
    }
    const std::shared_ptr<CalMesh>& mesh = model->getVectorMesh()[static_cast<size_t>(meshId)];
    // The selection is replaced even when this fails, so a bad submesh id on a good mesh leaves
    // nothing selected.
    m_selectedSubmesh = mesh ? mesh->getSubmesh(submeshId) : nullptr;
    return m_selectedSubmesh != nullptr;
}

int32_t CalRenderer::getMeshCount() const {
    const std::shared_ptr<CalModel> model = m_model.lock();
    return model ? static_cast<int32_t>(model->getVectorMesh().size()) : 0;
}

int32_t CalRenderer::getSubmeshCount(int32_t meshId) const {
    const std::shared_ptr<CalModel> model = m_model.lock();
    const int32_t meshCount = model ? static_cast<int32_t>(model->getVectorMesh().size()) : 0;
    if (meshId < 0 || meshId >= meshCount) {
        rt::DebugLog("Invalid Mesh ID");
        return 0;
    }
    const std::shared_ptr<CalMesh>& mesh = model->getVectorMesh()[static_cast<size_t>(meshId)];
    return mesh ? mesh->getSubmeshCount() : 0;
}

int32_t CalRenderer::getVertexCount() const {
    return m_selectedSubmesh ? m_selectedSubmesh->getVertexCount() : 0;
}

int32_t CalRenderer::getFaceCount() const {
    return m_selectedSubmesh ? m_selectedSubmesh->getFaceCount() : 0;
}

int32_t CalRenderer::getFaces(std::span<int16_t> faces) const {
    if (!m_selectedSubmesh) return 0;
    // Collapsed face corners lie below the vertex count; past 65536 vertices some id would
    // not survive being cut to 16 bits.
    if (m_selectedSubmesh->getVertexCount() > 65536) {
        rt::DebugLog("Submesh has too many vertices for 16-bit faces");
        return 0;
    }
    const int32_t count = std::max(m_selectedSubmesh->getFaceCount(), 0);
    // Each face takes three entries, so 100 faces need 300; the product is taken in size_t.
    if (faces.size() < static_cast<size_t>(count) * 3) return 0;
    return m_selectedSubmesh->getFaces(faces);
}

int32_t CalRenderer::getVertices(std::span<float> buffer, int32_t stride) {
    if (!m_selectedSubmesh) return 0;
    CalSubmesh& submesh = *m_selectedSubmesh;
    // Without internal data the physique deforms the submesh now and applies its own stride and
    // size rules.
    if (!submesh.hasInternalData()) {
        const std::shared_ptr<CalPhysique> deformer = physique();
        return deformer ? deformer->calculateVertices(m_selectedSubmesh, buffer, stride) : 0;
    }
    // Only as many vertices as both stores hold are copied; entries between one record's end and
    // the next record's start are left as they were.
    const int32_t count = internalCount(submesh);
    stride = fitStride(stride, 3, buffer.size(), count);
    if (stride == 0) return 0;
    const std::vector<CalVector>& vertices = submesh.getVectorVertex();
    float* out = buffer.data();
    for (int32_t i = 0; i < count; ++i, out += stride) {
        const CalVector& v = vertices[static_cast<size_t>(i)];
        out[0] = v.x, out[1] = v.y, out[2] = v.z;
    }
    return count;
}

int32_t CalRenderer::getNormals(std::span<float> buffer, int32_t stride) {
    if (!m_selectedSubmesh) return 0;
    CalSubmesh& submesh = *m_selectedSubmesh;
    if (!submesh.hasInternalData()) {
        const std::shared_ptr<CalPhysique> deformer = physique();
        return deformer ? deformer->calculateNormals(m_selectedSubmesh, buffer, stride) : 0;
    }
    const int32_t count = internalCount(submesh);
    // Same rules as getVertices, reading the normal store instead.
    stride = fitStride(stride, 3, buffer.size(), count);
    if (stride == 0) return 0;
    const std::vector<CalVector>& normals = submesh.getVectorNormal();
    float* out = buffer.data();
    for (int32_t i = 0; i < count; ++i, out += stride) {
        const CalVector& n = normals[static_cast<size_t>(i)];
        out[0] = n.x, out[1] = n.y, out[2] = n.z;
    }
    return count;
}

int32_t CalRenderer::getVerticesAndNormals(std::span<float> buffer, int32_t stride) {
    if (!m_selectedSubmesh) return 0;
    CalSubmesh& submesh = *m_selectedSubmesh;
    if (!submesh.hasInternalData()) {
        const std::shared_ptr<CalPhysique> deformer = physique();
        return deformer ? deformer->calculateVerticesAndNormals(m_selectedSubmesh, buffer, stride)
                        : 0;
    }
    const int32_t count = internalCount(submesh);
    // Position and normal share one record, so the resolved stride must be at least 6.
    stride = fitStride(stride, 6, buffer.size(), count);
    if (stride == 0) return 0;
    const std::vector<CalVector>& vertices = submesh.getVectorVertex();
    const std::vector<CalVector>& normals = submesh.getVectorNormal();
    float* out = buffer.data();
    for (int32_t i = 0; i < count; ++i, out += stride) {
        const CalVector& v = vertices[static_cast<size_t>(i)];
        const CalVector& n = normals[static_cast<size_t>(i)];
        out[0] = v.x, out[1] = v.y, out[2] = v.z;
        out[3] = n.x, out[4] = n.y, out[5] = n.z;
    }
    return count;
}

int32_t CalRenderer::getTangentSpaces(int32_t mapId, std::span<float> buffer, int32_t stride) {
    if (!m_selectedSubmesh) return 0;
    CalSubmesh& submesh = *m_selectedSubmesh;
    const std::shared_ptr<CalCoreSubmesh>& core = submesh.getCoreSubmesh();
    const int32_t sets =
        core ? static_cast<int32_t>(core->getVectorVectorTangentSpace().size()) : 0;
    // The map id is checked against the core tangent sets and the enabled flag before the two
    // paths split, so both paths give -1 for it.
    if (mapId < 0 || mapId >= sets || !submesh.isTangentsEnabled(mapId)) {
        rt::DebugLog("Invalid Map ID or Tangents Not Enabled!");
        return -1;
    }
    if (!submesh.hasInternalData()) {
        const std::shared_ptr<CalPhysique> deformer = physique();
        return deformer ? deformer->calculateTangentSpaces(m_selectedSubmesh, mapId, buffer, stride)
                        : 0;
    }
    auto& lists = submesh.getVectorVectorTangentSpace();
    // The instance submesh may hold fewer tangent lists than the core has sets; such a map gives
    // 0, not -1.
    if (static_cast<size_t>(mapId) >= lists.size()) return 0;
    const std::vector<CalTangentSpace>& tangents = lists[static_cast<size_t>(mapId)];
    // A list never filled through the instance submesh has nothing to hand out.
    const int32_t count = std::max(submesh.getVertexCount(), 0);
    if (tangents.size() < static_cast<size_t>(count)) return 0;
    // The record is the tangent's three floats followed by crossFactor.
    stride = fitStride(stride, 4, buffer.size(), count);
    if (stride == 0) return 0;
    float* out = buffer.data();
    for (int32_t i = 0; i < count; ++i, out += stride) {
        const CalTangentSpace& t = tangents[static_cast<size_t>(i)];
        out[0] = t.tangent.x, out[1] = t.tangent.y, out[2] = t.tangent.z;
        out[3] = t.crossFactor;
    }
    return count;
}

int32_t CalRenderer::getVerticesNormalsAndTexCoords(std::span<float> buffer,
                                                    int32_t texCoordCount) {
    if (!m_selectedSubmesh) return 0;
    CalSubmesh& submesh = *m_selectedSubmesh;
    const std::shared_ptr<CalCoreSubmesh>& core = submesh.getCoreSubmesh();
    if (!core) return 0;
    const auto& sets = std::as_const(*core).getVectorVectorTextureCoordinate();
    const int32_t setCount = static_cast<int32_t>(sets.size());

    if (!submesh.hasInternalData()) {
        // The physique takes a negative count as 0 and refuses too many sets silently.
        const int32_t used = std::max(texCoordCount, 0);
        // Asking for more sets than exist gives -1, unless the core has none at all; then the
        // pairs' places are skipped. Example: 2 sets and a count of 3 give -1.
        if (used > setCount && setCount != 0) return -1;
        // The buffer is checked here against the submesh's vertex count before the physique is
        // called.
        if (!recordsFit(texCoordRecord(used), buffer.size(), submesh.getVertexCount())) return 0;
        const std::shared_ptr<CalPhysique> deformer = physique();
        return deformer
                   ? deformer->calculateVerticesNormalsAndTexCoords(m_selectedSubmesh, buffer, used)
                   : 0;
    }

    // Unlike the physique path, a negative count on this path means one set.
    if (texCoordCount < 0) texCoordCount = 1;
    if (texCoordCount > setCount && setCount != 0) {
        rt::DebugLog("Invalid Texture Coord Count");
        return -1;
    }
    const int32_t count = internalCount(submesh);
    // Records are packed: each starts where the previous one ends, with no separate stride.
    // Example: one set makes each record 8 floats.
    const size_t record = texCoordRecord(texCoordCount);
    if (!recordsFit(record, buffer.size(), count)) return 0;
    const std::vector<CalVector>& vertices = submesh.getVectorVertex();
    const std::vector<CalVector>& normals = submesh.getVectorNormal();
    float* out = buffer.data();
    for (int32_t i = 0; i < count; ++i, out += record) {
        const size_t v = static_cast<size_t>(i);
        out[0] = vertices[v].x, out[1] = vertices[v].y, out[2] = vertices[v].z;
        out[3] = normals[v].x, out[4] = normals[v].y, out[5] = normals[v].z;
        // Without any set nothing follows the normal, and the pairs' places keep their old values.
        if (setCount == 0) continue;
        for (int32_t t = 0; t < texCoordCount; ++t) {
            const auto& set = sets[static_cast<size_t>(t)];
            // A coordinate that is missing or null leaves its pair untouched.
            if (v < set.size() && set[v]) out[6 + 2 * t] = set[v]->u, out[7 + 2 * t] = set[v]->v;
        }
    }
    return count;
}

int32_t CalRenderer::getTextureCoordinates(int32_t mapId, std::span<float> buffer, int32_t stride) {
    if (!m_selectedSubmesh) return 0;
    const std::shared_ptr<CalCoreSubmesh>& core = m_selectedSubmesh->getCoreSubmesh();
    const auto* sets = core ? &core->getVectorVectorTextureCoordinate() : nullptr;
    // Coordinates always come from the core set, never deformed, for both kinds of submesh.
    if (!sets || mapId < 0 || mapId >= static_cast<int32_t>(sets->size())) {
        rt::DebugLog("Map ID is invalid");
        return -1;
    }
    const int32_t count = std::max(m_selectedSubmesh->getVertexCount(), 0);
    stride = fitStride(stride, 2, buffer.size(), count);
    if (stride == 0) return 0;
    const auto& set = (*sets)[static_cast<size_t>(mapId)];
    // When the set is shorter than the vertex count, the later records keep their old values, yet
    // the full vertex count is still returned.
    const size_t stored = std::min(set.size(), static_cast<size_t>(count));
    float* out = buffer.data();
    const size_t step = static_cast<size_t>(stride);
    for (size_t v = 0; v < stored; ++v, out += step)
        if (const auto& t = set[v]) out[0] = t->u, out[1] = t->v;
    return count;
}

bool CalRenderer::isTangentsEnabled(int32_t mapId) const {
    // False with nothing selected; otherwise the submesh decides for this map id.
    return m_selectedSubmesh && m_selectedSubmesh->isTangentsEnabled(mapId);
}

std::shared_ptr<CalPhysique> CalRenderer::physique() const {
    const std::shared_ptr<CalModel> model = m_model.lock();
    // Fetched on each call, so whatever physique the instance holds at that moment is the one
    // used.
    return model ? model->getPhysique() : nullptr;
}

std::shared_ptr<CalCoreMaterial> CalRenderer::material() const {
    const std::shared_ptr<CalModel> model = m_model.lock();
    if (!m_selectedSubmesh || !model || !model->getCoreModel()) return nullptr;
    // With nothing selected, no instance or no core model, the colour and map queries below use
    // their defaults; a null result from getCoreMaterial does the same.
    return model->getCoreModel()->getCoreMaterial(m_selectedSubmesh->getCoreMaterialId());
}

void CalRenderer::getAmbientColor(std::span<float> color) const {
    const std::shared_ptr<CalCoreMaterial> m = material();
    if (!m) return writeColor(color, 0.0f, 0.0f, 0.0f, 0.0f);
    const CalColor& c = m->getAmbientColor();
    writeColor(color, c.red, c.green, c.blue, c.alpha);
}

void CalRenderer::getDiffuseColor(std::span<float> color) const {
    const std::shared_ptr<CalCoreMaterial> m = material();
    // These defaults apply only when no material is found; a found material's colour is copied as
    // stored.
    if (!m) return writeColor(color, 192.0f, 192.0f, 192.0f, 192.0f);
    const CalColor& c = m->getDiffuseColor();
    writeColor(color, c.red, c.green, c.blue, c.alpha);
}

void CalRenderer::getSpecularColor(std::span<float> color) const {
    const std::shared_ptr<CalCoreMaterial> m = material();
    if (!m) return writeColor(color, 255.0f, 255.0f, 255.0f, 0.0f);
    const CalColor& c = m->getSpecularColor();
    writeColor(color, c.red, c.green, c.blue, c.alpha);
}

float CalRenderer::getShininess() const {
    const std::shared_ptr<CalCoreMaterial> m = material();
    // 50 is the shininess used when no material is found.
    return m ? m->getShininess() : 50.0f;
}

int32_t CalRenderer::getMapCount() const {
    const std::shared_ptr<CalCoreMaterial> m = material();
    return m ? m->getMapCount() : 0;
}

std::shared_ptr<void> CalRenderer::getMapUserData(int32_t mapId) const {
    const std::shared_ptr<CalCoreMaterial> m = material();
    if (!m) return nullptr;
    // The map id is checked against the material's map count before its user data is read.
    if (mapId < 0 || mapId >= m->getMapCount()) {
        rt::DebugLog("Invalid Map ID");
        return nullptr;
    }
    return m->getMapUserData(mapId);
}

void CalRenderer::setNormalization(bool on) {
    // Does nothing when the instance is gone.
    if (const std::shared_ptr<CalPhysique> deformer = physique()) deformer->setNormalization(on);
}
