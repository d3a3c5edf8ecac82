/*
 * Checks the key-ordering helper and the XML morph-animation loader. The first test compares
 * keyInsertionOrder with an insertion sort written out in the test. The other tests pass XML text
 * through bankOf to XMLMorphCalAnimationLoader and check three things: the CalCoreAnimatedMorph it
 * builds, the loader's loaded flag, and the lines that LogCapture catches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "anim/core_animated_morph.h"
#include "loading/key_order.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using testing_support::LogCapture;

TEST(KeyOrder, KeysOutOfOrderOrNotANumberEndAsInsertionLeavesThem) {
    // Against the plain rule: each key moves in front of the keys with strictly greater times.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 200; ++round) {
        // Sizes are multiples of 3 from 0 to 27, so the empty list is covered. About one time in
        // ten is NaN.
        std::vector<float> times(static_cast<size_t>(pick(random)) * 3);
        for (float& t : times) t = pick(random) == 0 ? NAN : static_cast<float>(pick(random));
        std::vector<size_t> expected;
        for (size_t k = 0; k < times.size(); ++k) {
            expected.push_back(k);
            // A strict < against NaN is always false, so a NaN key never moves and no later key
            // can pass it. For example, times {2, NaN, 1} stay as indices {0, 1, 2}.
            for (size_t i = expected.size() - 1;
                 i > 0 && times[expected[i]] < times[expected[i - 1]]; --i)
                std::swap(expected[i], expected[i - 1]);
        }
        EXPECT_EQ(loading_detail::keyInsertionOrder(times), expected);
    }
}

TEST(MorphAnimationLoader, ReadsNamedTracksAndLogsKeyTimes) {
    const std::string text =
        "<HEADER MAGIC=\"XPF\"/><ANIMATION DURATION=\"2\" NUMTRACKS=\"1\">"
        "<TRACK MORPHNAME=\"smile\" NUMKEYFRAMES=\"2\">"
        "<KEYFRAME TIME=\"1\"><WEIGHT>1</WEIGHT></KEYFRAME>"
        "<KeyFrame TIME=\"0.1\"><WEIGHT>0</WEIGHT></KeyFrame>"
        "</TRACK></ANIMATION>";
    LogCapture log;
    XMLMorphCalAnimationLoader loader;
    auto morph = loader.Load(bankOf(text)).as<CalCoreAnimatedMorph>();
    ASSERT_TRUE(morph);
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_FLOAT_EQ(morph->getDuration(), 2.0f);
    ASSERT_EQ(morph->getListCoreTrack().size(), 1u);
    auto track = morph->getCoreTrack("smile");
    ASSERT_TRUE(track);
    ASSERT_EQ(track->getCoreMorphKeyframeCount(), 2);
    // Keyframes end up sorted by time, so the 0.1 key, written second, comes first.
    EXPECT_FLOAT_EQ(track->getCoreMorphKeyframe(0)->getTime(), 0.1f);
    EXPECT_FLOAT_EQ(track->getCoreMorphKeyframe(0)->getWeight(), 0.0f);
    EXPECT_FLOAT_EQ(track->getCoreMorphKeyframe(1)->getWeight(), 1.0f);
    // Key times are logged in file order, which means before the sort.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Keytime: 1", "Keytime: 0.1"}));

    // The free function LoadCoreAnimatedMorph reads the same text and gives a track that keeps its
    // morph name.
    EXPECT_EQ(LoadCoreAnimatedMorph(bankOf(text))->getCoreTrack("smile")->getMorphName(), "smile");
}

TEST(MorphAnimationLoader, RefusedFiles) {
    const struct Case {
        std::string text;
        const char* message;
        bool loaded;
    } cases[] = {
        {"<ANIMATION DURATION=\"0\"/>", "Invalid Duration", false},
        {"<ANIMATION DURATION=\"1\"><TRACK MORPHNAME=\"a\"><KEYFRAME TIME=\"0\"/></TRACK>"
         "</ANIMATION>",
         "No Weight keyframe data", false},
        {"<MESH/>", "Wrong Start Node: MESH", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        XMLMorphCalAnimationLoader loader;
        EXPECT_FALSE(loader.Load(bankOf(c.text))) << c.message;
        // The loaded flag does not signal success: the wrong-root case reports true even though
        // Load returns nothing.
        EXPECT_EQ(loader.IsLoaded(), c.loaded) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}
