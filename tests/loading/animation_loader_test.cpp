/*
 * Tests the XML animation reader by building animation text from the small helpers below, reading
 * it through XMLCalAnimationLoader or LoadCoreAnimation, and checking what comes back. The tests
 * cover keyframe order, turning of root-bone keyframes when a skeleton is given, files refused
 * with a logged message, tracks dropped without a skeleton, and which of two same-named attributes
 * wins. twoBones gives the readers a skeleton to check bone ids against. With two bones, 0 and 1
 * are the only track bone ids that pass that check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/core_animation.h"
#include "anim/core_keyframe.h"
#include "anim/core_skeleton.h"
#include "anim/core_track.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using testing_support::LogCapture;
using testing_support::NearXyz;
using testing_support::NearXyzw;

namespace {

// A skeleton of a root bone (0) and one child (1).
std::shared_ptr<CalCoreSkeleton> twoBones() {
    // The child sits at (0, 1, 0) in the model and its local translation is (0, -1, 0), so the two
    // bones agree with each other; NUMBONES is 2, which makes 2 the first bone id that
    // RefusedFiles expects to be refused.
    const char* text =
        "<HEADER MAGIC=\"XSF\"/><SKELETON NUMBONES=\"2\">"
        "<BONE NAME=\"root\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>-1</PARENTID><CHILDID>1</CHILDID></BONE>"
        "<BONE NAME=\"child\"><TRANSLATION>0 1 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 -1 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>0</PARENTID></BONE></SKELETON>";
    auto skel = LoadCoreSkeleton(bankOf(text));
    // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
    // void; a failed load still returns the null pointer to the caller.
    EXPECT_TRUE(skel);
    return skel;
}

// An empty translation or rotation leaves that element out entirely, which is how the tests write
// keyframes missing TRANSLATION or ROTATION; the rotation defaults to the identity quaternion
// written as x y z w.
std::string keyframe(const std::string& time, const std::string& translation,
                     const std::string& rotation = "0 0 0 1") {
    std::string k = "<KEYFRAME TIME=\"" + time + "\">";
    if (!translation.empty()) k += "<TRANSLATION>" + translation + "</TRANSLATION>";
    if (!rotation.empty()) k += "<ROTATION>" + rotation + "</ROTATION>";
    return k + "</KEYFRAME>\n";
}

// `duration` is the whole attribute text, so passing "" writes no DURATION at all; NUMTRACKS is
// fixed at 2 whatever the tracks argument holds.
std::string animation(const std::string& duration, const std::string& tracks) {
    return "<HEADER MAGIC=\"XAF\" VERSION=\"919\"/>\n<ANIMATION " + duration +
           " NUMTRACKS=\"2\">\n" + tracks + "</ANIMATION>\n";
}

// NUMKEYFRAMES is fixed at 3; RootBoneKeyframesAreTurnedOnlyWithASkeleton loads tracks of two and
// one keyframes written this way.
std::string track(int bone, const std::string& keys) {
    return "<TRACK BONEID=\"" + std::to_string(bone) + "\" NUMKEYFRAMES=\"3\">\n" + keys +
           "</TRACK>\n";
}

}  // namespace

// The first track is written with times 1, 0, 0.5 and x 1, 0, 5, and it must read as times 0, 0.5,
// 1 with x 0, 5, 1, so each translation travels with its own time; the bone-1 track stays ahead of
// the bone-0 track, as written in the file.
TEST(AnimationLoader, TracksKeepTheirKeysInTimeOrder) {
    const std::string text = animation(
        "DURATION=\"1.5\"",
        track(1, keyframe("1", "1 0 0") + keyframe("0", "0 0 0") + keyframe("0.5", "5 0 0")) +
            track(0,
                  keyframe("1.5", "3 0 0") + keyframe("0.25", "1 0 0") + keyframe("1", "2 0 0")));
    XMLCalAnimationLoader loader;
    auto anim = loader.Load(bankOf(text)).as<CalCoreAnimation>();
    ASSERT_TRUE(anim);
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_FLOAT_EQ(anim->getDuration(), 1.5f);
    ASSERT_EQ(anim->getTrackCount(), 2);
    auto first = anim->getListCoreTrack()[0];
    EXPECT_EQ(first->getCoreBoneId(), 1);
    ASSERT_EQ(first->getCoreKeyframeCount(), 3);
    const float times[] = {0, 0.5f, 1};
    const float xs[] = {0, 5, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(first->getCoreKeyframe(i)->getTime(), times[i]);
        EXPECT_FLOAT_EQ(first->getCoreKeyframe(i)->getTranslation().x, xs[i]);
    }
    auto second = anim->getListCoreTrack()[1];
    EXPECT_EQ(second->getCoreBoneId(), 0);
    EXPECT_FLOAT_EQ(second->getCoreKeyframe(0)->getTime(), 0.25f);
    EXPECT_FLOAT_EQ(second->getCoreKeyframe(2)->getTime(), 1.5f);
}

// With the skeleton, the root track's keyframe (1, 2, 3) comes out as (1, 3, -2), y and z
// exchanged with one sign flipped, and its identity rotation comes out as (0.7071, 0, 0, 0.7071);
// the same bytes read without a skeleton keep both values as written.
TEST(AnimationLoader, RootBoneKeyframesAreTurnedOnlyWithASkeleton) {
    const std::string text =
        animation("DURATION=\"1\"", track(0, keyframe("0", "1 2 3") + keyframe("1", "")) +
                                        track(1, keyframe("0", "1 2 3", "0 0.6 0 0.8")));
    auto skel = twoBones();

    auto turned = LoadCoreAnimation(bankOf(text), skel);
    ASSERT_TRUE(turned);
    auto rootTrack = turned->getCoreTrack(0);
    ASSERT_TRUE(rootTrack);
    EXPECT_TRUE(NearXyz(rootTrack->getCoreKeyframe(0)->getTranslation(), 1, 3, -2, 1e-6));
    EXPECT_TRUE(
        NearXyzw(rootTrack->getCoreKeyframe(0)->GetRotation(), 0.70710677, 0, 0, 0.70710677, 1e-7));
    // A keyframe without TRANSLATION is at the origin, turned or not.
    EXPECT_TRUE(NearXyz(rootTrack->getCoreKeyframe(1)->getTranslation(), 0, 0, 0, 0));
    // A child bone's keyframes are read as written.
    auto childTrack = turned->getCoreTrack(1);
    EXPECT_TRUE(NearXyz(childTrack->getCoreKeyframe(0)->getTranslation(), 1, 2, 3, 0));
    EXPECT_TRUE(NearXyzw(childTrack->getCoreKeyframe(0)->GetRotation(), 0, 0.6, 0, 0.8, 1e-7));

    auto plain = LoadCoreAnimation(bankOf(text), nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(NearXyz(plain->getCoreTrack(0)->getCoreKeyframe(0)->getTranslation(), 1, 2, 3, 0));
    EXPECT_TRUE(NearXyzw(plain->getCoreTrack(0)->getCoreKeyframe(0)->GetRotation(), 0, 0, 0, 1, 0));
}

// Each case gets a fresh loader and log capture, and the loader is given the two-bone skeleton so
// track bone ids are checked; zero, missing, negative, nan and inf durations all log the same
// message, and only the wrong-start-node case expects IsLoaded to report true.
TEST(AnimationLoader, RefusedFiles) {
    auto skel = twoBones();
    const struct Case {
        std::string text;
        const char* message;  // null: no message of the reader's own
        bool loaded;
    } cases[] = {
        {animation("DURATION=\"0\"", ""), "Invalid Duration", false},
        {animation("", ""), "Invalid Duration", false},
        {animation("DURATION=\"-1\"", ""), "Invalid Duration", false},
        {animation("DURATION=\"nan\"", ""), "Invalid Duration", false},
        {animation("DURATION=\"inf\"", ""), "Invalid Duration", false},
        {animation("DURATION=\"1\"", track(0, keyframe("0", "0 0 0", ""))),
         "No Rotation keyframe data", false},
        {animation("DURATION=\"1\"", track(2, keyframe("0", "0 0 0"))), "Invalid Track Bone ID: 2",
         false},
        {animation("DURATION=\"1\"", track(-1, keyframe("0", "0 0 0"))),
         "Invalid Track Bone ID: -1", false},
        {"<SKELETON/>", "Wrong Start Node: SKELETON", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        XMLCalAnimationLoader loader;
        loader.skel = skel;
        // The case's message is streamed into every failure so the failing case can be told apart.
        EXPECT_FALSE(loader.Load(bankOf(c.text))) << c.message;
        EXPECT_EQ(loader.IsLoaded(), c.loaded) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}

// Without a skeleton to check against, a track that names no bone is left out with a message
// and the rest of the animation kept (with one, the file is refused: see RefusedFiles).
TEST(AnimationLoader, ATrackWithANegativeBoneIdIsLeftOutWithoutASkeleton) {
    LogCapture log;
    // Bone 3 is kept although twoBones has only two bones, because with no skeleton there is no
    // bone count to check it against.
    auto a =
        LoadCoreAnimation(bankOf(animation("DURATION=\"1\"", track(-1, keyframe("0", "1 1 1")) +
                                                                 track(3, keyframe("0", "2 2 2")))),
                          nullptr);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->getTrackCount(), 1);
    EXPECT_EQ(a->getListCoreTrack()[0]->getCoreBoneId(), 3);
    EXPECT_TRUE(log.contains("Invalid Track Bone ID: -1"));
}

// Of two attributes of one name the first is read; a header's attributes come before the main
// element's when the reader merges them, so the header's is the one read.
TEST(AnimationLoader, TheFirstOfTwoSameNamedAttributesIsRead) {
    // The first two cases have no HEADER at all and still load; in the first, the refused value 0
    // comes second and is never read, so the file loads with duration 2.
    const std::string keys = track(0, keyframe("0", "0 0 0"));
    const struct Case {
        std::string text;
        float duration;
    } cases[] = {
        {"<ANIMATION DURATION=\"2\" DURATION=\"0\">" + keys + "</ANIMATION>", 2.0f},
        {"<ANIMATION DURATION=\"0.5\" DURATION=\"3\">" + keys + "</ANIMATION>", 0.5f},
        {"<HEADER MAGIC=\"XAF\" DURATION=\"3\"/><ANIMATION DURATION=\"0.5\">" + keys +
             "</ANIMATION>",
         3.0f},
    };
    for (const Case& c : cases) {
        auto a = LoadCoreAnimation(bankOf(c.text), nullptr);
        ASSERT_TRUE(a) << c.text;
        // Exact comparison is fine here because 2, 0.5 and 3 are exactly representable as floats.
        EXPECT_EQ(a->getDuration(), c.duration) << c.text;
    }
}
