#pragma once
// CalCoreModel: the shared data of one kind of character: its skeleton and, by id, its skeletal
// animations, morph animations, animated morphs, meshes and materials, with optional names for
// animations, materials and meshes, and the material threads that say which core material a
// submesh uses in each material set. Instances (CalModel) are made from it with makemodel().
//
// An id is an index into its array and stays valid for the life of the model: unloading empties
// a slot and never shifts the others. Failures are a debug-log message and a null, -1 or false
// result, with the model unchanged. Loading and saving belong to the reader types; the load and
// save operations here only say so.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_skeleton.h"
#include "anim/string_map.h"

class CalModel;

class CalCoreModel : public std::enable_shared_from_this<CalCoreModel> {
public:
    const std::shared_ptr<void>& getUserData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> o) { m_userData = std::move(o); }

    // Scales the skeleton, then every animation, then every mesh (missing ones skipped).
    void scale(float factor);

    // Skeletal animations. A bad id logs "Invalid Animation ID".
    int addCoreAnimation(std::shared_ptr<CalCoreAnimation> animation);
    std::shared_ptr<CalCoreAnimation> getCoreAnimation(int id) const;
    int getCoreAnimationCount() const { return static_cast<int>(m_vectorCoreAnimation.size()); }
    int loadCoreAnimation(std::string_view filename);
    int unloadCoreAnimationbyID(int id);
    int unloadCoreAnimation(std::string_view name);
    bool saveCoreAnimation(std::string_view filename, int id);
    bool addAnimationName(std::string_view name, int id);
    int getCoreAnimationId(std::string_view name) const;

    // Morph animations (the older record) and animated morphs.
    int addCoreMorphAnimation(std::shared_ptr<CalCoreMorphAnimation> morph);
    // Takes the first empty slot, or appends.
    int addCoreAnimatedMorph(std::shared_ptr<CalCoreAnimatedMorph> morph);
    bool removeCoreAnimatedMorph(int id);
    // Null after logging "Invalid Morph ID" for a bad id.
    std::shared_ptr<CalCoreMorphAnimation> getCoreMorphAnimation(int id) const;
    // Null for a bad id or an empty slot, without a message.
    std::shared_ptr<CalCoreAnimatedMorph> getCoreAnimatedMorph(int id) const;
    // The number of animated-morph slots (not of morph animations).
    int getCoreMorphAnimationCount() const {
        return static_cast<int>(m_vectorCoreAnimatedMorph.size());
    }

    // Materials. A bad id logs "Invalid Material ID".
    int addCoreMaterial(std::shared_ptr<CalCoreMaterial> material);
    // Gives the thread a new, empty set map (replacing an existing one).
    bool createCoreMaterialThread(int threadId);
    std::shared_ptr<CalCoreMaterial> getCoreMaterial(int id) const;
    int getCoreMaterialCount() const { return static_cast<int>(m_vectorCoreMaterial.size()); }
    int getCoreMaterialId(std::string_view name) const;
    // -1 when the thread or its set entry does not exist.
    int getCoreMaterialIdbyID(int threadId, int setId) const;
    int loadCoreMaterial(std::string_view filename);
    int unloadCoreMaterialbyID(int id);
    int unloadCoreMaterial(std::string_view name);
    bool saveCoreMaterial(std::string_view filename, int id);
    // False when the thread does not exist.
    bool setCoreMaterialId(int threadId, int setId, int coreMaterialId);
    bool addMaterialName(std::string_view name, int id);

    // Meshes. A bad id logs "Invalid Mesh ID".
    int addCoreMesh(std::shared_ptr<CalCoreMesh> mesh);
    std::shared_ptr<CalCoreMesh> getCoreMesh(int id) const;
    int getCoreMeshCount() const { return static_cast<int>(m_vectorCoreMesh.size()); }
    int loadCoreMesh(std::string_view filename);
    int unloadCoreMeshbyID(int id);
    int unloadCoreMesh(std::string_view name);
    bool saveCoreMesh(std::string_view filename, int id);
    bool addMeshName(std::string_view name, int id);
    int getCoreMeshId(std::string_view name) const;

    // A new instance of this model (CalModel::FromCore). The model must be held by a
    // shared_ptr.
    std::shared_ptr<CalModel> makemodel();

    // Skeleton.
    const std::shared_ptr<CalCoreSkeleton>& getCoreSkeleton() const { return m_coreSkeleton; }
    int loadCoreSkeleton(std::string_view filename);
    bool saveCoreSkeleton(std::string_view filename);
    // A null skeleton is refused with "Cannot set NULL Skeleton!".
    void setCoreSkeleton(std::shared_ptr<CalCoreSkeleton> skeleton);
    // Maps a bone name in the skeleton; nothing without a skeleton.
    void addBoneName(std::string_view name, int id);
    // -1 for an unknown name or without a skeleton.
    int getBoneId(std::string_view name) const;

    std::string m_name = "0";
    std::shared_ptr<CalCoreSkeleton> m_coreSkeleton;
    std::vector<std::shared_ptr<CalCoreAnimation>> m_vectorCoreAnimation;
    std::vector<std::shared_ptr<CalCoreMorphAnimation>> m_vectorCoreMorphAnimation;
    std::vector<std::shared_ptr<CalCoreAnimatedMorph>> m_vectorCoreAnimatedMorph;
    std::vector<std::shared_ptr<CalCoreMesh>> m_vectorCoreMesh;
    std::vector<std::shared_ptr<CalCoreMaterial>> m_vectorCoreMaterial;
    // Thread id -> IntMap (set id -> core material id as decimal text, a std::string).
    IntMap m_mapmapCoreMaterialThread;
    StringMap m_animationName;
    StringMap m_materialName;
    StringMap m_meshName;
    std::shared_ptr<void> m_userData;
};
