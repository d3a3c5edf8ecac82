#pragma once
// CalCoreMaterial: how one kind of character surface looks: three colours, a shininess and
// slots of texture maps (a file name and optional caller data each). The colours keep the
// material file's 0 to 255 values as they are.

#include <memory>
#include <optional>
#include <string>
#include <vector>

// An RGBA colour. New: all 0.
struct CalColor {
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;

    static CalColor FromColor(const CalColor& c) { return c; }
    static CalColor FromValues(float red, float green, float blue, float alpha) {
        return CalColor{red, green, blue, alpha};
    }
};

// One texture map: the file name as the material file writes it, and the caller's data.
struct CalMap {
    std::string filename;
    std::shared_ptr<void> userData;
};

class CalCoreMaterial {
public:
    // The stored colours themselves: a change through them changes the material.
    CalColor& getAmbientColor() { return m_ambientColor; }
    CalColor& getDiffuseColor() { return m_diffuseColor; }
    CalColor& getSpecularColor() { return m_specularColor; }
    // The setters keep a copy: later changes to c do not reach the material.
    void setAmbientColor(const CalColor& c) { m_ambientColor = c; }
    void setDiffuseColor(const CalColor& c) { m_diffuseColor = c; }
    void setSpecularColor(const CalColor& c) { m_specularColor = c; }

    float getShininess() const { return m_shininess; }
    void setShininess(float s) { m_shininess = s; }
    const std::shared_ptr<void>& getUserData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> o) { m_userData = std::move(o); }
    const std::string& getName() const { return m_name; }
    void setName(std::string s) { m_name = std::move(s); }
    const std::string& getFilename() const { return m_filename; }
    void setFilename(std::string s) { m_filename = std::move(s); }

    std::vector<std::optional<CalMap>>& getVectorMap() { return m_vectorMap; }
    // Map slots, empty ones included.
    int getMapCount() const { return static_cast<int>(m_vectorMap.size()); }
    // Replaces the slots by n empty ones. False for a negative or absurd n (nothing changes).
    bool reserve(int n);
    // Stores the map in slot i; False when i is not a slot.
    bool setMap(int i, CalMap map);
    // "" for a bad index or an empty slot.
    const std::string& getMapFilename(int i) const;
    // Null for a bad index or an empty slot.
    std::shared_ptr<void> getMapUserData(int i) const;
    // False for a bad index or an empty slot.
    bool setMapUserData(int i, std::shared_ptr<void> o);

    CalColor m_ambientColor;
    CalColor m_diffuseColor;
    CalColor m_specularColor;
    float m_shininess = 0.0f;
    std::vector<std::optional<CalMap>> m_vectorMap;
    std::shared_ptr<void> m_userData;
    std::string m_name;
    std::string m_filename;

private:
    const CalMap* map(int i) const;
};
