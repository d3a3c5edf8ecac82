#pragma once
// The GL state steps of the older mesh drawing routine (TMesh::DrawingStates):
// - before the surfaces, a mesh with an order other than 0 turns the depth test and depth
//   writes off, an unordered one turns both on;
// - a surface with alpha_enable 1 is blended and writes no depth, any other is not blended and
//   writes depth, whatever the mesh's order;
// - the blend functions are the current ones;
// - a masked texture layer turns the alpha test on and leaves the alpha function (GEQUAL 0.5,
//   the only one the program sets) and the depth mask as they are.
// A program draws with them once it installs them in TMesh::drawing_states.

#include "engine/mesh.h"

namespace older {

TMesh::DrawingStates MeshDrawingStates();

}  // namespace older
