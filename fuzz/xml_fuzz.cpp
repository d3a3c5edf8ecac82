// The XML readers, text and binary form. Whatever loads must survive a save and a reload in its
// own form unchanged: saved, read back and saved again it gives the same bytes; and every
// document survives the binary form. The text form is held to it only where every name could
// stand in a tag: the readers take names (empty ones, or ones holding quotes or spaces) that
// the text form writes as they are and cannot read back.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "runtime/bank.h"
#include "runtime/stream.h"
#include "xml/document.h"

namespace {

std::string save(xmlDocument& document, int32_t format) {
    rt::Bank bank;
    document.Save(bank, format);
    return std::string(bank.view());
}

void roundTrip(xmlDocument& document, int32_t format) {
    const std::string first = save(document, format);
    rt::Bank bank(first.size());
    std::copy(first.begin(), first.end(), bank.data());
    xmlDocument again;
    again.Load(bank);
    FUZZ_CHECK(save(again, format) == first);
    FUZZ_CHECK(again.NodeCount() == document.NodeCount());
}

bool fitsATag(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x80 ||
            std::string_view("<>=\"'&/?!").find(c) != std::string_view::npos)
            return false;
    return true;
}

bool namesFitTags(const xmlNode& node, int depth) {
    if (depth > 2000 || !fitsATag(node.Name)) return false;
    for (auto attribute = node.FirstAttribute(); attribute; attribute = attribute->NextAttr())
        if (!fitsATag(attribute->Name)) return false;
    for (auto child = node.FirstChild(); child; child = child->NextSibling())
        if (!namesFitTags(*child, depth + 1)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Bank bank(size);
    if (size) std::copy(data, data + size, bank.data());
    xmlDocument document;
    try {
        document.Load(bank);
    } catch (const xmlError&) {
        return 0;
    } catch (const rt::StreamReadError&) {
        return 0;
    }
    if (namesFitTags(*document.Root(), 0)) roundTrip(document, XML_FORMAT_TEXT);
    roundTrip(document, XML_FORMAT_BINARY);
    return 0;
}
