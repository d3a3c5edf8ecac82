/*
 * Carries out the viewer main body: CharacterFile and CheckCharacterFile turn a file that is
 * missing, unreadable or not made into a std::runtime_error naming it. RunViewerProgram starts the
 * units, opens the window, places the camera and light, then runs the program's load step to get
 * the character's update. Each frame it reads the keys, moves the camera, advances the character,
 * renders and draws the frame rate until Escape is down.
 */
#include "viewer/viewer_program.h"

#include <cstdint>
#include <stdexcept>

#include "anim/delta_timer.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "loading/loader.h"
#include "runtime/bank.h"
#include "runtime/clock.h"
#include "runtime/debug_log.h"
#include "runtime/graphics.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"
#include "viewer/model.h"

namespace {

// Key codes passed to rt::keyDown and rt::keyHit.
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyA = 65;
constexpr int kKeyD = 68;
constexpr int kKeyS = 83;
constexpr int kKeyW = 87;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

}  // namespace

std::shared_ptr<rt::Bank> CharacterFile(const std::string& name) {
    std::shared_ptr<rt::Bank> bank = rt::loadBank(name);
    if (!bank) throw std::runtime_error("Cannot read the character file \"" + name + "\"");
    return bank;
}

void CheckCharacterFile(bool made, const std::string& name) {
    if (!made) throw std::runtime_error("Cannot load the character file \"" + name + "\"");
}

int RunViewerProgram(const ViewerProgram& program) {
    // A second call returns 0 without starting the units or opening another window.
    static bool ran = false;
    if (ran) return 0;
    ran = true;

    EngineInit();
    CalInit();
    BridgeInit();
    LoaderInit();

    Graphics3D(1024, 768, 0, 2, 60, -1);
    // Without a window no key reaches the loop, not even Escape: it would run for ever, unseen.
    if (TGlobal::window_opened != 1)
        throw std::runtime_error(
            "Cannot open the 1024 x 768 window: no X display or no OpenGL context available");
    std::shared_ptr<TCamera> camera = CreateCamera(nullptr);
    PositionEntity(camera, program.camera_x, program.camera_y, program.camera_z, 0);
    CreateLight(1, nullptr);

    if (program.set_timer_target) GlobalDeltaTimer->targetfps = 30.0f;
    const CharacterUpdate update = program.load();

    int32_t frames = 0;
    int32_t fps = 0;
    int64_t t0 = rt::milliSecs();

    while (!rt::keyDown(kKeyEscape)) {
        GlobalDeltaTimer->UpdateDelta();
        if (rt::keyHit(kKeyEnter)) rt::debugStop();

        // Each axis is the difference of two keys, so -1, 0 or 1: D alone gives x = 1, and D with
        // A cancels to 0.
        MoveEntity(camera, static_cast<float>(rt::keyDown(kKeyD) - rt::keyDown(kKeyA)), 0.0f,
                   static_cast<float>(rt::keyDown(kKeyW) - rt::keyDown(kKeyS)));
        TurnEntity(camera, static_cast<float>(rt::keyDown(kKeyDown) - rt::keyDown(kKeyUp)),
                   static_cast<float>(rt::keyDown(kKeyLeft) - rt::keyDown(kKeyRight)), 0.0f, 0);

        // The character gets delta / 30, so a delta of 1 advances it by 1/30 second.
        update(GlobalDeltaTimer->delta / 30.0f);
        RenderWorld();

        ++frames;
        // fps holds the count of the last full second and stays 0 until the first second passes.
        if (rt::milliSecs() - t0 >= 1000) {
            t0 = rt::milliSecs();
            fps = frames;
            frames = 0;
        }
        Text(0, 0, "FPS: " + rt::intToText(fps));
        Text(0, 20, "+/- to animate");
        rt::flip(-1);
    }
    rt::endProgram();
}
