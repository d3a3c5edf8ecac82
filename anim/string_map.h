#pragma once
// StringMap (text to text) and IntMap (integer to object): small maps kept as arrays in the
// order keys were first inserted and searched from the front. They hold a handful of entries
// (bone names, animation and material names, material threads), so a linear search is the
// right tool. There is no removal.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct StringNode {
    std::string key;
    std::string value;

    static StringNode FromData(std::string key, std::string value) {
        return StringNode{std::move(key), std::move(value)};
    }
};

class StringMap {
public:
    // Replaces the value of the node with this key (case-sensitive), or appends a node.
    void Set(std::string_view key, std::string_view value);
    // Logs "Mapsize: " and the node count before the insertion, then does what Set does.
    void Add(std::string_view key, std::string_view value);
    bool Contains(std::string_view key) const;
    // The value of the key; "" when it is missing.
    const std::string& Get(std::string_view key) const;

    std::vector<StringNode> smap;

private:
    const StringNode* find(std::string_view key) const;
};

struct IntNode {
    int32_t key = 0;
    std::shared_ptr<void> value;

    static IntNode FromData(int32_t key, std::shared_ptr<void> value) {
        return IntNode{key, std::move(value)};
    }
};

class IntMap {
public:
    // Set and Add both replace the value of the node with this key, or append a node.
    void Set(int32_t key, std::shared_ptr<void> value);
    void Add(int32_t key, std::shared_ptr<void> value) { Set(key, std::move(value)); }
    bool Contains(int32_t key) const;
    // The value of the key; null when it is missing (a stored null also reads as null).
    std::shared_ptr<void> Get(int32_t key) const;

    std::vector<IntNode> smap;
};
