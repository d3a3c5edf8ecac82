#pragma once
// CalPhysique: skin deformation of a character instance.
//
// For every vertex of a submesh it mixes the morph targets into the rest vertex (base weight
// times the rest vertex plus each target's weight times its blend vertex; skipped when the base
// weight is exactly 1), carries the result through the vertex's bone influences (each bone's
// current transform matrix and bone-space translation, weights used as stored), and scales
// positions by the axis factors, dividing normals by them and renormalising when
// normalisation is on.
//
// Results go into caller-owned float buffers (for the renderer) or, from update(), into the own
// vertex store of submeshes with springs. Buffers: a vertex's record starts at vertex index x
// stride; entries a record does not fill are left as they were. A stride smaller than the
// record or a buffer shorter than stride x vertex count gives 0 and writes nothing.
//
// Speed: the physique keeps, per submesh, the core submesh's rest data flattened into
// contiguous arrays, rebuilt whenever the core submesh or one of its morph targets reports a
// new version (so vertices always follow the core data as it is now), and
// the last deformed positions and normals with what they were computed from, so that a
// position query followed by a normal query for the same pose deforms once. The queries that
// return positions and normals together have the kernel write straight into the caller's
// records. Nothing is allocated while the pose changes from frame to frame.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "anim/skin_kernel.h"
#include "anim/vector.h"
#include "anim/vertex.h"

class CalModel;
class CalSubmesh;
class CalCoreSubmesh;

class CalPhysique {
public:
    // Normalisation on, axis factors 1.
    static std::shared_ptr<CalPhysique> FromModel(const std::shared_ptr<CalModel>& model);

    CalPhysique();
    virtual ~CalPhysique();
    CalPhysique(const CalPhysique&) = delete;
    CalPhysique& operator=(const CalPhysique&) = delete;

    // Per record the skinned tangent (3 floats) and the core crossFactor (1); stride <= 0 means
    // 4. 0 for a mapId outside the core submesh's tangent sets or a set without tangents.
    int32_t calculateTangentSpaces(const std::shared_ptr<CalSubmesh>& submesh, int32_t mapId,
                                   std::span<float> buffer, int32_t stride);
    // Normals, 3 floats per record; stride <= 0 means 3.
    int32_t calculateNormals(const std::shared_ptr<CalSubmesh>& submesh, std::span<float> buffer,
                             int32_t stride);
    // Positions, 3 floats per record; stride <= 0 means 3. Writes "Get blendvert: ..." to the
    // debug log for every blend vertex it mixes in.
    int32_t calculateVertices(const std::shared_ptr<CalSubmesh>& submesh, std::span<float> buffer,
                              int32_t stride);
    // The position of one vertex (morph, skin, axis factors), always computed; (0, 0, 0) for a
    // vertex id outside the submesh.
    CalVector calculateVertex(const std::shared_ptr<CalSubmesh>& submesh, int32_t vertexId);
    // Position then normal per record; stride <= 0 means 6.
    int32_t calculateVerticesAndNormals(const std::shared_ptr<CalSubmesh>& submesh,
                                        std::span<float> buffer, int32_t stride);
    // Per vertex position, normal and texCoordCount (u, v) pairs, packed. A negative count
    // counts as 0; more sets than the core submesh has (when it has any) gives -1. Without any
    // set the pairs' places are skipped.
    int32_t calculateVerticesNormalsAndTexCoords(const std::shared_ptr<CalSubmesh>& submesh,
                                                 std::span<float> buffer, int32_t texCoordCount);

    // Deforms every attached submesh that keeps its own vertex store into that store.
    void update();

    void setNormalization(bool on) { m_normalize = on; }
    // Each also turns normalisation on.
    void setAxisFactorX(float factor);
    void setAxisFactorY(float factor);
    void setAxisFactorZ(float factor);

    // As calculateVerticesAndNormals, into vector arrays; 0 when either is shorter than the
    // vertex count.
    int32_t calculateVerticesAndNormalsInternal(const std::shared_ptr<CalSubmesh>& submesh,
                                                std::vector<CalVector>& vertices,
                                                std::vector<CalVector>& normals);
    // As calculateTangentSpaces, into a list; 0 with a message for a bad mapId or a list
    // shorter than the vertex count.
    int32_t calculateTangentSpacesInternal(const std::shared_ptr<CalSubmesh>& submesh,
                                           int32_t mapId,
                                           std::vector<CalTangentSpace>& tangentSpaces);

    bool getNormalization() const { return m_normalize; }
    float getAxisFactorX() const { return m_axisFactorX; }
    float getAxisFactorY() const { return m_axisFactorY; }
    float getAxisFactorZ() const { return m_axisFactorZ; }

protected:
    // Ties the physique to an instance: normalisation on, axis factors 1.
    void attach(const std::shared_ptr<CalModel>& model);
    // Called when calculateVerticesAndNormalsInternal is given arrays shorter than the vertex
    // count, before it returns 0; says nothing here.
    virtual void reportShortInternalArrays() const {}

private:
    struct Cache;

    // The flattened data and last result of a submesh, refreshed when its core data changed;
    // null when the submesh has no core submesh.
    Cache* cacheFor(const std::shared_ptr<CalSubmesh>& submesh);
    // Brings m_palette up to the posed bones; bumps m_poseGeneration when any changed.
    void gatherBones();
    // Deforms the submesh's first count vertices into the cache unless its last result is
    // still the current one.
    void deform(Cache& cache, CalSubmesh& submesh, int32_t count);
    // Deforms them straight into out (from the cache when it holds the current result).
    void deformInto(Cache& cache, CalSubmesh& submesh, int32_t count,
                    const calskin::SkinOutput& out);
    // Whether the cache holds the result of these inputs for at least count vertices.
    bool holdsResult(const Cache& cache, const calskin::SkinParams& p, int32_t count) const;
    calskin::SkinParams params(CalSubmesh& submesh) const;
    // params, with no more morph targets than the flattened source has.
    calskin::SkinParams paramsFor(const Cache& cache, CalSubmesh& submesh) const;
    void logBlendVertices(const Cache& cache, CalSubmesh& submesh, int32_t count) const;

    std::weak_ptr<CalModel> m_model;  // the instance owns the physique
    bool m_normalize = false;
    float m_axisFactorX = 0.0f;
    float m_axisFactorY = 0.0f;
    float m_axisFactorZ = 0.0f;

    calskin::BonePalette m_palette;
    std::vector<float> m_poseSnapshot;  // 12 floats a bone: what the palette holds
    uint64_t m_poseGeneration = 0;
    std::vector<std::unique_ptr<Cache>> m_caches;
};
