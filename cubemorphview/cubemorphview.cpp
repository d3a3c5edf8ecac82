// cubemorphview: shows the cube character in a 1024 x 768 window with its keyframed morph
// playing, seen from close by; no skeletal cycle runs.
//
// The program is built with the older versions of some pieces (folder cubemorphview): the
// animation library starts its frame timer at 30 frames per second and its morph mixer always
// plays animated morph 0, the bridge model is the older class, and meshes are drawn with the
// older depth, blending and alpha-test steps.
//
// The character files are read from the program's own folder. W, S, A and D move the camera
// forward, back, left and right by one unit per frame, the arrow keys turn it by one degree per
// frame, Escape ends the program. The frame rate of the last full second and a help line are
// drawn at the top left.

#include "anim/pieces.h"
#include "cubemorphview/older_animation.h"
#include "cubemorphview/older_mesh_drawing.h"
#include "cubemorphview/older_model.h"
#include "engine/mesh.h"
#include "loading/load_core.h"
#include "runtime/bank.h"
#include "runtime/program.h"
#include "viewer/viewer_program.h"

namespace {

// Skeleton, mesh, animated morph and material; morph 0 starts at weight 1 before the first
// frame. The cube keeps its place and orientation.
void loadCube(older::CB3DModel& model) {
    model.SetSkeleton(
        CheckedCharacterFile(LoadCoreSkeleton(CharacterFile("cube.xsf")), "cube.xsf"));
    model.AddMesh(CheckedCharacterFile(LoadCoreMesh(CharacterFile("cube.xmf")), "cube.xmf"));
    model.AddMorphAnim(
        CheckedCharacterFile(LoadCoreAnimatedMorph(CharacterFile("cube.xpf")), "cube.xpf"));
    model.AddMaterial(CheckedCharacterFile(LoadCoreMaterial(CharacterFile("cube.xrf")), "cube.xrf"),
                      0);

    model.Build();
    model.AnimateMorph(1);
}

int Main() {
    // The older pieces, before anything starts: the library's start-up makes the frame timer
    // with their target, which the main body then leaves as it is.
    CalBuildWith(older::AnimationPieces());
    TMesh::drawing_states = older::MeshDrawingStates();
    ViewerProgram program{0.0f, 10.0f, -15.0f, LoadModel(loadCube)};
    program.set_timer_target = false;
    return RunViewerProgram(program);
}

}  // namespace

int main() {
    return rt::runProgram(Main);
}
