#pragma once
// What the character targets do with a file that loads: put it into a core model beside small
// companions (a two-bone skeleton, a one-triangle mesh bound to it, a skeletal cycle and a morph
// animation), make an instance, run it for a few frames and copy out everything the renderer
// hands a program. Counts must agree with the core data and face ids must stay inside their
// submesh, whatever the file held.

#include <memory>
#include <string_view>
#include <vector>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"
#include "anim/core_submesh.h"
#include "anim/delta_timer.h"
#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/morph_target_mixer.h"
#include "anim/renderer.h"
#include "fuzz/fuzz_support.h"
#include "loading/load_core.h"
#include "loading/loader.h"

namespace fuzzing {

inline std::shared_ptr<rt::Bank> textBank(std::string_view text) {
    return bankOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline constexpr std::string_view kSkeleton = R"(<HEADER FORMAT="XSF" VERSION="1"/>
<SKELETON NUMBONES="2">
 <BONE ID="0" NAME="base"><TRANSLATION>0 0 1</TRANSLATION><ROTATION>0 0 0 1</ROTATION>
  <LOCALTRANSLATION>0 0 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>
  <PARENTID>-1</PARENTID><CHILDID>1</CHILDID></BONE>
 <BONE ID="1" NAME="top"><TRANSLATION>0 1 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>
  <LOCALTRANSLATION>0 -1 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>
  <PARENTID>0</PARENTID></BONE>
</SKELETON>)";

inline constexpr std::string_view kMesh = R"(<HEADER FORMAT="XMF" VERSION="1"/>
<MESH NUMSUBMESH="1">
 <SUBMESH NUMVERTICES="3" NUMFACES="1" MATERIAL="0" NUMLODSTEPS="0" NUMSPRINGS="0" NUMMORPHS="1" NUMTEXCOORDS="1">
  <VERTEX ID="0"><POS>0 0 0</POS><NORM>0 0 1</NORM><TEXCOORD>0 0</TEXCOORD><INFLUENCE ID="0">1</INFLUENCE></VERTEX>
  <VERTEX ID="1"><POS>1 0 0</POS><NORM>0 0 1</NORM><TEXCOORD>1 0</TEXCOORD><INFLUENCE ID="1">1</INFLUENCE></VERTEX>
  <VERTEX ID="2"><POS>0 1 0</POS><NORM>0 0 1</NORM><TEXCOORD>0 1</TEXCOORD><INFLUENCE ID="0">0.5</INFLUENCE><INFLUENCE ID="1">0.5</INFLUENCE></VERTEX>
  <MORPH NAME="bulge" NUMBLENDVERTS="1" MORPHID="0">
   <BLENDVERTEX VERTEXID="2"><POSITION>0 2 0</POSITION><NORMAL>0 0 1</NORMAL></BLENDVERTEX>
  </MORPH>
  <FACE VERTEXID="0 1 2"/>
 </SUBMESH>
</MESH>)";

inline constexpr std::string_view kAnimation = R"(<HEADER FORMAT="XAF" VERSION="1"/>
<ANIMATION DURATION="1" NUMTRACKS="1">
 <TRACK BONEID="1" NUMKEYFRAMES="2">
  <KEYFRAME TIME="0"><TRANSLATION>0 1 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION></KEYFRAME>
  <KEYFRAME TIME="0.5"><TRANSLATION>0 1 0</TRANSLATION><ROTATION>0 0 0.7071068 0.7071068</ROTATION></KEYFRAME>
 </TRACK>
</ANIMATION>)";

inline constexpr std::string_view kMorph = R"(<HEADER FORMAT="XPF" VERSION="1"/>
<ANIMATION DURATION="1" NUMTRACKS="1">
 <TRACK MORPHNAME="bulge" NUMKEYFRAMES="2">
  <KEYFRAME TIME="0"><WEIGHT>0</WEIGHT></KEYFRAME>
  <KEYFRAME TIME="1"><WEIGHT>1</WEIGHT></KEYFRAME>
 </TRACK>
</ANIMATION>)";

// The pieces of one character; a null piece is replaced by its companion.
struct CharacterPieces {
    std::shared_ptr<CalCoreSkeleton> skeleton;
    std::shared_ptr<CalCoreMesh> mesh;
    std::shared_ptr<CalCoreAnimation> animation;
    std::shared_ptr<CalCoreAnimatedMorph> morph;
    std::shared_ptr<CalCoreMaterial> material;
};

inline void copyOut(CalRenderer& renderer) {
    std::vector<float> floats;
    std::vector<int16_t> faces;
    for (int32_t mesh = 0; mesh < renderer.getMeshCount(); ++mesh) {
        for (int32_t sub = 0; sub < renderer.getSubmeshCount(mesh); ++sub) {
            if (!renderer.selectMeshSubmesh(mesh, sub)) continue;
            const int32_t vertices = renderer.getVertexCount();
            const int32_t faceCount = renderer.getFaceCount();
            FUZZ_CHECK(vertices >= 0 && faceCount >= 0);
            floats.assign(static_cast<size_t>(vertices) * 8 + 8, 0.0f);
            FUZZ_CHECK(renderer.getVertices(floats) == vertices);
            FUZZ_CHECK(renderer.getNormals(floats) == vertices);
            renderer.getVerticesNormalsAndTexCoords(floats, 1);
            renderer.getTextureCoordinates(0, floats);
            faces.assign(static_cast<size_t>(faceCount) * 3, -1);
            const int32_t written = renderer.getFaces(faces);
            FUZZ_CHECK(written == 0 || written == faceCount);
            for (int32_t i = 0; i < written * 3; ++i)
                FUZZ_CHECK(static_cast<uint16_t>(faces[i]) < static_cast<uint32_t>(vertices));
            float color[4];
            renderer.getAmbientColor(color);
            renderer.getDiffuseColor(color);
        }
    }
}

// Builds an instance of the pieces and runs it for a few frames.
inline void animate(CharacterPieces pieces) {
    CalInit();
    if (!pieces.skeleton) pieces.skeleton = LoadCoreSkeleton(textBank(kSkeleton));
    if (!pieces.mesh) pieces.mesh = LoadCoreMesh(textBank(kMesh));
    // The companion cycle is read without a skeleton, so it loads whatever skeleton was fuzzed.
    if (!pieces.animation) pieces.animation = LoadCoreAnimation(textBank(kAnimation), nullptr);
    if (!pieces.morph) pieces.morph = LoadCoreAnimatedMorph(textBank(kMorph));
    FUZZ_CHECK(pieces.skeleton && pieces.mesh && pieces.animation && pieces.morph);

    auto core = std::make_shared<CalCoreModel>();
    core->setCoreSkeleton(pieces.skeleton);
    const int meshId = core->addCoreMesh(pieces.mesh);
    const int animationId = core->addCoreAnimation(pieces.animation);
    const int morphId = core->addCoreAnimatedMorph(pieces.morph);
    if (pieces.material) core->addCoreMaterial(pieces.material);

    auto model = core->makemodel();
    FUZZ_CHECK(model != nullptr);
    model->attachMesh(meshId);
    model->getMixer()->blendCycle(animationId, 1.0f, 0.0f);
    model->getMorphTargetMixer()->blend(morphId, 1.0f, 0.0f);
    GlobalDeltaTimer->targetfps = 30.0f;
    GlobalDeltaTimer->delta = 1.0f;
    for (int frame = 0; frame < 4; ++frame) {
        model->update(0.3f);
        copyOut(*model->getRenderer());
    }
}

}  // namespace fuzzing
