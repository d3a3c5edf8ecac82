/*
 * Reads a load source into a parsed XML document, keeping the tree, a pointer to its root and the
 * byte size of the source text.
 */
#include "loading/document_reading.h"

#include "runtime/bank.h"

namespace loading_detail {

bool openDocument(const LoadSource& source, OpenedDocument& opened) {
    std::shared_ptr<rt::Bank> bank = source.toBank();
    if (!bank) return false;
    opened.document = std::make_shared<xmlDocument>();
    opened.document->Load(*bank);
    // The root is a borrowed pointer into the tree that opened.document keeps alive, so use it
    // only while opened lives.
    opened.root = opened.document->Root().get();
    opened.size = bank->size();
    return true;
}

}  // namespace loading_detail
