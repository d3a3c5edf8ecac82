/*
 * Holds the engine's global settings and the operations on the whole world. EngineInit runs once:
 * it calls EngineReset to empty every engine list and restore start values, then installs the
 * collision and animation hooks. Graphics3D records the requested mode, opens the window and runs
 * GraphicsInit, which queries the driver and pushes and sets the fixed GL state. AntiAlias copies
 * one jitter table into aa_jitter for the render pass. Collisions keeps one rule per source and
 * destination type pair, and UpdateWorld runs the collision hook and then advances each animating
 * entity's keyframe time.
 */
#include "engine/global.h"

#include <GL/glew.h>

#include <cstring>

#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/collision_front.h"
#include "engine/collision_pair.h"
#include "engine/entity.h"
#include "engine/hardware_info.h"
#include "engine/light.h"
#include "engine/pick.h"
#include "runtime/graphics.h"

#include "engine/texture.h"

int32_t TGlobal::graphics_width = 0;
int32_t TGlobal::graphics_height = 0;
int32_t TGlobal::graphics_mode = 0;
int32_t TGlobal::graphics_depth = 0;
int32_t TGlobal::graphics_rate = 0;
float TGlobal::ambient_r = 0.5f;
float TGlobal::ambient_g = 0.5f;
float TGlobal::ambient_b = 0.5f;
int32_t TGlobal::use_vbo = 0;
int32_t TGlobal::aa_enabled = 0;
int32_t TGlobal::aa_samples = 0;
int32_t TGlobal::aa_pass = 0;
float TGlobal::aa_jitter[16][2] = {};
// Stays -1 until Graphics3D stores openWindow's result of 1 or 0.
int32_t TGlobal::window_opened = -1;
// Stays null until EngineInit installs UpdateCollisions, and UpdateWorld skips the collision pass
// while it is null.
void (*TGlobal::update_collisions)() = nullptr;

TList<TCollisionPair> TCollisionPair::collision_pairs;
// There is one slot per collision type and a slot may be null, so ClearWorld tests each slot
// before clearing it and EngineReset nulls every slot.
std::array<std::shared_ptr<TList<TEntity>>, TCollisionPair::kTypeCount> TCollisionPair::type_lists;

TList<TEntity> TPick::pickables;
float TPick::picked_x = 0, TPick::picked_y = 0, TPick::picked_z = 0;
float TPick::picked_nx = 0, TPick::picked_ny = 0, TPick::picked_nz = 0;
float TPick::picked_time = 0;
std::shared_ptr<TEntity> TPick::picked_entity;
std::shared_ptr<TSurface> TPick::picked_surface;
int32_t TPick::picked_triangle = 0;

namespace {

// EngineReset never clears this flag, so EngineInit does its work at most once per process, even
// after tests reset the engine.
bool engine_initialised = false;

// Accumulation-buffer jitter offsets in pixels, one table per supported pass count.
constexpr float kJitter2[][2] = {{0.25f, 0.75f}, {0.75f, 0.25f}};
constexpr float kJitter3[][2] = {
    {0.5033923f, 0.8317967f}, {0.7806016f, 0.2504381f}, {0.2261829f, 0.41315535f}};
constexpr float kJitter4[][2] = {
    {0.375f, 0.25f}, {0.125f, 0.75f}, {0.875f, 0.25f}, {0.625f, 0.75f}};
constexpr float kJitter5[][2] = {
    {0.5f, 0.5f}, {0.3f, 0.1f}, {0.7f, 0.9f}, {0.9f, 0.3f}, {0.1f, 0.7f}};
constexpr float kJitter6[][2] = {{0.46464646f, 0.46464646f}, {0.13131313f, 0.7979798f},
                                 {0.53535354f, 0.86868685f}, {0.86868685f, 0.53535354f},
                                 {0.7979798f, 0.13131313f},  {0.2020202f, 0.2020202f}};
constexpr float kJitter8[][2] = {{0.5625f, 0.4375f}, {0.0625f, 0.9375f}, {0.3125f, 0.6875f},
                                 {0.6875f, 0.8125f}, {0.8125f, 0.1875f}, {0.9375f, 0.5625f},
                                 {0.4375f, 0.0625f}, {0.1875f, 0.3125f}};
constexpr float kJitter9[][2] = {{0.5f, 0.5f},
                                 {0.16666667f, 0.9444444f},
                                 {0.5f, 0.16666667f},
                                 {0.5f, 0.8333333f},
                                 {0.16666667f, 0.2777778f},
                                 {0.8333333f, 0.3888889f},
                                 {0.16666667f, 0.6111111f},
                                 {0.8333333f, 0.7222222f},
                                 {0.8333333f, 0.055555556f}};
constexpr float kJitter12[][2] = {
    {0.41666666f, 0.625f}, {0.9166667f, 0.875f},   {0.25f, 0.375f},        {0.41666666f, 0.125f},
    {0.75f, 0.125f},       {0.083333336f, 0.125f}, {0.75f, 0.625f},        {0.25f, 0.875f},
    {0.5833333f, 0.375f},  {0.9166667f, 0.375f},   {0.083333336f, 0.625f}, {0.5833333f, 0.875f}};
constexpr float kJitter16[][2] = {
    {0.375f, 0.4375f}, {0.625f, 0.0625f}, {0.875f, 0.1875f}, {0.125f, 0.0625f},
    {0.375f, 0.6875f}, {0.875f, 0.4375f}, {0.625f, 0.5625f}, {0.375f, 0.9375f},
    {0.625f, 0.3125f}, {0.125f, 0.5625f}, {0.125f, 0.8125f}, {0.375f, 0.1875f},
    {0.875f, 0.9375f}, {0.875f, 0.6875f}, {0.125f, 0.3125f}, {0.625f, 0.8125f}};

// Opens the graphics window through the runtime's window layer: 1 when it opened, 0 when not.
int32_t openWindow(int32_t width, int32_t height, int32_t depth, int32_t rate, int32_t flags) {
    return rt::graphics(width, height, depth, rate, flags) ? 1 : 0;
}

}  // namespace

void EngineReset() {
    // Zeroes all 16 rows so no jitter offset from an earlier AntiAlias call survives.
    std::memset(TGlobal::aa_jitter, 0, sizeof TGlobal::aa_jitter);
    TGlobal::graphics_width = TGlobal::graphics_height = 0;
    TGlobal::graphics_mode = TGlobal::graphics_depth = TGlobal::graphics_rate = 0;
    TGlobal::ambient_r = TGlobal::ambient_g = TGlobal::ambient_b = 0.5f;
    TGlobal::use_vbo = 0;
    TGlobal::aa_enabled = TGlobal::aa_samples = TGlobal::aa_pass = 0;
    TGlobal::window_opened = -1;

    // Entities still held elsewhere no longer have a place in the list.
    for (const auto& ent : TEntity::world_entities) ent->link.reset();
    TEntity::world_entities.clear();
    TEntity::tformed_x = TEntity::tformed_y = TEntity::tformed_z = 0;
    TCamera::world_cameras.clear();
    TCamera::projected_x = TCamera::projected_y = TCamera::projected_z = 0;
    // Ids are handed out in table order by lights_in_use, so resetting the table together with the
    // count to 0 makes the next light take GL_LIGHT0 again.
    TLight::light_ids = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3,
                         GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7};
    TLight::lights_in_use = 0;
    TLight::max_lights = 8;
    TLight::light_slot = 0;
    TLight::world_lights.clear();
    TTexture::texture_cache.clear();
    TTextureFilter::texture_filters.clear();
    TPick::pickables.clear();
    TPick::picked_x = TPick::picked_y = TPick::picked_z = 0;
    TPick::picked_nx = TPick::picked_ny = TPick::picked_nz = 0;
    TPick::picked_time = 0;
    TPick::picked_entity = nullptr;
    TPick::picked_surface = nullptr;
    TPick::picked_triangle = 0;
    TCollisionPair::collision_pairs.clear();
    // The slots are nulled rather than cleared, so the lists themselves are dropped.
    for (auto& slot : TCollisionPair::type_lists) slot = nullptr;
}

void EngineInit() {
    // Later calls return at once, even after an EngineReset.
    if (engine_initialised) return;
    engine_initialised = true;
    EngineReset();
    // The world update reaches the collision pass and keyframe posing through hooks; setting
    // them here keeps them set even in a program whose link drops their self-registration.
    TGlobal::update_collisions = &UpdateCollisions;
    TAnimation::Install();
}

int32_t TGlobal::Graphics3D(int32_t width, int32_t height, int32_t depth, int32_t mode,
                            int32_t rate, int32_t flags) {
    // Any other value, including 0, goes to the window layer unchanged.
    if (flags == -1) flags = 2 + 8 + 32;  // back buffer, depth buffer, accumulation buffer
    // For example, mode 1 with depth 0 opens at depth 16, and mode 2 with depth 32 is forced to
    // depth 0. Every mode above 1 or below 0 therefore stores graphics_depth 0.
    if (mode == 0 || mode == 1) {
        if (depth == 0) depth = 16;
    } else {
        depth = 0;
    }
    graphics_width = width;
    graphics_height = height;
    graphics_depth = depth;
    graphics_mode = mode;
    graphics_rate = rate;
    // The outcome is kept only in window_opened: GraphicsInit runs and 0 is returned whether the
    // window opened (1) or not (0).
    window_opened = openWindow(width, height, depth, rate, flags);
    GraphicsInit();
    return 0;
}

int32_t TGlobal::GraphicsInit() {
    TTexture::TextureFilter("", 9);
    // GLEW is set up before GetInfo and the GL calls below so extension entry points are
    // available, and all of them need a current GL context.
    glewInit();
    THardwareInfo::GetInfo();
    // Surfaces use vertex buffer objects only when the driver lists GL_ARB_vertex_buffer_object.
    use_vbo = THardwareInfo::vbo_support;

    // GL_COLOR belongs to the imaging subset: a driver without it refuses the mode and the push
    // goes to the texture stack, as the 2D overlay's pop does, so the stacks stay balanced.
    glPushAttrib(0xFFFFF);
    // Client state is saved too, before EnableStates turns the vertex, colour and normal arrays
    // on.
    glPushClientAttrib(0xFFFFFFFF);
    // One matrix is pushed per mode, so each stack holds the state that a later pop returns to.
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE, GL_COLOR}) {
        glMatrixMode(mode);
        glPushMatrix();
    }

    EnableStates();

    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // This takes effect only while GL_ALPHA_TEST is enabled, which EnableStates does not do.
    // Fragments with alpha below 0.5 are then discarded.
    glAlphaFunc(GL_GEQUAL, 0.5f);
    // Leave no refused request (the imaging-subset matrix mode) pending for later error checks.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return 0;
}

// This method only enables states and never disables any, so each of these states that was
// switched off since comes back on when it runs.
int32_t TGlobal::EnableStates() {
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    // Renormalises normals after the modelview transform, which keeps lighting right for scaled
    // entities.
    glEnable(GL_NORMALIZE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    return 0;
}

int32_t TGlobal::AntiAlias(int32_t samples) {
    // 0 turns anti-aliasing off but leaves aa_samples and aa_jitter as they were.
    if (samples == 0) {
        aa_enabled = 0;
        return 0;
    }
    const float(*table)[2] = nullptr;
    int32_t passes = 0;
    switch (samples) {
        case 1:
        // 1 is treated as 2 passes. Counts 7, 10, 11, 13 to 15, negatives and anything above 16
        // fall to the default, which also zeroes aa_samples.
        case 2:
            table = kJitter2, passes = 2;
            break;
        case 3:
            table = kJitter3, passes = 3;
            break;
        case 4:
            table = kJitter4, passes = 4;
            break;
        case 5:
            table = kJitter5, passes = 5;
            break;
        case 6:
            table = kJitter6, passes = 6;
            break;
        case 8:
            table = kJitter8, passes = 8;
            break;
        case 9:
            table = kJitter9, passes = 9;
            break;
        case 12:
            table = kJitter12, passes = 12;
            break;
        case 16:
            table = kJitter16, passes = 16;
            break;
        default:
            aa_enabled = 0;
            aa_samples = 0;
            return 0;
    }
    aa_enabled = 1;
    aa_samples = passes;
    // Only the first `passes` rows are copied, so later rows keep earlier values. For example,
    // switching from 16 to 4 leaves rows 4 to 15 from the 16-pass table.
    for (int32_t i = 0; i < passes; ++i) {
        aa_jitter[i][0] = table[i][0];
        aa_jitter[i][1] = table[i][1];
    }
    return 0;
}

int32_t TGlobal::Wireframe(int32_t enable) {
    // Only front faces change polygon mode, and back faces keep theirs.
    glPolygonMode(GL_FRONT, enable != 0 ? GL_LINE : GL_FILL);
    return 0;
}

int32_t TGlobal::AmbientLight(float r, float g, float b) {
    // Scales 0–255 to 0–1 without clamping: 255 gives 1.0, 51 gives 0.2 and 510 gives 2.0.
    ambient_r = r / 255.0f;
    ambient_g = g / 255.0f;
    ambient_b = b / 255.0f;
    return 0;
}

int32_t TGlobal::ClearCollisions() {
    // The rules stay registered: clearing the world keeps the collision settings.
    return 0;
}

int32_t TGlobal::Collisions(int32_t src_type, int32_t dest_type, int32_t method, int32_t response) {
    // Rules are keyed by the ordered pair (src_type, dest_type), so (1, 2) and (2, 1) are separate
    // rules. Repeating a pair only overwrites its method and response, so no pair is ever stored
    // twice.
    for (const auto& pair : TCollisionPair::collision_pairs)
        if (pair->src_type == src_type && pair->des_type == dest_type) {
            pair->col_method = method;
            pair->response = response;
            return 0;
        }
    auto pair = std::make_shared<TCollisionPair>();
    pair->src_type = src_type;
    pair->des_type = dest_type;
    pair->col_method = method;
    pair->response = response;
    // New rules go to the end, so rules keep the order in which their pairs were first given.
    TCollisionPair::collision_pairs.push_back(pair);
    return 0;
}

// brushes is ignored, and entities and textures are each acted on only when they are non-zero.
int32_t TGlobal::ClearWorld(int32_t entities, int32_t /*brushes*/, int32_t textures) {
    if (entities != 0) {
        // Everything leaves the pick and collision-type lists: emptied at once rather than
        // searched once per entity.
        TPick::pickables.clear();
        for (const auto& list : TCollisionPair::type_lists)
            if (list) list->clear();
        // Freeing an entity frees its subtree, so entities met later in the snapshot may be
        // gone already: only those still in the world (holding their place in it) are freed.
        for (const auto& ent : ListSnapshot(TEntity::world_entities))
            if (ent->link) ent->FreeEntity();
        ClearCollisions();
        // The last pick result is dropped so it points to no freed entity or surface. The picked
        // coordinates, normal, time and triangle are left as they were.
        TPick::picked_entity = nullptr;
        TPick::picked_surface = nullptr;
    }
    if (textures != 0)
        for (const auto& tex : ListSnapshot(TTexture::texture_cache)) tex->FreeTexture();
    return 0;
}

int32_t TGlobal::UpdateWorld(float speed) {
    // The collision pass runs before any animation step, so collisions see the poses set in the
    // previous update.
    if (update_collisions) update_collisions();

    // A snapshot is walked, so entities added or freed while posing do not disturb the loop.
    for (const auto& ent : ListSnapshot(TEntity::world_entities)) {
        TEntity& e = *ent;
        // Only entities with animation whose update flag is exactly 1 advance, and mode 0 below
        // clears that flag.
        if (e.anim == 0 || e.anim_update != 1) continue;
        int32_t first = 0, last = 0;
        // Entities whose sequence yields no frame range are skipped.
        if (!e.SeqFrames(e.anim_seq, first, last)) continue;

        bool finishing = false;
        // While anim_trans counts down, anim_time serves as a blend factor rising to 1. For
        // example, with anim_trans 3 and anim_time 0, one update makes them 2 and 0 + (1 − 0) / 2
        // = 0.5. The next makes them 1 and 0.5 + 0.5 / 1 = 1.0, blends, then resets the time to
        // first. The update after that reaches 0 and poses the sequence.
        if (e.anim_trans > 0) {
            e.anim_trans -= 1;
            if (e.anim_trans == 1) finishing = true;
            // A transition of one update has no blend step: the sequence starts at once, at its
            // first frame rather than at the blend factor.
            if (e.anim_trans == 0) e.anim_time = static_cast<float>(first);
        }
        if (e.anim_trans > 0) {
            e.anim_time += (1.0f - e.anim_time) / static_cast<float>(e.anim_trans);
            e.PoseBlend(e.anim_time, first, last);
            if (finishing) e.anim_time = static_cast<float>(first);
            continue;
        }

        // The current time is posed before stepping, so the frame shown is the one reached in the
        // previous update.
        e.PoseAtFrame(e.anim_time, first, last);
        const float step = e.anim_speed * speed;
        switch (e.anim_mode) {
            // Mode 0 poses once and stops further updates.
            case 0:
                e.anim_update = 0;
                break;
            case 1:
                e.anim_time += step;
                // For example, with first 0, last 10, anim_time 9.5 and step 1, 10.5 becomes 0 +
                // 0.5 = 0.5. With step 25, 34.5 becomes 24.5, still past last, so WrapFrame
                // finishes the wrap.
                if (e.anim_time > last) e.anim_time = first + (e.anim_time - last);
                // A step longer than the sequence wraps as many times as it takes.
                if (e.anim_time > last) e.anim_time = TEntity::WrapFrame(e.anim_time, first, last);
                break;
            case 2:
                // Ping-pong: an overshoot undoes the step and flips direction, and the falling
                // branch then runs in the same update. For example, with first 0, last 10, time
                // 9.5 and step 1, 10.5 is undone, the direction becomes -1 and the time becomes
                // 8.5. An anim_dir other than 1 or -1 never moves.
                if (e.anim_dir == 1) {
                    e.anim_time += step;
                    if (e.anim_time > last) {
                        e.anim_time -= step;
                        e.anim_dir = -1;
                    }
                }
                if (e.anim_dir == -1) {
                    e.anim_time -= step;
                    if (e.anim_time < first) {
                        e.anim_time += step;
                        e.anim_dir = 1;
                    }
                }
                break;
            case 3:
                // Play once: the time is clamped at last and the mode set to 0, so the next update
                // poses last and then stops updating.
                e.anim_time += step;
                if (e.anim_time > last) {
                    e.anim_time = static_cast<float>(last);
                    e.anim_mode = 0;
                }
                break;
            default:
                break;
        }
    }
    return 0;
}
