/*
 * Finds the eight corners of a six-plane box, each one where a plane from every pair meets.
 */
#include "anim/bounding_box.h"

namespace {

// Solves the three plane equations by Cramer's rule.
CalVector corner(const CalPlane& pi, const CalPlane& pj, const CalPlane& pk) {
    CalMatrix m;
    m.dxdx = pi.a, m.dxdy = pi.b, m.dxdz = pi.c;
    m.dydx = pj.a, m.dydy = pj.b, m.dydz = pj.c;
    m.dzdx = pk.a, m.dzdy = pk.b, m.dzdz = pk.c;
    const float det = m.det();
    // Two parallel planes give determinant 0, and the corner falls back to (0, 0, 0).
    if (det == 0.0f) return CalVector{};

    CalMatrix t = m;
    t.dxdx = -pi.d, t.dydx = -pj.d, t.dzdx = -pk.d;
    // Each coordinate replaces one column by the negated d terms. For example, the planes x = 1, y
    // = 2, z = 3 (d of -1, -2, -3) give det 1 and the corner (1, 2, 3).
    const float x = t.det() / det;
    t = m;
    t.dxdy = -pi.d, t.dydy = -pj.d, t.dzdy = -pk.d;
    const float y = t.det() / det;
    t = m;
    t.dxdz = -pi.d, t.dydz = -pj.d, t.dzdz = -pk.d;
    const float z = t.det() / det;
    return CalVector{x, y, z};
}

template <typename Points>
void fillCorners(const CalBoundingBox& box, Points& points) {
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 2; j < 4; ++j)
            for (int k = 4; k < 6; ++k)
                points[n++] = corner(box.plane[i], box.plane[j], box.plane[k]);
}

}  // namespace

std::vector<CalVector>& CalBoundingBox::computePoints(std::vector<CalVector>& points) const {
    if (points.size() < 8) points.assign(8, CalVector{});
    fillCorners(*this, points);
    return points;
}

void CalBoundingBox::computePoints(std::array<CalVector, 8>& points) const {
    fillCorners(*this, points);
}
