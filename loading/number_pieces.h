#pragma once
// How the character readers read numbers out of element and attribute texts.
//
// A value that holds several numbers is split at every single space: two spaces in a row give an
// empty piece, and a piece that is empty (or missing, when the value holds fewer numbers than are
// read) reads as 0. Floats are read as C's atof reads them, integers by the runtime's rule (an
// optional sign and decimal digits, or "$" hex / "%" binary). Nothing here allocates.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace loading_detail {

// The pieces of a value, taken from the front.
class NumberPieces {
public:
    explicit NumberPieces(std::string_view text) : text_(text) {}

    // The next piece; "" once the value is used up.
    std::string_view next() {
        if (done_) return {};
        const size_t space = text_.find(' ', pos_);
        std::string_view piece;
        if (space == std::string_view::npos) {
            piece = text_.substr(pos_);
            done_ = true;
        } else {
            piece = text_.substr(pos_, space - pos_);
            pos_ = space + 1;
        }
        return piece;
    }
    float nextFloat() { return rt::textToFloat(next()); }
    int32_t nextInt() { return rt::textToInt(next()); }

private:
    std::string_view text_;
    size_t pos_ = 0;
    bool done_ = false;
};

// Reads count floats from the front of text into out.
inline void readFloats(std::string_view text, float* out, size_t count) {
    NumberPieces pieces(text);
    for (size_t i = 0; i < count; ++i) out[i] = pieces.nextFloat();
}

// Reads count integers from the front of text into out.
inline void readInts(std::string_view text, int32_t* out, size_t count) {
    NumberPieces pieces(text);
    for (size_t i = 0; i < count; ++i) out[i] = pieces.nextInt();
}

}  // namespace loading_detail
