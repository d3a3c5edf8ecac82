// The text reader against a plain reference reader that takes the data one byte at a time, on
// random documents: both must build the same tree (also when the data is malformed: the nodes
// built so far) and fail with the same message. The library's reader scans runs of bytes at a
// time and has fast paths for the common shapes; the reference has none, so any difference
// between a fast path and the general rules shows here.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text.h"
#include "tests/xml/xml_test_support.h"
#include "xml/forms.h"

namespace {

// A node of the reference tree: its name, its text value, its attributes in the order they were
// read, and the child nodes it owns.
struct RefNode {
    std::string name, value;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<RefNode>> children;
};

// Token kinds that scan returns. kEnd means the data is used up. kNothing means blanks, a comment
// or a declaration was skipped, and next never hands it on. kOpen and kClose leave the tag name in
// text_. kWord leaves a text run or CDATA section in text_, and kQuoted leaves a double-quoted
// string there. kTagEnd is '>', kEmptyEnd is "/>", kEquals is '=', and kSlash is a '/' that is not
// followed by '>'.
enum { kEnd = -1, kNothing, kOpen, kTagEnd, kClose, kEmptyEnd, kEquals, kWord, kQuoted, kSlash };

// Reads the data in one pass, one byte at a time, with recursive descent. scan cuts one token from
// pos_ and leaves its text in text_. next drops the skipped tokens. content builds one element's
// children and value from the tokens, then returns at its closing tag. A parse error is a thrown
// std::string, which parse catches, so root keeps every node built before the error.
class RefReader {
public:
    // The root keeps this name when no element opens before the data ends or fails.
    explicit RefReader(std::string_view data) : d_(data) { root.name = "root"; }

    // Every top-level element writes into this one node, because content is given a null parent
    // there. A second top-level element renames it and appends its attributes and children.
    RefNode root;
    std::string error;  // the message of a parse error, or ""

    // The byte-order mark is skipped only at offset 0. Elsewhere its three bytes are ordinary
    // text.
    void parse() {
        if (d_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        try {
            content(nullptr, 0);
        } catch (const std::string& message) {
            error = message;
        }
    }

private:
    // Reads bytes as unsigned, so bytes 0x80 to 0xFF compare and append as values 128 to 255
    // rather than as negative chars.
    uint8_t at(size_t i) const { return static_cast<uint8_t>(d_[i]); }
    bool startsWith(std::string_view s) const { return d_.substr(pos_).starts_with(s); }
    // Moves past the first s at or after pos_. When s is absent, it moves to the end of the data,
    // so an unclosed comment or section swallows the rest.
    void skipPast(std::string_view s) {
        const size_t found = d_.find(s, pos_);
        pos_ = found == std::string_view::npos ? d_.size() : found + s.size();
    }
    // Throws a std::string rather than an exception class. parse catches exactly that type.
    [[noreturn]] static void fail(const std::string& what) { throw "XML Parse Error: " + what; }

    // Only these four bytes count as blanks. Any other control byte is part of a word or name.
    static bool blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // A tag name runs up to a blank, '>' or '/'. So '=' and '&' stay in the name and entities are
    // not decoded: "<A=B/>" names "A=B". Each byte goes through appendChar as its own character.
    // An empty name is possible, as in "<>" or "<" at the end.
    void tagName() {
        text_.clear();
        while (pos_ < d_.size() && !blank(at(pos_)) && at(pos_) != '>' && at(pos_) != '/')
            rt::appendChar(text_, at(pos_++));
        // Only one blank is eaten here. Any further blanks before '>' or an attribute come back
        // from scan as kNothing, which next drops.
        if (pos_ < d_.size() && blank(at(pos_))) ++pos_;
    }

    // Copies bytes into text_ up to any byte in stops, and decodes the five named entities and
    // numeric references on the way. The numeric branch does not look at stops: it runs to the
    // next ';' or the end of the data, so "&#66</A>" takes in the closing tag.
    void decoded(std::string_view stops) {
        text_.clear();
        while (pos_ < d_.size() && stops.find(d_[pos_]) == std::string_view::npos) {
            if (at(pos_) != '&') {
                rt::appendChar(text_, at(pos_++));
            } else if (pos_ + 1 < d_.size() && at(pos_ + 1) == '#') {
                uint32_t code = 0;
                size_t q = pos_ + 2;
                for (; q < d_.size() && at(q) != ';'; ++q)
                    code = (code * 10 + (at(q) & 15)) & 0xFFFF;
                rt::appendChar(text_, code);
                // Steps past the ';', or stops at the end when there is none. "&#" with no digits
                // gives code 0.
                pos_ = q < d_.size() ? q + 1 : d_.size();
            } else {
                // Each entry includes its ';' and is case-sensitive, so "&AMP;" and "&lt" without
                // ';' are not decoded.
                static const std::pair<std::string_view, char> named[] = {{"&apos;", '\''},
                                                                          {"&amp;", '&'},
                                                                          {"&gt;", '>'},
                                                                          {"&lt;", '<'},
                                                                          {"&quot;", '"'}};
                bool found = false;
                for (const auto& [entity, c] : named) {
                    if (!found && startsWith(entity)) {
                        text_ += c;
                        pos_ += entity.size();
                        found = true;
                    }
                }
                // An unknown '&' is kept as one literal byte, and what follows it is read as
                // ordinary text, so "&foo;" stays "&foo;".
                if (!found) {
                    text_ += '&';
                    ++pos_;
                }
            }
        }
    }

    // Called with pos_ on the '!' after '<'. A comment is skipped. A CDATA section becomes a word.
    // Any other "<!" construct, such as a document type, is skipped to its closing '>'.
    int declaration() {
        if (startsWith("!--")) {
            pos_ += 3;
            skipPast("-->");
            return kNothing;
        }
        if (startsWith("![CDATA[")) {
            pos_ += 8;
            const size_t start = pos_;
            skipPast("]]>");
            // The closing "]]>" is cut off only if skipPast found it. Unterminated CDATA keeps
            // every byte to the end. The start+3 test keeps pos_−3 from going below start.
            const size_t stop =
                pos_ >= start + 3 && d_.substr(pos_ - 3, 3) == "]]>" ? pos_ - 3 : pos_;
            text_.clear();
            // CDATA bytes are copied raw with no entity decoding, so "<raw & kept>" stays as
            // written.
            for (size_t i = start; i < stop; ++i) rt::appendChar(text_, at(i));
            return kWord;
        }
        // The document type ends at the first '>' outside quotes with no '[' open. Quoted strings
        // and comments inside the brackets may hold '>' without ending it. A stray ']' never takes
        // the count below zero.
        int brackets = 0;
        uint8_t quote = 0;
        for (++pos_; pos_ < d_.size(); ++pos_) {
            const uint8_t c = at(pos_);
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                if (brackets > 0) --brackets;
            } else if (c == '<' && brackets > 0 && startsWith("<!--")) {
                pos_ += 4;
                skipPast("-->");
                // Steps back one because the loop's ++pos_ follows. When skipPast reached the end,
                // this still lands on size and the loop stops.
                --pos_;
            } else if (c == '>' && brackets == 0) {
                ++pos_;
                break;
            }
        }
        return kNothing;
    }

    // Returns one token from pos_. A run of blanks is consumed whole and reported as kNothing, so
    // a word never starts with a blank.
    int scan() {
        if (pos_ >= d_.size()) return kEnd;
        const uint8_t c = at(pos_);
        if (blank(c)) {
            while (pos_ < d_.size() && blank(at(pos_))) ++pos_;
            return kNothing;
        }
        switch (c) {
            case '<':
                ++pos_;
                if (pos_ < d_.size()) {
                    if (at(pos_) == '/') {
                        ++pos_;
                        tagName();
                        return kClose;
                    }
                    // "<-" and "<?" are skipped to the first '>' whatever lies between, quotes
                    // included.
                    if (at(pos_) == '-' || at(pos_) == '?') {
                        skipPast(">");
                        return kNothing;
                    }
                    if (at(pos_) == '!') return declaration();
                }
                // Anything else after '<', or '<' as the last byte, is an opening tag, with a name
                // that may be empty.
                tagName();
                return kOpen;
            case '>':
                ++pos_;
                return kTagEnd;
            case '=':
                ++pos_;
                return kEquals;
            case '/':
                ++pos_;
                if (pos_ < d_.size() && at(pos_) == '>') {
                    ++pos_;
                    return kEmptyEnd;
                }
                return kSlash;
            // Only the double quote starts a quoted string. A single quote is an ordinary word
            // byte, so B='1' has no attribute value.
            case '"':
                ++pos_;
                decoded("\"");
                // The closing quote is consumed when present. Without it the string runs to the
                // end of the data.
                if (pos_ < d_.size()) ++pos_;
                return kQuoted;
            default:
                // A word stops at '<', '/', '=', '>', tab, CR or LF but not at a space. So "1 2 3"
                // is one word and trailing spaces are kept. '"' is not a stop either, so x"q"y is
                // one word. The explicit length 7 covers exactly these stop bytes.
                decoded(std::string_view("</=>\t\r\n", 7));
                return kWord;
        }
    }

    int next() {
        int token;
        while ((token = scan()) == kNothing) {
        }
        return token;
    }

    // Reads tokens up to parent's closing tag, or up to the end of the data at the top level,
    // where parent is null. separator gathers the '=' and '/' marks seen since the last word.
    // afterWord records whether a word came after them. A word after a word joins with one space,
    // and marks between words join them with no space.
    void content(RefNode* parent, int depth) {
        std::string separator;
        bool afterWord = false;
        for (;;) {
            const int token = next();
            switch (token) {
                case kOpen: {
                    RefNode* node = &root;
                    // The depth check runs before the child is added, so the element that goes too
                    // deep is not in the tree. The root element is opened at depth 0 and its
                    // content runs at depth 1. Opening fails at depth kXmlMaxDepth, so at most
                    // kXmlMaxDepth elements nest.
                    if (parent && depth >= kXmlMaxDepth) fail("Elements are nested too deeply.");
                    if (parent) {
                        parent->children.push_back(std::make_unique<RefNode>());
                        node = parent->children.back().get();
                    }
                    node->name = text_;
                    int after = next();
                    // Each word is an attribute name, spaces included, so "ID =" names "ID ". Each
                    // name needs '=' then a quoted value. When the data ends after a name, next
                    // gives kEnd, which fails as a missing '='.
                    while (after == kWord) {
                        node->attributes.push_back({text_, ""});
                        if (next() != kEquals) fail("Expecting equals (=) after attribute name.");
                        if (next() != kQuoted) fail("Expecting attribute value.");
                        node->attributes.back().second = text_;
                        after = next();
                    }
                    if (after == kTagEnd) {
                        content(node, depth + 1);
                    } else if (after != kEmptyEnd) {
                        fail("Unclosed tag (expecting \"/>\" or \">\")");
                    }
                    break;
                }
                case kTagEnd:
                case kEmptyEnd:
                    // fail never returns, so this case does not fall through into kClose.
                    fail("Misplaced tag end (expecting tag or tag data).");
                case kClose:
                    if (!parent) fail("Misplaced closing tag (no tag has been opened)");
                    // Names compare byte for byte, so a closing tag differing only in case does
                    // not match.
                    if (text_ != parent->name) fail("Closing tag does not match opening tag.");
                    // tagName ate one blank and next skips the rest, so "</A\r\n\t>" closes. "</A
                    // x>" gives a word and fails.
                    if (next() != kTagEnd) fail("Unclosed tag (expecting \">\")");
                    // Marks after the last word are kept: "/usr/share/" ends with its '/'. Marks
                    // alone give the value "=/".
                    if (!afterWord) parent->value += separator;
                    return;
                case kEquals:
                case kSlash:
                    // A mark right after a word starts a new separator. Consecutive marks build it
                    // up: "a==b" gives "==".
                    if (afterWord) separator.clear();
                    separator += token == kEquals ? '=' : '/';
                    afterWord = false;
                    break;
                case kQuoted:
                    // A quoted string outside any element is dropped without an error, unlike a
                    // bare word.
                    if (!parent) break;
                    // Inside an element, the quotes go back around the decoded string, and it
                    // joins the value as a word.
                    text_ = '"' + text_ + '"';
                    [[fallthrough]];
                case kWord:
                    if (!parent) fail("Misplaced text (possibly not an xml file)");
                    // The first word adds no space. Marks before it are kept, so "=x" stays "=x".
                    if (parent->value.empty()) {
                        if (!afterWord) parent->value += separator;
                    } else {
                        parent->value += afterWord ? " " : separator;
                    }
                    parent->value += text_;
                    afterWord = true;
                    break;
                case kEnd:
                    if (parent) fail("Unclosed node tag (reached end of file)");
                    return;
                default:
                    break;
            }
        }
    }

    // A view, not a copy: the data must outlive the reader. expectSameAsReference keeps its string
    // alive for the reader's whole use.
    std::string_view d_;
    size_t pos_ = 0;
    // Scratch text shared by scan and content. It holds the name, word or quoted string of the
    // last token, and each scan that sets text overwrites it.
    std::string text_;
};

::testing::AssertionResult sameTree(const RefNode& a, const xmlNode& b) {
    // Compares two trees node by node: name, value, attribute names and values in order, then the
    // children. It returns the first difference it finds.
    if (a.name != b.Name || a.value != b.Value)
        return ::testing::AssertionFailure()
               << "node \"" << a.name << "\" = \"" << a.value << "\" vs \"" << b.Name << "\" = \""
               << b.Value << "\"";
    // Counts are checked first, so the a.attributes[k] and a.children[k] lookups below stay in
    // range.
    if (static_cast<int32_t>(a.attributes.size()) != b.AttributeList.Count() ||
        static_cast<int32_t>(a.children.size()) != b.ChildCount())
        return ::testing::AssertionFailure() << "counts differ at \"" << a.name << "\"";
    size_t k = 0;
    for (const auto& attribute : b.AttributeList) {
        if (attribute->Name != a.attributes[k].first || attribute->Value != a.attributes[k].second)
            return ::testing::AssertionFailure() << "attribute \"" << a.attributes[k].first
                                                 << "\" vs \"" << attribute->Name << "\"";
        ++k;
    }
    k = 0;
    for (const auto& child : b.ChildList)
        if (auto inner = sameTree(*a.children[k++], *child); !inner) return inner;
    return ::testing::AssertionSuccess();
}

// Reads the same bytes with both readers and expects the same error message and the same tree. The
// tree is compared even after an error, so the partial trees must agree too. Empty data is
// skipped, and so is data opening with these three bytes, which the library reads in a form other
// than text (see DetectsTheFormByTheSignature).
void expectSameAsReference(const std::string& bytes) {
    if (bytes.empty() || bytes.starts_with("\xD8\xF1\xBC")) return;
    RefReader reference(bytes);
    reference.parse();
    xmlDocument document;
    std::string error;
    try {
        document.Load(*xml_test::bankOf(bytes));
    } catch (const xmlParseError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, reference.error) << bytes;
    EXPECT_TRUE(sameTree(reference.root, *document.Root())) << bytes;
}

// Random concatenations of markup pieces: tags, entities, partial comments and sections, blanks of
// every kind, 8-bit bytes, a byte-order mark and quoted text. Most rounds are malformed and
// exercise the error paths.
TEST(ReferenceReaderTest, MarkupSoupReadsAsTheReferenceReadsIt) {
    const std::vector<std::string> fragments = {"<",
                                                ">",
                                                "/",
                                                "=",
                                                "\"",
                                                "'",
                                                "&#",
                                                ";",
                                                "&amp;",
                                                "&",
                                                "&lt",
                                                "a",
                                                "B",
                                                " ",
                                                "\r\n",
                                                "\n",
                                                "\t",
                                                "\r",
                                                "<!--",
                                                "-->",
                                                "<?",
                                                "?>",
                                                "<-",
                                                "<![CDATA[",
                                                "]]>",
                                                "<!DOCTYPE",
                                                "]",
                                                "[",
                                                "\xE9",
                                                "\xC4\xFF",
                                                "<a>",
                                                "</a>",
                                                "<a ",
                                                "</a ",
                                                "<a b=\"c\">",
                                                "<a/>",
                                                "<\xC4>",
                                                "</\xC4>",
                                                "<A>",
                                                "</A>",
                                                "0.5 1",
                                                "&#65;",
                                                "&lt;",
                                                "&quot;",
                                                "&#233;",
                                                "x=\"1\"",
                                                "  ",
                                                "\r\n      ",
                                                "<POS>",
                                                "</POS>",
                                                "1.2345678 -0.5 2.25",
                                                "abcdefghijklmnopqrstuvwxyz0123456789",
                                                "\xEF\xBB\xBF",
                                                "\n\t\t",
                                                "\"a b\""};
    // A fixed seed, so each run builds the same 6000 documents and a failure can be reproduced.
    std::mt19937 random(11);
    for (int round = 0; round < 6000; ++round) {
        std::string bytes;
        // Up to 29 fragments per document. An empty document is skipped by expectSameAsReference.
        for (size_t n = random() % 30; n > 0; --n) bytes += fragments[random() % fragments.size()];
        expectSameAsReference(bytes);
        // Stops at the first failing document, so one difference does not repeat thousands of
        // times.
        if (HasFailure()) return;
    }
}

// Mostly well-formed documents, with the spacing, entities, 8-bit bytes and long runs that take
// the readers down their different paths, now and then cut short or with a byte changed.
TEST(ReferenceReaderTest, RandomDocumentsReadAsTheReferenceReadsThem) {
    std::mt19937 random(12);
    const auto pick = [&](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[random() % choices.size()]);
    };
    // "x\ty" has a tab, which ends a tag name, so the reader sees the name "x" followed by the
    // word "y". That takes these elements down an error path.
    const auto name = [&] {
        return pick({"A", "POS", "NORM", "TEXCOORD", "INFLUENCE", "a\xC4", "N0123456789abcdefg",
                     "x\ty", "VERTEX"});
    };
    const auto text = [&] {
        std::string out;
        for (size_t n = random() % 6; n > 0; --n)
            out += pick({"1.7187805", " ", "-0.5", "  ", "&amp;", "&#233;", "\xE9", "a=b", "/",
                         "\n  ", "\r\n    ", "&foo;", "0123456789012345678901234567890", "\t",
                         "\n\t\t", "\"a b.png\""});
        return out;
    };
    const auto blanks = [&] {
        return pick({"", "", " ", "\r\n  ", "\n", "  \r\n\r\n    ", "\t", "\n\t"});
    };
    // Builds one element recursively. It gets up to three attributes with varied spacing and
    // escaped values, and is written empty one time in four. Otherwise it gets up to four children
    // that mix text and elements, and a closing tag that is sometimes malformed (" x>").
    std::function<void(std::string&, int)> element = [&](std::string& out, int depth) {
        const std::string tag = name();
        out += "<" + tag;
        for (size_t n = random() % 4; n > 0; --n)
            out += pick({" ", "  ", "\r\n ", "\n\t", "\t"}) +
                   pick({"ID", "NUMINFLUENCES", "b\xE9"}) + pick({"=", " = "}) + "\"" + text() +
                   pick({"", "&quot;", "&lt;x&gt;"}) + "\"";
        out += blanks();
        if (random() % 4 == 0) {
            out += "/>";
            return;
        }
        out += ">";
        // Children stop at depth 4, which keeps documents small and far below the nesting limit.
        for (size_t n = depth < 4 ? random() % 5 : 0; n > 0; --n) {
            out += blanks();
            if (random() % 3 == 0)
                out += text();
            else
                element(out, depth + 1);
        }
        out += random() % 2 ? text() : blanks();
        out += "</" + tag + pick({">", ">", " >", " x>"}) + blanks();
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = random() % 2 ? "<?xml version=\"1.0\"?>\r\n" : "";
        if (random() % 8 == 0) bytes.insert(0, "\xEF\xBB\xBF");
        element(bytes, 0);
        // A second top-level element exercises the merge into the single root.
        if (random() % 4 == 0) element(bytes, 0);
        // Truncation at any length, including to empty.
        if (random() % 8 == 0) bytes.resize(random() % (bytes.size() + 1));
        if (random() % 8 == 0 && !bytes.empty())
            bytes[random() % bytes.size()] = "<>/=\" &\xE9"[random() % 8];
        expectSameAsReference(bytes);
        if (HasFailure()) return;
    }
}

}  // namespace
