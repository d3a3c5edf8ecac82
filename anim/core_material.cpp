/*
 * Manages a material's map slots; map() is the single check of index range and empty slot that the
 * lookups and setters share.
 */
#include "anim/core_material.h"

#include "anim/limits.h"

bool CalCoreMaterial::reserve(int n) {
    if (n < 0 || n > kCalMaxReserveCount) return false;
    // Any maps already stored are discarded.
    m_vectorMap.assign(static_cast<size_t>(n), std::nullopt);
    return true;
}

bool CalCoreMaterial::setMap(int i, CalMap map) {
    if (i < 0 || i >= getMapCount()) return false;
    m_vectorMap[i] = std::move(map);
    return true;
}

const CalMap* CalCoreMaterial::map(int i) const {
    if (i < 0 || i >= getMapCount() || !m_vectorMap[i]) return nullptr;
    return &*m_vectorMap[i];
}

const std::string& CalCoreMaterial::getMapFilename(int i) const {
    // A static string lets the bad-index case return a reference that stays valid.
    static const std::string empty;
    const CalMap* m = map(i);
    return m ? m->filename : empty;
}

std::shared_ptr<void> CalCoreMaterial::getMapUserData(int i) const {
    const CalMap* m = map(i);
    return m ? m->userData : nullptr;
}

bool CalCoreMaterial::setMapUserData(int i, std::shared_ptr<void> o) {
    if (!map(i)) return false;
    m_vectorMap[i]->userData = std::move(o);
    return true;
}
