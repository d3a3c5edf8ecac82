#include "runtime/bank.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "runtime/stream.h"

namespace rt {

void Bank::check(size_t offset, size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        throw std::out_of_range("bank offset out of range");
}

uint8_t Bank::peekByte(size_t offset) const {
    check(offset, 1);
    return bytes_[offset];
}

int16_t Bank::peekShort(size_t offset) const {
    check(offset, 2);
    return static_cast<int16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

int32_t Bank::peekInt(size_t offset) const {
    check(offset, 4);
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | bytes_[offset + k];
    return static_cast<int32_t>(value);
}

float Bank::peekFloat(size_t offset) const {
    const uint32_t bits = static_cast<uint32_t>(peekInt(offset));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void Bank::pokeByte(size_t offset, uint8_t value) {
    check(offset, 1);
    bytes_[offset] = value;
}

void Bank::pokeShort(size_t offset, int16_t value) {
    check(offset, 2);
    const auto bits = static_cast<uint16_t>(value);
    bytes_[offset] = static_cast<uint8_t>(bits);
    bytes_[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

void Bank::pokeInt(size_t offset, int32_t value) {
    check(offset, 4);
    const auto bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) bytes_[offset + k] = static_cast<uint8_t>(bits >> (8 * k));
}

void Bank::pokeFloat(size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    pokeInt(offset, static_cast<int32_t>(bits));
}

namespace {

// Appends everything from the stream's position to its end, reading straight into the vector.
void readToEnd(Stream& stream, std::vector<uint8_t>& bytes) {
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        const size_t used = bytes.size();
        // Fill reserved room first, so a file of known size is read in one call.
        const size_t chunk = bytes.capacity() > used ? bytes.capacity() - used : kChunk;
        bytes.resize(used + chunk);
        const size_t got = stream.read(bytes.data() + used, chunk);
        bytes.resize(used + got);
        if (got == 0) break;
    }
}

}  // namespace

std::shared_ptr<Bank> loadBank(Stream& stream) {
    try {
        auto bank = std::make_shared<Bank>();
        readToEnd(stream, bank->bytes());
        return bank;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<Bank> loadBank(std::string_view url) {
    try {
        auto stream = openStream(url, true, false);
        if (!stream) return nullptr;
        auto bank = std::make_shared<Bank>();
        // Room for the size the stream announces, so a file is read in one call; but an HTTP
        // reply's announced length is only a claim, so past kTrustedReserveBytes the bank grows
        // as the bytes arrive.
        constexpr int64_t kTrustedReserveBytes = 8 * 1024 * 1024;
        if (const int64_t size = stream->size(); size > 0)
            bank->bytes().reserve(static_cast<size_t>(std::min(size, kTrustedReserveBytes)) + 1);
        readToEnd(*stream, bank->bytes());
        return bank;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace rt
