#pragma once
// CalModel: one character instance made from a core model.
//
// It shares the core model and owns the instance skeleton, the animation mixer, the morph
// target mixer, the skin deformer (physique), the spring system, the renderer query object and
// the list of attached meshes. Every part keeps a weak back-reference to the model it was made
// for (the model owns its parts, so a strong one would make a cycle). A part handed out and
// kept after its model is gone stays valid: it finds the reference expired and answers as a
// part of no model (0, False, nothing written), never touching freed memory.
//
// update(dt) advances everything by one time step in a fixed order: mixer time, skeleton pose,
// morph weights, deformation of the submeshes that keep their own vertex store (those with
// springs), springs. Submeshes without springs are deformed only when the renderer asks.

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/bounding_box.h"

class CalCoreModel;
class CalSkeleton;
class CalAbstractMixer;
class CalMixer;
class CalMorphTargetMixer;
class CalPhysique;
class CalSpringSystem;
class CalRenderer;
class CalMesh;

class CalModel : public std::enable_shared_from_this<CalModel> {
public:
    // A new instance of core: skeleton, then mixer, morph target mixer, physique, spring system
    // and renderer, in this order (the mixers size their tables from the core model's current
    // animation and animated-morph counts). No mesh is attached. Null when core is null.
    static std::shared_ptr<CalModel> FromCore(const std::shared_ptr<CalCoreModel>& core);

    CalModel();
    ~CalModel();
    CalModel(const CalModel&) = delete;  // the parts refer back to their model
    CalModel& operator=(const CalModel&) = delete;

    // Attaches an instance mesh of the core mesh of that id; attaching an attached mesh again
    // changes nothing. False (with "Invalid Mesh ID 8===D -o -o") for an id outside the core
    // meshes; false with a message for an emptied core mesh slot.
    bool attachMesh(int32_t coreMeshId);
    // Detaches the mesh of that core mesh; the others keep their order. False (with "Invalid
    // Mesh (_o_Y_o_)") for a bad id; false, without a message, when that mesh is not attached.
    bool detachMesh(int32_t coreMeshId);
    // The attached mesh of that core mesh, or null when it is not attached; null with "Invalid
    // Mesh ID" for a bad id.
    std::shared_ptr<CalMesh> getMesh(int32_t coreMeshId) const;

    const std::shared_ptr<CalCoreModel>& getCoreModel() const { return m_coreModel; }
    // The mixer; null when there is none, and null with "Invalid Mixer" when it is not the
    // default mixer.
    std::shared_ptr<CalMixer> getMixer() const;
    // The mixer without any test.
    std::shared_ptr<CalAbstractMixer> getAbstractMixer() const;
    // Stores mixer when it is a CalMixer, otherwise null.
    void setAbstractMixer(const std::shared_ptr<CalAbstractMixer>& mixer);
    const std::shared_ptr<CalMorphTargetMixer>& getMorphTargetMixer() const {
        return m_morphTargetMixer;
    }
    const std::shared_ptr<CalPhysique>& getPhysique() const { return m_physique; }
    const std::shared_ptr<CalRenderer>& getRenderer() const { return m_renderer; }
    const std::shared_ptr<CalSkeleton>& getSkeleton() const { return m_skeleton; }
    const std::shared_ptr<CalSpringSystem>& getSpringSystem() const { return m_springSystem; }
    const std::vector<std::shared_ptr<CalMesh>>& getVectorMesh() const { return m_vectorMesh; }

    // Recomputes the model's box around the current pose: the bones' model-space translations,
    // or with precision the corners of the bones' boxes where their core bones have one.
    CalBoundingBox& getBoundingBox(bool precision = false);

    const std::shared_ptr<void>& getUserData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> data) { m_userData = std::move(data); }

    void setLodLevel(float level);
    void setMaterialSet(int32_t setId);
    // Advances the instance by deltaTime seconds (see the file comment for the order). Steps
    // whose part is missing are skipped.
    void update(float deltaTime);
    void disableInternalData();

private:
    // Index in m_vectorMesh of the mesh showing that core mesh, or -1.
    int32_t attachedIndex(int32_t coreMeshId) const;
    bool isValidCoreMeshId(int32_t coreMeshId) const;

    std::shared_ptr<CalCoreModel> m_coreModel;
    std::shared_ptr<CalSkeleton> m_skeleton;
    std::shared_ptr<CalMixer> m_mixer;
    std::shared_ptr<CalMorphTargetMixer> m_morphTargetMixer;
    std::shared_ptr<CalPhysique> m_physique;
    std::shared_ptr<CalSpringSystem> m_springSystem;
    std::shared_ptr<CalRenderer> m_renderer;
    std::shared_ptr<void> m_userData;                    // handed to animation callbacks
    std::vector<std::shared_ptr<CalMesh>> m_vectorMesh;  // attach order
    CalBoundingBox m_boundingBox;
};
