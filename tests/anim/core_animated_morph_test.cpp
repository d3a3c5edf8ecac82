/*
 * Checks morph tracks and animated morphs: time ordering of keyframes, the bounds search, weight
 * scaling, reserve, and dropping all-zero tracks. The helpers build keys at times 0, 1, 2 and read
 * times back, with -1 for empty entries.
 */
#include "anim/core_animated_morph.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<CalCoreMorphKeyframe> mkey(float time, float weight) {
    auto k = std::make_shared<CalCoreMorphKeyframe>();
    k->setTime(time);
    k->setWeight(weight);
    return k;
}

// Times count up from 0 alongside the weights, so track("B", {0, 0.5f}) has weight 0.5 at time 1.
std::shared_ptr<CalCoreMorphTrack> track(const char* name, std::initializer_list<float> weights) {
    auto t = CalCoreMorphTrack::Build(name);
    float time = 0;
    for (float w : weights) t->addCoreMorphKeyframe(mkey(time++, w));
    return t;
}

std::vector<float> times(const std::vector<std::shared_ptr<CalCoreMorphKeyframe>>& keys) {
    std::vector<float> out;
    for (const auto& k : keys) out.push_back(k ? k->getTime() : -1.0f);
    return out;
}

}  // namespace

TEST(CalCoreMorphTrackTest, NamesOrderAndBounds) {
    CalCoreMorphTrack fresh;
    EXPECT_EQ(fresh.getMorphName(), "morph");
    EXPECT_EQ(fresh.getCoreMorphKeyframeCount(), 0);
    EXPECT_EQ(fresh.getUpperBound(1), -1);
    EXPECT_EQ(CalCoreMorphTrack::Build("Bulge")->getMorphName(), "Bulge");

    CalCoreMorphTrack t;
    t.addCoreMorphKeyframe(mkey(1.0f, 1));
    t.addCoreMorphKeyframe(mkey(0.0f, 0));
    t.addCoreMorphKeyframe(mkey(0.5f, 0.5f));
    // Keys are kept sorted by time, while the delete list keeps insertion order.
    EXPECT_EQ(times(t.getVectorCoreMorphKeyframes()), (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(times(t.m_keyframesToDelete), (std::vector<float>{1, 0, 0.5f}));
    // The expected indices stay between 1 and the last index: -1 gives 1, 0.5 gives 2 (the first
    // key strictly later), and 3, past the end, gives 2.
    const std::pair<float, int> cases[] = {{-1, 1}, {0.25f, 1}, {0.5f, 2}, {0.9f, 2}, {3, 2}};
    for (auto [time, expected] : cases) EXPECT_EQ(t.getUpperBound(time), expected) << time;
    EXPECT_TRUE(t.getState(0.3f, 0.0f));
    EXPECT_EQ(t.getCoreMorphKeyframe(5), nullptr);

    // Only weights scale: key 2 goes from 1 to 0.5 and keeps time 1.
    t.scale(0.5f);
    EXPECT_EQ(t.getCoreMorphKeyframe(2)->getWeight(), 0.5f);
    EXPECT_EQ(t.getCoreMorphKeyframe(2)->getTime(), 1.0f);

    // Empty entries from reserve sort after every key and are skipped by scale and search.
    t.reserve(5);
    EXPECT_EQ(times(t.m_keyframes), (std::vector<float>{0, 0.5f, 1, -1, -1}));
    t.addCoreMorphKeyframe(mkey(2.0f, 1));
    EXPECT_EQ(times(t.m_keyframes), (std::vector<float>{0, 0.5f, 1, 2, -1, -1}));
    t.scale(2);
    EXPECT_EQ(t.getUpperBound(9.0f), 4);  // the first empty entry
    // A negative count is ignored; a smaller positive one truncates the list.
    t.reserve(-2);
    EXPECT_EQ(t.getCoreMorphKeyframeCount(), 6);
    t.reserve(2);
    EXPECT_EQ(times(t.m_keyframes), (std::vector<float>{0, 0.5f}));
}

TEST(CalCoreAnimatedMorphTest, RemoveZeroScaleTracksAndLookup) {
    CalCoreAnimatedMorph m;
    auto a = track("A", {0, 0}), b = track("B", {0, 0.5f}), c = track("C", {}), d = track("D", {0}),
         e = track("E", {-0.25f});
    for (auto& t : {a, b, c, d, e}) EXPECT_TRUE(m.addCoreTrack(t));
    EXPECT_FALSE(m.addCoreTrack(nullptr));
    // A and D are all zero and C is empty, so they go; E stays because negative is not zero, and
    // the delete list keeps all five.
    m.removeZeroScaleTracks();
    EXPECT_EQ(m.getListCoreTrack(), (std::vector<std::shared_ptr<CalCoreMorphTrack>>{b, e}));
    EXPECT_EQ(m.m_tracksToDelete.size(), 5u);

    EXPECT_EQ(m.getCoreTrack("B"), b);
    // Name lookup is case-sensitive.
    EXPECT_EQ(m.getCoreTrack("b"), nullptr);
    m.scale(0.5f);
    EXPECT_EQ(b->getCoreMorphKeyframe(1)->getWeight(), 0.25f);
    EXPECT_EQ(b->getCoreMorphKeyframe(1)->getTime(), 1.0f);
    m.setDuration(2);
    EXPECT_EQ(m.getDuration(), 2.0f);

    CalCoreMorphAnimation old;
    // The morph animation keeps mesh ids and morph target ids in parallel lists.
    EXPECT_TRUE(old.addMorphTarget(1, 2));
    EXPECT_EQ(old.getVectorCoreMeshID(), std::vector<int32_t>{1});
    EXPECT_EQ(old.getVectorMorphTargetID(), std::vector<int32_t>{2});
}
