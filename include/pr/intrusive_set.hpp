// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/intrusive_set.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::intrusive_set: an ordered set of the user's own objects, linked through
// a `pr_link` member, balanced by path reduction exactly as the C module and
// pr::set balance, with O(log n) positional access through the weights.
//
//     struct job { int deadline; pr_link by_deadline; };
//     struct by_deadline {
//         bool operator()(const job &a, const job &b) const { return a.deadline < b.deadline; }
//     };
//     pr::intrusive_set<job, &job::by_deadline, by_deadline> queue;
//     queue.insert(j);              // links j; allocates nothing
//     queue.nth(9)->deadline;       // the 10th earliest deadline
//     queue.erase(j);               // unlinks j without a search
//
// It never allocates and never owns: an object must outlive its membership,
// must not be in two sets through the same member at once, and must not
// change its key while it is in one. The destructor, clear() and a moved-from
// set leave the former elements' links stale; the objects are then free to
// go into any set again. An object may sit in several sets through several
// `pr_link` members.
//
// Iterators hold one pointer. They stay valid until their element is erased,
// also across swap and move: an element iterator follows its element into the
// set that now holds it, and a step past that set's last element gives that
// set's end(). The end() iterator itself belongs to the set object it came
// from. Header-only, C++17; the balancing is the one of pr/detail/balance.hpp.
#ifndef PRTREE_PR_INTRUSIVE_SET_HPP
#define PRTREE_PR_INTRUSIVE_SET_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "pr/detail/balance.hpp"
#include "pr_link.h"

namespace pr {

/// @cond PRTREE_INTERNAL
namespace detail {

// From an object to its link and back. A pointer to a data member is its
// offset on the Itanium C++ ABI (gcc, clang) and on MSVC's single-inheritance
// model alike; the copy into an integer reads it without forming a null
// object.
/// The link of a T at the member `Hook`, and the T around a link.
template <class T, pr_link T::*Hook>
struct member_hook {
    static_assert(sizeof(Hook) == sizeof(std::ptrdiff_t),
                  "pr::intrusive_set: a pointer to the link member must be a plain offset");

    static std::ptrdiff_t offset() noexcept {
        constexpr pr_link T::*hook = Hook;
        std::ptrdiff_t off;
        std::memcpy(&off, &hook, sizeof off);
        return off;
    }
    static pr_link *to_link(T &v) noexcept { return std::addressof(v.*Hook); }
    static T *to_value(pr_link *l) noexcept {
        return reinterpret_cast<T *>(reinterpret_cast<char *>(l) - offset());
    }
};

}  // namespace detail
/// @endcond

/// An ordered set of unique elements linked through the `pr_link` member
/// `Hook` of each `T`, ordered by `Compare` (a strict weak order on T, also
/// on T and a key type when it is transparent). Never allocates, never owns.
///
/// An element must outlive its membership, must not be in two sets through
/// the same `Hook` at once, and must not change its key while it is in one.
/// Nothing here throws but the user's comparator (and copies and moves of
/// it), disposer and input iterators, and insert() beyond max_size().
/// Iterators stay valid until their element is erased, and follow it through
/// swap and move; an end() iterator belongs to the set object it came from.
/// Sizes are limited to 2^32 - 3 elements (the weights are 32-bit).
template <class T, pr_link T::*Hook, class Compare = std::less<T>>
class intrusive_set {
    using hook = detail::member_hook<T, Hook>;

    /// The iterator of an intrusive_set: one link pointer, bidirectional.
    /// It stays valid until its element is erased or dropped (by clear(), the
    /// destructor or a move assignment onto its set), and follows its element
    /// into whichever set holds it after a swap or a move.
    template <bool Const>
    class iter {
        friend class intrusive_set;
        pr_link *n_ = nullptr;
        explicit iter(pr_link *n) noexcept : n_(n) {}

    public:
        /// Bidirectional.
        using iterator_category = std::bidirectional_iterator_tag;
        /// The element type.
        using value_type = T;
        /// Signed distance type.
        using difference_type = std::ptrdiff_t;
        /// Pointer to the element.
        using pointer = std::conditional_t<Const, const T *, T *>;
        /// Reference to the element.
        using reference = std::conditional_t<Const, const T &, T &>;

        /// A singular iterator, to be assigned before use.
        iter() noexcept = default;
        /// An iterator converted to a const_iterator. O(1).
        template <bool C = Const, class = std::enable_if_t<C>>
        iter(const iter<false> &it) noexcept : n_(it.n_) {}

        /// The element: the user's object itself. O(1); not for end().
        reference operator*() const noexcept { return *hook::to_value(n_); }
        /// Pointer to the element. O(1); not for end().
        pointer operator->() const noexcept { return hook::to_value(n_); }

        // From the last element the climb reaches the header, which is
        // end(); from the header prev descends to the rightmost element.
        /// Steps to the next element, or to end() after the last: amortized
        /// O(1), O(log n) at worst. Compares nothing.
        iter &operator++() noexcept {
            n_ = detail::next(n_);
            return *this;
        }
        /// @overload
        iter operator++(int) noexcept {
            iter t = *this;
            ++*this;
            return t;
        }
        /// Steps to the previous element; from end() to the largest, in
        /// O(log n) (a descent: the set keeps no pointer to its last element).
        iter &operator--() noexcept {
            n_ = detail::prev(n_);
            return *this;
        }
        /// @overload
        iter operator--(int) noexcept {
            iter t = *this;
            --*this;
            return t;
        }

        /// Whether both refer to the same element (or the same end()). O(1).
        friend bool operator==(const iter &a, const iter &b) noexcept { return a.n_ == b.n_; }
        /// Whether they refer to different elements. O(1).
        friend bool operator!=(const iter &a, const iter &b) noexcept { return a.n_ != b.n_; }
    };

public:
    /// The element type: the user's objects.
    using value_type = T;
    /// The elements are their own keys.
    using key_type = T;
    /// The comparator type.
    using key_compare = Compare;
    /// Elements are keys, so they are compared with the key comparator.
    using value_compare = Compare;
    /// Unsigned size type.
    using size_type = std::size_t;
    /// Signed distance between iterators.
    using difference_type = std::ptrdiff_t;
    /// Reference to an element.
    using reference = T &;
    /// Reference to a constant element.
    using const_reference = const T &;
    /// Pointer to an element.
    using pointer = T *;
    /// Pointer to a constant element.
    using const_pointer = const T *;
    /// Bidirectional iterator; the elements are mutable through it, their keys must not change.
    using iterator = iter<false>;
    /// Constant bidirectional iterator.
    using const_iterator = iter<true>;
    /// Reverse iterator.
    using reverse_iterator = std::reverse_iterator<iterator>;
    /// Constant reverse iterator.
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    /// An empty set with a default comparator. O(1); throws only if the comparator's
    /// default constructor does.
    intrusive_set() = default;
    /// An empty set with a copy of `comp`. O(1); throws only if copying `comp` does.
    explicit intrusive_set(const Compare &comp) : comp_(comp) {}
    /// A set linking the objects of [first, last) (the iterators must yield `T &`), each as by
    /// insert(): one equal to an element already in is left unlinked. O(n log n), no allocation.
    /// Throws what the comparator throws, or std::length_error beyond max_size(); the objects
    /// linked before that are then left with stale links, free to go into a set again.
    template <class InputIt>
    intrusive_set(InputIt first, InputIt last, const Compare &comp = Compare()) : comp_(comp) {
        insert(first, last);
    }
    /// Not copyable: an object is in one set at a time through a given link.
    intrusive_set(const intrusive_set &) = delete;
    /// Not copy-assignable, for the same reason.
    intrusive_set &operator=(const intrusive_set &) = delete;

    // The elements move over; `other` is left empty.
    /// Takes the elements of `other` in O(1), with its comparator moved; `other` is left
    /// empty and usable. Iterators to the elements stay valid and now refer into this set;
    /// `other.end()` stays with `other`. Throws only if moving the comparator does, and
    /// then takes nothing.
    intrusive_set(intrusive_set &&other) noexcept(std::is_nothrow_move_constructible<Compare>::value)
        : comp_(std::move(other.comp_)) {
        take(other);
    }
    /// Drops the elements of *this, as clear() does (their links left stale), and takes
    /// those of `other` in O(1), move-assigning its comparator first; `other` is left empty.
    /// Iterators to `other`'s elements now refer into this set; those to the dropped
    /// elements are invalidated. Throws only if assigning the comparator does, and then
    /// changes nothing. Assigning a set to itself does nothing.
    intrusive_set &operator=(intrusive_set &&other) noexcept(
        std::is_nothrow_move_assignable<Compare>::value) {
        if (this != std::addressof(other)) {
            comp_ = std::move(other.comp_);
            take(other);
        }
        return *this;
    }
    /// Leaves the elements' links stale without touching the elements: they are then free
    /// to go into any set again. O(1).
    ~intrusive_set() = default;

    /// Exchanges the contents and the comparators in O(1). Every element iterator stays valid
    /// and now refers into the other set; end() iterators are not exchanged. Throws only if
    /// swapping the comparators does, and then exchanges no element.
    void swap(intrusive_set &other) noexcept(std::is_nothrow_swappable<Compare>::value) {
        using std::swap;
        swap(comp_, other.comp_);
        swap(header_.llink, other.header_.llink);
        swap(header_.weight, other.header_.weight);
        adopt_root();
        other.adopt_root();
    }
    /// Exchanges the contents of two sets in O(1), as a.swap(b).
    friend void swap(intrusive_set &a, intrusive_set &b) noexcept(noexcept(a.swap(b))) {
        a.swap(b);
    }

    // ---- Iterators ---------------------------------------------------------

    /// Iterator to the smallest element, or end() when empty. O(log n): a descent, as the set
    /// keeps no pointer to its first element.
    iterator begin() noexcept { return iterator(first_node()); }
    /// @overload
    const_iterator begin() const noexcept { return const_iterator(first_node()); }
    /// Constant iterator to the smallest element, or cend() when empty. O(log n).
    const_iterator cbegin() const noexcept { return begin(); }
    /// Iterator past the largest element. O(1); decrementing it descends to the largest
    /// element in O(log n).
    iterator end() noexcept { return iterator(head()); }
    /// @overload
    const_iterator end() const noexcept { return const_iterator(head()); }
    /// Constant iterator past the largest element. O(1).
    const_iterator cend() const noexcept { return end(); }
    /// Reverse iterator to the largest element. O(1); dereferencing it steps back from end(),
    /// a descent in O(log n).
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    /// @overload
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    /// Reverse iterator past the smallest element. O(log n), as begin().
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    /// @overload
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // The iterator on an element of this set, found through its link alone.
    /// The iterator to `v`, which must be an element of this set, found through its link alone:
    /// O(1), no comparison.
    iterator iterator_to(T &v) noexcept { return iterator(hook::to_link(v)); }
    /// @overload
    const_iterator iterator_to(const T &v) const noexcept {
        return const_iterator(hook::to_link(const_cast<T &>(v)));
    }

    // ---- Size --------------------------------------------------------------

    // The header weighs size + 2 (see head()).
    /// Number of elements. O(1).
    size_type size() const noexcept { return header_.weight - 2u; }
    /// Whether the set is empty. O(1).
    bool empty() const noexcept { return header_.llink == nullptr; }
    /// Largest possible number of elements: 2^32 - 3, as the subtree weights are 32-bit.
    size_type max_size() const noexcept { return UINT32_MAX - 2u; }

    // ---- Insertion and removal ---------------------------------------------

    // Links `v` unless an equal element is present (then that one is
    // returned and `v` is left untouched). Compares on the way down only.
    /// Links `v` unless an equal element is present; returns the element equal to `v` and
    /// whether `v` went in. When it did not, `v` is left untouched. O(log n) comparisons, all
    /// on the way down, and no allocation; invalidates no iterator. `v` must not be in
    /// another set through the same link. Throws what the comparator throws, or
    /// std::length_error when size() is max_size(); the set is then unchanged.
    std::pair<iterator, bool> insert(T &v) {
        // The core's insertion descent records the path and marks the nodes
        // that may rotate, so that the climb rebalances only those. Both
        // comparisons at each level, with no branch between them (see
        // find_node).
        const Compare &c = comp_;
        detail::insert_path<pr_link> path;
        int rv = 0;
        pr_link *found = detail::descend_marking(
            header_.llink, path,
            [&](pr_link *x) {
                const T &xv = *hook::to_value(x);
                const bool before = c(v, xv), after = c(xv, v);
                return int(after) - int(before);
            },
            rv);
        if (found)
            return {iterator(found), false};
        if (size() >= max_size())
            PRTREE_THROW(std::length_error, "pr::intrusive_set: too many elements");
        pr_link *node = hook::to_link(v);
        // A climb by parent links (the fallback for a path too long to
        // record) runs to the node without a parent; the header must not be
        // one of the nodes it examines.
        if (header_.llink)
            header_.llink->parent = nullptr;
        detail::link_along(header_.llink, path, node, rv < 0);
        ++header_.weight;
        adopt_root();
        return {iterator(node), true};
    }

    /// Links the objects of [first, last) (the iterators must yield `T &`) one by one, as by
    /// insert(v). O(k log(n + k)) for k objects. If an insertion throws, those before it stay
    /// linked and the rest are left untouched.
    template <class InputIt>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first)
            insert(*first);
    }

    // Unlinks the element without comparing anything; returns the next one.
    /// Unlinks the element at `pos` (an element of this set, not end()) and returns the
    /// iterator after it. O(log n), no comparison; never throws. Invalidates only the
    /// iterators to that element, whose link is left stale: it is free to go into a set
    /// again.
    iterator erase(const_iterator pos) noexcept {
        pr_link *n = pos.n_;
        pr_link *after = detail::next(n);
        // The header is the root's parent here: the splice's weight walk
        // takes one off it too, keeping it at size + 2.
        detail::remove_node(header_.llink, n);
        return iterator(after);
    }
    /// Unlinks the elements of [first, last) and returns `last`. O(k log n) for k elements,
    /// no comparison; never throws. Invalidates only the iterators to those elements.
    iterator erase(const_iterator first, const_iterator last) noexcept {
        while (first != last)
            first = erase(first);
        return iterator(last.n_);
    }
    /// Unlinks `v`, which must be an element of this set, found through its link without a
    /// search; returns the iterator after it. As erase(iterator_to(v)).
    iterator erase(T &v) noexcept { return erase(iterator_to(v)); }

    // Unlinks every element at once: their links are left stale.
    /// Unlinks every element at once, in O(1), without touching them: their links are left
    /// stale, and they are free to go into any set again. Invalidates every iterator but
    /// end(). Never throws.
    void clear() noexcept {
        header_.llink = nullptr;
        header_.weight = 2;
    }

    // Hands every element, as a T *, to `dispose` in post-order (both
    // subtrees before their root) and empties the set. The disposer may free
    // the element: the walk never reads an element again after handing it
    // over. The set is already empty while the disposer runs.
    /// Empties the set and hands every former element, as a `T *`, to `dispose(p)`, once
    /// each, in post-order (both subtrees before their root). `dispose` may free the object:
    /// the walk never reads an element after handing it over. O(n), no recursion, no
    /// comparison. Invalidates every iterator but end(). If `dispose` throws, the set stays
    /// empty and the elements not yet handed over are left with stale links.
    template <class Disposer>
    void clear_and_dispose(Disposer dispose) {
        pr_link *root = header_.llink;
        clear();
        if (!root)
            return;
        root->parent = nullptr;  // the walk ends at the root
        detail::dispose_postorder(root, [&dispose](pr_link *n) { dispose(hook::to_value(n)); });
    }

    // ---- Lookup --------------------------------------------------------------
    // With a transparent comparator the key may be of any type it compares
    // with T.
    //
    // None of these changes the set or invalidates anything; each throws only
    // what the comparator throws.

    /// The element equal to `k` (a T, or with a transparent comparator anything it compares
    /// with T), or end(). O(log n); stops at the first equal element met.
    template <class K>
    iterator find(const K &k) {
        return iterator(find_node(k));
    }
    /// @overload
    template <class K>
    const_iterator find(const K &k) const {
        return const_iterator(find_node(k));
    }
    /// Whether an element is equal to `k`, as find(k) != end(). O(log n).
    template <class K>
    bool contains(const K &k) const {
        return find_node(k) != head();
    }
    /// 1 when contains(k), else 0. O(log n).
    template <class K>
    size_type count(const K &k) const {
        return contains(k) ? 1u : 0u;
    }
    /// The first element not before `k`, or end(). O(log n).
    template <class K>
    iterator lower_bound(const K &k) {
        return iterator(lower_node(k));
    }
    /// @overload
    template <class K>
    const_iterator lower_bound(const K &k) const {
        return const_iterator(lower_node(k));
    }
    /// The first element after `k`, or end(). O(log n).
    template <class K>
    iterator upper_bound(const K &k) {
        return iterator(upper_node(k));
    }
    /// @overload
    template <class K>
    const_iterator upper_bound(const K &k) const {
        return const_iterator(upper_node(k));
    }
    /// The range of elements equivalent to `k`: lower_bound(k), upper_bound(k). O(log n).
    template <class K>
    std::pair<iterator, iterator> equal_range(const K &k) {
        return {lower_bound(k), upper_bound(k)};
    }
    /// @overload
    template <class K>
    std::pair<const_iterator, const_iterator> equal_range(const K &k) const {
        return {lower_bound(k), upper_bound(k)};
    }

    // ---- Order statistics, O(log n) ----------------------------------------

    // The element with `k` elements before it; end() when k >= size().
    /// The element of rank `k` (0-based), or end() when k >= size(). O(log n) through the
    /// weights, no comparison; never throws.
    iterator nth(size_type k) noexcept { return iterator(nth_node(k)); }
    /// @overload
    const_iterator nth(size_type k) const noexcept { return const_iterator(nth_node(k)); }

    // The position of an element (size() for end()): the weights on the path
    // to the header, no comparison.
    /// Number of elements before `it`; size() for end(). O(log n); compares nothing and
    /// never throws.
    size_type rank(const_iterator it) const noexcept { return detail::rank(it.n_); }
    /// Number of elements before `v`, which must be an element of this set, as
    /// rank(iterator_to(v)). O(log n), no comparison.
    size_type rank(const T &v) const noexcept { return rank(iterator_to(v)); }

    // The number of elements that sort before `k`, present or not.
    /// Number of elements before `k`, present or not, as rank(lower_bound(k)). O(log n);
    /// throws only what the comparator throws.
    template <class K>
    size_type index_of(const K &k) const {
        return rank(lower_bound(k));
    }

    // ---- Checking ------------------------------------------------------------

    // Every link, weight and the order of neighbours, as pr_link_verify checks
    // them, plus the header's own links. O(n).
    /// Checks every invariant: the parent links, the weights, the header's links and the strict
    /// order of neighbouring elements, as pr_link_verify() checks a C tree. O(n), changes
    /// nothing; throws only what the comparator throws.
    bool verify() const {
        if (header_.parent || header_.rlink || header_.weight != detail::weight(header_.llink) + 1u)
            return false;
        const pr_link *root = header_.llink;
        if (root && root->parent != &header_)
            return false;
        const Compare &c = comp_;
        return detail::verify(root, head(), size(), [&c](const pr_link *a, const pr_link *b) {
            const T &va = *hook::to_value(const_cast<pr_link *>(a));
            const T &vb = *hook::to_value(const_cast<pr_link *>(b));
            return c(va, vb) && !c(vb, va);
        });
    }

    /// A copy of the comparator; throws only if copying it does.
    key_compare key_comp() const { return comp_; }
    /// A copy of the comparator (elements are keys), as key_comp().
    value_compare value_comp() const { return comp_; }

private:
    // The header stands above the root: its llink is the root, whose parent
    // it is; its rlink and parent stay null and its weight is size + 2, the
    // root's weight plus one. So the climb of next() from the last element
    // ends here (end()), prev() from here finds the last element, and rank
    // and select count it as one more position after the last (end()).
    pr_link header_{nullptr, nullptr, nullptr, 2};
    Compare comp_{};

    pr_link *head() const noexcept { return const_cast<pr_link *>(&header_); }
    pr_link *first_node() const noexcept {
        return header_.llink ? detail::leftmost(header_.llink) : head();
    }
    void adopt_root() noexcept {
        if (header_.llink)
            header_.llink->parent = &header_;
    }
    void take(intrusive_set &other) noexcept {
        header_.llink = other.header_.llink;
        header_.weight = other.header_.weight;
        adopt_root();
        other.clear();
    }

    pr_link *nth_node(size_type k) const noexcept {
        return k < size() ? detail::select(header_.llink, k) : head();
    }

    template <class K>
    pr_link *lower_node(const K &k) const {
        pr_link *y = head();
        const Compare &c = comp_;
        for (pr_link *x = header_.llink; x;) {
            const bool right = c(*hook::to_value(x), k);
            y = right ? y : x;
            x = right ? x->rlink : x->llink;
        }
        return y;
    }
    template <class K>
    pr_link *upper_node(const K &k) const {
        pr_link *y = head();
        const Compare &c = comp_;
        for (pr_link *x = header_.llink; x;) {
            const bool left = c(k, *hook::to_value(x));
            y = left ? x : y;
            x = left ? x->llink : x->rlink;
        }
        return y;
    }
    // Stops at an equal element, saving the deepest, least cached levels.
    // Both comparisons are made at every level, without a branch between
    // them: for built-in keys the compiler then folds them into one test for
    // equality, a branch taken once per search, and picks the child by a
    // conditional move, which measured twice as fast on trees past the
    // cache as a branch on the direction (taken at random, so mispredicted
    // half the time).
    template <class K>
    pr_link *find_node(const K &k) const {
        const Compare &c = comp_;
        pr_link *x = header_.llink;
        while (x) {
            const T &v = *hook::to_value(x);
            const bool before = c(k, v), after = c(v, k);
            if (!before & !after)  // equal
                break;
            x = before ? x->llink : x->rlink;
        }
        return x ? x : head();
    }
};

}  // namespace pr

#endif  // PRTREE_PR_INTRUSIVE_SET_HPP

#endif  // C++17
