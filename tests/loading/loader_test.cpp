/*
 * Checks four things. The generic loader turns a file path or an existing byte bank into a bank
 * and remembers the last object it produced. The LoadCore functions each accept only their own
 * root element. LoaderInit starts the libraries once. The number splitters read space-separated
 * floats and integers. Inputs are built in a temporary folder or in memory with bankOf, and
 * results are read through LoadedObject::as, which gives null for any class other than the one
 * stored.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_skeleton.h"
#include "anim/delta_timer.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "loading/number_pieces.h"
#include "runtime/bank.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using loading_test::StdoutCapture;
using testing_support::TempFolder;

TEST(CalLoader, ReadsAnySourceAsRawBytes) {
    TempFolder folder;
    const std::string path = folder.file("data.bin");
    // The length-taking string constructor keeps the embedded NUL, so the file holds four bytes,
    // and the view comparison below shows the load does not stop at it.
    std::ofstream(path, std::ios::binary) << std::string("ab\0c", 4);

    CalLoader loader;
    auto bank = loader.Load(path).as<rt::Bank>();
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->view(), std::string_view("ab\0c", 4));
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(loader.GetLoadedObject().as<rt::Bank>(), bank);

    // A bank is used as it is.
    auto given = bankOf("xyz");
    // Identity, not just equal content: the same shared bank comes back.
    EXPECT_EQ(loader.Load(given).as<rt::Bank>(), given);

    // A source that gives no bank leaves the loader as it was.
    CalLoader fresh;
    // Neither a missing file nor a null bank produces an object, and neither marks the loader as
    // loaded.
    EXPECT_FALSE(fresh.Load(folder.file("missing.bin")));
    EXPECT_FALSE(fresh.Load(std::shared_ptr<rt::Bank>()));
    EXPECT_FALSE(fresh.IsLoaded());
    EXPECT_TRUE(fresh.GetLoadedObject().isNull());
}

TEST(CalLoader, LoadedObjectHandsOutOnlyItsOwnClass) {
    LoadedObject object(std::make_shared<CalCoreMesh>());
    EXPECT_TRUE(object.as<CalCoreMesh>());
    EXPECT_FALSE(object.as<CalCoreMaterial>());
    EXPECT_FALSE(LoadedObject().as<CalCoreMesh>());
    EXPECT_TRUE(LoadedObject(std::shared_ptr<CalCoreMesh>()).isNull());
}

TEST(LoadCore, EachFunctionReadsItsOwnKindOnly) {
    TempFolder folder;
    const std::string path = folder.file("one.xsf");
    std::ofstream(path) << "<SKELETON NUMBONES=\"0\"></SKELETON>";

    // A path works as well as a bank.
    EXPECT_TRUE(LoadCoreSkeleton(path));
    EXPECT_FALSE(LoadCoreSkeleton(folder.file("none.xsf")));
    // The skeleton text is refused by every other kind, and only the mesh loader reports the wrong
    // root on standard output.
    EXPECT_FALSE(LoadCoreMaterial(path));
    EXPECT_FALSE(LoadCoreAnimation(path, nullptr));
    EXPECT_FALSE(LoadCoreAnimatedMorph(path));
    StdoutCapture out;
    EXPECT_FALSE(LoadCoreMesh(path));
    EXPECT_EQ(out.text(), "Wrong Start Node: SKELETON\n");

    // An empty skeleton, mesh and material are still objects.
    EXPECT_TRUE(LoadCoreMesh(bankOf("<MESH/>")));
    EXPECT_TRUE(LoadCoreMaterial(
        bankOf("<MATERIAL><AMBIENT/><DIFFUSE/><SPECULAR/><SHININESS/></MATERIAL>")));
}

TEST(LoadCore, XmlParseErrorsPassThrough) {
    EXPECT_ANY_THROW(LoadCoreSkeleton(bankOf("<SKELETON><BONE></SKELETON>")));
    EXPECT_ANY_THROW(LoadCoreMesh(bankOf("hello")));
}

TEST(LoaderInit, StartsTheLibrariesOnceAndMakesTheMutex) {
    LoaderInit();
    ASSERT_NE(LoaderMutexHandle, 0);
    ASSERT_TRUE(GlobalDeltaTimer);
    const auto timer = GlobalDeltaTimer;
    std::mutex* mutex = LoaderMutexFromHandle(LoaderMutexHandle);
    ASSERT_NE(mutex, nullptr);
    // A second call must reuse the existing timer and mutex, and handles other than the one issued
    // map to null.
    LoaderInit();
    EXPECT_EQ(GlobalDeltaTimer, timer);
    EXPECT_EQ(LoaderMutexFromHandle(LoaderMutexHandle), mutex);
    EXPECT_EQ(LoaderMutexFromHandle(LoaderMutexHandle + 1), nullptr);
    EXPECT_EQ(LoaderMutexFromHandle(0), nullptr);
    // Locking shows the returned pointer names a usable mutex.
    std::lock_guard lock(*mutex);
}

TEST(NumberPieces, SplitAtEverySingleSpace) {
    using loading_detail::NumberPieces;
    const struct Case {
        const char* text;
        float expected[4];
    } cases[] = {
        {"1 2 3 4", {1, 2, 3, 4}},
        {"1  2 3", {1, 0, 2, 3}},
        {" 1 2", {0, 1, 2, 0}},
        {"", {0, 0, 0, 0}},
        {"1.5e1 -2 .5x 7", {15, -2, 0.5f, 7}},
        {"\t3 4", {3, 4, 0, 0}},
    };
    // Pieces are cut at each single space. A doubled or leading space gives an empty piece read as
    // 0, and junk after a number is ignored. A leading tab does not split but is skipped when the
    // number is read, and missing pieces leave 0.
    for (const auto& c : cases) {
        float out[4];
        loading_detail::readFloats(c.text, out, 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.text << " " << i;
    }
    int32_t ints[4];
    // As the expectations show, $ marks hexadecimal (10 gives 16), % marks binary (101 gives 5),
    // and a fraction is cut off (2.9 gives 2).
    loading_detail::readInts("$10 -7x %101 2.9", ints, 4);
    EXPECT_EQ((std::array<int32_t, 4>{ints[0], ints[1], ints[2], ints[3]}),
              (std::array<int32_t, 4>{16, -7, 5, 2}));
}
