// The binary form: record layout, round trip and malformed records.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/stream.h"
#include "runtime/text.h"
#include "tests/support/allocation_watch.h"
#include "tests/xml/xml_test_support.h"
#include "xml/forms.h"

namespace {

using xml_test::load;
using xml_test::sameTree;
using xml_test::save;

// Builds binary records by hand.
struct Records {
    // The records start with the three signature bytes, which are also the whole output for a
    // document that has no root.
    std::string bytes = "\xD8\xF1\xBC";
    // Appends the value as four bytes, lowest first: 1 becomes 01 00 00 00, and -1 becomes FF FF
    // FF FF through the unsigned cast, so the cases below can write negative lengths and counts.
    Records& integer(int32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * k)));
        return *this;
    }
    // A string is its byte count as an integer followed by its bytes, with no terminator.
    Records& string(std::string_view text) {
        integer(static_cast<int32_t>(text.size()));
        bytes += text;
        return *this;
    }
    // name, value, no attributes, then the child count
    Records& node(std::string_view name, int32_t children) {
        // The child count is written last, so the caller must append that many child records after
        // it for the tree to be complete.
        return string(name).string("").integer(0).integer(children);
    }
};

// The layout is depth first: name, value, attribute count, each attribute's name and value, child
// count, then every child's whole record.
TEST(BinaryFormTest, WritesTheRecordLayout) {
    xmlDocument document;
    auto a = document.Root();
    a->Name = "a";
    a->Attribute("x", 1)->Value = "1<2";
    a->AddNode("b", AS_CHILD)->Value = "t";
    const std::string expected = Records()
                                     .string("a")
                                     .string("")
                                     .integer(1)
                                     .string("x")
                                     .string("1<2")
                                     .integer(1)
                                     .string("b")
                                     .string("t")
                                     .integer(0)
                                     .integer(0)
                                     .bytes;
    EXPECT_EQ(save(document, XML_FORMAT_BINARY), expected);
    // The first eight bytes are the signature, the root name's length 1 as four bytes, then the
    // name "a".
    EXPECT_EQ(save(document, XML_FORMAT_BINARY).substr(0, 8),
              std::string("\xD8\xF1\xBC\x01\x00\x00\x00\x61", 8));
    // Characters from 128 to 255 are one byte each, and lengths count characters.
    a->Value = rt::latin1ToText("\xE9\xFF");
    // Offset 8 skips the signature (3), the name's length (4) and its one byte; the length 2
    // counts two characters, each written as a single byte rather than a multi-byte encoding.
    EXPECT_EQ(save(document, XML_FORMAT_BINARY).substr(8, 6),
              std::string("\x02\x00\x00\x00\xE9\xFF", 6));
}

TEST(BinaryFormTest, DocumentWithoutRootIsTheSignatureAlone) {
    xmlDocument document;
    EXPECT_EQ(save(document, XML_FORMAT_BINARY), "\xD8\xF1\xBC");
    // Saving does not make a root: the pointer is still null after the save.
    EXPECT_EQ(document._RootNode, nullptr);
    // Loading it runs out of data where the root record should be.
    xmlDocument again;
    // The reader finds no root record after the signature and fails with a read past the end, not
    // with a parse error.
    EXPECT_THROW(again.Load(*xml_test::bankOf("\xD8\xF1\xBC")), rt::StreamReadError);
}

// Random trees whose names and values hold every byte value survive a binary save and load.
TEST(BinaryFormTest, RandomTreesOfEveryByteSurvive) {
    // A fixed seed makes every run build the same 30 trees, so a failing round can be repeated.
    std::mt19937 random(99);
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    const auto randomText = [&] {
        // Texts are 0 to 8 bytes long, so empty names and values are covered too.
        std::string bytes(random() % 9, ' ');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        return rt::latin1ToText(bytes);
    };
    for (int round = 0; round < 30; ++round) {
        xmlDocument document;
        std::vector<std::shared_ptr<xmlNode>> nodes{document.Root()};
        document.Root()->Name = rt::latin1ToText(everyByte);
        document.Root()->Value = randomText();
        for (int k = 0; k < 40; ++k) {
            // The parent is any node built so far, which makes the trees grow both wide and deep.
            auto node = nodes[random() % nodes.size()]->AddNode(randomText(), AS_CHILD);
            node->Value = randomText();
            for (size_t n = random() % 4; n > 0; --n)
                node->Attribute(randomText(), 1)->Value = randomText();
            nodes.push_back(node);
        }
        nodes.back()->Value = rt::latin1ToText(everyByte);
        auto again = load(save(document, XML_FORMAT_BINARY));
        ASSERT_TRUE(sameTree(*again->Root(), *document.Root())) << "round " << round;
        // 41 is the root plus the 40 nodes added in the loop.
        EXPECT_EQ(again->NodeCount(), 41);
    }
}

TEST(BinaryFormTest, EveryCutShortRecordIsAReadPastTheEnd) {
    xmlDocument document;
    auto root = document.Root();
    root->Attribute("k", 1)->Value = "v";
    root->AddNode("child", AS_CHILD)->AddNode("grandchild", AS_CHILD)->Value = "text";
    const std::string whole = save(document, XML_FORMAT_BINARY);
    // Every prefix is tried, from the signature alone (size 3) up to one byte short of the whole.
    // Each must end in a read past the end, never a partial tree.
    for (size_t size = 3; size < whole.size(); ++size) {
        xmlDocument cut;
        EXPECT_THROW(cut.Load(*xml_test::bankOf(whole.substr(0, size))), rt::StreamReadError)
            << size;
    }
}

TEST(BinaryFormTest, LengthsAndCountsAreCheckedBeforeUse) {
    struct Case {
        const char* what;
        std::string bytes;
        // True for negative lengths or counts, which are refused before any read; false for counts
        // that are valid but larger than the remaining data.
        bool parseError;  // else a read past the end
    };
    const std::vector<Case> cases = {
        {"huge name", Records().integer(0x7FFFFFFF).bytes, false},
        {"negative name", Records().integer(-1).bytes, true},
        {"huge value", Records().string("a").integer(0x7FFFFFF0).bytes, false},
        {"huge attribute count", Records().string("a").string("").integer(0x7FFFFFFF).bytes, false},
        {"negative attribute count", Records().string("a").string("").integer(-5).integer(0).bytes,
         true},
        {"huge child count", Records().node("a", 0x7FFFFFFF).bytes, false},
        {"negative child count", Records().node("a", INT32_MIN).bytes, true},
        {"more children than bytes", Records().node("a", 2).node("b", 0).bytes, false},
    };
    for (const Case& c : cases) {
        xmlDocument document;
        if (c.parseError) {
            try {
                document.Load(*xml_test::bankOf(c.bytes));
                // This is reached only if Load returned without throwing.
                ADD_FAILURE() << c.what;
            } catch (const xmlParseError& error) {
                EXPECT_STREQ(error.what(),
                             "XML Parse Error: Negative length or count in binary data.");
            }
        } else {
            EXPECT_THROW(document.Load(*xml_test::bankOf(c.bytes)), rt::StreamReadError) << c.what;
        }
    }
}

TEST(BinaryFormTest, NestingDepthIsBounded) {
    // Builds depth nested nodes, each with one child except the last, which has none.
    const auto chain = [](int32_t depth) {
        Records records;
        for (int32_t k = 1; k < depth; ++k) records.node("n", 1);
        return records.node("n", 0).bytes;
    };
    // Exactly kXmlMaxDepth levels still loads; one level more, or 200000, must fail with the depth
    // message rather than crash.
    EXPECT_EQ(load(chain(kXmlMaxDepth))->NodeCount(), kXmlMaxDepth);
    for (const int32_t depth : {kXmlMaxDepth + 1, 200000}) {
        xmlDocument document;
        try {
            document.Load(*xml_test::bankOf(chain(depth)));
            ADD_FAILURE() << "nothing thrown at depth " << depth;
        } catch (const xmlParseError& error) {
            EXPECT_STREQ(error.what(), "XML Parse Error: Elements are nested too deeply.");
        }
    }
}

TEST(BinaryFormTest, TrailingBytesAfterTheRootAreIgnored) {
    // Load reads only the root's record, so the bytes after it are never looked at.
    auto document = load(Records().node("a", 0).bytes + "junk");
    EXPECT_EQ(document->Root()->Name, "a");
}

}  // namespace

namespace {

// Binary records with bytes changed at random: each loads or throws one of the library's
// messages, without a crash or a huge allocation. What loads is what the records say: saved
// again, it gives back the records byte for byte up to where the root's record ends.
TEST(BinaryFormTest, DamagedRecordsLoadOrFailCleanly) {
    xmlDocument document;
    auto root = document.Root();
    for (int k = 0; k < 5; ++k) {
        auto child = root->AddNode("child" + std::to_string(k), AS_CHILD);
        child->Value = "value " + std::to_string(k);
        child->Attribute("id", 1)->Value = std::to_string(k);
        child->AddNode("leaf", AS_CHILD);
    }
    const std::string whole = save(document, XML_FORMAT_BINARY);
    std::mt19937 random(11);
    int loaded = 0, refused = 0, failures = 0;
    size_t peak = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = whole;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
            damaged[3 + random() % (damaged.size() - 3)] = static_cast<char>(random() % 256);
        const auto bank = xml_test::bankOf(damaged);
        xmlDocument again;
        std::string fault;
        {
            // The watch spans both the load and the save that follows it. Its peak shows whether a
            // damaged length or count led to a large allocation.
            testing_support::AllocationWatch watch;
            try {
                again.Load(*bank);
                ++loaded;
                const std::string back = save(again, XML_FORMAT_BINARY);
                // The save only has to match the start of the damaged bytes, because anything
                // after the root's record is ignored when loading.
                if (damaged.compare(0, back.size(), back) != 0)
                    fault = "the loaded tree is not what the records say";
            } catch (const xmlParseError& error) {
                ++refused;
                if (std::string_view(error.what()) !=
                    "XML Parse Error: Negative length or count in binary data.")
                    fault = std::string("parse error \"") + error.what() + "\"";
            } catch (const rt::StreamReadError&) {
                ++refused;
            }
            peak = std::max(peak, watch.peak());
        }
        // Only the first fault is reported in detail; the others are only counted.
        if (!fault.empty() && failures++ == 0) ADD_FAILURE() << "round " << round << ": " << fault;
    }
    EXPECT_EQ(failures, 0);
    // Both outcomes must be common; otherwise the damage was all harmless or all refused, and the
    // check would prove little.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
    if (testing_support::AllocationWatch::available()) {
        EXPECT_LT(peak, size_t{1} << 20) << "a length or count from the records was trusted";
    }
}

}  // namespace
