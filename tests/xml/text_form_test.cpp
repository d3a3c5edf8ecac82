// The text form: tokenizer, parser, writer and their round trip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "runtime/stream.h"
#include "runtime/text.h"
#include "tests/support/test_support.h"
#include "tests/xml/xml_test_support.h"
#include "xml/forms.h"

namespace {

using namespace std::string_literals;

using xml_test::load;
using xml_test::sameTree;
using xml_test::save;

// Returns the parse error message, or a fixed string when loading succeeds. Other exceptions, such
// as a read past the end, are not caught here.
std::string parseErrorOf(std::string_view bytes) {
    try {
        load(bytes);
    } catch (const xmlParseError& error) {
        return error.what();
    }
    return "(no parse error)";
}

// The stored text of one character code. Expected values are written through appendChar so that
// they do not depend on the text encoding.
std::string text(uint32_t code) {
    std::string out;
    rt::appendChar(out, code);
    return out;
}

// The text writer puts a header, CR LF line ends and a two-space indent per level. A child whose
// only content is a value stays on one line, and attribute values are escaped.
TEST(TextWriterTest, WritesTheDocumentLineByLine) {
    xmlDocument document;
    auto a = document.Root();
    a->Name = "a";
    a->Attribute("x", 1)->Value = "1<2";
    a->AddNode("b", AS_CHILD)->Value = "t";
    EXPECT_EQ(save(document, XML_FORMAT_TEXT),
              "<?xml version=\"1.0\"?>\r\n<a x=\"1&lt;2\">\r\n  <b>t</b>\r\n</a>\r\n");
    // A value beside children has a line of its own, two spaces further in.
    a->Value = "v";
    a->FirstChild()->AddNode("c", AS_CHILD);
    EXPECT_EQ(save(document, XML_FORMAT_TEXT),
              "<?xml version=\"1.0\"?>\r\n<a x=\"1&lt;2\">\r\n  v\r\n  <b>\r\n    t\r\n"
              "    <c/>\r\n  </b>\r\n</a>\r\n");
    // Loading it gives back the same tree.
    auto again = load(save(document, XML_FORMAT_TEXT));
    EXPECT_TRUE(sameTree(*again->Root(), *a));
}

TEST(TextWriterTest, DocumentWithoutRootIsTheHeaderAlone) {
    xmlDocument document;
    EXPECT_EQ(save(document, XML_FORMAT_TEXT), "<?xml version=\"1.0\"?>\r\n");
    // A format number other than text gives no output at all, not even the header.
    EXPECT_EQ(save(document, 3), "");
}

// Markup characters become named references. Tab, other control codes, DEL and every code above
// 126 become decimal references. Printable ASCII, spaces included, is written as it is.
TEST(TextWriterTest, EscapesMarkupControlAndNonAsciiCharacters) {
    struct Case {
        std::string value, escaped;
    };
    const std::vector<Case> cases = {
        {"\t" + text(233) + "~", "&#9;&#233;~"},
        {"\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
        {std::string(1, '\0') + "\x1f" + "\x7f" + " !", "&#0;&#31;&#127; !"},
        {text(255) + text(256) + text(0x20AC) + text(0xFFFF), "&#255;&#256;&#8364;&#65535;"},
        {"plain text 0.5 1 2", "plain text 0.5 1 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlEscape(c.value), c.escaped);
}

// The reader drops blanks before a word, and a word restarts after each '=' or '/'. So a leading
// space, or a space right after such a mark, is written as "&#32;". Only the first space of a run
// needs it: "a/  b" becomes "a/&#32; b" because the second space is then inside the word.
TEST(TextWriterTest, SpacesTheReaderWouldDropAreWrittenAsReferences) {
    struct Case {
        std::string value, written;
    };
    const std::vector<Case> cases = {
        {" x", "&#32;x"},   {"x= y", "x=&#32;y"}, {"a/  b", "a/&#32; b"},
        {"   ", "&#32;  "}, {"a b =c", "a b =c"},  // spaces inside a word and before a mark stay as
                                                   // they are
    };
    for (const Case& c : cases) {
        xmlDocument document;
        document.Root()->Name = "t";
        document.Root()->Value = c.value;
        EXPECT_EQ(save(document, XML_FORMAT_TEXT),
                  "<?xml version=\"1.0\"?>\r\n<t>" + c.written + "</t>\r\n");
        EXPECT_EQ(load(save(document, XML_FORMAT_TEXT))->Root()->Value, c.value);
    }
}

TEST(TextReaderTest, ReadsElementsAttributesAndText) {
    auto document = load("<A B=\"&lt;x&gt;\">1 2 3</A>");
    auto root = document->Root();
    EXPECT_EQ(root->Name, "A");
    EXPECT_EQ(root->Attribute("B", 1)->Value, "<x>");
    EXPECT_EQ(root->Value, "1 2 3");
    // The root element reads as level 0.
    EXPECT_EQ(root->Level, 0);
}

TEST(TextReaderTest, ParseErrorsCarryTheirMessages) {
    struct Case {
        const char* bytes;
        const char* message;
    };
    // Text at the top level fails even after an element. Single quotes do not make a value. "<A B"
    // runs out where '=' is due. "<" alone opens an empty-named tag with no end. An unclosed
    // comment swallows the closing tag, leaving A open at the end of the data.
    const std::vector<Case> cases = {
        {"<A>x</B>", "XML Parse Error: Closing tag does not match opening tag."},
        {"<A>x</a>", "XML Parse Error: Closing tag does not match opening tag."},
        {"hello", "XML Parse Error: Misplaced text (possibly not an xml file)"},
        {"<A/> hello", "XML Parse Error: Misplaced text (possibly not an xml file)"},
        {"<A>", "XML Parse Error: Unclosed node tag (reached end of file)"},
        {"<A><B></B>", "XML Parse Error: Unclosed node tag (reached end of file)"},
        {"<A B=1/>", "XML Parse Error: Expecting attribute value."},
        {"<A B='1'/>", "XML Parse Error: Expecting attribute value."},
        {"<A B/>", "XML Parse Error: Expecting equals (=) after attribute name."},
        {"<A B", "XML Parse Error: Expecting equals (=) after attribute name."},
        {"<A \"x\">", "XML Parse Error: Unclosed tag (expecting \"/>\" or \">\")"},
        {"<A", "XML Parse Error: Unclosed tag (expecting \"/>\" or \">\")"},
        {"<", "XML Parse Error: Unclosed tag (expecting \"/>\" or \">\")"},
        {"</A>", "XML Parse Error: Misplaced closing tag (no tag has been opened)"},
        {"<A></A x>", "XML Parse Error: Unclosed tag (expecting \">\")"},
        {"<A></A", "XML Parse Error: Unclosed tag (expecting \">\")"},
        {">", "XML Parse Error: Misplaced tag end (expecting tag or tag data)."},
        {"<A>/></A>", "XML Parse Error: Misplaced tag end (expecting tag or tag data)."},
        {"<A><!-- unclosed comment", "XML Parse Error: Unclosed node tag (reached end of file)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseErrorOf(c.bytes), c.message) << c.bytes;
}

// One limit, whether the deepest element is written empty or with content.
TEST(TextReaderTest, NestingDepthIsBounded) {
    // Builds levels − 1 plain "<a>" tags around deepest, so deepest itself is the innermost of
    // exactly levels nested elements.
    const auto nested = [](int32_t levels, const std::string& deepest) {
        std::string bytes;
        for (int k = 1; k < levels; ++k) bytes += "<a>";
        bytes += deepest;
        for (int k = 1; k < levels; ++k) bytes += "</a>";
        return bytes;
    };
    for (const std::string deepest : {"<a/>", "<a></a>", "<a>x</a>"}) {
        SCOPED_TRACE(deepest);
        // Exactly kXmlMaxDepth levels load, with one node per level. One more fails, whatever form
        // the innermost element takes.
        EXPECT_EQ(load(nested(kXmlMaxDepth, deepest))->NodeCount(), kXmlMaxDepth);
        EXPECT_EQ(parseErrorOf(nested(kXmlMaxDepth + 1, deepest)),
                  "XML Parse Error: Elements are nested too deeply.");
    }
    // "<>" opens an element with an empty name, so this opens 100000 elements and closes none. The
    // depth error, not the end-of-data error, shows the limit is enforced as elements open, long
    // before the data runs out.
    std::string deeper(200000, '<');
    for (size_t k = 1; k < deeper.size(); k += 2) deeper[k] = '>';  // "<><><>..."
    EXPECT_EQ(parseErrorOf(deeper), "XML Parse Error: Elements are nested too deeply.");
}

// A UTF-8 byte-order mark opens many files that other tools write; only there is it skipped.
TEST(TextReaderTest, SkipsAByteOrderMarkAtTheStart) {
    auto document = load("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<A>\xEF\xBB\xBF</A>");
    EXPECT_EQ(document->Root()->Name, "A");
    // Inside an element the mark's three bytes are text, each read as one character of its own
    // code.
    EXPECT_EQ(document->Root()->Value, text(0xEF) + text(0xBB) + text(0xBF));
    EXPECT_EQ(load("\xEF\xBB\xBF<A/>")->Root()->Name, "A");
    // Two of the three bytes are not a mark, so they are a word outside any element.
    EXPECT_EQ(parseErrorOf("\xEF\xBB<A/>"),
              "XML Parse Error: Misplaced text (possibly not an xml file)");
}

TEST(TextReaderTest, DecodesEntitiesAsTheirCharacters) {
    struct Case {
        std::string bytes, value;
    };
    // "&#x41;" counts 'x' (0x78) by its low 4 bits as 8: 8·100+4·10+1 = 841. "&#65601;" is 65601 −
    // 65536 = 65.
    const std::vector<Case> cases = {
        {"&#65;", "A"},
        {"&foo;", "&foo;"},
        {"&amp;&apos;&quot;&gt;&lt;", "&'\"><"},
        {"&AMP;", "&AMP;"},
        {"a & b", "a & b"},
        {"&#233;&#8364;&#0;", text(233) + text(8364) + std::string(1, '\0')},
        {"&#65601;", "A"},      // kept to 16 bits
        {"&#x41;", text(841)},  // each character counts with its low 4 bits
        {"&#;", std::string(1, '\0')},
        {"x&#66", "xB"},                           // ends with the data
        {"&#" + std::string(5000, '9'), text(0)},  // a long run: no overflow
        {"&", "&"},
        {"&#", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        // in text, up to the end of the data ...
        if (c.bytes.find("&#") != std::string::npos && c.bytes.find(';') == std::string::npos) {
            // ... where a run without ";" takes in the rest of the data, closing tag included
            EXPECT_EQ(parseErrorOf("<A>" + c.bytes + "</A>"),
                      "XML Parse Error: Unclosed node tag (reached end of file)");
            continue;
        }
        EXPECT_EQ(load("<A>" + c.bytes + "</A>")->Root()->Value, c.value);
        // ... and in quoted values
        EXPECT_EQ(load("<A v=\"" + c.bytes + "\"/>")->Root()->Attribute("v", 1)->Value, c.value);
    }
}

TEST(TextReaderTest, TextKeepsItsMarksAndJoinsItsParts) {
    struct Case {
        const char* bytes;
        const char* value;
    };
    // Words lose leading blanks but keep inner and trailing spaces. Tab, CR and LF end a word, and
    // words split by them or by a child element join with one space. '=' and '/' join their
    // neighbours with no space and are kept at either end. A quoted string is taken whole, markup
    // included. Each 8-bit byte becomes one character, so 0xE9 is stored as the bytes C3 A9.
    const std::vector<Case> cases = {
        {"<A>/usr/share/fonts</A>", "/usr/share/fonts"},
        {"<A>=x</A>", "=x"},
        {"<A>/usr/share/</A>", "/usr/share/"},
        {"<A>a=b</A>", "a=b"},
        {"<A>a==b//c</A>", "a==b//c"},
        {"<A>a<b/>c</A>", "a c"},
        {"<A>a/<b/>c</A>", "a/c"},
        {"<A>  0.5 1 2  </A>", "0.5 1 2  "},
        {"<A>1  2 3</A>", "1  2 3"},
        // Line breaks and tabs separate words whatever the line ends, and are trimmed.
        {"<A>one\n  two</A>", "one two"},
        {"<A>one\r\n  two</A>", "one two"},
        {"<A>one\r  two</A>", "one two"},
        {"<A>1\n2\n3</A>", "1 2 3"},
        {"<A>1\t2\t3</A>", "1 2 3"},
        {"<A>\n  skin.png\n</A>", "skin.png"},
        {"<A>\r\n\t\tskin.png\r\n\t</A>", "skin.png"},
        {"<A>\tx</A>", "x"},
        {"<A>a=\nb</A>", "a=b"},
        // Quoted text is text like any other, quotes included.
        {"<A>\"a b.png\"</A>", "\"a b.png\""},
        {"<A>\"a &amp; b\"</A>", "\"a & b\""},
        {"<A>x \n\"q\" y</A>", "x  \"q\" y"},
        {"<A>a=\"b\"</A>", "a=\"b\""},
        {"<A>\"a\"<b/>\"c\"</A>", "\"a\" \"c\""},
        {"<A>\"\"</A>", "\"\""},
        {"<A>\"<b/>\"</A>", "\"<b/>\""},
        {"<A>x\"q\"y</A>", "x\"q\"y"},
        {"<A>\xE9t\xE9</A>", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.bytes)->Root()->Value, c.value) << c.bytes;
}

TEST(TextReaderTest, TagNamesEndAtWhiteSpaceSlashOrClose) {
    struct Case {
        const char* bytes;
        const char* name;
    };
    // '=' and '&' stay in a name undecoded. An 8-bit byte becomes its character, stored in two
    // bytes. Blanks are allowed before the '>' of a closing tag.
    const std::vector<Case> cases = {
        {"<A/>", "A"},
        {"<A />", "A"},
        {"<A\t/>", "A"},
        {"<A\r\n/>", "A"},
        {"<A\n/>", "A"},
        {"<A\r/>", "A"},
        {"<A=B/>", "A=B"},
        {"<\xC4>x</\xC4>", "\xC3\x84"},
        {"<A&amp;/>", "A&amp;"},
        {"<A\n></A\n>", "A"},
        {"<A\t>x</A\r\n\t>", "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.bytes)->Root()->Name, c.name) << c.bytes;
}

// Tags as other tools write them: attributes on lines of their own, indented with spaces or
// tabs, with LF or CR LF line ends.
TEST(TextReaderTest, LineBreaksAndTabsSeparateTheAttributesOfATag) {
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        for (const char* indent : {"  ", "\t", ""}) {
            // Every attribute is preceded by a line end and an indent. The tab before and after
            // '=' ends the name "B" as a word, so it reads as "B" rather than "B\t".
            const std::string bytes = std::string("<FACE") + lineEnd + indent +
                                      "VERTEXID=\"0 1 2\"" + lineEnd + indent + indent +
                                      "B\t=\t\"x\"" + lineEnd + "/>" + lineEnd;
            SCOPED_TRACE(bytes);
            auto document = load(bytes);
            auto root = document->Root();
            EXPECT_EQ(root->Name, "FACE");
            ASSERT_EQ(root->AttributeList.Count(), 2);
            EXPECT_EQ(root->FirstAttribute()->Name, "VERTEXID");
            EXPECT_EQ(root->FirstAttribute()->Value, "0 1 2");
            EXPECT_EQ(root->LastAttribute()->Name, "B");
            EXPECT_EQ(root->LastAttribute()->Value, "x");
        }
    }
    // A closing tag broken before its '>' still closes.
    auto skeleton = load("<SKELETON\n NUMBONES=\"1\">\n<BONE\tNAME=\"b\"/>\n</SKELETON\n>\n");
    EXPECT_EQ(skeleton->Root()->Name, "SKELETON");
    EXPECT_EQ(skeleton->Root()->FirstChild()->Name, "BONE");
}

TEST(TextReaderTest, SkipsDeclarationsCommentsAndDocumentTypes) {
    // The document type holds '>' inside a comment and inside a quoted string, and neither ends
    // it. The old-style "<-" section ends at its first '>'. The CDATA text joins the word "text"
    // with one space and keeps '<' and '&' undecoded.
    const char* bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\n<!-- a > b -->\n<!ATTLIST a x CDATA \">\">\n]>\n"
        "<- old style > <!-- comment with <tags> -->"
        "<a x=\"1\"><!-- inside -->text<![CDATA[<raw & kept>]]></a>";
    auto document = load(bytes);
    auto root = document->Root();
    EXPECT_EQ(root->Name, "a");
    EXPECT_EQ(root->Attribute("x", 1)->Value, "1");
    EXPECT_EQ(root->Value, "text <raw & kept>");
    EXPECT_EQ(root->ChildCount(), 0);
}

TEST(TextReaderTest, TopLevelElementsMergeIntoOneRoot) {
    // The name comes from the last top-level element. The attributes of both are appended in
    // document order, and children keep level 1 under the merged root.
    auto document = load(
        "<HEADER MAGIC=\"XSF\" VERSION=\"900\"/>\r\n"
        "<SKELETON NUMBONES=\"1\"><BONE NAME=\"b\"/></SKELETON>\r\n");
    auto root = document->Root();
    EXPECT_EQ(root->Name, "SKELETON");
    std::string attributes;
    for (const auto& a : root->AttributeList) attributes += a->Name + "=" + a->Value + ";";
    EXPECT_EQ(attributes, "MAGIC=XSF;VERSION=900;NUMBONES=1;");
    EXPECT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(root->FirstChild()->Level, 1);
    EXPECT_EQ(load("<SKELETON/><HEADER/>")->Root()->Name, "HEADER");
}

TEST(TextReaderTest, DetectsTheFormByTheSignature) {
    // Text whatever the first byte, unless the first three are the binary signature.
    EXPECT_EQ(parseErrorOf("\xD8\xF1x<A/>"),
              "XML Parse Error: Misplaced text (possibly not an xml file)");
    EXPECT_EQ(load("\xD8\xF1\xBC\x01\x00\x00\x00q\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s)
                  ->Root()
                  ->Name,
              "q");
    // Running out of data at the signature test is a read past the end.
    for (std::string_view cut : {""s, "\xD8"s, "\xD8\xF1"s}) {
        xmlDocument document;
        document.Root()->Name = "before";
        EXPECT_THROW(document.Load(*xml_test::bankOf(cut)), rt::StreamReadError);
        EXPECT_EQ(document.Root()->Name, "before");
    }
}

TEST(TextReaderTest, LoadingAgainReplacesTheTree) {
    xmlDocument document;
    document.Load(*xml_test::bankOf("<A x=\"1\">old<B/></A>"));
    auto root = document.Root();
    document.Load(*xml_test::bankOf("<C>new</C>"));
    // Loading reuses the root object in place and clears its attributes and children, so a held
    // pointer to the root sees the new document.
    EXPECT_EQ(document.Root(), root);  // the same root object
    EXPECT_EQ(root->Name, "C");
    EXPECT_EQ(root->Value, "new");
    EXPECT_EQ(root->HasAttributes(), 0);
    EXPECT_EQ(document.NodeCount(), 1);
}

TEST(TextReaderTest, ParseErrorKeepsWhatWasBuilt) {
    xmlDocument document;
    EXPECT_THROW(document.Load(*xml_test::bankOf("<A><B/><C>")), xmlParseError);
    EXPECT_EQ(document.Root()->Name, "A");
    // A, B and C were built before the end of the data was reached, so the error leaves three
    // nodes.
    EXPECT_EQ(document.NodeCount(), 3);
}

// A stream that hands out its bytes once and cannot go back.
class OnePassStream : public rt::Stream {
public:
    explicit OnePassStream(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t read(void* buffer, size_t count) override {
        // pos_ never exceeds the size, so the subtraction cannot wrap. Past the end, reads return
        // 0.
        const size_t got = std::min(count, bytes_.size() - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, got);
        pos_ += got;
        return got;
    }
    size_t write(const void*, size_t) override { return 0; }
    bool eof() override { return pos_ == bytes_.size(); }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

TEST(DocumentIoTest, LoadsFromPathsStreamsAndBanks) {
    testing_support::TempFolder folder;
    xmlDocument document;
    auto root = document.Root();
    root->Name = "a";
    root->AddNode("b", AS_CHILD)->Value = "x y";
    const std::string path = folder.file("doc.xml");
    // Each format is loaded from a path, a path with the "littleendian::" prefix, a one-pass
    // stream, a file stream and a bank. Saving into a bank stream must give the same bytes as
    // save.
    for (int32_t format : {XML_FORMAT_TEXT, XML_FORMAT_BINARY}) {
        SCOPED_TRACE(format);
        document.Save(path, format);
        EXPECT_TRUE(sameTree(*xmlDocument::Create(path)->Root(), *root));
        EXPECT_TRUE(sameTree(*xmlDocument::Create("littleendian::" + path)->Root(), *root));
        OnePassStream once(save(document, format));
        EXPECT_TRUE(sameTree(*xmlDocument::Create(once)->Root(), *root));
        auto stream = rt::readStream(path);
        EXPECT_TRUE(sameTree(*xmlDocument::Create(stream)->Root(), *root));
        auto bank = std::make_shared<rt::Bank>();
        document.Save(bank, format);
        EXPECT_TRUE(sameTree(*xmlDocument::Create(bank)->Root(), *root));
        auto written = std::make_shared<rt::BankStream>(std::make_shared<rt::Bank>());
        document.Save(written, format);
        EXPECT_EQ(std::string(written->bank()->view()), save(document, format));
    }
    // An unknown format number still creates the file but writes nothing to it.
    document.Save(path, 7);  // no such format: an empty file
    EXPECT_EQ(rt::loadBank(path)->size(), 0u);
}

TEST(DocumentIoTest, UnreadableSourcesAndUnwritableTargets) {
    testing_support::TempFolder folder;
    const std::string missing = folder.file("missing.xml");
    struct Case {
        std::function<void(xmlDocument&)> action;
        std::string message;
    };
    // Each failure throws xmlFileError naming the path, or "" for a null stream or bank.
    const std::vector<Case> cases = {
        {[&](xmlDocument& d) { d.Load(missing); },
         "xmlDocument.Load(\"" + missing + "\"): Cannot read from file."},
        {[&](xmlDocument& d) { d.Load(std::shared_ptr<rt::Stream>()); },
         "xmlDocument.Load(\"\"): Cannot read from file."},
        {[&](xmlDocument& d) { d.Load(std::shared_ptr<rt::Bank>()); },
         "xmlDocument.Load(\"\"): Cannot read from file."},
        {[&](xmlDocument& d) { d.Save(folder.file("no/such/folder.xml"), XML_FORMAT_TEXT); },
         "xmlDocument.Save(\"" + folder.file("no/such/folder.xml") + "\"): Cannot write to file."},
        {[&](xmlDocument& d) { d.Save(std::shared_ptr<rt::Bank>(), XML_FORMAT_TEXT); },
         "xmlDocument.Save(\"\"): Cannot write to file."},
    };
    for (const Case& c : cases) {
        xmlDocument document;
        document.Root()->Name = "unchanged";
        document.Root()->AddNode("child", AS_CHILD);
        try {
            c.action(document);
            ADD_FAILURE() << "nothing thrown for " << c.message;
        } catch (const xmlFileError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        // A failed load or save leaves the name and both nodes as they were.
        EXPECT_EQ(document.Root()->Name, "unchanged");
        EXPECT_EQ(document.NodeCount(), 2);
    }
}

// Random trees with text of any character survive a text save and load.
TEST(TextRoundTripTest, RandomTreesSurvive) {
    std::mt19937 random(7);
    const std::string nameBytes = "abcXYZ_:.-019\xC0\xE9\xFF";
    const auto randomName = [&] {
        std::string bytes(1 + random() % 6, ' ');
        for (char& c : bytes) c = nameBytes[random() % nameBytes.size()];
        bytes[0] = 'n';  // "<-" would start a skipped section
        return rt::latin1ToText(bytes);
    };
    // Each character is picked from one of four classes: ASCII, the marks and blanks the reader
    // treats specially, 8-bit codes, or any code up to 0xFFFF. The last fits the 16-bit numeric
    // references.
    const auto randomText = [&] {
        std::string out;
        for (size_t n = random() % 12; n > 0; --n) {
            uint32_t c;
            switch (random() % 4) {
                case 0:
                    c = random() % 128;
                    break;
                case 1:
                    c = std::string_view(" =/&<>\"'\r\n\t")[random() % 11];
                    break;
                case 2:
                    c = random() % 256;
                    break;
                default:
                    c = random() % 0x10000;
                    break;
            }
            rt::appendChar(out, c);
        }
        return out;
    };
    for (int round = 0; round < 40; ++round) {
        xmlDocument document;
        std::vector<std::shared_ptr<xmlNode>> nodes{document.Root()};
        document.Root()->Name = randomName();
        for (int k = 0; k < 30; ++k) {
            // The parent is picked at random from all nodes made so far, so trees vary between
            // deep chains and wide levels.
            auto node = nodes[random() % nodes.size()]->AddNode(randomName(), AS_CHILD);
            node->Value = randomText();
            for (size_t n = random() % 3; n > 0; --n) {
                std::string value = randomText();
                if (random() % 2) value = " " + value + " ";  // quoted values keep every space
                node->Attribute(randomName(), 1)->Value = value;
            }
            nodes.push_back(node);
        }
        auto again = load(save(document, XML_FORMAT_TEXT));
        ASSERT_TRUE(sameTree(*again->Root(), *document.Root())) << "round " << round;
    }
}

TEST(TextReaderTest, DocumentsLoadOnSeveralThreadsAtOnce) {
    std::vector<std::string> sources;
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own document with distinct names, ids and an entity for code 256+t.
        // A mixed-up result would show which source it came from.
        std::string bytes = "<doc" + std::to_string(t) + ">";
        for (int k = 0; k < 300; ++k)
            bytes += "<item id=\"" + std::to_string(t * 1000 + k) + "\">&#" +
                     std::to_string(256 + t) + "; " + std::to_string(k) + "</item>";
        sources.push_back(bytes + "</doc" + std::to_string(t) + ">");
    }
    std::vector<int> failures(sources.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < sources.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                auto document = load(sources[t]);
                auto root = document->Root();
                // The numeric reference and " 299" form one word, since spaces do not end words.
                // GetChild(7) is expected to be the item with k = 6.
                const bool right =
                    root->Name == "doc" + std::to_string(t) && root->ChildCount() == 300 &&
                    root->LastChild()->Value == text(256 + static_cast<uint32_t>(t)) + " 299" &&
                    root->GetChild(7)->Attribute("id", 1)->Value == std::to_string(t * 1000 + 6);
                // Each thread writes only its own element of failures, and the counts are read
                // only after every thread has joined.
                if (!right) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t t = 0; t < sources.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

namespace {

// Runs of every length up to a few blocks of 16 bytes, each ended by each kind of stop.
TEST(TextReaderTest, LongRunsStopAtEveryPosition) {
    // Lengths 0 to 39 put each stop byte at every offset across two full 16-byte blocks and into a
    // third.
    for (size_t n = 0; n < 40; ++n) {
        const std::string run(n, 'x');
        SCOPED_TRACE(n);
        struct Case {
            std::string bytes, name, value, attribute;
        };
        // Each case ends a run with a different stop: a closing tag, an entity, an 8-bit byte, the
        // marks '=' and '/' with a line end, a quoted value with an entity, an 8-bit byte before
        // the closing quote, an 8-bit byte inside a tag name, and blanks plus a line break before
        // a word. With n = 0 the marks case has no words, and the marks alone are kept as "=/".
        const std::vector<Case> cases = {
            {"<A>" + run + "</A>", "A", run, ""},
            {"<A>" + run + "&amp;" + run + "</A>", "A", run + "&" + run, ""},
            {"<A>" + run + "\xE9" + run + "</A>", "A", run + text(233) + run, ""},
            {"<A>" + run + "=" + run + "/" + run + "\r\n</A>", "A",
             n ? run + "=" + run + "/" + run : "=/", ""},
            {"<A v=\"" + run + "&lt;" + run + "\">y</A>", "A", "y", run + "<" + run},
            {"<A v=\"" + run + "\xFF" + "\"/>", "A", "", run + text(255)},
            {"<N" + run + "\xC4" + run + " v=\"1\"/>", "N" + run + text(196) + run, "", "1"},
            {"<N" + run + ">" + std::string(n, ' ') + "\r\n" + run + "z</N" + run + ">", "N" + run,
             run + "z", ""},
        };
        for (const Case& c : cases) {
            auto document = load(c.bytes);
            auto root = document->Root();
            EXPECT_EQ(root->Name, c.name) << c.bytes;
            EXPECT_EQ(root->Value, c.value) << c.bytes;
            // Only cases that set an expected attribute check one. The rest have "" there.
            if (!c.attribute.empty()) {
                EXPECT_EQ(root->FirstAttribute()->Value, c.attribute) << c.bytes;
            }
        }
    }
}

}  // namespace

namespace {

// Documents pieced together from markup fragments at random: each loads or throws one of the
// library's messages, and never reads outside the data (the sanitizers watch).
TEST(TextReaderTest, RandomFragmentsLoadOrFailCleanly) {
    // The fragments include the three signature bytes, so some rounds take the binary path. A
    // round with no fragments is empty and throws a read error.
    const std::vector<std::string> fragments = {
        "<",     ">",         "/",           "=",
        "\"",    "'",         "&#",          ";",
        "&amp;", "&",         "a",           "B",
        " ",     "\r\n",      "\n",          "\t",
        "<!--",  "-->",       "<?",          "?>",
        "<-",    "<![CDATA[", "]]>",         "<!DOCTYPE x [",
        "]",     "[",         "\xE9",        "\xD8\xF1\xBC",
        "<a>",   "</a>",      "<a b=\"c\">", "<a/>",
        "0.5 1", "&#65;",     "&lt;"};
    std::mt19937 random(5);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (size_t n = random() % 24; n > 0; --n) bytes += fragments[random() % fragments.size()];
        try {
            load(bytes);
            ++loaded;
        } catch (const xmlError&) {
        } catch (const rt::StreamReadError&) {
        }
    }
    // At least one random document must load, so the rounds cover the success path as well as the
    // error paths.
    EXPECT_GT(loaded, 0);
}

}  // namespace
