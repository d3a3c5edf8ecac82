// The binary form: length-prefixed node records after a three-byte signature.
//
// A record: int32 name length, name bytes, int32 value length, value bytes, int32 attribute
// count, per attribute int32 name length, name, int32 value length, value, then int32 child
// count and the child records. Integers are little-endian; lengths count characters, one byte
// each.

#include <cstring>
#include <vector>

#include "runtime/stream.h"
#include "runtime/text.h"
#include "xml/arena.h"
#include "xml/document.h"
#include "xml/forms.h"

namespace {

// The smallest attribute entry and node record: their lengths and counts alone.
constexpr size_t kMinAttributeBytes = 8;
constexpr size_t kMinRecordBytes = 16;

// Names and values are views of a copy of the records that the load's arena keeps, or of text
// the arena keeps where bytes from 0x80 become two bytes each.
class BinaryReader {
public:
    BinaryReader(xmlDocument& document, std::string_view bytes)
        : document_(document), bytes_(bytes), arena_(xmlArena::start()) {}
    ~BinaryReader() { xmlEndLoad(arena_); }
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    void read() {
        char* copy = arena_->holdText(bytes_.size());
        if (!bytes_.empty()) std::memcpy(copy, bytes_.data(), bytes_.size());
        p_ = copy;
        end_ = copy + bytes_.size();
        readNode(nullptr);
    }

private:
    void readNode(xmlNode* parent) {
        const std::string_view name = readString();
        xmlNode* node;
        if (parent) {
            XmlCheckNesting(*parent);
            node = parent->appendChild(name, arena_);
            node->Value.refer(readString());
        } else {
            // The root is the document's own node, not the load's: its text is its own, and its
            // attributes'.
            node = document_.Root().get();
            node->Name = name;
            node->Value = readString();
        }
        const size_t attributes = readCount(kMinAttributeBytes);
        for (size_t k = 0; k < attributes; ++k) {
            const std::string_view attributeName = readString();
            xmlAttribute* attribute = node->appendAttribute();
            if (parent) {
                attribute->Name.refer(attributeName);
                attribute->Value.refer(readString());
            } else {
                attribute->Name = attributeName;
                attribute->Value = readString();
            }
        }
        const size_t children = readCount(kMinRecordBytes);
        for (size_t k = 0; k < children; ++k) readNode(node);
    }

    size_t left() const { return static_cast<size_t>(end_ - p_); }

    int32_t readInt() {
        if (left() < 4) throw rt::StreamReadError();
        uint32_t value = 0;
        for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(p_[k]);
        p_ += 4;
        return static_cast<int32_t>(value);
    }

    // A length or count, checked against what is left before anything is allocated.
    size_t readCount(size_t bytesEach) {
        const int32_t count = readInt();
        if (count < 0)
            throw xmlParseError("XML Parse Error: Negative length or count in binary data.");
        if (static_cast<size_t>(count) > left() / bytesEach) throw rt::StreamReadError();
        return static_cast<size_t>(count);
    }

    std::string_view readString() {
        const size_t length = readCount(1);
        const char* from = p_;
        p_ += length;
        size_t high = 0;
        for (const char* c = from; c < p_; ++c) high += static_cast<unsigned char>(*c) >> 7;
        if (high == 0) return {from, length};
        char* text = arena_->allocateText(length + high);
        char* out = text;
        for (const char* c = from; c < p_; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte < 0x80) {
                *out++ = static_cast<char>(byte);
            } else {
                *out++ = static_cast<char>(0xC0 | (byte >> 6));
                *out++ = static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
        return {text, length + high};
    }

    xmlDocument& document_;
    std::string_view bytes_;
    xmlArena* arena_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
};

void appendInt(std::string& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(bits >> (8 * k)));
}

// The length in characters, then one byte (the low 8 bits) per character.
void appendString(std::string& out, std::string_view text) {
    const size_t lengthAt = out.size();
    appendInt(out, 0);
    int32_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++pos;
        } else {
            out.push_back(static_cast<char>(rt::nextChar(text, pos) & 0xFF));
        }
    }
    const auto bits = static_cast<uint32_t>(count);
    for (int k = 0; k < 4; ++k) out[lengthAt + k] = static_cast<char>(bits >> (8 * k));
}

void appendRecordHead(std::string& out, const xmlNode& node) {
    appendString(out, node.Name);
    appendString(out, node.Value);
    appendInt(out, node.AttributeList.Count());
    for (auto it = node.AttributeList.begin(); it != std::default_sentinel; ++it) {
        appendString(out, it.get()->Name);
        appendString(out, it.get()->Value);
    }
    appendInt(out, node.ChildList.Count());
}

}  // namespace

void XmlParseBinary(xmlDocument& document, std::string_view records) {
    BinaryReader(document, records).read();
}

void XmlAppendNodeBinary(std::string& out, const xmlNode& node) {
    // Pre-order, iteratively: each record's child count is known before its children follow.
    appendRecordHead(out, node);
    std::vector<xmlList<xmlNode>::iterator> open{node.ChildList.begin()};
    while (!open.empty()) {
        auto& next = open.back();
        if (next == std::default_sentinel) {
            open.pop_back();
            continue;
        }
        const xmlNode& child = *next.get();
        ++next;
        appendRecordHead(out, child);
        open.push_back(child.ChildList.begin());
    }
}

void XmlWriteNodeBinary(rt::Stream& stream, const xmlNode& node) {
    std::string bytes;
    XmlAppendNodeBinary(bytes, node);
    stream.writeBytes(bytes.data(), bytes.size());
}

int32_t XmlCountNodes(const xmlNode& node) {
    int32_t count = 1;
    std::vector<xmlList<xmlNode>::iterator> open{node.ChildList.begin()};
    while (!open.empty()) {
        auto& next = open.back();
        if (next == std::default_sentinel) {
            open.pop_back();
            continue;
        }
        const xmlNode& child = *next.get();
        ++next;
        ++count;
        open.push_back(child.ChildList.begin());
    }
    return count;
}
