#pragma once
// CalRenderer: the query object through which a renderer reads an instance's current geometry.
//
// The caller selects one submesh of one attached mesh (mesh ids are positions in the instance's
// attach list, not core mesh ids) and copies its vertices, normals, texture coordinates, tangent
// spaces and faces into its own flat arrays, and reads its material's colours and maps.
// Vertex data of a submesh that keeps its own store (one with springs) is copied from that
// store, which the instance's update filled; any other submesh is deformed by the physique at
// the moment of the call.
//
// Strided outputs: a record starts at vertex index x stride (stride <= 0 means the record
// size); a stride smaller than the record or a buffer shorter than stride x vertex count gives
// 0 and writes nothing. Per-submesh queries with nothing selected return 0, -1 or defaults.
//
// The renderer refers to its instance weakly (the instance owns it). Kept after the instance
// is gone, it has no meshes, and vertex queries that would deform give 0.

#include <cstdint>
#include <memory>
#include <span>

class CalModel;
class CalSubmesh;
class CalCoreMaterial;
class CalPhysique;

class CalRenderer {
public:
    static std::shared_ptr<CalRenderer> FromModel(const std::shared_ptr<CalModel>& model);
    // A renderer of the same model with the same selection.
    static std::shared_ptr<CalRenderer> FromRenderer(const CalRenderer& other);

    // Selects submesh 0 of mesh 0; False when there is none.
    bool beginRendering();
    void endRendering();
    // False (with "Invalid Mesh ID", keeping the selection) for a bad mesh id; otherwise the
    // selection becomes that mesh's submesh, and False when it has none of that id.
    bool selectMeshSubmesh(int32_t meshId, int32_t submeshId);
    int32_t getMeshCount() const;
    // 0 with "Invalid Mesh ID" for a bad mesh id.
    int32_t getSubmeshCount(int32_t meshId) const;

    // Counts at the selected submesh's level of detail.
    int32_t getVertexCount() const;
    int32_t getFaceCount() const;
    // Three vertex ids per face, low 16 bits each; 0 when they do not fit in the buffer, and 0
    // with a message for a submesh whose vertex ids need more than 16 bits.
    int32_t getFaces(std::span<int16_t> faces) const;
    int32_t getVertices(std::span<float> buffer, int32_t stride = 0);
    int32_t getNormals(std::span<float> buffer, int32_t stride = 0);
    int32_t getVerticesAndNormals(std::span<float> buffer, int32_t stride = 0);
    // Tangent and crossFactor per record; -1 with "Invalid Map ID or Tangents Not Enabled!"
    // for a set that is not there or has no tangents.
    int32_t getTangentSpaces(int32_t mapId, std::span<float> buffer, int32_t stride = 0);
    // Position, normal and texCoordCount (u, v) pairs per vertex, packed.
    int32_t getVerticesNormalsAndTexCoords(std::span<float> buffer, int32_t texCoordCount = 1);
    // u, v of one texture-coordinate set; -1 with "Map ID is invalid" for a set not there.
    int32_t getTextureCoordinates(int32_t mapId, std::span<float> buffer, int32_t stride = 0);
    bool isTangentsEnabled(int32_t mapId) const;

    // The selected submesh's material; without one: ambient 0, 0, 0, 0, diffuse 192 x 4,
    // specular 255, 255, 255, 0, shininess 50, no maps. Colours go into entries 0 to 3.
    void getAmbientColor(std::span<float> color) const;
    void getDiffuseColor(std::span<float> color) const;
    void getSpecularColor(std::span<float> color) const;
    float getShininess() const;
    int32_t getMapCount() const;
    // Null with "Invalid Map ID" for a map id outside the material's maps.
    std::shared_ptr<void> getMapUserData(int32_t mapId) const;

    // Whether the physique renormalises normals and tangents.
    void setNormalization(bool on);

    const std::shared_ptr<CalSubmesh>& getSelectedSubmesh() const { return m_selectedSubmesh; }

private:
    // The selected submesh's core material, or null.
    std::shared_ptr<CalCoreMaterial> material() const;
    // The physique of the instance, or null when the instance is gone.
    std::shared_ptr<CalPhysique> physique() const;

    std::weak_ptr<CalModel> m_model;
    std::shared_ptr<CalSubmesh> m_selectedSubmesh;
};
