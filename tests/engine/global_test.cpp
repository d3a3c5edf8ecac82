// World settings and world control without a window: anti-alias tables, ambient light,
// collision rules, clearing the world and the keyframe animation steps of the world update.

#include "engine/global.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/camera.h"
#include "engine/collision_pair.h"
#include "engine/entity.h"
#include "engine/light.h"
#include "engine/pick.h"

namespace {

// EngineReset before and after each test restores the defaults checked in the first test.
class GlobalTest : public ::testing::Test {
protected:
    void SetUp() override { EngineReset(); }
    void TearDown() override { EngineReset(); }
};

// EngineInit applies the defaults only once: the second call keeps the ambient set in between,
// while EngineReset restores 0.5, eight light ids running from 0x4000 to 0x4007 at both ends, and
// empty collision type slots.
TEST_F(GlobalTest, EngineInitRunsOnceAndStartsFromTheDocumentedValues) {
    EngineInit();
    TGlobal::AmbientLight(0, 0, 0);
    EngineInit();  // a second call changes nothing
    EXPECT_EQ(TGlobal::ambient_r, 0.0f);
    EngineReset();
    EXPECT_EQ(TGlobal::ambient_r, 0.5f);
    EXPECT_EQ(TLight::max_lights, 8);
    EXPECT_EQ(TLight::light_ids[0], 0x4000);
    EXPECT_EQ(TLight::light_ids[7], 0x4007);
    for (const auto& slot : TCollisionPair::type_lists) EXPECT_EQ(slot, nullptr);
}

TEST_F(GlobalTest, AntiAliasChoosesATableOrSwitchesOff) {
    // A request for 1 gives 2 passes.
    TGlobal::AntiAlias(1);
    EXPECT_EQ(TGlobal::aa_enabled, 1);
    EXPECT_EQ(TGlobal::aa_samples, 2);
    EXPECT_EQ(TGlobal::aa_jitter[0][0], 0.25f);
    EXPECT_EQ(TGlobal::aa_jitter[1][1], 0.25f);

    TGlobal::AntiAlias(16);
    EXPECT_EQ(TGlobal::aa_samples, 16);
    EXPECT_EQ(TGlobal::aa_jitter[15][0], 0.625f);
    EXPECT_EQ(TGlobal::aa_jitter[15][1], 0.8125f);

    // Fewer passes overwrite only the first rows.
    TGlobal::AntiAlias(3);
    EXPECT_EQ(TGlobal::aa_samples, 3);
    EXPECT_EQ(TGlobal::aa_jitter[2][1], 0.41315535f);
    EXPECT_EQ(TGlobal::aa_jitter[3][0], 0.125f);  // row 3 of the 16-pass table

    // An unsupported count switches off and leaves the rows alone.
    TGlobal::AntiAlias(7);
    EXPECT_EQ(TGlobal::aa_enabled, 0);
    EXPECT_EQ(TGlobal::aa_samples, 0);
    // Row 0 still holds the 3-pass table's value.
    EXPECT_EQ(TGlobal::aa_jitter[0][0], 0.5033923f);

    // 0 switches off but keeps the pass count.
    TGlobal::AntiAlias(4);
    TGlobal::AntiAlias(0);
    EXPECT_EQ(TGlobal::aa_enabled, 0);
    EXPECT_EQ(TGlobal::aa_samples, 4);

    const struct {
        int samples, passes;
    } counts[] = {{2, 2}, {4, 4}, {5, 5}, {6, 6}, {8, 8}, {9, 9}, {12, 12}, {10, 0}, {-1, 0}};
    for (const auto& c : counts) {
        TGlobal::AntiAlias(c.samples);
        EXPECT_EQ(TGlobal::aa_samples, c.passes) << c.samples;
        EXPECT_EQ(TGlobal::aa_enabled, c.passes ? 1 : 0) << c.samples;
    }
}

// Each component is divided by 255, so 255 gives 1 and 510 gives 2.
TEST_F(GlobalTest, AmbientLightScalesWithoutClamping) {
    TGlobal::AmbientLight(255, 255, 255);
    EXPECT_EQ(TGlobal::ambient_g, 1.0f);
    TGlobal::AmbientLight(510, 0, 0);
    EXPECT_EQ(TGlobal::ambient_r, 2.0f);
    EXPECT_EQ(TGlobal::ambient_b, 0.0f);
}

TEST_F(GlobalTest, CollisionRulesAreAddedOnceAndUpdatedInPlace) {
    auto& rules = TCollisionPair::collision_pairs;
    // Rules are keyed by source and destination type: the repeat adds nothing, and a new method
    // and response for the same pair replace the old ones in place.
    TGlobal::Collisions(1, 2, 2, 2);
    TGlobal::Collisions(1, 2, 2, 2);
    ASSERT_EQ(rules.size(), 1u);
    TGlobal::Collisions(1, 2, 1, 1);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules.front()->col_method, 1);
    EXPECT_EQ(rules.front()->response, 1);
    // The reversed pair is a different rule and is appended at the back.
    TGlobal::Collisions(2, 1, 2, 2);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules.back()->src_type, 2);
    EXPECT_EQ(rules.back()->des_type, 1);
    TGlobal::ClearCollisions();  // rules stay
    EXPECT_EQ(rules.size(), 2u);
}

// With a first argument of 0, nothing is freed even though the second argument is 1.
TEST_F(GlobalTest, ClearWorldFreesEveryEntityOnlyWhenAsked) {
    auto root = TPivot::CreatePivot();
    auto child = TPivot::CreatePivot(root.get());
    auto other = TPivot::CreatePivot();
    other->EntityPickMode(1);
    TPick::picked_entity = other;
    TPick::picked_x = 4;
    TGlobal::Collisions(1, 2, 2, 2);

    TGlobal::ClearWorld(0, 1, 0);
    EXPECT_EQ(TEntity::world_entities.size(), 3u);

    // Freeing everything unlinks the tree and clears the pick list and the picked entity, but
    // keeps picked_x and the collision rules.
    TGlobal::ClearWorld(1, 0, 0);
    EXPECT_TRUE(TEntity::world_entities.empty());
    EXPECT_EQ(root->CountChildren(), 0);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(TPick::pickables.empty());
    EXPECT_EQ(TPick::picked_entity, nullptr);
    EXPECT_EQ(TPick::picked_x, 4.0f);
    EXPECT_EQ(TCollisionPair::collision_pairs.size(), 1u);
}

// An animated entity with sequence 0 spanning [first, last].
std::shared_ptr<TPivot> animated(int first, int last) {
    auto e = TPivot::CreatePivot();
    e->anim = 1;
    e->anim_seqs_first[0] = first;
    e->anim_seqs_last[0] = last;
    return e;
}

TEST_F(GlobalTest, UpdateWorldStepsEachAnimationMode) {
    // Each step is anim_speed x speed. Loop: 10 + 0.5 passes 10 and wraps by the length 9 to 1.5,
    // and 3 + 0.5 x 2 = 4. Ping-pong: 9.8 + 0.5 passes 10, so the direction turns to -1 and time
    // becomes 9.3; 1.2 - 0.5 falls below 1, so the direction turns to +1 and time stays. Once: 9.5
    // + 2 clamps to 10 and the mode drops to 0. Mode 0 stops updating.
    struct Case {
        const char* what;
        int mode;
        float anim_speed, speed, start;
        int dir;
        float want_time;
        int want_dir, want_mode, want_update;
    } cases[] = {
        {"loop wraps past the last frame", 1, 0.5f, 1, 10, 1, 1.5f, 1, 1, 1},
        {"loop inside", 1, 0.5f, 2, 3, 1, 4, 1, 1, 1},
        {"ping-pong turns at the last frame", 2, 0.5f, 1, 9.8f, 1, 9.3f, -1, 2, 1},
        {"ping-pong turns at the first frame without stepping", 2, 0.5f, 1, 1.2f, -1, 1.2f, 1, 2,
         1},
        {"play once stops at the last frame", 3, 2, 1, 9.5f, 1, 10, 1, 0, 1},
        {"one frame stops updating", 0, 1, 1, 1, 1, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // The reset per case leaves only this case's entity to be updated.
        EngineReset();
        auto e = animated(1, 10);
        e->Animate(c.mode, c.anim_speed, 0, 0);
        e->anim_time = c.start;
        e->anim_dir = c.dir;
        TGlobal::UpdateWorld(c.speed);
        EXPECT_NEAR(e->anim_time, c.want_time, 1e-5) << c.what;
        EXPECT_EQ(e->anim_dir, c.want_dir) << c.what;
        EXPECT_EQ(e->anim_mode, c.want_mode) << c.what;
        EXPECT_EQ(e->anim_update, c.want_update) << c.what;
    }
}

TEST_F(GlobalTest, LoopStepsLongerThanTheSequenceStayInIt) {
    auto e = animated(1, 10);
    // A speed of 25 is far longer than the 9-frame sequence, yet time must stay within 1..10 after
    // each update.
    e->Animate(1, 25, 0, 0);
    for (int i = 0; i < 5; ++i) {
        TGlobal::UpdateWorld(1);
        EXPECT_GE(e->anim_time, 1.0f) << i;
        EXPECT_LE(e->anim_time, 10.0f) << i;
    }
    // 1 + 25 = 26 wraps once to 1 + 16 = 17, still past the end, and once more by the length 9.
    e->Animate(1, 25, 0, 0);
    TGlobal::UpdateWorld(1);
    EXPECT_FLOAT_EQ(e->anim_time, 8.0f);
    // A sequence of one frame loops on that frame.
    auto one = animated(3, 3);
    // first equals last, so the length is 0 and time stays on frame 3.
    one->Animate(1, 2, 0, 0);
    TGlobal::UpdateWorld(1);
    EXPECT_EQ(one->anim_time, 3.0f);
}

TEST_F(GlobalTest, UpdateWorldBlendsATransitionThenPlays) {
    auto e = animated(4, 10);
    // A transition of 3 at speed 1: Animate sets anim_time to 0 as the blend factor, and
    // anim_trans counts 3, 2, 1, 0 over the updates below; the factor is 0.5 after one step and
    // reaches 1 after the second.
    e->Animate(1, 1, 0, 3);
    EXPECT_EQ(e->anim_time, 0.0f);
    TGlobal::UpdateWorld(1);
    EXPECT_EQ(e->anim_trans, 2);
    EXPECT_FLOAT_EQ(e->anim_time, 0.5f);
    TGlobal::UpdateWorld(1);
    EXPECT_EQ(e->anim_trans, 1);
    EXPECT_EQ(e->anim_time, 4.0f);  // blend factor reached 1: back on the first frame
    TGlobal::UpdateWorld(1);
    EXPECT_EQ(e->anim_trans, 0);
    EXPECT_EQ(e->anim_time, 5.0f);  // played normally
}

// Records the poses the world update asks keyframe animation for.
struct PoseLog {
    struct Pose {
        bool blend;
        float time;
        int first, last;
    };
    static inline std::vector<Pose> poses;
    static inline int collision_passes = 0;
    static int32_t pose(TEntity*, float t, int32_t first, int32_t last) {
        poses.push_back({false, t, first, last});
        return 0;
    }
    static int32_t blend(TEntity*, float t, int32_t first, int32_t last) {
        poses.push_back({true, t, first, last});
        return 0;
    }
    static void collide() {
        ++collision_passes;
        poses.push_back({false, -1, -1, -1});  // marks where the collision pass ran
    }
    PoseLog() {
        poses.clear();
        collision_passes = 0;
        TEntity::animate_mesh = pose;
        TEntity::animate_mesh2 = blend;
        TGlobal::update_collisions = collide;
    }
    ~PoseLog() {
        TEntity::animate_mesh = nullptr;
        TEntity::animate_mesh2 = nullptr;
        TGlobal::update_collisions = nullptr;
    }
};

// At speed 0.5 from frame 1, the first pose is at 1.0 and the second at 1.5, the times before each
// step, so the pose lags one step behind.
TEST_F(GlobalTest, UpdateWorldPosesFromTheTimeBeforeTheStep) {
    PoseLog log;
    auto e = animated(1, 10);
    e->Animate(1, 0.5f, 0, 0);
    TGlobal::UpdateWorld(1);
    TGlobal::UpdateWorld(1);
    EXPECT_EQ(log.collision_passes, 2);
    // Each update: the collision pass first, then the pose.
    ASSERT_EQ(log.poses.size(), 4u);
    EXPECT_EQ(log.poses[0].first, -1);
    EXPECT_FALSE(log.poses[1].blend);
    EXPECT_EQ(log.poses[1].time, 1.0f);
    EXPECT_EQ(log.poses[2].first, -1);
    EXPECT_EQ(log.poses[3].time, 1.5f);
    EXPECT_EQ(log.poses[3].first, 1);
    EXPECT_EQ(log.poses[3].last, 10);
}

TEST_F(GlobalTest, TransitionBlendsByHalfThenWhole) {
    PoseLog log;
    auto e = animated(4, 10);
    e->Animate(1, 1, 0, 3);
    // Removed after the log installed it, so only poses are recorded.
    TGlobal::update_collisions = nullptr;
    for (int i = 0; i < 3; ++i) TGlobal::UpdateWorld(1);
    ASSERT_EQ(log.poses.size(), 3u);
    EXPECT_TRUE(log.poses[0].blend);
    // Blend factor 0.5 then 1.0, followed by a plain pose at the first frame, 4.
    EXPECT_FLOAT_EQ(log.poses[0].time, 0.5f);
    EXPECT_TRUE(log.poses[1].blend);
    EXPECT_FLOAT_EQ(log.poses[1].time, 1.0f);
    EXPECT_FALSE(log.poses[2].blend);
    EXPECT_EQ(log.poses[2].time, 4.0f);
}

TEST_F(GlobalTest, TransitionOfOneUpdateStartsTheSequenceAtItsFirstFrame) {
    PoseLog log;
    TGlobal::update_collisions = nullptr;
    auto e = animated(4, 10);
    // A one-update transition skips blending.
    e->Animate(1, 1, 0, 1);
    TGlobal::UpdateWorld(1);
    ASSERT_EQ(log.poses.size(), 1u);
    EXPECT_FALSE(log.poses[0].blend);
    EXPECT_EQ(log.poses[0].time, 4.0f);
    EXPECT_EQ(e->anim_time, 5.0f);
    // AnimTime reads 1 while anim_time is 5: that is 5 minus the first frame, 4.
    EXPECT_FLOAT_EQ(e->AnimTime(), 1.0f);
}

TEST_F(GlobalTest, SetAnimTimePosesAtOnce) {
    PoseLog log;
    auto e = animated(10, 20);
    // Time 25 lies past the sequence 10..20 and the pose lands at 15; it is requested at once,
    // without UpdateWorld.
    e->SetAnimTime(25, 0);
    ASSERT_EQ(log.poses.size(), 1u);
    EXPECT_EQ(log.poses[0].time, 15.0f);
    TGlobal::update_collisions = nullptr;
    TGlobal::UpdateWorld(1);  // anim_update 0: not posed again
    EXPECT_EQ(log.poses.size(), 1u);
}

TEST_F(GlobalTest, UpdateWorldSkipsEntitiesWithoutAnimation) {
    // still is skipped because anim is 0 even after Animate, and idle never had Animate called.
    auto still = animated(0, 10);
    still->anim = 0;
    still->Animate(1, 1, 0, 0);
    auto idle = animated(0, 10);
    idle->anim_time = 3;  // anim_update 0
    TGlobal::UpdateWorld(1);
    EXPECT_EQ(still->anim_time, 0.0f);
    EXPECT_EQ(idle->anim_time, 3.0f);
}

}  // namespace
