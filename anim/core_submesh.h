#pragma once
// CalCoreSubmesh: one material's worth of a core mesh's geometry, shared by every instance:
// vertices with bone influences, texture coordinates per set, optional tangent spaces per set,
// triangles, springs with per-vertex physical properties, and morph targets.
//
// reserve() sizes the arrays and the setters fill them; a slot stays empty (std::nullopt) until
// it is set, and every pass here skips empty slots. The setters keep a copy of the record they
// are given; the getters hand out the stored arrays themselves.
//
// Instances deform from the vertices, physical properties, springs and morph targets, and keep
// flattened copies of them; getVersion() tells those copies when to refresh. Every setter,
// reserve, scale and each non-const getter of those arrays counts as a change (the caller may
// write through the reference it gets); code that writes the public arrays directly calls
// touch() afterwards. Read through a const reference where nothing is changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "anim/core_sub_morph_target.h"
#include "anim/vertex.h"

class CalCoreSubmesh {
public:
    int getCoreMaterialThreadId() const { return m_coreMaterialThreadId; }
    void setCoreMaterialThreadId(int id) { m_coreMaterialThreadId = id; }
    int getLodCount() const { return m_lodCount; }
    void setLodCount(int n) { m_lodCount = n; }

    // Array lengths, empty slots included.
    int getVertexCount() const { return static_cast<int>(m_vectorVertex.size()); }
    int getFaceCount() const { return static_cast<int>(m_vectorFace.size()); }
    int getSpringCount() const { return static_cast<int>(m_vectorSpring.size()); }
    int getCoreSubMorphTargetCount() const {
        return static_cast<int>(m_vectorCoreSubMorphTarget.size());
    }

    std::vector<std::optional<CalVertex>>& getVectorVertex() {
        touch();
        return m_vectorVertex;
    }
    const std::vector<std::optional<CalVertex>>& getVectorVertex() const { return m_vectorVertex; }
    std::vector<std::optional<CalFace>>& getVectorFace() { return m_vectorFace; }
    const std::vector<std::optional<CalFace>>& getVectorFace() const { return m_vectorFace; }
    std::vector<std::optional<CalSpring>>& getVectorSpring() {
        touch();
        return m_vectorSpring;
    }
    const std::vector<std::optional<CalSpring>>& getVectorSpring() const { return m_vectorSpring; }
    std::vector<std::optional<CalPhysicalProperty>>& getVectorPhysicalProperty() {
        touch();
        return m_vectorPhysicalProperty;
    }
    const std::vector<std::optional<CalPhysicalProperty>>& getVectorPhysicalProperty() const {
        return m_vectorPhysicalProperty;
    }
    std::vector<std::vector<std::optional<CalTextureCoordinate>>>&
    getVectorVectorTextureCoordinate() {
        return m_vectorvectorTextureCoordinate;
    }
    const std::vector<std::vector<std::optional<CalTextureCoordinate>>>&
    getVectorVectorTextureCoordinate() const {
        return m_vectorvectorTextureCoordinate;
    }
    // Per set: one tangent space per vertex while the set's tangents are enabled, else empty.
    std::vector<std::vector<CalTangentSpace>>& getVectorVectorTangentSpace() {
        return m_vectorvectorTangentSpace;
    }
    const std::vector<std::vector<CalTangentSpace>>& getVectorVectorTangentSpace() const {
        return m_vectorvectorTangentSpace;
    }
    std::vector<std::shared_ptr<CalCoreSubMorphTarget>>& getVectorCoreSubMorphTarget() {
        touch();
        return m_vectorCoreSubMorphTarget;
    }
    const std::vector<std::shared_ptr<CalCoreSubMorphTarget>>& getVectorCoreSubMorphTarget() const {
        return m_vectorCoreSubMorphTarget;
    }

    // Changes so far to what instances deform from (see the file comment).
    uint64_t getVersion() const { return m_version; }
    void touch() { ++m_version; }

    // False for a bad set.
    bool isTangentsEnabled(int set) const;
    // Enables (computing the tangents from the faces) or disables the tangents of a set.
    // False for a bad set.
    bool enableTangents(int set, bool enabled);
    // Adds one face corner's tangent estimate to vertex A's tangent in the set. Corners that
    // name a missing vertex or texture coordinate, and degenerate mappings, add nothing.
    void UpdateTangentVector(int A, int B, int C, int set);

    // Sizes the arrays: vertices, faces and springs become empty slots, tangents of every set
    // are disabled, texture-coordinate sets are resized (keeping what they hold), and physical
    // properties are made only when there are springs. False for a negative or absurd count,
    // with nothing changed.
    bool reserve(int vertexCount, int textureCoordinateCount, int faceCount, int springCount);

    // Each returns False (storing nothing) for an index outside the reserved arrays.
    // setVertex also refuses a vertex with a negative influence bone id, setFace a face and
    // setSpring a spring naming a vertex outside the vertex array.
    bool setVertex(int i, CalVertex v);
    bool setFace(int i, const CalFace& f);
    bool setSpring(int i, const CalSpring& s);
    bool setPhysicalProperty(int i, const CalPhysicalProperty& p);
    bool setTextureCoordinate(int vertexId, int set, const CalTextureCoordinate& t);
    // Needs the set's tangents enabled.
    bool setTangentSpace(int vertexId, int set, const CalVector& tangent, float crossFactor);

    // Appends the target and returns its index (null is refused with -1).
    int addCoreSubMorphTarget(std::shared_ptr<CalCoreSubMorphTarget> target);
    // Null after logging "Invalid Submorph ID <i>" for a bad index.
    std::shared_ptr<CalCoreSubMorphTarget> getCoreSubMorphTarget(int i) const;

    // Scales every vertex position. A change of more than 10% also drops the springs and the
    // physical properties: the spring lengths no longer fit.
    void scale(float factor);

    std::vector<std::optional<CalVertex>> m_vectorVertex;
    std::vector<bool> m_vectorTangentsEnabled;
    std::vector<std::vector<CalTangentSpace>> m_vectorvectorTangentSpace;
    // Sized like m_vectorvectorTangentSpace by reserve; nothing else here uses it.
    std::vector<std::vector<CalTangentSpace>> m_vectorvectorTangentSpacelocal;
    std::vector<std::vector<std::optional<CalTextureCoordinate>>> m_vectorvectorTextureCoordinate;
    std::vector<std::optional<CalPhysicalProperty>> m_vectorPhysicalProperty;
    std::vector<std::optional<CalFace>> m_vectorFace;
    std::vector<std::optional<CalSpring>> m_vectorSpring;
    std::vector<std::shared_ptr<CalCoreSubMorphTarget>> m_vectorCoreSubMorphTarget;
    int32_t m_coreMaterialThreadId = 0;
    int32_t m_lodCount = 0;

private:
    uint64_t m_version = 0;
};
