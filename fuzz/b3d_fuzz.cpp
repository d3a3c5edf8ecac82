// The B3D model loader, as a program calls it (LoadAnimMesh on a file). A refused file leaves
// nothing behind (no entity, no cached texture); a loaded model animates through every frame
// of its sequence. (A file may hold several root nodes, which stay in the world after the
// first is freed, so the world is cleared after each input.)

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/texture.h"
#include "fuzz/fuzz_support.h"

namespace {

size_t countOf(const auto& list) {
    size_t n = 0;
    for (auto it = list.begin(); it != list.end(); ++it) ++n;
    return n;
}

// A private folder holding the one model file, so a texture named in the model finds nothing
// else to open.
const std::string& modelPath() {
    static const std::string path = [] {
        char folder[] = "/tmp/charview-b3d-fuzz-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/model.b3d";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        EngineInit();
        return true;
    }();
    (void)started;
    {
        std::ofstream file(modelPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const size_t entities = countOf(TEntity::world_entities);
    const size_t textures = countOf(TTexture::texture_cache);
    std::shared_ptr<TEntity> model;
    try {
        model = LoadAnimMesh(modelPath(), nullptr);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(countOf(TEntity::world_entities) == entities);
        FUZZ_CHECK(countOf(TTexture::texture_cache) == textures);
        return 0;
    }
    if (model) {
        const int32_t frames = AnimLength(model);
        Animate(model, 1, 1.0f, 0, 0);
        for (int32_t frame = 0; frame <= frames && frame < 64; ++frame) UpdateWorld(1.0f);
        SetAnimTime(model, static_cast<float>(frames) * 0.5f, 0);
        UpdateWorld(1.0f);
        FreeEntity(model);
    }
    ClearWorld(1, 1, 1);
    return 0;
}
