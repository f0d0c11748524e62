// SPDX-License-Identifier: MIT
// The key descents, written once for the C module, the intrusive C tree and
// the C++ containers: lower and upper bound, the stopping search, the count
// of nodes before a key, the nearest node, and the descents that find an
// insertion slot. They work on any node type balance.hpp accepts and never
// see a key: at each node a step policy, supplied by the caller, compares
// and says which way to go, so the comparator's calling convention (a C
// three-way function, a C++ less-than) stays with the caller.
//
// Where two callers make a different speed choice for the same descent (a
// branch or a selection for the direction, a test of equality first), the
// choice is a parameter here, with the reason beside it.
#ifndef PRTREE_PR_DETAIL_SEARCH_HPP
#define PRTREE_PR_DETAIL_SEARCH_HPP

#include <cstddef>
#include <cstdint>

#include "pr/detail/balance.hpp"
#include "pr/detail/config.hpp"

namespace pr {
namespace detail {

// What a key search does at the node it has reached.
enum class step { left, right, stop };

// The descent under every key search: from `root`, ask `policy(node)` once at
// each node (one comparator call per level is the caller's contract) and
// follow the link it names. Returns the node where the policy said stop, or
// null when the descent falls off the tree; a policy that remembers a
// candidate on the way (nearest key, rank) keeps it in its own state.
template <class N, class Policy>
inline N *descend(N *root, Policy &&policy) {
    N *n = root;
    while (n) {
        const step s = policy(n);
        if (s == step::stop)
            break;
        n = s == step::left ? n->llink : n->rlink;
    }
    return n;
}

// The step for a C comparator's sign, `compare(sought, stored)`.
inline step step_of_sign(int rv) noexcept {
    return rv < 0 ? step::left : rv > 0 ? step::right : step::stop;
}

// The step from both less-than comparisons of a level, `before` = sought <
// stored and `after` = stored < sought, made with no branch between them:
// for built-in keys the compiler folds the pair into one test for equality,
// a branch taken once per search, and picks the child by a conditional
// move. Against a branch on the direction (taken at random, so mispredicted
// half the time) this measured twice as fast on trees past the cache
// (bench/intrusive.md, lookups).
inline step step_of_both(bool before, bool after) noexcept {
    return (!before & !after) ? step::stop : before ? step::left : step::right;
}

// The first node, in key order, for which `goes_right(node)` is false, or
// `none` when there is no such node. With goes_right(x) = key(x) < k that is
// the lower bound of k; with goes_right(x) = !(k < key(x)) the upper bound.
// One comparison per level down to a leaf. The candidate is kept and the
// next link picked by selection rather than by a branch: both links share
// the node's cache line, and a branch that goes either way at random costs
// more than it saves by speculating.
template <class N, class GoesRight>
inline N *first_not_right(N *root, N *none, GoesRight &&goes_right) {
    N *y = none;
    descend(root, [&](N *x) {
        const bool right = goes_right(x);
        y = right ? y : x;
        return right ? step::right : step::left;
    });
    return y;
}

// How the count-before descent picks its next link.
enum class rank_steps {
    // The sums by selection, no branch on the direction: the C++
    // containers' less-than comparisons are inlined, so the selection costs
    // nothing that the comparison's latency does not already hide.
    select,
    // Branches: behind the C module's indirect comparator call, the
    // selection compiled to a conditional move and the next node's load
    // waited for the call's result instead of being started speculatively
    // (slower in a micro-benchmark at 1e5 and 1e6 keys).
    branch
};

// Number of nodes below `root` that order before the sought key, present
// or not. `probe(x)` says where the key lies from x: left (before it),
// right (after it), or stop (equal; a probe that never stops gives the lower
// bound's rank).
//
// Going right from x passes x and its left subtree, x->lweight nodes, read
// on the path itself: the left child, which the descent never visits, is not
// read, nor is it for an equal key, whose left subtree counts
// equal->lweight - 1.
template <rank_steps Steps, class N, class Probe>
inline std::size_t count_before(const N *root, Probe &&probe) {
    std::size_t r = 0;
    const N *equal = descend(root, [&](const N *x) {
        const step s = probe(x);
        if constexpr (Steps == rank_steps::select) {
            r += s == step::right ? x->lweight : 0u;
        } else {
            if (s == step::right)
                r += x->lweight;
        }
        return s;
    });
    return equal ? r + equal->lweight - 1u : r;
}

// The nearest node to the sought key: the first above it (or the last below
// it when `above` is false), an equal key counting unless `strict`.
// `sign(x)` is the C comparator's result for the key against x. One call
// per level, remembering the best candidate passed on the way down.
template <class N, class Sign>
inline N *nearest(N *root, Sign &&sign, bool above, bool strict) {
    N *best = nullptr;
    N *equal = descend(root, [&](N *x) {
        const int rv = sign(x);
        if (rv == 0 && !strict)
            return step::stop;
        // Past an equal key a strict search goes on away from it.
        const bool go_left = rv < 0 || (rv == 0 && !above);
        if (go_left == above)
            best = x;
        return go_left ? step::left : step::right;
    });
    return equal ? equal : best;
}

// ---- Insertion slots -------------------------------------------------------

// Where a descent to a leaf ended: the node to link under (null: empty tree)
// and the side, plus the last node where it went right.
template <class N>
struct leaf_slot {
    N *parent;
    bool left;
    N *last_right;
};

// One comparison per level, as std::map does: descend by `goes_left(x)`
// (sought < key(x)) to a leaf, remembering the last node where the descent
// went right. For unique keys only that node can hold a key equal to the
// sought one (one more comparison tells); for equal keys the slot is after
// all of them. For an absent key this ends at the same leaf slot as a
// three-way descent, so the shape matches the C module's.
template <class N, class GoesLeft>
inline leaf_slot<N> descend_to_leaf(N *root, GoesLeft &&goes_left) {
    N *parent = nullptr;
    N *last_right = nullptr;
    bool left = true;
    descend(root, [&](N *x) {
        parent = x;
        left = goes_left(x);
        // The rebalancing climb after the link reads the counters of the
        // sibling wherever it is the heavier side: fetch it now, in
        // parallel with the descent, rather than one miss at a time on the
        // way back up.
        PRTREE_PREFETCH(left ? x->rlink : x->llink);
        last_right = left ? last_right : x;
        return left ? step::left : step::right;
    });
    return {parent, left, last_right};
}

// The descent of an insertion: from `root` while `sign(node)` (the
// three-way comparison of the sought key against the node's) is not zero,
// recording in `path` the nodes passed and the side taken at each, for
// link_along. Returns the node holding the key, or null with `rv` the last
// comparison. Nothing is written to the tree, so a descent that finds its
// key changes nothing (and a comparator that reads the tree sees it whole).
// On the way down the child not taken is prefetched: the climb back up
// reads its counters when it is the heavier side, and by then it is in
// cache.
template <class N, class Sign>
inline N *descend_recording(N *root, insert_path<N> &path, Sign &&sign, int &rv) {
    N *node = root;
    int r = 0;
    while (node) {
        r = sign(node);
        if (r == 0)
            break;
        path.push(node, r < 0);
        if (r < 0) {
            prefetch_links(node->rlink);
            node = node->llink;
        } else {
            prefetch_links(node->llink);
            node = node->rlink;
        }
    }
    rv = r;
    return node;
}

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_SEARCH_HPP
