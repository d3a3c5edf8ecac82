#pragma once
// xmlList: the ordered list of a node's children or attributes.
//
// The list is intrusive: each element keeps its own links (an owning pointer to the next
// element and a plain pointer to the previous one), so an element unlinks itself without a
// search and the list needs no allocation of its own (nor a count: Count walks it, nor a
// pointer to its end: the first element's previous link points back to the last). The list owns
// its elements through the first element and the chain of next pointers. Iterating yields the
// owning shared pointers:
//
//     for (const auto& child : node->ChildList) use(child->Name);
//
// The list must not be changed while it is being iterated.

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

template <typename T>
class xmlList {
public:
    class iterator {
    public:
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(const std::shared_ptr<T>* slot) : slot_(slot) {}
        const std::shared_ptr<T>& operator*() const { return *slot_; }
        const std::shared_ptr<T>* operator->() const { return slot_; }
        iterator& operator++() {
            slot_ = &(*slot_)->next_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(std::default_sentinel_t) const { return !*slot_; }
        bool operator==(const iterator& other) const { return slot_ == other.slot_; }

    private:
        const std::shared_ptr<T>* slot_ = nullptr;
    };

    xmlList() = default;
    xmlList(const xmlList&) = delete;
    xmlList& operator=(const xmlList&) = delete;

    iterator begin() const { return iterator(&first_); }
    std::default_sentinel_t end() const { return {}; }

    // Counted by walking the list.
    int32_t Count() const {
        int32_t count = 0;
        for (const T* element = first_.get(); element; element = element->next_.get()) ++count;
        return count;
    }
    bool IsEmpty() const { return !first_; }
    const std::shared_ptr<T>& First() const { return first_; }
    // The last element, or Null.
    std::shared_ptr<T> Last() const { return first_ ? ownerOf(first_->prev_) : nullptr; }

private:
    friend class xmlNode;
    friend class xmlAttribute;

    T* lastElement() const { return first_ ? first_->prev_ : nullptr; }
    // The element before element in this list, or null for the first.
    T* before(const T* element) const { return element == first_.get() ? nullptr : element->prev_; }

    // The pointer that owns an element of this list.
    const std::shared_ptr<T>& ownerOf(const T* element) const {
        return element == first_.get() ? first_ : element->prev_->next_;
    }

    // Links element in directly after `after`, or first when after is null.
    void insertAfter(T* after, std::shared_ptr<T> element) {
        T* raw = element.get();
        if (!first_) {
            raw->prev_ = raw;
            raw->next_ = nullptr;
            first_ = std::move(element);
        } else if (!after) {
            raw->prev_ = first_->prev_;
            first_->prev_ = raw;
            raw->next_ = std::move(first_);
            first_ = std::move(element);
        } else {
            raw->prev_ = after;
            raw->next_ = std::move(after->next_);
            if (raw->next_)
                raw->next_->prev_ = raw;
            else
                first_->prev_ = raw;  // the new last
            after->next_ = std::move(element);
        }
    }
    // Appends an element that is in no list (so its next link is null).
    void pushBack(std::shared_ptr<T> element) {
        T* raw = element.get();
        if (!first_) {
            raw->prev_ = raw;
            first_ = std::move(element);
        } else {
            T* last = first_->prev_;
            raw->prev_ = last;
            first_->prev_ = raw;
            last->next_ = std::move(element);
        }
    }

    // Takes element out of the list and hands back the owning pointer.
    std::shared_ptr<T> unlink(T* element) {
        std::shared_ptr<T> owned;
        if (element == first_.get()) {
            owned = std::move(first_);
            first_ = std::move(element->next_);
            if (first_) first_->prev_ = element->prev_;
        } else {
            T* previous = element->prev_;
            owned = std::move(previous->next_);
            previous->next_ = std::move(element->next_);
            if (previous->next_)
                previous->next_->prev_ = previous;
            else
                first_->prev_ = previous;  // the new last
        }
        element->prev_ = nullptr;
        return owned;
    }

    // Takes every element out, in order, each with its links cleared. Iterative, so a long
    // list never recurses through the chain of owning pointers.
    template <typename Each>
    void drain(Each&& each) {
        std::shared_ptr<T> element = std::move(first_);
        while (element) {
            std::shared_ptr<T> next = std::move(element->next_);
            element->prev_ = nullptr;
            each(element);
            element = std::move(next);
        }
    }

    std::shared_ptr<T> first_;
};
