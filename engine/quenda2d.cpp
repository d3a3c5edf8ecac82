#include "engine/quenda2d.h"

#include <GL/glew.h>

#include "engine/global.h"
#include "engine/hardware_info.h"
#include "runtime/text2d.h"

namespace {

// Every attribute group of the server and client stacks.
constexpr GLbitfield kAllAttribBits = 0xFFFFF;
constexpr GLbitfield kAllClientAttribBits = 0xFFFFFFFF;

// The matrix stacks saved and given back, in this order. GL_COLOR belongs to the imaging subset;
// a driver without it refuses the mode and the push or pop goes to the texture stack instead,
// the same way on both sides, so the stacks stay balanced.
constexpr GLenum kMatrixModes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE, GL_COLOR};

}  // namespace

int32_t TQuenda2D::Text(int32_t x, int32_t y, const std::string& text) {
    // The font texture goes on unit 0. The unit selectors are only there when the driver has
    // multitexture: without them unit 0 is the only unit anyway.
    if (THardwareInfo::vbo_support && glActiveTextureARB != nullptr &&
        glClientActiveTextureARB != nullptr) {
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    glEnable(GL_BLEND);
    rt::drawText(text, x, y);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    return 0;
}

int32_t TQuenda2D::BeginPictrel() {
    glPopClientAttrib();
    glPopAttrib();
    for (GLenum mode : kMatrixModes) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    return 0;
}

int32_t TQuenda2D::EndPictrel() {
    glPushAttrib(kAllAttribBits);
    glPushClientAttrib(kAllClientAttribBits);
    for (GLenum mode : kMatrixModes) {
        glMatrixMode(mode);
        glPushMatrix();
    }
    TGlobal::EnableStates();
    glDisable(GL_TEXTURE_2D);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glClearDepth(1);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glAlphaFunc(GL_GEQUAL, 0.5f);
    return 0;
}
