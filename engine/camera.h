#pragma once
// TCamera: an entity that renders the world into a rectangle of the window.
//
// It owns the viewport, clear settings, near and far range, zoom (the horizontal field of view
// is 2 x atan(1 / zoom)), projection mode and linear fog, and keeps the matrices, viewport and
// frustum planes of its last Update: projection and culling through a camera use the view of the
// frame it last rendered.

#include <cstdint>
#include <memory>

#include "engine/entity.h"

class TCamera : public TEntity {
public:
    int32_t vx = 0, vy = 0;  // viewport origin in GL window coordinates (y from the bottom)
    int32_t vwidth = 0, vheight = 0;
    float cls_r = 0, cls_g = 0, cls_b = 0;  // clear colour, 0 to 1
    int32_t cls_color = 1;                  // 1: clear the colour buffer
    int32_t cls_zbuffer = 1;                // 1: clear the depth buffer
    float range_near = 1.0f, range_far = 1000.0f;
    float zoom = 1.0f;
    int32_t proj_mode = 1;  // 0 none, 1 perspective, 2 orthographic
    int32_t fog_mode = 0;   // > 0 linear fog
    float fog_r = 0, fog_g = 0, fog_b = 0;
    float fog_range_near = 1.0f, fog_range_far = 1000.0f;
    double mod_mat[16] = {};   // modelview matrix of the last Update
    double proj_mat[16] = {};  // projection matrix of the last Update
    int32_t viewport[4] = {};  // GL viewport of the last Update
    // Planes (a, b, c, d) of the last Update in GL coordinates: right, left, bottom, top, far,
    // near.
    float frustum[6][4] = {};

    // Every camera, in render order.
    static TList<TCamera> world_cameras;
    // Result of the last CameraProject.
    static float projected_x, projected_y, projected_z;

    std::shared_ptr<TEntity> CopyEntity(TEntity* parent_ent) override;
    // Sets up GL for rendering through this camera (viewport, clear, fog, projection, view).
    int32_t Update() override;
    int32_t FreeEntity() override;

    static std::shared_ptr<TCamera> CreateCamera(TEntity* parent_ent = nullptr);
    // (x, y) is the top-left corner in window pixels, y counted downwards.
    virtual int32_t CameraViewport(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual int32_t CameraClsColor(float r, float g, float b);
    virtual int32_t CameraClsMode(int32_t cls_col, int32_t cls_z);
    virtual int32_t CameraRange(float near_dist, float far_dist);
    virtual int32_t CameraZoom(float zoom_val);
    virtual int32_t CameraProjMode(int32_t mode);
    virtual std::shared_ptr<TEntity> CameraPick(float x, float y);
    virtual int32_t CameraFogMode(int32_t mode);
    virtual int32_t CameraFogColor(float r, float g, float b);
    virtual int32_t CameraFogRange(float near_dist, float far_dist);
    // Projects a world point with the matrices of the last Update; x and y relative to the
    // viewport's top-left corner (y downwards), z the depth 0 to 1.
    virtual int32_t CameraProject(float x, float y, float z);
    static float ProjectedX() { return projected_x; }
    static float ProjectedY() { return projected_y; }
    static float ProjectedZ() { return projected_z; }
    virtual float EntityInView(TEntity* ent);
    // Recomputes the frustum planes from the current GL matrices.
    virtual int32_t ExtractFrustum();
    // Recomputes the frustum planes from given modelview and projection matrices.
    int32_t ExtractFrustumFrom(const float modelview[16], const float projection[16]);
    // 0 when the entity's bounding sphere is outside the frustum of the last Update, else its
    // distance past the near plane plus its radius.
    virtual float EntityInFrustum(TEntity* ent);
    virtual int32_t accPerspective(float fovy, float aspect, float z_near, float z_far, float pixdx,
                                   float pixdy, float eyedx, float eyedy, float focus);
    virtual int32_t accFrustum(float left, float right, float bottom, float top, float z_near,
                               float z_far, float pixdx, float pixdy, float eyedx, float eyedy,
                               float focus);

    // Field of view in y for the current viewport and zoom, in degrees.
    float FovY() const;
};
