// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/multiset.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::multiset: an ordered set with equal elements and the interface of
// std::multiset, on the same path-reduction tree as pr::set. Equal elements
// keep the order they went in, and the subtree weights count them in
// O(log n) whatever their number:
//
//     pr::multiset<int> s{5, 1, 5, 3, 5};
//     s.count(5);          // 3, by rank: two descents, no walk
//     *s.nth(1);           // 3
//     s.index_of(5);       // 2: elements before the first 5
//
// Header-only, C++17. Its iterators are constant, as std::multiset's are.
#ifndef PRTREE_PR_MULTISET_HPP
#define PRTREE_PR_MULTISET_HPP

#include <functional>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <utility>

#include "pr/container_ops.hpp"
#include "pr/detail/tree.hpp"
#include "pr/sorted_unique.hpp"

namespace pr {

/// An ordered set with equal elements and the interface of `std::multiset` (C++17, plus
/// `contains`), balanced by path reduction as pr::set is. Each new element goes after the equal
/// ones (before a hint, as near as the order allows); count(), equal_range() and the order
/// statistics take O(log n) whatever the number of copies. Its iterators are constant.
template <class Key, class Compare = std::less<Key>, class Allocator = std::allocator<Key>>
class multiset
    : public detail::tree<Key, Key, detail::identity_key, Compare, Allocator, false, false> {
    using base = detail::tree<Key, Key, detail::identity_key, Compare, Allocator, false, false>;

public:
    /// Elements are keys, so they are compared with the key comparator.
    using value_compare = Compare;
    using typename base::value_type;

    using base::base;
    /// An empty multiset.
    multiset() = default;
    // Declared here so that braced initialization deduces the template
    // arguments (see pr::set).
    /// Every element of `il`, equal ones in their order there.
    multiset(std::initializer_list<value_type> il, const Compare &comp = Compare(),
             const Allocator &alloc = Allocator())
        : base(il, comp, alloc) {}
    /// @overload
    multiset(std::initializer_list<value_type> il, const Allocator &alloc) : base(il, alloc) {}
    /// A copy with the same shape. O(n).
    multiset(const multiset &) = default;
    // Declared rather than only inherited for the deduction they give:
    // inherited constructors give none.
    /// A copy of `other` with the same shape, its nodes from `alloc`. O(n).
    multiset(const multiset &other, const detail::type_identity_t<Allocator> &alloc)
        : base(other, alloc) {}
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator, else moves them
    /// one by one into nodes from `alloc`; `other` is left empty.
    multiset(multiset &&other, const detail::type_identity_t<Allocator> &alloc)
        : base(std::move(other), alloc) {}
    /// Takes the elements in O(1); iterators follow them. The source is left empty.
    multiset(multiset &&) = default;
    /// Copy assignment. O(n).
    multiset &operator=(const multiset &) = default;
    /// Move assignment; O(1) when the allocators allow it.
    multiset &operator=(multiset &&) = default;
    /// Replaces the contents with the elements of `il`.
    multiset &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    /// A copy of the comparator.
    value_compare value_comp() const { return this->key_comp(); }

    /// Exchanges the contents in O(1); element iterators follow their elements.
    void swap(multiset &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

    /// The elements not less than `k` (so every copy of `k`), moved out of *this into the
    /// multiset returned: O(log n), nodes relinked, iterators following their elements.
    multiset split(const Key &k) { return this->template split_off<multiset>(k); }
    /// The same, for a key of another type under a transparent comparator.
    template <class K, class C = Compare, class = typename C::is_transparent>
    multiset split(const K &k) {
        return this->template split_off<multiset>(k);
    }
};

/// Exchanges the contents of two multisets in O(1).
template <class K, class C, class A>
void swap(multiset<K, C, A> &a, multiset<K, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

// Deduction guides, as std::multiset has them.
template <class It, class Compare = std::less<detail::iter_value_t<It>>,
          class Allocator = std::allocator<detail::iter_value_t<It>>,
          detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multiset(It, It, Compare = Compare(), Allocator = Allocator())
    -> multiset<detail::iter_value_t<It>, Compare, Allocator>;

template <class Key, class Compare = std::less<Key>, class Allocator = std::allocator<Key>,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multiset(std::initializer_list<Key>, Compare = Compare(), Allocator = Allocator())
    -> multiset<Key, Compare, Allocator>;

template <class It, class Allocator, detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multiset(It, It, Allocator)
    -> multiset<detail::iter_value_t<It>, std::less<detail::iter_value_t<It>>, Allocator>;

template <class Key, class Allocator, detail::require<detail::is_allocator<Allocator>::value> = 0>
multiset(std::initializer_list<Key>, Allocator) -> multiset<Key, std::less<Key>, Allocator>;

namespace pmr {
/// pr::multiset whose nodes come from a `std::pmr::memory_resource`, as `std::pmr::multiset`.
template <class Key, class Compare = std::less<Key>>
using multiset = pr::multiset<Key, Compare, std::pmr::polymorphic_allocator<Key>>;
}  // namespace pmr

}  // namespace pr

#endif  // PRTREE_PR_MULTISET_HPP

#endif  // C++17
