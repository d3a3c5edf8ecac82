#include "xml/string.h"

#include "xml/arena.h"

char* xmlString::allocate(size_t capacity) {
    return inArena() ? xmlArena::of(this)->allocateText(capacity) : new char[capacity];
}
