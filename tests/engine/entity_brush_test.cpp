// An entity's appearance: the setters write the entity's own brush.

#include <gtest/gtest.h>

#include "engine/brush.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/texture.h"

namespace {

class EntityBrushTest : public ::testing::Test {
protected:
    // Each test starts and ends with EngineReset, so entities and global lists made by one test
    // never reach the next.
    void SetUp() override { EngineReset(); }
    void TearDown() override { EngineReset(); }
};

// Only no_frames is set, which is the value EntityTexture clamps the requested frame against.
std::shared_ptr<TTexture> textureOfFrames(int frames) {
    auto tex = std::make_shared<TTexture>();
    tex->no_frames = frames;
    return tex;
}

TEST_F(EntityBrushTest, EveryEntityStartsWithItsOwnWhiteBrush) {
    auto a = TPivot::CreatePivot();
    auto b = TPivot::CreatePivot();
    ASSERT_NE(a->brush, nullptr);
    // The two pointers differ, so each pivot owns a separate brush and changing one entity's look
    // leaves the other unchanged.
    EXPECT_NE(a->brush, b->brush);
    EXPECT_EQ(a->brush->red, 1.0f);
    EXPECT_EQ(a->brush->alpha, 1.0f);
    EXPECT_EQ(a->brush->no_texs, 0);
}

TEST_F(EntityBrushTest, ColourAlphaShineBlendAndEffects) {
    auto e = TPivot::CreatePivot();
    // EntityColor takes 0 to 255 per channel and stores the value divided by 255: 255 becomes 1,
    // 128 becomes 0.50196 and 0 becomes 0.
    e->EntityColor(255, 128, 0);
    EXPECT_EQ(e->brush->red, 1.0f);
    EXPECT_NEAR(e->brush->green, 0.50196, 1e-5);
    EXPECT_EQ(e->brush->blue, 0.0f);
    e->EntityAlpha(0.25f);
    EXPECT_EQ(e->brush->alpha, 0.25f);
    e->EntityAlpha(2);  // not clamped
    EXPECT_EQ(e->brush->alpha, 2.0f);
    e->EntityShininess(0.75f);
    EXPECT_EQ(e->brush->shine, 0.75f);
    e->EntityBlend(3);
    EXPECT_EQ(e->brush->blend, 3);
    // The fx flags are stored exactly as passed: 16 | 1 gives 17.
    e->EntityFX(16 | 1);
    EXPECT_EQ(e->brush->fx, 17);
}

TEST_F(EntityBrushTest, EntityTextureClampsTheFrameAndGrowsTheLayerCount) {
    auto e = TPivot::CreatePivot();
    auto tex = textureOfFrames(3);
    const struct {
        int frame, index, want_frame, want_texs;
    } cases[] = {{5, 0, 2, 1}, {-1, 0, 0, 1}, {1, 3, 1, 4}, {0, 1, 0, 4}, {2, 7, 2, 8}};
    for (const auto& c : cases) {
        e->EntityTexture(tex, c.frame, c.index);
        EXPECT_EQ(e->brush->tex[c.index], tex) << c.index;
        EXPECT_EQ(e->brush->tex_frame, c.want_frame) << c.frame;
        EXPECT_EQ(e->brush->no_texs, c.want_texs) << c.index;
    }
    // Layers outside 0 to 7 and a missing texture change nothing.
    auto other = textureOfFrames(1);
    e->EntityTexture(other, 0, 8);
    e->EntityTexture(other, 0, -1);
    e->EntityTexture(nullptr, 0, 2);
    EXPECT_EQ(e->brush->no_texs, 8);
    // Layer 2 was never set by the cases above, and the null texture was refused, so it stays
    // empty and tex_frame keeps the 2 from the last row.
    EXPECT_EQ(e->brush->tex[2], nullptr);
    EXPECT_EQ(e->brush->tex_frame, 2);
}

TEST_F(EntityBrushTest, PaintEntityCopiesAllButTheFrame) {
    auto e = TPivot::CreatePivot();
    auto own = e->brush;
    auto bru = TBrush::CreateBrush(0, 255, 0);
    auto tex = textureOfFrames(4);
    bru->BrushTexture(tex, 2, 1);
    bru->name = "skin";
    bru->alpha = 0.5f;
    bru->shine = 0.25f;
    bru->blend = 2;
    bru->fx = 4;
    // Layer 5 and a frame of 1 are put on the entity first, so the checks below can show that
    // painting clears layer 5 but keeps the frame.
    e->EntityTexture(textureOfFrames(1), 0, 5);
    e->brush->tex_frame = 1;

    // PaintEntity copies the painted brush's fields into the entity's existing brush: no_texs
    // becomes 2, from layer 1, and tex_frame keeps 1 instead of the brush's 2.
    e->PaintEntity(bru);
    EXPECT_EQ(e->brush, own);  // the entity keeps its own brush object
    EXPECT_EQ(e->brush->name, "skin");
    EXPECT_EQ(e->brush->red, 0.0f);
    EXPECT_EQ(e->brush->green, 1.0f);
    EXPECT_EQ(e->brush->alpha, 0.5f);
    EXPECT_EQ(e->brush->shine, 0.25f);
    EXPECT_EQ(e->brush->blend, 2);
    EXPECT_EQ(e->brush->fx, 4);
    EXPECT_EQ(e->brush->no_texs, 2);
    EXPECT_EQ(e->brush->tex[1], tex);
    EXPECT_EQ(e->brush->tex[5], nullptr);  // all eight layers copied
    EXPECT_EQ(e->brush->tex_frame, 1);
    // Later changes of the painted brush do not reach the entity.
    bru->red = 0.5f;
    EXPECT_EQ(e->brush->red, 0.0f);
}

TEST_F(EntityBrushTest, CopiesKeepAFreshBrush) {
    auto e = TPivot::CreatePivot();
    e->EntityColor(0, 0, 0);
    // The copy gets a new default brush, white again even though the source was set to black, and
    // not the source's brush pointer.
    auto copy = e->CopyEntity(nullptr);
    ASSERT_NE(copy->brush, nullptr);
    EXPECT_NE(copy->brush, e->brush);
    EXPECT_EQ(copy->brush->red, 1.0f);
}

}  // namespace
