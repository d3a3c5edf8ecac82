#pragma once
// The small records that core submeshes and the instance are made of: texture coordinates,
// tangent spaces, bone influences, per-vertex physical properties for the spring system,
// vertices, faces and springs. Plain values with public fields named as the character files'
// readers write them; a submesh stores a copy of each record it is given and hands out
// references to the stored copy, so changes through those references show in the submesh.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "anim/vector.h"

// One texture coordinate. New: (0, 0).
struct CalTextureCoordinate {
    float u = 0.0f, v = 0.0f;

    static CalTextureCoordinate FromUV(const CalTextureCoordinate& t) { return t; }
    static CalTextureCoordinate FromCoords(float u, float v) { return CalTextureCoordinate{u, v}; }
};

// The tangent of a vertex for one texture-coordinate set, and the sign of its bitangent.
struct CalTangentSpace {
    CalVector tangent;
    float crossFactor = 0.0f;

    static CalTangentSpace FromVector(const CalVector& tangent, float crossFactor) {
        return CalTangentSpace{tangent, crossFactor};
    }
    static CalTangentSpace FromCoords(float x, float y, float z, float crossFactor) {
        return CalTangentSpace{CalVector{x, y, z}, crossFactor};
    }
};

// One bone influence of a vertex: the bone's id in the core skeleton and its weight.
struct CalInfluence {
    int32_t boneId = 0;
    float weight = 0.0f;

    static CalInfluence FromCoords(int32_t boneId, float weight) {
        return CalInfluence{boneId, weight};
    }
};

// Per-vertex state of the spring system. In a core submesh only weight is used (0 = pinned to
// the skeleton); an instance submesh moves position, positionOld and force.
// The one rule of the physique and the spring system: a vertex whose core physical weight is
// above 0 moves with the springs; any other (0, negative, not a number) is pinned to the
// skinned position.
inline bool calIsSpringDriven(float weight) {
    return weight > 0.0f;
}

struct CalPhysicalProperty {
    float weight = 0.0f;
    CalVector position;
    CalVector positionOld;
    CalVector force;

    static CalPhysicalProperty FromWeight(float weight) {
        CalPhysicalProperty p;
        p.weight = weight;
        return p;
    }
    static CalPhysicalProperty FromCoords(const CalVector& position, const CalVector& positionOld,
                                          const CalVector& force, float weight) {
        return CalPhysicalProperty{weight, position, positionOld, force};
    }
};

// A core vertex: rest position and normal, bone influences, and level-of-detail data carried as
// read (collapseId, faceCollapseCount).
struct CalVertex {
    CalVector position;
    CalVector normal;
    std::vector<CalInfluence> vectorInfluence;
    int32_t collapseId = 0;
    int32_t faceCollapseCount = 0;

    // Position and a zero normal.
    static CalVertex FromVector(const CalVector& position) {
        CalVertex v;
        v.position = position;
        return v;
    }
    static CalVertex FromVector(const CalVector& position, const CalVector& normal) {
        CalVertex v;
        v.position = position;
        v.normal = normal;
        return v;
    }
    static CalVertex FromData(const CalVector& position, const CalVector& normal,
                              std::span<const CalInfluence> influences, int32_t collapseId,
                              int32_t faceCollapseCount) {
        CalVertex v;
        v.position = position;
        v.normal = normal;
        v.vectorInfluence.assign(influences.begin(), influences.end());
        v.collapseId = collapseId;
        v.faceCollapseCount = faceCollapseCount;
        return v;
    }

    void assign(float x, float y, float z) { position = CalVector{x, y, z}; }
    void assignVector(const CalVector& v) { position = v; }
};

// A triangle: the corners' vertex indices in their submesh. New: (0, 0, 0).
struct CalFace {
    std::array<int32_t, 3> vertexId{0, 0, 0};

    static CalFace FromCoords(int32_t a, int32_t b, int32_t c) { return CalFace{{a, b, c}}; }
    static CalFace FromFace(const CalFace& f) { return f; }
    // Copies the first three ids; missing ones stay 0.
    static CalFace FromArr(std::span<const int32_t> ids) {
        CalFace f;
        for (size_t i = 0; i < 3 && i < ids.size(); ++i) f.vertexId[i] = ids[i];
        return f;
    }
};

// A spring between two vertices of a submesh.
struct CalSpring {
    std::array<int32_t, 2> vertexId{0, 0};
    float springCoefficient = 0.0f;
    float idleLength = 0.0f;

    static CalSpring FromCoords(int32_t a, int32_t b, float springCoefficient, float idleLength) {
        return CalSpring{{a, b}, springCoefficient, idleLength};
    }
    // Copies the first two ids; missing ones stay 0.
    static CalSpring FromArr(std::span<const int32_t> ids, float springCoefficient,
                             float idleLength) {
        CalSpring s;
        for (size_t i = 0; i < 2 && i < ids.size(); ++i) s.vertexId[i] = ids[i];
        s.springCoefficient = springCoefficient;
        s.idleLength = idleLength;
        return s;
    }
};
