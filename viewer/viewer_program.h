#pragma once
// The main body shared by the character viewer programs: starts the system's units, opens the
// 1024 x 768 window, places the camera, makes one directional light, sets the frame timer to 30
// frames per second (unless the program's library started it there), lets the program make and
// load its character model, then runs the frame loop until Escape is down and ends the program.
//
// In the loop W, S, A and D move the camera forward, back, left and right by one unit per frame,
// the arrow keys turn it by one degree per frame, Enter calls the debug-stop hook. The frame rate
// of the last full second and a help line are drawn at the top left.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rt {
class Bank;
}

// The per-frame update of the character a viewer shows: advances it by the seconds since the
// previous frame and hands its new geometry to the engine.
using CharacterUpdate = std::function<int32_t(float seconds)>;

// What differs from one viewer program to another.
struct ViewerProgram {
    float camera_x = 0.0f;
    float camera_y = 0.0f;
    float camera_z = 0.0f;
    // Makes the character model, loads its files into it, builds it and starts its animations;
    // returns the model's update.
    std::function<CharacterUpdate()> load;
    // Whether the main body sets the frame timer's target to 30 frames per second before the
    // character is made. A program whose library starts the timer at that target leaves it.
    bool set_timer_target = true;
};

// The load step of a program that shows a character model of class Model (CB3DModel or another
// version of the bridge model): a new model, filled by fill.
template <class Model>
std::function<CharacterUpdate()> LoadModel(void (*fill)(Model&)) {
    return [fill]() -> CharacterUpdate {
        auto model = std::make_shared<Model>();
        fill(*model);
        return [model](float seconds) { return model->Update(seconds); };
    };
}

// Runs the viewer once (a second call returns 0 at once); ends the program after the loop.
// A window that cannot be opened (no display, no OpenGL context) ends the program with a
// message on standard error and code 255, before the character is loaded.
int RunViewerProgram(const ViewerProgram& program);

// A character file read whole into a byte bank. A file that is missing or unreadable ends the
// program with its name on standard error: without it there is no character to show.
std::shared_ptr<rt::Bank> CharacterFile(const std::string& name);

// A core object the reader could not make from a file that was there ends the program likewise.
void CheckCharacterFile(bool made, const std::string& name);

template <typename T>
std::shared_ptr<T> CheckedCharacterFile(std::shared_ptr<T> object, const std::string& name) {
    CheckCharacterFile(object != nullptr, name);
    return object;
}
