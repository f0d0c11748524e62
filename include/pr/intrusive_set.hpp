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
// Safe mode (PRTREE_SAFE_LINKS, on by default where NDEBUG is not defined;
// see pr/detail/safe_links.hpp) makes a link know whether it is linked: a
// pr_link made by C++ starts zeroed, every way out of a set resets it, and
// insert, erase and iterator_to abort with a one-line message on an element
// still in a set, in no set, or in another set. clear() and the destructor
// then take O(n), and erase and iterator_to a climb to the root.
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

#include "pr/detail/ordered_core.hpp"
#include "pr/detail/safe_links.hpp"
#include "pr_link_struct.h"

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

// The ordered core's view of the set: the links are the nodes, the objects
// around them the elements and their own keys.
template <class T, pr_link T::*Hook>
struct hook_traits {
    using node = pr_link;
    using value_type = T;
    using key_type = T;
    using value_traits = hook_traits;
    static T &value(pr_link *l) noexcept { return *member_hook<T, Hook>::to_value(l); }
    static const T &key(const pr_link *l) noexcept { return value(const_cast<pr_link *>(l)); }
    static constexpr bool constant_elements = false;
    // Both comparisons at every level, stopping at an equal element: the
    // keys are the user's objects, and the pair folds into one equality
    // test for built-in members (see step_of_both).
    static constexpr bool find_by_both_comparisons = true;
    using update = no_update;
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
/// it), disposer and input iterators, and insertions or joins beyond
/// max_size(). Iterators stay valid until their element is erased, and
/// follow it through swap, move, merge, split and join; an end() iterator
/// belongs to the set object it came from. Sizes are limited to 2^32 - 3
/// elements (the weights are 32-bit).
template <class T, pr_link T::*Hook, class Compare = std::less<T>>
class intrusive_set : public detail::ordered_core<detail::hook_traits<T, Hook>, Compare> {
    using hook = detail::member_hook<T, Hook>;
    using core = detail::ordered_core<detail::hook_traits<T, Hook>, Compare>;
    using core::comp;
    using core::node_of;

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
    using typename core::const_iterator;
    using typename core::const_reverse_iterator;
    using typename core::iterator;
    using typename core::reverse_iterator;
    using core::empty;
    using core::size;

    /// An empty set with a default comparator. O(1); throws only if the comparator's
    /// default constructor does.
    intrusive_set() = default;
    /// An empty set with a copy of `comp`. O(1); throws only if copying `comp` does.
    explicit intrusive_set(const Compare &comp) : core(comp) {}
    /// A set linking the objects of [first, last) (the iterators must yield `T &`), each as by
    /// insert(): one equal to an element already in is left unlinked. O(n log n), no allocation.
    /// Throws what the comparator throws, or std::length_error beyond max_size(); the objects
    /// linked before that are then left with stale links, free to go into a set again.
    template <class InputIt>
    intrusive_set(InputIt first, InputIt last, const Compare &comp = Compare()) : core(comp) {
        insert(first, last);
    }
    /// Not copyable: an object is in one set at a time through a given link.
    intrusive_set(const intrusive_set &) = delete;
    /// Not copy-assignable, for the same reason.
    intrusive_set &operator=(const intrusive_set &) = delete;

    /// Takes the elements of `other` in O(1), with its comparator moved; `other` is left
    /// empty and usable. Iterators to the elements stay valid and now refer into this set;
    /// `other.end()` stays with `other`. Throws only if moving the comparator does, and
    /// then takes nothing.
    intrusive_set(intrusive_set &&other) noexcept(std::is_nothrow_move_constructible<Compare>::value)
        : core(std::move(other.comp())) {
        this->hdr().take(other.hdr());
    }
    /// Drops the elements of *this, as clear() does (their links left stale), and takes
    /// those of `other` in O(1), move-assigning its comparator first; `other` is left empty.
    /// Iterators to `other`'s elements now refer into this set; those to the dropped
    /// elements are invalidated. Throws only if assigning the comparator does, and then
    /// changes nothing. Assigning a set to itself does nothing.
    intrusive_set &operator=(intrusive_set &&other) noexcept(
        std::is_nothrow_move_assignable<Compare>::value) {
        if (this != std::addressof(other)) {
            comp() = std::move(other.comp());
            clear();
            this->hdr().take(other.hdr());
        }
        return *this;
    }
    /// Leaves the elements' links stale without touching the elements: they are then free
    /// to go into any set again. O(1); in safe mode O(n), each link reset to the unlinked
    /// state.
    ~intrusive_set() { clear(); }

    /// Exchanges the contents and the comparators in O(1). Every element iterator stays valid
    /// and now refers into the other set; end() iterators are not exchanged. Throws only if
    /// swapping the comparators does, and then exchanges no element.
    void swap(intrusive_set &other) noexcept(std::is_nothrow_swappable<Compare>::value) {
        using std::swap;
        swap(comp(), other.comp());
        this->hdr().swap(other.hdr());
    }
    /// Exchanges the contents of two sets in O(1), as a.swap(b).
    friend void swap(intrusive_set &a, intrusive_set &b) noexcept(noexcept(a.swap(b))) {
        a.swap(b);
    }

    /// The iterator to `v`, which must be an element of this set, found through its link alone:
    /// O(1), no comparison. In safe mode it aborts when `v` is in no set or in another one,
    /// which takes a climb to the root: O(log n).
    iterator iterator_to(T &v) noexcept {
        return this->make_it(member_link(hook::to_link(v), "pr::intrusive_set::iterator_to"));
    }
    /// @overload
    const_iterator iterator_to(const T &v) const noexcept {
        return this->make_cit(
            member_link(hook::to_link(const_cast<T &>(v)), "pr::intrusive_set::iterator_to"));
    }

    /// Largest possible number of elements: 2^32 - 3, as the subtree weights are 32-bit.
    size_type max_size() const noexcept { return UINT32_MAX - 2u; }

    // ---- Insertion and removal ---------------------------------------------

    /// Links `v` unless an equal element is present; returns the element equal to `v` and
    /// whether `v` went in. When it did not, `v` is left untouched. O(log n) comparisons, all
    /// on the way down, and no allocation; invalidates no iterator. `v` must not be in
    /// another set through the same link. Throws what the comparator throws, or
    /// std::length_error when size() is max_size(); the set is then unchanged.
    std::pair<iterator, bool> insert(T &v) {
        // The climb over the recorded path (descend_recording, link_along);
        // pr::map keeps the climb by parent links (bench/notes.md). Both
        // comparisons at each level, with no branch
        // between them (see step_of_both): the three-way sign the descent
        // wants, from a less-than.
        const Compare &c = comp();
        detail::insert_path<pr_link> path;
        int rv = 0;
        pr_link *found = this->find_marked(
            path,
            [&](const pr_link *x) {
                const T &xv = core::key(x);
                const bool before = c(v, xv), after = c(xv, v);
                return int(after) - int(before);
            },
            rv);
        if (found)
            return {this->make_it(found), false};
        if (size() >= max_size())
            PRTREE_THROW(std::length_error, "pr::intrusive_set: too many elements");
        pr_link *const l = hook::to_link(v);
        if (safe_links && (l->lweight != 0 || l->rweight != 0))
            detail::link_misuse("pr::intrusive_set::insert",
                                "the element is still in a set (through this link)");
        return {this->make_it(this->link_marked(path, rv, l)), true};
    }

    /// Links the objects of [first, last) (the iterators must yield `T &`) one by one, as by
    /// insert(v). O(k log(n + k)) for k objects. If an insertion throws, those before it stay
    /// linked and the rest are left untouched.
    template <class InputIt>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first)
            insert(*first);
    }

    /// Unlinks the element at `pos` (an element of this set, not end()) and returns the
    /// iterator after it. O(log n), no comparison; never throws. Invalidates only the
    /// iterators to that element, whose link is left stale: it is free to go into a set
    /// again.
    iterator erase(const_iterator pos) noexcept {
        pr_link *n = member_link(node_of(pos), "pr::intrusive_set::erase");
        pr_link *after = detail::next(n);
        this->unlink(n);
        unlinked(n);
        return this->make_it(after);
    }
    /// Unlinks the elements of [first, last) and returns `last`. O(k log n) for k elements,
    /// no comparison; never throws. Invalidates only the iterators to those elements.
    iterator erase(const_iterator first, const_iterator last) noexcept {
        while (first != last)
            first = erase(first);
        return this->make_it(node_of(last));
    }
    /// Unlinks `v`, which must be an element of this set, found through its link without a
    /// search; returns the iterator after it. As erase(iterator_to(v)).
    iterator erase(T &v) noexcept { return erase(iterator_to(v)); }

    /// Unlinks every element at once, in O(1), without touching them: their links are left
    /// stale, and they are free to go into any set again. Invalidates every iterator but
    /// end(). Never throws. In safe mode it visits every element to reset its link: O(n).
    void clear() noexcept {
        if (safe_links)
            let_go()(this->hdr().release());
        else
            this->hdr().reset();
    }

    /// Empties the set and hands every former element, as a `T *`, to `dispose(p)`, once
    /// each, in post-order (both subtrees before their root). `dispose` may free the object:
    /// the walk never reads an element after handing it over. O(n), no recursion, no
    /// comparison. Invalidates every iterator but end(). If `dispose` throws, the set stays
    /// empty and the elements not yet handed over are left with stale links.
    template <class Disposer>
    void clear_and_dispose(Disposer dispose) {
        pr_link *root = this->hdr().release();
        detail::dispose_postorder(root, [&dispose](pr_link *n) {
            unlinked(n);
            dispose(hook::to_value(n));
        });
    }

    // ---- Whole sets ----------------------------------------------------------
    //
    // Nodes are relinked, never copied; iterators follow their elements into
    // the set that holds them afterwards.

    /// The elements not before `k` (a T, or with a transparent comparator anything it compares
    /// with T), moved into the set returned, which has a copy of the comparator. O(log n)
    /// comparisons; a throwing comparator changes nothing.
    intrusive_set split(const T &k) { return split_off(k); }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    intrusive_set split(const K &k) {
        return split_off(k);
    }

    /// Appends the elements of `other`, whose keys must all order after those of *this (one
    /// comparison decides): O(log n). Throws std::invalid_argument otherwise, and
    /// std::length_error beyond max_size(), with nothing changed.
    void join(intrusive_set &&other) {
        this->check_join(other, max_size());
        this->join_nodes(other);
    }

    /// Moves into this set every element of `source` whose key is absent here; the others stay
    /// in `source`. O(m log(n/m + 1)) comparisons for sizes m <= n. If the comparator throws,
    /// every element is in exactly one of the two sets, both valid.
    void merge(intrusive_set &source) { this->merge_nodes(source, max_size()); }
    /// @overload
    void merge(intrusive_set &&source) { merge(source); }

    /// Unlinks every element whose key is not in `other`, leaving its link stale, in
    /// O(m log(n/m + 1)) comparisons; `other` is only read. A throwing comparator leaves *this
    /// valid, with some of those elements not yet unlinked (and the unlinked ones stale).
    void intersect(const intrusive_set &other) { this->keep_matching_keys(other, true, let_go()); }
    /// Unlinks every element whose key is in `other`; costs and guarantees as for intersect.
    ///
    /// These four take the costs above where the two comparators order alike (an empty class,
    /// equal function pointers, or pr::comparators_order_alike). Otherwise they go by this set's
    /// comparator, whatever order the other keeps, as pr::set's do (docs/cpp.md): merge one
    /// element at a time, O(m log(n + m)); subtract one lookup here per element of `other`,
    /// O(m log n); intersect marks what the lookups find and relinks it, O(m log n + n), with
    /// nothing changed if the comparator throws; join compares every key of `other` with our
    /// last, then goes one element at a time. None allocates.
    void subtract(const intrusive_set &other) {
        this->keep_matching_keys(other, false, let_go());
    }

    // ---- Order statistics ----------------------------------------------------

    using core::rank;
    /// Number of elements before `v`, which must be an element of this set, as
    /// rank(iterator_to(v)). O(log n), no comparison.
    size_type rank(const T &v) const noexcept { return rank(iterator_to(v)); }

    /// A copy of the comparator (elements are keys), as key_comp().
    value_compare value_comp() const { return comp(); }

private:
    // Safe mode (see pr/detail/safe_links.hpp): a link in no set has both
    // counters 0, since a linked one's subtrees weigh at least 1, and every
    // way out of a set leaves it so.
    static constexpr bool safe_links = PRTREE_SAFE_LINKS != 0;

    static void unlinked(pr_link *n) noexcept {
        if (safe_links) {
            n->parent = n->llink = n->rlink = nullptr;
            n->lweight = n->rweight = 0;
        }
    }

    // `l`, checked in safe mode to be an element of this set: linked, and
    // below this set's header (the top of every climb from its elements).
    pr_link *member_link(pr_link *l, const char *where) const noexcept {
        if (safe_links) {
            if (l == this->hdr().end_node())
                detail::link_misuse(where, "end() is no element");
            if (l->lweight == 0)
                detail::link_misuse(where,
                                    "the element is in no set (erased already, or never inserted)");
            const pr_link *top = l;
            while (top->parent)
                top = top->parent;
            if (top != this->hdr().end_node())
                detail::link_misuse(where, "the element is in another set");
        }
        return l;
    }

    // What the whole-set operations drop is only let go of: the set owns
    // nothing, and the objects' links are left stale, or in safe mode reset
    // (each subtree dropped is walked in post-order, which reads no node
    // after it is reset).
    static auto let_go() noexcept {
        return [](pr_link *root) {
            if (safe_links && root) {
                root->parent = nullptr;
                detail::dispose_postorder(root, [](pr_link *n) { unlinked(n); });
            }
        };
    }

    template <class K>
    intrusive_set split_off(const K &k) {
        intrusive_set out(comp());
        this->split_into(k, out);
        return out;
    }
};

}  // namespace pr

#endif  // PRTREE_PR_INTRUSIVE_SET_HPP

#endif  // C++17
