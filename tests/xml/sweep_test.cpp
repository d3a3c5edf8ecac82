// A sweep over XML files of this machine: each loads or throws one of the library's own
// messages, and what loads saves and loads back the same in the binary form.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/stream.h"
#include "tests/xml/xml_test_support.h"

namespace {

constexpr size_t kMaxFiles = 300;
constexpr uintmax_t kMaxFileSize = 512 * 1024;

std::vector<std::filesystem::path> xmlFilesUnder(const std::filesystem::path& top) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator() && files.size() < kMaxFiles;
         it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code ignored;
        if (path.extension() == ".xml" && it->is_regular_file(ignored) &&
            it->file_size(ignored) <= kMaxFileSize)
            files.push_back(path);
    }
    return files;
}

TEST(XmlSweepTest, FilesOfThisMachineLoadOrFailCleanly) {
    const auto files = xmlFilesUnder("/usr/share");
    if (files.empty()) GTEST_SKIP() << "no XML files under /usr/share";
    size_t loaded = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        xmlDocument document;
        try {
            document.Load(path.string());
        } catch (const xmlError&) {
            continue;
        } catch (const rt::StreamReadError&) {
            continue;  // an empty file
        }
        ++loaded;
        auto again = xml_test::load(xml_test::save(document, XML_FORMAT_BINARY));
        EXPECT_TRUE(xml_test::sameTree(*again->Root(), *document.Root()));
    }
    RecordProperty("files", static_cast<int>(files.size()));
    RecordProperty("loaded", static_cast<int>(loaded));
    std::printf("swept %zu files, %zu loaded\n", files.size(), loaded);
}

}  // namespace
