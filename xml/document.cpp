/*
 * Reads and writes a document's single root tree from a path, a stream or a bank. Every Load
 * overload reaches loadBytes, which picks the binary or text reader by the leading signature,
 * clears the tree and parses into it. Every Save overload reaches saveBytes, which builds the
 * whole output in memory before anything is written. Root makes the root on first use and keeps
 * that same object afterwards; the destructor empties it and cuts its link back to the document.
 */
#include "xml/document.h"

#include "runtime/bank.h"
#include "runtime/stream.h"
#include "xml/forms.h"

namespace {

// Binary save writes these three bytes first, and load strips them before handing the rest to the
// binary reader.
constexpr unsigned char kSignature[3] = {0xD8, 0xF1, 0xBC};
constexpr std::string_view kTextHeader = "<?xml version=\"1.0\"?>\r\n";

[[noreturn]] void cannotRead(std::string_view source) {
    throw xmlFileError("xmlDocument.Load(\"" + std::string(source) + "\"): Cannot read from file.");
}

[[noreturn]] void cannotWrite(std::string_view target) {
    throw xmlFileError("xmlDocument.Save(\"" + std::string(target) + "\"): Cannot write to file.");
}

}  // namespace

xmlDocument::~xmlDocument() {
    if (_RootNode) {
        Clear();
        // A root still held through a shared pointer outlives the document, so its back link is
        // nulled rather than left pointing at a destroyed object.
        _RootNode->_Doc = nullptr;
    }
}

std::shared_ptr<xmlDocument> xmlDocument::Create(std::string_view source) {
    auto document = std::make_shared<xmlDocument>();
    // An empty source skips loading, so the document stays without a root until Root, Load or
    // NodeCount makes one.
    if (!source.empty()) document->Load(source);
    return document;
}

std::shared_ptr<xmlDocument> xmlDocument::Create(rt::Stream& source) {
    auto document = std::make_shared<xmlDocument>();
    document->Load(source);
    return document;
}

std::shared_ptr<xmlDocument> xmlDocument::Create(const rt::Bank& source) {
    auto document = std::make_shared<xmlDocument>();
    document->Load(source);
    return document;
}

std::shared_ptr<xmlDocument> xmlDocument::Create(const std::shared_ptr<rt::Stream>& source) {
    auto document = std::make_shared<xmlDocument>();
    document->Load(source);
    return document;
}

std::shared_ptr<xmlDocument> xmlDocument::Create(const std::shared_ptr<rt::Bank>& source) {
    auto document = std::make_shared<xmlDocument>();
    document->Load(source);
    return document;
}

std::shared_ptr<xmlNode> xmlDocument::Root() {
    if (!_RootNode) {
        // handOut takes a hold on the new node, and moving the pointer into _RootNode makes that
        // hold the document's own.
        std::shared_ptr<xmlNode> root = xmlNode::handOut(xmlNode::make());
        root->Name = "root";
        root->_Doc = this;
        _RootNode = std::move(root);
    }
    return _RootNode;
}

int32_t xmlDocument::NodeCount() {
    // Going through Root means a document that has no root yet gets one here, so the count is
    // never below 1.
    return XmlCountNodes(*Root());
}

int32_t xmlDocument::SetEncryptionKey(std::string_view /*key*/) {
    return 0;
}

int32_t xmlDocument::Clear() {
    if (_RootNode) _RootNode->Free();
    return 0;
}

// ---- Loading ------------------------------------------------------------------------------

void XmlCheckNesting(const xmlNode& parent) {
    // A document's root has Level 0 and stands at level 1.
    if (parent.Level + 2 > kXmlMaxDepth)
        throw xmlParseError("XML Parse Error: Elements are nested too deeply.");
}

int32_t xmlDocument::Load(std::string_view path) {
    const std::shared_ptr<rt::Bank> bank = rt::loadBank(path);
    if (!bank) cannotRead(path);
    loadBytes(bank->view());
    return 0;
}

int32_t xmlDocument::Load(rt::Stream& source) {
    // Read once, whole: a stream cannot be opened a second time without losing what was read.
    const std::shared_ptr<rt::Bank> bank = rt::loadBank(source);
    // A stream has no path, so the message names an empty source.
    if (!bank) cannotRead("");
    loadBytes(bank->view());
    return 0;
}

int32_t xmlDocument::Load(const rt::Bank& source) {
    loadBytes(source.view());
    return 0;
}

int32_t xmlDocument::Load(const std::shared_ptr<rt::Stream>& source) {
    if (!source) cannotRead("");
    return Load(*source);
}

int32_t xmlDocument::Load(const std::shared_ptr<rt::Bank>& source) {
    if (!source) cannotRead("");
    return Load(*source);
}

void xmlDocument::loadBytes(std::string_view bytes) {
    // The signature test reads one byte, a second only after 0xD8, a third only after 0xF1;
    // running out of data there is a read past the end.
    const auto byte = [&](size_t at) {
        // An empty source throws at byte(0), and a one-byte source of 0xD8 throws at byte(1). A
        // first byte other than 0xD8 stops the && chain, so no further byte is read.
        if (at >= bytes.size()) throw rt::StreamReadError();
        return static_cast<unsigned char>(bytes[at]);
    };
    const bool binary =
        byte(0) == kSignature[0] && byte(1) == kSignature[1] && byte(2) == kSignature[2];
    // The form is decided before Clear, so a source too short for the signature test throws with
    // the old tree still intact.
    Clear();
    // The text reader appends element text to the root's value: start it afresh, so loading
    // into a used document does not keep the old root's text.
    Root()->Value.clear();
    if (binary)
        XmlParseBinary(*this, bytes.substr(3));
    else
        XmlParseText(*this, bytes);
}

// ---- Saving -------------------------------------------------------------------------------

std::string xmlDocument::saveBytes(int32_t format) const {
    std::string bytes;
    // A format that is neither constant leaves bytes empty, so Save writes zero bytes and an
    // rt::Bank target ends up empty.
    if (format == XML_FORMAT_TEXT) {
        bytes = kTextHeader;
        // A document with no root yet writes only the header line.
        if (_RootNode) XmlAppendNodeText(bytes, *_RootNode);
    } else if (format == XML_FORMAT_BINARY) {
        bytes.assign(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
        if (_RootNode) XmlAppendNodeBinary(bytes, *_RootNode);
    }
    return bytes;
}

int32_t xmlDocument::Save(std::string_view path, int32_t format) {
    const std::shared_ptr<rt::Stream> stream = rt::writeStream(path);
    if (!stream) cannotWrite(path);
    Save(*stream, format);
    // Flushing here pushes out buffered bytes, so a write failure surfaces before Save returns.
    stream->flush();
    return 0;
}

int32_t xmlDocument::Save(rt::Stream& target, int32_t format) {
    // The output is fully built before the first write, so a stream receives one contiguous block.
    const std::string bytes = saveBytes(format);
    target.writeBytes(bytes.data(), bytes.size());
    return 0;
}

int32_t xmlDocument::Save(rt::Bank& target, int32_t format) {
    const std::string bytes = saveBytes(format);
    // The bank's old contents are replaced, not appended to.
    target.bytes().assign(bytes.begin(), bytes.end());
    return 0;
}

int32_t xmlDocument::Save(const std::shared_ptr<rt::Stream>& target, int32_t format) {
    // A null pointer throws xmlFileError naming an empty target, the same as an unopenable path.
    if (!target) cannotWrite("");
    return Save(*target, format);
}

int32_t xmlDocument::Save(const std::shared_ptr<rt::Bank>& target, int32_t format) {
    if (!target) cannotWrite("");
    return Save(*target, format);
}
