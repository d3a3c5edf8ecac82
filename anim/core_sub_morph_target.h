#pragma once
// CalCoreSubMorphTarget: one morph target of a core submesh, one blend vertex per vertex of the
// submesh in the same order; its name is what the instance matches when a weight is set by name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/vertex.h"

// A vertex of a morph target: the position and normal the vertex takes at full weight.
struct CalBlendVertex : CalVertex {};

class CalCoreSubMorphTarget {
public:
    static std::shared_ptr<CalCoreSubMorphTarget> Create(std::string name) {
        auto t = std::make_shared<CalCoreSubMorphTarget>();
        t->m_name = std::move(name);
        return t;
    }

    int getBlendVertexCount() const { return static_cast<int>(m_vectorBlendVertex.size()); }
    // Slots may be empty: a vertex the target does not move. The non-const getter counts as a
    // change (see getVersion).
    std::vector<std::optional<CalBlendVertex>>& getVectorBlendVertex() {
        touch();
        return m_vectorBlendVertex;
    }
    const std::vector<std::optional<CalBlendVertex>>& getVectorBlendVertex() const {
        return m_vectorBlendVertex;
    }
    // Resizes to n slots, keeping the first n; new slots are empty. False for a negative or
    // absurd n (nothing changes).
    bool reserve(int n);
    // False when i is not a slot.
    bool setBlendVertex(int i, CalBlendVertex v);

    const std::string& getName() const { return m_name; }

    // Changes so far to the blend vertices, which instances keep flattened copies of: reserve,
    // setBlendVertex and the non-const getter count; direct writers of m_vectorBlendVertex
    // call touch().
    uint64_t getVersion() const { return m_version; }
    void touch() { ++m_version; }

    std::vector<std::optional<CalBlendVertex>> m_vectorBlendVertex;
    std::string m_name = "morph";

private:
    uint64_t m_version = 0;
};
