// One character reader (chosen by CHARACTER_READER when the target is built: skeleton, mesh,
// animation, morph_animation or material) fed a file from a bank, as the programs read theirs.
// Whatever it accepts must make a working character with the other pieces (character_harness.h).

#include "fuzz/character_harness.h"
#include "runtime/stream.h"
#include "xml/error.h"

namespace {

void read(const std::shared_ptr<rt::Bank>& bank, fuzzing::CharacterPieces& pieces) {
    using namespace fuzzing;
#if CHARACTER_READER_skeleton
    pieces.skeleton = LoadCoreSkeleton(bank);
#elif CHARACTER_READER_mesh
    pieces.mesh = LoadCoreMesh(bank);
#elif CHARACTER_READER_animation
    pieces.skeleton = LoadCoreSkeleton(textBank(kSkeleton));
    pieces.animation = LoadCoreAnimation(bank, pieces.skeleton);
    if (!pieces.animation) pieces.skeleton = nullptr;
#elif CHARACTER_READER_morph_animation
    pieces.morph = LoadCoreAnimatedMorph(bank);
#elif CHARACTER_READER_material
    pieces.material = LoadCoreMaterial(bank);
#else
#error "CHARACTER_READER names no reader"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::CharacterPieces pieces;
    try {
        read(fuzzing::bankOf(data, size), pieces);
    } catch (const xmlError&) {
        return 0;  // XML parse errors pass through the readers by design
    } catch (const rt::StreamReadError&) {
        return 0;
    }
    if (pieces.skeleton || pieces.mesh || pieces.animation || pieces.morph || pieces.material)
        fuzzing::animate(pieces);
    return 0;
}
