/*
 * Keeps the core model's id-indexed arrays through shared helpers: append hands out the next
 * index, slot and unload check the range and log on failure, and addName stores a name with its id
 * as decimal text that idFromName parses back. Unloading only nulls a slot, so later ids never
 * shift. Material threads form a two-level IntMap: thread id to a map of set id to material id
 * text. createCoreMaterialThread must run before setCoreMaterialId can store into that thread.
 */
#include "anim/core_model.h"

#include "runtime/debug_log.h"
#include "runtime/text.h"

namespace {

// id is checked for being non-negative before the cast, so a negative id never becomes a huge
// size_t.
template <typename T>
bool validId(const std::vector<T>& v, int id) {
    return id >= 0 && static_cast<size_t>(id) < v.size();
}

// An unknown name gives -1; otherwise the stored text is parsed, e.g. "3" gives 3.
int idFromName(const StringMap& map, std::string_view name) {
    return map.Contains(name) ? rt::textToInt(map.Get(name)) : -1;
}

// A null object is stored as well and still receives an id.
template <typename T>
int append(std::vector<std::shared_ptr<T>>& v, std::shared_ptr<T> object) {
    v.push_back(std::move(object));
    return static_cast<int>(v.size()) - 1;
}

template <typename T>
std::shared_ptr<T> slot(const std::vector<std::shared_ptr<T>>& v, int id, const char* message) {
    if (!validId(v, id)) {
        rt::DebugLog(message);
        return nullptr;
    }
    return v[id];
}

// Only the range is checked, so unloading an already empty slot again still returns its id. Names
// stay mapped, so name lookups keep returning the emptied id.
template <typename T>
int unload(std::vector<std::shared_ptr<T>>& v, int id, const char* message) {
    if (!validId(v, id)) {
        rt::DebugLog(message);
        return -1;
    }
    v[id] = nullptr;
    return id;
}

// The name is mapped even when the slot is empty; only a present object also gets setName.
template <typename T>
bool addName(std::vector<std::shared_ptr<T>>& v, StringMap& map, std::string_view name, int id,
             const char* message) {
    if (!validId(v, id)) {
        rt::DebugLog(message);
        return false;
    }
    if (v[id]) v[id]->setName(std::string(name));
    map.Set(name, rt::intToText(id));
    return true;
}

constexpr const char* kInvalidAnimation = "Invalid Animation ID";
constexpr const char* kInvalidMaterial = "Invalid Material ID";
constexpr const char* kInvalidMesh = "Invalid Mesh ID";

}  // namespace

// Morph animations, animated morphs and materials are not scaled.
void CalCoreModel::scale(float factor) {
    if (m_coreSkeleton) m_coreSkeleton->scale(factor);
    for (auto& animation : m_vectorCoreAnimation)
        if (animation) animation->scale(factor);
    for (auto& mesh : m_vectorCoreMesh)
        if (mesh) mesh->scale(factor);
}

// Animations.

int CalCoreModel::addCoreAnimation(std::shared_ptr<CalCoreAnimation> animation) {
    return append(m_vectorCoreAnimation, std::move(animation));
}
std::shared_ptr<CalCoreAnimation> CalCoreModel::getCoreAnimation(int id) const {
    return slot(m_vectorCoreAnimation, id, kInvalidAnimation);
}
int CalCoreModel::loadCoreAnimation(std::string_view) {
    rt::DebugLog("Not Implemented! use Loader Type");
    return -1;
}
int CalCoreModel::unloadCoreAnimationbyID(int id) {
    return unload(m_vectorCoreAnimation, id, kInvalidAnimation);
}
// An unknown name yields -1, which the unload then logs as an invalid id.
int CalCoreModel::unloadCoreAnimation(std::string_view name) {
    return unloadCoreAnimationbyID(getCoreAnimationId(name));
}
bool CalCoreModel::saveCoreAnimation(std::string_view, int) {
    rt::DebugLog("Not Implemented! use Saver Type");
    return false;
}
bool CalCoreModel::addAnimationName(std::string_view name, int id) {
    return addName(m_vectorCoreAnimation, m_animationName, name, id, kInvalidAnimation);
}
int CalCoreModel::getCoreAnimationId(std::string_view name) const {
    return idFromName(m_animationName, name);
}

// Morph animations and animated morphs.

int CalCoreModel::addCoreMorphAnimation(std::shared_ptr<CalCoreMorphAnimation> morph) {
    return append(m_vectorCoreMorphAnimation, std::move(morph));
}
// Reusing the first null slot hands freed ids out again, e.g. slots [A, null, C] give the new
// morph id 1.
int CalCoreModel::addCoreAnimatedMorph(std::shared_ptr<CalCoreAnimatedMorph> morph) {
    for (size_t i = 0; i < m_vectorCoreAnimatedMorph.size(); ++i) {
        if (!m_vectorCoreAnimatedMorph[i]) {
            m_vectorCoreAnimatedMorph[i] = std::move(morph);
            return static_cast<int>(i);
        }
    }
    return append(m_vectorCoreAnimatedMorph, std::move(morph));
}
bool CalCoreModel::removeCoreAnimatedMorph(int id) {
    // A bad id or an already empty slot returns false without a log message.
    if (!validId(m_vectorCoreAnimatedMorph, id) || !m_vectorCoreAnimatedMorph[id]) return false;
    m_vectorCoreAnimatedMorph[id] = nullptr;
    return true;
}
std::shared_ptr<CalCoreMorphAnimation> CalCoreModel::getCoreMorphAnimation(int id) const {
    return slot(m_vectorCoreMorphAnimation, id, "Invalid Morph ID");
}
std::shared_ptr<CalCoreAnimatedMorph> CalCoreModel::getCoreAnimatedMorph(int id) const {
    // Unlike slot(), this lookup never logs.
    return validId(m_vectorCoreAnimatedMorph, id) ? m_vectorCoreAnimatedMorph[id] : nullptr;
}

// Materials.

int CalCoreModel::addCoreMaterial(std::shared_ptr<CalCoreMaterial> material) {
    return append(m_vectorCoreMaterial, std::move(material));
}
bool CalCoreModel::createCoreMaterialThread(int threadId) {
    // Any existing map for this thread is replaced, which drops all of its set entries.
    m_mapmapCoreMaterialThread.Set(threadId, std::make_shared<IntMap>());
    return true;
}
std::shared_ptr<CalCoreMaterial> CalCoreModel::getCoreMaterial(int id) const {
    return slot(m_vectorCoreMaterial, id, kInvalidMaterial);
}
int CalCoreModel::getCoreMaterialId(std::string_view name) const {
    return idFromName(m_materialName, name);
}
int CalCoreModel::getCoreMaterialIdbyID(int threadId, int setId) const {
    // The cast relies on each entry of the thread map being an IntMap, as createCoreMaterialThread
    // stores.
    const auto sets = std::static_pointer_cast<IntMap>(m_mapmapCoreMaterialThread.Get(threadId));
    if (!sets) return -1;
    // Set entries are decimal text written by setCoreMaterialId, e.g. "7" gives 7.
    const auto text = std::static_pointer_cast<std::string>(sets->Get(setId));
    if (!text) return -1;
    return rt::textToInt(*text);
}
int CalCoreModel::loadCoreMaterial(std::string_view) {
    rt::DebugLog("Not implmented use Loader Type!");
    return -1;
}
int CalCoreModel::unloadCoreMaterialbyID(int id) {
    return unload(m_vectorCoreMaterial, id, kInvalidMaterial);
}
int CalCoreModel::unloadCoreMaterial(std::string_view name) {
    return unloadCoreMaterialbyID(getCoreMaterialId(name));
}
bool CalCoreModel::saveCoreMaterial(std::string_view, int) {
    rt::DebugLog("Not Implemented, Use Saver Type!");
    return false;
}
bool CalCoreModel::setCoreMaterialId(int threadId, int setId, int coreMaterialId) {
    const auto sets = std::static_pointer_cast<IntMap>(m_mapmapCoreMaterialThread.Get(threadId));
    if (!sets) return false;
    // coreMaterialId is not checked against the material array; it is stored as text.
    sets->Set(setId, std::make_shared<std::string>(rt::intToText(coreMaterialId)));
    return true;
}
bool CalCoreModel::addMaterialName(std::string_view name, int id) {
    return addName(m_vectorCoreMaterial, m_materialName, name, id, kInvalidMaterial);
}

// Meshes.

int CalCoreModel::addCoreMesh(std::shared_ptr<CalCoreMesh> mesh) {
    return append(m_vectorCoreMesh, std::move(mesh));
}
std::shared_ptr<CalCoreMesh> CalCoreModel::getCoreMesh(int id) const {
    return slot(m_vectorCoreMesh, id, kInvalidMesh);
}
int CalCoreModel::loadCoreMesh(std::string_view) {
    rt::DebugLog("Not Implemented, please use Loader Type");
    return -1;
}
int CalCoreModel::unloadCoreMeshbyID(int id) {
    return unload(m_vectorCoreMesh, id, kInvalidMesh);
}
int CalCoreModel::unloadCoreMesh(std::string_view name) {
    return unloadCoreMeshbyID(getCoreMeshId(name));
}
bool CalCoreModel::saveCoreMesh(std::string_view, int) {
    rt::DebugLog("Not Implemented, Use Saver Type");
    return false;
}
bool CalCoreModel::addMeshName(std::string_view name, int id) {
    return addName(m_vectorCoreMesh, m_meshName, name, id, kInvalidMesh);
}
int CalCoreModel::getCoreMeshId(std::string_view name) const {
    return idFromName(m_meshName, name);
}

// Skeleton.

int CalCoreModel::loadCoreSkeleton(std::string_view) {
    rt::DebugLog("Not Implemented use Loader Type");
    return -1;
}
bool CalCoreModel::saveCoreSkeleton(std::string_view) {
    rt::DebugLog("Not Implemented use Saver Type");
    return false;
}
void CalCoreModel::setCoreSkeleton(std::shared_ptr<CalCoreSkeleton> skeleton) {
    // On a null skeleton, the previous skeleton stays in place.
    if (!skeleton) {
        rt::DebugLog("Cannot set NULL Skeleton!");
        return;
    }
    m_coreSkeleton = std::move(skeleton);
}
void CalCoreModel::addBoneName(std::string_view name, int id) {
    // mapCoreBoneName's result is ignored, so a bad bone id is silently dropped.
    if (m_coreSkeleton) m_coreSkeleton->mapCoreBoneName(id, name);
}
int CalCoreModel::getBoneId(std::string_view name) const {
    return m_coreSkeleton ? m_coreSkeleton->getCoreBoneId(name) : -1;
}
