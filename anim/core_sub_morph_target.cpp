/*
 * Resizes and fills blend-vertex slots with range checks, bumping the version on each success so
 * instances can tell that their flattened copies are stale.
 */
#include "anim/core_sub_morph_target.h"

#include "anim/limits.h"

bool CalCoreSubMorphTarget::reserve(int n) {
    if (n < 0 || n > kCalMaxReserveCount) return false;
    m_vectorBlendVertex.resize(static_cast<size_t>(n));
    touch();
    return true;
}

bool CalCoreSubMorphTarget::setBlendVertex(int i, CalBlendVertex v) {
    if (i < 0 || i >= getBlendVertexCount()) return false;
    m_vectorBlendVertex[i] = std::move(v);
    touch();
    return true;
}
