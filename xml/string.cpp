/*
 * Gets and frees a string's own text: from the load's arena during a load, else from the heap,
 * with heapTexts counting the heap text held by strings of arena objects.
 */
#include "xml/string.h"

#include "xml/arena.h"

char* xmlString::allocate(size_t capacity, uint32_t& mark) {
    if (!inArena()) return new char[capacity];
    xmlArena* arena = xmlArena::of(this);
    if (arena->loading()) {
        // Text a load makes goes with the load's arena.
        mark = kArenaText;
        return arena->allocateText(capacity);
    }
    char* text = new char[capacity];
    arena->heapTexts.fetch_add(1, std::memory_order_relaxed);
    return text;
}

void xmlString::releaseText() {
    if (!inArena()) {
        delete[] data_;
        return;
    }
    xmlArena* arena = xmlArena::of(this);
    // Text marked kArenaText came from allocateText and is not deleted here; only heap text is
    // deleted and taken off the count.
    if (!(capacity_ & kArenaText)) {
        delete[] data_;
        arena->heapTexts.fetch_sub(1, std::memory_order_relaxed);
    }
}
