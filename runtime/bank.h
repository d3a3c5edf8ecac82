#pragma once
// A byte bank: a resizable block of bytes with little-endian peeks and pokes.
//
// Character files are read whole into a bank before they are parsed. Peeks and pokes outside
// the bank throw std::out_of_range rather than touching memory they do not own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class Stream;

class Bank {
public:
    explicit Bank(size_t size = 0) : bytes_(size, 0) {}

    size_t size() const { return bytes_.size(); }
    // Grows with zero bytes or shrinks, keeping the leading bytes.
    void resize(size_t size) { bytes_.resize(size, 0); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

    uint8_t peekByte(size_t offset) const;
    int16_t peekShort(size_t offset) const;
    int32_t peekInt(size_t offset) const;
    float peekFloat(size_t offset) const;
    void pokeByte(size_t offset, uint8_t value);
    void pokeShort(size_t offset, int16_t value);
    void pokeInt(size_t offset, int32_t value);
    void pokeFloat(size_t offset, float value);

private:
    void check(size_t offset, size_t count) const;
    std::vector<uint8_t> bytes_;
};

// Reads a whole file (path, with an optional stream prefix such as "littleendian::") into a new
// bank. Null when it cannot be opened or read; never throws.
std::shared_ptr<Bank> loadBank(std::string_view url);
// Reads a stream from its current position to its end into a new bank. Null on a read failure.
std::shared_ptr<Bank> loadBank(Stream& stream);

}  // namespace rt
