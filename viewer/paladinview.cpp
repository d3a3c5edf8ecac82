// paladinview: shows the paladin character running in a 1024 x 768 window.
//
// The character files are read from the program's own folder. W, S, A and D move the camera
// forward, back, left and right by one unit per frame, the arrow keys turn it by one degree per
// frame, Escape ends the program. The frame rate of the last full second and a help line are
// drawn at the top left.

#include "engine/engine.h"
#include "engine/mesh.h"
#include "loading/load_core.h"
#include "runtime/bank.h"
#include "runtime/program.h"
#include "viewer/model.h"
#include "viewer/viewer_program.h"

namespace {

// Skeleton, body and cape, the running cycle and the chest material; the cycle starts and the
// character turns round to face the camera.
void loadPaladin(CB3DModel& model) {
    model.SetSkeleton(
        CheckedCharacterFile(LoadCoreSkeleton(CharacterFile("test.xsf")), "test.xsf"));
    model.AddMesh(CheckedCharacterFile(LoadCoreMesh(CharacterFile("testp.xmf")), "testp.xmf"));
    model.AddMesh(CheckedCharacterFile(LoadCoreMesh(CharacterFile("paladin_cape1.xmf")),
                                       "paladin_cape1.xmf"));
    model.AddAnim(
        CheckedCharacterFile(LoadCoreAnimation(CharacterFile("run.xaf"), model.Skele), "run.xaf"));
    model.AddMaterial(CheckedCharacterFile(LoadCoreMaterial(CharacterFile("paladin_chest.xrf")),
                                           "paladin_chest.xrf"),
                      0, "");

    model.Build();
    model.Animate(0);
    RotateEntity(model.B3dModel, 0.0f, 180.0f, 0.0f, 0);
}

int Main() {
    return RunViewerProgram({0.0f, 30.0f, -125.0f, LoadModel(loadPaladin)});
}

}  // namespace

int main() {
    return rt::runProgram(Main);
}
