// cubeview: shows the cube character in a 1024 x 768 window, its skeletal cycle and its
// keyframed morph playing at once.
//
// The character files are read from the program's own folder. W, S, A and D move the camera
// forward, back, left and right by one unit per frame, the arrow keys turn it by one degree per
// frame, Escape ends the program. The frame rate of the last full second and a help line are
// drawn at the top left.

#include "loading/load_core.h"
#include "runtime/bank.h"
#include "runtime/program.h"
#include "viewer/model.h"
#include "viewer/viewer_program.h"

namespace {

// Skeleton, mesh, skeletal cycle, animated morph and material. The morph starts first, then the
// cycle, both before the first frame; the cube keeps its place and orientation.
void loadCube(CB3DModel& model) {
    model.SetSkeleton(
        CheckedCharacterFile(LoadCoreSkeleton(CharacterFile("cube.xsf")), "cube.xsf"));
    model.AddMesh(CheckedCharacterFile(LoadCoreMesh(CharacterFile("cube.xmf")), "cube.xmf"));
    model.AddAnim(CheckedCharacterFile(LoadCoreAnimation(CharacterFile("cube.xaf"), model.Skele),
                                       "cube.xaf"));
    model.AddMorphAnim(
        CheckedCharacterFile(LoadCoreAnimatedMorph(CharacterFile("cube.xpf")), "cube.xpf"));
    model.AddMaterial(CheckedCharacterFile(LoadCoreMaterial(CharacterFile("cube.xrf")), "cube.xrf"),
                      0, "");

    model.Build();
    model.AnimateMorph(0);
    model.Animate(0);
}

int Main() {
    return RunViewerProgram({0.0f, 30.0f, -75.0f, LoadModel(loadCube)});
}

}  // namespace

int main() {
    return rt::runProgram(Main);
}
