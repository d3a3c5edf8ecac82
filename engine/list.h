#pragma once
// The engine's object lists: ordered lists of shared objects with links that stay valid while
// other elements are inserted or removed.
//
// A list owns its elements (shared). A loop whose body can remove elements from the list it
// walks iterates a snapshot (ListSnapshot) instead of the list itself.

#include <list>
#include <memory>
#include <type_traits>
#include <vector>

template <class T>
using TList = std::list<std::shared_ptr<T>>;

// A position in a TList; valid until its own element is removed.
template <class T>
using TLink = typename TList<T>::iterator;

// Removes the first element that is `item`; true when one was found.
template <class T>
bool ListRemove(TList<T>& list, const std::type_identity_t<T>* item) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == item) {
            list.erase(it);
            return true;
        }
    return false;
}

template <class T>
bool ListContains(const TList<T>& list, const std::type_identity_t<T>* item) {
    for (const auto& e : list)
        if (e.get() == item) return true;
    return false;
}

// A copy of the list's elements, to walk while the list itself may change.
template <class T>
std::vector<std::shared_ptr<T>> ListSnapshot(const TList<T>& list) {
    return std::vector<std::shared_ptr<T>>(list.begin(), list.end());
}
