/*
 * Moves the weighted vertices of spring submeshes with a damped Verlet step and then relaxes the
 * core springs. update calls calculateForces and then calculateVertices for each submesh that has
 * its own vertex store and springs. The order matters because calculateVertices applies each
 * vertex's force and then clears it. Weights come from the shared core submesh, while positions
 * and forces live in the instance's physical properties and vertex store.
 */
#include "anim/spring_system.h"

#include <algorithm>
#include <cstdint>

#include "anim/bone.h"
#include "anim/core_submesh.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "anim/skeleton.h"
#include "anim/submesh.h"

namespace {

// Weight of core vertex i; a missing physical property pins the vertex.
float coreWeight(const CalCoreSubmesh& core, size_t i) {
    const auto& properties = core.m_vectorPhysicalProperty;
    return i < properties.size() && properties[i] ? properties[i]->weight : 0.0f;
}

}  // namespace

std::shared_ptr<CalSpringSystem> CalSpringSystem::FromModel(
    const std::shared_ptr<CalModel>& model) {
    auto springs = std::make_shared<CalSpringSystem>();
    // Only a weak reference is kept, so the system never keeps the model alive, and update does
    // nothing once the model is gone.
    springs->m_model = model;
    springs->m_gravity = CalVector{0.0f, -98.1f, 0.0f};
    springs->m_force = CalVector{0.0f, 0.0f, -0.5f};
    springs->m_collision = false;
    return springs;
}

void CalSpringSystem::calculateForces(CalSubmesh& submesh, float /*deltaTime*/) {
    const std::shared_ptr<CalCoreSubmesh>& core = submesh.getCoreSubmesh();
    if (!core) return;
    auto& properties = submesh.getVectorPhysicalProperty();
    const size_t n = std::min(submesh.getVectorVertex().size(), properties.size());
    for (size_t i = 0; i < n; ++i) {
        const float w = coreWeight(*core, i);
        if (calIsSpringDriven(w)) {
            CalVector& force = properties[i].force;
            // Gravity scales with the weight but the constant force does not: weight 2 gives (0,
            // -196.2, -0.5) with the default vectors.
            force.x = m_gravity.x * w + m_force.x;
            force.y = m_gravity.y * w + m_force.y;
            force.z = m_gravity.z * w + m_force.z;
        }
    }
}

void CalSpringSystem::calculateVertices(CalSubmesh& submesh, float deltaTime) {
    const std::shared_ptr<CalCoreSubmesh>& core = submesh.getCoreSubmesh();
    if (!core) return;
    std::vector<CalVector>& vertices = submesh.getVectorVertex();
    std::vector<CalPhysicalProperty>& properties = submesh.getVectorPhysicalProperty();
    const size_t n = std::min(vertices.size(), properties.size());

    // The bone boxes weighted vertices are kept out of, when collision is on.
    const std::shared_ptr<CalModel> model = m_collision ? m_model.lock() : nullptr;
    const CalSkeleton* skeleton = model ? model->getSkeleton().get() : nullptr;

    const float dt2 = deltaTime * deltaTime;
    for (size_t i = 0; i < n; ++i) {
        CalPhysicalProperty& p = properties[i];
        const CalVector current = p.position;
        const float w = coreWeight(*core, i);
        if (calIsSpringDriven(w)) {
            // Damped Verlet step: the velocity term keeps 99% of the last step.
            const float factor = dt2 / w;
            // Example: at rest (position equal to positionOld), with the default vectors, weight 1
            // and deltaTime 0.1, factor is 0.01 and y moves by -98.1 x 0.01 = -0.981.
            p.position.x += 0.99f * (current.x - p.positionOld.x) + p.force.x * factor;
            p.position.y += 0.99f * (current.y - p.positionOld.y) + p.force.y * factor;
            p.position.z += 0.99f * (current.z - p.positionOld.z) + p.force.z * factor;
            // previous is the vertex store's entry, which still holds its value from before this
            // step because the store is only written below.
            if (skeleton) collide(*skeleton, p.position, vertices[i]);
        } else {
            p.position = vertices[i];
        }
        p.positionOld = current;
        vertices[i] = p.position;
        // Clearing here means a vertex that calculateForces skips enters the next step with zero
        // force.
        p.force.clear();
    }

    const auto& springs = core->m_vectorSpring;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::optional<CalSpring>& spring : springs) {
            if (!spring) continue;
            const int32_t a = spring->vertexId[0], b = spring->vertexId[1];
            if (a < 0 || b < 0 || static_cast<size_t>(a) >= n || static_cast<size_t>(b) >= n)
                continue;
            CalVector& va = vertices[static_cast<size_t>(a)];
            CalVector& vb = vertices[static_cast<size_t>(b)];
            const CalVector d = vectorDifference(vb, va);
            const float length = d.length();
            // A zero or not-a-number length gives no direction to push along and would divide by
            // zero below.
            if (!(length > 0.0f)) continue;

            float fa = (length - spring->idleLength) / length;
            float fb = fa;
            // With length 2 and idle length 1, fa starts at 0.5. When both ends are driven, each
            // end moves by d x 0.25 toward the other and they end at distance 1. When a is pinned,
            // fa is 0 and b alone moves the full 0.5.
            if (calIsSpringDriven(coreWeight(*core, static_cast<size_t>(a)))) {
                fa *= 0.5f;
                fb *= 0.5f;
            } else {
                fa = 0.0f;
            }
            // When b is pinned, a takes the whole correction (0.25 doubled back to 0.5). If a is
            // pinned too, 0 doubled stays 0, so a spring between two pinned vertices moves
            // nothing.
            if (!calIsSpringDriven(coreWeight(*core, static_cast<size_t>(b)))) {
                fa *= 2.0f;
                fb = 0.0f;
            }
            va.addLocal(vectorScaled(d, fa));
            properties[static_cast<size_t>(a)].position = va;
            vb.subLocal(vectorScaled(d, fb));
            properties[static_cast<size_t>(b)].position = vb;
        }
    }
}

void CalSpringSystem::collide(const CalSkeleton& skeleton, CalVector& position,
                              const CalVector& previous) {
    for (const std::shared_ptr<CalBone>& bone : skeleton.getVectorBone()) {
        if (!bone) continue;
        const CalBoundingBox& box = bone->getBoundingBox();
        bool inside = true;
        // best holds the nearest positive plane distance found so far, kept as a whole number; a
        // plane whose distance is not below this starting bound is never chosen.
        int32_t best = 7696;
        int32_t index = -1;
        for (int32_t k = 0; k < 6; ++k) {
            const CalPlane& plane = box.plane[static_cast<size_t>(k)];
            if (plane.eval(position) > 0.0f) {
                const float dist = plane.dist(position);
                if (dist < static_cast<float>(best)) {
                    index = k;
                    // The distance is truncated on storing, so a vertex 3.7 from the nearest plane
                    // is pushed by 3.
                    best = static_cast<int32_t>(dist);
                }
            } else {
                inside = false;
            }
        }
        if (inside && index != -1) {
            const CalPlane& plane = box.plane[static_cast<size_t>(index)];
            CalVector normal{plane.a, plane.b, plane.c};
            normal.normalize();
            position.subLocal(vectorScaled(normal, static_cast<float>(best)));
        }
        bool stillInside = true;
        for (const CalPlane& plane : box.plane)
            if (!(plane.eval(position) >= 0.0f)) stillInside = false;
        // If the position still passes all six plane tests, pushed or not, it falls back to
        // previous; later bones test the updated position.
        if (stillInside) position = previous;
    }
}

void CalSpringSystem::update(float deltaTime) {
    const std::shared_ptr<CalModel> model = m_model.lock();
    if (!model) return;
    for (const std::shared_ptr<CalMesh>& mesh : model->getVectorMesh()) {
        if (!mesh) continue;
        for (const std::shared_ptr<CalSubmesh>& submesh : mesh->getVectorSubmesh()) {
            // Submeshes without their own vertex store have nowhere to write results and are
            // skipped.
            if (!submesh || !submesh->hasInternalData()) continue;
            const std::shared_ptr<CalCoreSubmesh>& core = submesh->getCoreSubmesh();
            if (!core || core->getSpringCount() <= 0) continue;
            calculateForces(*submesh, deltaTime);
            calculateVertices(*submesh, deltaTime);
        }
    }
}
