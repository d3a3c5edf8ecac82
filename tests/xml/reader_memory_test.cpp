// Memory of the XML readers and of trees edited by hand, measured by allocation: a reader's peak
// stays within a stated multiple of the file it reads, whatever the file's shape or what its
// records claim; what a document holds is given back when it goes; a standalone node costs a
// few hundred bytes; and a document edited or reloaded over and over holds no more than its
// tree. Skipped where the allocation hooks are missing (a build without the address sanitizer).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/bank.h"
#include "runtime/stream.h"
#include "tests/support/allocation_watch.h"
#include "xml/document.h"
#include "xml/error.h"

namespace {

// Bytes a thread keeps after everything is dropped: its stock of the control blocks of handed-out
// pointers (a few KB at most).
constexpr size_t kStockSlack = 4096;

using testing_support::bytesInUse;

// The deepest level an element may stand at in a document the readers read, the root element
// at level 1.
constexpr int kXmlDepthLimit = 1001;

// ---- Hostile documents ------------------------------------------------------------------------

// Each maker returns a document of about `size` bytes.
using Maker = std::function<std::string(size_t size)>;

std::string textManyTinyElements(size_t size) {
    std::string text = "<r>";
    while (text.size() + 4 < size) text += "<a/>";
    return text + "</r>";
}

// Chains nested to the deepest level the readers accept, one after another below the root.
std::string textDeepNesting(size_t size) {
    std::string chain;
    for (int k = 1; k < kXmlDepthLimit; ++k) chain += "<a>";
    for (int k = 1; k < kXmlDepthLimit; ++k) chain += "</a>";
    std::string text = "<r>";
    while (text.size() + chain.size() < size) text += chain;
    return text + "</r>";
}

std::string textManyAttributes(size_t size) {
    std::string text = "<r";
    for (int k = 0; text.size() < size; ++k) text += " a" + std::to_string(k) + "=\"v\"";
    return text + "/>";
}

// Entities and bytes above 127, each read as a character that takes more bytes than it was
// written in, or as many as the reference.
std::string textEntitiesAndHighBytes(size_t size) {
    std::string text = "<r>";
    while (text.size() < size) text += "&#65535;\xE9\xFF&amp;&lt;x&#233; ";
    return text + "</r>";
}

// One element's text split by a child element after every word: the parts join into one value.
std::string textSplitByChildren(size_t size) {
    std::string text = "<r>";
    while (text.size() < size) text += "word<b/>";
    return text + "</r>";
}

std::string textCommentsAroundOneElement(size_t size) {
    std::string text;
    const std::string comment = "<!-- " + std::string(200, 'c') + " -->\r\n";
    while (text.size() + comment.size() < size / 2) text += comment;
    text += "<r/>";
    while (text.size() + comment.size() < size) text += comment;
    return text;
}

void putInt(std::string& bytes, int32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
}

// A node record's start: name, empty value, attribute count.
void putNodeHead(std::string& bytes, const std::string& name, int32_t attributes) {
    putInt(bytes, static_cast<int32_t>(name.size()));
    bytes += name;
    putInt(bytes, 0);
    putInt(bytes, attributes);
}

// An attribute entry of one-character name and value.
void putShortAttribute(std::string& bytes, char name, char value) {
    putInt(bytes, 1);
    bytes += name;
    putInt(bytes, 1);
    bytes += value;
}

const std::string kSignature = "\xD8\xF1\xBC";

std::string binaryManyTinyElements(size_t size) {
    std::string bytes = kSignature;
    const int32_t count = static_cast<int32_t>(size / 17);
    putNodeHead(bytes, "r", 0);
    putInt(bytes, count);
    for (int32_t k = 0; k < count; ++k) {
        putNodeHead(bytes, "a", 0);
        putInt(bytes, 0);
    }
    return bytes;
}

std::string binaryDeepNesting(size_t size) {
    std::string bytes = kSignature;
    const int32_t chains = static_cast<int32_t>(size / (17 * (kXmlDepthLimit - 1)));
    putNodeHead(bytes, "r", 0);
    putInt(bytes, chains);
    for (int32_t c = 0; c < chains; ++c)
        for (int k = 1; k < kXmlDepthLimit; ++k) {
            putNodeHead(bytes, "a", 0);
            putInt(bytes, k + 1 < kXmlDepthLimit ? 1 : 0);
        }
    return bytes;
}

std::string binaryManyAttributes(size_t size) {
    std::string bytes = kSignature;
    const int32_t count = static_cast<int32_t>(size / 10);
    putNodeHead(bytes, "r", count);
    for (int32_t k = 0; k < count; ++k) putShortAttribute(bytes, 'a', 'v');
    putInt(bytes, 0);
    return bytes;
}

std::string binaryHighBytes(size_t size) {
    std::string bytes = kSignature;
    putInt(bytes, 1);
    bytes += 'r';
    std::string value;
    while (value.size() < size) value += "\xE9\xFF\x80 ";
    putInt(bytes, static_cast<int32_t>(value.size()));
    bytes += value;
    putInt(bytes, 0);
    putInt(bytes, 0);
    return bytes;
}

// Counts and lengths far beyond what follows: the reader must go by what the data holds. The
// root claims 2^31 - 1 children, and the data then holds tiny ones until it ends; then a child
// claims 2^31 - 1 attributes; then a name claims 2^31 - 1 bytes.
std::string binaryHugeClaims(size_t size) {
    std::string bytes = kSignature;
    putNodeHead(bytes, "r", 0);
    putInt(bytes, 0x7FFFFFFF);
    while (bytes.size() + 40 < size / 2) {
        putNodeHead(bytes, "a", 0);
        putInt(bytes, 0);
    }
    putNodeHead(bytes, "b", 0x7FFFFFFF);
    while (bytes.size() + 20 < size) putShortAttribute(bytes, 'k', 'v');
    putInt(bytes, 0x7FFFFFFF);
    return bytes;
}

// ---- Reader peaks -----------------------------------------------------------------------------

// A node or attribute the readers make costs at most a few hundred bytes (the object, its place
// among its siblings, the handle that owns it): kept within 256 bytes a node and 128 an
// attribute, the same costs the tree's fuzz target holds documents to. Each shape's multiple is
// that cost over the fewest bytes its text or record takes per node or attribute, plus a copy or
// two of the data a load may keep (measured today: 2x for a file of comments):
//   - an element in 4 bytes ("<a/>") or a 17-byte record: 64x and 15x, so 72x and 20x;
//   - nesting: "<a>" and "</a>" take 7 bytes an element: 37x, so 48x; 17-byte records: 20x;
//   - an attribute in 8 bytes (' a1="v"', growing) or a 10-byte entry: 16x and 13x;
//   - text: a byte decodes to at most 2 bytes (a reference to at most 3 from 4 or more), held
//     up to twice while a growing value moves to a larger buffer, beside the copy: 8x;
//   - text split by children: an element and a word in 8 bytes: 32x and the text, so 48x;
//   - comments are skipped and a huge claim is refused by what follows: 3x, and 20x for the
//     tiny records that fill the rest of that file.
// Growth faster than the file (a count believed, a value rebuilt from scratch on every part)
// breaks them at 1 MB by far.
struct ReaderCase {
    const char* shape;
    Maker make;
    size_t multiple;
};

const std::vector<ReaderCase>& readerCases() {
    static const std::vector<ReaderCase> cases = {
        {"text: many tiny elements", textManyTinyElements, 72},
        {"text: deep nesting, chain after chain", textDeepNesting, 48},
        {"text: many attributes on one element", textManyAttributes, 20},
        {"text: entities and bytes above 127", textEntitiesAndHighBytes, 8},
        {"text: text split by many child elements", textSplitByChildren, 48},
        {"text: comments around one tiny element", textCommentsAroundOneElement, 3},
        {"binary: many tiny elements", binaryManyTinyElements, 20},
        {"binary: deep nesting, chain after chain", binaryDeepNesting, 20},
        {"binary: many attributes on one element", binaryManyAttributes, 16},
        {"binary: values of bytes above 127", binaryHighBytes, 8},
        {"binary: records claiming huge counts and lengths", binaryHugeClaims, 20},
    };
    return cases;
}

TEST(ReaderMemoryTest, PeakStaysWithinAMultipleOfTheFileAndAllIsGivenBack) {
    if (!testing_support::AllocationWatch::available()) GTEST_SKIP() << "no allocation hooks";
    for (const ReaderCase& c : readerCases()) {
        for (const size_t size : {size_t{100} * 1024, size_t{1024} * 1024}) {
            SCOPED_TRACE(std::string(c.shape) + ", " + std::to_string(size / 1024) + " KB");
            const std::string data = c.make(size);
            rt::Bank bank(data.size());
            std::copy(data.begin(), data.end(), bank.data());
            const size_t before = bytesInUse();
            size_t peak = 0;
            {
                testing_support::AllocationWatch watch;
                auto document = std::make_shared<xmlDocument>();
                try {
                    document->Load(bank);
                } catch (const xmlError&) {
                } catch (const rt::StreamReadError&) {
                }
                EXPECT_GE(document->NodeCount(), 1);
                peak = watch.peak();
            }
            EXPECT_LE(peak, c.multiple * data.size() + 64 * 1024)
                << "peak " << peak << " bytes for " << data.size() << " bytes of file";
            EXPECT_LE(bytesInUse(), before + kStockSlack)
                << "bytes still in use after the document";
        }
    }
}

// The text that decides each shape's figures really is what the reader builds.
TEST(ReaderMemoryTest, HostileShapesLoadAsTheirTrees) {
    const auto load = [](const std::string& data) {
        rt::Bank bank(data.size());
        std::copy(data.begin(), data.end(), bank.data());
        auto document = std::make_shared<xmlDocument>();
        document->Load(bank);
        return document;
    };
    EXPECT_EQ(load(textManyTinyElements(1000))->Root()->ChildCount(), 249);
    EXPECT_EQ(load(textDeepNesting(30000))->NodeCount(), 1 + 4 * (kXmlDepthLimit - 1));
    EXPECT_EQ(load(textSplitByChildren(100))->Root()->ChildCount(), 13);
    EXPECT_EQ(load(textCommentsAroundOneElement(4000))->Root()->Name, "r");
    EXPECT_EQ(load(binaryManyAttributes(1000))->Root()->Attribute("a", 1)->Value, "v");
    EXPECT_EQ(load(binaryDeepNesting(100000))->NodeCount(), 1 + 5 * (kXmlDepthLimit - 1));
    EXPECT_THROW(load(binaryHugeClaims(1000)), rt::StreamReadError);
}

// ---- Trees by hand ----------------------------------------------------------------------------

TEST(TreeMemoryTest, AStandaloneNodeCostsAFewHundredBytes) {
    if (!testing_support::AllocationWatch::available()) GTEST_SKIP() << "no allocation hooks";
    constexpr size_t kNodes = 100000;
    std::vector<std::shared_ptr<xmlNode>> nodes;
    nodes.reserve(kNodes);
    const size_t before = bytesInUse();
    for (size_t k = 0; k < kNodes; ++k) nodes.push_back(xmlNode::Create("n"));
    const size_t perNode = (bytesInUse() - before) / kNodes;
    EXPECT_LE(perNode, 400u);
    nodes.clear();
    EXPECT_LE(bytesInUse(), before + kStockSlack);
}

// A document used over and over holds what its tree holds, not what its history made: after a
// few rounds to settle, the bytes in use stay where they are however many rounds follow.
struct EditCase {
    const char* what;
    std::function<void(xmlDocument&)> round;
};

TEST(TreeMemoryTest, RepeatedEditsOfOneDocumentStayFlat) {
    if (!testing_support::AllocationWatch::available()) GTEST_SKIP() << "no allocation hooks";
    const std::string small = "<a x=\"1\" y=\"2\"><b/>text<c z=\"3\"/></a>";
    rt::Bank bank(small.size());
    std::copy(small.begin(), small.end(), bank.data());
    const std::vector<EditCase> cases = {
        {"Load of the same small document", [&](xmlDocument& d) { d.Load(bank); }},
        {"AddNode, Attribute and Free on the root",
         [](xmlDocument& d) {
             auto node = d.Root()->AddNode("child", AS_CHILD);
             node->Attribute("key", 1)->Value = "a value longer than a short string keeps";
             node->Free();
         }},
        {"AddNode and FreeChildren on the root",
         [](xmlDocument& d) {
             d.Root()->AddNode("child", AS_CHILD)->AddNode("grandchild", AS_CHILD);
             d.Root()->FreeChildren();
         }},
        {"Attribute and its Free on the root",
         [](xmlDocument& d) { d.Root()->Attribute("key", 1)->Free(); }},
        {"a child copied and Cleared",
         [](xmlDocument& d) {
             auto node = d.Root()->AddNode("child", AS_CHILD);
             node->Attribute("k", 1)->Value = "v";
             node->CopyTo(d.Root(), AS_CHILD);
             d.Clear();
         }},
        {"a standalone top's child moved in and freed",
         [](xmlDocument& d) {
             auto top = xmlNode::Create("top");
             auto child = top->AddNode("child", AS_CHILD);
             child->MoveTo(d.Root(), AS_CHILD);
             child->Free();
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = std::make_shared<xmlDocument>();
        for (int k = 0; k < 100; ++k) c.round(*document);
        const size_t settled = bytesInUse();
        for (int k = 0; k < 5000; ++k) c.round(*document);
        const size_t after = bytesInUse();
        EXPECT_LE(after, settled + 4096) << (after - settled) << " bytes more after 5000 rounds";
        const size_t held = after;
        document.reset();
        EXPECT_LT(bytesInUse(), held);
    }
}

// Trees built by hand and dropped give back everything, whichever way they are linked.
TEST(TreeMemoryTest, DroppedTreesGiveEverythingBack) {
    if (!testing_support::AllocationWatch::available()) GTEST_SKIP() << "no allocation hooks";
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a wide and deep tree below a standalone top",
         [] {
             auto top = xmlNode::Create("top");
             auto node = top;
             for (int k = 0; k < 2000; ++k) {
                 node->AddNode("leaf", AS_CHILD)->Attribute("k", 1)->Value = "v";
                 node = node->AddNode("inner", AS_CHILD);
             }
         }},
        {"two standalone tops, each holding a child made below the other",
         [] {
             auto a = xmlNode::Create("a");
             auto b = xmlNode::Create("b");
             auto fromA = a->AddNode("x", AS_CHILD);
             auto fromB = b->AddNode("y", AS_CHILD);
             fromA->MoveTo(b, AS_CHILD);
             fromB->MoveTo(a, AS_CHILD);
         }},
        {"two loads, a freed node of each holding a node of the other",
         [] {
             const std::string text = "<r><a/><b/></r>";
             rt::Bank bank(text.size());
             std::copy(text.begin(), text.end(), bank.data());
             auto one = xmlDocument::Create(bank);
             auto two = xmlDocument::Create(bank);
             auto a1 = one->Root()->FirstChild();
             auto a2 = two->Root()->FirstChild();
             auto b1 = one->Root()->LastChild();
             auto b2 = two->Root()->LastChild();
             a1->Free();
             a2->Free();
             b2->MoveTo(a1, AS_CHILD);
             b1->MoveTo(a2, AS_CHILD);
         }},
        {"a plain top with children and attributes",
         [] {
             auto plain = std::make_shared<xmlNode>();
             plain->AddNode("c", AS_CHILD)->Attribute("k", 1)->Value = "v";
             plain->Attribute("k", 1);
         }},
    };
    for (const auto& [what, build] : cases) {
        SCOPED_TRACE(what);
        const size_t before = bytesInUse();
        build();
        EXPECT_LE(bytesInUse(), before + 256);
    }
}

}  // namespace
