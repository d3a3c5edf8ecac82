/*
 * Implements the linear-search maps: lookups scan smap from the front and stop at the first equal
 * key, and Set either overwrites that node or appends a new one.
 */
#include "anim/string_map.h"

#include "runtime/debug_log.h"
#include "runtime/text.h"

const StringNode* StringMap::find(std::string_view key) const {
    for (const auto& node : smap)
        if (node.key == key) return &node;
    return nullptr;
}

void StringMap::Set(std::string_view key, std::string_view value) {
    for (auto& node : smap) {
        if (node.key == key) {
            // Replacing keeps the node in its place, so iteration order stays that of first
            // insertion.
            node.value = value;
            return;
        }
    }
    smap.push_back(StringNode{std::string(key), std::string(value)});
}

void StringMap::Add(std::string_view key, std::string_view value) {
    if (rt::DebugLogEnabled()) rt::DebugLog("Mapsize: " + rt::intToText(smap.size()));
    Set(key, value);
}

bool StringMap::Contains(std::string_view key) const {
    return find(key) != nullptr;
}

const std::string& StringMap::Get(std::string_view key) const {
    // A static empty string keeps the returned reference valid; a reference to a stored value can
    // dangle once a later Set appends and the vector reallocates.
    static const std::string empty;
    const StringNode* node = find(key);
    return node ? node->value : empty;
}

void IntMap::Set(int32_t key, std::shared_ptr<void> value) {
    for (auto& node : smap) {
        if (node.key == key) {
            node.value = std::move(value);
            return;
        }
    }
    smap.push_back(IntNode{key, std::move(value)});
}

bool IntMap::Contains(int32_t key) const {
    for (const auto& node : smap)
        if (node.key == key) return true;
    return false;
}

std::shared_ptr<void> IntMap::Get(int32_t key) const {
    for (const auto& node : smap)
        if (node.key == key) return node.value;
    return nullptr;
}
