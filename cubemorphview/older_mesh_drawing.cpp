#include "cubemorphview/older_mesh_drawing.h"

#include <GL/glew.h>

namespace older {

namespace {

void depthByOrder(int32_t order) {
    if (order != 0) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
}

void blendingByAlpha(int32_t alpha_enable) {
    if (alpha_enable == 1) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

void maskedLayer(bool masked) {
    if (masked)
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
}

}  // namespace

TMesh::DrawingStates MeshDrawingStates() {
    // Blend mode 4 gets the current routine's GL_ONE, GL_ONE rather than whatever function was
    // set last (an earlier surface's, or the 2D text's).
    return {depthByOrder, blendingByAlpha, TMesh::CurrentDrawingStates().blend_function,
            maskedLayer};
}

}  // namespace older
