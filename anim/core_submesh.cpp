/*
 * Holds the shared geometry of one submesh: reserve() sizes the vertex, face, spring,
 * physical-property, texture-coordinate and tangent arrays, and the setters then fill single slots
 * after checking the index and the vertices it names. enableTangents builds a set's tangents by
 * running UpdateTangentVector for every corner of every face and normalizing each vertex's sum.
 * Calls that change what instances deform from bump the version through touch(). Every index from
 * a caller goes through inRange, so a bad index is refused with False instead of being used.
 */
#include "anim/core_submesh.h"

#include <cmath>

#include "anim/limits.h"
#include "runtime/debug_log.h"
#include "runtime/text.h"

namespace {

// Counts from 0 to kCalMaxReserveCount inclusive pass; a negative or larger count makes reserve
// refuse.
bool validCount(int n) {
    return n >= 0 && n <= kCalMaxReserveCount;
}

template <typename T>
bool inRange(const std::vector<T>& v, int i) {
    // Takes any int: a negative index fails on its sign before the cast to size_t.
    return i >= 0 && static_cast<size_t>(i) < v.size();
}

}  // namespace

bool CalCoreSubmesh::isTangentsEnabled(int set) const {
    // The set is range-checked before it is read, so any number is a valid argument and gives
    // False when out of range.
    return inRange(m_vectorTangentsEnabled, set) && m_vectorTangentsEnabled[set];
}

bool CalCoreSubmesh::reserve(int vertexCount, int textureCoordinateCount, int faceCount,
                             int springCount) {
    // Every count is checked before anything is written, so a refused call leaves all arrays as
    // they were.
    if (!validCount(vertexCount) || !validCount(faceCount) || !validCount(springCount) ||
        textureCoordinateCount < 0 || textureCoordinateCount > kCalMaxTextureCoordinateSets)
        return false;
    const size_t vertices = static_cast<size_t>(vertexCount);
    const size_t sets = static_cast<size_t>(textureCoordinateCount);

    // assign replaces every earlier vertex with an empty slot, so nothing survives a second
    // reserve.
    m_vectorVertex.assign(vertices, std::nullopt);
    m_vectorTangentsEnabled.assign(sets, false);
    m_vectorvectorTangentSpace.resize(sets);
    m_vectorvectorTangentSpacelocal.resize(sets);
    m_vectorvectorTextureCoordinate.resize(sets);
    for (size_t s = 0; s < sets; ++s) {
        // resize keeps the coordinates a set already holds for the first vertices and adds empty
        // slots up to the vertex count; a smaller count drops the ones beyond it.
        m_vectorvectorTextureCoordinate[s].resize(vertices);
        // Tangents start disabled, so each set's tangent array is emptied; enableTangents refills
        // it.
        m_vectorvectorTangentSpace[s].clear();
    }
    m_vectorFace.assign(static_cast<size_t>(faceCount), std::nullopt);
    m_vectorSpring.assign(static_cast<size_t>(springCount), std::nullopt);
    // With springCount 0 the physical properties are left exactly as they were.
    if (springCount > 0) m_vectorPhysicalProperty.assign(vertices, std::nullopt);
    touch();
    return true;
}

bool CalCoreSubmesh::setVertex(int i, CalVertex v) {
    if (!inRange(m_vectorVertex, i)) return false;
    for (const auto& influence : v.vectorInfluence) {
        if (influence.boneId < 0) {
            // The message is built only when debug logging is on; the first negative bone id
            // refuses the whole vertex.
            if (rt::DebugLogEnabled())
                rt::DebugLog("Invalid Bone ID: " + rt::intToText(influence.boneId));
            return false;
        }
    }
    m_vectorVertex[i] = std::move(v);
    touch();
    return true;
}

bool CalCoreSubmesh::setFace(int i, const CalFace& f) {
    if (!inRange(m_vectorFace, i)) return false;
    // Only the indices are checked: a face may name a vertex whose slot is still empty.
    for (int32_t id : f.vertexId)
        if (!inRange(m_vectorVertex, id)) return false;
    m_vectorFace[i] = f;
    return true;
}

bool CalCoreSubmesh::setSpring(int i, const CalSpring& s) {
    if (!inRange(m_vectorSpring, i)) return false;
    for (int32_t id : s.vertexId)
        if (!inRange(m_vectorVertex, id)) return false;
    m_vectorSpring[i] = s;
    touch();
    return true;
}

bool CalCoreSubmesh::setPhysicalProperty(int i, const CalPhysicalProperty& p) {
    if (!inRange(m_vectorPhysicalProperty, i)) return false;
    m_vectorPhysicalProperty[i] = p;
    touch();
    return true;
}

bool CalCoreSubmesh::setTextureCoordinate(int vertexId, int set, const CalTextureCoordinate& t) {
    // The set is checked first, then the vertex index against that set's own array, which reserve
    // sized to the vertex count.
    if (!inRange(m_vectorvectorTextureCoordinate, set)) return false;
    auto& coords = m_vectorvectorTextureCoordinate[set];
    if (!inRange(coords, vertexId)) return false;
    coords[vertexId] = t;
    return true;
}

bool CalCoreSubmesh::setTangentSpace(int vertexId, int set, const CalVector& tangent,
                                     float crossFactor) {
    // Tangents can be written only while the set is enabled, since only then does its array hold
    // one entry per vertex.
    if (!inRange(m_vectorVertex, vertexId) || !inRange(m_vectorTangentsEnabled, set) ||
        !m_vectorTangentsEnabled[set])
        return false;
    auto& spaces = m_vectorvectorTangentSpace[set];
    if (!inRange(spaces, vertexId)) return false;
    spaces[vertexId].tangent = tangent;
    spaces[vertexId].crossFactor = crossFactor;
    return true;
}

bool CalCoreSubmesh::enableTangents(int set, bool enabled) {
    if (!inRange(m_vectorTangentsEnabled, set)) return false;
    m_vectorTangentsEnabled[set] = enabled;
    auto& spaces = m_vectorvectorTangentSpace[set];
    // Disabling frees the set's tangents; its array stays empty until it is enabled again.
    if (!enabled) {
        spaces.clear();
        return true;
    }
    // Every vertex starts from a zero tangent; each face then adds one estimate per corner, the
    // three calls rotating the corners so that each vertex of the face is A once.
    spaces.assign(m_vectorVertex.size(), CalTangentSpace{});
    for (const auto& face : m_vectorFace) {
        if (!face) continue;
        const int a = face->vertexId[0], b = face->vertexId[1], c = face->vertexId[2];
        UpdateTangentVector(a, b, c, set);
        UpdateTangentVector(b, c, a, set);
        UpdateTangentVector(c, a, b, set);
    }
    // A vertex that no face reached keeps a zero tangent rather than 0 / 0.
    for (auto& space : spaces)
        if (space.tangent.x != 0.0f || space.tangent.y != 0.0f || space.tangent.z != 0.0f)
            space.tangent.normalize();
    return true;
}

void CalCoreSubmesh::UpdateTangentVector(int A, int B, int C, int set) {
    // Both guards let the function be called on its own with any set without touching a missing
    // array.
    if (!inRange(m_vectorvectorTextureCoordinate, set) || !inRange(m_vectorvectorTangentSpace, set))
        return;
    const auto& coords = m_vectorvectorTextureCoordinate[set];
    auto& spaces = m_vectorvectorTangentSpace[set];
    // Any corner with a bad index, an empty vertex slot or an empty coordinate makes the whole
    // call add nothing.
    for (int id : {A, B, C}) {
        if (!inRange(m_vectorVertex, id) || !m_vectorVertex[id] || !inRange(coords, id) ||
            !coords[id])
            return;
    }
    // The tangent array is sized only for an enabled set, so this also stops a call for a disabled
    // one.
    if (!inRange(spaces, A)) return;

    const CalTextureCoordinate& ta = *coords[A];
    const CalTextureCoordinate& tb = *coords[B];
    const CalTextureCoordinate& tc = *coords[C];
    const float du1 = tb.u - ta.u, dv1 = tb.v - ta.v;
    const float du2 = tc.u - ta.u, dv2 = tc.v - ta.v;
    // prod1 is the determinant of the texture-space edges and prod2 is its negative. Example: A
    // (0,0), B (1,0), C (0,1) give du1 1, dv1 0, du2 0, dv2 1, so prod1 1 and prod2 -1.
    const float prod1 = du1 * dv2 - dv1 * du2;
    const float prod2 = du2 * dv1 - dv2 * du1;
    // A near-zero determinant means the three coordinates coincide or lie on one line, leaving no
    // u direction to solve for.
    if (std::fabs(prod1) < 0.000001f || std::fabs(prod2) < 0.000001f) return;  // degenerate
    const float x = dv2 / prod1;
    const float y = dv1 / prod2;

    const CalVertex& va = *m_vectorVertex[A];
    // tangent = ((B - A) * dv2 - (C - A) * dv1) / prod1, the direction of increasing u; the
    // example above gives x 1 and y 0, so the tangent is B - A.
    CalVector tangent = vectorScaled(vectorDifference(m_vectorVertex[B]->position, va.position), x);
    tangent.addLocal(vectorScaled(vectorDifference(m_vectorVertex[C]->position, va.position), y));

    // Keep only the part across the normal.
    const float c = vectorDot(tangent, va.normal);
    tangent.subLocal(vectorScaled(va.normal, c));
    // A tangent along the normal leaves nothing; its 0 / 0 would spoil the sum.
    if (tangent.x == 0.0f && tangent.y == 0.0f && tangent.z == 0.0f) return;
    // Each estimate is made unit length before it is summed, so every face corner counts equally
    // whatever the triangle's size.
    tangent.normalize();
    spaces[A].tangent.addLocal(tangent);
}

int CalCoreSubmesh::addCoreSubMorphTarget(std::shared_ptr<CalCoreSubMorphTarget> target) {
    if (!target) return -1;
    m_vectorCoreSubMorphTarget.push_back(std::move(target));
    touch();
    // The new target is the last element, so its index is the count minus one.
    return getCoreSubMorphTargetCount() - 1;
}

std::shared_ptr<CalCoreSubMorphTarget> CalCoreSubmesh::getCoreSubMorphTarget(int i) const {
    if (!inRange(m_vectorCoreSubMorphTarget, i)) {
        if (rt::DebugLogEnabled()) rt::DebugLog("Invalid Submorph ID " + rt::intToText(i));
        return nullptr;
    }
    return m_vectorCoreSubMorphTarget[i];
}

void CalCoreSubmesh::scale(float factor) {
    // The version is bumped even for a factor of 1.
    touch();
    for (auto& vertex : m_vectorVertex)
        if (vertex) vertex->position.multScalarLocal(factor);
    // Example: 1.05 keeps the springs, while 0.5 or 1.2 drops them along with every physical
    // property.
    if (!m_vectorSpring.empty() && std::fabs(factor - 1.0f) > 0.1f) {
        m_vectorSpring.clear();
        m_vectorPhysicalProperty.clear();
    }
}
