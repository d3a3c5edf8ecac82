#pragma once
// The text and binary forms of a document tree: writers, readers and their helpers.
//
// Characters are 8-bit in both forms: a byte read becomes the character of the same code and a
// character written becomes one byte. The text writer escapes every character outside 32..126
// as "&#N;", so text of any character survives a save and load; the binary form stores the low
// 8 bits of each character, so only characters 0..255 survive it.

#include <cstdint>
#include <string>
#include <string_view>

class xmlDocument;
class xmlNode;

namespace rt {
class Stream;
}

// The deepest level an element may stand at in a document either reader reads (the root
// element is level 1), whether it is written empty or with content.
inline constexpr int32_t kXmlMaxDepth = 1001;

// Throws xmlParseError when a child of parent would stand deeper than kXmlMaxDepth. Both readers
// call it before they make an element below another.
void XmlCheckNesting(const xmlNode& parent);

// The text with markup characters and characters outside 32..126 written as entities.
std::string XmlEscape(std::string_view text);
// 1 plus the counts of node's children.
int32_t XmlCountNodes(const xmlNode& node);

// node and its subtree in the text form (lines ended by CR LF, indented 2 spaces per Level).
void XmlWriteNodeText(rt::Stream& stream, const xmlNode& node);
void XmlAppendNodeText(std::string& bytes, const xmlNode& node);
// node and its subtree as a binary node record.
void XmlWriteNodeBinary(rt::Stream& stream, const xmlNode& node);
void XmlAppendNodeBinary(std::string& bytes, const xmlNode& node);

// Parse bytes into a cleared document. Text: the whole data; binary: the data after the
// signature. Throw xmlParseError on malformed data and rt::StreamReadError when binary data
// ends early.
void XmlParseText(xmlDocument& document, std::string_view bytes);
void XmlParseBinary(xmlDocument& document, std::string_view records);
