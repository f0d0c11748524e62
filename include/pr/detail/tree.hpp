// SPDX-License-Identifier: MIT
// The typed tree behind pr::map and pr::set: the ordered core
// (ordered_core.hpp) plus ownership. This file adds what depends on owning
// the elements: the allocator, node creation and destruction, copies and
// moves under the allocator rules, node handles, emplace and the ascending
// load. Lookups, order statistics, linking and the whole-tree operations are
// the core's; the balancing is pr/detail/balance.hpp's, the code the C module
// uses, so the same sequence of insertions and removals gives the same shape
// in both.
//
// The primitives everything else is built from:
//   find_slot / hint_slot   where a key is, or where it would be linked (core)
//   link_at(slot, node)     link a detached node there and rebalance (core)
//   link_or_find(hint, n)   both, for a node that already holds its value
//   unlink(node)            take a node out (rotated down, spliced), not freed
//   create_node / destroy_node, destroy_subtree   allocation and release
//   basic_header::adopt / release / take          hang a detached tree below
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
#include "pr/detail/ordered_core.hpp"
#include "pr/detail/tree_iterator.hpp"
#include "pr/detail/tree_node.hpp"
#include "pr/detail/tree_policy.hpp"
#include "pr/sorted_unique.hpp"

namespace pr {
namespace detail {

/// @cond PRTREE_INTERNAL
// Node-level access for the whole-tree algorithms that live outside the
// class (pr/parallel.hpp): the detached root, the order of two nodes, and
// node creation and release through the container's allocator.
template <class Tree>
struct node_access;

// The ordered core's view of the typed tree's nodes.
template <class Key, class V, class KeyOf, bool MutableValues, bool Unique>
struct typed_traits {
    using node = node_base;
    using value_type = V;
    using key_type = Key;
    using value_traits = node_value<V>;
    static const Key &key(const node_base *n) noexcept {
        return KeyOf()(static_cast<const value_node<V> *>(n)->value);
    }
    static constexpr bool constant_elements = !MutableValues;
    // One comparison per level (or equality first for cheap keys), as
    // std::map does; see ordered_core::find_node.
    static constexpr bool find_by_both_comparisons = false;
    // no_update, unless KeyOf names an augmentation (pr/augmented.hpp):
    // then nodes keep summaries that the policy keeps.
    using update = typename node_layout<V, KeyOf>::update;
    // False for pr::multimap and pr::multiset.
    static constexpr bool unique_keys = Unique;
};
/// @endcond

/// @cond PRTREE_INTERNAL
// The member type only the unique forms have: what inserting a node handle
// returns there (the multi forms return an iterator, as std::multimap does).
template <bool Unique, class Iterator, class NodeType>
struct unique_insert_types {
    /// What insert(node_type&&) returns: `position`, `inserted` and `node`.
    using insert_return_type = detail::insert_return_type<Iterator, NodeType>;
};
template <class Iterator, class NodeType>
struct unique_insert_types<false, Iterator, NodeType> {};
/// @endcond

/// The ordered container behind pr::map, pr::set, pr::multimap and
/// pr::multiset: a path-reduction tree with the interface of the standard
/// ordered containers plus O(log n) order statistics (nth, rank, index_of,
/// iterator moves by rank). `MutableValues` is false for sets, whose
/// iterators are constant; `Unique` is false for the multi containers, which
/// keep every element, equal keys in the order they went in (the ordered
/// core says what that changes: the insertion slot and the meaning of an
/// equal key). Here it changes only what an insertion returns and whether
/// a value is built before its key is looked up.
template <class Key, class V, class KeyOf, class Compare, class Allocator, bool MutableValues,
          bool Unique>
class tree : public ordered_core<typed_traits<Key, V, KeyOf, MutableValues, Unique>, Compare>,
             private ebo<typename std::allocator_traits<Allocator>::template rebind_alloc<
                             typename node_layout<V, KeyOf>::node>,
                         1>,
             public unique_insert_types<
                 Unique,
                 typename ordered_core<typed_traits<Key, V, KeyOf, MutableValues, Unique>,
                                       Compare>::iterator,
                 node_handle<V, Allocator, std::is_base_of<first_key, KeyOf>::value,
                             typename node_layout<V, KeyOf>::node>> {
    template <class, class, class, class, class, bool, bool>
    friend class tree;  // merge() relinks nodes between comparator types and
                        // between the unique and the multi forms
    template <class>
    friend struct node_access;

    using core = ordered_core<typed_traits<Key, V, KeyOf, MutableValues, Unique>, Compare>;
    // value_node, unless KeyOf names an augmentation: then a node that
    // keeps a summary after its value.
    using stored_node = typename node_layout<V, KeyOf>::node;
    using update = typename core::update;
    using alloc_traits = std::allocator_traits<Allocator>;
    using node_allocator = typename alloc_traits::template rebind_alloc<stored_node>;
    using alloc_base = ebo<node_allocator, 1>;
    using node_traits = std::allocator_traits<node_allocator>;
    using node_pointer = typename node_traits::pointer;
    using typename core::node;
    using typename core::slot;
    using core::comp;
    using core::end_node;
    using core::key;
    using core::make_cit;
    using core::make_it;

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
    using typename core::const_iterator;
    using typename core::const_reverse_iterator;
    using typename core::iterator;
    using typename core::reverse_iterator;
    /// Node handle: owns one extracted element (see extract()).
    using node_type =
        node_handle<V, Allocator, std::is_base_of<first_key, KeyOf>::value, stored_node>;

protected:
    /// @cond PRTREE_INTERNAL
    // What an insertion returns: whether it went in as well for unique
    // keys; with equal keys it always does.
    using insert_result = std::conditional_t<Unique, std::pair<iterator, bool>, iterator>;
    using handle_result =
        std::conditional_t<Unique, detail::insert_return_type<iterator, node_type>, iterator>;
    /// @endcond

public:
    using core::begin;
    using core::empty;
    using core::end;
    using core::size;

    // ---- Construction and assignment ------------------------------------

    /// An empty container with a default comparator and allocator.
    tree() {}
    /// An empty container with the given comparator and allocator.
    explicit tree(const Compare &comp, const Allocator &alloc = Allocator())
        : core(comp), alloc_base(node_allocator(alloc)) {}
    /// An empty container with the given allocator.
    explicit tree(const Allocator &alloc) : core(Compare()), alloc_base(node_allocator(alloc)) {}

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

    /// A copy of `other` with the very same shape, with the allocator from
    /// `select_on_container_copy_construction`. O(n). Nothing leaks if a copy throws.
    tree(const tree &other)
        : core(other.comp()),
          alloc_base(node_traits::select_on_container_copy_construction(other.node_alloc())) {
        copy_from(other, [](const stored_node *n) -> const V & { return n->value; });
    }
    /// A copy of `other` using `alloc`. O(n).
    tree(const tree &other, const Allocator &alloc)
        : core(other.comp()), alloc_base(node_allocator(alloc)) {
        copy_from(other, [](const stored_node *n) -> const V & { return n->value; });
    }

    // The comparator is copied, so the emptied source can still compare;
    // the allocator is moved, as the standard containers obtain it (a moved
    // allocator compares equal to its source, which stays usable too).
    /// Takes the elements of `other` in O(1), copying its comparator and moving its allocator;
    /// `other` is left empty and usable. Iterators to the elements stay valid and now refer into
    /// this container.
    tree(tree &&other) noexcept(std::is_nothrow_copy_constructible<Compare>::value)
        : core(other.comp()), alloc_base(std::move(other.node_alloc())) {
        steal(other);
    }
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator; otherwise moves
    /// them one by one into nodes from `alloc` (O(n)) and empties `other`.
    tree(tree &&other, const Allocator &alloc)
        : core(other.comp()), alloc_base(node_allocator(alloc)) {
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
    ~tree() { destroy_subtree(this->hdr().release()); }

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
        this->hdr().swap(other.hdr());
    }

    /// A copy of the allocator.
    allocator_type get_allocator() const noexcept { return allocator_type(node_alloc()); }

    // ---- Capacity -------------------------------------------------------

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

    /// Builds an element from `args`, then inserts it as insert(v) does (for unique keys, unless
    /// its key is present: the new element is then destroyed). O(log n) plus one allocation; if
    /// anything throws, nothing changes. When `args` name the key itself (a key_type for a set, a
    /// key_type and the mapped value for a map, or an element), the key is looked up first: for
    /// unique keys nothing is built or allocated if it is present.
    template <class... Args>
    insert_result emplace(Args &&...args) {
        if constexpr (key_in_args<Args...>::value)
            return insert_keyed(nullptr, key_of_args(args...), std::forward<Args>(args)...);
        else
            return emplace_at(nullptr, std::forward<Args>(args)...);
    }
    /// As emplace(), using `hint` as insert(hint, v) does.
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args &&...args) {
        if constexpr (key_in_args<Args...>::value)
            return position_of(
                insert_keyed(node_of(hint), key_of_args(args...), std::forward<Args>(args)...));
        else
            return position_of(emplace_at(node_of(hint), std::forward<Args>(args)...));
    }

    // ---- Removal --------------------------------------------------------

    /// Removes the element at `pos` and returns the iterator after it. O(log n); never throws;
    /// invalidates only iterators to the removed element.
    iterator erase(const_iterator pos) noexcept {
        node *n = node_of(pos);
        node *after = next(n);
        this->unlink(n);
        destroy_node(n);
        return make_it(after);
    }
    /// Removes the elements of [first, last) and returns `last`. O(k log n) for k elements, O(n)
    /// for the whole container.
    iterator erase(const_iterator first, const_iterator last) noexcept {
        if (node_of(first) == this->hdr().leftmost && node_of(last) == end_node()) {
            clear();
            return end();
        }
        while (first != last)
            first = erase(first);
        return make_it(node_of(last));
    }
    /// Removes the elements with key `k`; returns how many were removed (0 or 1 for unique
    /// keys). O(log n) per element removed; throws only if the comparator does, before anything
    /// is removed.
    size_type erase(const key_type &k) {
        if constexpr (Unique) {
            node *n = this->find_node(k);
            if (n == end_node())
                return 0;
            erase(make_cit(n));
            return 1;
        } else {
            const std::pair<node *, node *> r = this->equal_range_nodes(k);
            if (r.first == this->hdr().leftmost && r.second == end_node()) {
                const size_type n = size();
                clear();
                return n;
            }
            size_type n = 0;
            for (node *x = r.first; x != r.second; ++n)
                x = node_of(erase(make_cit(x)));
            return n;
        }
    }

    // ---- Node handles ---------------------------------------------------

    /// Unlinks the element at `pos` and returns it in a node handle: nothing is copied or freed,
    /// and other iterators stay valid. O(log n).
    node_type extract(const_iterator pos) noexcept {
        this->unlink(node_of(pos));
        return node_type(typename node_type::adopt(), static_cast<stored_node *>(node_of(pos)),
                         get_allocator());
    }
    /// Unlinks the element with key `k` into a node handle, or returns an empty handle. O(log n).
    node_type extract(const key_type &k) { return extract_node(this->find_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent,
              class = std::enable_if_t<!std::is_convertible<K &&, const_iterator>::value>>
    node_type extract(K &&k) {
        return extract_node(this->find_node(k));
    }

    /// Links the element of `nh` as insert(v) does: nothing is allocated or copied. Unique keys:
    /// returns where the key's element is, whether it went in, and the handle (empty unless the
    /// key was present). Equal keys: returns the element, or end() for an empty handle. If the
    /// comparator throws, the element stays in `nh`. O(log n).
    handle_result insert(node_type &&nh) {
        if constexpr (Unique) {
            if (nh.empty())
                return {end(), false, node_type()};
            const std::pair<node *, bool> r = insert_handle(nullptr, nh);
            return {make_it(r.first), r.second, r.second ? node_type() : std::move(nh)};
        } else {
            return nh.empty() ? end() : make_it(insert_handle(nullptr, nh).first);
        }
    }
    /// As insert(nh), using `hint` as insert(hint, v) does; returns where the key's element is.
    /// If the key was present the element stays in `nh`.
    iterator insert(const_iterator hint, node_type &&nh) {
        return nh.empty() ? end() : make_it(insert_handle(node_of(hint), nh).first);
    }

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
        this->merge_each(source, max_size());
    }
    /// @overload
    template <class C2, bool U2>
    void merge(tree<Key, V, KeyOf, C2, Allocator, MutableValues, U2> &&source) {
        merge(source);
    }

    // Releases the nodes in post-order, without recursion.
    /// Destroys every element. O(n); never throws.
    void clear() noexcept {
        destroy_subtree(this->hdr().release());
    }
    // ---- Whole trees and set algebra (pr/detail/bulk.hpp) ---------------
    //
    // None of these allocates or copies an element: nodes are relinked, and
    // iterators follow their elements, into the other container when they
    // move. rebalance() comes from the ordered core.

    /// Appends `other`, whose keys must all order after those of *this (for
    /// equal keys: none before them; one comparison decides): O(log n). Throws std::invalid_argument otherwise,
    /// and std::length_error beyond max_size(), with nothing changed. With
    /// allocators that compare unequal the elements are moved over in O(n)
    /// instead; if that throws, *this is unchanged and `other` keeps its
    /// elements (a map's mapped values possibly moved from). When the two
    /// comparators may order differently (see comparators_order_alike), every
    /// key of `other` is compared with our last, and the elements go in one
    /// at a time by our comparator, O(m log(n + m)); should two keys of
    /// `other` be equivalent under ours, the second stays in `other` and
    /// std::invalid_argument is thrown after the rest have moved.
    void join(tree &&other) {
        this->check_join(other, max_size());
        if (other.empty())
            return;
        if constexpr (!node_traits::is_always_equal::value) {
            if (!(node_alloc() == other.node_alloc())) {
                // Nodes cannot change allocators: build the copies in a tree
                // of our own first (in O(n) when `other` ascends in our
                // order), so that *this is unchanged if that throws. A map's
                // values are moved (its keys, const, are copied, so `other`
                // keeps its order); a set's copied.
                tree moved(comp(), get_allocator());
                if constexpr (MutableValues)
                    moved.insert_range(std::make_move_iterator(other.begin()),
                                       std::make_move_iterator(other.end()));
                else
                    moved.insert_range(other.begin(), other.end());
                if (moved.size() != other.size())
                    PRTREE_THROW(std::invalid_argument, "pr container: join of keys out of order");
                other.clear();
                this->join_nodes(moved);
                return;
            }
        }
        this->join_nodes(other);
    }

    /// std::map::merge for a source of the same type, in O(m log(n/m + 1))
    /// comparisons for sizes m <= n by splitting and joining: every element
    /// whose key is absent here (with equal keys: every element, after the
    /// equal ones here) moves over, node and all; the others stay in
    /// `source`. If the comparator throws, every element is in exactly one
    /// of the two, both valid. The allocators must compare equal. When the
    /// comparators may order differently (see comparators_order_alike), the
    /// elements go in one at a time by our comparator, as with std::map:
    /// O(m log(n + m)).
    void merge(tree &source) { this->merge_nodes(source, max_size()); }
    /// @overload
    void merge(tree &&source) { merge(source); }

    /// Erases every element whose key is not in `other`, in O(m log(n/m + 1)) comparisons
    /// plus the erasures; `other` is only read. With equal keys the copies count, as for
    /// std::set_intersection and std::set_difference: of a key's a copies here and b in
    /// `other`, intersect keeps the first min(a, b) and subtract the last a - b. A throwing
    /// comparator leaves *this valid, with some of those elements not yet erased. Whether a key
    /// is in `other` is decided by our comparator; when the two may order differently (see
    /// comparators_order_alike), each element of `other` is looked up here instead,
    /// O(m log n + n), nothing allocated; the kept elements are then relinked into a tree of
    /// least path length, and a throwing comparator changes nothing.
    void intersect(const tree &other) { this->keep_matching_keys(other, true, destroyer()); }
    /// Erases every element whose key is in `other`; costs and guarantees as for intersect.
    /// When the comparators may order differently, one lookup here per element of `other`,
    /// O(m log n), each element found erased as by erase(k).
    void subtract(const tree &other) { this->keep_matching_keys(other, false, destroyer()); }

protected:
    /// @cond PRTREE_INTERNAL
    // ---- Insertion primitives (for the containers built on this tree) ----

    // Looks `k` up and, only when no element has an equal key, builds a node
    // from `args` and links it: a present key costs no allocation and leaves
    // `args` untouched. `k` may refer into `args`: it is read before they
    // are used.
    template <class K, class... Args>
    std::pair<iterator, bool> insert_unique(const K &k, Args &&...args) {
        return insert_at(this->find_slot(k), std::forward<Args>(args)...);
    }
    template <class K, class... Args>
    std::pair<iterator, bool> insert_unique_hint(const_iterator hint, const K &k,
                                                 Args &&...args) {
        return insert_at(this->hint_slot(node_of(hint), k), std::forward<Args>(args)...);
    }

    // Finds the slot of `k` (through `hint` unless null), then builds a node
    // from `args` if it goes in: with unique keys when `k` is absent, with
    // equal keys always. `k` may refer into `args`. The equal-keys forms
    // make the same comparisons whichever comes first, but the descent
    // first measured faster for them too: the allocation then no longer
    // stands between the call and its descent.
    template <class K, class... Args>
    insert_result insert_keyed(node *hint, const K &k, Args &&...args) {
        const std::pair<iterator, bool> r =
            insert_at(hint ? this->hint_slot(hint, k) : this->find_slot(k),
                      std::forward<Args>(args)...);
        if constexpr (Unique)
            return r;
        else
            return r.first;
    }

    // Inserts a value built from `v`. When `v` holds a key_type where the
    // key is read from (a value_type, a pair with the key type first, a key
    // for a set), that key is looked up before anything is built; anything
    // else is built first, as by emplace, so that what is compared is the
    // converted key (comparing 1.5 and 1.7 through a transparent comparator
    // would keep two elements that both become 1).
    template <class Arg>
    insert_result insert_value(Arg &&v) {
        if constexpr (holds_key<Arg>::value)
            return insert_keyed(nullptr, KeyOf()(v), std::forward<Arg>(v));
        else
            return emplace_at(nullptr, std::forward<Arg>(v));
    }
    template <class Arg>
    insert_result insert_value_hint(const_iterator hint, Arg &&v) {
        if constexpr (holds_key<Arg>::value)
            return insert_keyed(node_of(hint), KeyOf()(v), std::forward<Arg>(v));
        else
            return emplace_at(node_of(hint), std::forward<Arg>(v));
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
        this->split_into(k, out);
        return out;
    }

    // ---- For the augmented containers (pr/augmented.hpp) ----------------
    node *root_node() const noexcept { return this->hdr().root(); }
    node *header_node() const noexcept { return end_node(); }
    using core::node_of;
    static const_iterator iterator_of(node *n) noexcept { return make_cit(n); }
    static const Key &key_at(const node *n) noexcept { return key(n); }
    const Compare &key_order() const noexcept { return comp(); }

    /// @endcond

private:
    void check_room() const { check_room_for(size()); }

    template <class Arg, class = void>
    struct holds_key : std::false_type {};
    template <class Arg>
    struct holds_key<Arg, std::enable_if_t<std::is_same<
                              std::remove_cv_t<std::remove_reference_t<decltype(KeyOf()(
                                  std::declval<const std::remove_reference_t<Arg> &>()))>>,
                              Key>::value>> : std::true_type {};

    // Whether emplace's arguments hold the key as it will be stored, so that
    // it can be looked up before the element is built: one argument that
    // holds a key_type (see holds_key), or for a map a key_type and the
    // mapped value. Anything else (a key of another type, piecewise
    // construction) is built first, so that what is compared is the
    // converted key.
    template <class... Args>
    struct key_in_args : std::false_type {};
    template <class A>
    struct key_in_args<A> : holds_key<A> {};
    template <class A, class M>
    struct key_in_args<A, M>
        : std::integral_constant<
              bool, std::is_base_of<first_key, KeyOf>::value &&
                        std::is_same<std::remove_cv_t<std::remove_reference_t<A>>, Key>::value> {};

    template <class A>
    static const Key &key_of_args(const A &a) noexcept {
        return KeyOf()(a);
    }
    template <class A, class M>
    static const Key &key_of_args(const A &k, const M &) noexcept {
        return k;
    }

    template <class... Args>
    std::pair<iterator, bool> insert_at(const slot &s, Args &&...args) {
        if (s.found)
            return {make_it(s.found), false};
        check_room();
        return {make_it(this->link_at(s, create_node(std::forward<Args>(args)...))), true};
    }

    // Builds the node, then links it where its key belongs (through `hint`
    // unless null), or destroys it when an equal key is there: a full
    // container still finds the keys it holds.
    template <class... Args>
    insert_result emplace_at(node *hint, Args &&...args) {
        const std::pair<node *, bool> r =
            link_or_destroy(hint, create_node(std::forward<Args>(args)...));
        if constexpr (Unique)
            return {make_it(r.first), r.second};
        else
            return make_it(r.first);
    }

    // link_or_find for a node made for the purpose: destroyed when its key
    // is present, and when the comparator (or the size check) throws.
    std::pair<node *, bool> link_or_destroy(node *hint, node *n) {
        std::pair<node *, bool> r;
        PRTREE_TRY {
            r = link_or_find(hint, n);
        } PRTREE_CATCH_ALL {
            destroy_node(n);
            PRTREE_RETHROW;
        }
        if (!r.second)
            destroy_node(n);
        return r;
    }

    static iterator position_of(const std::pair<iterator, bool> &r) noexcept { return r.first; }
    static iterator position_of(iterator it) noexcept { return it; }

    // Links the detached node `n` where its key belongs (looking through
    // `hint` unless null) and returns it, or returns the element with an
    // equal key and leaves `n` alone. Throws if the comparator does, or
    // std::length_error when `n` would be one element too many (the key is
    // looked up first), leaving `n` alone then too.
    std::pair<node *, bool> link_or_find(node *hint, node *n) {
        const slot s = hint ? this->hint_slot(hint, key(n)) : this->find_slot(key(n));
        if (s.found)
            return {s.found, false};
        check_room();
        this->link_at(s, n);
        return {n, true};
    }

    node_type extract_node(node *n) {
        return n == end_node() ? node_type() : extract(make_cit(n));
    }

    std::pair<node *, bool> insert_handle(node *hint, node_type &nh) {
        const std::pair<node *, bool> r = link_or_find(hint, nh.node_);
        if (r.second)
            nh.release();
        return r;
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

    void destroy_node(node *b) noexcept { release_node(node_alloc(), b); }

    // Releases every node below the detached root `n` (parent null, or
    // null itself) in post-order, as the C module empties.
    void destroy_subtree(node *n) noexcept {
        dispose_postorder(n, [this](node *x) { destroy_node(x); });
    }

    // Clones the source's nodes one by one, keeping links and counters, so
    // the copy has the same shape. `get(node)` yields what to construct the
    // new value from. On an exception everything built so far is released
    // and the container stays empty.
    template <class Get>
    void copy_from(const tree &other, Get get) {
        const node *src = other.hdr().root();
        if (!src)
            return;
        const node *const src_top = src->parent;
        node *root = nullptr;
        PRTREE_TRY {
            node *dst = root = clone_node(src, nullptr, get);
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
        this->hdr().adopt(root);
    }

    template <class Get>
    node *clone_node(const node *src, node *parent, Get &get) {
        node *n = create_node(get(static_cast<const stored_node *>(src)));
        n->parent = parent;
        n->llink = n->rlink = nullptr;
        n->lweight = src->lweight;
        n->rweight = src->rweight;
        if constexpr (update::active)
            static_cast<stored_node *>(n)->summary =
                static_cast<const stored_node *>(src)->summary;
        return n;
    }
    // Hands every subtree a whole-tree operation drops to destroy_subtree.
    auto destroyer() noexcept {
        return [this](node *sub) { destroy_subtree(sub); };
    }

    // Releases a chain of nodes linked backwards through llink.
    void destroy_chain(node *tail) noexcept {
        while (tail) {
            node *const before = tail->llink;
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
    // throws std::invalid_argument with nothing kept; otherwise the chain so
    // far becomes the tree and the rest goes in element by element, as if
    // inserted one at a time. An exception before that leaves the container
    // empty, nothing leaked.
    template <class InputIt>
    void load_ascending(InputIt first, InputIt last, bool promised) {
        node *tail = nullptr;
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
                    ascending = !tail || this->in_order(tail, x);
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
        this->hdr().adopt(build_from_chain(tail, n, update()));
        if (stray) {
            link_or_destroy(nullptr, stray);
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
        this->hdr().take(other.hdr());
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

    node_allocator &node_alloc() noexcept { return alloc_base::get(); }
    const node_allocator &node_alloc() const noexcept { return alloc_base::get(); }
};

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_TREE_HPP
