// The swept tests and the response where single precision runs short: coordinates up to 1e5,
// faces down to 1e-4 across, sweeps up to 1e4 radii long, rays aimed at shared edges, and
// spheres pushed at closed boxes for many frames. Each is checked against double-precision
// geometry (tests/collision/oracle.h) or against what a closed box must never let happen.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/query.h"
#include "collision/swept.h"
#include "tests/collision/oracle.h"

namespace {

using namespace col_oracle;

float Magnitude(std::initializer_list<ColVec3> points) {
    float m = 0;
    for (const ColVec3& p : points)
        m = std::fmax(m, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
    return m;
}

// A rotation from a random unit quaternion.
ColMat3 RandomRotation(Random& r) {
    const float qw = r.uniform(-1, 1), qx0 = r.uniform(-1, 1), qy0 = r.uniform(-1, 1),
                qz0 = r.uniform(-1, 1);
    const float l = std::sqrt(qw * qw + qx0 * qx0 + qy0 * qy0 + qz0 * qz0);
    const float w = qw / l, x = qx0 / l, y = qy0 / l, z = qz0 / l;
    return {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
            {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
            {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
}

ColMesh* MeshOf(const std::vector<ColVec3>& corners) {
    std::vector<float> verts;
    std::vector<int16_t> indices;
    for (const ColVec3& c : corners) {
        indices.push_back(static_cast<int16_t>(verts.size() / 3));
        verts.insert(verts.end(), {c.x, c.y, c.z});
    }
    ColMeshBuilder* b = ColBuilderNew();
    ColBuilderAddSurface(b, static_cast<int32_t>(indices.size() / 3),
                         static_cast<int32_t>(verts.size() / 3), indices.data(), verts.data(), 1);
    ColMesh* m = ColMeshNew(b);
    ColBuilderFree(b);
    return m;
}

struct Scale {
    float size;    // of the faces (and of the radius)
    float offset;  // distance of everything from the origin
    float length;  // of the sweep, in radii
};

// A random triangle about size across, offset from the origin, that is not a sliver.
bool RandomTriangle(Random& r, const Scale& s, ColVec3 out[3]) {
    const ColVec3 base = ColScale(r.unit(), s.offset);
    for (int c = 0; c < 3; ++c) out[c] = ColAdd(base, ColScale(r.point(-1, 1), s.size));
    const D3 n = Cross(ToD(out[1]) - ToD(out[0]), ToD(out[2]) - ToD(out[0]));
    return Length(n) > 0.2 * double(s.size) * s.size;
}

TEST(ColScale, SweptSpheresTouchTrianglesWhereTheGeometrySays) {
    const Scale scales[] = {
        {1, 0, 3},      {1, 0, 100},     {1, 0, 1000},    {1, 0, 3000}, {1, 0, 10000},
        {1e-4f, 0, 10}, {1e-4f, 0, 1e3}, {1e-2f, 1, 10},  {1, 1e3, 10}, {1, 1e3, 1e3},
        {10, 3e4, 10},  {100, 1e5, 10},  {100, 1e5, 1e3},
    };
    uint32_t seed = 1;
    for (const Scale& s : scales) {
        SCOPED_TRACE(testing::Message()
                     << "size " << s.size << " offset " << s.offset << " length " << s.length);
        Random r(seed++);
        int checked = 0, contacts = 0, wrong = 0;
        for (int i = 0; i < 2500; ++i) {
            ColVec3 tri[3];
            if (!RandomTriangle(r, s, tri)) continue;
            const D3 a = ToD(tri[0]), b = ToD(tri[1]), c = ToD(tri[2]);
            const D3 n = Unit(Cross(b - a, c - a));
            const float radius = s.size * r.uniform(0.05f, 1);
            // Through a point near the triangle (beside its edges and corners too) at up to
            // 1.3 radii in front of it, half-way along a sweep that comes from the front.
            const float u = r.uniform(-0.3f, 1.2f), v = r.uniform(-0.3f, 1.2f);
            const float lift = r.uniform(0, 1.3f) * radius;
            const ColVec3 nf{float(n.x), float(n.y), float(n.z)};
            const ColVec3 aim =
                ColAdd(ColAdd(tri[0], ColAdd(ColScale(ColSub(tri[1], tri[0]), u),
                                             ColScale(ColSub(tri[2], tri[0]), v * (1 - u)))),
                       ColScale(nf, lift));
            ColVec3 dir = r.unit();
            if (ColDot(dir, nf) > 0) dir = ColScale(dir, -1);
            if (ColDot(dir, nf) > -0.05f) continue;
            const ColVec3 d = ColScale(dir, s.length * radius);
            ColLine line{ColSub(aim, ColScale(d, 0.5f)), d};
            const D3 o = ToD(line.origin), dd = ToD(line.direction);
            if (Dot(n, o - a) <= 1.001 * radius) continue;  // starts in front of the face

            const float m =
                Magnitude({line.origin, ColAdd(line.origin, d), tri[0], tri[1], tri[2]});
            const double tol = 1e-4 * radius + 32 * FLT_EPSILON * m;
            const SweptContact truth = FirstTouch(o, dd, radius, a, b, c);
            if (std::fabs(truth.closest - radius) < 4 * tol) continue;        // grazing
            if (truth.hit && (1 - truth.t) * Length(dd) < 4 * tol) continue;  // at the end
            ++checked;
            ColHit hit{1, {0, 0, 0}, 0, 0};
            const bool result = ColSphereTriangle(&hit, &line, radius, &tri[0], &tri[1], &tri[2]);
            bool ok = result == truth.hit;
            if (ok && result) {
                ++contacts;
                // The sphere touches the triangle at the time found, with the normal from
                // the touching point to the centre.
                const D3 centre = o + dd * double(hit.time);
                const D3 near = ClosestOnTriangle(centre, a, b, c);
                const double distance = Length(centre - near);
                const D3 normal = Unit(centre - near);
                ok = std::fabs(distance - radius) <= tol &&
                     Length(ToD(hit.normal) - normal) <= 0.01 + 4 * tol / radius;
                // And that time is the first touch, not the last or another tangent moment:
                // a distance known to tol is a time known to tol over the speed of approach.
                const D3 first = o + dd * truth.t;
                const double approach =
                    -Dot(Unit(dd), Unit(first - ClosestOnTriangle(first, a, b, c)));
                const double along = std::fabs(double(hit.time) - truth.t) * Length(dd);
                ok = ok && along * approach <= tol;
            }
            if (!ok && wrong++ == 0)
                ADD_FAILURE() << "case " << i << ": kernel " << result << " at " << hit.time
                              << ", geometry " << truth.hit << " at " << truth.t << " (closest "
                              << truth.closest << ", radius " << radius << ")";
        }
        EXPECT_EQ(wrong, 0) << "of " << checked;
        EXPECT_GT(checked, 1000);
        EXPECT_GT(contacts, checked / 10);
    }
}

TEST(ColScale, SweptSpheresTouchSpheresFromFarAway) {
    const Scale scales[] = {{1, 0, 10},     {1, 0, 1000},   {1, 0, 10000},
                            {1, 1e3, 1000}, {10, 1e5, 100}, {1e-3f, 0, 1000}};
    uint32_t seed = 100;
    for (const Scale& s : scales) {
        SCOPED_TRACE(testing::Message()
                     << "size " << s.size << " offset " << s.offset << " length " << s.length);
        Random r(seed++);
        int checked = 0, contacts = 0, wrong = 0;
        for (int i = 0; i < 3000; ++i) {
            ColVec3 centre = ColScale(r.unit(), s.offset);
            const float radius = s.size * r.uniform(0.1f, 1), target = s.size * r.uniform(0.1f, 1);
            // Aimed at up to 1.2 times the touching distance beside the centre.
            const ColVec3 aim =
                ColAdd(centre, ColScale(r.unit(), r.uniform(0, 1.2f) * (radius + target)));
            const ColVec3 d = ColScale(r.unit(), s.length * radius);
            ColLine line{ColSub(aim, ColScale(d, 0.5f)), d};
            // Double precision: |p + t d| = R.
            const D3 p = ToD(line.origin) - ToD(centre), dd = ToD(d);
            const double reach = double(radius) + target;
            const double tc = -Dot(p, dd) / Dot(dd, dd);
            const double closest = Length(p + dd * tc);
            const float m = Magnitude({line.origin, ColAdd(line.origin, d), centre});
            const double tol = 1e-4 * reach + 32 * FLT_EPSILON * m;
            if (Length(p) <= reach * 1.001 || std::fabs(closest - reach) < 4 * tol) continue;
            const double t =
                tc - std::sqrt(std::fmax(0.0, reach * reach - closest * closest) / Dot(dd, dd));
            const bool touches = closest < reach && t >= 0 && t <= 1;
            if (closest < reach && std::fabs(1 - t) * Length(dd) < 4 * tol) continue;
            ++checked;
            ColHit hit{1, {0, 0, 0}, 0, 0};
            const bool result = ColSphereSphere(&hit, &line, radius, &centre, target);
            bool ok = result == touches;
            if (ok && result) {
                ++contacts;
                const D3 at = p + dd * double(hit.time);
                ok = std::fabs(Length(at) - reach) <= tol &&
                     Length(ToD(hit.normal) - Unit(at)) <= 0.01 + 4 * tol / reach;
            }
            if (!ok && wrong++ == 0)
                ADD_FAILURE() << "case " << i << ": kernel " << result << " at " << hit.time
                              << ", geometry " << touches << " at " << t;
        }
        EXPECT_EQ(wrong, 0) << "of " << checked;
        EXPECT_GT(contacts, checked / 10);
    }
}

// Faces from a tenth of a millimetre to hundreds of units, near and far from the origin.
const Scale kFaceScales[] = {{1e-4f, 0, 0}, {1e-2f, 0, 0}, {1, 0, 0},    {1e-2f, 10, 0},
                             {1, 1e3, 0},   {10, 3e4, 0},  {100, 1e5, 0}};

TEST(ColScale, RaysAtFacesOfEverySizeMatchTheGeometry) {
    uint32_t seed = 200;
    for (const Scale& s : kFaceScales) {
        SCOPED_TRACE(testing::Message() << "size " << s.size << " offset " << s.offset);
        Random r(seed++);
        int checked = 0, hits = 0, wrong = 0;
        for (int i = 0; i < 4000; ++i) {
            ColVec3 tri[3];
            if (!RandomTriangle(r, s, tri)) continue;
            const float u = r.uniform(-0.5f, 1), v = r.uniform(-0.5f, 1);
            const ColVec3 aim = ColAdd(tri[0], ColAdd(ColScale(ColSub(tri[1], tri[0]), u),
                                                      ColScale(ColSub(tri[2], tri[0]), v)));
            const ColVec3 from = ColAdd(aim, ColScale(r.unit(), s.size * r.uniform(1, 100)));
            ColLine line{from, ColScale(ColSub(aim, from), 2)};
            const RayCrossing truth = RayTriangle(line, tri[0], tri[1], tri[2]);
            // Clearly inside or outside, not grazing.
            if (std::fabs(truth.margin) < 0.02 || std::fabs(truth.facing) < 0.05) continue;
            ++checked;
            ColHit hit{1, {0, 0, 0}, 0, 0};
            const bool result = ColSphereTriangle(&hit, &line, 0, &tri[0], &tri[1], &tri[2]);
            bool ok = result == truth.hit;
            if (ok && result) {
                ++hits;
                // Where the plane is crossed is known to the rounding of the coordinates,
                // stretched along the ray as it grazes the plane.
                const float m = Magnitude({line.origin, aim, tri[0], tri[1], tri[2]});
                const double along = std::fabs(hit.time - truth.t) * ColLength(line.direction);
                ok = along <= 1e-4 * s.size + 16 * FLT_EPSILON * m / std::fabs(truth.facing);
            }
            if (!ok && wrong++ == 0)
                ADD_FAILURE() << "case " << i << ": kernel " << result << " at " << hit.time
                              << ", geometry " << truth.hit << " at " << truth.t << " margin "
                              << truth.margin;
        }
        EXPECT_EQ(wrong, 0) << "of " << checked;
        EXPECT_GT(checked, 1000);
        EXPECT_GT(hits, checked / 20);
    }
}

TEST(ColScale, RayPicksThroughASharedEdgeAlwaysHit) {
    uint32_t seed = 300;
    for (const Scale& s : kFaceScales) {
        SCOPED_TRACE(testing::Message() << "size " << s.size << " offset " << s.offset);
        Random r(seed++);
        ColVec3 zero{0, 0, 0};
        ColQuery* q = ColQueryNew(&zero, &zero, &zero);
        int checked = 0, missed = 0;
        for (int i = 0; i < 1500; ++i) {
            // Two faces sharing the edge (p, q), folded by a random angle, made at the origin
            // and placed by a rotation and the offset.
            const ColVec3 p = ColScale(r.point(-1, 1), s.size), e = ColScale(r.unit(), s.size);
            const ColVec3 qv = ColAdd(p, e);
            const ColVec3 up = r.unit();
            const ColVec3 side = ColNormalise(ColCross(up, e));
            const ColVec3 mid = ColAdd(p, ColScale(e, 0.5f));
            const ColVec3 a = ColAdd(mid, ColAdd(ColScale(side, s.size * r.uniform(0.3f, 1)),
                                                 ColScale(up, s.size * r.uniform(-0.7f, 0.7f))));
            const ColVec3 b = ColAdd(mid, ColAdd(ColScale(side, -s.size * r.uniform(0.3f, 1)),
                                                 ColScale(up, s.size * r.uniform(-0.7f, 0.7f))));
            ColMesh* mesh = MeshOf({p, qv, a, qv, p, b});
            ColTransform place{RandomRotation(r), ColScale(r.unit(), s.offset)};

            const ColVec3 wp = ColTransformPoint(place, p), wq = ColTransformPoint(place, qv);
            const ColVec3 wa = ColTransformPoint(place, a), wb = ColTransformPoint(place, b);
            const D3 nA = Unit(Cross(ToD(wq) - ToD(wp), ToD(wa) - ToD(wp)));
            const D3 nB = Unit(Cross(ToD(wp) - ToD(wq), ToD(wb) - ToD(wq)));
            // A ray at a point of the edge, from where both faces face it.
            const ColVec3 aim =
                ColTransformPoint(place, ColAdd(p, ColScale(e, r.uniform(0.05f, 0.95f))));
            ColVec3 dir = r.unit();
            const D3 dd = ToD(dir);
            const float away = s.size * (r.chance(0.2f) ? 1e4f : r.uniform(1, 100));
            if (Dot(dd, nA) > -0.1 || Dot(dd, nB) > -0.1) {
                ColMeshFree(mesh);
                continue;
            }
            ColLine ray{ColSub(aim, ColScale(dir, away)), ColScale(dir, 2 * away)};
            ++checked;
            ColHit* hit = ColHitNew();
            if (!ColQueryPick(q, &ray, 0, hit, &place, mesh, kColMethodMesh) && missed++ == 0)
                ADD_FAILURE() << "case " << i << " missed";
            ColHitFree(hit);
            ColMeshFree(mesh);
        }
        EXPECT_EQ(missed, 0) << "of " << checked;
        EXPECT_GT(checked, 100);
        ColQueryFree(q);
    }
}

// ---- many frames against closed boxes ----

struct Target {
    ColMesh* mesh;
    ColTransform transform;
    int32_t method;
};

// One frame of the engine's collision pass for one sphere: detection passes over the targets,
// a slide (response 2) at the nearest contact, until the response stops; the sphere ends at
// the final position, or at its destination when it touched nothing.
ColVec3 Frame(ColVec3 from, ColVec3 to, float radius, std::vector<Target>& targets,
              const ColBox& shape) {
    ColVec3 radii{radius, radius, radius};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    for (int pass = 0; pass < 20; ++pass) {
        ColHit* hit = ColHitNew();
        bool any = false;
        for (Target& t : targets) {
            ColQuerySetShape(q, 1, shape.min.x, shape.min.y, shape.min.z, shape.max.x, shape.max.y,
                             shape.max.z);
            any |= ColQueryDetect(q, hit, &t.transform, t.mesh, t.method);
        }
        const bool again = any && ColQueryRespond(q, hit, 2);
        ColHitFree(hit);
        if (!again) break;
    }
    const ColVec3 end = ColQueryFinish(q) ? ColVec3{ColFinalX(), ColFinalY(), ColFinalZ()} : to;
    ColQueryFree(q);
    return end;
}

// The twelve triangles of a box, facing out of it or into it.
std::vector<ColVec3> BoxFaces(const ColBox& box, bool inward) {
    static constexpr int faces[6][4] = {{2, 3, 1, 0}, {3, 7, 5, 1}, {7, 6, 4, 5},
                                        {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};
    std::vector<ColVec3> out;
    for (const auto& f : faces) {
        ColVec3 c[4];
        for (int k = 0; k < 4; ++k) c[k] = ColBoxCorner(box, f[k]);
        if (inward)
            out.insert(out.end(), {c[0], c[2], c[1], c[0], c[3], c[2]});
        else
            out.insert(out.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
    }
    return out;
}

// Where a world point lies in a box's frame (rotation rows, position), in double precision.
D3 InFrame(const ColTransform& t, const ColVec3& p) {
    const D3 rel = ToD(p) - ToD(t.position);
    return {Dot(rel, ToD(t.matrix.i)), Dot(rel, ToD(t.matrix.j)), Dot(rel, ToD(t.matrix.k))};
}

// Pushes in the box's own axis directions and along a diagonal.
const ColVec3 kPushes[] = {
    {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0.577f, 0.577f, 0.577f}};
const float kOffsets[] = {0, 1e3f, 3e4f, 1e5f};

TEST(ColScale, SpheresPushedForManyFramesStayInsideAClosedBox) {
    const ColBox box{{-2, -1.5f, -3}, {2, 1.5f, 3}};
    ColMesh* room = MeshOf(BoxFaces(box, true));
    Random r(400);
    const float radius = 0.5f;
    for (float offset : kOffsets) {
        ColTransform place{RandomRotation(r), ColScale(r.unit(), offset)};
        std::vector<Target> targets{{room, place, kColMethodMesh}};
        const double tol = 0.002 + 8 * FLT_EPSILON * offset;
        for (const ColVec3& push : kPushes) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " push " << push.x << ", "
                                            << push.y << ", " << push.z);
            const ColVec3 step = ColScale(ColTransformDirection(place, push), 0.37f);
            ColVec3 at = place.position;
            double worst = 0;
            for (int frame = 0; frame < 300; ++frame) {
                // A little sideways wobble, so that the sphere also slides along the walls.
                const ColVec3 wobble = ColScale(r.unit(), 0.05f);
                at = Frame(at, ColAdd(at, ColAdd(step, wobble)), radius, targets, box);
                const D3 local = InFrame(place, at);
                worst = std::fmax(worst, std::fabs(local.x) - (box.max.x - radius));
                worst = std::fmax(worst, std::fabs(local.y) - (box.max.y - radius));
                worst = std::fmax(worst, std::fabs(local.z) - (box.max.z - radius));
            }
            EXPECT_LE(worst, tol);
        }
    }
    ColMeshFree(room);
}

TEST(ColScale, SpheresPushedForManyFramesStayOutsideClosedBoxes) {
    const ColBox box{{-2, -1.5f, -3}, {2, 1.5f, 3}};
    ColMesh* block = MeshOf(BoxFaces(box, false));
    Random r(500);
    const float radius = 0.5f;
    for (int method : {kColMethodMesh, kColMethodBox}) {
        for (float offset : kOffsets) {
            ColTransform place{RandomRotation(r), ColScale(r.unit(), offset)};
            std::vector<Target> targets{{block, place, method}};
            const double tol = 0.002 + 8 * FLT_EPSILON * offset;
            for (const ColVec3& push : kPushes) {
                SCOPED_TRACE(testing::Message()
                             << "method " << method << " offset " << offset << " push " << push.x
                             << ", " << push.y << ", " << push.z);
                // From 5 units out against the push, pushed in for many frames.
                const ColVec3 step = ColScale(ColTransformDirection(place, push), 0.37f);
                ColVec3 at =
                    ColSub(place.position, ColScale(ColTransformDirection(place, push), 8));
                double deepest = 0;
                for (int frame = 0; frame < 300; ++frame) {
                    const ColVec3 wobble = ColScale(r.unit(), 0.05f);
                    at = Frame(at, ColAdd(at, ColAdd(step, wobble)), radius, targets, box);
                    // How far the sphere reaches into the box: its radius minus its distance.
                    const D3 local = InFrame(place, at);
                    const D3 outside{std::fmax(0.0, std::fabs(local.x) - box.max.x),
                                     std::fmax(0.0, std::fabs(local.y) - box.max.y),
                                     std::fmax(0.0, std::fabs(local.z) - box.max.z)};
                    deepest = std::fmax(deepest, radius - Length(outside));
                }
                EXPECT_LE(deepest, tol);
            }
        }
    }
    ColMeshFree(block);
}

}  // namespace
