// The text form: a forgiving XML subset read by a tokenizer and a recursive parser, and the
// writer with entity escaping.

#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/stream.h"
#include "runtime/text.h"
#include "xml/arena.h"
#include "xml/document.h"
#include "xml/forms.h"

namespace {

// ---- Character classes --------------------------------------------------------------------

// White space is space, tab, CR and LF. Line breaks and tabs end a word, so text read from a
// file reads the same whatever its line ends and indentation; spaces inside a word stay in it
// (a run of spaces there is how an empty number is written).
enum : uint8_t {
    kBlank = 1,         // space, tab, CR, LF: white space between tokens
    kWordEnd = 2,       // < / = > tab CR LF end a word
    kTagNameEnd = 4,    // white space > / end a tag name
    kQuoteEnd = 8,      // " ends a quoted value
    kNeedsDecode = 16,  // & starts an entity; bytes from 0x80 take two bytes of UTF-8
    kNotWordStart = 32  // white space and the bytes that make tokens of their own
};

constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> table{};
    table[' '] = kBlank | kTagNameEnd | kNotWordStart;
    table['\t'] = kBlank | kWordEnd | kTagNameEnd | kNotWordStart;
    table['\r'] = kBlank | kWordEnd | kTagNameEnd | kNotWordStart;
    table['\n'] = kBlank | kWordEnd | kTagNameEnd | kNotWordStart;
    table['<'] = kWordEnd | kNotWordStart;
    table['/'] = kWordEnd | kTagNameEnd | kNotWordStart;
    table['='] = kWordEnd | kNotWordStart;
    table['>'] = kWordEnd | kTagNameEnd | kNotWordStart;
    table['"'] = kQuoteEnd | kNotWordStart;
    table['&'] = kNeedsDecode;
    for (int c = 0x80; c < 0x100; ++c) table[c] = kNeedsDecode;
    return table;
}();

// The first byte from p on whose class has one of the bits of mask (Stop) or has none of
// them (!Stop), or end. Four bytes per bounds check.
template <uint8_t Mask, bool Stop>
inline const uint8_t* scanClass(const uint8_t* p, const uint8_t* end) {
    const auto hit = [](uint8_t c) { return ((kClass[c] & Mask) != 0) == Stop; };
    while (end - p >= 4) {
        if (hit(p[0])) return p;
        if (hit(p[1])) return p + 1;
        if (hit(p[2])) return p + 2;
        if (hit(p[3])) return p + 3;
        p += 4;
    }
    while (p < end && !hit(*p)) ++p;
    return p;
}

#if defined(__SSE2__)
// Bit k set when byte k of the 16 is one of Chars.
template <char... Chars>
inline unsigned matching(__m128i bytes) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Chars)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(any));
}
inline unsigned fromHigh(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}
inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// The end of a run of text: the first byte from p that is one of the stop characters, "&" or
// from 0x80, or end. Text runs are the bulk of a character file, so 16 bytes go at a time.
template <uint8_t StopClass>
inline const uint8_t* scanText(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = load16(p);
        const unsigned stops = StopClass == kQuoteEnd
                                   ? matching<'&', '"'>(bytes)
                                   : matching<'&', '<', '/', '=', '>', '\t', '\r', '\n'>(bytes);
        if (const unsigned mask = stops | fromHigh(bytes)) return p + __builtin_ctz(mask);
    }
#endif
    return scanClass<StopClass | kNeedsDecode, true>(p, end);
}

// The first byte from p that is one of the stop characters or "&", or end: where a token
// ends when it holds no entity.
template <uint8_t StopClass>
inline const uint8_t* scanStopOrEntity(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = load16(p);
        const unsigned stops = StopClass == kQuoteEnd
                                   ? matching<'&', '"'>(bytes)
                                   : matching<'&', '<', '/', '=', '>', '\t', '\r', '\n'>(bytes);
        if (stops) return p + __builtin_ctz(stops);
    }
#endif
    while (p < end && !(kClass[*p] & StopClass) && *p != '&') ++p;
    return p;
}

// The number of bytes from 0x80 in [p, end).
inline size_t countHigh(const uint8_t* p, const uint8_t* end) {
    size_t count = 0;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        count += static_cast<size_t>(__builtin_popcount(fromHigh(load16(p))));
#endif
    for (; p < end; ++p) count += *p >> 7;
    return count;
}

// Past a run of white space.
inline const uint8_t* skipBlanks(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const unsigned other = ~matching<' ', '\t', '\r', '\n'>(load16(p)) & 0xFFFFu;
        if (other) return p + __builtin_ctz(other);
    }
#endif
    return scanClass<kBlank, false>(p, end);
}

// The end of a tag name (the first white space, ">" or "/", or end); high tells whether the
// name holds bytes from 0x80.
inline const uint8_t* scanName(const uint8_t* p, const uint8_t* end, bool& high) {
    const uint8_t* start = p;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = load16(p);
        if (const unsigned stop = matching<' ', '\t', '\r', '\n', '>', '/'>(bytes)) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
            high = (fromHigh(bytes) & ((1u << at) - 1)) != 0;
            for (const uint8_t* c = start; c < p && !high; ++c) high = *c >= 0x80;
            return p + at;
        }
    }
#endif
    p = scanClass<kTagNameEnd, true>(p, end);
    high = false;
    for (const uint8_t* c = start; c < p && !high; ++c) high = *c >= 0x80;
    return p;
}

enum Token : int {
    kEnd = -1,
    kNothing = 0,
    kOpenTag = 1,
    kTagEnd = 2,
    kCloseTag = 3,
    kEmptyTagEnd = 4,
    kEquals = 5,
    kWord = 6,
    kQuoted = 7,
    kSlash = 8,
};

[[noreturn]] void parseError(const char* what) {
    throw xmlParseError(std::string("XML Parse Error: ") + what);
}

// Appends 8-bit bytes as text (bytes from 0x80 become two bytes of UTF-8).
void appendBytesAsText(std::string& out, const uint8_t* from, const uint8_t* to) {
    while (from < to) {
        const uint8_t* run = from;
        while (from < to && *from < 0x80) ++from;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(from - run));
        if (from < to) {
            out.push_back(static_cast<char>(0xC0 | (*from >> 6)));
            out.push_back(static_cast<char>(0x80 | (*from & 0x3F)));
            ++from;
        }
    }
}

// ---- Reader -------------------------------------------------------------------------------

// One load's reader state: the data, the position and the text of the last token.
//
// The reader works on a copy of the data that its arena keeps: names, values and text are views
// of it. An element's text is gathered in place, each word moved up behind the one before, so
// it stays one view; text that cannot (text around a child element, bytes that decode to more
// bytes than they take) is held by the node itself.
class TextReader {
public:
    TextReader(xmlDocument& document, std::string_view bytes)
        : document_(document), bytes_(bytes), arena_(xmlArena::start()) {}
    ~TextReader() { xmlEndLoad(arena_); }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    void parse() {
        data_ = reinterpret_cast<uint8_t*>(arena_->holdText(bytes_.size()));
        if (!bytes_.empty()) std::memcpy(data_, bytes_.data(), bytes_.size());
        p_ = data_;
        end_ = data_ + bytes_.size();
        root_ = document_.Root().get();
        // A UTF-8 byte-order mark at the start is no part of the document.
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
        parseContent(nullptr, nullptr, 0);
    }

private:
    std::string_view view(const uint8_t* from, const uint8_t* to) const {
        return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
    }

    // text as it lasts as long as the arena: a view of the data, or a copy the arena keeps.
    std::string_view kept(std::string_view text) const {
        const auto* at = reinterpret_cast<const uint8_t*>(text.data());
        if (text.empty() || (at >= data_ && at < end_) || text.data() == decoded_) return text;
        char* copy = arena_->allocateText(text.size());
        std::memcpy(copy, text.data(), text.size());
        return {copy, text.size()};
    }

    void addText(xmlNode* parent, std::string_view separator, std::string_view word,
                 uint8_t* tokenAt, uint8_t*& textEnd);

    // nextToken inside a tag, where one byte (after at most one space) usually settles it: the
    // ">", "/>", "=", quoted value or attribute name that follows a name or a value.
    [[gnu::always_inline]] int nextTokenInTag() {
        const uint8_t* p = p_;
        if (p < end_ && *p == ' ') ++p;
        if (p < end_) {
            const uint8_t c = *p;
            if (!(kClass[c] & kNotWordStart)) {
                p_ = p;
                scanDecoded(kWordEnd);
                return kWord;
            }
            switch (c) {
                case '>':
                    p_ = p + 1;
                    return kTagEnd;
                case '=':
                    p_ = p + 1;
                    return kEquals;
                case '"':
                    p_ = p + 1;
                    scanDecoded(kQuoteEnd);
                    if (p_ < end_) ++p_;  // the closing quote
                    return kQuoted;
                case '/':
                    if (end_ - p >= 2 && p[1] == '>') {
                        p_ = p + 2;
                        return kEmptyTagEnd;
                    }
                    break;
                default:
                    break;
            }
        }
        return nextToken();  // white space runs and everything else: the general path
    }

    // The next token other than white space and skipped sections.
    int nextToken() {
        for (;;) {
            if (p_ < end_ && (kClass[*p_] & kBlank)) p_ = skipBlanks(p_, end_);
            if (const int token = scanToken(); token != kNothing) return token;
        }
    }

    int scanToken();
    [[gnu::always_inline]] inline void scanTagName();
    void scanDecoded(uint8_t stop);
    [[gnu::noinline]] void decodeRest(const uint8_t* start, uint8_t stop);
    void decodeEntity();
    void skipPast(std::string_view terminator);
    int scanDeclaration();
    // name: the bytes of parent's opening-tag name in the data when they are plain ASCII (they
    // are then the name itself), else null.
    void parseContent(xmlNode* parent, const uint8_t* name, size_t nameSize);
    [[gnu::always_inline]] inline void parseOpenTag(xmlNode* parent);
    [[gnu::always_inline]] inline bool closesAt(const uint8_t* name, size_t size) const;

    xmlDocument& document_;
    std::string_view bytes_;
    xmlArena* arena_;
    uint8_t* data_ = nullptr;  // the reader's copy of the data
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    xmlNode* root_ = nullptr;
    std::string_view text_;  // the last token's text: in the data, or in scratch_
    std::string scratch_;
    std::string quoted_;       // quoted text in an element, with its quotes
    bool nameInData_ = false;  // the last tag name is plain ASCII and text_ shows it in the data
    const char* decoded_ = nullptr;  // the last token decoded into text the arena keeps
};

int TextReader::scanToken() {
    if (p_ >= end_) return kEnd;
    const uint8_t c = *p_;
    if (kClass[c] & kBlank) {
        p_ = skipBlanks(p_, end_);
        return kNothing;
    }
    switch (c) {
        case '<': {
            ++p_;
            if (p_ < end_) {
                const uint8_t next = *p_;
                if (next == '/') {
                    ++p_;
                    scanTagName();
                    return kCloseTag;
                }
                if (next == '-' || next == '?') {
                    skipPast(">");
                    return kNothing;
                }
                if (next == '!') return scanDeclaration();
            }
            scanTagName();
            return kOpenTag;
        }
        case '>':
            ++p_;
            return kTagEnd;
        case '=':
            ++p_;
            return kEquals;
        case '/':
            ++p_;
            if (p_ < end_ && *p_ == '>') {
                ++p_;
                return kEmptyTagEnd;
            }
            return kSlash;
        case '"':
            ++p_;
            scanDecoded(kQuoteEnd);
            if (p_ < end_) ++p_;  // the closing quote
            return kQuoted;
        default:
            scanDecoded(kWordEnd);
            return kWord;
    }
}

// A tag name runs to the first white space (consumed), ">" or "/" (left), or the end of the
// data. Names are taken as they are, without entity decoding.
inline void TextReader::scanTagName() {
    const uint8_t* start = p_;
    bool high;
    p_ = scanName(p_, end_, high);
    nameInData_ = !high;
    if (high) {
        scratch_.clear();
        appendBytesAsText(scratch_, start, p_);
        text_ = scratch_;
    } else {
        text_ = view(start, p_);
    }
    if (p_ < end_ && (kClass[*p_] & kBlank)) ++p_;
}

// A word or quoted value up to a byte of class stop (not consumed) or the end of the data,
// with entities decoded.
void TextReader::scanDecoded(uint8_t stop) {
    const uint8_t* start = p_;
    p_ = stop == kQuoteEnd ? scanText<kQuoteEnd>(p_, end_) : scanText<kWordEnd>(p_, end_);
    if (p_ >= end_ || (kClass[*p_] & stop)) {
        text_ = view(start, p_);  // nothing to decode: the token is the data itself
        return;
    }
    decodeRest(start, stop);
}

// The rest of a word or quoted value that needs decoding, built in scratch_.
void TextReader::decodeRest(const uint8_t* start, uint8_t stop) {
    // Without an entity the token's end and size are known up front: bytes from 0x80 are
    // converted in one pass into a string of the exact size.
    const uint8_t* last = stop == kQuoteEnd ? scanStopOrEntity<kQuoteEnd>(p_, end_)
                                            : scanStopOrEntity<kWordEnd>(p_, end_);
    if (last >= end_ || *last != '&') {
        // Straight into text the arena keeps, as the token is kept.
        const size_t plain = static_cast<size_t>(p_ - start);
        const size_t size = static_cast<size_t>(last - start) + countHigh(p_, last);
        char* const text = arena_->allocateText(size);
        char* out = text;
        std::memcpy(out, start, plain);
        out += plain;
        for (const uint8_t* q = p_; q < last; ++q) {
            const uint8_t c = *q;
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
            } else {
                *out++ = static_cast<char>(0xC0 | (c >> 6));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        p_ = last;
        text_ = {text, size};
        decoded_ = text;
        return;
    }
    scratch_.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(p_ - start));
    while (p_ < end_) {
        const uint8_t c = *p_;
        if (kClass[c] & stop) break;
        if (c == '&') {
            decodeEntity();
        } else if (c >= 0x80) {
            // A run of bytes from 0x80 (UTF-8 text read as 8-bit characters): two bytes each.
            const uint8_t* run = p_;
            while (p_ < end_ && *p_ >= 0x80) ++p_;
            const size_t at = scratch_.size();
            scratch_.resize(at + 2 * static_cast<size_t>(p_ - run));
            char* out = scratch_.data() + at;
            for (; run < p_; ++run) {
                *out++ = static_cast<char>(0xC0 | (*run >> 6));
                *out++ = static_cast<char>(0x80 | (*run & 0x3F));
            }
        } else {
            const uint8_t* run = p_;
            p_ = stop == kQuoteEnd ? scanText<kQuoteEnd>(p_, end_) : scanText<kWordEnd>(p_, end_);
            scratch_.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
        }
    }
    text_ = scratch_;
}

// At "&": "&#" and everything up to the next ";" give one character whose code is built as
// code * 10 + (byte AND 15), kept to 16 bits; the five named entities give their character;
// anything else leaves the "&" as it is.
void TextReader::decodeEntity() {
    const size_t left = static_cast<size_t>(end_ - p_);
    if (left >= 2 && p_[1] == '#') {
        uint32_t code = 0;
        const uint8_t* q = p_ + 2;
        for (; q < end_ && *q != ';'; ++q) code = (code * 10 + (*q & 15u)) & 0xFFFFu;
        rt::appendChar(scratch_, code);
        p_ = q < end_ ? q + 1 : end_;
        return;
    }
    struct Named {
        std::string_view entity;
        char character;
    };
    static constexpr Named kNamed[] = {
        {"&apos;", '\''}, {"&amp;", '&'}, {"&gt;", '>'}, {"&lt;", '<'}, {"&quot;", '"'}};
    const std::string_view rest = view(p_, end_);
    for (const Named& named : kNamed) {
        if (rest.starts_with(named.entity)) {
            scratch_.push_back(named.character);
            p_ += named.entity.size();
            return;
        }
    }
    scratch_.push_back('&');
    ++p_;
}

void TextReader::skipPast(std::string_view terminator) {
    const std::string_view rest = view(p_, end_);
    const size_t found = rest.find(terminator);
    p_ = found == std::string_view::npos ? end_ : p_ + found + terminator.size();
}

// At "<!" (the "<" consumed): a comment or a declaration is skipped; a CDATA section gives its
// content, as it is, as a word.
int TextReader::scanDeclaration() {
    const std::string_view rest = view(p_, end_);
    if (rest.starts_with("!--")) {
        p_ += 3;
        skipPast("-->");
        return kNothing;
    }
    if (rest.starts_with("![CDATA[")) {
        p_ += 8;
        const uint8_t* start = p_;
        skipPast("]]>");
        const uint8_t* stop = p_ >= start + 3 && view(p_ - 3, p_) == "]]>" ? p_ - 3 : p_;
        scratch_.clear();
        appendBytesAsText(scratch_, start, stop);
        text_ = scratch_;
        return kWord;
    }
    // A declaration such as <!DOCTYPE ...>, whose internal subset [...] and quoted parts may
    // hold ">" of their own.
    int32_t brackets = 0;
    uint8_t quote = 0;
    for (++p_; p_ < end_; ++p_) {
        const uint8_t c = *p_;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            if (brackets > 0) --brackets;
        } else if (c == '<' && brackets > 0 && view(p_, end_).starts_with("<!--")) {
            p_ += 4;
            skipPast("-->");
            --p_;
        } else if (c == '>' && brackets == 0) {
            ++p_;
            break;
        }
    }
    return kNothing;
}

// An opening tag whose name is in text_: the node, its attributes and, after ">", its content.
inline void TextReader::parseOpenTag(xmlNode* parent) {
    const auto* name = nameInData_ ? reinterpret_cast<const uint8_t*>(text_.data()) : nullptr;
    const size_t nameSize = text_.size();
    xmlNode* node;
    if (parent) {
        XmlCheckNesting(*parent);
        node = parent->appendChild(kept(text_), arena_);
    } else {
        node = root_;
        node->Name = text_;
    }
    int after = nextTokenInTag();
    while (after == kWord) {
        // The root is the document's own node, not the load's: its text and its attributes' are
        // their own.
        xmlAttribute* attribute = node->appendAttribute();
        if (node == root_) {
            attribute->Name = text_;
        } else {
            attribute->Name.refer(kept(text_));
        }
        if (nextTokenInTag() != kEquals) parseError("Expecting equals (=) after attribute name.");
        if (nextTokenInTag() != kQuoted) parseError("Expecting attribute value.");
        if (node == root_) {
            attribute->Value = text_;
        } else {
            attribute->Value.refer(kept(text_));
        }
        after = nextTokenInTag();
    }
    if (after == kTagEnd) {
        parseContent(node, name, nameSize);
    } else if (after != kEmptyTagEnd) {
        parseError("Unclosed tag (expecting \"/>\" or \">\")");
    }
}

// At "</": true when the opening tag's name (plain ASCII, as it is in the data) and ">" follow
// at once, as the general path would read them. Compared 16 bytes at a time, without a loop.
inline bool TextReader::closesAt(const uint8_t* name, size_t size) const {
    if (!name || static_cast<size_t>(end_ - p_) < size + 3 || p_[size + 2] != '>') return false;
    const uint8_t* at = p_ + 2;
#if defined(__SSE2__)
    // name lies before at in the data, so 16 bytes can be read from both.
    if (size <= 16 && end_ - at >= 16) {
        const auto same =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(at), load16(name))));
        return (~same & ((1u << size) - 1)) == 0;
    }
#endif
    return std::memcmp(at, name, size) == 0;
}

// Appends separator and word to parent's text: in place when the text is empty and the word is
// the first, or when the text ends at textEnd and nothing since needs the bytes up to the word;
// else in text of the node's own. tokenAt is where the word's token starts in the data.
void TextReader::addText(xmlNode* parent, std::string_view separator, std::string_view word,
                         uint8_t* tokenAt, uint8_t*& textEnd) {
    xmlString& text = parent->Value;
    const size_t size = separator.size() + word.size();
    uint8_t* to = nullptr;
    if (parent != root_) {  // the root outlives the arena: its text is its own
        if (text.empty())
            to = separator.empty() ? tokenAt : nullptr;
        else
            to = textEnd;
    }
    if (to && static_cast<size_t>(p_ - to) >= size) {
        // Only bytes already read are written: the word first, as it may lie where the
        // separator goes.
        if (!word.empty() && to + separator.size() != reinterpret_cast<const uint8_t*>(word.data()))
            std::memmove(to + separator.size(), word.data(), word.size());
        if (!separator.empty()) std::memcpy(to, separator.data(), separator.size());
        const char* start = text.empty() ? reinterpret_cast<const char*>(to) : text.data();
        textEnd = to + size;
        text.refer({start, static_cast<size_t>(reinterpret_cast<const char*>(textEnd) - start)});
        return;
    }
    textEnd = nullptr;
    if (parent != root_ && text.empty() && separator.empty()) {
        text.refer(kept(word));  // decoded to more bytes than it took: a copy the arena keeps
        return;
    }
    text.append(separator);
    text.append(word);
}

// The content of parent (the top level when parent is null), up to parent's closing tag.
void TextReader::parseContent(xmlNode* parent, const uint8_t* name, size_t nameSize) {
    // What goes between two words: a space after a word, else the "=" and "/" marks met since.
    bool afterWord = false;
    std::string marks;
    // Where parent's text ends in the data while more may be moved up behind it; null once a
    // child element stands in between, or the text is held by the node.
    uint8_t* textEnd = nullptr;
    for (;;) {
        if (p_ < end_ && (kClass[*p_] & kBlank)) p_ = skipBlanks(p_, end_);
        uint8_t* const tokenAt = data_ + (p_ - data_);
        // The usual shapes first: an opening tag, the parent's own closing tag, a word.
        int token;
        if (end_ - p_ >= 2 && *p_ == '<') {
            const uint8_t next = p_[1];
            if (next == '/') {
                if (closesAt(name, nameSize)) {
                    p_ += nameSize + 3;
                    if (!afterWord && !marks.empty()) addText(parent, marks, {}, tokenAt, textEnd);
                    return;
                }
                token = scanToken();
            } else if (next != '-' && next != '?' && next != '!') {
                ++p_;
                scanTagName();
                textEnd = nullptr;
                parseOpenTag(parent);
                continue;
            } else {
                token = scanToken();
            }
        } else if (p_ < end_ && !(kClass[*p_] & kNotWordStart)) {
            scanDecoded(kWordEnd);
            token = kWord;
        } else {
            token = scanToken();
        }
        switch (token) {
            case kOpenTag:
                textEnd = nullptr;
                parseOpenTag(parent);
                break;
            case kTagEnd:
            case kEmptyTagEnd:
                parseError("Misplaced tag end (expecting tag or tag data).");
            case kCloseTag:
                if (!parent) parseError("Misplaced closing tag (no tag has been opened)");
                if (text_ != parent->Name) parseError("Closing tag does not match opening tag.");
                if (nextTokenInTag() != kTagEnd) parseError("Unclosed tag (expecting \">\")");
                // A trailing "=" or "/" belongs to the text.
                if (!afterWord && !marks.empty()) addText(parent, marks, {}, tokenAt, textEnd);
                return;
            case kEquals:
            case kSlash: {
                if (afterWord) marks.clear();
                marks.push_back(token == kEquals ? '=' : '/');
                afterWord = false;
                break;
            }
            case kQuoted:
                // Quoted text in an element is text like any other, quotes and all (at the top
                // level it is passed over).
                if (!parent) break;
                quoted_.assign(1, '"').append(text_).push_back('"');
                text_ = quoted_;
                [[fallthrough]];
            case kWord:
                if (!parent) parseError("Misplaced text (possibly not an xml file)");
                {
                    std::string_view separator;
                    if (parent->Value.empty()) {
                        // A leading "=" or "/" belongs to the text.
                        if (!afterWord) separator = marks;
                    } else {
                        separator = afterWord ? std::string_view(" ") : std::string_view(marks);
                    }
                    addText(parent, separator, text_, tokenAt, textEnd);
                }
                afterWord = true;
                break;
            case kEnd:
                if (parent) parseError("Unclosed node tag (reached end of file)");
                return;
            default:
                break;
        }
    }
}

// ---- Writer -------------------------------------------------------------------------------

// Appends text as 8-bit bytes (the low 8 bits of each character).
void appendTextAsBytes(std::string& out, std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            const size_t run = pos;
            while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
            out.append(text.data() + run, pos - run);
        } else {
            out.push_back(static_cast<char>(rt::nextChar(text, pos) & 0xFF));
        }
    }
}

constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> table{};
    for (int c = 32; c < 127; ++c) table[c] = true;
    table['"'] = table['&'] = table['\''] = table['<'] = table['>'] = false;
    return table;
}();

void appendEscaped(std::string& out, std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const size_t run = pos;
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 &&
               kPlainAscii[static_cast<unsigned char>(text[pos])])
            ++pos;
        out.append(text.data() + run, pos - run);
        if (pos >= text.size()) break;
        const uint32_t c = rt::nextChar(text, pos);
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                // Control characters and everything beyond ASCII, so no character is lost to
                // the 8-bit file.
                out += "&#";
                out += rt::intToText(c);
                out += ';';
        }
    }
}

// Element text. The reader drops white space in front of a word, so a space that starts the
// text or follows a "=" or "/" mark is written as a character reference, which it keeps.
void appendElementText(std::string& out, std::string_view text) {
    size_t from = 0;
    for (size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1)) {
        if (at > 0 && text[at - 1] != '=' && text[at - 1] != '/') continue;
        appendEscaped(out, text.substr(from, at - from));
        out += "&#32;";
        from = at + 1;
    }
    appendEscaped(out, text.substr(from));
}

void appendOpenTag(std::string& out, const xmlNode& node, int32_t indent) {
    out.append(static_cast<size_t>(indent), ' ');
    out += '<';
    appendTextAsBytes(out, node.Name);
    for (auto it = node.AttributeList.begin(); it != std::default_sentinel; ++it) {
        out += ' ';
        appendTextAsBytes(out, it.get()->Name);
        out += "=\"";
        appendEscaped(out, it.get()->Value);
        out += '"';
    }
}

void appendCloseTag(std::string& out, const xmlNode& node) {
    out += "</";
    appendTextAsBytes(out, node.Name);
    out += ">\r\n";
}

int32_t indentOf(const xmlNode& node) {
    return node.Level > 0 ? 2 * node.Level : 0;
}

// Writes one node; returns true when its children and closing line are still to come.
bool appendNodeStart(std::string& out, const xmlNode& node) {
    const int32_t indent = indentOf(node);
    appendOpenTag(out, node, indent);
    if (node.HasChildren()) {
        out += ">\r\n";
        if (!node.Value.empty()) {
            out.append(static_cast<size_t>(indent + 2), ' ');
            appendElementText(out, node.Value);
            out += "\r\n";
        }
        return true;
    }
    if (!node.Value.empty()) {
        out += '>';
        appendElementText(out, node.Value);
        appendCloseTag(out, node);
    } else {
        out += "/>\r\n";
    }
    return false;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void XmlParseText(xmlDocument& document, std::string_view bytes) {
    TextReader(document, bytes).parse();
}

void XmlAppendNodeText(std::string& out, const xmlNode& node) {
    struct Open {
        const xmlNode* node;
        xmlList<xmlNode>::iterator next;
    };
    if (!appendNodeStart(out, node)) return;
    std::vector<Open> open{{&node, node.ChildList.begin()}};
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == std::default_sentinel) {
            out.append(static_cast<size_t>(indentOf(*top.node)), ' ');
            appendCloseTag(out, *top.node);
            open.pop_back();
            continue;
        }
        const xmlNode& child = *top.next.get();
        ++top.next;
        if (appendNodeStart(out, child)) open.push_back({&child, child.ChildList.begin()});
    }
}

void XmlWriteNodeText(rt::Stream& stream, const xmlNode& node) {
    std::string bytes;
    XmlAppendNodeText(bytes, node);
    stream.writeBytes(bytes.data(), bytes.size());
}
