#include "engine/light.h"

#include <GL/gl.h>

std::array<int32_t, 8> TLight::light_ids = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3,
                                            GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7};
int32_t TLight::lights_in_use = 0;
int32_t TLight::max_lights = 8;
int32_t TLight::light_slot = 0;
TList<TLight> TLight::world_lights;

namespace {

// Takes the next free GL light id for a light of type l_type and gives it the fixed settings.
// False when all of them are taken.
bool takeLightId(int32_t l_type) {
    if (TLight::lights_in_use >= TLight::max_lights) return false;
    TLight::lights_in_use += 1;
    const GLenum id = static_cast<GLenum>(TLight::light_ids[TLight::lights_in_use - 1]);
    glEnable(id);
    const GLfloat white[4] = {1, 1, 1, 1};
    glLightfv(id, GL_SPECULAR, white);
    if (l_type > 1) glLightf(id, GL_CONSTANT_ATTENUATION, 0.0f);
    if (l_type == 3) glLightf(id, GL_SPOT_EXPONENT, 10.0f);
    return true;
}

}  // namespace

std::shared_ptr<TLight> TLight::CreateLight(int32_t l_type, TEntity* parent_ent) {
    if (lights_in_use >= max_lights) return nullptr;
    auto light = std::make_shared<TLight>();
    light->light_type = l_type;
    light->class_name = "Light";
    takeLightId(l_type);
    world_lights.push_back(light);
    light->AddParent(parent_ent);
    light->EntityListAdd(world_entities);
    light->ComputeMat();
    return light;
}

std::shared_ptr<TEntity> TLight::CopyEntity(TEntity* parent_ent) {
    // A copy drives a GL light of its own, like a created light: it takes a free id (and is not
    // made when none is left), so freeing it gives back an id it really took.
    if (lights_in_use >= max_lights) return nullptr;
    auto copy = std::make_shared<TLight>();
    takeLightId(light_type);
    CopyBaseInto(copy, parent_ent);
    world_lights.push_back(copy);
    copy->light_type = light_type;
    copy->range = range;
    copy->red = red, copy->green = green, copy->blue = blue;
    copy->inner_ang = inner_ang;
    copy->outer_ang = outer_ang;
    return copy;
}

int32_t TLight::FreeEntity() {
    const std::shared_ptr<TEntity> self = weak_from_this().lock();
    TEntity::FreeEntity();
    // Only a light still in the world gives its id back, so freeing twice frees one id.
    if (ListRemove(world_lights, this) && lights_in_use > 0) {
        lights_in_use -= 1;
        glDisable(static_cast<GLenum>(light_ids[lights_in_use]));
    }
    return 0;
}

int32_t TLight::Update() {
    light_slot += 1;
    if (light_slot > lights_in_use) light_slot = 1;
    const GLenum id = static_cast<GLenum>(light_ids[light_slot - 1]);
    if (Hidden() == 1) {
        glDisable(id);
        return 0;
    }
    glEnable(id);
    glPushMatrix();
    glMultMatrixf(mat.data());
    const GLfloat directional[4] = {0, 0, 1, 0};
    const GLfloat positional[4] = {0, 0, 0, 1};
    glLightfv(id, GL_POSITION, light_type < 2 ? directional : positional);
    const GLfloat diffuse[4] = {red, green, blue, 1.0f};
    glLightfv(id, GL_DIFFUSE, diffuse);
    // The id may have been set up for another light (ids follow the order of world_lights, which
    // changes when a light is freed): the settings CreateLight gives an id for this light's type
    // are given again, and a light that is not a spot gets GL's uncut cone.
    if (light_type == 2 || light_type == 3) {
        glLightf(id, GL_CONSTANT_ATTENUATION, 0.0f);
        glLightf(id, GL_LINEAR_ATTENUATION, range);
    }
    if (light_type == 3) {
        const GLfloat dir[3] = {0, 0, -1};
        glLightfv(id, GL_SPOT_DIRECTION, dir);
        glLightf(id, GL_SPOT_EXPONENT, 10.0f);
        glLightf(id, GL_SPOT_CUTOFF, outer_ang);
    } else {
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    }
    glPopMatrix();
    return 0;
}

int32_t TLight::LightRange(float light_range) {
    range = 1.0f / light_range;
    return 0;
}

int32_t TLight::LightColor(float r, float g, float b) {
    red = r / 255.0f;
    green = g / 255.0f;
    blue = b / 255.0f;
    return 0;
}

int32_t TLight::LightConeAngles(float inner, float outer) {
    inner_ang = inner / 2.0f;
    outer_ang = outer / 2.0f;
    return 0;
}

std::shared_ptr<TPivot> TPivot::CreatePivot(TEntity* parent_ent) {
    auto piv = std::make_shared<TPivot>();
    piv->class_name = "Pivot";
    piv->AddParent(parent_ent);
    piv->EntityListAdd(world_entities);
    piv->ComputeMat();
    return piv;
}

std::shared_ptr<TEntity> TPivot::CopyEntity(TEntity* parent_ent) {
    auto copy = std::make_shared<TPivot>();
    CopyBaseInto(copy, parent_ent);
    return copy;
}
