#pragma once
// References for the collision property tests: a seeded random source, and double-precision
// answers computed from the geometry alone (a ray crossing a triangle, and the first touch of a
// moving sphere with a triangle or a sphere), against which the single-precision kernel is
// checked.

#include <cmath>
#include <cstdint>
#include <random>

#include "collision/records.h"

namespace col_oracle {

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine_);
    }
    // Components drawn x, then y, then z (a braced list is evaluated in order).
    ColVec3 point(float lo, float hi) {
        return {uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)};
    }
    ColVec3 unit() {
        for (;;) {
            const ColVec3 p = point(-1, 1);
            const float l = ColLength(p);
            if (l > 0.1f && l <= 1) return ColScale(p, 1 / l);
        }
    }
    bool chance(float p) { return uniform(0, 1) < p; }

private:
    std::mt19937 engine_;
};

struct D3 {
    double x, y, z;
};
inline D3 ToD(const ColVec3& v) {
    return {v.x, v.y, v.z};
}
inline D3 operator+(D3 a, D3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3 operator-(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3 operator*(D3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline D3 Cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(D3 a) {
    return std::sqrt(Dot(a, a));
}
inline D3 Unit(D3 a) {
    return a * (1 / Length(a));
}

// The point of triangle (a, b, c) nearest to p (by the regions of the corners, the edges and
// the face).
inline D3 ClosestOnTriangle(D3 p, D3 a, D3 b, D3 c) {
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const D3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const D3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// How a sphere of radius r moving from o along d (t from 0 to 1) meets triangle (a, b, c).
// The distance from the moving centre to the triangle is convex in t, so its minimum is found
// by ternary search and the first touch by bisection before it.
struct SweptContact {
    bool hit;
    double t;        // first touch
    double closest;  // smallest distance of the centre from the triangle over the sweep
    double start;    // distance at t = 0
};

inline double DistanceAt(D3 o, D3 d, double t, D3 a, D3 b, D3 c) {
    const D3 p = o + d * t;
    return Length(p - ClosestOnTriangle(p, a, b, c));
}

inline SweptContact FirstTouch(D3 o, D3 d, double r, D3 a, D3 b, D3 c) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (DistanceAt(o, d, m1, a, b, c) <= DistanceAt(o, d, m2, a, b, c))
            hi = m2;
        else
            lo = m1;
    }
    const double tMin = (lo + hi) / 2;
    const double atMin = DistanceAt(o, d, tMin, a, b, c), atEnd = DistanceAt(o, d, 1, a, b, c);
    SweptContact out{false, 0, std::fmin(atMin, atEnd), DistanceAt(o, d, 0, a, b, c)};
    if (out.closest > r) return out;
    out.hit = true;
    if (out.start <= r) return out;  // touching from the start
    // The first t at which the distance is r, between 0 (clear) and a touching time.
    double clear = 0, touching = atMin <= r ? tMin : 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (clear + touching) / 2;
        if (DistanceAt(o, d, mid, a, b, c) > r)
            clear = mid;
        else
            touching = mid;
    }
    out.t = touching;
    return out;
}

// Double-precision ray/triangle crossing from the front: time along the segment and the
// smallest barycentric weight.
struct RayCrossing {
    bool hit;
    double t;
    double margin;  // distance from the edges in barycentric terms; < 0 outside
    double facing;  // cosine between the ray and the normal
};

inline RayCrossing RayTriangle(const ColLine& line, const ColVec3& a, const ColVec3& b,
                               const ColVec3& c) {
    const D3 da = ToD(a), e1 = ToD(b) - da, e2 = ToD(c) - da;
    const D3 n = Cross(e1, e2);
    const D3 d = ToD(line.direction);
    const D3 o = ToD(line.origin) - da;
    const double nd = Dot(n, d);
    RayCrossing out{false, 0, -1, nd / (Length(n) * Length(d))};
    if (!(nd < 0)) return out;
    out.t = -Dot(n, o) / nd;
    const D3 p = o + d * out.t;
    // Barycentric weights of p in (e1, e2).
    const double d11 = Dot(e1, e1), d12 = Dot(e1, e2), d22 = Dot(e2, e2);
    const double p1 = Dot(p, e1), p2 = Dot(p, e2);
    const double den = d11 * d22 - d12 * d12;
    const double v = (d22 * p1 - d12 * p2) / den, w = (d11 * p2 - d12 * p1) / den;
    out.margin = std::fmin(std::fmin(v, w), 1 - v - w);
    out.hit = out.t >= 0 && out.t <= 1 && out.margin >= 0;
    return out;
}

}  // namespace col_oracle
