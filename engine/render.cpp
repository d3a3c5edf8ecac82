// The render pass: every visible camera draws the world's visible meshes in drawing order
// (explicit order, opaque before transparent, transparent far to near), with sprites turned
// towards it; optionally several jittered passes averaged in the accumulation buffer.

#include <GL/glew.h>

#include <cmath>
#include <iterator>
#include <memory>

#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/sprite.h"

namespace {

// Nodes of the render lists of earlier frames, reused so that a steady frame allocates nothing.
TList<TMesh>& spareNodes() {
    static TList<TMesh> spare;
    return spare;
}

// Inserts mesh before pos, taking a spare node when there is one.
void insertBefore(TList<TMesh>& list, TList<TMesh>::iterator pos,
                  const std::shared_ptr<TMesh>& mesh, TList<TMesh>* spare) {
    if (spare && !spare->empty()) {
        auto node = spare->begin();
        *node = mesh;
        list.splice(pos, *spare, node);
    } else {
        list.insert(pos, mesh);
    }
}

void listAdd(const std::shared_ptr<TMesh>& mesh, TList<TMesh>& list, TList<TMesh>* spare) {
    const int32_t order = mesh->order;
    if (order > 0) {
        // Ahead of the first mesh of equal or lower order.
        auto it = list.begin();
        while (it != list.end() && (*it)->order > order) ++it;
        insertBefore(list, it, mesh, spare);
    } else if (order < 0) {
        // Behind the last mesh of equal or higher order.
        auto it = list.end();
        while (it != list.begin() && (*std::prev(it))->order < order) --it;
        insertBefore(list, it, mesh, spare);
    } else if (mesh->alpha_order <= 0) {
        // Opaque: ahead of every other order-0 mesh, behind the positive orders.
        auto it = list.begin();
        while (it != list.end() && (*it)->order > 0) ++it;
        insertBefore(list, it, mesh, spare);
    } else {
        // Transparent: from the back, past the negative orders and the nearer transparent
        // meshes; behind an opaque mesh, a positive order or one at least as far away.
        auto it = list.end();
        while (it != list.begin()) {
            const TMesh& prev = **std::prev(it);
            if (prev.order > 0) break;
            if (prev.order == 0 &&
                (prev.alpha_order >= mesh->alpha_order || prev.alpha_order == 0.0f))
                break;
            --it;
        }
        insertBefore(list, it, mesh, spare);
    }
}

void renderCameras() {
    for (const auto& cam : TCamera::world_cameras)
        if (cam->Hidden() != 1) TGlobal::RenderCamera(cam.get());
}

// Runs an accumulation-buffer operation over the whole window: each camera leaves the scissor
// box on its own viewport, which would confine the clear, the sums and the result to the last
// camera's rectangle.
template <class Op>
void wholeWindow(Op op) {
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor) glDisable(GL_SCISSOR_TEST);
    op();
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace

int32_t TGlobal::RenderWorldAA() {
    wholeWindow([] { glClear(GL_ACCUM_BUFFER_BIT); });
    const float weight = aa_samples > 0 ? 1.0f / static_cast<float>(aa_samples) : 0.0f;
    for (aa_pass = 0; aa_pass < aa_samples; ++aa_pass) {
        renderCameras();
        wholeWindow([weight] { glAccum(GL_ACCUM, weight); });
    }
    aa_pass = 0;
    wholeWindow([] { glAccum(GL_RETURN, 1.0f); });
    glFlush();
    return 0;
}

int32_t TGlobal::RenderWorld() {
    if (aa_enabled != 0) return RenderWorldAA();
    renderCameras();
    return 0;
}

int32_t TGlobal::RenderCamera(TCamera* cam) {
    cam->Update();

    // The rotation of GL light ids starts over with every camera, so the n-th light of
    // world_lights drives the n-th id even when lights were added since the last pass.
    TLight::light_slot = 0;
    for (const auto& light : TLight::world_lights) light->Update();

    TList<TMesh>& spare = spareNodes();
    TList<TMesh> render_list;
    for (const auto& ent : TEntity::world_entities) {
        auto* raw = dynamic_cast<TMesh*>(ent.get());
        if (!raw) continue;
        if (raw->Hidden() == 1) continue;
        if (raw->brush && raw->brush->alpha == 0.0f) continue;

        raw->GetBounds();

        const bool no_cull = raw->brush && (raw->brush->fx & 16) != 0;
        // Visible when the result, truncated toward zero, is not 0: that is, its size is 1 or
        // more. Compared as a float, so a NaN (a camera without a viewport size) or a huge value
        // is never converted to an integer it does not fit.
        if (!no_cull && !(std::fabs(cam->EntityInFrustum(raw)) >= 1.0f)) continue;

        if (raw->auto_fade == 1) AutoFade(cam, raw);

        raw->alpha_order = raw->Alpha() != 0 ? cam->EntityDistanceSquared(raw) : 0.0f;

        listAdd(std::static_pointer_cast<TMesh>(ent), render_list, &spare);
    }

    UpdateSprites(cam, render_list);

    for (const auto& mesh : render_list) mesh->Update();

    // The nodes go back to the pool without holding on to their meshes.
    for (auto& mesh : render_list) mesh.reset();
    spare.splice(spare.end(), render_list);
    return 0;
}

int32_t TGlobal::AutoFade(TCamera* cam, TMesh* ent) {
    const float d = cam->EntityDistance(ent);
    if (d > ent->fade_near && d < ent->fade_far)
        ent->fade_alpha = (d - ent->fade_near) / (ent->fade_far - ent->fade_near);
    else if (d < ent->fade_near)
        ent->fade_alpha = 0.0f;
    else
        ent->fade_alpha = 1.0f;
    return 0;
}

int32_t TGlobal::RenderListAdd(const std::shared_ptr<TMesh>& mesh, TList<TMesh>& list) {
    listAdd(mesh, list, nullptr);
    return 0;
}

int32_t TGlobal::UpdateSprites(TCamera* cam, TList<TMesh>& list) {
    for (const auto& mesh : list) {
        auto* sprite = dynamic_cast<TSprite*>(mesh.get());
        if (!sprite) continue;
        if (sprite->view_mode != 2) {
            // Facing the camera: the camera's rotation and scale at the sprite's own position.
            const float x = sprite->mat.grid[3][0];
            const float y = sprite->mat.grid[3][1];
            const float z = sprite->mat.grid[3][2];
            sprite->mat.Overwrite(cam->mat);
            sprite->mat.grid[3][0] = x;
            sprite->mat.grid[3][1] = y;
            sprite->mat.grid[3][2] = z;
            sprite->mat_sp = sprite->mat;
            if (sprite->angle != 0.0f) sprite->mat_sp.RotateRoll(sprite->angle);
            if (sprite->scale_x != 1.0f || sprite->scale_y != 1.0f)
                sprite->mat_sp.Scale(sprite->scale_x, sprite->scale_y, 1.0f);
            if (sprite->handle_x != 0.0f || sprite->handle_y != 0.0f)
                sprite->mat_sp.Translate(-sprite->handle_x, -sprite->handle_y, 0.0f);
        } else {
            sprite->mat_sp = sprite->mat;
            if (sprite->scale_x != 1.0f || sprite->scale_y != 1.0f)
                sprite->mat_sp.Scale(sprite->scale_x, sprite->scale_y, 1.0f);
        }
    }
    return 0;
}
