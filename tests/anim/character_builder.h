#pragma once
// Small characters built in memory for the instance-side tests: a skeleton from a bone table
// (bone-space transforms set to the inverse of the rest pose, so every bone carries a vertex
// through unchanged at rest), submeshes from vertex tables, and a core model holding them.

#include <memory>
#include <string>
#include <vector>

#include "anim/core_bone.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"
#include "anim/core_sub_morph_target.h"
#include "anim/core_submesh.h"
#include "anim/vector.h"
#include "anim/vertex.h"

namespace character {

struct Bone {
    std::string name;
    int parent = -1;
    CalVector translation;
    CalQuaternion rotation;
};

// Bones in id order; parents must come before their children.
inline std::shared_ptr<CalCoreSkeleton> makeSkeleton(const std::vector<Bone>& bones) {
    auto skeleton = std::make_shared<CalCoreSkeleton>();
    std::vector<std::shared_ptr<CalCoreBone>> made;
    for (const Bone& desc : bones) {
        auto bone = CalCoreBone::Create(desc.name);
        bone->setParentId(desc.parent);
        bone->setTranslation(desc.translation);
        bone->SetRotation(desc.rotation);
        bone->setCoreSkeleton(skeleton);
        if (desc.parent >= 0)
            made[static_cast<size_t>(desc.parent)]->addChildId(static_cast<int32_t>(made.size()));
        made.push_back(bone);
    }
    for (auto& bone : made) skeleton->addCoreBone(bone);
    skeleton->calculateState();
    for (auto& bone : made) {
        // Bone space = inverse of the rest pose: rotation conj(R), translation -(T turned by
        // conj(R)).
        CalQuaternion inverse = bone->getRotationAbsolute();
        inverse.conjugate();
        CalVector t = bone->getTranslationAbsolute();
        t.multScalarLocal(-1.0f);
        t.multQuaternionLocal(inverse);
        bone->setRotationBoneSpace(inverse);
        bone->setTranslationBoneSpace(t);
    }
    return skeleton;
}

struct Vertex {
    CalVector position;
    CalVector normal;
    std::vector<CalInfluence> influences;
    float physicalWeight = 0.0f;  // used when the submesh has springs
};

struct SubmeshDesc {
    std::vector<Vertex> vertices;
    std::vector<std::vector<CalTextureCoordinate>> textureSets;  // per set, one per vertex
    std::vector<CalFace> faces;
    std::vector<CalSpring> springs;
    int materialThread = 0;
};

inline std::shared_ptr<CalCoreSubmesh> makeSubmesh(const SubmeshDesc& desc) {
    auto submesh = std::make_shared<CalCoreSubmesh>();
    const int n = static_cast<int>(desc.vertices.size());
    submesh->reserve(n, static_cast<int>(desc.textureSets.size()),
                     static_cast<int>(desc.faces.size()), static_cast<int>(desc.springs.size()));
    for (int i = 0; i < n; ++i) {
        const Vertex& v = desc.vertices[static_cast<size_t>(i)];
        submesh->setVertex(i, CalVertex::FromData(v.position, v.normal, v.influences, 0, 0));
        if (!desc.springs.empty())
            submesh->setPhysicalProperty(i, CalPhysicalProperty::FromWeight(v.physicalWeight));
    }
    for (size_t s = 0; s < desc.textureSets.size(); ++s)
        for (size_t i = 0; i < desc.textureSets[s].size(); ++i)
            submesh->setTextureCoordinate(static_cast<int>(i), static_cast<int>(s),
                                          desc.textureSets[s][i]);
    for (size_t f = 0; f < desc.faces.size(); ++f)
        submesh->setFace(static_cast<int>(f), desc.faces[f]);
    for (size_t s = 0; s < desc.springs.size(); ++s)
        submesh->setSpring(static_cast<int>(s), desc.springs[s]);
    submesh->setCoreMaterialThreadId(desc.materialThread);
    return submesh;
}

// A morph target with one blend vertex per entry; an entry without a value leaves the slot
// empty.
struct Blend {
    bool present = true;
    CalVector position;
    CalVector normal;
};

inline std::shared_ptr<CalCoreSubMorphTarget> makeMorphTarget(const std::string& name,
                                                              const std::vector<Blend>& blends) {
    auto target = CalCoreSubMorphTarget::Create(name);
    target->reserve(static_cast<int>(blends.size()));
    for (size_t i = 0; i < blends.size(); ++i) {
        if (!blends[i].present) continue;
        CalBlendVertex b;
        b.position = blends[i].position;
        b.normal = blends[i].normal;
        target->setBlendVertex(static_cast<int>(i), b);
    }
    return target;
}

inline std::shared_ptr<CalCoreMesh> makeMesh(
    const std::vector<std::shared_ptr<CalCoreSubmesh>>& submeshes) {
    auto mesh = std::make_shared<CalCoreMesh>();
    for (const auto& s : submeshes) mesh->addCoreSubmesh(s);
    return mesh;
}

inline std::shared_ptr<CalCoreModel> makeCoreModel(
    std::shared_ptr<CalCoreSkeleton> skeleton,
    const std::vector<std::shared_ptr<CalCoreMesh>>& meshes) {
    auto model = std::make_shared<CalCoreModel>();
    model->setCoreSkeleton(std::move(skeleton));
    for (const auto& m : meshes) model->addCoreMesh(m);
    return model;
}

// One influence of full weight.
inline std::vector<CalInfluence> on(int bone, float weight = 1.0f) {
    return {CalInfluence{bone, weight}};
}

}  // namespace character
