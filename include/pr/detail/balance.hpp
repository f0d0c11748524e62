// SPDX-License-Identifier: MIT
// Path-reduction balancing, shared by the C module and the typed C++
// containers.
//
// Everything here works on links and weights only and never looks at a key:
// a node type N qualifies when it has the members
//
//     N *parent, *llink, *rlink;
//     uint32_t weight;          // nodes in the subtree + 1
//
// and a tree is just a reference to its root pointer. The key-dependent parts
// stay with the callers: `descend` walks the links, but which way to turn at
// each node is the caller's step policy, which does the comparing.
#ifndef PRTREE_PR_DETAIL_BALANCE_HPP
#define PRTREE_PR_DETAIL_BALANCE_HPP

#include <cstddef>
#include <cstdint>

#include "pr/detail/config.hpp"

namespace pr {
namespace detail {

// A null link weighs 1: the weight of a subtree is its number of external
// positions.
template <class N>
inline std::uint32_t weight(const N *n) noexcept {
    return n ? n->weight : 1u;
}

// Asks the cache for the links and the weight of `node`, which a climb
// after an insertion may read. A hint only. Null is skipped: a prefetch of
// an unmapped address can cost a page walk.
template <class N>
inline void prefetch_links(const N *node) noexcept {
    if (node) {
        PRTREE_PREFETCH(&node->llink);
        PRTREE_PREFETCH(&node->weight);
    }
}

// Augmentation: a tree may keep, in every node, a summary of the node's
// whole subtree (a sum, a maximum, ...). Nothing here knows what it is; the
// functions that change links take an update policy `upd` and tell it which
// nodes' subtrees changed, always bottom-up, so that a node's children are
// up to date whenever it is asked to recompute:
//
//     upd(n)                 n's subtree changed: recompute n from its
//                            children and itself
//     upd.rotated(down, up)  a rotation at `down` lifted `up` into its place;
//                            `up` now heads exactly the nodes `down` headed,
//                            and `down` heads a new subtree
//
// `U::active` says whether the policy does anything at all. The plain trees
// pass no_update, whose calls are empty and inline: their code is the same
// as without the hooks. The policies' calls must not throw (the balancing
// cannot be undone half-way), so they are made from noexcept functions.
struct no_update {
    static constexpr bool active = false;
    template <class N>
    void operator()(N *) const noexcept {}
    template <class N>
    void rotated(N *, N *) const noexcept {}
};

// Points the parent's link (or the root) that pointed at `old` to `repl`.
template <class N>
inline void replace_child(N *&root, N *parent, N *old, N *repl) noexcept {
    if (!parent)
        root = repl;
    else if (parent->llink == old)
        parent->llink = repl;
    else
        parent->rlink = repl;
}

/*
 *  Left rotation at `node` (its right child r must exist):
 *
 *        node                 r
 *       /    \              /   \
 *      a      r     =>   node    c
 *            / \         /  \
 *           b   c       a    b
 */
template <class N, class U = no_update>
inline void rotate_left(N *&root, N *node, U upd = U()) noexcept {
    PRTREE_ROTATION_HOOK();
    PRTREE_ASSERT(node->rlink != nullptr);
    N *r = node->rlink;
    N *b = r->llink;
    N *p = node->parent;
    node->rlink = b;
    if (b)
        b->parent = node;
    r->parent = p;
    replace_child(root, p, node, r);
    r->llink = node;
    node->parent = r;
    node->weight = weight(node->llink) + weight(b);
    r->weight = node->weight + weight(r->rlink);
    upd.rotated(node, r);
}

/*
 *  Right rotation at `node` (its left child l must exist), the mirror image:
 *
 *          node             l
 *         /    \          /   \
 *        l      c   =>   a    node
 *       / \                   /  \
 *      a   b                 b    c
 */
template <class N, class U = no_update>
inline void rotate_right(N *&root, N *node, U upd = U()) noexcept {
    PRTREE_ROTATION_HOOK();
    PRTREE_ASSERT(node->llink != nullptr);
    N *l = node->llink;
    N *b = l->rlink;
    N *p = node->parent;
    node->llink = b;
    if (b)
        b->parent = node;
    l->parent = p;
    replace_child(root, p, node, l);
    l->rlink = node;
    node->parent = l;
    node->weight = weight(b) + weight(node->rlink);
    l->weight = weight(l->llink) + node->weight;
    upd.rotated(node, l);
}

/*
 *  Right-left double rotation at node (temp = node->rlink, g = temp->llink):
 *
 *      node                    g
 *     /    \                 /   \
 *    a     temp     =>    node    temp
 *         /    \          /  \    /  \
 *        g      d        a   b1  b2   d
 *       / \
 *     b1   b2
 *
 * One pass of the rebalancing loop at `node`. With wl, wr the weights of its
 * children and the right side heavier (the left is the mirror image): if the
 * outer grandchild outweighs the left side, rotate left (`node` goes one
 * level down); else if the inner grandchild g does, make the double rotation
 * drawn above and report temp's outer child d in `*outer` (null when temp
 * has none), whose own loop runs before `node`'s goes on. Otherwise, or on
 * a tie, no grandchild outweighs its parent's sibling and the loop stops.
 */
enum class fix { stop, again, nested };

template <class N, class U = no_update>
inline fix fixup_pass(N *&root, N *node, N **outer, U upd = U()) noexcept {
    const std::uint32_t wl = weight(node->llink);
    const std::uint32_t wr = weight(node->rlink);
    if (wr > wl) {
        N *temp = node->rlink;
        if (weight(temp->rlink) > wl) {
            rotate_left(root, node, upd);
            return fix::again;
        }
        if (weight(temp->llink) > wl) {
            rotate_right(root, temp, upd);
            rotate_left(root, node, upd);
            *outer = temp->rlink;
            return fix::nested;
        }
    } else if (wl > wr) {
        N *temp = node->llink;
        if (weight(temp->llink) > wr) {
            rotate_right(root, node, upd);
            return fix::again;
        }
        if (weight(temp->rlink) > wr) {
            rotate_left(root, temp, upd);
            rotate_right(root, node, upd);
            *outer = temp->llink;
            return fix::nested;
        }
    }
    return fix::stop;
}

// How many loops can wait for a nested one; see fixup.
constexpr std::size_t fixup_nesting = 20;

/*
 * The rebalancing loop at `node`: rotate while a grandchild of `node`
 * outweighs its parent's sibling, the single rotation tried before the
 * double one. `node` sinks one level with each rotation and is examined
 * again at its new place; after a double rotation the loop first runs at
 * temp's outer child d (temp itself is not examined), then goes on at `node`.
 *
 * Afterwards: the rule holds at the place where `node` stopped, and at the
 * place where each nested loop stopped, at the moment each stopped. Nothing
 * more: the nodes that rose are not examined, and rotations made later
 * higher up change the grandchildren of nodes examined earlier, so the tree
 * as a whole may hold a grandchild heavier than its parent's sibling.
 *
 * The loop ends: every rotation it makes shortens the internal path length,
 * a non-negative integer.
 *
 * Nesting, done here with a small array in place of a recursive call: a
 * nested loop starts at d, whose weight is at most wl while g's exceeds wl,
 * so d weighs less than a third of the node whose loop waits for it; the
 * nested loop's node only sinks, so only gets lighter. A loop k levels deep
 * therefore runs at a node lighter than 2^32 / 3^k, and only one weighing 7
 * or more can make a double rotation with an outer child to nest into (a
 * d of weight 2 or more needs a node heavier than 6). 3^k <= 2^32 / 7 gives
 * k <= 18: at most 19 loops ever wait, the same nesting the recursive
 * definition reaches, and in the same order.
 */
template <class N, class U = no_update>
void fixup(N *&root, N *node, U upd = U()) noexcept {
    N *waiting[fixup_nesting];
    std::size_t depth = 0;
    for (;;) {
        N *outer = nullptr;
        const fix f = fixup_pass(root, node, &outer, upd);
        if (f == fix::again)
            continue;
        if (f == fix::nested) {
            if (outer) {
                PRTREE_ASSERT(depth < fixup_nesting);
                waiting[depth++] = node;
                node = outer;
            }
            continue;
        }
        if (depth == 0)
            return;
        node = waiting[--depth];
    }
}

// Whether the rebalancing loop at `node` would make a rotation: exactly the
// first test of fixup, done with fewer loads. Children whose weights differ
// by at most one never rotate (no grandchild can outweigh the lighter side),
// and on the heavy side the inner grandchild's weight is the child's weight
// less the outer one's, so one grandchild is read instead of two.
template <class N>
inline bool would_rotate(const N *node) noexcept {
    const std::uint32_t wl = weight(node->llink);
    const std::uint32_t wr = weight(node->rlink);
    if (wr > wl + 1u) {
        const std::uint32_t outer = weight(node->rlink->rlink);
        return outer > wl || wr - outer > wl;
    }
    if (wl > wr + 1u) {
        const std::uint32_t outer = weight(node->llink->llink);
        return outer > wr || wl - outer > wr;
    }
    return false;
}

// After a new leaf has been linked under `parent`: add one to every weight
// on the way up and rebalance each ancestor. The parent link is read before
// the rebalancing, so the climb continues above the subtree `n` headed even
// when rotations moved `n` down. The full loop runs only at the ancestors
// where it would rotate; elsewhere it would stop at its first test.
template <class N, class U = no_update>
inline void rebalance_after_insert(N *&root, N *parent, U upd = U()) noexcept {
    for (N *n = parent; n;) {
        N *up = n->parent;
        ++n->weight;
        upd(n);
        if (PRTREE_UNLIKELY(would_rotate(n)))
            fixup(root, n, upd);
        n = up;
    }
}

// Links the leaf `node` (weight 2, no children) as the left or right child of
// `parent` (null: the tree is empty and `node` becomes the root), then
// rebalances the path back to the root.
template <class N, class U = no_update>
inline void link_and_rebalance(N *&root, N *parent, N *node, bool left, U upd = U()) noexcept {
    node->parent = parent;
    node->llink = node->rlink = nullptr;
    node->weight = 2;
    upd(node);
    if (!parent) {
        root = node;
        return;
    }
    if (left)
        parent->llink = node;
    else
        parent->rlink = node;
    rebalance_after_insert(root, parent, upd);
}

// The nodes an insertion's descent passed, root first. The climb after the
// insertion then reads them from here instead of chasing parent links, and
// decides from their weights alone which of them can rotate at all.
// A path longer than `capacity` (no tree built by these insertions gets
// near it) is only counted; the climb then falls back on the parent links.
template <class N>
struct insert_path {
    static constexpr unsigned capacity = 64;
    N *node[capacity];
    unsigned depth = 0;
    // Filled by descend_marking only: bit d set when node[d] may rotate,
    // for every d below depth - 2; the last two nodes passed (grandparent
    // and parent of the new leaf) and their weights are marked at linking.
    std::uint64_t marks = 0;
    std::uint32_t weight_x = 0, weight_c = 0;
    bool marked = false;
    N *parent = nullptr;  // the last node passed

    void push(N *n) noexcept {
        if (depth < capacity)
            node[depth] = n;
        ++depth;
        parent = n;
    }
    bool complete() const noexcept { return depth <= capacity; }
};

// Whether a node with children of weights `a` and `b` makes a rotation when
// one child of the `a` side weighs `g` (the other a - g): the rebalancing
// loop's first test, seen from one side. Which grandchild is outer does
// not matter, the test asks whether either outweighs the other side.
inline bool side_rotates(std::uint32_t a, std::uint32_t g, std::uint32_t b) noexcept {
    const std::uint32_t h = a - g;
    return (g > h ? g : h) > b;
}

// Whether `x`, whose path child is `c` (null: the new leaf's place), may
// rotate once the new leaf is in, from the weights before the insertion of
// x (wx), c (wc) and c's path child (wg; 0 when c is the leaf's place).
// After the insertion x's children weigh a = wc + 1 and s = wx - wc, and
// c's heavier child is known from g = wg + 1 alone. Only a heavier
// off-path side needs one more read, the weight of a child of its root.
//
// The answer holds as long as nothing rotated at c: a rotation there gives
// x other grandchildren (one further down leaves c's weight, and so the
// weights of x's grandchildren, as they were). The climb therefore tests
// again the parent of every node where it rotated.
template <class N>
inline bool may_rotate(const N *x, const N *c, std::uint32_t wx, std::uint32_t wc,
                       std::uint32_t wg) noexcept {
    const std::uint32_t a = wc + 1u;
    const std::uint32_t s = wx - wc;
    if (PRTREE_UNLIKELY(s > a + 1u)) {
        const N *off = x->llink == c ? x->rlink : x->llink;
        return side_rotates(s, weight(off->llink), a);
    }
    return side_rotates(a, wg + 1u, s);
}

// The marks descend_marking leaves open, for the grandparent and the parent
// of the new leaf, and one added to every weight on the path.
template <class N>
inline std::uint64_t finish_marks(insert_path<N> &path) noexcept {
    const unsigned depth = path.depth;
    std::uint64_t marks = path.marks;
    N *c = path.node[depth - 1];
    if (depth >= 2)
        marks |= std::uint64_t(may_rotate(path.node[depth - 2], c, path.weight_x,
                                          path.weight_c, 1u)) << (depth - 2);
    marks |= std::uint64_t(may_rotate<N>(c, nullptr, path.weight_c, 1u, 0u)) << (depth - 1);
    for (unsigned d = 0; d < depth; ++d)
        ++path.node[d]->weight;
    return marks;
}

// For a complete `path` recorded without marks: the marks descend_marking
// would have made, from the recorded nodes (in cache since the descent),
// then those finish_marks adds.
template <class N>
inline std::uint64_t raise_and_mark(insert_path<N> &path) noexcept {
    const unsigned depth = path.depth;
    std::uint64_t marks = 0;
    if (depth >= 2) {
        std::uint32_t wx = path.node[0]->weight;
        std::uint32_t wc = path.node[1]->weight;
        for (unsigned d = 0; d + 2 < depth; ++d) {
            const std::uint32_t wg = path.node[d + 2]->weight;
            marks |= std::uint64_t(may_rotate(path.node[d], path.node[d + 1], wx, wc, wg)) << d;
            wx = wc;
            wc = wg;
        }
        path.weight_x = wx;
    }
    path.weight_c = path.node[depth - 1]->weight;
    path.marks = marks;
    return finish_marks(path);
}

// The climb after an insertion along a complete `path`: the rebalancing
// loop runs at the marked nodes, deepest first, and at the parent of every
// node where it rotated, which is tested again as far up as rotations go.
// Elsewhere the loop would stop at its first test, so the shape is the one
// the climb through every ancestor makes.
template <class N, class U = no_update>
inline void rebalance_marked(N *&root, insert_path<N> &path, std::uint64_t marks,
                             U upd = U()) noexcept {
    while (marks) {
        unsigned d = PRTREE_HIGHEST_BIT(marks);
        marks &= ~(std::uint64_t(1) << d);
        N *n = path.node[d];
        if (!would_rotate(n))
            continue;
        fixup(root, n, upd);
        while (d > 0) {
            --d;
            marks &= ~(std::uint64_t(1) << d);
            n = path.node[d];
            if (!would_rotate(n))
                break;
            fixup(root, n, upd);
        }
    }
}

// Links the leaf `node` as the left or right child of the last node of
// `path` (none: the tree is empty and `node` becomes the root), and
// rebalances: the same shape as link_and_rebalance makes. Summaries are
// brought up to date along the path before any rotation, which then keeps
// them so.
template <class N, class U = no_update>
inline void link_along(N *&root, insert_path<N> &path, N *node, bool left,
                       U upd = U()) noexcept {
    N *parent = path.parent;
    if (!path.complete()) {
        link_and_rebalance(root, parent, node, left, upd);
        return;
    }
    node->parent = parent;
    node->llink = node->rlink = nullptr;
    node->weight = 2;
    upd(node);
    if (!parent) {
        root = node;
        return;
    }
    const std::uint64_t marks = path.marked ? finish_marks(path) : raise_and_mark(path);
    if (left)
        parent->llink = node;
    else
        parent->rlink = node;
    if constexpr (U::active) {
        for (unsigned d = path.depth; d-- > 0;)
            upd(path.node[d]);
    }
    rebalance_marked(root, path, marks, upd);
}

// One rotate-down step of removal for a node with two children: the child on
// the heavier side rises (the right one on a tie), after first turning that
// child so that its heavier subtree is on the outside.
template <class N, class U = no_update>
inline void rotate_down(N *&root, N *node, U upd = U()) noexcept {
    N *l = node->llink;
    N *r = node->rlink;
    if (l->weight > r->weight) {
        if (weight(l->llink) < weight(l->rlink))
            rotate_left(root, l, upd);
        rotate_right(root, node, upd);
    } else {
        if (weight(r->rlink) < weight(r->llink))
            rotate_right(root, r, upd);
        rotate_left(root, node, upd);
    }
}

// Unlinks `node`, which has at most one child, and takes one off the weight
// of every ancestor (whose summaries are redone, bottom-up). Does not
// release it.
template <class N, class U = no_update>
inline void splice(N *&root, N *node, U upd = U()) noexcept {
    N *child = node->llink ? node->llink : node->rlink;
    N *p = node->parent;
    if (child)
        child->parent = p;
    replace_child(root, p, node, child);
    for (N *a = p; a; a = a->parent) {
        --a->weight;
        upd(a);
    }
}

// Removes `node` from the tree: rotate it down until it has at most one
// child, then splice it out. Does not release it.
//
// The typed containers use this; the C module does not, though it makes the
// same rotations: its removal is one descent that calls the comparator again
// at the doomed node after each rotate-down step (a removal taking k steps
// costs k more calls), and callers' recording comparators see exactly that.
// So it interleaves `rotate_down` with its own comparisons and ends with
// `splice`.
template <class N, class U = no_update>
inline void remove_node(N *&root, N *node, U upd = U()) noexcept {
    while (node->llink && node->rlink)
        rotate_down(root, node, upd);
    splice(root, node, upd);
}

template <class N>
inline N *leftmost(N *n) noexcept {
    while (n->llink)
        n = n->llink;
    return n;
}

template <class N>
inline N *rightmost(N *n) noexcept {
    while (n->rlink)
        n = n->rlink;
    return n;
}

// In-order successor by parent links: one descent or one climb.
template <class N>
inline N *next(N *n) noexcept {
    if (n->rlink)
        return leftmost(n->rlink);
    N *p = n->parent;
    while (p && n == p->rlink) {
        n = p;
        p = p->parent;
    }
    return p;
}

template <class N>
inline N *prev(N *n) noexcept {
    if (n->llink)
        return rightmost(n->llink);
    N *p = n->parent;
    while (p && n == p->llink) {
        n = p;
        p = p->parent;
    }
    return p;
}

// Post-order (left subtree, right subtree, node) by the parent links, with
// no stack. The first node is the leaf reached by going left where possible,
// else right.
template <class N>
inline N *first_postorder(N *root) noexcept {
    if (!root)
        return nullptr;
    for (;;) {
        if (root->llink)
            root = root->llink;
        else if (root->rlink)
            root = root->rlink;
        else
            return root;
    }
}

// The node after `n` in post-order, or null after the root. It reads only
// `n`'s parent link and nodes that come later in post-order (the parent, and
// the parent's right subtree when `n` is the left child), never a node that
// came earlier: a caller that releases nodes takes the next one first and
// may then release `n` at once, with everything before it already gone.
template <class N>
inline N *next_postorder(const N *n) noexcept {
    N *p = n->parent;
    if (p && p->llink == n && p->rlink)
        return first_postorder(p->rlink);
    return p;
}

// Calls `release(n)` once for every node below `root`, in post-order. The
// next node is found before `n` is handed over, so `release` may free it;
// the links of the nodes not yet released are left as they were.
template <class N, class F>
inline void dispose_postorder(N *root, F &&release) {
    for (N *n = first_postorder(root); n;) {
        N *const after = next_postorder(n);
        release(n);
        n = after;
    }
}

// The k-th smallest node (0-based) below `n`, or null when k is out of range.
template <class N>
inline N *select(N *n, std::size_t k) noexcept {
    while (n) {
        const std::size_t left = weight(n->llink) - 1u;
        if (k < left) {
            n = n->llink;
        } else if (k == left) {
            return n;
        } else {
            k -= left + 1u;
            n = n->rlink;
        }
    }
    return nullptr;
}

// Number of nodes before `n` in key order, reading only the weights of the
// nodes on the path to the root (a sibling would be one more cache miss per
// level). Climbing from a right child c to its parent p passes p and p's
// left subtree, weight(p) - weight(c) nodes; the start counts n's left
// subtree as weight(n) - weight(n->rlink) - 1. `root` receives the root
// reached.
template <class N>
inline std::size_t rank(const N *n, const N **root) noexcept {
    std::size_t r = n->weight - weight(n->rlink) - 1u;
    for (const N *p = n->parent; p; n = p, p = p->parent)
        r += p->rlink == n ? p->weight - n->weight : 0u;  // a select, not a branch
    *root = n;
    return r;
}

template <class N>
inline std::size_t rank(const N *n) noexcept {
    const N *root;
    return rank(n, &root);
}

// `n` moved by `delta` positions in key order (negative: backwards) through
// the weights, in O(log n): one climb and one descent. Null when the target
// lies outside the tree.
template <class N>
inline N *advance(N *n, std::ptrdiff_t delta) noexcept {
    const N *root;
    const std::size_t r = rank<N>(n, &root);
    const std::size_t size = root->weight - 1u;
    if (delta < 0) {
        const std::size_t back = std::size_t(0) - std::size_t(delta);
        return back > r ? nullptr : const_cast<N *>(select(root, r - back));
    }
    const std::size_t fwd = std::size_t(delta);
    return fwd >= size - r ? nullptr : const_cast<N *>(select(root, r + fwd));
}

// Calls `visit(node, depth)` for `top` and every node below it, in
// pre-order, with depths counted from `top` (depth 0). By the parent links,
// with no recursion and no stack, so a degenerate tree of any depth is
// measured in constant space.
template <class N, class F>
inline void for_each_depth(const N *top, F &&visit) {
    const N *n = top;
    std::size_t depth = 0;
    for (;;) {
        visit(n, depth);
        if (n->llink || n->rlink) {
            n = n->llink ? n->llink : n->rlink;
            ++depth;
            continue;
        }
        // Climb to the nearest ancestor whose right subtree is still to come.
        for (;;) {
            if (n == top)
                return;
            const N *p = n->parent;
            if (p->llink == n && p->rlink) {
                n = p->rlink;
                break;
            }
            n = p;
            --depth;
        }
    }
}

// Shape measures of the subtree at `n`. The height is the depth of its
// deepest node (0 for a single node).
template <class N>
std::size_t height(const N *n) noexcept {
    std::size_t h = 0;
    for_each_depth(n, [&h](const N *, std::size_t d) { h = d > h ? d : h; });
    return h;
}

// The depth of the shallowest node that lacks a child.
template <class N>
std::size_t min_height(const N *n) noexcept {
    std::size_t h = SIZE_MAX;
    for_each_depth(n, [&h](const N *x, std::size_t d) {
        if ((!x->llink || !x->rlink) && d < h)
            h = d;
    });
    return h;
}

// Each node below `n` at depth d (from `n`) adds level + d - 1: started at
// the root with level 1, the sum of the depths of all nodes.
template <class N>
std::size_t path_length(const N *n, std::size_t level) noexcept {
    std::size_t sum = 0;
    for_each_depth(n, [&sum, level](const N *, std::size_t d) {
        if (d)
            sum += level + d - 1;
    });
    return sum;
}

// Checks the structure below `root` without recursion: exact parent links,
// every weight the sum of its children's, at most `count` nodes, and
// root weight = count + 1. `ordered(a, b)` must say whether a sorts strictly
// before b; it is asked for each pair of in-order neighbours. Parent links
// are checked on the way down, so the climbs back up only follow links
// already proven, and the node budget stops any cycle. `top` is the root's
// parent: null, or a header record that stands above the root (the
// intrusive set's), which the check never enters.
template <class N, class Ordered>
bool verify(const N *root, const N *top, std::size_t count, Ordered ordered) {
    if (!root)
        return count == 0;
    if (root->parent != top || root->weight != count + 1)
        return false;
    std::size_t seen = 0;
    const N *prev_node = nullptr;
    const N *n = root;
    // Descend to the leftmost node, checking links on the way.
    for (;;) {
        for (;;) {
            if (++seen > count)
                return false;
            if (n->weight != weight(n->llink) + weight(n->rlink))
                return false;
            if (!n->llink)
                break;
            if (n->llink->parent != n)
                return false;
            n = n->llink;
        }
        // Visit n, then go right or climb to the next unvisited ancestor.
        for (;;) {
            if (prev_node && !ordered(prev_node, n))
                return false;
            prev_node = n;
            if (n->rlink) {
                if (n->rlink->parent != n)
                    return false;
                n = n->rlink;
                break;
            }
            const N *p = n->parent;
            while (p != top && n == p->rlink) {
                n = p;
                p = p->parent;
            }
            if (p == top)
                return seen == count;
            n = p;
        }
    }
}

template <class N, class Ordered>
bool verify(const N *root, std::size_t count, Ordered ordered) {
    return verify(root, static_cast<const N *>(nullptr), count, ordered);
}

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_BALANCE_HPP
