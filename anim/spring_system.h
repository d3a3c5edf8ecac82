#pragma once
// CalSpringSystem: cloth-like motion of the spring submeshes of a character instance (a cape).
//
// Vertices with a physical weight (core weight > 0) move under gravity and a constant force
// with a damped Verlet step; vertices of weight 0 or less are pinned to the skinned positions
// that the physique wrote into the submesh's own vertex store earlier in the frame. Then the core
// submesh's springs pull their two vertices toward the idle length, two passes, in place and in
// list order. It acts only on submeshes with springs and their own vertex store.

#include <memory>

#include "anim/vector.h"

class CalModel;
class CalSkeleton;
class CalSubmesh;

class CalSpringSystem {
public:
    // Gravity (0, -98.1, 0), force (0, 0, -0.5), no collision.
    static std::shared_ptr<CalSpringSystem> FromModel(const std::shared_ptr<CalModel>& model);

    // force = gravity x weight + force for every vertex of weight > 0; others keep theirs.
    // deltaTime takes no part.
    void calculateForces(CalSubmesh& submesh, float deltaTime);
    // One Verlet step of deltaTime seconds, then two relaxation passes over the springs.
    // Springs naming a vertex outside the submesh are skipped.
    void calculateVertices(CalSubmesh& submesh, float deltaTime);
    // Both, for every attached submesh with springs and its own vertex store.
    void update(float deltaTime);

    CalVector& getGravityVector() { return m_gravity; }
    void setGravityVector(const CalVector& v) { m_gravity = v; }
    CalVector& getForceVector() { return m_force; }
    void setForceVector(const CalVector& v) { m_force = v; }
    // Pushes weighted vertices out of the bones' boxes (the skeleton's boxes must be computed).
    void setCollisionDetection(bool on) { m_collision = on; }
    bool getCollisionDetection() const { return m_collision; }

private:
    // The bone-box test of one weighted vertex; previous is its position before this step.
    static void collide(const CalSkeleton& skeleton, CalVector& position,
                        const CalVector& previous);

    std::weak_ptr<CalModel> m_model;  // the instance owns the spring system
    CalVector m_gravity;
    CalVector m_force;
    bool m_collision = false;
};
