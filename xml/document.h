#pragma once
// xmlDocument: a document tree with one root element, read from and written to the text form
// or the binary form.
//
// Sources and targets are a path (with the stream prefixes the runtime accepts), an rt::Stream
// (read from its position to its end, once) or an rt::Bank. Load tells the two forms apart by
// the binary signature D8 F1 BC. A document keeps no state outside itself, so documents may be
// loaded on several threads at once; one document and its nodes belong to one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xml/error.h"
#include "xml/node.h"

namespace rt {
class Bank;
class Stream;
}  // namespace rt

// Formats of Save.
inline constexpr int32_t XML_FORMAT_TEXT = 1;
inline constexpr int32_t XML_FORMAT_BINARY = 2;

class xmlDocument {
public:
    xmlDocument() = default;
    // Clears the document (every node of its tree, held elsewhere or not, is left detached
    // and empty), so keep the document for as long as its nodes are read
    // (`xmlDocument::Create(bank)->Root()` hands back an emptied root).
    ~xmlDocument();
    xmlDocument(const xmlDocument&) = delete;
    xmlDocument& operator=(const xmlDocument&) = delete;

    // A new document without a root; a source other than "" is loaded at once.
    static std::shared_ptr<xmlDocument> Create(std::string_view source = "");
    static std::shared_ptr<xmlDocument> Create(rt::Stream& source);
    static std::shared_ptr<xmlDocument> Create(const rt::Bank& source);
    static std::shared_ptr<xmlDocument> Create(const std::shared_ptr<rt::Stream>& source);
    static std::shared_ptr<xmlDocument> Create(const std::shared_ptr<rt::Bank>& source);

    // The root element, made on first use (named "root"); the same object for the document's
    // whole life.
    std::shared_ptr<xmlNode> Root();

    // Clears the document and reads the source into it. A source that cannot be read throws
    // xmlFileError and leaves the document as it was; malformed data throws xmlParseError
    // (keeping what was built so far); data that ends too early throws rt::StreamReadError.
    int32_t Load(std::string_view path);
    int32_t Load(rt::Stream& source);
    int32_t Load(const rt::Bank& source);
    int32_t Load(const std::shared_ptr<rt::Stream>& source);
    int32_t Load(const std::shared_ptr<rt::Bank>& source);

    // Writes the document (created or truncated target) in XML_FORMAT_TEXT or
    // XML_FORMAT_BINARY; another format writes nothing. A target that cannot be opened throws
    // xmlFileError.
    int32_t Save(std::string_view path, int32_t format);
    int32_t Save(rt::Stream& target, int32_t format);
    int32_t Save(rt::Bank& target, int32_t format);
    int32_t Save(const std::shared_ptr<rt::Stream>& target, int32_t format);
    int32_t Save(const std::shared_ptr<rt::Bank>& target, int32_t format);

    // The number of nodes, the root included (making the root when there is none).
    int32_t NodeCount();
    // Accepted and ignored: documents are never enciphered.
    int32_t SetEncryptionKey(std::string_view key);
    // Frees the root's subtree and attributes; the root object stays, with its name and value.
    int32_t Clear();

    // The root, Null until Root, Load or NodeCount makes it.
    std::shared_ptr<xmlNode> _RootNode;

private:
    void loadBytes(std::string_view bytes);
    std::string saveBytes(int32_t format) const;
};

// The library's start-up hook; the library needs none, so it does nothing.
inline void XmlInit() {}
