// The XML readers, text and binary form. Whatever loads must survive a save and a reload in its
// own form unchanged: saved, read back and saved again it gives the same bytes. A text document
// also survives the binary form. (Binary names may hold characters, such as spaces or nothing
// at all, that no text tag can, so binary documents are not held to the text form.)

#include <cstdint>
#include <string>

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
    const bool binary = size >= 3 && data[0] == 0xD8 && data[1] == 0xF1 && data[2] == 0xBC;
    if (!binary) roundTrip(document, XML_FORMAT_TEXT);
    roundTrip(document, XML_FORMAT_BINARY);
    return 0;
}
