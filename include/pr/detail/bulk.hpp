// SPDX-License-Identifier: MIT
// Whole-tree operations on path-reduction trees: building a tree of least
// internal path length from a chain of nodes, rebalancing in place, joining
// and splitting. Shared by the C module and the typed C++ containers.
//
// Like balance.hpp, everything here works on links and weights only and
// never sees a key: where a key decides (which side of a split a node goes
// to), the caller passes a policy that looks at the node. Each function
// takes balance.hpp's update policy last, and tells it of every node whose
// subtree it changes, children before parents.
//
// A "tree" here is a root pointer whose node has a null parent; the
// functions take and return such roots, so parts of one tree can be handled
// as trees of their own while a split or join is under way.
#ifndef PRTREE_PR_DETAIL_BULK_HPP
#define PRTREE_PR_DETAIL_BULK_HPP

#include <cstddef>
#include <cstdint>

#include "pr/detail/balance.hpp"

namespace pr {
namespace detail {

// The least internal path length an n-node binary tree can have, the sum of
// floor(log2 i) for i = 1..n: every null link on one of two adjacent
// levels, which build_from_chain below makes. Nodes first..last, in
// breadth-first numbering, sit at depth `level`. O(log n).
constexpr std::size_t least_path_length(std::size_t n) noexcept {
    std::size_t sum = 0;
    std::size_t level = 0;
    for (std::size_t first = 1; first <= n; first *= 2, ++level) {
        const std::size_t last = n - first < first ? n : 2 * first - 1;
        sum += (last - first + 1) * level;
    }
    return sum;
}

// The least height an n-node binary tree can have: floor(log2 n), 0 when
// empty.
constexpr unsigned least_height(std::size_t n) noexcept {
    unsigned h = 0;
    for (; n > 1; n /= 2)
        ++h;
    return h;
}

// Builds a tree from a chain of `n` nodes linked backwards through `llink`:
// `tail` is the last node in key order, `tail->llink` the one before it, and
// so on. Each chain node's `rlink` is null or a hint: a node further along
// the chain, asked into the cache ahead of its turn. Returns the root (null
// parent), or null for n = 0.
//
// Every node gets subtrees whose weights are w / 2 and w - w / 2 (right and
// left) for its own weight w, so the weights of any two siblings differ by
// at most one. All null links then lie on two adjacent levels, which is the
// least internal path length an n-node tree can have, and the rebalancing
// loop would rotate nowhere in it.
//
// The chain is consumed from its end, so the tree grows right to left:
// right subtree, then its root, then the left subtree. A fixed stack holds
// the subtrees under construction, one per level (weights are 32-bit, so 33
// levels at most); no recursion, no allocation, no rotation.
template <class N, class U = no_update>
N *build_from_chain(N *tail, std::size_t n, U upd = U()) noexcept {
    struct Frame {
        N *node;  // the subtree's root once taken from the chain; null before
        std::uint32_t weight;
    };
    constexpr int levels = 40;  // 33 needed: a weight has 32 bits
    Frame stack[levels];
    int top = 0;
    std::uint32_t w = static_cast<std::uint32_t>(n + 1);
    for (;;) {
        // Open subtrees down the right edge until an empty one.
        while (w > 1) {
            PRTREE_ASSERT(top < levels);
            stack[top++] = Frame{nullptr, w};
            w /= 2;
        }
        N *built = nullptr;
        // Hand the finished subtree to the frame that waits for it.
        for (;;) {
            if (top == 0)
                return built;
            Frame &f = stack[top - 1];
            if (!f.node) {
                // Right side done: the next node back is this subtree's root.
                N *root = tail;
                tail = tail->llink;
                if (root->rlink)
                    PRTREE_PREFETCH(root->rlink);
                root->rlink = built;
                if (built)
                    built->parent = root;
                root->parent = nullptr;
                f.node = root;
                w = f.weight - f.weight / 2;
                break;
            }
            N *root = f.node;
            root->llink = built;
            if (built)
                built->parent = root;
            root->lweight = f.weight - f.weight / 2;
            root->rweight = f.weight / 2;
            upd(root);
            built = root;
            --top;
        }
    }
}

// Links the nodes of the tree at `root` into a chain in key order, backwards
// through `llink` as build_from_chain wants it, and returns its last node.
//
// One in-order walk by parent links. A visited node is marked with a left
// counter of 0 (in a tree every counter is at least 1), so that the climb
// back up tells a finished ancestor (marked) from the next one to visit
// (not yet) without reading child links: once a node is
// visited, its left subtree is done and its `llink` free to hold the chain,
// and once its right child has been read its `rlink` is free too. It gets
// the node visited `ahead` steps earlier, the prefetch hint of
// build_from_chain, which walks the chain the other way: the chain is one
// dependent load per node, and the hint lets the cache fetch several at
// once. The parent links stay untouched until the build rewrites them.
template <class N>
N *chain_in_order(N *root) noexcept {
    constexpr unsigned ahead = 16;
    N *recent[ahead] = {};
    unsigned i = 0;
    N *last = nullptr;
    for (N *n = leftmost(root); n;) {
        N *const right = n->rlink;
        n->llink = last;
        n->rlink = recent[i % ahead];
        recent[i % ahead] = n;
        ++i;
        n->lweight = 0;
        last = n;
        if (right) {
            n = leftmost(right);
        } else {
            N *p = n->parent;
            while (p && p->lweight == 0)
                p = p->parent;
            n = p;
        }
    }
    return last;
}

// Relinks the `count` nodes below `root` into a tree of least internal path
// length and returns its root. Nodes keep their identity.
template <class N, class U = no_update>
N *rebalance_tree(N *root, std::size_t count, U upd = U()) noexcept {
    if (!root)
        return nullptr;
    return build_from_chain(chain_in_order(root), count, upd);
}

// Recomputes the weights from `n` up to the root of the tree at `root` and
// runs the rebalancing loop at each node, bottom-up, as an insertion does on
// its path. Used after a subtree has been hung in place of a lighter one:
// every node whose weight changed is examined once more.
template <class N, class U = no_update>
void rebalance_upwards(N *&root, N *n, U upd = U()) noexcept {
    while (n) {
        N *up = n->parent;
        recount(n);
        upd(n);
        fixup(root, n, upd);
        n = up;
    }
}

/*
 * Joins the trees `l` and `r` (either may be null) with the single node `m`,
 * every key of `l` ordering before m and m before every key of `r`, and
 * returns the root of the result.
 *
 * m goes where it balances: down the heavier tree's inner edge to the first
 * subtree c that weighs no more than the lighter tree, which becomes m's
 * child on that side, the lighter tree its other child. With l heavier:
 *
 *        l                     l
 *         \                     \
 *          p          =>         p
 *           \                     \
 *            c                     m
 *                                 / \
 *                                c   r
 *
 * Then every node from m up to the root is re-examined by the rebalancing
 * loop, bottom-up: those are the nodes whose weights grew, and each may now
 * lean. Cost: the descent, plus the rotations on the way up.
 */
template <class N, class U = no_update>
N *join_with(N *l, N *m, N *r, U upd = U()) noexcept {
    const std::uint32_t wl = weight(l);
    const std::uint32_t wr = weight(r);
    N *root;
    N *parent = nullptr;
    if (wl > wr) {
        N *c = l;
        while (weight(c) > wr) {
            parent = c;
            c = c->rlink;
        }
        root = l;
        parent->rlink = m;
        m->llink = c;
        m->rlink = r;
    } else {
        N *c = r;
        while (weight(c) > wl) {
            parent = c;
            c = c->llink;
        }
        root = parent ? r : m;
        if (parent)
            parent->llink = m;
        m->llink = l;
        m->rlink = c;
    }
    m->parent = parent;
    if (m->llink)
        m->llink->parent = m;
    if (m->rlink)
        m->rlink->parent = m;
    rebalance_upwards(root, m, upd);
    return root;
}

// Detaches the node `n` (at most one child) from the tree at `root` as
// removal does, without rebalancing, and returns it.
template <class N, class U = no_update>
N *take_out(N *&root, N *n, U upd = U()) noexcept {
    splice(root, n, upd);
    n->parent = n->llink = n->rlink = nullptr;
    return n;
}

// Joins the trees `l` and `r` (either may be null), every key of `l` before
// every key of `r`, and returns the root of the result. The middle node is
// taken from the lighter tree: its largest node when that is `l`, its
// smallest when that is `r`. Joining a single node to a tree is then exactly
// an insertion at that end, rebalanced the same way.
template <class N, class U = no_update>
N *join(N *l, N *r, U upd = U()) noexcept {
    if (!l)
        return r;
    if (!r)
        return l;
    N *m;
    if (weight(l) < weight(r))
        m = take_out(l, rightmost(l), upd);
    else
        m = take_out(r, leftmost(r), upd);
    return join_with(l, m, r, upd);
}

// Detaches the child `c` of a node being taken apart and returns it as the
// root of a tree of its own.
template <class N>
N *detach(N *c) noexcept {
    if (c)
        c->parent = nullptr;
    return c;
}

/*
 * Splits the tree at `root` in two: the nodes for which `goes_right(node)`
 * is true (a suffix of the key order) and the rest. The policy is asked once
 * for each node on one path from the root down, in that order; it may keep
 * state (a split by position counts down the ranks it passes). It should be
 * monotone along the key order, as any comparison with a fixed key is; one
 * that is not still leaves two valid trees, only not cut where it meant.
 *
 * The path cuts the tree into the subtrees hanging off it. Climbing back up
 * by the parent links, each path node is joined with its off-path subtree to
 * the side that tree belongs to:
 *
 *   going right at t:   right = join_with(right, t, t->rlink)
 *   going left at t:    left  = join_with(t->llink, t, left)
 *
 * The subtrees grow in weight as the climb goes up, so the descents of the
 * joins add up to about the height. `*left` and `*right` receive the roots.
 */
template <class N, class GoesRight, class U = no_update>
void split(N *root, GoesRight goes_right, N *&left, N *&right, U upd = U()) {
    left = right = nullptr;
    N *last = nullptr;
    bool last_right = false;
    for (N *n = root; n;) {
        last = n;
        last_right = goes_right(static_cast<const N *>(n));
        n = last_right ? n->llink : n->rlink;
    }
    // On the way up the side is read from the links: a node that goes right
    // was left by its left link. Only the bottom node needs its answer kept.
    N *from = nullptr;
    for (N *t = last; t;) {
        N *up = t->parent;
        const bool t_right = from ? t->llink == from : last_right;
        // Only the off-path child is cut loose: the other one is the part
        // already taken apart, by now linked into `left` or `right`.
        if (t_right)
            right = join_with(right, t, detach(t->rlink), upd);
        else
            left = join_with(detach(t->llink), t, left, upd);
        from = t;
        t = up;
    }
}

// ---- Set algebra -------------------------------------------------------------
//
// Union, intersection and difference by splitting and joining, after
// Blelloch, Ferizovic and Sun ("Just Join for Parallel Ordered Sets"): the
// root of one tree splits the other, the two sides are done apart and joined
// again around it. For sizes m <= n this costs O(m log(n/m + 1)) comparisons:
// linear when the sizes are alike, about m log n when one side is small.
//
// The order comes in as `before(x, y)`, true when node x's key orders
// strictly before node y's; x and y may be nodes of different trees. The
// recursion goes as deep as the tree whose roots do the splitting.
//
// A comparator that throws leaves every node in exactly one valid tree: at
// each level the pieces still apart are joined back (joins never compare)
// before the exception goes on. The pieces are always ordered among
// themselves, since the work sweeps the key range from left to right.

// `m` between `l` and `r` when there is one, else just the two joined.
template <class N, class U = no_update>
N *join_maybe_with(N *l, N *m, N *r, U upd = U()) noexcept {
    return m ? join_with(l, m, r, upd) : join(l, r, upd);
}

// Splits the tree `t` around `pivot` (a node of another tree): `lo` gets the
// nodes before it, `hi` those after it, and the node equal to it, if any, is
// returned on its own. If `before` throws, `t` is left one valid tree again.
template <class N, class P, class Before, class U = no_update>
N *split_around(N *&t, const P *pivot, Before &before, N *&lo, N *&hi, U upd = U()) {
    split(t, [&](const N *n) { return !before(n, pivot); }, lo, hi, upd);
    if (!hi)
        return nullptr;
    N *first = leftmost(hi);
    bool equal;
    PRTREE_TRY {
        equal = !before(pivot, first);
    } PRTREE_CATCH_ALL {
        t = join(lo, hi, upd);
        PRTREE_RETHROW;
    }
    return equal ? take_out(hi, first, upd) : nullptr;
}

// `out` = the union of the trees `a` and `b`, a node of `b` whose key is in
// `a` going instead onto the right end of `rest` (whose keys all order
// before those of `a` and `b`).
template <class N, class Before, class U = no_update>
void union_into(N *a, N *b, N *&out, N *&rest, Before &before, U upd = U()) {
    if (!a || !b) {
        out = a ? a : b;
        return;
    }
    N *const l1 = detach(a->llink);
    N *const r1 = detach(a->rlink);
    N *l2, *r2, *dup;
    PRTREE_TRY {
        dup = split_around(b, a, before, l2, r2, upd);
    } PRTREE_CATCH_ALL {
        out = join_with(l1, a, r1, upd);
        rest = join(rest, b, upd);
        PRTREE_RETHROW;
    }
    N *lo = nullptr, *hi = nullptr;
    PRTREE_TRY {
        union_into(l1, l2, lo, rest, before, upd);
    } PRTREE_CATCH_ALL {
        out = join_with(lo, a, r1, upd);
        rest = join(join_maybe_with(rest, dup, static_cast<N *>(nullptr), upd), r2, upd);
        PRTREE_RETHROW;
    }
    rest = join_maybe_with(rest, dup, static_cast<N *>(nullptr), upd);
    PRTREE_TRY {
        union_into(r1, r2, hi, rest, before, upd);
    } PRTREE_CATCH_ALL {
        out = join_with(lo, a, hi, upd);
        PRTREE_RETHROW;
    }
    out = join_with(lo, a, hi, upd);
}

// Moves every node of `src` whose key is not in `dst` into `dst`; the others
// stay in `src`. Nodes keep their identity.
template <class N, class Before, class U = no_update>
void merge(N *&dst, N *&src, Before before, U upd = U()) {
    N *out = nullptr, *rest = nullptr;
    PRTREE_TRY {
        union_into(dst, src, out, rest, before, upd);
    } PRTREE_CATCH_ALL {
        dst = out;
        src = rest;
        PRTREE_RETHROW;
    }
    dst = out;
    src = rest;
}

// `out` = the nodes of `t` whose keys are in the tree `o` (with
// `keep_common`) or not in it (without); the others go to `drop(subtree)`,
// which takes them over. `o` is only read.
template <class N, class P, class Before, class Drop, class U = no_update>
void keep_into(N *t, const P *o, bool keep_common, N *&out, Before &before, Drop &drop,
               U upd = U()) {
    if (!t || !o) {
        if (t && keep_common) {
            drop(t);
            t = nullptr;
        }
        out = t;
        return;
    }
    N *l, *r, *eq;
    PRTREE_TRY {
        eq = split_around(t, o, before, l, r, upd);
    } PRTREE_CATCH_ALL {
        out = t;
        PRTREE_RETHROW;
    }
    if (eq && !keep_common) {
        drop(eq);
        eq = nullptr;
    }
    N *lo = nullptr, *hi = nullptr;
    PRTREE_TRY {
        keep_into(l, static_cast<const P *>(o->llink), keep_common, lo, before, drop, upd);
    } PRTREE_CATCH_ALL {
        out = join_maybe_with(lo, eq, r, upd);
        PRTREE_RETHROW;
    }
    PRTREE_TRY {
        keep_into(r, static_cast<const P *>(o->rlink), keep_common, hi, before, drop, upd);
    } PRTREE_CATCH_ALL {
        out = join_maybe_with(lo, eq, hi, upd);
        PRTREE_RETHROW;
    }
    out = join_maybe_with(lo, eq, hi, upd);
}

// Keeps in `t` the nodes whose keys are in `o` (intersection, with
// `keep_common`) or not in it (difference); `drop(subtree)` takes over each
// subtree of nodes removed. `o` is only read.
template <class N, class P, class Before, class Drop, class U = no_update>
void keep_matching(N *&t, const P *o, bool keep_common, Before before, Drop drop,
                   U upd = U()) {
    N *out = nullptr;
    PRTREE_TRY {
        keep_into(t, o, keep_common, out, before, drop, upd);
    } PRTREE_CATCH_ALL {
        t = out;
        PRTREE_RETHROW;
    }
    t = out;
}

// ---- Set algebra with equal keys ------------------------------------------
//
// The same divide and conquer for trees that hold equal keys (the multi
// containers), where each copy is an element of its own. Equal keys keep
// their order: a union puts the copies of `a` before those of `b`, and the
// counting operations keep or drop copies from the front of a run, as
// std::set_intersection and std::set_difference do.

// `out` = every node of `a` and `b`; for equal keys those of `a` first.
// The split sends `b`'s copies of the pivot's key right of the pivot, so
// by induction they end up after every copy in `a`, whichever side of the
// pivot those lie on.
template <class N, class Before, class U = no_update>
void union_all_into(N *a, N *b, N *&out, N *&rest, Before &before, U upd = U()) {
    if (!a || !b) {
        out = a ? a : b;
        return;
    }
    N *const l1 = detach(a->llink);
    N *const r1 = detach(a->rlink);
    N *l2, *r2;
    PRTREE_TRY {
        split(b, [&](const N *n) { return !before(n, a); }, l2, r2, upd);
    } PRTREE_CATCH_ALL {
        out = join_with(l1, a, r1, upd);
        rest = join(rest, b, upd);
        PRTREE_RETHROW;
    }
    N *lo = nullptr, *hi = nullptr;
    PRTREE_TRY {
        union_all_into(l1, l2, lo, rest, before, upd);
    } PRTREE_CATCH_ALL {
        out = join_with(lo, a, r1, upd);
        rest = join(rest, r2, upd);
        PRTREE_RETHROW;
    }
    PRTREE_TRY {
        union_all_into(r1, r2, hi, rest, before, upd);
    } PRTREE_CATCH_ALL {
        out = join_with(lo, a, hi, upd);
        PRTREE_RETHROW;
    }
    out = join_with(lo, a, hi, upd);
}

// Moves every node of `src` into `dst`, each after the nodes of `dst` with
// an equal key. If `before` throws, every node is in `dst` or `src`, both
// valid trees.
template <class N, class Before, class U = no_update>
void merge_all(N *&dst, N *&src, Before before, U upd = U()) {
    N *out = nullptr, *rest = nullptr;
    PRTREE_TRY {
        union_all_into(dst, src, out, rest, before, upd);
    } PRTREE_CATCH_ALL {
        dst = out;
        src = rest;
        PRTREE_RETHROW;
    }
    dst = out;
    src = nullptr;
}

// Splits the tree `t` after its first `count` nodes (all of them when it
// has fewer): by rank, no comparison.
template <class N, class U = no_update>
void split_at_rank(N *t, std::size_t count, N *&first, N *&rest, U upd = U()) noexcept {
    std::size_t passed = 0;  // nodes known to come before the descent's subtree
    split(t,
          [&](const N *x) {
              const std::size_t r = passed + weight(x->llink) - 1u;
              const bool right = r >= count;
              passed = right ? passed : r + 1u;
              return right;
          },
          first, rest, upd);
}

// Number of nodes in the subtree `o` (of another tree) whose key is equal
// to that of `p`, which roots it: p itself, the tail of its left subtree and
// the head of its right one. Two descents, one comparison per level.
template <class P, class Before>
std::size_t copies_at(const P *p, Before &before) {
    std::size_t n = 1;
    // In the left subtree, every node not before p (on going left from x,
    // x and its right subtree count).
    for (const P *x = p->llink; x;) {
        if (before(x, p)) {
            x = x->rlink;
        } else {
            n += weight(x->rlink);
            x = x->llink;
        }
    }
    // In the right subtree, every node p is not before.
    for (const P *x = p->rlink; x;) {
        if (before(p, x)) {
            x = x->llink;
        } else {
            n += weight(x->llink);
            x = x->rlink;
        }
    }
    return n;
}

// `out` = the nodes of `t` that survive the tree `o` (only read), counted
// per key: with `keep_common`, the first min(a, b) of a key's a copies in
// `t` when `o` has b of them; without, the last a - b of them. The others
// go to `drop(subtree)`.
//
// At o's root p the nodes of `t` with p's key are cut out whole, between
// two splits, and p's own count (a subtree of `o` covers every copy of the
// keys `t` still holds there: copies of a key met higher up were cut out
// at that level) decides how many of them stay. The rest of `t` goes down
// to the two subtrees, as for unique keys.
template <class N, class P, class Before, class Drop, class U = no_update>
void keep_counted_into(N *t, const P *o, bool keep_common, N *&out, Before &before, Drop &drop,
                       U upd = U()) {
    if (!t || !o) {
        if (t && keep_common) {
            drop(t);
            t = nullptr;
        }
        out = t;
        return;
    }
    N *l, *r;
    PRTREE_TRY {
        split(t, [&](const N *n) { return !before(n, o); }, l, r, upd);
    } PRTREE_CATCH_ALL {
        out = t;
        PRTREE_RETHROW;
    }
    N *same = nullptr, *h = r;
    PRTREE_TRY {
        if (r && !before(o, leftmost(r)))
            split(r, [&](const N *n) { return before(o, n); }, same, h, upd);
    } PRTREE_CATCH_ALL {
        out = join(l, r, upd);
        PRTREE_RETHROW;
    }
    if (same) {
        std::size_t theirs;
        PRTREE_TRY {
            theirs = copies_at(o, before);
        } PRTREE_CATCH_ALL {
            out = join(join(l, same, upd), h, upd);
            PRTREE_RETHROW;
        }
        N *first, *last;
        split_at_rank(same, theirs, first, last, upd);
        if (keep_common) {
            if (last)
                drop(last);
            same = first;
        } else {
            if (first)
                drop(first);
            same = last;
        }
    }
    N *lo = nullptr, *hi = nullptr;
    PRTREE_TRY {
        keep_counted_into(l, static_cast<const P *>(o->llink), keep_common, lo, before, drop, upd);
    } PRTREE_CATCH_ALL {
        out = join(join(lo, same, upd), h, upd);
        PRTREE_RETHROW;
    }
    PRTREE_TRY {
        keep_counted_into(h, static_cast<const P *>(o->rlink), keep_common, hi, before, drop, upd);
    } PRTREE_CATCH_ALL {
        out = join(join(lo, same, upd), hi, upd);
        PRTREE_RETHROW;
    }
    out = join(join(lo, same, upd), hi, upd);
}

// keep_matching for trees with equal keys, copies counted (see
// keep_counted_into).
template <class N, class P, class Before, class Drop, class U = no_update>
void keep_counted(N *&t, const P *o, bool keep_common, Before before, Drop drop,
                  U upd = U()) {
    N *out = nullptr;
    PRTREE_TRY {
        keep_counted_into(t, o, keep_common, out, before, drop, upd);
    } PRTREE_CATCH_ALL {
        t = out;
        PRTREE_RETHROW;
    }
    t = out;
}

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_BULK_HPP
