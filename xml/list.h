#pragma once
// xmlList: the ordered list of a node's children or attributes.
//
// The list is intrusive: each element keeps its own links (plain pointers to the next and the
// previous element), so an element unlinks itself without a search and the list needs no
// allocation of its own (nor a count: Count walks it, nor a pointer to its end: the first
// element's previous link points back to the last). The list holds its elements: each counts
// its place in it as one hold (xml/node.h). Iterating yields shared pointers to them:
//
//     for (const auto& child : node->ChildList) use(child->Name);
//
// An iterator is a plain pointer to its element (xml/node.h): the loop body may change the
// element, free its children, assign its text and edit the rest of the tree, but the element
// the iterator is on must stay in this list until the iterator moves on.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

class xmlNode;
class xmlAttribute;

// A handed-out pointer holds its object: the hold is taken when it is made and given back when
// its last copy goes (which may let the object go).
void xmlRetainHandle(xmlNode* node);
void xmlReleaseHandle(xmlNode* node);
void xmlRetainHandle(xmlAttribute* attribute);
void xmlReleaseHandle(xmlAttribute* attribute);

// The control blocks of handed-out pointers come from a small stock kept per thread: a walk
// over a tree hands out one pointer per node and drops it again at once.
template <typename T>
class xmlHandleAllocator {
public:
    using value_type = T;
    xmlHandleAllocator() = default;
    template <typename U>
    xmlHandleAllocator(const xmlHandleAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n == 1)
            if (void* block = stock().take()) return static_cast<T*>(block);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) {
        if (n == 1 && stock().keep(block)) return;
        ::operator delete(block);
    }
    template <typename U>
    bool operator==(const xmlHandleAllocator<U>&) const {
        return true;
    }

private:
    struct Stock {
        static constexpr size_t kMost = 64;
        void* blocks[kMost];
        size_t count = 0;
        // Pointers dropped after the thread's stock is gone (by objects destroyed after it at
        // exit) give their blocks straight back.
        bool open = true;
        ~Stock() {
            open = false;
            while (count) ::operator delete(blocks[--count]);
        }
        void* take() { return count ? blocks[--count] : nullptr; }
        bool keep(void* block) {
            if (count == kMost || !open) return false;
            blocks[count++] = block;
            return true;
        }
    };
    static Stock& stock() {
        thread_local Stock stock;
        return stock;
    }
};

// A shared pointer to a node or an attribute of a tree, Null for null.
template <typename T>
std::shared_ptr<T> xmlHandOut(T* object) {
    if (!object) return nullptr;
    xmlRetainHandle(object);
    // Should making the pointer fail, the deleter gives the hold back at once.
    return std::shared_ptr<T>(
        object, [](T* held) { xmlReleaseHandle(held); }, xmlHandleAllocator<T>());
}

template <typename T>
class xmlList {
public:
    class iterator {
    public:
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(T* at) : at_(at) {}
        std::shared_ptr<T> operator*() const { return xmlHandOut(at_); }
        iterator& operator++() {
            at_ = at_->next_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(std::default_sentinel_t) const { return !at_; }
        bool operator==(const iterator& other) const { return at_ == other.at_; }
        // The element itself, for walks that keep none of them.
        T* get() const { return at_; }

    private:
        T* at_ = nullptr;
    };

    xmlList() = default;
    xmlList(const xmlList&) = delete;
    xmlList& operator=(const xmlList&) = delete;

    iterator begin() const { return iterator(first_); }
    std::default_sentinel_t end() const { return {}; }

    // Counted by walking the list.
    int32_t Count() const {
        int32_t count = 0;
        for (const T* element = first_; element; element = element->next_) ++count;
        return count;
    }
    bool IsEmpty() const { return !first_; }
    // The first or last element, or Null.
    std::shared_ptr<T> First() const { return xmlHandOut(first_); }
    std::shared_ptr<T> Last() const { return xmlHandOut(lastElement()); }

private:
    friend class xmlNode;
    friend class xmlAttribute;
    friend class xmlRelease;

    T* lastElement() const { return first_ ? first_->prev_ : nullptr; }
    // The element before element in this list, or null for the first.
    T* before(const T* element) const { return element == first_ ? nullptr : element->prev_; }

    // Links element (in no list) in directly after `after`, or first when after is null.
    void insertAfter(T* after, T* element) {
        if (!first_) {
            element->prev_ = element;
            element->next_ = nullptr;
            first_ = element;
        } else if (!after) {
            element->prev_ = first_->prev_;
            element->next_ = first_;
            first_->prev_ = element;
            first_ = element;
        } else {
            element->prev_ = after;
            element->next_ = after->next_;
            if (element->next_)
                element->next_->prev_ = element;
            else
                first_->prev_ = element;  // the new last
            after->next_ = element;
        }
    }
    void pushBack(T* element) { insertAfter(lastElement(), element); }

    // Takes element out of the list, its links cleared.
    void unlink(T* element) {
        if (element == first_) {
            first_ = element->next_;
            if (first_) first_->prev_ = element->prev_;
        } else {
            T* previous = element->prev_;
            previous->next_ = element->next_;
            if (previous->next_)
                previous->next_->prev_ = previous;
            else
                first_->prev_ = previous;  // the new last
        }
        element->prev_ = nullptr;
        element->next_ = nullptr;
    }

    // Takes every element out, in order, each with its links cleared before each(element).
    template <typename Each>
    void drain(Each&& each) {
        T* element = first_;
        first_ = nullptr;
        while (element) {
            T* next = element->next_;
            element->prev_ = nullptr;
            element->next_ = nullptr;
            each(element);
            element = next;
        }
    }

    T* first_ = nullptr;
};
