#pragma once
// TGlobal: the engine's global settings and the operations on the whole world: opening the
// graphics window with the engine's fixed GL state, anti-aliasing, wireframe, ambient light,
// collision rules, clearing the world and the per-frame world update, and the render pass
// (RenderWorld and its helpers, in render.cpp).
//
// EngineInit creates the engine's lists once; every other engine function assumes it has run.

#include <cstdint>
#include <memory>

#include "engine/list.h"

class TCamera;
class TMesh;

// Creates the engine's global lists and tables; runs once (later calls return at once).
void EngineInit();

// Empties every engine list and puts the engine's globals back to their start values (the GL
// state is not touched). EngineInit runs it once; tests run it to start from a fresh engine.
void EngineReset();

class TGlobal {
public:
    static int32_t graphics_width, graphics_height;  // window size in pixels
    static int32_t graphics_mode;                    // window mode given to Graphics3D
    static int32_t graphics_depth;                   // colour depth after adjustment; 0 windowed
    static int32_t graphics_rate;                    // refresh rate in Hz
    static float ambient_r, ambient_g, ambient_b;    // ambient light colour, 0 to 1 (not clamped)
    static int32_t use_vbo;         // 1 when surfaces may be drawn from vertex buffer objects
    static int32_t aa_enabled;      // anti-aliased rendering on
    static int32_t aa_samples;      // jitter passes per anti-aliased frame
    static int32_t aa_pass;         // pass being rendered; 0 outside an anti-aliased frame
    static float aa_jitter[16][2];  // row i: x and y offset in pixels of pass i

    // Opens the graphics window and sets the engine's GL state. flags -1 means back buffer,
    // depth buffer and accumulation buffer (42); modes 0 and 1 are full screen (depth 0 becoming
    // 16), every other mode a window (depth 0).
    static int32_t Graphics3D(int32_t width, int32_t height, int32_t depth = 0, int32_t mode = 0,
                              int32_t rate = 60, int32_t flags = -1);
    // 0 switches anti-aliasing off; 1, 2, 3, 4, 5, 6, 8, 9, 12 and 16 switch it on with that
    // many jitter passes (2 for 1); any other count switches it off.
    static int32_t AntiAlias(int32_t samples);
    static int32_t Wireframe(int32_t enable);
    // r, g, b given 0 to 255.
    static int32_t AmbientLight(float r, float g, float b);
    // Walks the rules and changes nothing: the rules stay registered.
    static int32_t ClearCollisions();
    // Adds a collision rule, or updates the method and response of the rule with the same types.
    static int32_t Collisions(int32_t src_type, int32_t dest_type, int32_t method,
                              int32_t response);
    static int32_t ClearWorld(int32_t entities = 1, int32_t brushes = 1, int32_t textures = 1);
    // Runs the collision pass and advances keyframe animation by speed.
    static int32_t UpdateWorld(float speed = 1.0f);
    // The engine's fixed GL state; run once by Graphics3D after the window opened.
    static int32_t GraphicsInit();
    // Enables the GL states the engine draws with; also run after 2D drawing.
    static int32_t EnableStates();

    // The render pass (render.cpp). RenderWorld renders every visible camera in order, or hands
    // over to RenderWorldAA when anti-aliasing is on.
    static int32_t RenderWorld();
    // aa_samples jittered renders of every camera averaged in the accumulation buffer.
    static int32_t RenderWorldAA();
    // Lights, culling, ordering and drawing of the world's meshes through one camera.
    static int32_t RenderCamera(TCamera* cam);
    // Sets ent's fade_alpha from its distance to the camera: 0 before fade_near, 1 from far.
    static int32_t AutoFade(TCamera* cam, TMesh* ent);
    // Inserts mesh at its drawing position: orders > 0 (decreasing), opaque order 0 (newest
    // first), transparent order 0 (far to near), orders < 0 (decreasing).
    static int32_t RenderListAdd(const std::shared_ptr<TMesh>& mesh, TList<TMesh>& list);
    // Turns the list's sprites towards the camera and builds the matrices they are drawn with.
    static int32_t UpdateSprites(TCamera* cam, TList<TMesh>& list);

    // Result of the last attempt to open the window (1 opened, 0 failed, -1 no attempt).
    static int32_t window_opened;

    // The collision pass run first by UpdateWorld, installed by the collision front-end (no
    // collision pass while unset).
    static void (*update_collisions)();
};
