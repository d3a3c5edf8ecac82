#pragma once
// CB3DModel: one animated character placed in the engine.
//
// A program hands the model the core objects the character readers built (skeleton, meshes,
// skeletal animations, animated morphs, a material). The model collects them in a CalCoreModel
// it owns, gives every added core mesh a child engine mesh of its root mesh `B3dModel`, and binds
// the material's texture maps to a white engine brush. Build makes the character instance and
// fills one engine surface per submesh; Update, once per frame, advances the instance and hands
// its deformed vertices, normals and texture coordinates to those surfaces.
//
// The per-frame arrays hold the character's own coordinates: z is not negated (the surfaces keep
// the reversed triangle order AddTriangle gave them), and the mesh bounds are not recomputed.
// Only the material's maps reach the engine; the brushes stay white.
//
// The model holds its core model, instance, renderer, engine meshes and lists for its lifetime.
// It is meant to be held by a std::shared_ptr: the records it makes point back to it weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/mesh.h"

class CalCoreModel;
class CalCoreSkeleton;
class CalModel;
class CalRenderer;

// The bridge's run-once start-up: starts the animation library (CalInit) and the engine
// (EngineInit). Returns 0.
int32_t BridgeInit();

// What every version of the bridge model holds, apart from its material records (each version
// has its own kind of them). The mesh and animation records point back to it.
class CB3DModelBase : public std::enable_shared_from_this<CB3DModelBase> {
public:
    std::shared_ptr<CalCoreSkeleton> Skele;
    std::shared_ptr<CalCoreModel> CoreModel;
    std::shared_ptr<CalModel> CModel;  // made by Build
    std::shared_ptr<TMesh> B3dModel;   // root engine mesh: moves and turns the whole character
    std::vector<std::shared_ptr<CB3DMesh>> Meshes;  // in the order added; MeshID = position
    std::vector<std::shared_ptr<CB3DAnimation>> Anims;
    std::vector<std::shared_ptr<CB3DMAnimation>> MAnims;
    std::shared_ptr<CalRenderer> cal_renderer;  // the instance's renderer, taken by Build
    uint8_t isloaded = 0;
    uint8_t rebuild = 0;
    uint8_t SkeletonLoaded = 0;
    uint8_t isanim = 0;
    std::string SkeleFile;
    std::string SkeleName;

    CB3DModelBase(const CB3DModelBase&) = delete;
    CB3DModelBase& operator=(const CB3DModelBase&) = delete;

protected:
    // Creates the root engine mesh (the engine must be started) and the core model.
    CB3DModelBase();
    ~CB3DModelBase() = default;
};

class CB3DModel : public CB3DModelBase {
public:
    std::vector<std::shared_ptr<CB3DMaterial>> Materials;  // at most one per material id

    CB3DModel() = default;
    virtual ~CB3DModel() = default;

    virtual int32_t SetSkeleton(const std::shared_ptr<CalCoreSkeleton>& skeleton);
    // The mixer operations act on the instance; before Build they do nothing. Each returns 0.
    virtual int32_t Animate(int32_t id);
    virtual int32_t StopAnimation(int32_t id);
    virtual int32_t StopMorphAnimation(int32_t id);
    virtual int32_t AnimateMorph(int32_t id);
    // Null for a null argument.
    virtual std::shared_ptr<CB3DAnimation> AddAnim(const std::shared_ptr<CalCoreAnimation>& anim);
    virtual std::shared_ptr<CB3DMAnimation> AddMorphAnim(
        const std::shared_ptr<CalCoreAnimatedMorph>& morph);
    // The material record of matid, filled with cmat and the textures of its maps, loaded as
    // path + map file name. Null (nothing added) for a null cmat.
    virtual std::shared_ptr<CB3DMaterial> AddMaterial(const std::shared_ptr<CalCoreMaterial>& cmat,
                                                      int32_t matid, const std::string& path);
    virtual std::shared_ptr<CB3DMaterial> GetMaterial(int32_t id);
    virtual std::shared_ptr<CB3DMesh> AddMesh(const std::shared_ptr<CalCoreMesh>& cmesh);
    virtual int32_t Build();
    virtual int32_t Destroy();
    // Advances the instance by seconds and refreshes every surface; -1 before Build.
    virtual int32_t Update(float seconds);
};
