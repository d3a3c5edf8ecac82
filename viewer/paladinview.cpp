// paladinview: shows the paladin character running in a 1024 x 768 window.
//
// The character files are read from the program's own folder. W, S, A and D move the camera
// forward, back, left and right by one unit per frame, the arrow keys turn it by one degree per
// frame, Escape ends the program. The frame rate of the last full second and a help line are
// drawn at the top left.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "anim/delta_timer.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/bank.h"
#include "runtime/clock.h"
#include "runtime/debug_log.h"
#include "runtime/graphics.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "viewer/model.h"

namespace {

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

// A character file read whole into a byte bank. A file that is missing or unreadable ends the
// program with its name on standard error: without it there is no character to show.
std::shared_ptr<rt::Bank> characterFile(const std::string& name) {
    std::shared_ptr<rt::Bank> bank = rt::loadBank(name);
    if (!bank) throw std::runtime_error("Cannot read the character file \"" + name + "\"");
    return bank;
}

// A core object the reader could not make from a file that was there.
template <typename T>
std::shared_ptr<T> checked(std::shared_ptr<T> object, const std::string& name) {
    if (!object) throw std::runtime_error("Cannot load the character file \"" + name + "\"");
    return object;
}

int Main() {
    static bool ran = false;
    if (ran) return 0;
    ran = true;

    EngineInit();
    CalInit();
    BridgeInit();
    LoaderInit();

    Graphics3D(1024, 768, 0, 2, 60, -1);
    std::shared_ptr<TCamera> camera = CreateCamera(nullptr);
    PositionEntity(camera, 0.0f, 30.0f, -125.0f, 0);
    CreateLight(1, nullptr);

    auto model = std::make_shared<CB3DModel>();
    GlobalDeltaTimer->targetfps = 30.0f;

    model->SetSkeleton(checked(LoadCoreSkeleton(characterFile("test.xsf")), "test.xsf"));
    model->AddMesh(checked(LoadCoreMesh(characterFile("testp.xmf")), "testp.xmf"));
    model->AddMesh(checked(LoadCoreMesh(characterFile("paladin_cape1.xmf")), "paladin_cape1.xmf"));
    model->AddAnim(checked(LoadCoreAnimation(characterFile("run.xaf"), model->Skele), "run.xaf"));
    model->AddMaterial(
        checked(LoadCoreMaterial(characterFile("paladin_chest.xrf")), "paladin_chest.xrf"), 0, "");

    model->Build();
    model->Animate(0);
    RotateEntity(model->B3dModel, 0.0f, 180.0f, 0.0f, 0);

    int32_t frames = 0;
    int32_t fps = 0;
    int64_t t0 = rt::milliSecs();

    while (!rt::keyDown(kKeyEscape)) {
        GlobalDeltaTimer->UpdateDelta();
        if (rt::keyHit(kKeyEnter)) rt::debugStop();

        MoveEntity(camera, static_cast<float>(rt::keyDown(kKeyD) - rt::keyDown(kKeyA)), 0.0f,
                   static_cast<float>(rt::keyDown(kKeyW) - rt::keyDown(kKeyS)));
        TurnEntity(camera, static_cast<float>(rt::keyDown(kKeyDown) - rt::keyDown(kKeyUp)),
                   static_cast<float>(rt::keyDown(kKeyLeft) - rt::keyDown(kKeyRight)), 0.0f, 0);

        model->Update(GlobalDeltaTimer->delta / 30.0f);
        RenderWorld();

        ++frames;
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

}  // namespace

int main() {
    return rt::runProgram(Main);
}
