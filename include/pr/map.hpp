// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/map.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::map: an ordered map with the interface of std::map, balanced by path
// reduction exactly as the C module balances (same rotations, same shapes),
// plus O(log n) positional access through the subtree weights:
//
//     pr::map<int, std::string> m{{3, "c"}, {1, "a"}, {2, "b"}};
//     m.nth(1)->second;          // "b": the element of rank 1
//     m.rank(m.find(3));         // 2: elements before it
//     m.index_of(10);            // 3: keys that order before 10
//     auto it = m.begin() + 2;   // O(log n), not two steps
//
// Header-only, C++17. Iterators stay valid through insertions and through
// erasure of other elements, and follow their elements through swap and
// move, as with std::map. Iterators also provide += n, -= n, + and - in
// O(log n). Sizes are limited to 2^32 - 3 elements (the weights are 32-bit).
#ifndef PRTREE_PR_MAP_HPP
#define PRTREE_PR_MAP_HPP

#include <functional>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pr/container_ops.hpp"
#include "pr/detail/tree.hpp"
#include "pr/sorted_unique.hpp"

namespace pr {

/// An ordered map with the interface of `std::map` (C++17, plus `contains`), balanced by
/// path reduction exactly as the C module balances, with O(log n) order statistics: nth(),
/// rank(), index_of() and iterator moves by rank. See docs/cpp.md for the guarantees.
template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class map : public detail::tree<Key, std::pair<const Key, T>, detail::first_key, Compare,
                                Allocator, true, true> {
    using base = detail::tree<Key, std::pair<const Key, T>, detail::first_key, Compare,
                              Allocator, true, true>;

public:
    /// The mapped type.
    using mapped_type = T;
    using typename base::const_iterator;
    using typename base::iterator;
    using typename base::key_type;
    using typename base::size_type;
    using typename base::value_type;

    /// Orders elements by their keys with the map's comparator.
    class value_compare {
        friend class map;

    protected:
        /// The map's comparator.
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
    /// An empty map.
    map() = default;
    // Declared here rather than only inherited, so that braced
    // initialization deduces the template arguments (an initializer-list
    // constructor of the class itself is what makes the guides apply).
    /// The elements of `il` whose keys are not already present (the first of equal keys wins).
    map(std::initializer_list<value_type> il, const Compare &comp = Compare(),
        const Allocator &alloc = Allocator())
        : base(il, comp, alloc) {}
    /// @overload
    map(std::initializer_list<value_type> il, const Allocator &alloc) : base(il, alloc) {}
    /// A copy with the same shape. O(n).
    map(const map &) = default;
    // Declared rather than only inherited for the deduction they give:
    // inherited constructors give none.
    /// A copy of `other` with the same shape, its nodes from `alloc`. O(n).
    map(const map &other, const detail::type_identity_t<Allocator> &alloc) : base(other, alloc) {}
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator, else moves them
    /// one by one into nodes from `alloc`; `other` is left empty.
    map(map &&other, const detail::type_identity_t<Allocator> &alloc)
        : base(std::move(other), alloc) {}
    /// Takes the elements in O(1); iterators follow them. The source is left empty.
    map(map &&) = default;
    /// Copy assignment; see the container's guarantees. O(n).
    map &operator=(const map &) = default;
    /// Move assignment; O(1) when the allocators allow it.
    map &operator=(map &&) = default;
    /// Replaces the contents with the elements of `il`.
    map &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    /// A comparator of elements by key.
    value_compare value_comp() const { return value_compare(this->key_comp()); }

    // ---- Element access -------------------------------------------------

    /// The mapped value of `k`, inserting a value-initialized one first if `k` is absent.
    /// O(log n).
    T &operator[](const key_type &k) { return try_emplace(k).first->second; }
    /// @overload
    T &operator[](key_type &&k) { return try_emplace(std::move(k)).first->second; }

    /// The mapped value of `k`; throws std::out_of_range if it is absent. O(log n).
    T &at(const key_type &k) {
        iterator it = this->find(k);
        if (it == this->end())
            PRTREE_THROW(std::out_of_range, "pr::map::at: key not found");
        return it->second;
    }
    /// @overload
    const T &at(const key_type &k) const {
        const_iterator it = this->find(k);
        if (it == this->end())
            PRTREE_THROW(std::out_of_range, "pr::map::at: key not found");
        return it->second;
    }

    // ---- Insertion ------------------------------------------------------

    using base::insert;
    /// Inserts an element built from `p` unless its key is present. A pair with the key type first
    /// (also by reference) is looked up before anything is built, so a present key costs nothing;
    /// anything else is built first, as by emplace(). O(log n).
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    std::pair<iterator, bool> insert(P &&p) {
        return this->insert_value(std::forward<P>(p));
    }
    /// As insert(p), using `hint` for the position.
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    iterator insert(const_iterator hint, P &&p) {
        return this->insert_value_hint(hint, std::forward<P>(p)).first;
    }

    /// Inserts `k` with a mapped value built from `args` unless `k` is present; when it is,
    /// nothing is built and `args` are left untouched. O(log n).
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const key_type &k, Args &&...args) {
        return this->insert_unique(k, std::piecewise_construct, std::forward_as_tuple(k),
                                   std::forward_as_tuple(std::forward<Args>(args)...));
    }
    /// @overload
    template <class... Args>
    std::pair<iterator, bool> try_emplace(key_type &&k, Args &&...args) {
        return this->insert_unique(k, std::piecewise_construct, std::forward_as_tuple(std::move(k)),
                                   std::forward_as_tuple(std::forward<Args>(args)...));
    }
    /// As try_emplace(k, args...), using `hint` for the position.
    template <class... Args>
    iterator try_emplace(const_iterator hint, const key_type &k, Args &&...args) {
        return this->insert_unique_hint(hint, k, std::piecewise_construct,
                                        std::forward_as_tuple(k),
                                        std::forward_as_tuple(std::forward<Args>(args)...))
            .first;
    }
    /// @overload
    template <class... Args>
    iterator try_emplace(const_iterator hint, key_type &&k, Args &&...args) {
        return this->insert_unique_hint(hint, k, std::piecewise_construct,
                                        std::forward_as_tuple(std::move(k)),
                                        std::forward_as_tuple(std::forward<Args>(args)...))
            .first;
    }

    /// Inserts `k` with `obj`, or assigns `obj` to the mapped value of the present `k`; returns
    /// the element and whether it was inserted. O(log n).
    template <class M>
    std::pair<iterator, bool> insert_or_assign(const key_type &k, M &&obj) {
        return assign_if_present(this->insert_unique(k, k, std::forward<M>(obj)),
                                 std::forward<M>(obj));
    }
    /// @overload
    template <class M>
    std::pair<iterator, bool> insert_or_assign(key_type &&k, M &&obj) {
        return assign_if_present(this->insert_unique(k, std::move(k), std::forward<M>(obj)),
                                 std::forward<M>(obj));
    }
    /// As insert_or_assign(k, obj), using `hint` for the position.
    template <class M>
    iterator insert_or_assign(const_iterator hint, const key_type &k, M &&obj) {
        return assign_if_present(this->insert_unique_hint(hint, k, k, std::forward<M>(obj)),
                                 std::forward<M>(obj))
            .first;
    }
    /// @overload
    template <class M>
    iterator insert_or_assign(const_iterator hint, key_type &&k, M &&obj) {
        return assign_if_present(
                   this->insert_unique_hint(hint, k, std::move(k), std::forward<M>(obj)),
                   std::forward<M>(obj))
            .first;
    }

    // ---- Removal --------------------------------------------------------

    using base::erase;
    /// Removes the element at `pos`; returns the iterator after it. O(log n); never throws.
    iterator erase(iterator pos) noexcept { return base::erase(const_iterator(pos)); }

    /// Exchanges the contents in O(1); element iterators follow their elements.
    void swap(map &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

    /// The elements whose keys are not less than `k`, moved out of *this
    /// into the map returned: O(log n), nodes relinked, iterators following
    /// their elements. The rest of the whole-tree operations (rebalance,
    /// join, merge, intersect, subtract) come from the tree itself.
    map split(const key_type &k) { return this->template split_off<map>(k); }
    /// The same, for a key of another type under a transparent comparator.
    template <class K, class C = Compare, class = typename C::is_transparent>
    map split(const K &k) {
        return this->template split_off<map>(k);
    }

private:
    // `obj` was not used when the key was present (nothing was built).
    template <class M>
    static std::pair<iterator, bool> assign_if_present(std::pair<iterator, bool> r, M &&obj) {
        if (!r.second)
            r.first->second = std::forward<M>(obj);
        return r;
    }
};

/// Exchanges the contents of two maps in O(1).
template <class K, class T, class C, class A>
void swap(map<K, T, C, A> &a, map<K, T, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

// Deduction guides, as std::map has them: from a range of pairs or an
// initializer list of pairs, with or without comparator and allocator.
template <class It, class Compare = std::less<detail::iter_key_t<It>>,
          class Allocator = std::allocator<detail::iter_alloc_value_t<It>>,
          detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
map(It, It, Compare = Compare(), Allocator = Allocator())
    -> map<detail::iter_key_t<It>, detail::iter_mapped_t<It>, Compare, Allocator>;

template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
map(std::initializer_list<std::pair<Key, T>>, Compare = Compare(), Allocator = Allocator())
    -> map<Key, T, Compare, Allocator>;

// std::map's own guide: a list of value_type deduces the key without its
// const. The guide for pair<Key, T> above would give map<const K, T> for it;
// this one is more specialized, so it wins where both apply.
template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>,
          detail::require<!detail::is_allocator<Compare>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
map(std::initializer_list<std::pair<const Key, T>>, Compare = Compare(), Allocator = Allocator())
    -> map<Key, T, Compare, Allocator>;

template <class It, class Allocator, detail::require<detail::is_input_iterator<It>::value> = 0,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
map(It, It, Allocator) -> map<detail::iter_key_t<It>, detail::iter_mapped_t<It>,
                              std::less<detail::iter_key_t<It>>, Allocator>;

template <class Key, class T, class Allocator,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
map(std::initializer_list<std::pair<Key, T>>, Allocator)
    -> map<Key, T, std::less<Key>, Allocator>;

template <class Key, class T, class Allocator,
          detail::require<detail::is_allocator<Allocator>::value> = 0>
map(std::initializer_list<std::pair<const Key, T>>, Allocator)
    -> map<Key, T, std::less<Key>, Allocator>;

namespace pmr {
/// pr::map whose nodes come from a `std::pmr::memory_resource`, as `std::pmr::map`.
template <class Key, class T, class Compare = std::less<Key>>
using map = pr::map<Key, T, Compare, std::pmr::polymorphic_allocator<std::pair<const Key, T>>>;
}  // namespace pmr

}  // namespace pr

#endif  // PRTREE_PR_MAP_HPP

#endif  // C++17
