#pragma once
// xmlString: the text of a name or a value of a node or an attribute.
//
// A string the readers make is a view of the text they read: the loaded data, decoded in place,
// which the load's arena keeps (xml/arena.h). Every other string holds text of its own:
// assigning, appending to or copying a string always makes text of its own, so a view never
// leaves the object it was made for. Text of its own comes from the load's arena while a load
// makes it, and from the heap otherwise. A string of an object made in an arena tells the arena
// whether it owns heap text. The text a string shows stays where it is until the string is
// assigned, appended to or let go of. Either way it reads like a std::string: it compares with, and
// converts to, std::string and std::string_view.

#include <compare>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xml/arena.h"

class xmlString {
public:
    xmlString() noexcept {}
    explicit xmlString(std::string_view text) { assign(text); }
    xmlString(const char* text) { assign(std::string_view(text)); }
    xmlString(const xmlString& other) { assign(other.view()); }
    xmlString(xmlString&& other) { take(other); }
    ~xmlString() { release(); }

    xmlString& operator=(const xmlString& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    xmlString& operator=(xmlString&& other) {
        if (this != &other) take(other);
        return *this;
    }
    xmlString& operator=(std::string_view text) { return assign(text); }
    xmlString& operator=(const std::string& text) { return assign(text); }
    xmlString& operator=(const char* text) { return assign(std::string_view(text)); }

    xmlString& assign(std::string_view text) {
        if (text.empty()) {
            clear();
            return *this;
        }
        if (text.size() <= capacity()) {
            // Text of its own that is large enough: in place (the text may be a part of it).
            std::memmove(own(), text.data(), text.size());
            size_ = checkedSize(text.size());
            return *this;
        }
        replace(text, {});
        return *this;
    }
    xmlString& assign(const char* text, size_t size) {
        return assign(std::string_view(text, size));
    }

    xmlString& append(std::string_view text) {
        if (text.empty()) return *this;
        if (size_ + text.size() <= capacity()) {
            std::memcpy(own() + size_, text.data(), text.size());
            size_ = checkedSize(size_ + text.size());
            return *this;
        }
        replace(view(), text);
        return *this;
    }
    xmlString& append(const char* text, size_t size) {
        return append(std::string_view(text, size));
    }
    xmlString& operator+=(std::string_view text) { return append(text); }
    xmlString& operator+=(const std::string& text) { return append(text); }
    xmlString& operator+=(const char* text) { return append(std::string_view(text)); }
    xmlString& operator+=(const xmlString& text) { return append(text.view()); }
    xmlString& operator+=(char c) { return append(std::string_view(&c, 1)); }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    void clear() {
        if (isView())
            release();
        else
            size_ = 0;
    }

    const char* data() const { return data_; }
    size_t size() const { return size_; }
    size_t length() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }
    char operator[](size_t at) const { return data_[at]; }
    std::string_view view() const { return {data_, size_}; }
    std::string str() const { return std::string(data_, size_); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }

    // For the readers: the string becomes a view of text that lives at least as long as the
    // object holding the string.
    void refer(std::string_view text) {
        if (size_ != 0 || capacity() != 0) release();
        data_ = text.data();
        size_ = checkedSize(text.size());
    }
    // True while the string is a view rather than text of its own.
    bool isView() const { return capacity() == 0; }
    // For the arena: the string belongs to an object made in an arena.
    void madeInArena() { capacity_ = kInArena; }
    bool inArena() const { return (capacity_ & kInArena) != 0; }
    // Lets go of the text: a view forgets it, text of its own goes back.
    void release() {
        if (capacity() != 0) releaseText();
        data_ = "";
        size_ = 0;
        capacity_ &= kInArena;
    }

    friend bool operator==(const xmlString& a, const xmlString& b) { return a.view() == b.view(); }
    friend bool operator==(const xmlString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const xmlString& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const xmlString& a, const char* b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const xmlString& a, const xmlString& b) {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const xmlString& a, std::string_view b) {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const xmlString& a, const std::string& b) {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const xmlString& a, const char* b) {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const xmlString& a, std::string_view b) { return join(a, b); }
    friend std::string operator+(const xmlString& a, const std::string& b) { return join(a, b); }
    friend std::string operator+(const xmlString& a, const char* b) { return join(a, b); }
    friend std::string operator+(const xmlString& a, char b) { return join(a, {&b, 1}); }
    friend std::string operator+(std::string_view a, const xmlString& b) { return join(a, b); }
    friend std::string operator+(const std::string& a, const xmlString& b) { return join(a, b); }
    friend std::string operator+(const char* a, const xmlString& b) { return join(a, b); }
    friend std::string operator+(char a, const xmlString& b) { return join({&a, 1}, b); }
    friend std::string operator+(const xmlString& a, const xmlString& b) { return join(a, b); }

    friend std::ostream& operator<<(std::ostream& out, const xmlString& text) {
        return out << text.view();
    }

private:
    static std::string join(std::string_view a, std::string_view b) {
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        return joined;
    }

    static constexpr uint32_t kInArena = 0x80000000u;    // of an object made in an arena
    static constexpr uint32_t kArenaText = 0x40000000u;  // text of its own from the arena
    static constexpr uint32_t kCapacityBits = kArenaText - 1;
    static constexpr uint32_t kMaxCapacity = kCapacityBits;

    static uint32_t checkedSize(size_t size) {
        if (size > UINT32_MAX) throw std::length_error("xmlString: text too long");
        return static_cast<uint32_t>(size);
    }
    uint32_t capacity() const { return capacity_ & kCapacityBits; }
    // capacity bytes of text of its own (marked kArenaText in `mark` when the arena gives it).
    char* allocate(size_t capacity, uint32_t& mark);
    // Text of its own goes back: the heap's to the heap, the arena's is no longer counted.
    void releaseText();

    // Text of its own: the characters this string may write.
    char* own() { return const_cast<char*>(data_); }

    // Makes text of its own holding first then second (either may lie in the current text).
    void replace(std::string_view first, std::string_view second) {
        const size_t size = first.size() + second.size();
        if (size > kMaxCapacity) throw std::length_error("xmlString: text too long");
        size_t room = capacity() * size_t{2};
        if (room < size) room = size;
        if (room < 15) room = 15;
        if (room > kMaxCapacity) room = kMaxCapacity;
        uint32_t mark = 0;
        char* text = allocate(room, mark);
        if (!first.empty()) std::memcpy(text, first.data(), first.size());
        if (!second.empty()) std::memcpy(text + first.size(), second.data(), second.size());
        release();
        data_ = text;
        size_ = static_cast<uint32_t>(size);
        capacity_ = static_cast<uint32_t>(room) | mark | (capacity_ & kInArena);
    }

    void take(xmlString& other) {
        if (other.isView() || other.inArena() || inArena()) {
            assign(other.view());  // only heap text changes hands
            return;
        }
        release();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = "";
        other.size_ = 0;
        other.capacity_ = 0;
    }

    const char* data_ = "";
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;  // of text of its own, 0 for a view; and the kInArena mark
};
