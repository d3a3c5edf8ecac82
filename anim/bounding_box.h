#pragma once
// CalPlane and CalBoundingBox: a bone's box as six planes whose normals point into the box, so
// the box is where eval() is at least 0 for all six.

#include <array>
#include <cmath>
#include <vector>

#include "anim/vector.h"

// The plane a*x + b*y + c*z + d = 0 with normal (a, b, c). New: all 0.
struct CalPlane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;

    float eval(const CalVector& p) const { return p.x * a + p.y * b + p.z * c + d; }

    // Moves the plane through p, keeping its normal.
    void setPosition(const CalVector& p) { d = -p.x * a - p.y * b - p.z * c; }

    // Sets the normal and pushes the plane far away (d = -1e32), so that every ordinary point
    // lies behind it and the first point offered to a box pass moves the plane onto itself.
    void setNormal(const CalVector& n) {
        a = n.x, b = n.y, c = n.z;
        d = -1.0e32f;
    }

    float dist(const CalVector& p) const {
        return std::fabs(p.x * a + p.y * b + p.z * c + d) /
               static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b + c * c)));
    }
};

// Six planes in three pairs (0, 1), (2, 3), (4, 5).
struct CalBoundingBox {
    std::array<CalPlane, 6> plane{};

    // Writes the eight corners into points, in the order (0,2,4), (0,2,5), (0,3,4), (0,3,5),
    // (1,2,4), (1,2,5), (1,3,4), (1,3,5) of plane indices, and returns points. An array of
    // fewer than 8 vectors is replaced by 8 new ones first; elements past the eighth are left
    // alone. A corner of two parallel planes (determinant 0) is (0, 0, 0).
    std::vector<CalVector>& computePoints(std::vector<CalVector>& points) const;
    // The corners into a fixed array, without touching the heap.
    void computePoints(std::array<CalVector, 8>& points) const;
};
