// SPDX-License-Identifier: MIT
// The typed tree behind pr::map and pr::set.
//
// One template serves both containers; a key-extraction policy tells it how
// to get the key out of a stored value. All balancing goes through
// pr/detail/balance.hpp, the code the C module uses, so the same sequence of
// insertions and removals gives the same shape in both. This file adds only
// what depends on keys and values: descents with the comparator, node
// creation through the allocator, and copying. The nodes, the iterator and
// the small key and comparison policies have headers of their own.
//
// The primitives everything else is built from:
//   find_slot / hint_slot   where a key is, or where it would be linked
//   link_new(slot, node)    link a detached node there and rebalance
//   link_or_find(hint, n)   both, for a node that already holds its value
//   unlink(node)            take a node out (rotated down, spliced), not freed
//   create_node / destroy_node, destroy_subtree   allocation and release
//   tree_header::adopt / release / take            hang a detached tree below
//                           the header, detach it, or move it between headers
#ifndef PRTREE_PR_DETAIL_TREE_HPP
#define PRTREE_PR_DETAIL_TREE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pr/detail/augment.hpp"
#include "pr/detail/balance.hpp"
#include "pr/detail/bulk.hpp"
#include "pr/detail/config.hpp"
#include "pr/detail/node_handle.hpp"
#include "pr/detail/tree_iterator.hpp"
#include "pr/detail/tree_node.hpp"
#include "pr/detail/tree_policy.hpp"

#ifdef PRTREE_THREE_WAY
#  include <compare>
#endif

namespace pr {

/// Tag for the constructors that take input already in strictly ascending key
/// order (the caller's promise, checked on the way at no extra cost), as
/// C++23's flat_map spells it.
struct sorted_unique_t {
    explicit sorted_unique_t() = default;
};
inline constexpr sorted_unique_t sorted_unique{};

/// Tag for the constructors of the multi containers that take input already
/// in ascending key order with repeats allowed (non-descending; the caller's
/// promise, checked on the way), as C++23's flat_multimap spells it.
struct sorted_equivalent_t {
    explicit sorted_equivalent_t() = default;
};
inline constexpr sorted_equivalent_t sorted_equivalent{};

namespace detail {

/// The ordered container behind pr::map, pr::set, pr::multimap and
/// pr::multiset: a path-reduction tree with the interface of the standard
/// ordered containers plus O(log n) order statistics (nth, rank, index_of,
/// iterator moves by rank). `MutableValues` is false for sets, whose
/// iterators are constant. `Unique` is false for the multi containers,
/// which keep every element, equal keys in the order they went in.
//
// What `Unique` changes is only where a new element goes and what an equal
// key means:
//   - the insertion slot: for unique keys the place of an absent key (or
//     the element that holds it), for equal keys the place after the last
//     equal one (or, with a hint, the nearest place before the hint);
//   - lookups by key: the first of the equal elements, counts by rank;
//   - the whole-tree operations: splits and joins accept equal keys at the
//     seam, a union keeps every copy, intersection and difference count
//     them.
// The balancing, the iterators, the node handles and the rank operations
// are the same code for both.
template <class Key, class V, class KeyOf, class Compare, class Allocator, bool MutableValues,
          bool Unique>
class tree {
    template <class, class, class, class, class, bool, bool>
    friend class tree;  // merge() relinks nodes between comparator types

    // value_node and no_update, unless KeyOf names an augmentation
    // (pr/augmented.hpp): then nodes keep summaries that `update()` keeps.
    using stored_node = typename node_layout<V, KeyOf>::node;
    using update = typename node_layout<V, KeyOf>::update;
    using alloc_traits = std::allocator_traits<Allocator>;
    using node_allocator = typename alloc_traits::template rebind_alloc<stored_node>;
    using node_traits = std::allocator_traits<node_allocator>;
    using node_pointer = typename node_traits::pointer;

    static_assert(std::is_same<typename alloc_traits::value_type, V>::value,
                  "the allocator's value_type must be the container's value_type");

    // The tag the sorted constructors take: sorted_unique for unique keys,
    // sorted_equivalent for equal ones.
    template <class Tag>
    using sorted_tag = std::enable_if_t<std::is_same<
        Tag, std::conditional_t<Unique, sorted_unique_t, sorted_equivalent_t>>::value>;

public:
    /// The key type.
    using key_type = Key;
    /// The element type: the key for a set, `std::pair<const Key, T>` for a map.
    using value_type = V;
    /// Unsigned size type.
    using size_type = std::size_t;
    /// Signed distance between iterators.
    using difference_type = std::ptrdiff_t;
    /// The comparator type.
    using key_compare = Compare;
    /// The allocator type.
    using allocator_type = Allocator;
    /// Reference to an element.
    using reference = value_type &;
    /// Reference to a constant element.
    using const_reference = const value_type &;
    /// The allocator's pointer type.
    using pointer = typename alloc_traits::pointer;
    /// The allocator's pointer-to-const type.
    using const_pointer = typename alloc_traits::const_pointer;
    /// Bidirectional iterator (constant for sets), with O(log n) moves by rank.
    using iterator = tree_iterator<V, !MutableValues>;
    /// Constant bidirectional iterator, with O(log n) moves by rank.
    using const_iterator = tree_iterator<V, true>;
    /// Reverse iterator.
    using reverse_iterator = std::reverse_iterator<iterator>;
    /// Constant reverse iterator.
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    /// Node handle: owns one extracted element (see extract()).
    using node_type =
        node_handle<V, Allocator, std::is_base_of<first_key, KeyOf>::value, stored_node>;
    /// What insert(node_type&&) returns: `position`, `inserted` and `node`.
    using insert_return_type = detail::insert_return_type<iterator, node_type>;

protected:
    /// @cond PRTREE_INTERNAL
    // What an insertion returns: whether it went in as well for unique
    // keys; for equal keys it always does.
    using insert_result = std::conditional_t<Unique, std::pair<iterator, bool>, iterator>;
    using handle_result = std::conditional_t<Unique, insert_return_type, iterator>;
    /// @endcond

public:

    // ---- Construction and assignment ------------------------------------

    /// An empty container with a default comparator and allocator.
    tree() : impl_() {}
    /// An empty container with the given comparator and allocator.
    explicit tree(const Compare &comp, const Allocator &alloc = Allocator())
        : impl_(comp, node_allocator(alloc)) {}
    /// An empty container with the given allocator.
    explicit tree(const Allocator &alloc) : impl_(Compare(), node_allocator(alloc)) {}

    // These delegate to a constructor that leaves an empty, complete object,
    // so that if an insertion throws the destructor releases what was
    // inserted before it (it does not run for an object whose own
    // constructor failed).
    /// The elements of [first, last), each inserted unless its key is already present (the first
    /// of equivalent elements wins). O(n) for sorted input, O(n log n) otherwise. If an insertion
    /// throws, everything inserted is released and the exception propagates.
    template <class InputIt>
    tree(InputIt first, InputIt last, const Compare &comp = Compare(),
         const Allocator &alloc = Allocator())
        : tree(comp, alloc) {
        insert_range(first, last);
    }
    /// @overload
    template <class InputIt>
    tree(InputIt first, InputIt last, const Allocator &alloc) : tree(Compare(), alloc) {
        insert_range(first, last);
    }
    /// The elements of `il`, as by the range constructor.
    tree(std::initializer_list<value_type> il, const Compare &comp = Compare(),
         const Allocator &alloc = Allocator())
        : tree(comp, alloc) {
        insert_range(il.begin(), il.end());
    }
    /// @overload
    tree(std::initializer_list<value_type> il, const Allocator &alloc)
        : tree(Compare(), alloc) {
        insert_range(il.begin(), il.end());
    }

    /// From input in strictly ascending key order (with `sorted_unique`, for
    /// the unique containers) or in ascending order with repeats (with
    /// `sorted_equivalent`, for the multi containers), in O(n) and without a
    /// rotation (see load_ascending); a key out of order throws
    /// std::invalid_argument, with nothing kept.
    template <class Tag, class InputIt, class = sorted_tag<Tag>>
    tree(Tag, InputIt first, InputIt last, const Compare &comp = Compare(),
         const Allocator &alloc = Allocator())
        : tree(comp, alloc) {
        load_ascending(first, last, true);
    }
    /// @overload
    template <class Tag, class InputIt, class = sorted_tag<Tag>>
    tree(Tag, InputIt first, InputIt last, const Allocator &alloc) : tree(Compare(), alloc) {
        load_ascending(first, last, true);
    }
    /// @overload
    template <class Tag, class = sorted_tag<Tag>>
    tree(Tag, std::initializer_list<value_type> il, const Compare &comp = Compare(),
         const Allocator &alloc = Allocator())
        : tree(comp, alloc) {
        load_ascending(il.begin(), il.end(), true);
    }

    // Copies keep the exact shape of the source.
    /// A copy of `other` with the very same shape, with the allocator from
    /// `select_on_container_copy_construction`. O(n). Nothing leaks if a copy throws.
    tree(const tree &other)
        : impl_(other.comp(),
                node_traits::select_on_container_copy_construction(other.node_alloc())) {
        copy_from(other, [](const stored_node *n) -> const V & { return n->value; });
    }
    /// A copy of `other` using `alloc`. O(n).
    tree(const tree &other, const Allocator &alloc)
        : impl_(other.comp(), node_allocator(alloc)) {
        copy_from(other, [](const stored_node *n) -> const V & { return n->value; });
    }

    // The comparator is copied, so the emptied source can still compare;
    // the allocator is moved, as the standard containers obtain it (a moved
    // allocator compares equal to its source, which stays usable too).
    /// Takes the elements of `other` in O(1), copying its comparator and moving its allocator;
    /// `other` is left empty and usable. Iterators to the elements stay valid and now refer into
    /// this container.
    tree(tree &&other) noexcept(std::is_nothrow_copy_constructible<Compare>::value)
        : impl_(other.comp(), std::move(other.node_alloc())) {
        steal(other);
    }
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator; otherwise moves
    /// them one by one into nodes from `alloc` (O(n)) and empties `other`.
    tree(tree &&other, const Allocator &alloc) : impl_(other.comp(), node_allocator(alloc)) {
        if (node_alloc() == other.node_alloc()) {
            steal(other);
        } else {
            copy_from(other, [](const stored_node *n) -> V && {
                return std::move(const_cast<stored_node *>(n)->value);
            });
            other.clear();
        }
    }

    /// Destroys every element and frees every node.
    ~tree() { destroy_subtree(impl_.hdr.release()); }

    // Builds the copy and assigns the comparator before anything else: if
    // either throws, *this keeps its elements and its comparator.
    /// Replaces the contents with a copy of `other`, comparator included; the allocator is
    /// copied only if it propagates on copy assignment. O(n). The copy is built and the
    /// comparator assigned before the old elements go: if either throws, nothing changes.
    tree &operator=(const tree &other) {
        if (this == std::addressof(other))
            return *this;
        constexpr bool propagate = node_traits::propagate_on_container_copy_assignment::value;
        tree copy(other, propagate ? Allocator(other.node_alloc()) : get_allocator());
        comp() = other.comp();
        clear();
        if constexpr (propagate)
            node_alloc() = other.node_alloc();
        steal(copy);
        return *this;
    }

    // Steals the nodes when the allocators allow it; the element-wise
    // branch is compiled only for allocators that may compare unequal, so
    // elements need not be movable otherwise.
    /// Takes the elements of `other`: in O(1) when the allocator propagates on move
    /// assignment or the allocators are equal (iterators follow their elements), else element by
    /// element. Move-assigns the comparator; `other` is left empty.
    tree &operator=(tree &&other) noexcept(
        (node_traits::propagate_on_container_move_assignment::value ||
         node_traits::is_always_equal::value) &&
        std::is_nothrow_move_assignable<Compare>::value) {
        if (this == std::addressof(other))
            return *this;
        if constexpr (node_traits::propagate_on_container_move_assignment::value ||
                      node_traits::is_always_equal::value) {
            steal_assign(other);
        } else if (node_alloc() == other.node_alloc()) {
            steal_assign(other);
        } else {
            tree moved(std::move(other), get_allocator());
            comp() = std::move(moved.comp());
            clear();
            steal(moved);
        }
        return *this;
    }

    /// Replaces the contents with the elements of `il`.
    tree &operator=(std::initializer_list<value_type> il) {
        clear();
        insert_range(il.begin(), il.end());
        return *this;
    }

    /// Exchanges the contents, comparators and (if they propagate on swap) allocators in O(1).
    /// Every element iterator stays valid and now refers into the other container; end()
    /// iterators are not exchanged.
    void swap(tree &other) noexcept(std::is_nothrow_swappable<Compare>::value) {
        using std::swap;
        swap(comp(), other.comp());
        swap_alloc(other, typename node_traits::propagate_on_container_swap{});
        impl_.hdr.swap(other.impl_.hdr);
    }

    /// A copy of the allocator.
    allocator_type get_allocator() const noexcept { return allocator_type(node_alloc()); }
    /// A copy of the comparator.
    key_compare key_comp() const { return comp(); }

    // ---- Iterators ------------------------------------------------------

    /// Iterator to the smallest element, or end() when empty. O(1).
    iterator begin() noexcept { return make_it(impl_.hdr.leftmost); }
    /// @overload
    const_iterator begin() const noexcept { return make_cit(impl_.hdr.leftmost); }
    /// Constant iterator to the smallest element. O(1).
    const_iterator cbegin() const noexcept { return begin(); }
    /// Iterator past the largest element. O(1); decrementing it gives the largest element in O(1).
    iterator end() noexcept { return make_it(impl_.hdr.end_node()); }
    /// @overload
    const_iterator end() const noexcept { return make_cit(impl_.hdr.end_node()); }
    /// Constant iterator past the largest element. O(1).
    const_iterator cend() const noexcept { return end(); }
    /// Reverse iterator to the largest element.
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    /// @overload
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    /// Constant reverse iterator to the largest element.
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    /// Reverse iterator past the smallest element.
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    /// @overload
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    /// Constant reverse iterator past the smallest element.
    const_reverse_iterator crend() const noexcept { return rend(); }

    // ---- Capacity -------------------------------------------------------

    /// Whether the container is empty. O(1).
    bool empty() const noexcept { return !impl_.hdr.root(); }
    /// Number of elements. O(1).
    size_type size() const noexcept { return impl_.hdr.size(); }
    // Weights are 32-bit and the header's weight is size() + 2.
    /// Largest possible number of elements: at most 2^32 - 3, as the subtree weights are 32-bit.
    size_type max_size() const noexcept {
        const size_type by_alloc = node_traits::max_size(node_alloc());
        const size_type by_weight = std::numeric_limits<std::uint32_t>::max() - 2u;
        return by_alloc < by_weight ? by_alloc : by_weight;
    }

    // ---- Insertion ------------------------------------------------------

    /// Unique keys: inserts `v` unless an element with an equivalent key is present; returns the
    /// element with that key and whether `v` went in. Nothing is allocated when the key is
    /// present. Equal keys: inserts `v` after the elements with an equivalent key and returns it.
    /// O(log n); if anything throws, the container is unchanged.
    insert_result insert(const value_type &v) { return insert_value(v); }
    /// @overload
    insert_result insert(value_type &&v) { return insert_value(std::move(v)); }
    /// As insert(v), using `hint`: O(1) comparisons when the key belongs right before or after
    /// the hint, else O(log n). For unique keys the shape does not depend on the hint; with
    /// equal keys the element goes as close before the hint as the order allows, as the standard
    /// multi containers place it.
    iterator insert(const_iterator hint, const value_type &v) {
        return position_of(insert_value_hint(hint, v));
    }
    /// @overload
    iterator insert(const_iterator hint, value_type &&v) {
        return position_of(insert_value_hint(hint, std::move(v)));
    }
    /// Inserts each element of [first, last) as insert(v) does (for unique keys, those whose key
    /// is absent); elements that are not a `value_type` (or a pair with the key type first) are
    /// converted before they are compared. If one throws, the elements inserted before it stay.
    template <class InputIt>
    void insert(InputIt first, InputIt last) {
        insert_range(first, last);
    }
    /// Inserts the elements of `il` whose keys are absent.
    void insert(std::initializer_list<value_type> il) { insert_range(il.begin(), il.end()); }

    // Builds the value first, then looks for its key: when the key is
    // present, the new value is destroyed and the container is unchanged.
    /// Builds an element from `args`, then inserts it as insert(v) does (for unique keys, unless
    /// its key is present: the new element is then destroyed). O(log n) plus one allocation; if
    /// anything throws, nothing changes.
    template <class... Args>
    insert_result emplace(Args &&...args) {
        return emplace_at(nullptr, std::forward<Args>(args)...);
    }
    /// As emplace(), using `hint` as insert(hint, v) does.
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args &&...args) {
        return position_of(emplace_at(hint.n_, std::forward<Args>(args)...));
    }

    // ---- Removal --------------------------------------------------------

    // Removing an element never throws and leaves every other iterator valid.
    /// Removes the element at `pos` and returns the iterator after it. O(log n); never throws;
    /// invalidates only iterators to the removed element.
    iterator erase(const_iterator pos) noexcept {
        node_base *n = pos.n_;
        node_base *after = next(n);
        unlink(n);
        destroy_node(n);
        return make_it(after);
    }
    /// Removes the elements of [first, last) and returns `last`. O(k log n) for k elements, O(n)
    /// for the whole container.
    iterator erase(const_iterator first, const_iterator last) noexcept {
        if (first.n_ == impl_.hdr.leftmost && last.n_ == impl_.hdr.end_node()) {
            clear();
            return end();
        }
        while (first != last)
            first = erase(first);
        return make_it(last.n_);
    }
    /// Removes the elements with key `k`; returns how many were removed (0 or 1 for unique
    /// keys). O(log n) per element removed; throws only if the comparator does, before anything
    /// is removed.
    size_type erase(const key_type &k) {
        if constexpr (Unique) {
            node_base *n = find_node(k);
            if (n == end_node())
                return 0;
            erase(make_cit(n));
            return 1;
        } else {
            const auto r = run_bounds(k);
            if (r.first == impl_.hdr.leftmost && r.second == end_node()) {
                const size_type n = size();
                clear();
                return n;
            }
            size_type n = 0;
            for (node_base *x = r.first; x != r.second; ++n)
                x = erase(make_cit(x)).n_;
            return n;
        }
    }

    // ---- Node handles ---------------------------------------------------

    // Unlinks the element and hands it over, allocating and copying nothing;
    // other iterators stay valid.
    /// Unlinks the element at `pos` and returns it in a node handle: nothing is copied or freed,
    /// and other iterators stay valid. O(log n).
    node_type extract(const_iterator pos) noexcept {
        unlink(pos.n_);
        return node_type(typename node_type::adopt(), static_cast<stored_node *>(pos.n_),
                         get_allocator());
    }
    /// Unlinks the element with key `k` into a node handle, or returns an empty handle. O(log n).
    node_type extract(const key_type &k) { return extract_node(find_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent,
              class = std::enable_if_t<!std::is_convertible<K &&, const_iterator>::value>>
    node_type extract(K &&k) {
        return extract_node(find_node(k));
    }

    // Links the handle's element unless its key is present. If the
    // comparator throws, the element stays in the handle.
    /// Links the element of `nh` as insert(v) does: nothing is allocated or copied. Unique keys:
    /// returns where the key's element is, whether it went in, and the handle (empty unless the
    /// key was present). Equal keys: returns the element, or end() for an empty handle. If the
    /// comparator throws, the element stays in `nh`. O(log n).
    handle_result insert(node_type &&nh) {
        if constexpr (Unique) {
            if (nh.empty())
                return {end(), false, node_type()};
            const std::pair<node_base *, bool> r = insert_handle(nullptr, nh);
            return {make_it(r.first), r.second, r.second ? node_type() : std::move(nh)};
        } else {
            return nh.empty() ? end() : make_it(insert_handle(nullptr, nh).first);
        }
    }
    /// As insert(nh), using `hint` as insert(hint, v) does; returns where the key's element is.
    /// If the key was present the element stays in `nh`.
    iterator insert(const_iterator hint, node_type &&nh) {
        return nh.empty() ? end() : make_it(insert_handle(hint.n_, nh).first);
    }

    // Moves into *this every element of `source` whose key is absent here,
    // relinking the nodes (nothing is allocated or copied); the others stay
    // in `source`. Iterators to moved elements now refer into *this. The
    // allocators must compare equal.
    /// Moves into this container every element of `source` whose key is absent here (for unique
    /// keys; with equal keys every element, each after the equal ones here), relinking the nodes
    /// (nothing is allocated or copied); the rest stay in `source`. From a multi container into a
    /// unique one, the first of each run of equal keys moves. This form, for a source with
    /// another comparator type or the other kind of keys, goes one element at a time:
    /// O(m log(n + m)). Iterators to moved elements now refer into this container. The
    /// allocators must be equal.
    template <class C2, bool U2>
    void merge(tree<Key, V, KeyOf, C2, Allocator, MutableValues, U2> &source) {
        if (static_cast<const void *>(std::addressof(source)) == static_cast<const void *>(this))
            return;
        check_room_for_merge(source);
        merge_one_by_one(source);
    }
    /// @overload
    template <class C2, bool U2>
    void merge(tree<Key, V, KeyOf, C2, Allocator, MutableValues, U2> &&source) {
        merge(source);
    }

    // Releases the nodes in post-order, without recursion.
    /// Destroys every element. O(n); never throws.
    void clear() noexcept {
        destroy_subtree(impl_.hdr.release());
    }

private:
    // std::map::merge's way, correct whatever order the source keeps: one
    // descent of *this per element, with our comparator. With equal keys
    // here every element finds a slot, after its equals.
    template <class C2, bool U2>
    void merge_one_by_one(tree<Key, V, KeyOf, C2, Allocator, MutableValues, U2> &source) {
        for (node_base *n = source.impl_.hdr.leftmost; n != source.end_node();) {
            node_base *const after = next(n);
            const slot s = find_slot(key_of(n));
            if (!s.found) {
                check_room();
                source.unlink(n);
                link_new(s, n);
            }
            n = after;
        }
    }

    // A merge that could pass max_size() is refused before anything moves
    // when it would: the keys the source would bring are counted first (one
    // lookup each), so a full container still merges a source of keys it
    // already holds, and never stops half way. With equal keys here all of
    // the source comes; from a multi source into unique keys, a run of
    // copies brings one (copies out of this comparator's order may each be
    // counted: the check then refuses early, never late).
    template <class C2, bool U2>
    void check_room_for_merge(
        const tree<Key, V, KeyOf, C2, Allocator, MutableValues, U2> &source) const {
        if (source.size() <= max_size() - size())
            return;
        size_type absent = Unique ? 0u : source.size();
        const node_base *before = nullptr;
        for (const node_base *n = source.impl_.hdr.leftmost; Unique && n != source.end_node();
             before = n, n = next(n)) {
            if (!U2 && before && !comp()(key_of(before), key_of(n)))
                continue;
            absent += find_node(key_of(n)) == end_node() ? 1u : 0u;
        }
        if (absent > max_size() - size())
            PRTREE_THROW(std::length_error, "pr container: too many elements");
    }

public:

    // ---- Whole trees and set algebra (pr/detail/bulk.hpp) ---------------
    //
    // None of these allocates or copies an element: nodes are relinked, and
    // iterators follow their elements, into the other container when they
    // move. The tree is detached from its header for the work (the core's
    // whole-tree operations want a root without a parent) and hung back
    // after it, also when the comparator throws.

    /// Relinks the elements into a tree of least internal path length:
    /// O(n) time, O(1) extra memory, no comparison. Iterators stay valid.
    void rebalance() noexcept {
        const size_type n = size();
        impl_.hdr.adopt(rebalance_tree(impl_.hdr.release(), n, update()));
    }

    /// Appends `other`, whose keys must all order after those of *this (for
    /// equal keys: none before them; one comparison decides): O(log n).
    /// Throws std::invalid_argument otherwise,
    /// and std::length_error beyond max_size(), with nothing changed. With
    /// allocators that compare unequal the elements are moved over in O(n)
    /// instead; if that throws, *this is unchanged and `other` keeps its
    /// elements (a map's mapped values possibly moved from).
    void join(tree &&other) {
        if (std::addressof(other) == this)
            PRTREE_THROW(std::invalid_argument, "pr container: join with itself");
        if (other.empty())
            return;
        if (!empty() && !in_order(impl_.hdr.rightmost, other.impl_.hdr.leftmost))
            PRTREE_THROW(std::invalid_argument, "pr container: join of keys out of order");
        if (other.size() > max_size() - size())
            PRTREE_THROW(std::length_error, "pr container: too many elements");
        if constexpr (!node_traits::is_always_equal::value) {
            if (!(node_alloc() == other.node_alloc())) {
                // Nodes cannot change allocators: build the copies in a tree
                // of our own first (in O(n)), so that *this is unchanged if
                // that throws. A map's values are moved (its keys, const,
                // are copied, so `other` keeps its order); a set's copied.
                tree moved(comp(), get_allocator());
                if constexpr (MutableValues)
                    moved.load_ascending(std::make_move_iterator(other.begin()),
                                         std::make_move_iterator(other.end()), true);
                else
                    moved.load_ascending(other.begin(), other.end(), true);
                other.clear();
                impl_.hdr.adopt(
                    detail::join(impl_.hdr.release(), moved.impl_.hdr.release(), update()));
                return;
            }
        }
        impl_.hdr.adopt(detail::join(impl_.hdr.release(), other.impl_.hdr.release(), update()));
    }

    /// std::map::merge for a source of the same type, in O(m log(n/m + 1))
    /// comparisons for sizes m <= n by splitting and joining: every element
    /// whose key is absent here (with equal keys: every element, after the
    /// equal ones here) moves over, node and all; the others stay in
    /// `source`. If the comparator throws, every element is in exactly one
    /// of the two, both valid. The allocators must compare equal.
    void merge(tree &source) {
        if (std::addressof(source) == this || source.empty())
            return;
        // A source much smaller than *this goes in element by element (and
        // so does one that would overflow, up to the limit): m descents that
        // share their upper levels miss the cache less than the nodes the
        // union touches, each read with its children and grandchildren.
        // Measured at n = 1e6, one by one wins up to m = n / 10 and loses
        // twofold at m = n.
        check_room_for_merge(source);
        if (source.size() * 8 < size()) {
            merge_one_by_one(source);
            return;
        }
        node_base *dst = impl_.hdr.release();
        node_base *src = source.impl_.hdr.release();
        PRTREE_TRY {
            if constexpr (Unique)
                detail::merge(dst, src, node_order(), update());
            else
                detail::merge_all(dst, src, node_order(), update());
        } PRTREE_CATCH_ALL {
            impl_.hdr.adopt(dst);
            source.impl_.hdr.adopt(src);
            PRTREE_RETHROW;
        }
        impl_.hdr.adopt(dst);
        source.impl_.hdr.adopt(src);
    }
    /// @overload
    void merge(tree &&source) { merge(source); }

    /// Erases every element whose key is not in `other` (intersect) or is in
    /// it (subtract), in O(m log(n/m + 1)) comparisons plus the erasures;
    /// `other` is only read. With equal keys the copies count, as for
    /// std::set_intersection and std::set_difference: of a key's a copies
    /// here and b in `other`, intersect keeps the first min(a, b) and
    /// subtract the last a - b. A throwing comparator leaves *this valid,
    /// with some of those elements not yet erased.
    void intersect(const tree &other) {
        if (std::addressof(other) != this)
            keep_matching_keys(other, true);
    }
    /// Erases every element whose key is in `other`; costs and guarantees as for intersect.
    void subtract(const tree &other) {
        if (std::addressof(other) == this)
            clear();
        else
            keep_matching_keys(other, false);
    }

    // ---- Lookup ---------------------------------------------------------

    /// The element with key `k` (with equal keys, the first of them), or end(). O(log n).
    iterator find(const key_type &k) { return make_it(find_node(k)); }
    /// @overload
    const_iterator find(const key_type &k) const { return make_cit(find_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    iterator find(const K &k) {
        return make_it(find_node(k));
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    const_iterator find(const K &k) const {
        return make_cit(find_node(k));
    }

    /// Whether an element has key `k`. O(log n).
    bool contains(const key_type &k) const { return find_node(k) != impl_.hdr.end_node(); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    bool contains(const K &k) const {
        return find_node(k) != impl_.hdr.end_node();
    }

    /// Number of elements with key `k` (0 or 1 for unique keys), by rank: O(log n) whatever
    /// the number of copies.
    size_type count(const key_type &k) const {
        if constexpr (Unique)
            return contains(k) ? 1u : 0u;
        else
            return run_count(k);
    }
    // Even with unique keys a transparent comparator may find several
    // elements equivalent to `k`: count them all, from the weights.
    /// Number of elements equivalent to `k` under a transparent comparator (several may be). O(log n).
    template <class K, class C = Compare, class = typename C::is_transparent>
    size_type count(const K &k) const {
        return run_count(k);
    }

    /// The first element whose key is not before `k`, or end(). O(log n).
    iterator lower_bound(const key_type &k) { return make_it(lower_node(k)); }
    /// @overload
    const_iterator lower_bound(const key_type &k) const { return make_cit(lower_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    iterator lower_bound(const K &k) {
        return make_it(lower_node(k));
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    const_iterator lower_bound(const K &k) const {
        return make_cit(lower_node(k));
    }

    /// The first element whose key is after `k`, or end(). O(log n).
    iterator upper_bound(const key_type &k) { return make_it(upper_node(k)); }
    /// @overload
    const_iterator upper_bound(const key_type &k) const { return make_cit(upper_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    iterator upper_bound(const K &k) {
        return make_it(upper_node(k));
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    const_iterator upper_bound(const K &k) const {
        return make_cit(upper_node(k));
    }

    /// The range of elements equivalent to `k`: lower_bound(k), upper_bound(k). O(log n).
    std::pair<iterator, iterator> equal_range(const key_type &k) {
        const auto r = key_run(k);
        return {make_it(r.first), make_it(r.second)};
    }
    /// @overload
    std::pair<const_iterator, const_iterator> equal_range(const key_type &k) const {
        const auto r = key_run(k);
        return {make_cit(r.first), make_cit(r.second)};
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    std::pair<iterator, iterator> equal_range(const K &k) {
        const auto r = run_bounds(k);
        return {make_it(r.first), make_it(r.second)};
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    std::pair<const_iterator, const_iterator> equal_range(const K &k) const {
        const auto r = run_bounds(k);
        return {make_cit(r.first), make_cit(r.second)};
    }

    // ---- Order statistics (through the weights, O(log n)) ---------------

    // The k-th smallest element (0-based), or end() when k >= size().
    /// The element of rank `k` (0-based), or end() when k >= size(). O(log n).
    iterator nth(size_type k) noexcept { return make_it(nth_node(k)); }
    /// @overload
    const_iterator nth(size_type k) const noexcept { return make_cit(nth_node(k)); }

    // Number of elements before `it`; size() for end().
    /// Number of elements before `it`; size() for end(). O(log n); compares no keys.
    size_type rank(const_iterator it) const noexcept {
        return detail::rank<node_base>(it.n_);
    }

    // Number of elements whose key orders before `k`, present or not.
    /// Number of elements whose key is before `k`, present or not. O(log n).
    size_type index_of(const key_type &k) const { return count_less(k); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    size_type index_of(const K &k) const {
        return count_less(k);
    }

    // ---- Diagnostics ----------------------------------------------------

    // Checks every invariant: parent links, weights, key order between
    // neighbours (strict for unique keys), and the cached leftmost/rightmost nodes. O(n).
    /// Checks every invariant (parent links, weights, key order between neighbours, the cached first
    /// and last elements). O(n).
    bool verify() const {
        // The header is checked as the top node of a tree of size() + 1: its
        // weight, the root's parent link, and its place after every element
        // in order (it has no key, so it orders after anything).
        const tree_header &h = impl_.hdr;
        const node_base *end = h.end_node();
        if (!pr::detail::verify(end, size() + 1u, [&](const node_base *a, const node_base *b) {
                return b == end || in_order(a, b);
            }))
            return false;
        const node_base *root = h.root();
        if (!root)
            return h.leftmost == end && h.rightmost == end;
        return h.leftmost == leftmost(root) && h.rightmost == rightmost(root);
    }

    // Calls f(value) for every element in post-order (left subtree, right
    // subtree, node): with the keys in order this determines the shape.
    /// Calls `f(element)` for every element in post-order (left subtree, right subtree, node);
    /// with the key order, this sequence pins the shape. O(n), no recursion.
    template <class F>
    void walk_postorder(F &&f) const {
        // The root's parent is the header, so the step after the root is
        // the header: that is where the walk ends.
        const node_base *const top = end_node();
        for (const node_base *n = first_postorder(impl_.hdr.root()); n && n != top;
             n = next_postorder(n))
            f(static_cast<const stored_node *>(n)->value);
    }

    // Height of the tree (a single node has 0; 0 when empty too).
    /// Height of the tree: 0 for one element, and for none. O(n).
    size_type height() const noexcept {
        return empty() ? 0u : pr::detail::height(impl_.hdr.root());
    }

protected:
    /// @cond PRTREE_INTERNAL
    // ---- Insertion primitives (for the containers built on this tree) ----

    // Looks `k` up and, only when no element has an equal key, builds a node
    // from `args` and links it: a present key costs no allocation and leaves
    // `args` untouched. `k` may refer into `args`: it is read before they
    // are used.
    template <class K, class... Args>
    std::pair<iterator, bool> insert_unique(const K &k, Args &&...args) {
        return insert_at(find_slot(k), std::forward<Args>(args)...);
    }
    template <class K, class... Args>
    std::pair<iterator, bool> insert_unique_hint(const_iterator hint, const K &k,
                                                 Args &&...args) {
        return insert_at(hint_slot(hint.n_, k), std::forward<Args>(args)...);
    }

    // Inserts a value built from `v`. When `v` holds a key_type where the
    // key is read from (a value_type, a pair with the key type first, a key
    // for a set), that key is looked up before anything is built; anything
    // else is built first, as by emplace, so that what is compared is the
    // converted key (comparing 1.5 and 1.7 through a transparent comparator
    // would keep two elements that both become 1).
    //
    // With equal keys every value goes in, so it is built first and its slot
    // found after: the comparisons are the same, and there is no lookup to
    // save.
    template <class Arg>
    insert_result insert_value(Arg &&v) {
        if constexpr (Unique && holds_key<Arg>::value)
            return insert_unique(KeyOf()(v), std::forward<Arg>(v));
        else
            return emplace_at(nullptr, std::forward<Arg>(v));
    }
    template <class Arg>
    insert_result insert_value_hint(const_iterator hint, Arg &&v) {
        if constexpr (Unique && holds_key<Arg>::value)
            return insert_unique_hint(hint, KeyOf()(v), std::forward<Arg>(v));
        else
            return emplace_at(hint.n_, std::forward<Arg>(v));
    }

    // Into an empty container, ascending input is loaded in O(n) (see
    // load_ascending); otherwise, and from the first key out of order, each
    // element goes in through the end() hint, one comparison each when the
    // input is sorted.
    template <class InputIt>
    void insert_range(InputIt first, InputIt last) {
        if (empty()) {
            load_ascending(first, last, false);
            return;
        }
        for (; first != last; ++first)
            insert_value_hint(end(), *first);
    }

    // Moves the elements with keys not less than `k` into a new container
    // of the derived type, which it returns. O(log n) comparisons; a
    // throwing comparator changes nothing.
    template <class Derived, class K>
    Derived split_off(const K &k) {
        Derived out(comp(), get_allocator());
        node_base *root = impl_.hdr.release();
        node_base *lo, *hi;
        PRTREE_TRY {
            const Compare &c = comp();
            detail::split(root, [&c, &k](const node_base *n) { return !c(key_of(n), k); }, lo,
                          hi, update());
        } PRTREE_CATCH_ALL {
            impl_.hdr.adopt(root);  // the descent compares before it cuts
            PRTREE_RETHROW;
        }
        impl_.hdr.adopt(lo);
        static_cast<tree &>(out).impl_.hdr.adopt(hi);
        return out;
    }

    // ---- For the augmented containers (pr/augmented.hpp) ----------------
    node_base *root_node() const noexcept { return impl_.hdr.root(); }
    node_base *header_node() const noexcept { return end_node(); }
    static node_base *node_of(const_iterator it) noexcept { return it.n_; }
    static const_iterator iterator_of(node_base *n) noexcept { return make_cit(n); }
    static const Key &key_at(const node_base *n) noexcept { return key_of(n); }
    const Compare &key_order() const noexcept { return comp(); }

    /// @endcond

private:
    // Lookups of a key_type under a cheap comparison stop at an equal key,
    // when there is only one.
    template <class K>
    using stops_at_equal =
        std::integral_constant<bool, Unique && cheap_compare<Key, Compare>::value &&
                                         std::is_same<std::remove_cv_t<K>, Key>::value>;

    // The slot a key belongs in: `found` when an equal key is stored,
    // otherwise the parent to link under (null: empty tree) and the side.
    struct slot {
        node_base *found;
        node_base *parent;
        bool left;
    };

    const Compare &comp() const noexcept { return impl_.comp_get(); }
    Compare &comp() noexcept { return impl_.comp_get(); }

    static const Key &key_of(const node_base *n) noexcept {
        return KeyOf()(static_cast<const stored_node *>(n)->value);
    }

    static iterator make_it(node_base *n) noexcept { return iterator(n); }
    static const_iterator make_cit(node_base *n) noexcept { return const_iterator(n); }
    node_base *end_node() const noexcept { return impl_.hdr.end_node(); }

    // The k-th element, or the header when k >= size().
    node_base *nth_node(size_type k) const noexcept {
        return k < size() ? select(impl_.hdr.root(), k) : end_node();
    }

    void check_room() const { check_room_for(size()); }

    // One comparison per level, as std::map does: descend by `k < key`,
    // remembering the last node where the descent went right; only that
    // node can hold a key equal to k. For an absent key this ends at the
    // same leaf slot as a three-way descent, so the shape matches the C
    // module's. With equal keys that descent passes every equal key on its
    // right, so it ends at the slot after the last of them, where a new
    // copy goes.
    template <class K>
    slot find_slot(const K &k) const {
        node_base *parent = nullptr;
        node_base *last_right = nullptr;
        bool left = true;
        const Compare &c = comp();
        descend(impl_.hdr.root(), [&](node_base *x) {
            parent = x;
            left = c(k, key_of(x));
            // The rebalancing climb after the link reads the weight of the
            // sibling at every level: fetch it now, in parallel with the
            // descent, rather than one miss at a time on the way back up.
            PRTREE_PREFETCH(left ? x->rlink : x->llink);
            last_right = left ? last_right : x;
            return left ? step::left : step::right;
        });
        if constexpr (Unique) {
            if (last_right && !c(key_of(last_right), k))
                return {last_right, nullptr, false};
        }
        return {nullptr, parent, left};
    }

    // The slot before the first key equal to `k` (equal keys only).
    template <class K>
    slot lower_slot(const K &k) const {
        node_base *parent = nullptr;
        bool left = true;
        const Compare &c = comp();
        descend(impl_.hdr.root(), [&](node_base *x) {
            parent = x;
            left = !c(key_of(x), k);
            return left ? step::left : step::right;
        });
        return {nullptr, parent, left};
    }

    // With equal keys the hint picks the place among them: the new element
    // goes as close before `pos` as the order allows, as the standard says
    // for the multi containers (and as libstdc++ does, case for case).
    //
    //   k fits between prev(pos) and pos     right there
    //   k is before prev(pos)                after the last key equal to k
    //   k is after pos, not after next(pos)  between pos and next(pos)
    //   k is after next(pos)                 before the first key equal to k
    //
    // Each of these is the nearest place before the hint that keeps the
    // order: from a hint left of k's run the nearest is the run's start.
    template <class K>
    slot hint_slot_equal(node_base *pos, const K &k) const {
        const Compare &c = comp();
        const tree_header &h = impl_.hdr;
        if (pos == h.end_node()) {
            if (!empty() && !c(k, key_of(h.rightmost)))
                return {nullptr, h.rightmost, false};
            return find_slot(k);
        }
        if (!c(key_of(pos), k)) {
            if (pos == h.leftmost)
                return {nullptr, pos, true};
            node_base *before = prev(pos);
            if (!c(k, key_of(before)))
                return before->rlink ? slot{nullptr, pos, true} : slot{nullptr, before, false};
            return find_slot(k);
        }
        if (pos == h.rightmost)
            return {nullptr, pos, false};
        node_base *after = next(pos);
        if (!c(key_of(after), k))
            return pos->rlink ? slot{nullptr, after, true} : slot{nullptr, pos, false};
        return lower_slot(k);
    }

    // Uses the hint when the key belongs right before it (or right after
    // it); otherwise falls back to a full descent. The slot for an absent key
    // is unique, so the shape does not depend on the hint.
    template <class K>
    slot hint_slot(node_base *pos, const K &k) const {
        if constexpr (!Unique)
            return hint_slot_equal(pos, k);
        const Compare &c = comp();
        const tree_header &h = impl_.hdr;
        if (pos == h.end_node()) {
            if (!empty() && c(key_of(h.rightmost), k))
                return {nullptr, h.rightmost, false};
            return find_slot(k);
        }
        if (c(k, key_of(pos))) {
            if (pos == h.leftmost)
                return {nullptr, pos, true};
            node_base *before = prev(pos);
            if (c(key_of(before), k))
                return before->rlink ? slot{nullptr, pos, true} : slot{nullptr, before, false};
            return find_slot(k);
        }
        if (c(key_of(pos), k)) {
            if (pos == h.rightmost)
                return {nullptr, pos, false};
            node_base *after = next(pos);
            if (c(k, key_of(after)))
                return pos->rlink ? slot{nullptr, after, true} : slot{nullptr, pos, false};
            return find_slot(k);
        }
        return {pos, nullptr, false};
    }

    // The searches below run on the core's descent with one comparison per
    // level. Each policy records its candidate and picks the next link by
    // selection rather than by a branch (both links share the node's cache
    // line): a branch that goes either way at random costs more than it
    // saves by speculating.
    template <class K>
    node_base *lower_node(const K &k) const {
        node_base *y = end_node();
        const Compare &c = comp();
        descend(impl_.hdr.root(), [&](node_base *x) {
            const bool right = c(key_of(x), k);
            y = right ? y : x;
            return right ? step::right : step::left;
        });
        return y;
    }

    template <class K>
    node_base *upper_node(const K &k) const {
        node_base *y = end_node();
        const Compare &c = comp();
        descend(impl_.hdr.root(), [&](node_base *x) {
            const bool left = c(k, key_of(x));
            y = left ? x : y;
            return left ? step::left : step::right;
        });
        return y;
    }

    // With cheap comparisons the descent stops at an equal key: the levels
    // it saves are the deepest, least cached ones. Otherwise one comparison
    // per level down to a leaf, then one more, as std::map does.
    template <class K>
    node_base *find_node(const K &k) const {
        if constexpr (stops_at_equal<K>::value) {
            // For these keys equivalence is equality. Testing it first, then
            // picking the child, measured faster on misses than two ordered
            // comparisons.
            const Compare &c = comp();
            node_base *x = descend(impl_.hdr.root(), [&](node_base *n) {
                const Key &nk = key_of(n);
                return nk == k ? step::stop : c(k, nk) ? step::left : step::right;
            });
            return x ? x : end_node();
        } else {
            node_base *y = lower_node(k);
            return y != end_node() && !comp()(k, key_of(y)) ? y : end_node();
        }
    }

    // The elements with key `k`: for unique keys the lower bound and one
    // step at most, else the whole run.
    std::pair<node_base *, node_base *> key_run(const key_type &k) const {
        if constexpr (Unique) {
            node_base *lo = lower_node(k);
            return {lo, lo != end_node() && !comp()(k, key_of(lo)) ? next(lo) : lo};
        } else {
            return run_bounds(k);
        }
    }

    // The run of elements equivalent to `k`, as [first, last). Both ends
    // lie below the first node of the descent that is equivalent to k (or
    // the descent finds none): down to it the two bounds share their path,
    // then the lower bound goes on in its left subtree and the upper bound
    // in its right one. That is fewer comparisons than two descents from
    // the root, and no climb.
    template <class K>
    std::pair<node_base *, node_base *> run_bounds(const K &k) const {
        const Compare &c = comp();
        node_base *hi = end_node();
        for (node_base *x = impl_.hdr.root(); x;) {
            if (c(key_of(x), k)) {
                x = x->rlink;
            } else if (c(k, key_of(x))) {
                hi = x;
                x = x->llink;
            } else {
                node_base *lo = x;
                for (node_base *y = x->llink; y;) {
                    const bool before = c(key_of(y), k);
                    lo = before ? lo : y;
                    y = before ? y->rlink : y->llink;
                }
                for (node_base *y = x->rlink; y;) {
                    const bool after = c(k, key_of(y));
                    hi = after ? y : hi;
                    y = after ? y->llink : y->rlink;
                }
                return {lo, hi};
            }
        }
        return {hi, hi};
    }

    // The number of elements equivalent to `k`, from the weights along the
    // same descents as run_bounds: going left from an equivalent node of the
    // left part counts it and its right subtree, going right from one of
    // the right part counts it and its left subtree.
    template <class K>
    size_type run_count(const K &k) const {
        const Compare &c = comp();
        for (const node_base *x = impl_.hdr.root(); x;) {
            if (c(key_of(x), k)) {
                x = x->rlink;
            } else if (c(k, key_of(x))) {
                x = x->llink;
            } else {
                size_type n = 1;
                for (const node_base *y = x->llink; y;) {
                    const bool before = c(key_of(y), k);
                    n += before ? 0u : weight(y->rlink);
                    y = before ? y->rlink : y->llink;
                }
                for (const node_base *y = x->rlink; y;) {
                    const bool after = c(k, key_of(y));
                    n += after ? 0u : weight(y->llink);
                    y = after ? y->llink : y->rlink;
                }
                return n;
            }
        }
        return 0;
    }

    template <class K>
    size_type count_less(const K &k) const {
        // Going right from x passes x and its left subtree, weight(x) minus
        // the weight of the right child. Both weights are read on the path
        // itself: weight(x) is added when leaving x to the right, and the
        // child's weight is taken off on arriving there (1 for a null link).
        // The left child, which the descent never visits, is not read.
        size_type r = 0;
        size_type came_right = 0;
        const Compare &c = comp();
        const node_base *stop = descend(impl_.hdr.root(), [&](const node_base *x) {
            r -= came_right * x->weight;
            if constexpr (stops_at_equal<K>::value) {
                if (key_of(x) == k) {  // add the left subtree and stop
                    r += x->weight - weight(x->rlink) - 1u;
                    return step::stop;
                }
            }
            const bool right = c(key_of(x), k);
            r += right ? x->weight : 0u;
            came_right = right;
            return right ? step::right : step::left;
        });
        return stop ? r : r - came_right;
    }

    template <class Arg, class = void>
    struct holds_key : std::false_type {};
    template <class Arg>
    struct holds_key<Arg, std::enable_if_t<std::is_same<
                              std::remove_cv_t<std::remove_reference_t<decltype(KeyOf()(
                                  std::declval<const std::remove_reference_t<Arg> &>()))>>,
                              Key>::value>> : std::true_type {};

    template <class... Args>
    std::pair<iterator, bool> insert_at(const slot &s, Args &&...args) {
        if (s.found)
            return {make_it(s.found), false};
        check_room();
        return {link_new(s, create_node(std::forward<Args>(args)...)), true};
    }

    // Builds the node, then links it where its key belongs (through `hint`
    // unless null), or destroys it when an equal key is there: a full
    // container still finds the keys it holds.
    template <class... Args>
    insert_result emplace_at(node_base *hint, Args &&...args) {
        stored_node *n = create_node(std::forward<Args>(args)...);
        std::pair<node_base *, bool> r;
        PRTREE_TRY {
            r = link_or_find(hint, n);
        } PRTREE_CATCH_ALL {
            destroy_node(n);
            PRTREE_RETHROW;
        }
        if constexpr (Unique) {
            if (!r.second)
                destroy_node(n);
            return {make_it(r.first), r.second};
        } else {
            return make_it(r.first);
        }
    }

    static iterator position_of(const std::pair<iterator, bool> &r) noexcept { return r.first; }
    static iterator position_of(iterator it) noexcept { return it; }

    // Whether the key of `a` may stand right before that of `b`: strictly
    // before for unique keys, not after for equal ones.
    bool in_order(const node_base *a, const node_base *b) const {
        if constexpr (Unique)
            return comp()(key_of(a), key_of(b));
        else
            return !comp()(key_of(b), key_of(a));
    }

    // Links the detached node `n` where its key belongs (looking through
    // `hint` unless null) and returns it, or returns the element with an
    // equal key and leaves `n` alone. Throws if the comparator does, or
    // std::length_error when `n` would be one element too many (the key is
    // looked up first), leaving `n` alone then too.
    std::pair<node_base *, bool> link_or_find(node_base *hint, node_base *n) {
        const slot s = hint ? hint_slot(hint, key_of(n)) : find_slot(key_of(n));
        if (s.found)
            return {s.found, false};
        check_room();
        link_new(s, n);
        return {n, true};
    }

    node_type extract_node(node_base *n) {
        return n == end_node() ? node_type() : extract(make_cit(n));
    }

    std::pair<node_base *, bool> insert_handle(node_base *hint, node_type &nh) {
        const std::pair<node_base *, bool> r = link_or_find(hint, nh.node_);
        if (r.second)
            nh.release();
        return r;
    }

    // Links a created node into the slot and rebalances; cannot fail.
    iterator link_new(const slot &s, node_base *n) noexcept {
        tree_header &h = impl_.hdr;
        if (!s.parent) {
            h.leftmost = h.rightmost = n;
        } else if (s.left) {
            if (s.parent == h.leftmost)
                h.leftmost = n;
        } else if (s.parent == h.rightmost) {
            h.rightmost = n;
        }
        // The climb after the link must stop at the root, not rebalance the
        // header too: detach the root for it, then hang it back.
        if (h.llink)
            h.llink->parent = nullptr;
        link_and_rebalance(h.llink, s.parent, n, s.left, update());
        h.llink->parent = &h;
        h.weight = h.llink->weight + 1u;
        return make_it(n);
    }

    // Takes `n` out of the tree, keeping the cached first and last elements;
    // the node keeps its value and is not released.
    void unlink(node_base *n) noexcept {
        // Removal works with the header attached: rotations at the root
        // repoint the header's left link, and the splice takes one off every
        // weight up to and including the header's.
        tree_header &h = impl_.hdr;
        node_base *const first = h.leftmost;
        if (n == first)
            h.leftmost = next(n);
        if (n == h.rightmost)
            h.rightmost = n == first ? h.end_node() : prev(n);
        if constexpr (update::active) {
            // Summaries are redone up to the root only: the header has none.
            h.llink->parent = nullptr;
            remove_node(h.llink, n, update());
            if (h.llink)
                h.llink->parent = &h;
            h.weight = weight(h.llink) + 1u;
        } else {
            remove_node(h.llink, n);
        }
    }

    template <class... Args>
    stored_node *create_node(Args &&...args) {
        node_allocator &na = node_alloc();
        node_pointer p = node_traits::allocate(na, 1);
        stored_node *n = std::addressof(*p);
        ::new (static_cast<void *>(n)) stored_node;
        PRTREE_TRY {
            node_traits::construct(na, std::addressof(n->value), std::forward<Args>(args)...);
        } PRTREE_CATCH_ALL {
            n->~stored_node();
            node_traits::deallocate(na, p, 1);
            PRTREE_RETHROW;
        }
        return n;
    }

    void destroy_node(node_base *b) noexcept { release_node(node_alloc(), b); }

    // Releases every node below the detached root `n` (parent null, or
    // null itself) in post-order, as the C module empties.
    void destroy_subtree(node_base *n) noexcept {
        dispose_postorder(n, [this](node_base *x) { destroy_node(x); });
    }

    // Clones the source's nodes one by one, keeping links and weights, so
    // the copy has the same shape. `get(node)` yields what to construct the
    // new value from. On an exception everything built so far is released
    // and the container stays empty.
    template <class Get>
    void copy_from(const tree &other, Get get) {
        const node_base *src = other.impl_.hdr.root();
        if (!src)
            return;
        const node_base *const src_top = src->parent;
        node_base *root = nullptr;
        PRTREE_TRY {
            node_base *dst = root = clone_node(src, nullptr, get);
            // Walk the source in pre-order, cloning each child as it is
            // reached; `dst` shadows `src`.
            while (src != src_top) {
                if (src->llink && !dst->llink) {
                    dst->llink = clone_node(src->llink, dst, get);
                    src = src->llink;
                    dst = dst->llink;
                } else if (src->rlink && !dst->rlink) {
                    dst->rlink = clone_node(src->rlink, dst, get);
                    src = src->rlink;
                    dst = dst->rlink;
                } else {
                    src = src->parent;
                    dst = dst->parent;
                }
            }
        } PRTREE_CATCH_ALL {
            destroy_subtree(root);
            PRTREE_RETHROW;
        }
        impl_.hdr.adopt(root);
    }

    template <class Get>
    node_base *clone_node(const node_base *src, node_base *parent, Get &get) {
        node_base *n = create_node(get(static_cast<const stored_node *>(src)));
        n->parent = parent;
        n->llink = n->rlink = nullptr;
        n->weight = src->weight;
        if constexpr (update::active)
            static_cast<stored_node *>(n)->summary =
                static_cast<const stored_node *>(src)->summary;
        return n;
    }

    // ---- Whole-tree helpers ---------------------------------------------

    // The order of two nodes, of this tree or another of the same type.
    auto node_order() const {
        const Compare &c = comp();
        return [&c](const node_base *x, const node_base *y) { return c(key_of(x), key_of(y)); };
    }

    void keep_matching_keys(const tree &other, bool keep_common) {
        node_base *t = impl_.hdr.release();
        const auto drop = [this](node_base *sub) { destroy_subtree(sub); };
        PRTREE_TRY {
            const node_base *o = other.impl_.hdr.root();
            if constexpr (Unique)
                keep_matching(t, o, keep_common, node_order(), drop, update());
            else
                keep_counted(t, o, keep_common, node_order(), drop, update());
        } PRTREE_CATCH_ALL {
            impl_.hdr.adopt(t);
            PRTREE_RETHROW;
        }
        impl_.hdr.adopt(t);
    }

    // Releases a chain of nodes linked backwards through llink.
    void destroy_chain(node_base *tail) noexcept {
        while (tail) {
            node_base *const before = tail->llink;
            destroy_node(tail);
            tail = before;
        }
    }

    // Fills the empty container from [first, last) while the keys come in
    // strictly ascending order (with repeats, for equal keys): each element
    // is built into a node chained to the one before, its key compared with
    // that one's (n - 1 comparisons in all), and the chain becomes a tree
    // of least internal path length in O(n) at the end, without a rotation.
    // At the first key out of order, `promised` (the sorted constructors)
    // throws
    // std::invalid_argument with nothing kept; otherwise the chain so far
    // becomes the tree and the rest goes in element by element, as if
    // inserted one at a time. An exception before that leaves the container
    // empty, nothing leaked.
    template <class InputIt>
    void load_ascending(InputIt first, InputIt last, bool promised) {
        node_base *tail = nullptr;
        size_type n = 0;
        stored_node *stray = nullptr;  // the first node out of order
        PRTREE_TRY {
            for (; first != last; ++first) {
                // Full: what follows may still hold keys already present,
                // which the element-wise path below finds; promised input
                // has none.
                if (n >= max_size()) {
                    if (promised)
                        check_room_for(n);
                    break;
                }
                stored_node *x = create_node(*first);
                bool ascending;
                PRTREE_TRY {
                    ascending = !tail || in_order(tail, x);
                } PRTREE_CATCH_ALL {
                    destroy_node(x);
                    PRTREE_RETHROW;
                }
                if (!ascending) {
                    stray = x;
                    break;
                }
                x->llink = tail;
                x->rlink = nullptr;
                tail = x;
                ++n;
            }
            if (stray && promised) {
                destroy_node(stray);
                PRTREE_THROW(std::invalid_argument,
                             Unique ? "pr container: sorted_unique input not in strictly "
                                      "ascending order"
                                    : "pr container: sorted_equivalent input not in ascending "
                                      "order");
            }
        } PRTREE_CATCH_ALL {
            destroy_chain(tail);
            PRTREE_RETHROW;
        }
        impl_.hdr.adopt(build_from_chain(tail, n, update()));
        if (stray) {
            std::pair<node_base *, bool> r;
            PRTREE_TRY {
                r = link_or_find(nullptr, stray);
            } PRTREE_CATCH_ALL {
                destroy_node(stray);
                PRTREE_RETHROW;
            }
            if (!r.second)
                destroy_node(stray);
            ++first;
        }
        for (; first != last; ++first)
            insert_value_hint(end(), *first);
    }
    void check_room_for(size_type n) const {
        if (n >= max_size())
            PRTREE_THROW(std::length_error, "pr container: too many elements");
    }

    void steal(tree &other) noexcept {
        impl_.hdr.take(other.impl_.hdr);
    }

    // Move assignment's taking over of the nodes: the comparator first (the
    // one step that may throw), then the allocator if it propagates.
    void steal_assign(tree &other) noexcept(std::is_nothrow_move_assignable<Compare>::value) {
        comp() = std::move(other.comp());
        clear();
        if constexpr (node_traits::propagate_on_container_move_assignment::value)
            node_alloc() = std::move(other.node_alloc());
        steal(other);
    }
    void swap_alloc(tree &other, std::true_type) noexcept {
        using std::swap;
        swap(node_alloc(), other.node_alloc());
    }
    void swap_alloc(tree &, std::false_type) noexcept {}

    node_allocator &node_alloc() noexcept { return impl_.alloc_get(); }
    const node_allocator &node_alloc() const noexcept { return impl_.alloc_get(); }

    // Comparator and allocator in empty bases, plus the header.
    struct impl : ebo<Compare, 0>, ebo<node_allocator, 1> {
        tree_header hdr;
        impl() : ebo<Compare, 0>(), ebo<node_allocator, 1>() {}
        template <class C, class A>
        impl(C &&c, A &&a)
            : ebo<Compare, 0>(std::forward<C>(c)), ebo<node_allocator, 1>(std::forward<A>(a)) {}
        Compare &comp_get() noexcept { return ebo<Compare, 0>::get(); }
        const Compare &comp_get() const noexcept { return ebo<Compare, 0>::get(); }
        node_allocator &alloc_get() noexcept { return ebo<node_allocator, 1>::get(); }
        const node_allocator &alloc_get() const noexcept { return ebo<node_allocator, 1>::get(); }
    };
    impl impl_;
};

/// Whether both hold equal elements in the same order. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator==(const tree<K, V, KO, C, A, M, U> &a, const tree<K, V, KO, C, A, M, U> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
#ifdef PRTREE_THREE_WAY
// The standard's synth-three-way: the elements' own <=> where they have
// one, else an order built from their <, as std::map compares with.
struct synth_three_way {
    template <class T>
    constexpr auto operator()(const T &a, const T &b) const {
        if constexpr (std::three_way_comparable<T>)
            return a <=> b;
        else
            return a < b   ? std::weak_ordering::less
                   : b < a ? std::weak_ordering::greater
                           : std::weak_ordering::equivalent;
    }
};
template <class T>
using synth_three_way_result =
    decltype(synth_three_way()(std::declval<const T &>(), std::declval<const T &>()));

/// Lexicographical three-way comparison of the elements, by their `<=>` or else their `<`
/// (C++20; `<`, `>`, `<=`, `>=` and `!=` are rewritten from it and from `==`). O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
synth_three_way_result<V> operator<=>(const tree<K, V, KO, C, A, M, U> &a,
                                      const tree<K, V, KO, C, A, M, U> &b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                  synth_three_way());
}
#else
/// Whether the contents differ. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator!=(const tree<K, V, KO, C, A, M, U> &a, const tree<K, V, KO, C, A, M, U> &b) {
    return !(a == b);
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator<(const tree<K, V, KO, C, A, M, U> &a, const tree<K, V, KO, C, A, M, U> &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator>(const tree<K, V, KO, C, A, M, U> &a, const tree<K, V, KO, C, A, M, U> &b) {
    return b < a;
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator<=(const tree<K, V, KO, C, A, M, U> &a, const tree<K, V, KO, C, A, M, U> &b) {
    return !(b < a);
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator>=(const tree<K, V, KO, C, A, M, U> &a, const tree<K, V, KO, C, A, M, U> &b) {
    return !(a < b);
}
#endif  // PRTREE_THREE_WAY

}  // namespace detail

/// Removes the elements that satisfy `pred`; returns how many. O(n log n) at
/// worst; iterators to the other elements stay valid.
//
// One template
// for pr::map and pr::set (it deduces their common base), found by
// argument-dependent lookup as C++20's std::erase_if is for std::map.
template <class K, class V, class KO, class C, class A, bool M, bool U, class Pred>
typename detail::tree<K, V, KO, C, A, M, U>::size_type erase_if(detail::tree<K, V, KO, C, A, M, U> &c,
                                                             Pred pred) {
    const auto before = c.size();
    for (auto it = c.begin(); it != c.end();) {
        if (pred(*it))
            it = c.erase(it);
        else
            ++it;
    }
    return before - c.size();
}

}  // namespace pr

#endif  // PRTREE_PR_DETAIL_TREE_HPP
