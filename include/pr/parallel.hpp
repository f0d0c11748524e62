// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/parallel.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// Whole-tree operations on pr::map and pr::set that use every core, on
// oneTBB (link prtree::parallel, which brings TBB::tbb):
//
//     pr::merge(std::execution::par, a, b);       // as a.merge(b)
//     pr::intersect(std::execution::par, a, b);   // as a.intersect(b)
//     pr::subtract(std::execution::par, a, b);    // as a.subtract(b)
//     auto m = pr::build<pr::map<K, V>>(std::execution::par, first, last);
//     pr::for_each(std::execution::par, m, f);    // f(element) once each
//
// The set algebra is the join-based one the containers run (split one tree
// by the other's root, do the two sides, join them around it): the two
// sides are independent, so they go to two tasks, down to a grain below
// which the sequential code takes over. Nodes move and nothing is copied:
// the elements that end up in a container are the very objects the
// sequential call would leave there. With std::execution::seq (or unseq)
// each call is exactly the sequential member.
//
// See docs/parallel.md for what the callbacks and the allocator must allow.
#ifndef PRTREE_PR_PARALLEL_HPP
#define PRTREE_PR_PARALLEL_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <execution>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_group.h>

#include "pr/map.hpp"
#include "pr/set.hpp"

namespace pr {
/// @cond PRTREE_INTERNAL
namespace detail {

// Below this many nodes a piece of work runs on the calling thread: a task
// costs about a microsecond to hand out, a thousand nodes of set algebra
// some tens of microseconds, so the tasks' share stays under a few percent
// while a 1e5-node operation still has dozens of tasks to spread.
inline constexpr std::size_t parallel_grain = 2048;

template <class Tree>
struct node_access {
    using node = node_base;
    // What keeps an augmented tree's summaries as links change (no_update
    // for the plain containers).
    using update = typename Tree::update;
    static node *release(Tree &t) noexcept { return t.hdr().release(); }
    static void adopt(Tree &t, node *root) noexcept { t.hdr().adopt(root); }
    static node *root(const Tree &t) noexcept { return t.hdr().root(); }
    static auto order(const Tree &t) { return t.node_order(); }
    // Whether the two trees' comparators are known to order alike: only
    // then may one tree's order be taken for the other's.
    static bool alike(const Tree &a, const Tree &b) { return order_alike(a.comp(), b.comp()); }
    static const typename Tree::key_type &key(const node *n) noexcept { return Tree::key(n); }
    static typename Tree::value_type &value(node *n) noexcept {
        return static_cast<typename Tree::stored_node *>(n)->value;
    }
    template <class Arg>
    static node *create(Tree &t, Arg &&arg) {
        return t.create_node(std::forward<Arg>(arg));
    }
    static void destroy(Tree &t, node *n) noexcept { t.destroy_node(n); }
    static void destroy_subtree(Tree &t, node *n) noexcept { t.destroy_subtree(n); }
};

// The typed tree a container derives from; only pr::map and pr::set (and
// whatever else derives from that tree) are accepted.
template <class K, class V, class KO, class C, class A, bool M, bool U>
tree<K, V, KO, C, A, M, U> &as_tree(tree<K, V, KO, C, A, M, U> &t) noexcept {
    return t;
}
template <class K, class V, class KO, class C, class A, bool M, bool U>
const tree<K, V, KO, C, A, M, U> &as_tree(const tree<K, V, KO, C, A, M, U> &t) noexcept {
    return t;
}

// Whether the tree keeps its keys unique. The split-based set algebra and
// the build below are written for unique keys; a multimap or multiset gets
// its sequential members under any policy (for_each is shared out for both).
template <class Tree>
struct unique_keys;
template <class K, class V, class KO, class C, class A, bool M, bool U>
struct unique_keys<tree<K, V, KO, C, A, M, U>> : std::integral_constant<bool, U> {};
template <class Container>
using tree_of = std::remove_cv_t<std::remove_reference_t<decltype(as_tree(
    std::declval<std::remove_reference_t<Container> &>()))>>;

template <class Policy>
using require_policy =
    std::enable_if_t<std::is_execution_policy<std::remove_cv_t<std::remove_reference_t<Policy>>>::value,
                     int>;

// The policies under which every step runs on the calling thread, in order.
template <class Policy>
struct runs_sequenced
    : std::is_same<std::remove_cv_t<std::remove_reference_t<Policy>>,
                   std::execution::sequenced_policy> {};
#if defined(__cpp_lib_execution) && __cpp_lib_execution >= 201902L
template <>
struct runs_sequenced<std::execution::unsequenced_policy> : std::true_type {};
template <>
struct runs_sequenced<const std::execution::unsequenced_policy> : std::true_type {};
template <>
struct runs_sequenced<std::execution::unsequenced_policy &> : std::true_type {};
template <>
struct runs_sequenced<const std::execution::unsequenced_policy &> : std::true_type {};
#endif

// Runs `f` as the root of a task tree of its own: a caller inside a TBB
// task group that is being cancelled (an exception elsewhere in it, say)
// still gets the whole operation, not a tree missing the pieces whose tasks
// the cancellation skipped. An exception from `f` is rethrown here.
template <class F>
void isolated(const F &f) {
    tbb::task_group_context ctx(tbb::task_group_context::isolated);
    tbb::task_group tasks(ctx);
    tasks.run_and_wait(f);
}

// Runs the two calls, on two threads when one is free.
template <class F1, class F2>
void fork_join(const F1 &f1, const F2 &f2) {
    tbb::parallel_invoke(f1, f2);
}

// Each half of a split runs in a task that keeps its exception; both
// halves are joined back whatever happened, and then the first exception
// goes on. The set-algebra steps below take their trees in and out through
// references, so a step that threw (or found nothing to do) still leaves
// every one of its nodes in one of its two valid trees.
#ifdef PRTREE_NO_EXCEPTIONS
struct caught {
    void rethrow() const noexcept {}
};
template <class Left, class Right>
void both_halves(const Left &left, const Right &right, caught &, caught &) noexcept {
    fork_join(left, right);
}
#else
struct caught {
    std::exception_ptr e;
    void rethrow() const {
        if (e)
            std::rethrow_exception(e);
    }
};
template <class Left, class Right>
void both_halves(const Left &left, const Right &right, caught &el, caught &er) noexcept {
    fork_join(
        [&] {
            try {
                left();
            } catch (...) {
                el.e = std::current_exception();
            }
        },
        [&] {
            try {
                right();
            } catch (...) {
                er.e = std::current_exception();
            }
        });
}
#endif

/*
 * a := a ∪ b, each node of b whose key is in a left in b: merge() of
 * bulk.hpp, with the two sides of each split done at once.
 *
 *          m = a's root            b split around m's key
 *         /    \
 *       l1      r1          l2 (keys < m)   [dup]   r2 (keys > m)
 *
 *   (l1, l2) and (r1, r2) are merged apart; then  a = join(l1', m, r1')
 *   and  b = join(l2', dup, r2').
 *
 * If anything throws, a and b are valid trees that hold every node between
 * them, and the exception goes on.
 */
template <class N, class Before, class U>
void parallel_union(N *&a, N *&b, Before &before, const U &upd) {
    if (!a || !b) {
        if (!a) {
            a = b;
            b = nullptr;
        }
        return;
    }
    if (std::min(weight(a), weight(b)) <= parallel_grain) {
        detail::merge(a, b, before, upd);
        return;
    }
    N *const m = a;
    N *l1 = detach(m->llink);
    N *r1 = detach(m->rlink);
    N *l2, *r2, *dup;
    PRTREE_TRY {
        dup = split_around(b, m, before, l2, r2, upd);
    } PRTREE_CATCH_ALL {
        a = join_with(l1, m, r1, upd);
        PRTREE_RETHROW;
    }
    caught el, er;
    both_halves([&] { parallel_union(l1, l2, before, upd); },
                [&] { parallel_union(r1, r2, before, upd); }, el, er);
    a = join_with(l1, m, r1, upd);
    b = join_maybe_with(l2, dup, r2, upd);
    el.rethrow();
    er.rethrow();
}

// t := the nodes of t whose keys are in o (keep_common) or are not in it;
// drop(subtree) takes over the others. o is only read, by every task at
// once. If anything throws, t is a valid tree of the nodes not yet dropped.
template <class N, class P, class Before, class Drop, class U>
void parallel_keep(N *&t, const P *o, bool keep_common, Before &before, Drop &drop,
                   const U &upd) {
    if (!t || !o) {
        if (t && keep_common) {
            drop(t);
            t = nullptr;
        }
        return;
    }
    if (std::min(weight(t), weight(o)) <= parallel_grain) {
        keep_matching(t, o, keep_common, before, drop, upd);
        return;
    }
    N *l, *r;
    N *eq = split_around(t, o, before, l, r, upd);
    if (eq && !keep_common) {
        drop(eq);
        eq = nullptr;
    }
    const P *const ol = o->llink;
    const P *const orr = o->rlink;
    caught el, er;
    both_halves([&] { parallel_keep(l, ol, keep_common, before, drop, upd); },
                [&] { parallel_keep(r, orr, keep_common, before, drop, upd); }, el, er);
    t = join_maybe_with(l, eq, r, upd);
    el.rethrow();
    er.rethrow();
}

template <class Tree>
void parallel_merge(Tree &a, Tree &b) {
    using access = node_access<Tree>;
    if (&a == &b || b.empty())
        return;
    // Small or lopsided pairs cost too little to share out; a union that
    // could overflow is refused up front, or goes in, by the member; and
    // comparators that may order differently leave only the member's
    // element-by-element way.
    if (std::min(a.size(), b.size()) <= parallel_grain || b.size() > a.max_size() - a.size() ||
        !access::alike(a, b)) {
        a.merge(b);
        return;
    }
    node_base *dst = access::release(a);
    node_base *src = access::release(b);
    auto before = access::order(a);
    const typename access::update upd{};
    PRTREE_TRY {
        isolated([&] { parallel_union(dst, src, before, upd); });
    } PRTREE_CATCH_ALL {
        access::adopt(a, dst);
        access::adopt(b, src);
        PRTREE_RETHROW;
    }
    access::adopt(a, dst);
    access::adopt(b, src);
}

template <class Tree>
void parallel_keep_matching(Tree &a, const Tree &b, bool keep_common) {
    using access = node_access<Tree>;
    if (std::min(a.size(), b.size()) <= parallel_grain || !access::alike(a, b)) {
        if (keep_common)
            a.intersect(b);
        else
            a.subtract(b);
        return;
    }
    node_base *t = access::release(a);
    auto before = access::order(a);
    auto drop = [&a](node_base *sub) { access::destroy_subtree(a, sub); };
    const typename access::update upd{};
    PRTREE_TRY {
        isolated([&] {
            parallel_keep(t, static_cast<const node_base *>(access::root(b)), keep_common,
                          before, drop, upd);
        });
    } PRTREE_CATCH_ALL {
        access::adopt(a, t);
        PRTREE_RETHROW;
    }
    access::adopt(a, t);
}

// Calls visit(node) for every node of the subtree at n, in key order within
// each piece run on one thread.
template <class Visit>
void parallel_visit(node_base *n, const Visit &visit) {
    if (!n)
        return;
    if (weight(n) <= parallel_grain) {
        node_base *x = leftmost(n);
        for (std::size_t k = weight(n) - 1u;; x = next(x)) {
            visit(x);
            if (--k == 0)
                break;
        }
        return;
    }
    fork_join([&] { parallel_visit(n->llink, visit); },
              [&] {
                  visit(n);
                  parallel_visit(n->rlink, visit);
              });
}

// Links the `count` nodes at `nodes`, in key order, into the tree of least
// internal path length that build_from_chain makes of the same chain (a
// node of weight w gets subtrees of weights w - w/2 and w/2, left and
// right), the two subtrees of a large node built at once. Returns the root.
template <class U>
node_base *link_balanced(node_base *const *nodes, std::size_t count, const U &upd) noexcept {
    if (count == 0)
        return nullptr;
    const std::size_t w = count + 1;
    const std::size_t right = w / 2 - 1;
    const std::size_t left = count - 1 - right;
    node_base *const root = nodes[left];
    node_base *l = nullptr, *r = nullptr;
    if (count <= parallel_grain) {
        l = link_balanced(nodes, left, upd);
        r = link_balanced(nodes + left + 1, right, upd);
    } else {
        fork_join([&] { l = link_balanced(nodes, left, upd); },
                  [&] { r = link_balanced(nodes + left + 1, right, upd); });
    }
    root->llink = l;
    root->rlink = r;
    if (l)
        l->parent = root;
    if (r)
        r->parent = root;
    root->parent = nullptr;
    root->lweight = static_cast<std::uint32_t>(left + 1);
    root->rweight = static_cast<std::uint32_t>(right + 1);
    upd(root);
    return root;
}

// What the build sorts: the key itself when it is small and copies as
// bytes (the sort then reads no node), else a pointer to it; and the
// node's place in the input, which decides between equal keys.
template <class Key, bool = std::is_trivially_copyable<Key>::value && sizeof(Key) <= 16>
struct sort_item {
    Key key;
    std::size_t at;
    explicit sort_item(const Key &k, std::size_t i) : key(k), at(i) {}
    sort_item() = default;
    const Key &get() const noexcept { return key; }
};
template <class Key>
struct sort_item<Key, false> {
    const Key *key;
    std::size_t at;
    explicit sort_item(const Key &k, std::size_t i) : key(&k), at(i) {}
    sort_item() = default;
    const Key &get() const noexcept { return *key; }
};

// Builds `out` (empty) from [first, last): every element into a node,
// in parallel when the iterators allow it; the keys sorted in parallel;
// the first node of each run of equal keys kept, the others released; the
// kept ones linked at once into a tree of least internal path length. If
// the comparator or an element throws, every node is released and the
// exception goes on, `out` still empty.
template <class Tree, class InputIt>
void parallel_build(Tree &out, InputIt first, InputIt last) {
    using access = node_access<Tree>;
    using Key = typename Tree::key_type;
    using category = typename std::iterator_traits<InputIt>::iterator_category;
    std::vector<node_base *> nodes;
    // On one thread: after an exception the task group is cancelled, and
    // a parallel loop could skip some of the nodes.
    const auto release_all = [&] {
        for (node_base *x : nodes)
            if (x)
                access::destroy(out, x);
    };
    // Stage 1: the nodes, in input order (a null slot was never built).
    PRTREE_TRY {
        const auto create_from = [&](auto at) {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nodes.size()),
                              [&](const tbb::blocked_range<std::size_t> &r) {
                                  for (std::size_t i = r.begin(); i != r.end(); ++i)
                                      nodes[i] = access::create(out, *at(i));
                              });
        };
        if constexpr (std::is_base_of<std::random_access_iterator_tag, category>::value) {
            nodes.assign(static_cast<std::size_t>(last - first), nullptr);
            create_from([first](std::size_t i) {
                return first + static_cast<typename std::iterator_traits<InputIt>::difference_type>(i);
            });
        } else if constexpr (std::is_base_of<std::forward_iterator_tag, category>::value) {
            std::vector<InputIt> its;
            for (; first != last; ++first)
                its.push_back(first);
            nodes.assign(its.size(), nullptr);
            create_from([&its](std::size_t i) { return its[i]; });
        } else {
            // One pass only: read and build as the elements come.
            for (; first != last; ++first) {
                nodes.push_back(nullptr);
                nodes.back() = access::create(out, *first);
            }
        }
    } PRTREE_CATCH_ALL {
        release_all();
        PRTREE_RETHROW;
    }
    const std::size_t n = nodes.size();
    if (n == 0)
        return;

    // Stage 2: sort, then mark where each run of equal keys starts.
    const auto &comp = out.key_comp();  // a copy, alive to the end
    using item = sort_item<Key>;
    std::vector<item> items(n);
    std::vector<unsigned char> starts(n);
    PRTREE_TRY {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n),
                          [&](const tbb::blocked_range<std::size_t> &r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i)
                                  items[i] = item(access::key(nodes[i]), i);
                          });
        tbb::parallel_sort(items.begin(), items.end(), [&comp](const item &x, const item &y) {
            return comp(x.get(), y.get());
        });
        starts[0] = 1;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(1, n),
                          [&](const tbb::blocked_range<std::size_t> &r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i)
                                  starts[i] = comp(items[i - 1].get(), items[i].get());
                          });
    } PRTREE_CATCH_ALL {
        release_all();
        PRTREE_RETHROW;
    }

    // Stage 3: of each run, the node first in the input stays. The task
    // that holds the start of a run moves that node's item to the front of
    // the run and puts the run's nodes in key order, one random read each;
    // the others are released. Only the compaction of the kept nodes, a
    // pass that reads and writes in order, is left to one thread.
    std::vector<node_base *> sorted;
    std::size_t kept = 0;
    PRTREE_TRY {
        sorted.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            kept += starts[i];
        if (kept > out.max_size())
            PRTREE_THROW(std::length_error, "pr container: too many elements");
    } PRTREE_CATCH_ALL {
        release_all();
        PRTREE_RETHROW;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n),
                      [&](const tbb::blocked_range<std::size_t> &r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) {
                              if (!starts[i])
                                  continue;
                              std::size_t j = i + 1, first = i;
                              for (; j < n && !starts[j]; ++j)
                                  if (items[j].at < items[first].at)
                                      first = j;
                              std::swap(items[i], items[first]);
                              sorted[i] = nodes[items[i].at];
                              for (std::size_t k = i + 1; k < j; ++k) {
                                  sorted[k] = nodes[items[k].at];
                                  access::destroy(out, sorted[k]);
                              }
                          }
                      });
    nodes.clear();
    nodes.shrink_to_fit();
    items.clear();
    items.shrink_to_fit();
    std::size_t to = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (starts[i])
            sorted[to++] = sorted[i];
    access::adopt(out, link_balanced(sorted.data(), kept, typename access::update{}));
}

}  // namespace detail
/// @endcond

// ---- The interface -----------------------------------------------------------

/// As `a.merge(b)`: every element of `b` whose key is absent from `a` moves
/// into `a`, node and all; the others stay in `b`. Under a parallel policy
/// the two sides of each split are merged by different threads.
/// Requirements, guarantees and costs: see docs/parallel.md. If the
/// comparator throws, every element is in exactly one of `a` and `b`, both
/// valid, and the exception reaches the caller.
template <class Policy, class Container, detail::require_policy<Policy> = 0,
          class Tree = detail::tree_of<Container>>
void merge(Policy &&, Container &a, Container &b) {
    if constexpr (detail::runs_sequenced<Policy>::value || !detail::unique_keys<Tree>::value)
        a.merge(b);
    else
        detail::parallel_merge<Tree>(a, b);
}

/// As `a.intersect(b)`: erases from `a` every element whose key is not in
/// `b`, which is only read (by every thread at once). If the comparator
/// throws, `a` is valid, with some of those elements not yet erased.
template <class Policy, class Container, detail::require_policy<Policy> = 0,
          class Tree = detail::tree_of<Container>>
void intersect(Policy &&, Container &a, const Container &b) {
    if constexpr (detail::runs_sequenced<Policy>::value || !detail::unique_keys<Tree>::value) {
        a.intersect(b);
    } else {
        if (&a != &b)
            detail::parallel_keep_matching<Tree>(a, b, true);
    }
}

/// As `a.subtract(b)`: erases from `a` every element whose key is in `b`;
/// guarantees as for intersect().
template <class Policy, class Container, detail::require_policy<Policy> = 0,
          class Tree = detail::tree_of<Container>>
void subtract(Policy &&, Container &a, const Container &b) {
    if constexpr (detail::runs_sequenced<Policy>::value || !detail::unique_keys<Tree>::value) {
        a.subtract(b);
    } else {
        if (&a == &b)
            a.clear();
        else
            detail::parallel_keep_matching<Tree>(a, b, false);
    }
}

/// A `Container` (pr::map or pr::set) holding the elements of [first, last)
/// in any order, repeats allowed: as `Container(first, last, comp, alloc)`,
/// the first of elements with equal keys kept. Under a parallel policy the
/// nodes are built and the keys sorted by several threads, and the tree is
/// linked in O(n) with the least internal path length (the shape a
/// `sorted_unique` construction gives); under `seq` it is the range
/// constructor itself. If anything throws, nothing is kept and the
/// exception reaches the caller.
template <class Container, class Policy, class InputIt, detail::require_policy<Policy> = 0,
          class Tree = detail::tree_of<Container>>
Container build(Policy &&, InputIt first, InputIt last,
                const typename Container::key_compare &comp = typename Container::key_compare(),
                const typename Container::allocator_type &alloc =
                    typename Container::allocator_type()) {
    if constexpr (detail::runs_sequenced<Policy>::value || !detail::unique_keys<Tree>::value) {
        return Container(first, last, comp, alloc);
    } else {
        Container out(comp, alloc);
        detail::isolated([&] { detail::parallel_build<Tree>(out, first, last); });
        return out;
    }
}

/// Calls `f(element)` once for every element of `c`: a map's elements as
/// `std::pair<const Key, T> &`, a set's (and a constant or augmented
/// container's) as constant references. Under a parallel policy the calls come from several
/// threads at once, each thread taking whole subtrees; `f` must not insert
/// or erase. An exception from `f` reaches the caller, the calls not yet
/// made then possibly never made.
template <class Policy, class Container, class F, detail::require_policy<Policy> = 0,
          class Tree = detail::tree_of<Container>>
void for_each(Policy &&, Container &c, F f) {
    // An augmented container's summaries are made from its values: those
    // are not to be changed behind its back.
    using reference =
        std::conditional_t<detail::node_access<Tree>::update::active,
                           const typename Tree::value_type &, decltype(*c.begin())>;
    if constexpr (detail::runs_sequenced<Policy>::value) {
        for (auto it = c.begin(); it != c.end(); ++it)
            f(static_cast<reference>(*it));
    } else {
        using access = detail::node_access<Tree>;
        detail::isolated([&] {
            detail::parallel_visit(access::root(c), [&f](detail::node_base *n) {
                f(static_cast<reference>(access::value(n)));
            });
        });
    }
}

}  // namespace pr

#endif  // PRTREE_PR_PARALLEL_HPP
#endif  // C++17
