#pragma once
// The bridge's record classes: how one character's pieces sit in the engine.
//
// CB3DMesh ties one core mesh to one child engine mesh of the bridge model's root mesh and owns
// one engine surface per submesh: Build fills a surface once from the instance's first geometry,
// Update hands it new position, normal and texture-coordinate arrays every frame.
// CB3DMaterial ties a material id (the material thread id of the submeshes that use it) to a
// white engine brush whose texture layers carry the material's maps; CB3DTexture records one
// map. CB3DAnimation and CB3DMAnimation record an added skeletal animation or animated morph.
//
// Records are shared (std::shared_ptr) and may be kept by a caller after their model or material
// is gone, so `parent` and `parentmat` are weak back-pointers: they never keep their owner alive
// and read as empty, never dangling, once it has gone. A model or material that no shared_ptr
// holds gives its records an empty back-pointer.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CalCoreAnimatedMorph;
class CalCoreAnimation;
class CalCoreMaterial;
class CalCoreMesh;
class TBrush;
class TMesh;
class TSurface;
class TTexture;
class CB3DModelBase;
class CB3DMaterial;

class CB3DMesh {
public:
    int32_t MeshID = 0;              // core mesh id = the instance's mesh index
    std::shared_ptr<TMesh> B3dMesh;  // child engine mesh of the model's root mesh
    std::shared_ptr<CalCoreMesh> CMesh;
    std::vector<std::shared_ptr<TSurface>> surf;  // engine surface per submesh index
    std::string filename;
    std::string name;
    uint8_t isloaded = 0;  // 1 once Build has filled a surface
    std::weak_ptr<CB3DModelBase> parent;

    virtual ~CB3DMesh() = default;

    // Paints surface index with the brush; 0.
    virtual int32_t PaintMaterial(int32_t index, const std::shared_ptr<TBrush>& brush);
    // Fills surface index (creating it when index is the next one, clearing and refilling it
    // otherwise) from 3 floats per vertex and 3 unsigned 16-bit indices per triangle, through
    // AddVertex and AddTriangle. 0 without a core mesh ("Cmesh was null!"), else 1.
    virtual uint8_t Build(int32_t index, std::span<const float> vertices,
                          std::span<const int16_t> faces);
    // Installs the three arrays in surface index as they are (no copy, no negation) and marks
    // positions, texture coordinates and normals for re-upload. The arrays hold as many
    // vertices as the surface has. 0.
    virtual int32_t Update(int32_t index, std::vector<float>&& positions,
                           std::vector<float>&& normals, std::vector<float>&& texcoords);
};

class CB3DTexture {
public:
    std::shared_ptr<TTexture> tex;  // null when the map's image could not be loaded
    std::string name;               // map file name without folder and extension
    int32_t blend = 2;
    int32_t id = 0;  // map index within the material = the brush layer
    int32_t uvset = 0;
    std::weak_ptr<CB3DMaterial> parentmat;

    virtual ~CB3DTexture() = default;
};

class CB3DMaterial : public std::enable_shared_from_this<CB3DMaterial> {
public:
    CB3DMaterial();
    virtual ~CB3DMaterial() = default;

    std::shared_ptr<TBrush> B3dBrush;  // white brush; its layers hold the maps' textures
    std::shared_ptr<CalCoreMaterial> Cmat;
    int32_t flags = 0;
    std::array<int32_t, 3> diffuse{255, 255, 255};
    int32_t matid = 0;
    uint8_t isloaded = 0;  // 1 once AddMaterial has filled it
    std::string filename;
    std::string name = "blank";
    std::vector<std::shared_ptr<CB3DTexture>> maps;  // in the order added

    // Binds the texture's image (when it loaded) to brush layer index, records the map. 0.
    virtual int32_t AddMap(const std::shared_ptr<CB3DTexture>& texture, int32_t index);
};

class CB3DAnimation {
public:
    virtual ~CB3DAnimation() = default;
    std::string filename;
    std::string name;
    uint8_t isloaded = 0;
    int32_t id = 0;  // id the core model gave the animation
    std::shared_ptr<CalCoreAnimation> canim;
    std::weak_ptr<CB3DModelBase> parent;
};

class CB3DMAnimation {
public:
    virtual ~CB3DMAnimation() = default;
    std::string filename;
    std::string name;
    uint8_t isloaded = 0;
    int32_t id = 0;  // id the core model gave the animated morph
    std::shared_ptr<CalCoreAnimatedMorph> canim;
    std::weak_ptr<CB3DModelBase> parent;
};
