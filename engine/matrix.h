#pragma once
// The engine's own maths: the 4 x 4 float matrix that holds every entity's world matrix and goes
// to OpenGL as it is, a small 3D vector, quaternion conversions and slerp, and box tests.
//
// Angles are in degrees. Matrices are stored in OpenGL order: grid[i][j] is column i of the
// matrix in OpenGL's column-vector convention, so grid[3][0..2] is the translation and
// grid[0..2][0..2] the rotation and scale. Every operation multiplies on the right
// (this := this x M), so a sequence of calls applies the last one first to a point.

// A 4 x 4 float matrix in OpenGL storage order. A new matrix is all zeros; LoadIdentity makes it
// the identity. The operations assume an affine matrix and touch only what an affine product
// changes.
struct TMatrix {
    float grid[4][4] = {};

    const float* data() const { return &grid[0][0]; }

    int LoadIdentity();
    // A new matrix with the same sixteen elements.
    TMatrix Copy() const { return *this; }
    int Overwrite(const TMatrix& m);
    // Inverse of a rigid transform (rotation and translation); a scaled matrix is not inverted
    // exactly.
    TMatrix Inverse() const;
    // this := this x m; column 3 of every row (grid[i][3]) is left as it was.
    int Multiply(const TMatrix& m);
    int Translate(float x, float y, float z);
    int Scale(float x, float y, float z);
    // Ry(yaw) x Rx(pitch) x Rz(roll), applied in that order on the right.
    int Rotate(float pitch, float yaw, float roll);
    int RotatePitch(float a);
    int RotateYaw(float a);
    int RotateRoll(float a);
};

// A small 3D vector; the arithmetic returns new vectors.
struct TVector {
    static constexpr float EPSILON = 0.0001f;

    float x = 0, y = 0, z = 0;

    static TVector Create(float x, float y, float z) { return TVector{x, y, z}; }
    TVector Copy() const { return *this; }
    TVector Add(const TVector& v) const;
    TVector Subtract(const TVector& v) const;
    TVector Multiply(float f) const;
    TVector Divide(float f) const;
    float Dot(const TVector& v) const;
    TVector Cross(const TVector& v) const;
    // Scales to length 1 in place; a zero vector becomes NaN (no check).
    int Normalize();
    float Length() const;
    float SquaredLength() const;
    float SetLength(float len);
    // 1, -1 or 0, comparing x, then y, then z with a tolerance of EPSILON.
    int Compare(const TVector& other) const;
    // Yaw of a direction in the engine's public frame: 0 along +z, -90 along +x.
    static float VectorYaw(float x, float y, float z);
    // Pitch of a direction: 0 horizontal, -90 straight up, 90 straight down.
    static float VectorPitch(float x, float y, float z);
};

// Quaternion conversions on loose components (the fields are not used by them).
struct TQuaternion {
    float w = 0, x = 0, y = 0, z = 0;

    // Writes the rotation of (w, x, y, z) into rows 0 to 2 of mat and sets grid[3][3] to 1; the
    // rest of mat keeps its values. Elements strictly within 0.0001 of 0 become 0. The
    // quaternion is not normalised.
    static int QuatToMat(float w, float x, float y, float z, TMatrix& mat);
    static int QuatToEuler(float w, float x, float y, float z, float& pitch, float& yaw,
                           float& roll);
    // Spherical interpolation from the first quaternion (t = 0) to the second (t = 1), along
    // the shorter arc. Returns 1 when the two were equal and the first was copied, else 0.
    static int Slerp(float x1, float y1, float z1, float w1, float x2, float y2, float z2, float w2,
                     float& x, float& y, float& z, float& w, float t);
};

// Axis-aligned box helpers.
int BoxFromCorners(float x1, float y1, float z1, float x2, float y2, float z2, float& min_x,
                   float& min_y, float& min_z, float& max_x, float& max_y, float& max_z);
// The box of three points; coordinates are expected within +-1,000,000.
int TriangleBox(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                float z2, float& min_x, float& min_y, float& min_z, float& max_x, float& max_y,
                float& max_z);
// 1 when the boxes overlap or touch, else 0.
int BoxesOverlap(float a_min_x, float a_min_y, float a_min_z, float a_max_x, float a_max_y,
                 float a_max_z, float b_min_x, float b_min_y, float b_min_z, float b_max_x,
                 float b_max_y, float b_max_z);
// 1 when the sphere touches or overlaps the box, else 0.
int SphereBoxOverlap(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z,
                     float cx, float cy, float cz, float r);
