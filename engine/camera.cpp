/*
 * Turns a camera entity's settings into OpenGL state each time Update runs, and answers culling
 * and projection questions from what that Update left behind. The Camera setters only store
 * values. Update applies the viewport, clear and fog, then builds the projection through
 * accPerspective and accFrustum and loads the inverse of the camera's world matrix as the view. It
 * then copies the modelview, projection and viewport back out of GL and derives the six frustum
 * planes. EntityInFrustum, EntityInView and CameraProject read only those stored copies, so they
 * follow the camera's last Update rather than its current settings.
 */
#include "engine/camera.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "runtime/maths.h"

TList<TCamera> TCamera::world_cameras;
// These are shared by all cameras: each CameraProject overwrites them, so read them before
// projecting through another camera.
float TCamera::projected_x = 0;
float TCamera::projected_y = 0;
float TCamera::projected_z = 0;

std::shared_ptr<TCamera> TCamera::CreateCamera(TEntity* parent_ent) {
    auto cam = std::make_shared<TCamera>();
    // The viewport is taken from the window size at the moment of creation.
    cam->CameraViewport(0, 0, TGlobal::graphics_width, TGlobal::graphics_height);
    cam->class_name = "Camera";
    cam->AddParent(parent_ent);
    cam->EntityListAdd(world_entities);
    ListInsertByOrder(world_cameras, cam);
    cam->ComputeMat();
    return cam;
}

// The settings are copied, but mod_mat, proj_mat, viewport and frustum are not; they stay zero
// until the copy's own Update.
std::shared_ptr<TEntity> TCamera::CopyEntity(TEntity* parent_ent) {
    auto copy = std::make_shared<TCamera>();
    CopyBaseInto(copy, parent_ent);
    ListInsertByOrder(world_cameras, copy);
    copy->vx = vx, copy->vy = vy, copy->vwidth = vwidth, copy->vheight = vheight;
    copy->cls_r = cls_r, copy->cls_g = cls_g, copy->cls_b = cls_b;
    copy->cls_color = cls_color, copy->cls_zbuffer = cls_zbuffer;
    copy->range_near = range_near, copy->range_far = range_far;
    copy->zoom = zoom;
    copy->proj_mode = proj_mode;
    copy->fog_mode = fog_mode;
    copy->fog_r = fog_r, copy->fog_g = fog_g, copy->fog_b = fog_b;
    copy->fog_range_near = fog_range_near, copy->fog_range_far = fog_range_far;
    return copy;
}

int32_t TCamera::FreeEntity() {
    // This strong reference keeps the camera alive until ListRemove below has run, even if the
    // base FreeEntity drops the other owners.
    const std::shared_ptr<TEntity> self = weak_from_this().lock();
    TEntity::FreeEntity();
    ListRemove(world_cameras, this);
    return 0;
}

int32_t TCamera::CameraViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    vx = x;
    // GL counts y from the window's bottom. With a 600-pixel-high window, y 0 and h 200 give vy
    // 400, so the rectangle's bottom edge sits 400 pixels up.
    vy = TGlobal::graphics_height - h - y;
    vwidth = w;
    vheight = h;
    return 0;
}

int32_t TCamera::CameraClsColor(float r, float g, float b) {
    // Takes 0 to 255 and stores 0 to 1 for glClearColor: 255 gives 1.0 and 51 gives 0.2.
    cls_r = r / 255.0f;
    cls_g = g / 255.0f;
    cls_b = b / 255.0f;
    return 0;
}

int32_t TCamera::CameraClsMode(int32_t cls_col, int32_t cls_z) {
    cls_color = cls_col;
    cls_zbuffer = cls_z;
    return 0;
}

int32_t TCamera::CameraRange(float near_dist, float far_dist) {
    range_near = near_dist;
    range_far = far_dist;
    return 0;
}

int32_t TCamera::CameraZoom(float zoom_val) {
    zoom = zoom_val;
    return 0;
}

int32_t TCamera::CameraProjMode(int32_t mode) {
    proj_mode = mode;
    return 0;
}

std::shared_ptr<TEntity> TCamera::CameraPick(float x, float y) {
    return TPick::CameraPick(this, x, y);
}

int32_t TCamera::CameraFogMode(int32_t mode) {
    fog_mode = mode;
    return 0;
}

int32_t TCamera::CameraFogColor(float r, float g, float b) {
    // Same scaling as the clear colour, for glFogfv.
    fog_r = r / 255.0f;
    fog_g = g / 255.0f;
    fog_b = b / 255.0f;
    return 0;
}

int32_t TCamera::CameraFogRange(float near_dist, float far_dist) {
    fog_range_near = near_dist;
    fog_range_far = far_dist;
    return 0;
}

float TCamera::FovY() const {
    // With an 800x600 viewport and zoom 1, aspect is 1.333 and the result is 2 × atan(0.75) ≈ 73.7
    // degrees. Horizontally that is 90 degrees, since 0.75 × 1.333 = 1.
    const double aspect = static_cast<double>(vwidth) / static_cast<double>(vheight);
    return static_cast<float>(2.0 * rt::atanDeg(1.0 / (aspect * zoom)));
}

int32_t TCamera::Update() {
    // The scissor rectangle matches the viewport, so that when the scissor test is on, the clears
    // below touch only this camera's rectangle.
    glViewport(vx, vy, vwidth, vheight);
    glScissor(vx, vy, vwidth, vheight);
    glClearColor(cls_r, cls_g, cls_b, 1.0f);
    // The depth mask is forced on before any depth clear because glClear leaves the depth buffer
    // untouched while depth writes are masked off. A colour-only clear leaves the mask as it was.
    if (cls_color == 1 && cls_zbuffer == 1) {
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (cls_color == 1) {
        glClear(GL_COLOR_BUFFER_BIT);
    } else if (cls_zbuffer == 1) {
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    if (fog_mode > 0) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, fog_range_near);
        glFogf(GL_FOG_END, fog_range_far);
        // Fixed-function fog blends by the fog factor; the colour's alpha is given as opaque.
        const GLfloat rgba[4] = {fog_r, fog_g, fog_b, 1.0f};
        glFogfv(GL_FOG_COLOR, rgba);
    } else {
        glDisable(GL_FOG);
    }

    const float aspect = static_cast<float>(vwidth) / static_cast<float>(vheight);
    float jx = 0, jy = 0;
    // The jitter table is indexed 0 to 15. Outside an anti-aliasing pass, or for any other pass
    // number, the projection is not shifted.
    if (TGlobal::aa_enabled && TGlobal::aa_pass >= 0 && TGlobal::aa_pass < 16) {
        jx = TGlobal::aa_jitter[TGlobal::aa_pass][0];
        jy = TGlobal::aa_jitter[TGlobal::aa_pass][1];
    }
    // Eye offset 0 and focus 1 make the eye terms in accFrustum vanish, leaving only the sub-pixel
    // jitter.
    accPerspective(FovY(), aspect, range_near, range_far, jx, jy, 0, 0, 1);

    // Replaces the modelview that accFrustum left (identity, translated by zero here) with the
    // inverse of the camera's world matrix, so world points end up relative to the camera.
    const TMatrix view = mat.Inverse();
    glLoadMatrixf(view.data());

    // Read back as doubles for gluProject in CameraProject; the GLint viewport is copied into the
    // int32_t array element by element.
    glGetDoublev(GL_MODELVIEW_MATRIX, mod_mat);
    glGetDoublev(GL_PROJECTION_MATRIX, proj_mat);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    for (int i = 0; i < 4; ++i) viewport[i] = vp[i];

    // This must follow both matrix loads, because ExtractFrustum reads whatever projection and
    // modelview GL holds now.
    ExtractFrustum();
    return 0;
}

int32_t TCamera::accPerspective(float fovy, float aspect, float z_near, float z_far, float pixdx,
                                float pixdy, float eyedx, float eyedy, float focus) {
    const double half = fovy / 2.0;
    // near / (cos / sin) is near × tan(fovy/2), half the height of the near plane. Near 1 and fovy
    // 90 give top 1, and aspect 1.333 then gives right 1.333.
    const float top = static_cast<float>(z_near / (rt::cosDeg(half) / rt::sinDeg(half)));
    const float bottom = -top;
    const float right = top * aspect;
    const float left = -right;
    return accFrustum(left, right, bottom, top, z_near, z_far, pixdx, pixdy, eyedx, eyedy, focus);
}

int32_t TCamera::accFrustum(float left, float right, float bottom, float top, float z_near,
                            float z_far, float pixdx, float pixdy, float eyedx, float eyedy,
                            float focus) {
    // (right − left) / vwidth is one pixel's width at the near plane. With right − left 2.667 over
    // 800 pixels, a jitter of 0.5 moves the frustum by about −0.00167. The eye term shifts it
    // further by eyedx × near / focus.
    const float dx =
        -(pixdx * (right - left) / static_cast<float>(vwidth) + eyedx * z_near / focus);
    const float dy =
        -(pixdy * (top - bottom) / static_cast<float>(vheight) + eyedy * z_near / focus);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // proj_mode 0, or any value other than 1 and 2, leaves the projection as identity.
    if (proj_mode == 1)
        glFrustum(left + dx, right + dx, bottom + dy, top + dy, z_near, z_far);
    else if (proj_mode == 2)
        glOrtho(left + dx, right + dx, bottom + dy, top + dy, z_near, z_far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-eyedx, -eyedy, 0.0f);
    return 0;
}

int32_t TCamera::ExtractFrustum() {
    float proj[16], modl[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, modl);
    return ExtractFrustumFrom(modl, proj);
}

int32_t TCamera::ExtractFrustumFrom(const float modelview[16], const float projection[16]) {
    float clip[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            // In GL's column-major storage this sum is projection × modelview, so clip takes
            // points in GL world coordinates straight to clip space.
            for (int k = 0; k < 4; ++k) s += modelview[i * 4 + k] * projection[k * 4 + j];
            clip[i * 4 + j] = s;
        }
    // In column-major storage, col(c, r) is row c, column r of projection × modelview, so each
    // plane is the fourth row plus or minus row c.
    auto col = [&](int c, int row) { return clip[row * 4 + c]; };
    // Plane p = column 3 + sign x column c.
    const struct {
        int c;
        float sign;
    } planes[6] = {{0, -1}, {0, 1}, {1, 1}, {1, -1}, {2, -1}, {2, 1}};
    for (int p = 0; p < 6; ++p) {
        for (int r = 0; r < 4; ++r)
            frustum[p][r] = col(3, r) + planes[p].sign * col(planes[p].c, r);
        // Dividing by the length of (a, b, c) turns a·x + b·y + c·z + d into a true distance,
        // which EntityInFrustum compares with a radius.
        const float len = std::sqrt(frustum[p][0] * frustum[p][0] + frustum[p][1] * frustum[p][1] +
                                    frustum[p][2] * frustum[p][2]);
        // A zero plane (no view yet) stays zero rather than becoming NaN.
        if (len > 0)
            for (float& v : frustum[p]) v /= len;
    }
    return 0;
}

float TCamera::EntityInView(TEntity* ent) {
    if (auto* mesh = dynamic_cast<TMesh*>(ent)) mesh->GetBounds();
    return EntityInFrustum(ent);
}

float TCamera::EntityInFrustum(TEntity* ent) {
    // A non-mesh is tested as a sphere of |cull_radius| around its world position.
    float x = ent->EntityX(1), y = ent->EntityY(1), z = ent->EntityZ(1);
    float radius = std::fabs(ent->cull_radius);
    if (auto* mesh = dynamic_cast<TMesh*>(ent)) {
        // The centre of the mesh's box in world space; the radius grown by the largest scale.
        TFormPoint(mesh->min_x + (mesh->max_x - mesh->min_x) / 2.0f,
                   mesh->min_y + (mesh->max_y - mesh->min_y) / 2.0f,
                   mesh->min_z + (mesh->max_z - mesh->min_z) / 2.0f, ent, nullptr);
        x = tformed_x;
        y = tformed_y;
        z = tformed_z;
        // The largest scale by size, as BoundingSphereNew takes it: a mirrored axis (negative
        // scale) is as large as an unmirrored one.
        const float rx_ = std::fabs(radius * ent->EntityScaleX(1)),
                    ry_ = std::fabs(radius * ent->EntityScaleY(1)),
                    rz_ = std::fabs(radius * ent->EntityScaleZ(1));
        // For example, cull_radius 2 with scales (1, −3, 0.5) gives 2, 6 and 1, so the radius
        // becomes 6.
        float largest = rx_;
        if (ry_ > largest) largest = ry_;
        if (rz_ > largest) largest = rz_;
        radius = largest;
    }
    float d = 0;
    for (int p = 0; p < 6; ++p) {
        // World z is negated to match the GL coordinates the planes are in. The sphere is rejected
        // only when its centre lies at least its radius behind some plane, so with radius 5 a d of
        // −3 still counts as in view.
        d = frustum[p][0] * x + frustum[p][1] * y + frustum[p][2] * (-z) + frustum[p][3];
        if (d <= -radius) return 0;
    }
    // d comes from the last plane, the near one: d 3 with radius 5 returns 8. With all-zero planes
    // d is 0, so a radius-0 entity returns 0 and a radius-r entity returns r.
    return d + radius;
}

int32_t TCamera::CameraProject(float x, float y, float z) {
    GLdouble wx = 0, wy = 0, wz = 0;
    GLint vp[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    // z is negated into GL coordinates, as in EntityInFrustum.
    gluProject(x, y, -z, mod_mat, proj_mat, vp, &wx, &wy, &wz);
    projected_x = static_cast<float>(wx - vx);
    // gluProject measures y up from the window's bottom. With vy 400 and vheight 200, wy 450 gives
    // 150 pixels down from the viewport's top.
    projected_y = static_cast<float>((vy + vheight) - wy);
    projected_z = static_cast<float>(wz);
    return 0;
}
