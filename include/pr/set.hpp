// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/set.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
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
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <utility>

#include "pr/container_ops.hpp"
#include "pr/detail/tree.hpp"
#include "pr/sorted_unique.hpp"

namespace pr {

/// An ordered set with the interface of `std::set` (C++17, plus `contains`), balanced by
/// path reduction exactly as the C module balances, with O(log n) order statistics: nth(),
/// rank(), index_of() and iterator moves by rank. Its iterators are constant.
template <class Key, class Compare = std::less<Key>, class Allocator = std::allocator<Key>>
class set : public detail::tree<Key, Key, detail::identity_key, Compare, Allocator, false, true> {
    using base = detail::tree<Key, Key, detail::identity_key, Compare, Allocator, false, true>;

public:
    /// Elements are keys, so they are compared with the key comparator.
    using value_compare = Compare;
    using typename base::value_type;

    using base::base;
    /// An empty set.
    set() = default;
    // Declared here rather than only inherited, so that braced
    // initialization deduces the template arguments (an initializer-list
    // constructor of the class itself is what makes the guides apply).
    /// The distinct elements of `il`.
    set(std::initializer_list<value_type> il, const Compare &comp = Compare(),
        const Allocator &alloc = Allocator())
        : base(il, comp, alloc) {}
    /// @overload
    set(std::initializer_list<value_type> il, const Allocator &alloc) : base(il, alloc) {}
    /// A copy with the same shape. O(n).
    set(const set &) = default;
    // Declared rather than only inherited for the deduction they give:
    // inherited constructors give none.
    /// A copy of `other` with the same shape, its nodes from `alloc`. O(n).
    set(const set &other, const detail::type_identity_t<Allocator> &alloc) : base(other, alloc) {}
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator, else moves them
    /// one by one into nodes from `alloc`; `other` is left empty.
    set(set &&other, const detail::type_identity_t<Allocator> &alloc)
        : base(std::move(other), alloc) {}
    /// Takes the elements in O(1); iterators follow them. The source is left empty.
    set(set &&) = default;
    /// Copy assignment; see the container's guarantees. O(n).
    set &operator=(const set &) = default;
    /// Move assignment; O(1) when the allocators allow it.
    set &operator=(set &&) = default;
    /// Replaces the contents with the elements of `il`.
    set &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    /// A copy of the comparator.
    value_compare value_comp() const { return this->key_comp(); }

    /// Exchanges the contents in O(1); element iterators follow their elements.
    void swap(set &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

    /// The elements whose keys are not less than `k`, moved out of *this
    /// into the set returned: O(log n), nodes relinked, iterators following
    /// their elements. The rest of the whole-tree operations (rebalance,
    /// join, merge, intersect, subtract) come from the tree itself.
    set split(const Key &k) { return this->template split_off<set>(k); }
    /// The same, for a key of another type under a transparent comparator.
    template <class K, class C = Compare, class = typename C::is_transparent>
    set split(const K &k) {
        return this->template split_off<set>(k);
    }
};

/// Exchanges the contents of two sets in O(1).
template <class K, class C, class A>
void swap(set<K, C, A> &a, set<K, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

// Deduction guides, as std::set has them: from a range or an initializer
// list, with or without comparator and allocator.
template <class It, class Compare = std::less<detail::iter_value_t<It>>,
          class Allocator = std::allocator<detail::iter_value_t<It>>,
          detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
set(It, It, Compare = Compare(), Allocator = Allocator())
    -> set<detail::iter_value_t<It>, Compare, Allocator>;

template <class Key, class Compare = std::less<Key>, class Allocator = std::allocator<Key>,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
set(std::initializer_list<Key>, Compare = Compare(), Allocator = Allocator())
    -> set<Key, Compare, Allocator>;

template <class It, class Allocator, detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
set(It, It, Allocator)
    -> set<detail::iter_value_t<It>, std::less<detail::iter_value_t<It>>, Allocator>;

template <class Key, class Allocator, detail::require<detail::is_allocator<Allocator>::value> = 0>
set(std::initializer_list<Key>, Allocator) -> set<Key, std::less<Key>, Allocator>;

namespace pmr {
/// pr::set whose nodes come from a `std::pmr::memory_resource`, as `std::pmr::set`.
template <class Key, class Compare = std::less<Key>>
using set = pr::set<Key, Compare, std::pmr::polymorphic_allocator<Key>>;
}  // namespace pmr

}  // namespace pr

#endif  // PRTREE_PR_SET_HPP

#endif  // C++17
