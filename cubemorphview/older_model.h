#pragma once
// The older bridge model, material and texture classes.
//
// The older CB3DModel holds what the current one holds and builds and refreshes a character in
// the same way (viewer/model_steps.h), with fewer operations (no StopAnimation,
// StopMorphAnimation or Destroy) and these differences:
// - Animate(n) and AnimateMorph(n) always start animation cycle 0 and animated morph 0, with n
//   as the weight;
// - AddAnim logs no id;
// - AddMaterial takes no texture path (each map is loaded by its file name alone) and returns 0.
// Its material records are older CB3DMaterials: no flags or diffuse fields, an empty name, and
// an AddMap that logs the map and neither numbers it nor ties it to the material. Its texture
// records are older CB3DTextures: the texture, its name and its map index only.
// The mesh and animation records are those of the current bridge (viewer/mesh.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/mesh.h"
#include "viewer/model.h"

namespace older {

class CB3DTexture {
public:
    virtual ~CB3DTexture() = default;
    std::shared_ptr<TTexture> tex;  // null when the map's image could not be loaded
    std::string name;               // map file name without folder and extension
    int32_t id = 0;                 // map index within the material = the brush layer
};

class CB3DMaterial {
public:
    CB3DMaterial();
    virtual ~CB3DMaterial() = default;

    std::shared_ptr<TBrush> B3dBrush;  // white brush; its layers hold the maps' textures
    std::shared_ptr<CalCoreMaterial> Cmat;
    int32_t matid = 0;
    uint8_t isloaded = 0;  // 1 once AddMaterial has filled it
    std::string filename;
    std::string name;
    std::vector<std::shared_ptr<CB3DTexture>> maps;  // in the order added

    // Logs "added: " + the texture record's address in hexadecimal + " id: " + index, binds the
    // texture's image (when it loaded) to brush layer index and records the map. 0.
    virtual int32_t AddMap(const std::shared_ptr<CB3DTexture>& texture, int32_t index);
};

class CB3DModel : public CB3DModelBase {
public:
    std::vector<std::shared_ptr<CB3DMaterial>> Materials;  // at most one per material id

    CB3DModel() = default;
    virtual ~CB3DModel() = default;

    virtual int32_t SetSkeleton(const std::shared_ptr<CalCoreSkeleton>& skeleton);
    // Blends animation cycle 0 with weight n; nothing before Build. 0.
    virtual int32_t Animate(int32_t n);
    // Blends animated morph 0 with weight n; nothing before Build. 0.
    virtual int32_t AnimateMorph(int32_t n);
    // Null for a null argument.
    virtual std::shared_ptr<CB3DAnimation> AddAnim(const std::shared_ptr<CalCoreAnimation>& anim);
    virtual std::shared_ptr<CB3DMAnimation> AddMorphAnim(
        const std::shared_ptr<CalCoreAnimatedMorph>& morph);
    // Fills the material record of matid (made when there is none) with cmat and the textures
    // of its maps, each loaded by its file name; 0, with or without a material made (nothing
    // added for a null cmat). GetMaterial finds the record.
    virtual int32_t AddMaterial(const std::shared_ptr<CalCoreMaterial>& cmat, int32_t matid);
    virtual std::shared_ptr<CB3DMaterial> GetMaterial(int32_t id);
    virtual std::shared_ptr<CB3DMesh> AddMesh(const std::shared_ptr<CalCoreMesh>& cmesh);
    virtual int32_t Build();
    // Advances the instance by seconds and refreshes every surface; -1 before Build (the older
    // class did not check, and read an instance that was not there).
    virtual int32_t Update(float seconds);
};

}  // namespace older
