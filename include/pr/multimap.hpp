// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/multimap.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::multimap: an ordered map with equal keys and the interface of
// std::multimap, on the same path-reduction tree as pr::map. Equal keys keep
// the order they went in, and the subtree weights count them in O(log n)
// whatever their number:
//
//     pr::multimap<std::string, int> m{{"b", 1}, {"a", 2}, {"b", 3}};
//     m.count("b");              // 2, by rank: two descents, no walk
//     m.find("b")->second;       // 1: the first "b" inserted
//     m.nth(2)->second;          // 3: the element of rank 2
//     auto [lo, hi] = m.equal_range("b");
//     hi - lo;                   // 2, in O(log n)
//
// Header-only, C++17. Iterators stay valid through insertions and through
// erasure of other elements, and follow their elements through swap and
// move. Sizes are limited to 2^32 - 3 elements (the weights are 32-bit).
#ifndef PRTREE_PR_MULTIMAP_HPP
#define PRTREE_PR_MULTIMAP_HPP

#include <functional>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <type_traits>
#include <utility>

#include "pr/container_ops.hpp"
#include "pr/detail/tree.hpp"
#include "pr/sorted_unique.hpp"

namespace pr {

/// An ordered map with equal keys and the interface of `std::multimap` (C++17, plus
/// `contains`), balanced by path reduction as pr::map is. Each new element goes after the
/// elements with an equal key (before a hint, as near as the order allows); count(),
/// equal_range() and the order statistics (nth(), rank(), index_of(), iterator moves by rank)
/// take O(log n) whatever the number of copies.
template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class multimap : public detail::tree<Key, std::pair<const Key, T>, detail::first_key, Compare,
                                     Allocator, true, false> {
    using base = detail::tree<Key, std::pair<const Key, T>, detail::first_key, Compare,
                              Allocator, true, false>;

public:
    /// The mapped type.
    using mapped_type = T;
    using typename base::const_iterator;
    using typename base::iterator;
    using typename base::key_type;
    using typename base::size_type;
    using typename base::value_type;

    /// Orders elements by their keys with the multimap's comparator.
    class value_compare {
        friend class multimap;

    protected:
        /// The multimap's comparator.
        Compare comp;
        /// Wraps the comparator `c`.
        explicit value_compare(Compare c) : comp(std::move(c)) {}

    public:
        /// Whether `a`'s key orders before `b`'s.
        bool operator()(const value_type &a, const value_type &b) const {
            return comp(a.first, b.first);
        }
    };

    using base::base;
    /// An empty multimap.
    multimap() = default;
    // Declared here so that braced initialization deduces the template
    // arguments (see pr::map).
    /// Every element of `il`, equal keys in their order there.
    multimap(std::initializer_list<value_type> il, const Compare &comp = Compare(),
             const Allocator &alloc = Allocator())
        : base(il, comp, alloc) {}
    /// @overload
    multimap(std::initializer_list<value_type> il, const Allocator &alloc) : base(il, alloc) {}
    /// A copy with the same shape. O(n).
    multimap(const multimap &) = default;
    // Declared rather than only inherited for the deduction they give:
    // inherited constructors give none.
    /// A copy of `other` with the same shape, its nodes from `alloc`. O(n).
    multimap(const multimap &other, const detail::type_identity_t<Allocator> &alloc)
        : base(other, alloc) {}
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator, else moves them
    /// one by one into nodes from `alloc`; `other` is left empty.
    multimap(multimap &&other, const detail::type_identity_t<Allocator> &alloc)
        : base(std::move(other), alloc) {}
    /// Takes the elements in O(1); iterators follow them. The source is left empty.
    multimap(multimap &&) = default;
    /// Copy assignment. O(n).
    multimap &operator=(const multimap &) = default;
    /// Move assignment; O(1) when the allocators allow it.
    multimap &operator=(multimap &&) = default;
    /// Replaces the contents with the elements of `il`.
    multimap &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    /// A comparator of elements by key.
    value_compare value_comp() const { return value_compare(this->key_comp()); }

    // ---- Insertion ------------------------------------------------------

    using base::insert;
    /// Inserts an element built from `p` (anything value_type can be built from) after the
    /// elements with an equal key, and returns it. O(log n).
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    iterator insert(P &&p) {
        return this->insert_value(std::forward<P>(p));
    }
    /// As insert(p), as near before `hint` as the order allows.
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    iterator insert(const_iterator hint, P &&p) {
        return this->insert_value_hint(hint, std::forward<P>(p));
    }

    // ---- Removal --------------------------------------------------------

    using base::erase;
    /// Removes the element at `pos`; returns the iterator after it. O(log n); never throws.
    iterator erase(iterator pos) noexcept { return base::erase(const_iterator(pos)); }

    /// Exchanges the contents in O(1); element iterators follow their elements.
    void swap(multimap &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

    /// The elements whose keys are not less than `k` (so every copy of `k`), moved out of
    /// *this into the multimap returned: O(log n), nodes relinked, iterators following their
    /// elements.
    multimap split(const key_type &k) { return this->template split_off<multimap>(k); }
    /// The same, for a key of another type under a transparent comparator.
    template <class K, class C = Compare, class = typename C::is_transparent>
    multimap split(const K &k) {
        return this->template split_off<multimap>(k);
    }
};

/// Exchanges the contents of two multimaps in O(1).
template <class K, class T, class C, class A>
void swap(multimap<K, T, C, A> &a, multimap<K, T, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

// Deduction guides, as std::multimap has them.
template <class It, class Compare = std::less<detail::iter_key_t<It>>,
          class Allocator = std::allocator<detail::iter_alloc_value_t<It>>,
          detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multimap(It, It, Compare = Compare(), Allocator = Allocator())
    -> multimap<detail::iter_key_t<It>, detail::iter_mapped_t<It>, Compare, Allocator>;

template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multimap(std::initializer_list<std::pair<Key, T>>, Compare = Compare(), Allocator = Allocator())
    -> multimap<Key, T, Compare, Allocator>;

// std::multimap's own guide: a list of value_type deduces the key without
// its const (more specialized than the guide above, so it wins).
template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multimap(std::initializer_list<std::pair<const Key, T>>, Compare = Compare(),
         Allocator = Allocator()) -> multimap<Key, T, Compare, Allocator>;

template <class It, class Allocator, detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multimap(It, It, Allocator) -> multimap<detail::iter_key_t<It>, detail::iter_mapped_t<It>,
                                        std::less<detail::iter_key_t<It>>, Allocator>;

template <class Key, class T, class Allocator,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multimap(std::initializer_list<std::pair<Key, T>>, Allocator)
    -> multimap<Key, T, std::less<Key>, Allocator>;

template <class Key, class T, class Allocator,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
multimap(std::initializer_list<std::pair<const Key, T>>, Allocator)
    -> multimap<Key, T, std::less<Key>, Allocator>;

namespace pmr {
/// pr::multimap whose nodes come from a `std::pmr::memory_resource`, as `std::pmr::multimap`.
template <class Key, class T, class Compare = std::less<Key>>
using multimap =
    pr::multimap<Key, T, Compare, std::pmr::polymorphic_allocator<std::pair<const Key, T>>>;
}  // namespace pmr

}  // namespace pr

#endif  // PRTREE_PR_MULTIMAP_HPP

#endif  // C++17
