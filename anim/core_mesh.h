#pragma once
// CalCoreMesh: the shared geometry of one mesh of a character kind, a list of core submeshes.

#include <memory>
#include <string>
#include <vector>

#include "anim/core_submesh.h"

class CalCoreMesh {
public:
    // Appends the submesh and returns its index (null is refused with -1).
    int addCoreSubmesh(std::shared_ptr<CalCoreSubmesh> submesh);
    // Null after logging "Invalid Submesh Handle" for a bad index.
    std::shared_ptr<CalCoreSubmesh> getCoreSubmesh(int i) const;
    int getCoreSubmeshCount() const { return static_cast<int>(m_vectorCoreSubmesh.size()); }
    std::vector<std::shared_ptr<CalCoreSubmesh>>& getVectorCoreSubmesh() {
        return m_vectorCoreSubmesh;
    }
    const std::vector<std::shared_ptr<CalCoreSubmesh>>& getVectorCoreSubmesh() const {
        return m_vectorCoreSubmesh;
    }

    // Turns the positions and normals of another mesh of the same layout into a new morph
    // target (named "morph") of every submesh. Returns the new target's index in the first
    // submesh, or -1 after logging "Morph Mesh Mismatch", "Empty Submeshes" or
    // "Vertice Mismatch" (checked in that order, before anything changes).
    int addAsMorphTarget(const CalCoreMesh* other);
    int addAsMorphTarget(const std::shared_ptr<CalCoreMesh>& other) {
        return addAsMorphTarget(other.get());
    }

    // Scales every submesh.
    void scale(float factor);

    void setFilename(std::string s) { m_filename = std::move(s); }
    const std::string& getFilename() const { return m_filename; }
    void setName(std::string s) { m_name = std::move(s); }
    const std::string& getName() const { return m_name; }

    std::vector<std::shared_ptr<CalCoreSubmesh>> m_vectorCoreSubmesh;
    std::string m_name;
    std::string m_filename;
};
