// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/augmented.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::augmented_map and pr::augmented_set: pr::map and pr::set whose nodes
// also keep a summary of their subtrees, of a kind the user defines:
//
//     struct sum_values {
//         using value_type = long long;
//         static value_type identity() { return 0; }
//         static value_type base(const std::pair<const int, long long> &e) { return e.second; }
//         static value_type combine(const value_type &l, const value_type &r) { return l + r; }
//     };
//     pr::augmented_map<int, long long, sum_values> m{{1, 10}, {4, 40}, {9, 90}};
//     m.aug_range(2, 10);                                      // 130, in O(log n)
//     m.aug_search(m.begin(), [](long long s) { return s >= 50; });   // the element 4
//
// `combine` must be associative and is always applied in key order, left
// operand first, so it need not be commutative (string concatenation, matrix
// products); `identity()` must be its neutral element. The three functions
// are static and must not throw: they run inside rebalancing, which cannot
// stop half-way (an exception there calls std::terminate).
//
// Everything else is the interface of pr::map / pr::set, with one
// difference for the map: its mapped values are read-only through iterators
// and references, since a change the tree does not see would leave the
// summaries wrong. operator[] and the non-const at() are therefore absent,
// and iterator is the same type as const_iterator. Mapped values change
// through modify(it, f), insert_or_assign, or a node handle (extract, change,
// insert).
#ifndef PRTREE_PR_AUGMENTED_HPP
#define PRTREE_PR_AUGMENTED_HPP

#include <functional>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pr/container_ops.hpp"
#include "pr/detail/augment.hpp"
#include "pr/detail/config.hpp"
#include "pr/detail/tree.hpp"

// The longest path aug_range(first, last) follows by its arrays (a test
// makes it small to reach the fallback).
#ifndef PRTREE_AUGMENTED_PATH_CAPACITY
#  define PRTREE_AUGMENTED_PATH_CAPACITY 96
#endif

namespace pr {
namespace detail {

/// The queries on the summaries, shared by pr::augmented_map and
/// pr::augmented_set. None allocates; none changes the container.
template <class Key, class V, class KeyOf, class Compare, class Allocator>
class augmented_tree : public tree<Key, V, KeyOf, Compare, Allocator, false, true> {
    using base = tree<Key, V, KeyOf, Compare, Allocator, false, true>;
    using aug = typename KeyOf::augmentation;
    using upd = aug_update<V, aug>;

public:
    /// The augmentation: `value_type`, `identity()`, `base(element)`, `combine(l, r)`.
    using augmentation_type = aug;
    /// The type of a summary.
    using summary_type = typename aug::value_type;
    using typename base::const_iterator;
    using typename base::iterator;
    using typename base::key_type;
    using typename base::size_type;

    using base::base;

    /// The summary of every element, in key order; identity() when empty. O(1).
    summary_type aug_total() const {
        const node_base *r = this->root_node();
        return r ? upd::summary(r) : aug::identity();
    }

    /// The summary of the elements whose keys k satisfy lo <= k < hi;
    /// identity() when there are none. O(log n): at most two comparisons
    /// per level down to where lo and hi part, one per level below.
    summary_type aug_range(const key_type &lo, const key_type &hi) const {
        return range_by_key(lo, hi);
    }
    /// @overload
    template <class K, class C = Compare, class = typename C::is_transparent>
    summary_type aug_range(const K &lo, const K &hi) const {
        return range_by_key(lo, hi);
    }

    /// The summary of the elements of [first, last), both iterators into
    /// this container; identity() for an empty range. O(log n), compares no
    /// keys.
    summary_type aug_range(const_iterator first, const_iterator last) const {
        return range_by_nodes(base::node_of(first), base::node_of(last));
    }

    /// The first iterator `it` in [from, end()) for which `pred(s)` holds,
    /// `s` being the summary of [from, it] (both ends included), or end() if
    /// there is none. `pred` must stay true once true as the range grows,
    /// as "the running total reaches x" or "some interval ends after p" do.
    /// O(log n) calls of `pred` and `combine`; compares no keys.
    template <class Pred>
    const_iterator aug_search(const_iterator from, Pred pred) const {
        node_base *const hdr = this->header_node();
        node_base *x = base::node_of(from);
        if (x == hdr)
            return this->end();
        summary_type acc = upd::own(x);
        if (pred(static_cast<const summary_type &>(acc)))
            return base::iterator_of(x);
        if (node_base *hit = try_subtree(x->rlink, acc, pred))
            return base::iterator_of(hit);
        // Up from x: the ancestors reached from their left side come next in
        // order, each followed by its right subtree.
        for (;;) {
            node_base *p = x->parent;
            while (p != hdr && p->rlink == x) {
                x = p;
                p = p->parent;
            }
            if (p == hdr)
                return this->end();
            summary_type with_p = aug::combine(acc, upd::own(p));
            if (pred(static_cast<const summary_type &>(with_p)))
                return base::iterator_of(p);
            acc = std::move(with_p);
            if (node_base *hit = try_subtree(p->rlink, acc, pred))
                return base::iterator_of(hit);
            x = p;
        }
    }
    /// aug_search(begin(), pred).
    template <class Pred>
    const_iterator aug_search(Pred pred) const {
        return aug_search(this->begin(), std::move(pred));
    }

protected:
    /// @cond PRTREE_INTERNAL
    // Redoes the summaries from `n` up to the root, after `n`'s value
    // changed in place.
    void refresh_path(node_base *n) noexcept {
        node_base *const hdr = this->header_node();
        for (; n != hdr; n = n->parent)
            upd()(n);
    }
    /// @endcond

private:
    // The ranks of two nodes (the header's is size()), by two climbs made in
    // step, as detail::rank makes each: the loads of the two paths overlap.
    static void ranks(const node_base *a, const node_base *b, std::size_t &ra,
                      std::size_t &rb) noexcept {
        ra = a->lweight - 1u;
        rb = b->lweight - 1u;
        const node_base *pa = a->parent, *pb = b->parent;
        while (pa || pb) {
            if (pa) {
                ra += pa->rlink == a ? pa->lweight : 0u;
                a = pa;
                pa = pa->parent;
            }
            if (pb) {
                rb += pb->rlink == b ? pb->lweight : 0u;
                b = pb;
                pb = pb->parent;
            }
        }
    }

    static summary_type own_then_right(const node_base *y) {
        return y->rlink ? aug::combine(upd::own(y), upd::summary(y->rlink)) : upd::own(y);
    }
    static summary_type left_then_own(const node_base *y) {
        return y->llink ? aug::combine(upd::summary(y->llink), upd::own(y)) : upd::own(y);
    }

    // If pred(acc + summary of the subtree at y) holds, the first node of
    // that subtree at which pred(acc + summary up to it) holds; otherwise
    // null, with the subtree's summary added to acc.
    template <class Pred>
    static node_base *try_subtree(node_base *y, summary_type &acc, Pred &pred) {
        if (!y)
            return nullptr;
        summary_type all = aug::combine(acc, upd::summary(y));
        if (!pred(static_cast<const summary_type &>(all))) {
            acc = std::move(all);
            return nullptr;
        }
        while (y) {
            if (y->llink) {
                summary_type t = aug::combine(acc, upd::summary(y->llink));
                if (pred(static_cast<const summary_type &>(t))) {
                    y = y->llink;
                    continue;
                }
                acc = std::move(t);
            }
            summary_type t = aug::combine(acc, upd::own(y));
            if (pred(static_cast<const summary_type &>(t)))
                return y;
            acc = std::move(t);
            y = y->rlink;
        }
        // Only a predicate that turned false again gets here.
        return nullptr;
    }

    // The node where the descent parts for the range, then the part of its
    // left subtree inside the range (a suffix of it) and the part of its
    // right subtree (a prefix). `below_lo(y)` and `below_hi(y)` say whether
    // y orders before the range's start and its end.
    //
    // The two descents below the parting node are independent chains of
    // loads, so they go down in step: the processor then waits for a node
    // of each at once, not for one and then the other.
    template <class BelowLo, class BelowHi>
    summary_type range_by(BelowLo below_lo, BelowHi below_hi) const {
        node_base *x = this->root_node();
        while (x) {
            if (below_lo(x))
                x = x->rlink;
            else if (!below_hi(x))
                x = x->llink;
            else
                break;
        }
        if (!x)
            return aug::identity();
        summary_type mid = upd::own(x);
        bool has_left = false, has_right = false;
        summary_type left = aug::identity(), right = aug::identity();
        node_base *yl = x->llink, *yr = x->rlink;
        while (yl || yr) {
            if (yl) {
                if (below_lo(yl)) {
                    yl = yl->rlink;
                } else {
                    left = has_left ? aug::combine(own_then_right(yl), left) : own_then_right(yl);
                    has_left = true;
                    yl = yl->llink;
                }
            }
            if (yr) {
                if (!below_hi(yr)) {
                    yr = yr->llink;
                } else {
                    right = has_right ? aug::combine(right, left_then_own(yr)) : left_then_own(yr);
                    has_right = true;
                    yr = yr->rlink;
                }
            }
        }
        if (has_left)
            mid = aug::combine(left, mid);
        return has_right ? aug::combine(mid, right) : mid;
    }

    template <class K>
    summary_type range_by_key(const K &lo, const K &hi) const {
        const Compare &c = this->key_order();
        if (!c(lo, hi))
            return aug::identity();
        return range_by([&](const node_base *y) { return c(base::key_at(y), lo); },
                        [&](const node_base *y) { return c(base::key_at(y), hi); });
    }

    // From the two ends' paths to the top: below their lowest common node c
    // the range is the end of a's path (a, and every node the path leaves
    // from its left side, each with its right subtree) and the start of b's
    // (mirrored, b excluded). The header is the top of both paths and the
    // root's parent, so b = end() needs no case of its own.
    //
    //              c
    //            /   \     a's path climbs to c from the left,
    //          ...   ...   b's from the right
    //          /       \   (either may be c itself)
    //         a         b
    //
    // A path too long for the arrays (removals do not rebalance) is done by
    // ranks instead.
    summary_type range_by_nodes(node_base *a, node_base *b) const {
        constexpr int cap = PRTREE_AUGMENTED_PATH_CAPACITY;
        node_base *pa[cap], *pb[cap];
        int da = 0, db = 0;
        // Both climbs in step: their loads overlap.
        for (node_base *x = a, *y = b; x || y;) {
            if (da == cap || db == cap) {
                std::size_t i, j;
                ranks(a, b, i, j);
                return i < j ? range_by_rank(i, j) : aug::identity();
            }
            if (x) {
                pa[da++] = x;
                x = x->parent;
            }
            if (y) {
                pb[db++] = y;
                y = y->parent;
            }
        }
        int ia = da - 1, ib = db - 1;  // both at the header
        while (ia > 0 && ib > 0 && pa[ia - 1] == pb[ib - 1]) {
            --ia;
            --ib;
        }
        node_base *const c = pa[ia];
        // a must lie left of b: in c's left subtree, or be c with b right of it.
        if (a == b || (ia > 0 && pa[ia - 1] != c->llink) || (ib > 0 && pb[ib - 1] != c->rlink))
            return aug::identity();
        bool has_left = false, has_right = false;
        summary_type left = aug::identity(), right = aug::identity();
        if (ia > 0) {
            left = own_then_right(a);
            has_left = true;
            for (int k = 1; k < ia; ++k)
                if (pa[k]->llink == pa[k - 1])
                    left = aug::combine(left, own_then_right(pa[k]));
        }
        if (ib > 0) {
            if (b->llink) {
                right = upd::summary(b->llink);
                has_right = true;
            }
            for (int k = 1; k < ib; ++k) {
                if (pb[k]->rlink != pb[k - 1])
                    continue;
                right = has_right ? aug::combine(left_then_own(pb[k]), right)
                                  : left_then_own(pb[k]);
                has_right = true;
            }
        }
        // c is in the range unless it is b; when it is a, `left` is empty.
        summary_type mid = c == b ? std::move(left) : has_left ? aug::combine(left, upd::own(c))
                                                               : upd::own(c);
        if (c == b)
            return mid;
        return has_right ? aug::combine(mid, right) : mid;
    }

    // By position: a node's rank is known on the way down from the ranks
    // its ancestors' left subtrees skip. The two descents below the parting
    // node each start from the rank of their subtree's first node.
    summary_type range_by_rank(std::size_t i, std::size_t j) const {
        node_base *x = this->root_node();
        std::size_t off = 0;  // elements before x's subtree
        while (x) {
            const std::size_t r = off + x->lweight - 1u;
            if (r < i) {
                off = r + 1u;
                x = x->rlink;
            } else if (r >= j) {
                x = x->llink;
            } else {
                break;
            }
        }
        const std::size_t rx = off + x->lweight - 1u;
        summary_type mid = upd::own(x);
        bool has_left = false, has_right = false;
        summary_type left = aug::identity(), right = aug::identity();
        std::size_t ol = off, or_ = rx + 1u;  // elements before yl's, yr's subtree
        node_base *yl = x->llink, *yr = x->rlink;
        while (yl || yr) {
            if (yl) {
                const std::size_t r = ol + yl->lweight - 1u;
                if (r < i) {
                    ol = r + 1u;
                    yl = yl->rlink;
                } else {
                    left = has_left ? aug::combine(own_then_right(yl), left) : own_then_right(yl);
                    has_left = true;
                    yl = yl->llink;
                }
            }
            if (yr) {
                const std::size_t r = or_ + yr->lweight - 1u;
                if (r >= j) {
                    yr = yr->llink;
                } else {
                    right = has_right ? aug::combine(right, left_then_own(yr)) : left_then_own(yr);
                    has_right = true;
                    or_ = r + 1u;
                    yr = yr->rlink;
                }
            }
        }
        if (has_left)
            mid = aug::combine(left, mid);
        return has_right ? aug::combine(mid, right) : mid;
    }
};

}  // namespace detail

/// An ordered map with the interface of pr::map (order statistics, whole
/// trees, set algebra, node handles) whose every subtree keeps a summary
/// under the augmentation `Aug`, so that aug_total(), aug_range() and
/// aug_search() take O(1) and O(log n). Mapped values are read-only through
/// iterators; they change through modify(), insert_or_assign() and node
/// handles, and operator[] and the non-const at() are absent.
template <class Key, class T, class Aug, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class augmented_map
    : public detail::augmented_tree<Key, std::pair<const Key, T>, detail::aug_first_key<Aug>,
                                    Compare, Allocator> {
    using base = detail::augmented_tree<Key, std::pair<const Key, T>, detail::aug_first_key<Aug>,
                                        Compare, Allocator>;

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
        friend class augmented_map;

    protected:
        /// The map's comparator.
        Compare comp;
        /// Wraps `c`.
        explicit value_compare(Compare c) : comp(std::move(c)) {}

    public:
        /// Whether `a`'s key orders before `b`'s.
        bool operator()(const value_type &a, const value_type &b) const {
            return comp(a.first, b.first);
        }
    };

    using base::base;
    /// An empty map.
    augmented_map() = default;
    /// The elements of `il`, each unless its key is already present.
    augmented_map(std::initializer_list<value_type> il, const Compare &comp = Compare(),
                  const Allocator &alloc = Allocator())
        : base(il, comp, alloc) {}
    /// @overload
    augmented_map(std::initializer_list<value_type> il, const Allocator &alloc)
        : base(il, alloc) {}
    /// A copy with the same shape and summaries. O(n).
    augmented_map(const augmented_map &) = default;
    // Declared rather than only inherited for the deduction they give:
    // inherited constructors give none.
    /// A copy of `other` with the same shape, its nodes from `alloc`. O(n).
    augmented_map(const augmented_map &other, const detail::type_identity_t<Allocator> &alloc)
        : base(other, alloc) {}
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator, else moves them
    /// one by one into nodes from `alloc`; `other` is left empty.
    augmented_map(augmented_map &&other, const detail::type_identity_t<Allocator> &alloc)
        : base(std::move(other), alloc) {}
    /// Takes the elements in O(1); iterators follow them.
    augmented_map(augmented_map &&) = default;
    /// Copy assignment. O(n).
    augmented_map &operator=(const augmented_map &) = default;
    /// Move assignment; O(1) when the allocators allow it.
    augmented_map &operator=(augmented_map &&) = default;
    /// Replaces the contents with the elements of `il`.
    augmented_map &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    /// A comparator of elements by key.
    value_compare value_comp() const { return value_compare(this->key_comp()); }

    /// The mapped value of `k`, read-only; throws std::out_of_range if `k`
    /// is absent. O(log n). (No non-const form: see the class.)
    const T &at(const key_type &k) const {
        const_iterator it = this->find(k);
        if (it == this->end())
            PRTREE_THROW(std::out_of_range, "pr::augmented_map::at: key not found");
        return it->second;
    }

    /// Calls `f(mapped)` on the mapped value at `it` (not end()), then redoes
    /// the summaries from that element up to the root, also when `f` throws.
    /// O(log n) plus f.
    template <class F>
    void modify(const_iterator it, F &&f) {
        detail::node_base *n = base::node_of(it);
        T &mapped = const_cast<T &>(it->second);
        PRTREE_TRY {
            std::forward<F>(f)(mapped);
        } PRTREE_CATCH_ALL {
            this->refresh_path(n);
            PRTREE_RETHROW;
        }
        this->refresh_path(n);
    }

    using base::insert;
    /// Inserts an element built from `p` unless its key is present. O(log n).
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    std::pair<iterator, bool> insert(P &&p) {
        return this->insert_value(std::forward<P>(p));
    }
    /// As insert(p), using `hint` for the position.
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    iterator insert(const_iterator hint, P &&p) {
        return this->insert_value_hint(hint, std::forward<P>(p)).first;
    }

    /// Inserts `k` with a mapped value built from `args` unless `k` is present (then nothing is
    /// built). O(log n).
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

    /// Inserts `k` with `obj`, or assigns `obj` to the present `k`'s mapped value and redoes the
    /// summaries above it. O(log n).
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

    /// Exchanges the contents in O(1); element iterators follow their elements.
    void swap(augmented_map &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

    /// The elements whose keys are not less than `k`, moved into the map returned. O(log n).
    augmented_map split(const key_type &k) { return this->template split_off<augmented_map>(k); }
    /// The same, for a key of another type under a transparent comparator.
    template <class K, class C = Compare, class = typename C::is_transparent>
    augmented_map split(const K &k) {
        return this->template split_off<augmented_map>(k);
    }

private:
    // The assignment goes through modify, so the summaries follow it (and
    // are redone if it throws).
    template <class M>
    std::pair<iterator, bool> assign_if_present(std::pair<iterator, bool> r, M &&obj) {
        if (!r.second)
            modify(r.first, [&obj](T &m) { m = std::forward<M>(obj); });
        return r;
    }
};

/// Exchanges the contents of two maps in O(1).
template <class K, class T, class Aug, class C, class A>
void swap(augmented_map<K, T, Aug, C, A> &a,
          augmented_map<K, T, Aug, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

/// An ordered set with the interface of pr::set whose every subtree keeps a
/// summary under `Aug` (`Aug::base` takes a key), for aug_total(),
/// aug_range() and aug_search().
template <class Key, class Aug, class Compare = std::less<Key>,
          class Allocator = std::allocator<Key>>
class augmented_set
    : public detail::augmented_tree<Key, Key, detail::aug_identity_key<Aug>, Compare, Allocator> {
    using base =
        detail::augmented_tree<Key, Key, detail::aug_identity_key<Aug>, Compare, Allocator>;

public:
    /// Elements are keys, so they are compared with the key comparator.
    using value_compare = Compare;
    using typename base::value_type;

    using base::base;
    /// An empty set.
    augmented_set() = default;
    /// The distinct elements of `il`.
    augmented_set(std::initializer_list<value_type> il, const Compare &comp = Compare(),
                  const Allocator &alloc = Allocator())
        : base(il, comp, alloc) {}
    /// @overload
    augmented_set(std::initializer_list<value_type> il, const Allocator &alloc)
        : base(il, alloc) {}
    /// A copy with the same shape and summaries. O(n).
    augmented_set(const augmented_set &) = default;
    // Declared rather than only inherited for the deduction they give.
    /// A copy of `other` with the same shape, its nodes from `alloc`. O(n).
    augmented_set(const augmented_set &other, const detail::type_identity_t<Allocator> &alloc)
        : base(other, alloc) {}
    /// Takes the elements of `other` in O(1) when `alloc` equals its allocator, else moves them
    /// one by one into nodes from `alloc`; `other` is left empty.
    augmented_set(augmented_set &&other, const detail::type_identity_t<Allocator> &alloc)
        : base(std::move(other), alloc) {}
    /// Takes the elements in O(1); iterators follow them.
    augmented_set(augmented_set &&) = default;
    /// Copy assignment. O(n).
    augmented_set &operator=(const augmented_set &) = default;
    /// Move assignment; O(1) when the allocators allow it.
    augmented_set &operator=(augmented_set &&) = default;
    /// Replaces the contents with the elements of `il`.
    augmented_set &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    /// A copy of the comparator.
    value_compare value_comp() const { return this->key_comp(); }

    /// Exchanges the contents in O(1); element iterators follow their elements.
    void swap(augmented_set &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

    /// The elements not less than `k`, moved into the set returned. O(log n).
    augmented_set split(const Key &k) { return this->template split_off<augmented_set>(k); }
    /// The same, for a key of another type under a transparent comparator.
    template <class K, class C = Compare, class = typename C::is_transparent>
    augmented_set split(const K &k) {
        return this->template split_off<augmented_set>(k);
    }
};

/// Exchanges the contents of two sets in O(1).
template <class K, class Aug, class C, class A>
void swap(augmented_set<K, Aug, C, A> &a,
          augmented_set<K, Aug, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

namespace pmr {
/// pr::augmented_map whose nodes come from a `std::pmr::memory_resource`.
template <class Key, class T, class Aug, class Compare = std::less<Key>>
using augmented_map = pr::augmented_map<Key, T, Aug, Compare,
                                        std::pmr::polymorphic_allocator<std::pair<const Key, T>>>;
/// pr::augmented_set whose nodes come from a `std::pmr::memory_resource`.
template <class Key, class Aug, class Compare = std::less<Key>>
using augmented_set = pr::augmented_set<Key, Aug, Compare, std::pmr::polymorphic_allocator<Key>>;
}  // namespace pmr

}  // namespace pr

#endif  // PRTREE_PR_AUGMENTED_HPP

#endif  // C++17
