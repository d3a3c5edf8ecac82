#include "anim/vector.h"

#include "anim/vertex.h"
#include "runtime/maths.h"

void CalVector::assign(const CalVertex& vertex) {
    *this = vertex.position;
}

void CalQuaternion::blend(float d, const CalQuaternion& q) {
    float dot = x * q.x + y * q.y + z * q.z + w * q.w;
    bool flip = false;
    if (!(dot >= 0.0f)) {
        dot = -dot;
        flip = true;
    }

    float a, b;
    if (1.0f - dot >= 0.000001f) {
        // The angle is kept in degrees, rounded to float as the stored values are.
        const float theta = static_cast<float>(rt::acosDeg(dot));
        const float s = static_cast<float>(1.0 / rt::sinDeg(theta));
        a = static_cast<float>(rt::sinDeg((1.0f - d) * theta) * s);
        b = static_cast<float>(rt::sinDeg(d * theta) * s);
    } else {
        // Nearly the same rotation: a straight line is as good and avoids dividing by ~0.
        a = 1.0f - d;
        b = d;
    }
    if (flip) b = -b;

    x = a * x + b * q.x;
    y = a * y + b * q.y;
    z = a * z + b * q.z;
    w = a * w + b * q.w;
}

CalVector positionDifference(const CalVertex& a, const CalVertex& b) {
    return vectorDifference(a.position, b.position);
}

CalQuaternion shortestArcRotation(const CalVector& from, const CalVector& to) {
    CalVector c = vectorCross(from, to);
    const float dot = vectorDot(from, to);
    const float s = static_cast<float>(std::sqrt(static_cast<double>(2.0f * (dot + 1.0f))));
    c.divScalarLocal(s);
    return CalQuaternion{c.x, c.y, c.z, -s / 2.0f};
}
