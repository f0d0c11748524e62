// SPDX-License-Identifier: MIT
// The ordered core under pr::map, pr::set and pr::intrusive_set: everything
// an ordered container of unique keys does with its nodes once they exist.
// It owns the header (with the cached first and last elements) and the
// comparator, and gives the one iterator, every lookup and order statistic,
// the insertion slots, linking and unlinking, verify, height, and the
// whole-tree operations. It never creates, copies or frees a node: that is
// the front end's business (the typed tree allocates, the intrusive set
// links the user's objects), and where a whole-tree operation drops nodes
// the front end says what becomes of them.
//
// Layers, bottom up:
//   balance.hpp      rotations, the rebalancing loop, the insertion climbs,
//                    removal, in-order and rank steps; links and weights only
//   bulk.hpp         build, rebalance, join, split, union, intersection
//   search.hpp       the key descents, over a step policy that compares
//   ordered_core     this file: a header, a comparator, key access
//   tree.hpp         the typed tree: allocator, node creation, copies,
//                    node handles, emplace, the ascending load
//   map.hpp, set.hpp, intrusive_set.hpp   the public front ends
//
// The traits type. `Traits` provides
//
//     using node = N;              // the link type balance.hpp works on
//     using value_type = V;        // the element an iterator yields
//     using key_type = K;
//     using value_traits = VT;     // for the iterator: node, value_type and
//                                  // static V &value(N *)
//     static const K &key(const N *) noexcept;
//     static constexpr bool constant_elements;   // iterator is constant
//     static constexpr bool find_by_both_comparisons;   // see find_node
//     using update = U;            // the summary update policy (balance.hpp)
//     static constexpr bool unique_keys;   // optional, true when absent
//
// Equal keys (pr::multimap, pr::multiset: `unique_keys` false) change only
// where a new element goes and what an equal key means:
//   * the slots: find_slot() gives the one after every element equal to k
//     (leaf_after_equals; leaf_before_equals the one before them), and
//     hint_slot() the one closest to just before the hint, as the standard
//     places a hinted insertion (hint_slot_multi); link_at() links into
//     any of them;
//   * lookups by key give the first of the equal elements, and count() and
//     equal_range() delimit the run below the first equal node of one
//     descent, in O(log n) whatever its length;
//   * verify() accepts equal neighbours, join() equal keys at the seam, a
//     merge keeps every copy (the source's after ours), and intersection
//     and difference count copies as std::set_intersection and
//     std::set_difference do (bulk.hpp).
// Rebalancing, splits, iterators and ranks are the same code for both.
//   * A per-node summary (an augmented tree). `Traits::update` is the
//     update policy of balance.hpp (no_update for the plain containers):
//     every call here that changes links passes it on, so the balancing
//     layer tells it, bottom-up, every node whose subtree changed. The
//     header has no summary: unlink() detaches it for an active policy.
//     The typed tree picks its node type and policy from the key policy
//     (augment.hpp, node_layout).
//
// The path of a key through an insertion into pr::map (the other front ends
// differ only where named):
//   pr::map::try_emplace(k, ...)            (map.hpp)
//   -> tree::insert_unique(k, ...)           (tree.hpp)
//   -> ordered_core::find_slot(k)            one comparison per level down to
//        -> detail::descend_to_leaf          a leaf (search.hpp), one more at
//                                            the last node passed on the right
//   -> tree::insert_at: found, or create_node (allocator)
//   -> ordered_core::link_at(slot, node)     keeps the cached first and last
//        -> detail::link_and_rebalance       the climb through every ancestor
//             -> rebalance_after_insert      (balance.hpp): +1 on the
//                  -> would_rotate / fixup   counter of the side taken, the
//                                            loop where it can rotate
// pr::intrusive_set::insert goes through find_marked() and link_marked()
// (descend_recording, link_along: the climb over the recorded path)
// instead; the C module's pr_tree_insert through the same two on its own
// node type.
#ifndef PRTREE_PR_DETAIL_ORDERED_CORE_HPP
#define PRTREE_PR_DETAIL_ORDERED_CORE_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "pr/detail/balance.hpp"
#include "pr/detail/bulk.hpp"
#include "pr/detail/config.hpp"
#include "pr/detail/search.hpp"
#include "pr/detail/tree_iterator.hpp"
#include "pr/detail/tree_node.hpp"
#include "pr/detail/tree_policy.hpp"

namespace pr {
namespace detail {

// Traits::unique_keys, true for traits that do not say.
template <class Traits, class = void>
struct unique_keys_of : std::true_type {};
template <class Traits>
struct unique_keys_of<Traits, std::enable_if_t<!Traits::unique_keys>> : std::false_type {};

/// The ordered core of the containers: lookups, order statistics, checking
/// and the whole-tree operations, shared by pr::map, pr::set, pr::multimap,
/// pr::multiset and pr::intrusive_set.
template <class Traits, class Compare>
class ordered_core : private ebo<Compare, 0> {
    template <class, class>
    friend class ordered_core;  // merge() relinks nodes between comparator types
                                // and between the unique and the multi forms

protected:
    /// @cond PRTREE_INTERNAL
    using node = typename Traits::node;
    using header = basic_header<node>;
    // The summary update policy of balance.hpp: no_update for the plain
    // containers, whose code is then what it was without the hooks.
    using update = typename Traits::update;
    // False for the multi containers, which keep equal keys.
    static constexpr bool unique = unique_keys_of<Traits>::value;
    /// @endcond

public:
    /// The key type.
    using key_type = typename Traits::key_type;
    /// The element type.
    using value_type = typename Traits::value_type;
    /// Unsigned size type.
    using size_type = std::size_t;
    /// Signed distance between iterators.
    using difference_type = std::ptrdiff_t;
    /// The comparator type.
    using key_compare = Compare;
    /// Bidirectional iterator (constant for sets), with O(log n) moves by rank.
    using iterator = tree_iterator<typename Traits::value_traits, Traits::constant_elements>;
    /// Constant bidirectional iterator, with O(log n) moves by rank.
    using const_iterator = tree_iterator<typename Traits::value_traits, true>;
    /// Reverse iterator.
    using reverse_iterator = std::reverse_iterator<iterator>;
    /// Constant reverse iterator.
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // ---- Iterators ------------------------------------------------------

    /// Iterator to the smallest element, or end() when empty. O(1).
    iterator begin() noexcept { return iterator(hdr_.leftmost); }
    /// @overload
    const_iterator begin() const noexcept { return const_iterator(hdr_.leftmost); }
    /// Constant iterator to the smallest element. O(1).
    const_iterator cbegin() const noexcept { return begin(); }
    /// Iterator past the largest element. O(1); decrementing it gives the largest element in O(1).
    iterator end() noexcept { return iterator(end_node()); }
    /// @overload
    const_iterator end() const noexcept { return const_iterator(end_node()); }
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
    bool empty() const noexcept { return !hdr_.root(); }
    /// Number of elements. O(1).
    size_type size() const noexcept { return hdr_.size(); }

    /// A copy of the comparator.
    key_compare key_comp() const { return comp(); }

    // ---- Lookup ---------------------------------------------------------
    //
    // Each takes a key_type, or with a transparent comparator anything it
    // compares with the keys. None changes the container; each throws only
    // what the comparator throws.

    /// The element with key `k` (with equal keys, the first of them), or end(). O(log n).
    iterator find(const key_type &k) { return iterator(find_node(k)); }
    /// @overload
    const_iterator find(const key_type &k) const { return const_iterator(find_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    iterator find(const K &k) {
        return iterator(find_node(k));
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    const_iterator find(const K &k) const {
        return const_iterator(find_node(k));
    }

    /// Whether an element has key `k`. O(log n).
    bool contains(const key_type &k) const { return find_node(k) != end_node(); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    bool contains(const K &k) const {
        return find_node(k) != end_node();
    }

    /// Number of elements with key `k` (0 or 1 for unique keys), from the weights: O(log n)
    /// whatever the number of copies.
    size_type count(const key_type &k) const {
        if constexpr (unique)
            return contains(k) ? 1u : 0u;
        else
            return count_range(k);
    }
    // Even with unique keys a transparent comparator may find several
    // elements equivalent to `k`: count them all, in O(log n).
    /// Number of elements equivalent to `k` under a transparent comparator (several may be).
    /// O(log n).
    template <class K, class C = Compare, class = typename C::is_transparent>
    size_type count(const K &k) const {
        return count_range(k);
    }

    /// The first element whose key is not before `k`, or end(). O(log n).
    iterator lower_bound(const key_type &k) { return iterator(lower_node(k)); }
    /// @overload
    const_iterator lower_bound(const key_type &k) const { return const_iterator(lower_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    iterator lower_bound(const K &k) {
        return iterator(lower_node(k));
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    const_iterator lower_bound(const K &k) const {
        return const_iterator(lower_node(k));
    }

    /// The first element whose key is after `k`, or end(). O(log n).
    iterator upper_bound(const key_type &k) { return iterator(upper_node(k)); }
    /// @overload
    const_iterator upper_bound(const key_type &k) const { return const_iterator(upper_node(k)); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    iterator upper_bound(const K &k) {
        return iterator(upper_node(k));
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    const_iterator upper_bound(const K &k) const {
        return const_iterator(upper_node(k));
    }

    /// The range of elements equivalent to `k`: lower_bound(k), upper_bound(k). O(log n).
    std::pair<iterator, iterator> equal_range(const key_type &k) {
        const std::pair<node *, node *> r = key_range(k);
        return {iterator(r.first), iterator(r.second)};
    }
    /// @overload
    std::pair<const_iterator, const_iterator> equal_range(const key_type &k) const {
        const std::pair<node *, node *> r = key_range(k);
        return {const_iterator(r.first), const_iterator(r.second)};
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    std::pair<iterator, iterator> equal_range(const K &k) {
        const std::pair<node *, node *> r = equal_range_nodes(k);
        return {iterator(r.first), iterator(r.second)};
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    std::pair<const_iterator, const_iterator> equal_range(const K &k) const {
        const std::pair<node *, node *> r = equal_range_nodes(k);
        return {const_iterator(r.first), const_iterator(r.second)};
    }

    // ---- Order statistics (through the weights, O(log n)) ---------------

    /// The element of rank `k` (0-based), or end() when k >= size(). O(log n); compares
    /// nothing.
    iterator nth(size_type k) noexcept { return iterator(nth_node(k)); }
    /// @overload
    const_iterator nth(size_type k) const noexcept { return const_iterator(nth_node(k)); }

    /// Number of elements before `it`; size() for end(). O(log n); compares nothing.
    size_type rank(const_iterator it) const noexcept { return detail::rank<node>(it.n_); }

    /// Number of elements whose key is before `k`, present or not, as
    /// rank(lower_bound(k)). O(log n).
    size_type index_of(const key_type &k) const { return count_less(k); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    size_type index_of(const K &k) const {
        return count_less(k);
    }

    // ---- Whole tree -----------------------------------------------------

    /// Relinks the elements into a tree of least internal path length:
    /// O(n) time, O(1) extra memory, no comparison. Iterators stay valid.
    void rebalance() noexcept {
        const size_type n = size();
        hdr_.adopt(rebalance_tree(hdr_.release(), n, update()));
    }

    // ---- Diagnostics ----------------------------------------------------

    /// Checks every invariant (parent links, weights, the strict order of neighbouring elements
    /// both ways, or with equal keys that none is before the one in front of it, the cached
    /// first and last elements). O(n); throws only what the comparator throws.
    bool verify() const {
        // The header is checked as the top node of a tree of size() + 1: its
        // counters, the root's parent link, and its place after every element
        // in order (it has no key, so it orders after anything).
        const node *end = end_node();
        const Compare &c = comp();
        if (!detail::verify(end, size() + 1u, [&](const node *a, const node *b) {
                if (b == end)
                    return true;
                if constexpr (unique)
                    return c(key(a), key(b)) && !c(key(b), key(a));
                else
                    return !c(key(b), key(a));
            }))
            return false;
        const node *root = hdr_.root();
        if (!root)
            return hdr_.leftmost == end && hdr_.rightmost == end;
        return hdr_.leftmost == leftmost(root) && hdr_.rightmost == rightmost(root);
    }

    /// Calls `f(element)` for every element in post-order (left subtree, right subtree, node);
    /// with the key order, this sequence pins the shape. O(n), no recursion.
    template <class F>
    void walk_postorder(F &&f) const {
        // The root's parent is the header, so the step after the root is
        // the header: that is where the walk ends.
        const node *const top = end_node();
        for (node *n = first_postorder(hdr_.root()); n && n != top; n = next_postorder(n))
            f(static_cast<const value_type &>(Traits::value_traits::value(n)));
    }

    /// Height of the tree: 0 for one element, and for none. O(n).
    size_type height() const noexcept { return empty() ? 0u : detail::height(hdr_.root()); }

protected:
    /// @cond PRTREE_INTERNAL
    // The slot a key belongs in: `found` when an equal key is stored,
    // otherwise the parent to link under (null: empty tree) and the side.
    struct slot {
        node *found;
        node *parent;
        bool left;
    };

    ordered_core() = default;
    template <class C>
    explicit ordered_core(C &&c) : ebo<Compare, 0>(std::forward<C>(c)) {}
    ordered_core(const ordered_core &) = delete;
    ordered_core &operator=(const ordered_core &) = delete;
    ~ordered_core() = default;

    const Compare &comp() const noexcept { return ebo<Compare, 0>::get(); }
    Compare &comp() noexcept { return ebo<Compare, 0>::get(); }
    header &hdr() noexcept { return hdr_; }
    const header &hdr() const noexcept { return hdr_; }

    static const key_type &key(const node *n) noexcept { return Traits::key(n); }
    static node *node_of(const_iterator it) noexcept { return it.n_; }
    static iterator make_it(node *n) noexcept { return iterator(n); }
    static const_iterator make_cit(node *n) noexcept { return const_iterator(n); }
    node *end_node() const noexcept { return hdr_.end_node(); }

    // The k-th element, or the header when k >= size().
    node *nth_node(size_type k) const noexcept {
        return k < size() ? select(hdr_.root(), k) : end_node();
    }

    // ---- Lookups --------------------------------------------------------

    // Lookups of a key_type under a cheap comparison stop at an equal key,
    // when there is only one.
    template <class K>
    using stops_at_equal =
        std::integral_constant<bool, unique && cheap_compare<key_type, Compare>::value &&
                                         std::is_same<std::remove_cv_t<K>, key_type>::value>;

    template <class K>
    node *lower_node(const K &k) const {
        const Compare &c = comp();
        return first_not_right(hdr_.root(), end_node(),
                               [&](const node *x) { return c(key(x), k); });
    }

    template <class K>
    node *upper_node(const K &k) const {
        const Compare &c = comp();
        return first_not_right(hdr_.root(), end_node(),
                               [&](const node *x) { return !c(k, key(x)); });
    }

    // Three ways, each the measured choice of the containers that use it:
    //  - both comparisons at every level with no branch between them (see
    //    step_of_both), stopping at an equal element: the intrusive set;
    //  - with cheap comparisons, equality first, then one comparison for the
    //    child: the levels it saves are the deepest, least cached ones, and
    //    testing equality first measured faster on misses than two ordered
    //    comparisons;
    //  - otherwise one comparison per level down to a leaf, then one more,
    //    as std::map does.
    template <class K>
    node *find_node(const K &k) const {
        const Compare &c = comp();
        if constexpr (unique && Traits::find_by_both_comparisons) {
            node *x = descend(hdr_.root(), [&](const node *n) {
                const key_type &nk = key(n);
                return step_of_both(c(k, nk), c(nk, k));
            });
            return x ? x : end_node();
        } else if constexpr (stops_at_equal<K>::value) {
            node *x = descend(hdr_.root(), [&](const node *n) {
                const key_type &nk = key(n);
                return nk == k ? step::stop : c(k, nk) ? step::left : step::right;
            });
            return x ? x : end_node();
        } else {
            node *y = lower_node(k);
            return y != end_node() && !c(k, key(y)) ? y : end_node();
        }
    }

    // End of the equal range that starts at `lo` (keys are unique).
    template <class K>
    node *past_equal(node *lo, const K &k) const {
        return lo != end_node() && !comp()(k, key(lo)) ? next(lo) : lo;
    }

    template <class K>
    size_type count_less(const K &k) const {
        const Compare &c = comp();
        return count_before<rank_steps::select>(hdr_.root(), [&](const node *x) {
            if constexpr (stops_at_equal<K>::value) {
                if (key(x) == k)
                    return step::stop;
            }
            return c(key(x), k) ? step::right : step::left;
        });
    }

    // The elements with key `k`: for unique keys the lower bound and one
    // step at most, else the whole run.
    std::pair<node *, node *> key_range(const key_type &k) const {
        if constexpr (unique) {
            node *lo = lower_node(k);
            return {lo, past_equal(lo, k)};
        } else {
            return equal_range_nodes(k);
        }
    }

    // The elements equivalent to `k`, however many, as [first, last). Both
    // ends lie below the first node of the descent that is equivalent to k
    // (or the descent finds none): down to it the two bounds share their
    // path, then the lower bound goes on in its left subtree and the upper
    // bound in its right one. Fewer comparisons than two descents from the
    // root, and no climb.
    template <class K>
    std::pair<node *, node *> equal_range_nodes(const K &k) const {
        const Compare &c = comp();
        node *hi = end_node();
        for (node *x = hdr_.root(); x;) {
            if (c(key(x), k)) {
                x = x->rlink;
            } else if (c(k, key(x))) {
                hi = x;
                x = x->llink;
            } else {
                node *lo = x;
                for (node *y = x->llink; y;) {
                    const bool before = c(key(y), k);
                    lo = before ? lo : y;
                    y = before ? y->rlink : y->llink;
                }
                for (node *y = x->rlink; y;) {
                    const bool after = c(k, key(y));
                    hi = after ? y : hi;
                    y = after ? y->llink : y->rlink;
                }
                return {lo, hi};
            }
        }
        return {hi, hi};
    }

    // Their number, from the counters along the same descents: going left
    // from an equivalent node of the left part passes it and its right
    // subtree, going right from one of the right part passes it and its
    // left subtree.
    template <class K>
    size_type count_range(const K &k) const {
        const Compare &c = comp();
        for (const node *x = hdr_.root(); x;) {
            if (c(key(x), k)) {
                x = x->rlink;
            } else if (c(k, key(x))) {
                x = x->llink;
            } else {
                size_type n = 1;
                for (const node *y = x->llink; y;) {
                    const bool before = c(key(y), k);
                    n += before ? 0u : y->rweight;
                    y = before ? y->rlink : y->llink;
                }
                for (const node *y = x->rlink; y;) {
                    const bool after = c(k, key(y));
                    n += after ? 0u : y->lweight;
                    y = after ? y->llink : y->rlink;
                }
                return n;
            }
        }
        return 0;
    }

    // ---- Insertion slots and linking -------------------------------------

    // Where `k` is, or where it would be linked: one comparison per level to
    // a leaf (search.hpp), and one more at the last node passed on the right.
    // With equal keys, where a new copy goes: after every equal one.
    template <class K>
    slot find_slot(const K &k) const {
        if constexpr (!unique)
            return leaf_after_equals(k);
        const Compare &c = comp();
        const leaf_slot<node> s =
            descend_to_leaf(hdr_.root(), [&](const node *x) { return c(k, key(x)); });
        if (s.last_right && !c(key(s.last_right), k))
            return {s.last_right, nullptr, false};
        return {nullptr, s.parent, s.left};
    }

    // The slot after every element equal to `k`.
    template <class K>
    slot leaf_after_equals(const K &k) const {
        const Compare &c = comp();
        const leaf_slot<node> s =
            descend_to_leaf(hdr_.root(), [&](const node *x) { return c(k, key(x)); });
        return {nullptr, s.parent, s.left};
    }

    // Uses the hint when the key belongs right before it (or right after
    // it); otherwise falls back to a full descent. The slot for an absent key
    // is unique, so the shape does not depend on the hint.
    template <class K>
    slot hint_slot(node *pos, const K &k) const {
        if constexpr (!unique)
            return hint_slot_multi(pos, k);
        const Compare &c = comp();
        const header &h = hdr_;
        if (pos == h.end_node()) {
            if (!empty() && c(key(h.rightmost), k))
                return {nullptr, h.rightmost, false};
            return find_slot(k);
        }
        if (c(k, key(pos))) {
            if (pos == h.leftmost)
                return {nullptr, pos, true};
            node *before = prev(pos);
            if (c(key(before), k))
                return before_slot(pos, before);
            return find_slot(k);
        }
        if (c(key(pos), k)) {
            if (pos == h.rightmost)
                return {nullptr, pos, false};
            node *after = next(pos);
            if (c(k, key(after)))
                return before_slot(after, pos);
            return find_slot(k);
        }
        return {pos, nullptr, false};
    }

    // The slot before every element equal to `k`.
    template <class K>
    slot leaf_before_equals(const K &k) const {
        const Compare &c = comp();
        const leaf_slot<node> s =
            descend_to_leaf(hdr_.root(), [&](const node *x) { return !c(key(x), k); });
        return {nullptr, s.parent, s.left};
    }

    // Equal keys: as close as possible to just before `pos`, as the standard
    // places a hinted insertion (and libstdc++ does, case for case):
    //
    //   k fits between prev(pos) and pos      right there
    //   k is before prev(pos)                 after the last key equal to k
    //   k is after pos, not after next(pos)   between pos and next(pos)
    //   k is after next(pos)                  before the first key equal to k
    //
    // From a hint on the far side of k's run the nearest place is the end of
    // the run that faces it. The two neighbour cases cost a comparison or
    // two, the others a descent.
    template <class K>
    slot hint_slot_multi(node *pos, const K &k) const {
        const Compare &c = comp();
        const header &h = hdr_;
        if (pos == end_node() || !c(key(pos), k)) {
            if (pos == h.leftmost)
                return {nullptr, pos == end_node() ? nullptr : pos, true};
            node *before = prev(pos);
            if (c(k, key(before)))
                return leaf_after_equals(k);
            return before_slot(pos, before);
        }
        if (pos == h.rightmost)
            return {nullptr, pos, false};
        node *after = next(pos);
        if (!c(key(after), k))
            return before_slot(after, pos);
        return leaf_before_equals(k);
    }

    // The leaf slot between the neighbours `before` and `pos`: the right
    // link of `before` when it is free, else the left link of `pos`.
    static slot before_slot(node *pos, node *before) noexcept {
        return before->rlink ? slot{nullptr, pos, true} : slot{nullptr, before, false};
    }

    // Links a detached node into the slot and rebalances, by the climb
    // through every ancestor; cannot fail. pr::map's and pr::set's
    // insertions link here: their descent is a lower-bound one with an
    // inlined comparison, which already keeps the climb's loads off the
    // critical path, and the marked climb measured no gain for them
    // (bench/notes.md, `pr::map`).
    node *link_at(const slot &s, node *n) noexcept {
        note_new_end(s.parent, s.left, n);
        // The climb after the link must stop at the root, not rebalance the
        // header too: detach the root for it, then hang it back.
        header &h = hdr_;
        if (h.llink)
            h.llink->parent = nullptr;
        link_and_rebalance(h.llink, s.parent, n, s.left, update());
        reattach_root();
        return n;
    }

    // The insertion descent that records its path and the side taken at
    // each node (search.hpp) with `sign(x)`, the three-way comparison of the
    // sought key against x: the node holding the key, or null with `path`
    // ready for link_marked.
    template <class Sign>
    node *find_marked(insert_path<node> &path, Sign &&sign, int &rv) const {
        return descend_recording(hdr_.root(), path, sign, rv);
    }

    // Links `n` where find_marked ended and rebalances the recorded path.
    node *link_marked(insert_path<node> &path, int rv, node *n) noexcept {
        const bool left = rv < 0;
        note_new_end(path.parent, left, n);
        // A climb by parent links (the fallback for a path too long to
        // record) runs to the node without a parent; the header must not be
        // one of the nodes it examines.
        header &h = hdr_;
        if (h.llink)
            h.llink->parent = nullptr;
        link_along(h.llink, path, n, left, update());
        reattach_root();
        return n;
    }

    // Takes `n` out of the tree, keeping the cached first and last elements;
    // the node is neither released nor changed but for its links.
    void unlink(node *n) noexcept {
        // Removal works with the header attached: rotations at the root
        // repoint the header's left link, and the splice takes one off a
        // counter of every ancestor up to and including the header.
        header &h = hdr_;
        node *const first = h.leftmost;
        if (n == first)
            h.leftmost = next(n);
        if (n == h.rightmost)
            h.rightmost = n == first ? h.end_node() : prev(n);
        if constexpr (update::active) {
            // Summaries are redone up to the root only: the header has none.
            h.llink->parent = nullptr;
            remove_node(h.llink, n, update());
            if (h.llink)
                h.llink->parent = h.end_node();
            h.lweight = weight(h.llink);
        } else {
            remove_node(h.llink, n);
        }
    }

    // ---- Whole-tree operations ------------------------------------------
    //
    // The tree is detached from its header for the work (the balancing
    // layer's whole-tree operations want a root without a parent) and hung
    // back after it, also when the comparator throws. None compares more
    // than its cost says, and none allocates.

    // Whether the key of `a` may stand right before that of `b`: strictly
    // before for unique keys, not after for equal ones.
    bool in_order(const node *a, const node *b) const {
        if constexpr (unique)
            return comp()(key(a), key(b));
        else
            return !comp()(key(b), key(a));
    }

    // The order of two nodes, of this tree or another of the same traits.
    auto node_order() const {
        const Compare &c = comp();
        return [&c](const node *x, const node *y) { return c(key(x), key(y)); };
    }

    // Moves the elements with keys not less than `k` into the empty `out`.
    // O(log n) comparisons; a throwing comparator changes nothing.
    template <class K>
    void split_into(const K &k, ordered_core &out) {
        node *root = hdr_.release();
        node *lo, *hi;
        PRTREE_TRY {
            const Compare &c = comp();
            detail::split(
                root, [&c, &k](const node *n) { return !c(key(n), k); }, lo, hi, update());
        } PRTREE_CATCH_ALL {
            hdr_.adopt(root);  // the descent compares before it cuts
            PRTREE_RETHROW;
        }
        hdr_.adopt(lo);
        out.hdr_.adopt(hi);
    }

    // Checks that `other` may be appended: not this container, its keys
    // all after ours (with equal keys: none before ours), and the sum
    // within `limit`. Throws std::invalid_argument or std::length_error,
    // with nothing changed. Where the comparators order alike one
    // comparison decides (its first key against our last); where they may
    // not, every key of `other` is compared with our last, and its first is
    // no longer its least.
    void check_join(const ordered_core &other, size_type limit) const {
        if (std::addressof(other) == this)
            PRTREE_THROW(std::invalid_argument, "pr container: join with itself");
        if (!empty() && !other.empty()) {
            bool after = true;
            if (order_alike(comp(), other.comp())) {
                after = in_order(hdr_.rightmost, other.hdr_.leftmost);
            } else {
                for (const node *n = other.hdr_.leftmost; after && n != other.end_node();
                     n = next(n))
                    after = in_order(hdr_.rightmost, n);
            }
            if (!after)
                PRTREE_THROW(std::invalid_argument, "pr container: join of keys out of order");
        }
        if (other.size() > limit - size())
            PRTREE_THROW(std::length_error, "pr container: too many elements");
    }

    // Appends the nodes of `other` (checked by check_join): O(log n). In
    // another order they go in one at a time instead, O(m log(n + m)), each
    // by our comparator; two keys `other` tells apart and ours does not
    // cannot both come, so the second stays in `other` and
    // std::invalid_argument follows, the rest having moved.
    void join_nodes(ordered_core &other) {
        if (order_alike(comp(), other.comp())) {
            hdr_.adopt(detail::join(hdr_.release(), other.hdr_.release(), update()));
            return;
        }
        merge_each(other, size() + other.size());
        if (!other.empty())
            PRTREE_THROW(std::invalid_argument, "pr container: join of keys out of order");
    }

    // A merge that could pass `limit` is refused before anything moves
    // when it would: the keys the source would bring are counted first (one
    // lookup each), so a full container still merges a source of keys it
    // already holds, and never stops half way. With equal keys here all of
    // the source comes; from a multi source into unique keys a run of
    // copies brings one (copies out of this comparator's order may each be
    // counted: the check then refuses early, never late).
    template <class T2, class C2>
    void check_room_for_merge(const ordered_core<T2, C2> &source, size_type limit) const {
        if (source.size() <= limit - size())
            return;
        size_type absent = unique ? 0u : source.size();
        const node *before = nullptr;
        for (const node *n = source.hdr_.leftmost; unique && n != source.end_node();
             before = n, n = next(n)) {
            if (!ordered_core<T2, C2>::unique && before && !comp()(key(before), key(n)))
                continue;
            absent += find_node(key(n)) == end_node() ? 1u : 0u;
        }
        if (absent > limit - size())
            PRTREE_THROW(std::length_error, "pr container: too many elements");
    }

    // std::map::merge's way, correct whatever order the source keeps: one
    // descent of *this per element of `source`, with our comparator; the
    // nodes whose keys are absent here are relinked, the others stay (with
    // equal keys here every node comes, after its equals). `source` may
    // order by another comparator type, and hold unique or equal keys (its
    // nodes are of the same type). Throws what the comparator throws, with
    // every element moved so far staying here.
    template <class T2, class C2>
    void merge_each(ordered_core<T2, C2> &source, size_type limit) {
        static_assert(std::is_same<typename T2::node, node>::value,
                      "a merge relinks nodes of one type");
        check_room_for_merge(source, limit);
        for (node *n = source.hdr_.leftmost; n != source.end_node();) {
            node *const after = next(n);
            const slot s = find_slot(key(n));
            if (!s.found) {
                source.unlink(n);
                link_at(s, n);
            }
            n = after;
        }
    }

    // std::map::merge for a source of the same type, in O(m log(n/m + 1))
    // comparisons for sizes m <= n by splitting and joining. If the
    // comparator throws, every element is in exactly one of the two, both
    // valid.
    // Only where the two comparators order alike: otherwise element by
    // element, which is right under ours whatever order the source keeps.
    void merge_nodes(ordered_core &source, size_type limit) {
        if (std::addressof(source) == this || source.empty())
            return;
        check_room_for_merge(source, limit);
        if (!order_alike(comp(), source.comp()) || one_by_one_is_cheap(size(), source.size())) {
            merge_each(source, limit);
            return;
        }
        node *dst = hdr_.release();
        node *src = source.hdr_.release();
        PRTREE_TRY {
            if constexpr (unique)
                detail::merge(dst, src, node_order(), update());
            else
                detail::merge_all(dst, src, node_order(), update());
        } PRTREE_CATCH_ALL {
            hdr_.adopt(dst);
            source.hdr_.adopt(src);
            PRTREE_RETHROW;
        }
        hdr_.adopt(dst);
        source.hdr_.adopt(src);
    }

    // Keeps the elements whose keys are in `other` (`keep_common`: the
    // intersection) or not in it (the difference); with equal keys, copies
    // counted (keep_counted in bulk.hpp). Every subtree of nodes
    // that goes is handed to `drop(root)` (root detached, parent null),
    // which destroys them for an owning container and merely lets go of
    // them for an intrusive one. `other` is only read; it may be *this,
    // whose intersection with itself keeps all and difference drops all.
    //
    // Whether a key is in `other` is decided by our comparator. Where the
    // two may order differently, the shared walk cannot be taken: the
    // difference looks each element of `other` up here instead, and the
    // intersection marks what it finds and keeps that (see keep_found).
    template <class Drop>
    void keep_matching_keys(const ordered_core &other, bool keep_common, Drop drop) {
        if (std::addressof(other) == this) {
            if (!keep_common) {
                if (node *all = hdr_.release())
                    drop(all);
            }
            return;
        }
        if (!order_alike(comp(), other.comp())) {
            if (keep_common && unique)
                keep_found(other, drop);
            else if (keep_common)
                keep_found_counted(other, drop);
            else
                drop_found(other, drop);
            return;
        }
        node *t = hdr_.release();
        PRTREE_TRY {
            const node *o = other.hdr_.root();
            if constexpr (unique)
                keep_matching(t, o, keep_common, node_order(), drop, update());
            else
                keep_counted(t, o, keep_common, node_order(), drop, update());
        } PRTREE_CATCH_ALL {
            hdr_.adopt(t);
            PRTREE_RETHROW;
        }
        hdr_.adopt(t);
    }
    /// @endcond

private:
    header hdr_;

    // Whether m descents of a tree of n cost no more than about 2.75 times
    // m log2(n/m + 1) comparisons, the union's bound: a descent costs about
    // log2(n + m) + 2 (measured within 2% of that). Where it holds the
    // source goes in one by one, which misses the cache less than the union
    // (m descents share their upper levels, where the union reads each node
    // it touches with its children and grandchildren); past it the union
    // keeps within 3 times the bound at every n (2.9 at m = n), where one
    // by one would grow with log n.
    static bool one_by_one_is_cheap(size_type n, size_type m) noexcept {
        const double dn = static_cast<double>(n), dm = static_cast<double>(m);
        return std::log2(dn + dm) + 2.0 <= 2.75 * std::log2(dn / dm + 1.0);
    }

    // Hands `x`, just unlinked, to `drop` as a tree of its own.
    template <class Drop>
    static void drop_one(node *x, Drop &drop) {
        x->parent = x->llink = x->rlink = nullptr;
        drop(x);
    }

    // The difference by our comparator, for another order: one lookup here
    // per element of `other`, O(m log n); each element found is unlinked,
    // then dropped, so that what the drop runs sees a whole tree. A
    // throwing comparator leaves the rest in place. With equal keys each
    // lookup finds the first copy left, so b elements of `other` take the
    // first b copies and the last a - b stay, as std::set_difference keeps.
    template <class Drop>
    void drop_found(const ordered_core &other, Drop &drop) {
        for (const node *y = other.hdr_.leftmost; y != other.end_node(); y = next(y)) {
            node *const x = find_node(key(y));
            if (x != end_node()) {
                unlink(x);
                drop_one(x, drop);
            }
        }
    }

    // The marks of keep_found and keep_counted undone: every counter worked
    // out again from the links.
    void restore_weights() noexcept {
        node *root = hdr_.release();
        for (node *n = root ? first_postorder(root) : nullptr; n; n = next_postorder(n))
            recount(n);
        hdr_.adopt(root);
    }

    // Keeps the nodes whose left counter is `mark`, rebuilt into a tree of least
    // internal path length, and drops the others one at a time once it is in
    // place.
    template <class Drop>
    void keep_marked(std::uint32_t mark, Drop &drop) {
        node *const root = hdr_.release();
        node *kept = nullptr, *dropped = nullptr;
        size_type count = 0;
        // next() reads the right links and the left links of nodes not yet
        // reached, so a node's left link may hold the chain once it is passed.
        for (node *x = root ? leftmost(root) : nullptr; x;) {
            node *const after = next(x);
            if (x->lweight == mark) {
                x->llink = kept;
                kept = x;
                ++count;
            } else {
                x->llink = dropped;
                dropped = x;
            }
            x = after;
        }
        for (node *x = kept; x; x = x->llink)
            x->rlink = nullptr;  // no prefetch hints
        hdr_.adopt(build_from_chain(kept, count, update()));
        while (dropped) {
            node *const before = dropped->llink;
            drop_one(dropped, drop);
            dropped = before;
        }
    }

    // The intersection by our comparator, for another order, in
    // O(m log n + n) and without allocating: each element of `other` is
    // looked up here and what it finds is marked with a left counter of 0
    // (the lookups read no counter, and no real subtree weighs 0). One
    // in-order walk
    // then chains the marked nodes and the others apart, the kept ones
    // become a tree of least internal path length (as rebalance() builds
    // it), and the others are dropped one at a time after it is in place.
    // If the comparator throws during the lookups, the counters are worked
    // out again from the links, and nothing has changed.
    template <class Drop>
    void keep_found(const ordered_core &other, Drop &drop) {
        PRTREE_TRY {
            for (const node *y = other.hdr_.leftmost; y != other.end_node(); y = next(y)) {
                node *const x = find_node(key(y));
                if (x != end_node())
                    x->lweight = 0;
            }
        } PRTREE_CATCH_ALL {
            restore_weights();
            PRTREE_RETHROW;
        }
        keep_marked(0u, drop);
    }

    // keep_found with equal keys, copies counted: of a key's a copies here
    // and b in `other` the first min(a, b) stay, as std::set_intersection
    // keeps them. The left counters are scratch until the tree is rebuilt:
    // first all 0, then each lookup (which reads none) adds one to that of
    // the first copy it finds, and one in-order walk that compares each
    // node with the one before marks the first min(a, b) of every run kept
    // (kept_mark) and the rest not (0). O(m log n + n) comparisons, nothing
    // allocated; if the comparator throws, the counters are worked out again
    // from the links and nothing has changed.
    template <class Drop>
    void keep_found_counted(const ordered_core &other, Drop &drop) {
        constexpr std::uint32_t kept_mark = std::numeric_limits<std::uint32_t>::max();
        node *const last = end_node();
        for (node *x = hdr_.leftmost; x != last; x = next(x))
            x->lweight = 0;
        PRTREE_TRY {
            for (const node *y = other.hdr_.leftmost; y != other.end_node(); y = next(y)) {
                node *const x = find_node(key(y));
                if (x != end_node())
                    ++x->lweight;
            }
            const Compare &c = comp();
            std::uint32_t left_in_run = 0;
            const node *before = nullptr;
            for (node *x = hdr_.leftmost; x != last; before = x, x = next(x)) {
                if (!before || c(key(before), key(x)))
                    left_in_run = x->lweight;  // the first copy holds the count
                x->lweight = left_in_run ? kept_mark : 0u;
                left_in_run -= left_in_run ? 1u : 0u;
            }
        } PRTREE_CATCH_ALL {
            restore_weights();
            PRTREE_RETHROW;
        }
        keep_marked(kept_mark, drop);
    }

    // A node linked at an end of the order becomes the cached first or last
    // element.
    void note_new_end(node *parent, bool left, node *n) noexcept {
        header &h = hdr_;
        if (!parent) {
            h.leftmost = h.rightmost = n;
        } else if (left) {
            if (parent == h.leftmost)
                h.leftmost = n;
        } else if (parent == h.rightmost) {
            h.rightmost = n;
        }
    }

    void reattach_root() noexcept {
        header &h = hdr_;
        h.llink->parent = h.end_node();
        h.lweight = weight(h.llink);
    }
};

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_ORDERED_CORE_HPP
