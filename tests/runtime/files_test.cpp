/*
 * Checks the file helpers against a temporary folder: which kind of entry a path names, file size,
 * copying and deleting, creating, entering and removing folders, and the path-name helpers, which
 * split on both '/' and '\\'.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>

#include "runtime/bank.h"
#include "runtime/stream.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempFolder;

TEST(Files, TypeSizeCopyDelete) {
    TempFolder folder;
    const std::string file = folder.file("a.txt");
    // A path that does not exist yet reports no type and a size of -1.
    EXPECT_EQ(rt::fileType(file), rt::kFileNone);
    EXPECT_EQ(rt::fileSize(file), -1);
    {
        auto out = rt::writeStream(file);
        ASSERT_TRUE(out);
        out->writeString("hello");
    }
    EXPECT_EQ(rt::fileType(file), rt::kFileRegular);
    EXPECT_EQ(rt::fileType(folder.path().string()), rt::kFileFolder);
    EXPECT_EQ(rt::fileSize(file), 5);

    const std::string copy = folder.file("b.txt");
    EXPECT_TRUE(rt::copyFile(file, copy));
    EXPECT_EQ(rt::loadBank(copy)->view(), "hello");
    // Copying fails when the source is missing, even though the target exists.
    EXPECT_FALSE(rt::copyFile(folder.file("missing"), copy));

    EXPECT_TRUE(rt::deleteFile(copy));
    EXPECT_FALSE(rt::deleteFile(copy));
    EXPECT_FALSE(rt::deleteFile(folder.path().string()));  // folders are not files
}

TEST(Files, FoldersAndCurrentFolder) {
    TempFolder folder;
    const std::string nested = folder.file("x/y");
    // Without the second argument, the missing parent "x" is not created.
    EXPECT_FALSE(rt::createFolder(nested));
    EXPECT_TRUE(rt::createFolder(nested, true));
    EXPECT_EQ(rt::fileType(nested), rt::kFileFolder);

    const std::string before = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(nested));
    // The result is compared with the canonical form of the nested path, as both sides must name
    // the same folder exactly.
    EXPECT_EQ(std::filesystem::path(rt::currentFolder()), std::filesystem::canonical(nested));
    // Returns to the starting folder so later tests do not run inside the temporary one.
    EXPECT_TRUE(rt::changeFolder(before));
    EXPECT_FALSE(rt::changeFolder(folder.file("missing")));
    EXPECT_TRUE(rt::deleteFolder(nested));
    EXPECT_EQ(rt::fileType(rt::programFolder()), rt::kFileFolder);
}

TEST(Files, NameHelpersTakeBothSeparators) {
    struct Case {
        const char* path;
        const char* folderStripped;
        const char* extensionStripped;
        const char* extension;
        const char* folder;
    };
    // Only the last dot counts ("c.tar.gz" gives "gz"), a dot in a folder name is no extension,
    // and a leading separator leaves an empty folder.
    const Case cases[] = {
        {"a/b/c.txt", "c.txt", "a/b/c", "txt", "a/b"},
        {"a\\b\\c.tar.gz", "c.tar.gz", "a\\b\\c.tar", "gz", "a\\b"},
        {"name", "name", "name", "", ""},
        {"dir.d/file", "file", "dir.d/file", "", "dir.d"},
        {"/root.png", "root.png", "/root", "png", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::stripFolder(c.path), c.folderStripped) << c.path;
        EXPECT_EQ(rt::stripExtension(c.path), c.extensionStripped) << c.path;
        EXPECT_EQ(rt::extractExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(rt::extractFolder(c.path), c.folder) << c.path;
    }
}

}  // namespace
