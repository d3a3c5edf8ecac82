#pragma once
// xmlList: the ordered list of a node's children or attributes.
//
// The list is intrusive: each element keeps its own links (an owning pointer to the next
// element and a plain pointer to the previous one), so an element unlinks itself without a
// search and the list needs no allocation of its own (nor a count: Count walks it). The list owns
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
    std::shared_ptr<T> Last() const { return last_ ? ownerOf(last_) : nullptr; }

private:
    friend class xmlNode;
    friend class xmlAttribute;

    // The pointer that owns an element of this list.
    const std::shared_ptr<T>& ownerOf(const T* element) const {
        return element->prev_ ? element->prev_->next_ : first_;
    }
    std::shared_ptr<T>& ownerOf(const T* element) {
        return element->prev_ ? element->prev_->next_ : first_;
    }

    // Links element in directly after `after`, or first when after is null.
    void insertAfter(T* after, std::shared_ptr<T> element) {
        T* raw = element.get();
        std::shared_ptr<T>& slot = after ? after->next_ : first_;
        raw->prev_ = after;
        raw->next_ = std::move(slot);
        if (raw->next_)
            raw->next_->prev_ = raw;
        else
            last_ = raw;
        slot = std::move(element);
    }
    void pushBack(std::shared_ptr<T> element) { insertAfter(last_, std::move(element)); }

    // Takes element out of the list and hands back the owning pointer.
    std::shared_ptr<T> unlink(T* element) {
        std::shared_ptr<T>& slot = ownerOf(element);
        std::shared_ptr<T> owned = std::move(slot);
        slot = std::move(element->next_);
        if (slot)
            slot->prev_ = element->prev_;
        else
            last_ = element->prev_;
        element->prev_ = nullptr;
        return owned;
    }

    // Takes every element out, in order, each with its links cleared. Iterative, so a long
    // list never recurses through the chain of owning pointers.
    template <typename Each>
    void drain(Each&& each) {
        std::shared_ptr<T> element = std::move(first_);
        last_ = nullptr;
        while (element) {
            std::shared_ptr<T> next = std::move(element->next_);
            element->prev_ = nullptr;
            each(element);
            element = std::move(next);
        }
    }

    std::shared_ptr<T> first_;
    T* last_ = nullptr;
};
