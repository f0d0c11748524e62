// Said first, before the C++17 code below can fail in a less clear way.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/set.hpp> needs C++17 or later (e.g. -std=c++17)"
#endif
// pr::set: an ordered set with the interface of std::set, balanced by path
// reduction exactly as the C module balances, plus O(log n) positional access
// through the subtree weights (nth, rank, index_of, iterator += n).
//
//     pr::set<int> s{5, 1, 3};
//     *s.nth(0);          // 1
//     s.index_of(4);      // 2: elements smaller than 4
//
// Header-only, C++17. Its iterators are constant, as std::set's are.
#ifndef PRTREE_PR_SET_HPP
#define PRTREE_PR_SET_HPP

#include <functional>
#include <memory>
#include <utility>

#include "pr/detail/tree.hpp"

namespace pr {

template <class Key, class Compare = std::less<Key>, class Allocator = std::allocator<Key>>
class set : public detail::tree<Key, Key, detail::identity_key, Compare, Allocator, false> {
    using base = detail::tree<Key, Key, detail::identity_key, Compare, Allocator, false>;

public:
    using value_compare = Compare;
    using typename base::value_type;

    using base::base;
    set() = default;
    set(const set &) = default;
    set(set &&) = default;
    set &operator=(const set &) = default;
    set &operator=(set &&) = default;
    set &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    value_compare value_comp() const { return this->key_comp(); }

    void swap(set &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }
};

template <class K, class C, class A>
void swap(set<K, C, A> &a, set<K, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

// Removes the elements that satisfy `pred`; returns how many.
template <class K, class C, class A, class Pred>
typename set<K, C, A>::size_type erase_if(set<K, C, A> &s, Pred pred) {
    const auto before = s.size();
    for (auto it = s.begin(); it != s.end();) {
        if (pred(*it))
            it = s.erase(it);
        else
            ++it;
    }
    return before - s.size();
}

}  // namespace pr

#endif  // PRTREE_PR_SET_HPP
