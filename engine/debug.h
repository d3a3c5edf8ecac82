#pragma once
// TDebug: an on-screen inspector of an entity tree, driven by the numeric keypad.
//
// A program calls DebugEntity once per frame after rendering (before the flip). Keypad + and -
// step through the root and its descendants (depth first), keypad / and * through the selected
// mesh's surfaces, keypad 1 to 5 choose a page of information about the selection, keypad 0
// switches the drawn geometry (a translucent red sphere of the selection's cull radius and a red
// copy of the selected surface) off and on. "X" marks the centre of the selected mesh's bounds
// on screen and "O" the selection's position. DebugWorld adds the entity counts of the world.
//
// Everything goes through the engine's public operations, the runtime's key-hit query and
// TQuenda2D::Text: no drawing of its own. The overlay's own sphere and highlight meshes are
// made on first use; they are never selected, picked or collided with, and the user's entities
// keep their colours.

#include <cstdint>
#include <memory>

class TCamera;
class TEntity;
class TMesh;
class TSurface;

class TDebug {
public:
    // Keypad keys, as Windows virtual-key codes.
    static constexpr int kKeyNext = 107;      // keypad +: next entity
    static constexpr int kKeyPrevious = 109;  // keypad -: previous entity
    static constexpr int kKeyPrevSurf = 111;  // keypad /: previous surface
    static constexpr int kKeyNextSurf = 106;  // keypad *: next surface
    static constexpr int kKeyGeometry = 96;   // keypad 0: geometry on / off
    static constexpr int kKeyPage1 = 97;      // keypad 1 to 5: pages 1 to 5

    static int32_t ent_no;     // selection: 0 the root, n the n-th descendant (depth first)
    static int32_t surf_no;    // selected surface of a mesh, from 1; 0 when there is none
    static int32_t page;       // 1 to 5
    static int32_t show_geom;  // 1 while the sphere and the surface highlight are shown
    static std::shared_ptr<TMesh> sphere;     // the cull-radius sphere (made on first use)
    static std::shared_ptr<TMesh> surf_mesh;  // the surface highlight (made on first use)
    static std::shared_ptr<TSurface> surf;    // the highlight's one surface

    // Draws the counts of all entities, cameras, lights, pivots, meshes (sprites included),
    // sprites and bones of the world at y 120 to 240. Returns 0.
    static int32_t DebugWorld();

    // Handles the keypad, shows the selection and draws the current page. Returns the selected
    // entity (the root itself at index 0), or Null for a Null root, drawing nothing.
    static std::shared_ptr<TEntity> DebugEntity(const std::shared_ptr<TEntity>& root,
                                                const std::shared_ptr<TCamera>& camera);

    // Places the cull-radius sphere on a mesh, or hides it (switch off, not a mesh).
    static int32_t UpdateBoundingSphere(TEntity* ent);
    // Rebuilds the surface highlight from the surface in world space, or hides it.
    static int32_t UpdateSurface(TEntity* ent, TSurface* surface);
    // Draws "X" at the projected centre of a mesh's bounds and "O" at the entity's projected
    // position; nothing without a camera, no "X" for an entity that is not a mesh.
    static int32_t UpdateMarker(TEntity* ent, TCamera* camera);

    // The pages: 1 position, 2 surface, 3 brushes, 4 (and 5) camera.
    static int32_t EntityInfo1(TEntity* ent);
    static int32_t EntityInfo2(TEntity* ent, TSurface* surface);
    static int32_t EntityInfo3(TEntity* ent, TSurface* surface);
    static int32_t EntityInfo4(TEntity* ent, TCamera* camera);

    // Back to the start: selection 0, page 1, geometry on; the display meshes are freed.
    static void Reset();

    // True for the overlay's own display meshes.
    static bool IsOwnMesh(const TEntity* ent);
};
