/*
 * Skeleton text is built from bone elements and run through the skeleton reader, and each test
 * checks the bones it returns or the message it logs when it refuses the file. The loaded cases
 * show root bones given a quarter turn about x, with the rest pose worked out from it, while
 * bone-space values and non-root bones keep what the file says. The refused cases show missing
 * values, bad parent or child ids, cycles and chains too deep each ending the read with their own
 * log line, and the loader left not loaded. Element lookup is also pinned down: bone and child-id
 * tags match in any case, and value tags match only exactly but may sit deeper in the bone.
 */
#include <gtest/gtest.h>

#include <string>

#include "anim/core_bone.h"
#include "anim/core_skeleton.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using testing_support::LogCapture;
using testing_support::NearXyz;
using testing_support::NearXyzw;

namespace {

// One bone element; the pose elements can be left out or renamed through the arguments.
std::string bone(const std::string& name, int parent, const std::string& translation = "0 0 0",
                 const std::string& rotation = "0 0 0 1", const std::string& children = "",
                 const std::string& extra = "") {
    // The `extra` text goes before PARENTID and the `children` text after it. NUMCHILDS stays "0"
    // however many CHILDID elements follow, so the child list these tests check comes from the
    // CHILDID elements.
    return "<BONE NAME=\"" + name + "\" NUMCHILDS=\"0\">\n" + "<TRANSLATION>" + translation +
           "</TRANSLATION>\n" + "<ROTATION>" + rotation + "</ROTATION>\n" +
           "<LOCALTRANSLATION>4 5 6</LOCALTRANSLATION>\n" +
           "<LOCALROTATION>0 0.6 0 0.8</LOCALROTATION>\n" + extra + "<PARENTID>" +
           std::to_string(parent) + "</PARENTID>\n" + children + "</BONE>\n";
}

std::string skeleton(const std::string& bones) {
    // NUMBONES is 9 whatever the bone count, so every loaded case here expects the declared count
    // to go unchecked.
    return "<?xml version=\"1.0\"?>\r\n<HEADER MAGIC=\"XSF\" VERSION=\"919\"/>\r\n"
           "<SKELETON NUMBONES=\"9\">\n" +
           bones + "</SKELETON>\n";
}

}  // namespace

TEST(SkeletonLoader, RootBoneIsTurnedAndChildKeepsItsPose) {
    const std::string text = skeleton(bone("root", -1, "0 0 0", "0 0 0 1", "<CHILDID>1</CHILDID>") +
                                      bone("child", 0, "1 2 3", "0.5 0.5 0.5 0.5"));
    XMLCalSkeletonLoader loader;
    auto skel = loader.Load(bankOf(text)).as<CalCoreSkeleton>();
    ASSERT_TRUE(skel);
    EXPECT_TRUE(loader.IsLoaded());
    // The object Load returns is the same one the loader keeps as its loaded object.
    EXPECT_EQ(loader.GetLoadedObject().as<CalCoreSkeleton>(), skel);
    ASSERT_EQ(skel->getVectorCoreBone().size(), 2u);

    auto root = skel->getCoreBonebyID(0);
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(root->getParentId(), -1);
    // The root's written identity rotation comes back as (√½, 0, 0, √½), a quarter turn about x.
    EXPECT_TRUE(NearXyzw(root->GetRotation(), 0.70710677, 0, 0, 0.70710677, 1e-7));
    EXPECT_TRUE(NearXyz(root->getTranslation(), 0, 0, 0));
    // Bone-space values are taken as written.
    EXPECT_TRUE(NearXyzw(root->getRotationBoneSpace(), 0, 0.6, 0, 0.8, 1e-7));
    EXPECT_TRUE(NearXyz(root->getTranslationBoneSpace(), 4, 5, 6, 0));
    ASSERT_EQ(root->getListChildId().size(), 1u);
    EXPECT_EQ(root->getListChildId()[0], 1);

    auto child = skel->getCoreBonebyID(1);
    EXPECT_EQ(child->getParentId(), 0);
    // Only roots are turned: the child's relative pose is kept as written.
    EXPECT_TRUE(NearXyz(child->getTranslation(), 1, 2, 3, 0));
    EXPECT_TRUE(NearXyzw(child->GetRotation(), 0.5, 0.5, 0.5, 0.5, 1e-7));
    EXPECT_EQ(skel->getCoreBoneId("child"), 1);
    // Of the two bones, only "root" has parent -1, so it is the only root.
    ASSERT_EQ(skel->getVectorRootCoreBoneId().size(), 1u);

    // The skeleton's rest state is computed: the child's absolute translation is its relative
    // translation turned by the root's rotation (a quarter turn about x).
    EXPECT_TRUE(NearXyz(child->getTranslationAbsolute(), 1, 3, -2, 1e-5));
}

TEST(SkeletonLoader, RootTranslationIsTurnedByTheQuarterTurn) {
    const std::string text = skeleton(bone("root", -1, "1 2 3"));
    auto skel = LoadCoreSkeleton(bankOf(text));
    ASSERT_TRUE(skel);
    // The library turns a vector by conj(q) v q: (x, y, z) -> (x, z, -y) for this q.
    EXPECT_TRUE(NearXyz(skel->getCoreBonebyID(0)->getTranslation(), 1, 3, -2, 1e-6));
}

TEST(SkeletonLoader, RepeatedElementsMatchInAnyCaseValueElementsOnlyExactly) {
    // BONE and CHILDID match in any case ("Bone", "bone", "ChildId"), and the unknown OTHER
    // element is skipped without error.
    const std::string anyCase =
        "<SKELETON><Bone NAME=\"a\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>-1</PARENTID><ChildId>1</ChildId></Bone>"
        "<bone NAME=\"b\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>0</PARENTID></bone><OTHER/></SKELETON>";
    auto skel = LoadCoreSkeleton(bankOf(anyCase));
    ASSERT_TRUE(skel);
    EXPECT_EQ(skel->getVectorCoreBone().size(), 2u);
    EXPECT_EQ(skel->getCoreBonebyID(0)->getListChildId().size(), 1u);

    LogCapture log;
    std::string wrongCase = skeleton(bone("a", -1));
    // 13 is the length of "<TRANSLATION>", and 14 on the next line that of its closing tag, so
    // only the case of the tag changes.
    wrongCase.replace(wrongCase.find("<TRANSLATION>"), 13, "<Translation>");
    wrongCase.replace(wrongCase.find("</TRANSLATION>"), 14, "</Translation>");
    EXPECT_FALSE(LoadCoreSkeleton(bankOf(wrongCase)));
    EXPECT_TRUE(log.contains("No Translation bone data"));
}

TEST(SkeletonLoader, ValuesSplitAtSingleSpaces) {
    // Two spaces give an empty piece (0); missing pieces read as 0 as well.
    const struct Case {
        const char* translation;
        float x, y, z;
    } cases[] = {{"1  2 3", 1, 0, 2}, {"1", 1, 0, 0}, {"7 8 9 10", 7, 8, 9}};
    for (const Case& c : cases) {
        auto skel = LoadCoreSkeleton(
            bankOf(skeleton(bone("r", -1, "0 0 0", "0 0 0 1", "<CHILDID>1</CHILDID>") +
                            bone("a", 0, c.translation))));
        ASSERT_TRUE(skel) << c.translation;
        EXPECT_TRUE(NearXyz(skel->getCoreBonebyID(1)->getTranslation(), c.x, c.y, c.z, 0))
            << c.translation;
    }
}

// A wrong top element is only logged. The loader still reports itself loaded, unlike the malformed
// files below.
TEST(SkeletonLoader, WrongRootIsRefusedButCountsAsLoaded) {
    LogCapture log;
    for (const char* text :
         {"<ANIMATION DURATION=\"1\"/>", "<HEADER MAGIC=\"XSF\"/>", "<SKELETON/><HEADER/>"}) {
        XMLCalSkeletonLoader loader;
        EXPECT_FALSE(loader.Load(bankOf(text))) << text;
        EXPECT_TRUE(loader.IsLoaded()) << text;
    }
    // In "<SKELETON/><HEADER/>" the element named is HEADER, the second top-level one, so that
    // file is refused as well.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Wrong Start Node: ANIMATION", "Wrong Start Node: HEADER",
                                        "Wrong Start Node: HEADER"}));
}

TEST(SkeletonLoader, MalformedFilesAreRefused) {
    const std::string noParent =
        "<SKELETON><BONE NAME=\"a\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "</BONE></SKELETON>";
    auto without = [](std::string text, const std::string& element) {
        const size_t open = text.find("<" + element + ">");
        const size_t close = text.find("</" + element + ">");
        // The length runs from the opening tag through the closing tag, which is the name plus 3
        // characters long. For "TRANSLATION" (11) that is 14, so the whole element goes and its
        // neighbours stay.
        text.erase(open, close + element.size() + 3 - open);
        return text;
    };
    const std::string one = skeleton(bone("a", -1));
    std::string deep;
    // 300 bones, each the child of the one before and listing the next, nest deeper than the
    // reader allows.
    for (int i = 0; i < 300; ++i)
        deep += bone("b" + std::to_string(i), i - 1, "0 0 0", "0 0 0 1",
                     i < 299 ? "<CHILDID>" + std::to_string(i + 1) + "</CHILDID>" : "");
    const struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {without(one, "TRANSLATION"), "No Translation bone data"},
        {without(one, "ROTATION"), "No Rotation bone data"},
        {without(one, "LOCALTRANSLATION"), "No Local Translation bone data"},
        {without(one, "LOCALROTATION"), "No Local Rotation bone data"},
        {noParent, "No Parent ID bone data"},
        {skeleton(bone("a", 5)), "Invalid Parent ID: 5"},
        {skeleton(bone("a", -7)), "Invalid Parent ID: -7"},
        {skeleton(bone("a", 0)), "Invalid Parent ID: 0"},
        {skeleton(bone("a", -1, "0 0 0", "0 0 0 1", "<CHILDID>3</CHILDID>")),
         "Invalid Child ID: 3"},
        // A child whose own parent is another bone, and a child listed twice.
        {skeleton(bone("a", -1, "0 0 0", "0 0 0 1", "<CHILDID>1</CHILDID>") + bone("b", -1)),
         "Invalid Child ID: 1"},
        {skeleton(bone("a", -1, "0 0 0", "0 0 0 1", "<CHILDID>1</CHILDID><CHILDID>1</CHILDID>") +
                  bone("b", 0)),
         "Invalid Child ID: 1"},
        // Parents in a cycle never reach a root.
        {skeleton(bone("a", 1, "0 0 0", "0 0 0 1", "<CHILDID>1</CHILDID>") +
                  bone("b", 0, "0 0 0", "0 0 0 1", "<CHILDID>0</CHILDID>")),
         "Bone hierarchy has a cycle"},
        {skeleton(deep), "Bone hierarchy too deep"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        XMLCalSkeletonLoader loader;
        EXPECT_FALSE(loader.Load(bankOf(c.text))) << c.message;
        // A refused malformed file leaves the loader not loaded.
        EXPECT_FALSE(loader.IsLoaded()) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}

TEST(SkeletonLoader, LongChainWithinTheDepthLimitLoads) {
    std::string chain;
    // A 200-bone chain built like the 300-bone one above stays within the depth limit.
    for (int i = 0; i < 200; ++i)
        chain += bone("b" + std::to_string(i), i - 1, "0 0 1", "0 0 0 1",
                      i < 199 ? "<CHILDID>" + std::to_string(i + 1) + "</CHILDID>" : "");
    auto skel = LoadCoreSkeleton(bankOf(skeleton(chain)));
    ASSERT_TRUE(skel);
    EXPECT_EQ(skel->getVectorCoreBone().size(), 200u);
}

// A value element is looked for among the bone's direct children first, then deeper: one
// wrapped in another element is found, and a direct one wins over a deeper one before it.
TEST(SkeletonLoader, ValueElementsAreFoundBelowTheDirectChildrenToo) {
    const std::string text =
        "<SKELETON><BONE NAME=\"r\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>-1</PARENTID><CHILDID>1</CHILDID></BONE>"
        "<BONE NAME=\"a\"><POSE><TRANSLATION>1 2 3</TRANSLATION></POSE>"
        "<EXTRA><DEEPER><ROTATION>0 0 0 1</ROTATION></DEEPER></EXTRA>"
        "<ROTATION>0.5 0.5 0.5 0.5</ROTATION>"
        "<LOCAL><LOCALTRANSLATION>4 5 6</LOCALTRANSLATION></LOCAL>"
        "<LOCAL><LOCALROTATION>0 0.6 0 0.8</LOCALROTATION>"
        "<LOCALTRANSLATION>9 9 9</LOCALTRANSLATION></LOCAL>"
        "<PARENTID>0</PARENTID></BONE></SKELETON>";
    auto skel = LoadCoreSkeleton(bankOf(text));
    ASSERT_TRUE(skel);
    auto bone = skel->getCoreBonebyID(1);
    // The translation is found inside POSE, one level below the bone.
    EXPECT_TRUE(NearXyz(bone->getTranslation(), 1, 2, 3, 0));
    // The direct ROTATION wins even though the identity one under EXTRA/DEEPER comes first.
    // Tolerance 0 demands the exact written values.
    EXPECT_TRUE(NearXyzw(bone->GetRotation(), 0.5, 0.5, 0.5, 0.5, 0));
    // The first subtree that holds one decides.
    EXPECT_TRUE(NearXyz(bone->getTranslationBoneSpace(), 4, 5, 6, 0));
    // LOCALROTATION sits only in the second LOCAL, so it is found there after the first subtree
    // yields none.
    EXPECT_TRUE(NearXyzw(bone->getRotationBoneSpace(), 0, 0.6, 0, 0.8, 1e-7));
}
