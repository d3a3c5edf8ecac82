/*
 * Keeps the pieces in use in one function-local static, filled with the current pieces on first
 * use and overwritten by CalBuildWith.
 */
#include "anim/pieces.h"

#include "anim/morph_target_mixer.h"
#include "anim/physique.h"

namespace {

CalPieces& installed() {
    static CalPieces pieces = CalCurrentPieces();
    return pieces;
}

}  // namespace

CalPieces CalCurrentPieces() {
    return CalPieces{60.0f, &CalMorphTargetMixer::FromModel, &CalPhysique::FromModel};
}

void CalBuildWith(const CalPieces& pieces) {
    installed() = pieces;
}

const CalPieces& CalBuiltWith() {
    return installed();
}
