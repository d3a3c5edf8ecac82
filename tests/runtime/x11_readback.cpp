/*
 * Reads one pixel of what the X server shows for the graphics window, by fetching a 1 x 1 image at
 * (x, y) and keeping the low 24 bits; 0xDEADBEEF comes back when there is no window or no image.
 */
#include "tests/runtime/x11_readback.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

#include "runtime/graphics.h"

namespace testing_support {

uint32_t shownWindowPixel(int x, int y) {
    if (!rt::graphicsWindow()) return 0xDEADBEEF;
    XImage* image = XGetImage(glfwGetX11Display(), glfwGetX11Window(rt::graphicsWindow()), x, y, 1,
                              1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

}  // namespace testing_support
