// Model files shaped to make the B3D loader spend as much memory as it can per byte of file:
// the peak heap in use while one loads (or is refused) stays within a fixed multiple of the
// file's size at about 100 KB and about 1 MB, so cost that grows faster than the file fails.
// Needs the allocation hooks of the sanitizer build; elsewhere the loads run unchecked.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/b3d_loader.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/b3d_writer.h"
#include "tests/support/test_support.h"

namespace {

using b3d_writer::Bytes;
using b3d_writer::chunk;

// Peak heap while loading: TModel::kMemoryFloor, plus so many bytes per byte of file. The
// loader charges what it makes (entities, surfaces, vertices, triangles, bone slots, brushes,
// textures) against a budget of that floor plus TModel::kMemoryPerFileByte (48) per byte; on
// top come the file itself, read whole, and small arrays it does not charge. A real model needs
// about 25 per byte at most. Growth faster than linear fails at 1 MB if not already at 100 KB
// (the loader before its budgets grew with the file reached 2,000 per byte at 100 KB).
constexpr double kBytesPerFileByte = 72;
// Key arrays have a fixed ceiling of their own, whatever the file's size: a flag and ten floats
// per slot.
constexpr double kKeyArrayBytes = 44.0 * static_cast<double>(TModel::kMaxTotalKeys);
// Header, then `body` repeated until the file is about `target` bytes.
std::string repeated(const std::string& head, const std::string& body, size_t target) {
    std::string all = head;
    while (all.size() + body.size() <= target) all += body;
    return b3d_writer::file(all);
}

std::string vrtsPlain(int n) {
    Bytes v;
    v.i(0).i(0).i(0);
    for (int k = 0; k < n; ++k) v.f(static_cast<float>(k)).f(0).f(0);
    return chunk("VRTS", v.b);
}
std::string tris(int32_t brush, int32_t a, int32_t b, int32_t c) {
    return chunk("TRIS", Bytes().i(brush).i(a).i(b).i(c).b);
}
std::string brushes(int n, int layers) {
    Bytes b;
    b.i(layers);
    for (int k = 0; k < n; ++k) {
        b.s("b").f(1).f(1).f(1).f(1).f(0).i(1).i(0);
        for (int l = 0; l < layers; ++l) b.i(-1);
    }
    return chunk("BRUS", b.b);
}
std::string nodeHead(const std::string& name) {
    return Bytes().s(name).f(0).f(0).f(0).f(1).f(1).f(1).f(1).f(0).f(0).f(0).b;
}

// MESH chunks each inside the one before, every length covering the rest of the file.
std::string nestedMeshes(size_t target) {
    const size_t n = (target - 12) / 12;
    Bytes b;
    for (size_t k = 0; k < n; ++k)
        b.raw("MESH").i(static_cast<int32_t>(4 + 12 * (n - 1 - k))).i(-1);
    return b3d_writer::file(b.b);
}

// NODE chains 99 deep, one after another: every node makes a mesh entity.
std::string deepNodes(size_t target) {
    const std::string head = nodeHead("n");
    std::string chain;
    for (int k = 0; k < 99; ++k) chain = chunk("NODE", head + chain);
    return repeated("", chain, target);
}

struct Shape {
    const char* what;
    std::function<std::string(size_t)> make;
    bool key_arrays = false;  // may spend the key ceiling on top of its multiple of the file
};

const Shape kShapes[] = {
    // Each bone joins its own mesh's bone list at its load-wide number.
    {"MESH and BONE pairs",
     [](size_t t) { return repeated("", Bytes().raw("MESH").i(4).i(-1).raw("BONE").i(0).b, t); }},
    {"MESH chunks nested in one another", nestedMeshes},
    {"NODE chains 99 deep", deepNodes},
    // Every TRIS chunk starts a surface that copies the whole vertex range out of the VRTS.
    {"one-triangle surfaces spanning a large VRTS chunk",
     [](size_t t) {
         const int verts = static_cast<int>(t / 24);
         return repeated(
             brushes(1, 0) +
                 chunk("NODE", nodeHead("m") + chunk("MESH", Bytes().i(-1).b + vrtsPlain(verts))),
             tris(-1, 0, 1, verts - 1) + tris(0, 0, 1, verts - 1), t);
     }},
    // Every ANIM chunk gives each surface made so far an animated copy; every lone TRIS chunk
    // rebuilds the normals of the whole mesh.
    {"TRIS and ANIM pairs",
     [](size_t t) {
         return repeated(chunk("MESH", Bytes().i(-1).b) + vrtsPlain(64),
                         tris(-1, 0, 1, 63) + chunk("ANIM", Bytes().i(0).i(0).f(30).b), t);
     }},
    {"brushes of eight layers and missing textures",
     [](size_t t) {
         Bytes texs;
         while (texs.b.size() < t / 2) texs.s("missing.png").i(1).i(2).f(0).f(0).f(1).f(1).f(0);
         return b3d_writer::file(chunk("TEXS", texs.b) + brushes(static_cast<int>(t / 2 / 60), 8));
     }},
    // Bones of a long animation: every bone's key arrays hold every frame (refused once they
    // pass the key ceiling, before any key array is made).
    {"bones of a long animation",
     [](size_t t) {
         return repeated(chunk("MESH", Bytes().i(-1).b) + vrtsPlain(3) +
                             chunk("ANIM", Bytes().i(0).i(100000).f(30).b),
                         chunk("BONE", ""), t);
     }},
    // One key at the highest frame a file may name, again and again: one bone's arrays hold
    // 2^20 slots (46 MB), which a small file may rightly ask for.
    {"KEYS chunks at the highest frame",
     [](size_t t) {
         return repeated(chunk("MESH", Bytes().i(-1).b) + vrtsPlain(3) +
                             chunk("ANIM", Bytes().i(0).i(1).f(30).b) + chunk("BONE", ""),
                         chunk("KEYS", Bytes().i(0).i(TModel::kMaxFrames - 1).b), t);
     },
     true},
    {"many KEYS chunks of one key",
     [](size_t t) {
         return repeated(
             chunk("MESH", Bytes().i(-1).b) + vrtsPlain(3) +
                 chunk("ANIM", Bytes().i(0).i(10).f(30).b) + chunk("BONE", ""),
             chunk("KEYS", Bytes().i(7).i(5).f(0).f(0).f(0).f(1).f(1).f(1).f(1).f(0).f(0).f(0).b),
             t);
     }},
};

class B3dAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
    }
    void TearDown() override { EngineReset(); }
    testing_support::TempFolder dir_;
};

TEST_F(B3dAllocation, PeakMemoryStaysLinearInTheFileSize) {
    const std::string path = (dir_.path() / "m.b3d").string();
    for (const Shape& shape : kShapes) {
        for (const size_t target : {size_t{100} << 10, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(target) + " bytes");
            const std::string bytes = shape.make(target);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            size_t peak = 0;
            {
                testing_support::AllocationWatch watch;
                try {
                    TModel::LoadAnimB3D(path, nullptr);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid b3d file");
                }
                peak = watch.peak();
            }
            EngineReset();
            if (!testing_support::AllocationWatch::available()) continue;
            const double bound = static_cast<double>(TModel::kMemoryFloor) +
                                 kBytesPerFileByte * static_cast<double>(bytes.size()) +
                                 (shape.key_arrays ? kKeyArrayBytes : 0);
            EXPECT_LE(static_cast<double>(peak), bound)
                << static_cast<double>(peak) / static_cast<double>(bytes.size()) << " per byte";
            if (static_cast<double>(peak) > bound) break;  // a larger file only fails slower
        }
    }
}

// A small file claiming key slots far past the ceiling is refused before any key array is
// allocated: the peak stays within the bound of a file without keys.
TEST_F(B3dAllocation, KeySlotsPastTheCeilingAreRefusedBeforeTheyAreAllocated) {
    const std::string path = (dir_.path() / "m.b3d").string();
    const std::string mesh = chunk("MESH", Bytes().i(-1).b) + vrtsPlain(3);
    auto bones = [&](int32_t frames, const std::string& bone) {
        std::string all = mesh + chunk("ANIM", Bytes().i(0).i(frames).f(30).b);
        for (int k = 0; k < 1000; ++k) all += bone;
        return b3d_writer::file(all);
    };
    // Each claims 1,000 x (2^20 + 1) key slots, 250 times the ceiling (46 GB).
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"1,000 bones of the longest animation", bones(TModel::kMaxFrames, chunk("BONE", ""))},
        {"1,000 bones each keyed at the highest frame",
         bones(0, chunk("BONE", "") + chunk("KEYS", Bytes().i(0).i(TModel::kMaxFrames).b))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        size_t peak = 0;
        {
            testing_support::AllocationWatch watch;
            try {
                TModel::LoadAnimB3D(path, nullptr);
                ADD_FAILURE() << "loaded";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid b3d file");
            }
            peak = watch.peak();
        }
        EXPECT_TRUE(TEntity::world_entities.empty());
        EngineReset();
        if (!testing_support::AllocationWatch::available()) continue;
        EXPECT_LE(static_cast<double>(peak),
                  static_cast<double>(TModel::kMemoryFloor) +
                      kBytesPerFileByte * static_cast<double>(c.bytes.size()));
    }
}

}  // namespace
