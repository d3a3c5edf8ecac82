// Brushes: colour scaling, texture layers and frames, copying and comparison.

#include "engine/brush.h"

#include <gtest/gtest.h>

#include "engine/entity.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "tests/support/test_support.h"

namespace {

// A default brush is opaque white with no shine, blend, fx or textures. CreateBrush divides each 0
// to 255 component by 255, so 255 gives 1.0 and 128 gives 128/255.
TEST(Brush, NewAndCreatedBrushes) {
    TBrush b;
    EXPECT_EQ(b.red, 1.0f);
    EXPECT_EQ(b.green, 1.0f);
    EXPECT_EQ(b.blue, 1.0f);
    EXPECT_EQ(b.alpha, 1.0f);
    EXPECT_EQ(b.shine, 0.0f);
    EXPECT_EQ(b.blend, 0);
    EXPECT_EQ(b.fx, 0);
    EXPECT_EQ(b.no_texs, 0);
    EXPECT_EQ(b.tex_frame, 0);
    for (const auto& t : b.tex) EXPECT_EQ(t, nullptr);

    auto c = TBrush::CreateBrush(255, 128, 0);
    EXPECT_EQ(c->red, 1.0f);
    EXPECT_EQ(c->green, 128.0f / 255.0f);
    EXPECT_EQ(c->blue, 0.0f);
    // BrushColor scales in the same way and does not clamp: 51/255 gives 0.2 and 510/255 gives
    // 2.0.
    c->BrushColor(0, 51, 510);
    EXPECT_EQ(c->green, 0.2f);
    EXPECT_EQ(c->blue, 2.0f);  // not clamped
    c->BrushAlpha(0.5f);
    c->BrushShininess(1.5f);
    c->BrushBlend(3);
    c->BrushFX(17);
    EXPECT_EQ(c->alpha, 0.5f);
    EXPECT_EQ(c->shine, 1.5f);
    EXPECT_EQ(c->blend, 3);
    EXPECT_EQ(c->fx, 17);
    EXPECT_EQ(c->FreeBrush(), 0);
}

// Setting layer 3 fills tex[3] and raises no_texs to layer + 1 = 4, while lower slots stay null. A
// later call on a lower layer leaves the count at 4.
TEST(Brush, BrushTextureGrowsLayerCountAndClampsTheFrame) {
    TBrush b;
    auto t = std::make_shared<TTexture>();
    t->no_frames = 4;
    b.BrushTexture(t, 0, 3);
    EXPECT_EQ(b.no_texs, 4);
    EXPECT_EQ(b.tex[3], t);
    EXPECT_EQ(b.tex[0], nullptr);
    b.BrushTexture(t, 0, 1);
    EXPECT_EQ(b.no_texs, 4);  // never shrinks

    // The frame is clamped to 0 to no_frames - 1. With 4 frames, 7 becomes 3 and -2 becomes 0,
    // while 2 and 3 pass unchanged.
    const struct { int frame, expected; } frames[] = {{7, 3}, {-2, 0}, {2, 2}, {3, 3}};
    for (const auto& f : frames) {
        b.BrushTexture(t, f.frame, 0);
        EXPECT_EQ(b.tex_frame, f.expected) << "frame " << f.frame;
    }
    // Layers outside 0 to 7 and a Null texture change nothing.
    TBrush before = b;
    // Layers 8 and -1 lie outside the eight slots. These calls, like the null texture on layer 2,
    // must leave count, frame and slots as they were.
    b.BrushTexture(t, 1, 8);
    b.BrushTexture(t, 1, -1);
    b.BrushTexture(nullptr, 1, 2);
    EXPECT_EQ(b.no_texs, before.no_texs);
    EXPECT_EQ(b.tex_frame, before.tex_frame);
    EXPECT_EQ(b.tex[2], nullptr);
    // GetBrushTexture returns the slot's texture, and null for an empty slot, an index outside 0
    // to 7, or a null brush.
    EXPECT_EQ(TTexture::GetBrushTexture(&b, 3), t);
    EXPECT_EQ(TTexture::GetBrushTexture(&b, 2), nullptr);
    EXPECT_EQ(TTexture::GetBrushTexture(&b, 8), nullptr);
    EXPECT_EQ(TTexture::GetBrushTexture(&b, -1), nullptr);
    EXPECT_EQ(TTexture::GetBrushTexture(nullptr, 0), nullptr);
}

// Copy carries name, frame and shine, and shares the same texture pointers. Later edits to the
// copy's colour or slots must leave the original untouched.
TEST(Brush, CopySharesTexturesAndIsIndependent) {
    TBrush b;
    b.name = "metal";
    b.tex_frame = 2;
    b.shine = 0.5f;
    b.tex[0] = std::make_shared<TTexture>();
    b.no_texs = 1;
    auto c = b.Copy();
    EXPECT_EQ(c->name, "metal");
    EXPECT_EQ(c->tex_frame, 2);
    EXPECT_EQ(c->shine, 0.5f);
    EXPECT_EQ(c->tex[0], b.tex[0]);
    c->red = 0.0f;
    c->tex[1] = b.tex[0];
    EXPECT_EQ(b.red, 1.0f);
    EXPECT_EQ(b.tex[1], nullptr);
    // A fresh copy compares equal to its source, which CompareBrushes reports as 1.
    EXPECT_EQ(TBrush::CompareBrushes(&b, b.Copy().get()), 1);
}

// GetEntityBrush returns a separate brush holding the entity's values, so setting its red to 0
// must not reach e.brush. A null entity gives null.
TEST(Brush, GetEntityBrushReturnsACopy) {
    TEntity e;
    e.brush = TBrush::CreateBrush(255, 0, 0);
    auto b = TBrush::GetEntityBrush(&e);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, e.brush);
    EXPECT_EQ(b->red, 1.0f);
    b->red = 0.0f;
    EXPECT_EQ(e.brush->red, 1.0f);
    EXPECT_EQ(TBrush::GetEntityBrush(nullptr), nullptr);
}

TEST(Brush, GetSurfaceBrushReturnsACopy) {
    TSurface s;
    // A default TSurface already holds a brush, since its red is written directly here.
    s.brush->red = 0.5f;
    auto b = TBrush::GetSurfaceBrush(&s);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, s.brush);
    EXPECT_EQ(b->red, 0.5f);
    b->red = 0.0f;
    EXPECT_EQ(s.brush->red, 0.5f);
    EXPECT_EQ(TBrush::GetSurfaceBrush(nullptr), nullptr);
}

// Changing name or tex_frame still compares as 1, so they take no part. Count, colours, alpha,
// shine, blend, fx and slot contents all make brushes differ. A distinct texture object with the
// same file name still counts as different.
TEST(Brush, CompareBrushesDecidesOnDrawingValuesOnly) {
    auto tex_a = std::make_shared<TTexture>();
    auto tex_b = std::make_shared<TTexture>();
    tex_a->file = tex_b->file = "same.png";
    tex_b->flags = 4;
    auto base = [&] {
        TBrush b;
        b.tex[0] = tex_a;
        b.no_texs = 1;
        return b;
    };
    struct Case {
        const char* name;
        void (*change)(TBrush&, const std::shared_ptr<TTexture>&);
        int expected;
    };
    const Case cases[] = {
        {"name", [](TBrush& b, const auto&) { b.name = "other"; }, 1},
        {"tex_frame", [](TBrush& b, const auto&) { b.tex_frame = 5; }, 1},
        {"no_texs", [](TBrush& b, const auto&) { b.no_texs = 2; }, 0},
        {"red", [](TBrush& b, const auto&) { b.red = 0.5f; }, 0},
        {"green", [](TBrush& b, const auto&) { b.green = 0.5f; }, 0},
        {"blue", [](TBrush& b, const auto&) { b.blue = 0.5f; }, 0},
        {"alpha", [](TBrush& b, const auto&) { b.alpha = 0.5f; }, 0},
        {"shine", [](TBrush& b, const auto&) { b.shine = 0.5f; }, 0},
        {"blend", [](TBrush& b, const auto&) { b.blend = 1; }, 0},
        {"fx", [](TBrush& b, const auto&) { b.fx = 1; }, 0},
        {"layer emptied", [](TBrush& b, const auto&) { b.tex[0] = nullptr; }, 0},
        {"extra layer", [](TBrush& b, const auto& t) { b.tex[7] = t; }, 0},
        {"other texture, same file", [](TBrush& b, const auto& t) { b.tex[0] = t; }, 0},
    };
    // Each case edits only the second of a fresh pair built by base. Both argument orders must
    // give the same answer.
    for (const Case& c : cases) {
        TBrush a = base();
        TBrush b = base();
        c.change(b, tex_b);
        EXPECT_EQ(TBrush::CompareBrushes(&a, &b), c.expected) << c.name;
        EXPECT_EQ(TBrush::CompareBrushes(&b, &a), c.expected) << c.name << " (swapped)";
    }
    TBrush a = base();
    // Two nulls compare equal, while a null against a real brush does not.
    EXPECT_EQ(TBrush::CompareBrushes(nullptr, nullptr), 1);
    EXPECT_EQ(TBrush::CompareBrushes(&a, nullptr), 0);
    EXPECT_EQ(TBrush::CompareBrushes(nullptr, &a), 0);
}

// A missing file still yields a brush with one layer whose texture is null. The logged error names
// only the last part of the path.
TEST(Brush, LoadBrushOfAMissingFileHasAnEmptyFirstLayer) {
    testing_support::LogCapture log;
    auto b = TBrush::LoadBrush("no/such/texture.png", 1, 2.0f, 3.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->no_texs, 1);
    EXPECT_EQ(b->tex[0], nullptr);
    EXPECT_TRUE(log.contains("ERROR: Cannot find texture: texture.png"));
}

}  // namespace
