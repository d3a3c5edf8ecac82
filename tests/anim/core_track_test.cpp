/*
 * Tests for CalCoreTrack, CalCoreKeyframe and CalCoreAnimation: default values, how keys are kept
 * sorted, the clamped upper-bound search, interpolation and extrapolation in getState, keyframe
 * copy-versus-share rules, and the animation's track lookup, scale and callback list. Helper
 * tracks put x at ten times each key's time, so a sampled x divided by ten shows the time the
 * track used.
 */
#include "anim/core_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "anim/core_animation.h"
#include "tests/support/test_support.h"

using testing_support::kPoison;
using testing_support::NearXyz;
using testing_support::NearXyzw;

namespace {

std::shared_ptr<CalCoreKeyframe> key(float time, float x = 0.0f,
                                     CalQuaternion rotation = CalQuaternion{}) {
    // Translation is (x, 0, 0). The rotation defaults to CalQuaternion{}, which the state tests
    // read back as identity (0, 0, 0, 1).
    return CalCoreKeyframe::FromData(time, CalVector{x, 0, 0}, rotation);
}

std::shared_ptr<CalCoreTrack> trackOf(std::initializer_list<float> times) {
    auto t = std::make_shared<CalCoreTrack>();
    // x = 10 * time, e.g. keys at 0, 1, 2 hold x 0, 10, 20.
    for (float time : times) t->addCoreKeyframe(key(time, time * 10.0f));
    return t;
}

}  // namespace

TEST(CalCoreTrackTest, NewObjects) {
    CalCoreAnimation a;
    EXPECT_EQ(a.getName(), "Animation");
    EXPECT_EQ(a.getFilename(), "");
    EXPECT_EQ(a.getDuration(), 0.0f);
    EXPECT_EQ(a.getTrackCount(), 0);
    EXPECT_TRUE(a.getCallbackList().empty());
    CalCoreTrack t;
    EXPECT_EQ(t.getCoreBoneId(), -1);
    EXPECT_EQ(t.getCoreKeyframeCount(), 0);
    EXPECT_EQ(CalCoreKeyframe().getTime(), 0.0f);
    // A negative bone id is refused and leaves the id at -1.
    EXPECT_FALSE(t.setCoreBoneId(-3));
    EXPECT_EQ(t.getCoreBoneId(), -1);
    EXPECT_TRUE(t.setCoreBoneId(4));
    EXPECT_EQ(t.getCoreBoneId(), 4);
}

TEST(CalCoreTrackTest, KeysStaySortedAndEqualTimesKeepInsertionOrder) {
    CalCoreTrack t;
    auto k2 = key(2), k0 = key(0), k1 = key(1), k1b = key(1), k1c = key(1);
    // Keys go in as 2, 0, 1, 1b, then 1c on its own, so sorting has to place each insert and keep
    // equal times stable.
    for (auto& k : {k2, k0, k1, k1b}) t.addCoreKeyframe(k);
    t.addCoreKeyframe(k1c);
    EXPECT_FALSE(t.addCoreKeyframe(nullptr));
    const std::vector<std::shared_ptr<CalCoreKeyframe>> expected{k0, k1, k1b, k1c, k2};
    EXPECT_EQ(t.m_keyframes, expected);

    // Removing index 1 (k1) moves k1b into its place.
    t.removeCoreKeyFrame(1);
    EXPECT_EQ(t.getCoreKeyframe(1), k1b);
    t.removeCoreKeyFrame(9);  // out of range: nothing
    t.removeCoreKeyFrame(-1);
    EXPECT_EQ(t.getCoreKeyframeCount(), 4);
    // Index 4 is past the four remaining keys and gives null.
    EXPECT_EQ(t.getCoreKeyframe(4), nullptr);
    t.destroy();
    EXPECT_EQ(t.getCoreKeyframeCount(), 0);
}

TEST(CalCoreTrackTest, UpperBoundTable) {
    const auto t = trackOf({0, 1, 2});
    // Each case pairs a time with the expected index: -5 finds key 0 but is raised to 1, 1.0 finds
    // key 2 (the first strictly later), and 7.0 finds none and takes count - 1 = 2.
    const std::pair<float, int> cases[] = {{-5, 1},   {0, 1},    {0.99f, 1}, {1.0f, 2},
                                           {1.5f, 2}, {2.0f, 2}, {7.0f, 2}};
    for (auto [time, expected] : cases) EXPECT_EQ(t->getUpperBound(time), expected) << time;
    // With one key the bound is 0 at any time. With no keys it is -1.
    EXPECT_EQ(trackOf({3})->getUpperBound(-1), 0);
    EXPECT_EQ(trackOf({3})->getUpperBound(9), 0);
    EXPECT_EQ(CalCoreTrack().getUpperBound(1), -1);

    // Against a linear search over random tracks: the first key later than the time, kept in
    // 1 .. count - 1.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 11.0f);
    for (int round = 0; round < 50; ++round) {
        CalCoreTrack r;
        // Track sizes cycle through 2 to 18, so the range 1 .. n - 1 is never empty.
        const int n = 2 + round % 17;
        // Whole-number times make repeated key times common.
        for (int i = 0; i < n; ++i) r.addCoreKeyframe(key(std::floor(u(rng))));
        for (int q = 0; q < 20; ++q) {
            // Half steps make queries land both exactly on key times and between them.
            const float time = std::floor(u(rng) * 2.0f) / 2.0f;
            // When no key is later than the time, the search defaults to the last key.
            int first = n - 1;
            for (int i = 0; i < n; ++i)
                if (r.m_keyframes[i]->m_time > time) {
                    first = i;
                    break;
                }
            ASSERT_EQ(r.getUpperBound(time), std::clamp(first, 1, n - 1)) << time;
        }
    }
}

TEST(CalCoreTrackTest, StateInterpolatesAndExtrapolates) {
    const auto t = trackOf({0, 1, 2});
    // Times outside the keys extrapolate from the nearest pair: 2.5 gives 25 and -1 gives -10.
    // Time 1 lands exactly on a key and gives 10.
    const std::pair<float, float> cases[] = {{0.5f, 5}, {1.5f, 15}, {2.5f, 25}, {-1, -10}, {1, 10}};
    for (auto [time, x] : cases) {
        CalVector v;
        CalQuaternion q;
        ASSERT_TRUE(t->getState(time, v, q));
        EXPECT_TRUE(NearXyz(v, x, 0, 0)) << time;
        EXPECT_TRUE(NearXyzw(q, 0, 0, 0, 1));
    }

    // Rotations are slerped: halfway between identity and 90 degrees about z is 45 degrees.
    CalCoreTrack r;
    r.addCoreKeyframe(key(0));
    // Rotation keys are applied as 90 degrees about z.
    r.addCoreKeyframe(key(2, 0, CalQuaternion{0, 0, 0.7071068f, 0.7071068f}));
    CalVector v;
    CalQuaternion q;
    r.getState(1.0f, v, q);
    // Half of 90 degrees is 45, whose half-angle 22.5 gives z = sin 22.5 ≈ 0.3827 and w = cos 22.5
    // ≈ 0.9239.
    EXPECT_TRUE(NearXyzw(q, 0, 0, 0.38268343, 0.9238795));

    // One key: that key at every time.
    const auto one = trackOf({3});
    // Even eleven seconds before the only key, the result is that key's x of 30.
    one->getState(-8.0f, v, q);
    EXPECT_TRUE(NearXyz(v, 30, 0, 0));
}

TEST(CalCoreTrackTest, StateEdgeCases) {
    // Two bracketing keys at one time: the later key, never 0 / 0.
    CalCoreTrack same;
    same.addCoreKeyframe(key(1, 5));
    same.addCoreKeyframe(key(1, 7));
    for (float time : {0.0f, 1.0f, 3.0f}) {
        CalVector v;
        CalQuaternion q;
        ASSERT_TRUE(same.getState(time, v, q));
        // Both keys sit at time 1. The later-added key (x 7) wins before, at and after that time.
        EXPECT_TRUE(NearXyz(v, 7, 0, 0)) << time;
        EXPECT_FALSE(std::isnan(q.w));
    }
    // An empty track refuses and leaves the outputs alone.
    CalCoreTrack empty;
    CalVector v{kPoison, kPoison, kPoison};
    CalQuaternion q{kPoison, kPoison, kPoison, kPoison};
    // The return value is the only signal, and the poisoned outputs prove nothing was written.
    EXPECT_FALSE(empty.getState(0.5f, v, q));
    EXPECT_TRUE(NearXyz(v, kPoison, kPoison, kPoison));
    EXPECT_EQ(q.w, kPoison);
}

TEST(CalCoreTrackTest, KeyframeSettersCopyGettersShare) {
    CalCoreKeyframe k;
    CalVector v{1, 2, 3};
    // setTranslation copies its argument, so changing v afterwards leaves the key at 1.
    k.setTranslation(v);
    v.x = 99;
    EXPECT_EQ(k.getTranslation().x, 1.0f);
    // getTranslation returns a reference: this write reaches m_translation.
    k.getTranslation().x = 42;
    EXPECT_EQ(k.m_translation.x, 42.0f);
    CalQuaternion q{0, 1, 0, 0};
    k.SetRotation(q);
    q.y = 5;
    EXPECT_EQ(k.GetRotation().y, 1.0f);
    k.setTime(0.25f);
    EXPECT_EQ(k.getTime(), 0.25f);
    // Create reports true and destroy returns 0.
    EXPECT_TRUE(k.Create());
    EXPECT_EQ(k.destroy(), 0);
    const CalVector source{4, 5, 6};
    auto f = CalCoreKeyframe::FromData(1, source, CalQuaternion{});
    EXPECT_TRUE(NearXyz(f->getTranslation(), 4, 5, 6));
}

TEST(CalCoreAnimationTest, TracksScaleCountsAndCallbacks) {
    CalCoreAnimation a;
    auto t3 = trackOf({0, 1, 2});
    auto t5 = trackOf({0, 1, 2, 3, 4});
    t3->setCoreBoneId(2);
    t5->setCoreBoneId(7);
    auto dup = trackOf({9});
    dup->setCoreBoneId(7);
    EXPECT_TRUE(a.addCoreTrack(t3));
    EXPECT_TRUE(a.addCoreTrack(t5));
    EXPECT_TRUE(a.addCoreTrack(dup));
    EXPECT_FALSE(a.addCoreTrack(nullptr));
    EXPECT_EQ(a.getCoreTrack(7), t5);  // the first of that bone
    EXPECT_EQ(a.getCoreTrack(3), nullptr);
    // 3 + 5 + 1 keys across the three tracks make 9.
    EXPECT_EQ(a.getTotalNumberOfKeyframes(), 9);

    // Scaling multiplies translations only: x 40 becomes 80, while the time stays 4 and the
    // rotation stays identity.
    a.scale(2);
    EXPECT_EQ(t5->getCoreKeyframe(4)->getTranslation().x, 80.0f);
    EXPECT_EQ(t5->getCoreKeyframe(4)->getTime(), 4.0f);
    EXPECT_TRUE(NearXyzw(t5->getCoreKeyframe(4)->GetRotation(), 0, 0, 0, 1));

    // Callback records keep their order; removing one leaves the others in place.
    auto c1 = std::shared_ptr<CalAnimationCallback>(
        reinterpret_cast<CalAnimationCallback*>(new int(1)),
        [](CalAnimationCallback* p) { delete reinterpret_cast<int*>(p); });
    auto c2 = std::shared_ptr<CalAnimationCallback>(
        reinterpret_cast<CalAnimationCallback*>(new int(2)),
        [](CalAnimationCallback* p) { delete reinterpret_cast<int*>(p); });
    a.registerCallback(c1, 0.5f);
    a.registerCallback(c2, 0.25f);
    a.registerCallback(c1, 1.0f);
    // Only c1's first record (interval 0.5) is removed, leaving c2 first and c1's 1.0 record
    // second.
    a.removeCallback(c1);
    ASSERT_EQ(a.getCallbackList().size(), 2u);
    EXPECT_EQ(a.getCallbackList()[0].callback, c2);
    EXPECT_EQ(a.getCallbackList()[1].min_interval, 1.0f);
    EXPECT_EQ(CalCallbackRecord::FromCallback(c2, 3.0f).min_interval, 3.0f);
}
