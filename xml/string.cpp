#include "xml/string.h"

#include "xml/arena.h"

char* xmlString::allocate(size_t capacity, uint32_t& mark) {
    if (!inArena()) return new char[capacity];
    xmlArena* arena = xmlArena::of(this);
    if (arena->loading()) {
        // Text a load makes goes with the load's arena.
        mark = kArenaText;
        arena->liveBytes += capacity;
        return arena->allocateText(capacity);
    }
    char* text = new char[capacity];
    ++arena->heapTexts;
    return text;
}

void xmlString::releaseText() {
    if (!inArena()) {
        delete[] data_;
        return;
    }
    xmlArena* arena = xmlArena::of(this);
    if (capacity_ & kArenaText) {
        arena->liveBytes -= capacity();
    } else {
        delete[] data_;
        --arena->heapTexts;
    }
}
