#pragma once
// The pieces of the library that a program may be built with in another version: the target the
// library's start-up creates the frame timer with, and how a character instance makes its morph
// target mixer and its physique.
//
// A program built with other versions installs them with CalBuildWith before it starts the
// library (CalInit) and before it makes any instance; a program that installs nothing gets the
// current pieces. Only the program's main chooses: the library itself never changes them.

#include <memory>

class CalModel;
class CalMorphTargetMixer;
class CalPhysique;

struct CalPieces {
    // Target frame rate of GlobalDeltaTimer as CalInit creates it.
    float timerTargetFps = 60.0f;
    // The morph target mixer and the physique of a new instance (CalModel::FromCore).
    std::shared_ptr<CalMorphTargetMixer> (*makeMorphTargetMixer)(
        const std::shared_ptr<CalModel>& model);
    std::shared_ptr<CalPhysique> (*makePhysique)(const std::shared_ptr<CalModel>& model);
};

// The current pieces.
CalPieces CalCurrentPieces();
// Installs the pieces the program is built with.
void CalBuildWith(const CalPieces& pieces);
// The pieces in use.
const CalPieces& CalBuiltWith();
