// SPDX-License-Identifier: MIT
// Path-reduction balancing, shared by the C module and the typed C++
// containers.
//
// Everything here works on links and weights only and never looks at a key:
// a node type N qualifies when it has the members
//
//     N *parent, *llink, *rlink;
//     uint32_t lweight, rweight;  // weights of the left and right subtrees
//
// and a tree is just a reference to its root pointer. The weight of a
// subtree is its number of nodes plus one, so an empty one weighs 1; a node's
// own weight is lweight + rweight. Keeping the children's weights in the
// parent, rather than each node's own weight in itself, is what makes the
// balancing cheap: every test the rebalancing loop makes at a node reads
// that node and its heavier child, never a grandchild, and a null link's
// weight is a stored 1 instead of a test for null. The key-dependent parts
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
    return n ? n->lweight + n->rweight : 1u;
}

// Sets both counters of `n` from its children, for the whole-tree work that
// relinks nodes wholesale (a climb after one insertion or removal changes a
// counter by one instead).
template <class N>
inline void recount(N *n) noexcept {
    n->lweight = weight(n->llink);
    n->rweight = weight(n->rlink);
}

// Asks the cache for the links and the counters of `node`, which a climb
// after an insertion may read. A hint only. Null is skipped: a prefetch of
// an unmapped address can cost a page walk.
template <class N>
inline void prefetch_links(const N *node) noexcept {
    if (node) {
        PRTREE_PREFETCH(&node->llink);
        PRTREE_PREFETCH(&node->lweight);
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
 *
 * The counters follow without a look at a, b or c: node's right side is
 * now b, whose weight r held as its left counter, and r's left side is
 * node's whole new subtree.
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
    node->rweight = r->lweight;
    r->lweight = node->lweight + node->rweight;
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
    node->lweight = l->rweight;
    l->rweight = node->lweight + node->rweight;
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
    const std::uint32_t wl = node->lweight;
    const std::uint32_t wr = node->rweight;
    if (wr > wl) {
        N *temp = node->rlink;
        if (temp->rweight > wl) {
            rotate_left(root, node, upd);
            return fix::again;
        }
        if (temp->lweight > wl) {
            rotate_right(root, temp, upd);
            rotate_left(root, node, upd);
            *outer = temp->rlink;
            return fix::nested;
        }
    } else if (wl > wr) {
        N *temp = node->llink;
        if (temp->lweight > wr) {
            rotate_right(root, node, upd);
            return fix::again;
        }
        if (temp->rweight > wr) {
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
// first test of fixup, for a node that is not a leaf. Only the heavier
// side's grandchildren can outweigh the other side, and the heavier of
// them weighs less than its parent, so when the two sides differ by at
// most one none does: the test is whether the heavier counter of the
// heavier child exceeds the lighter side's weight (on a tie either child
// will do). It reads `node` and that child, and decides by selection, with
// no branch on the weights: the climb after an insertion makes it at every
// ancestor, where a branch would go either way at random, and the child's
// counters may still be on their way from memory when the next level is
// tested.
template <class N>
inline bool would_rotate(const N *node) noexcept {
    const std::uint32_t wl = node->lweight;
    const std::uint32_t wr = node->rweight;
    const bool right = wr > wl;
    const N *h = right ? node->rlink : node->llink;
    const std::uint32_t light = right ? wl : wr;
    const std::uint32_t g = h->lweight > h->rweight ? h->lweight : h->rweight;
    return g > light;
}

// One level of an insertion's climb: the counter of the side the new leaf
// is on goes up by one, then the rebalancing loop runs if its first test
// says it would rotate (elsewhere it would stop at that test).
template <class N, class U>
inline void raise_and_fix(N *&root, N *n, bool left, U upd) noexcept {
    if (left)
        ++n->lweight;
    else
        ++n->rweight;
    upd(n);
    if (PRTREE_UNLIKELY(would_rotate(n)))
        fixup(root, n, upd);
}

// After a new leaf has been linked below `parent` (on its left side when
// `left`): add one to the counter of the side it went into at every ancestor
// and rebalance each, by the parent links. At each level the side of the
// ancestor above is read before the rebalancing: the loop may move the node
// down, but whatever heads its place afterwards heads the same nodes on the
// same side, so the counter to raise one level up does not change. The full
// loop runs only at the ancestors where it would rotate; elsewhere it would
// stop at its first test.
template <class N, class U = no_update>
inline void rebalance_after_insert(N *&root, N *parent, bool left, U upd = U()) noexcept {
    for (N *n = parent; n;) {
        N *up = n->parent;
        const bool up_left = up && up->llink == n;
        raise_and_fix(root, n, left, upd);
        left = up_left;
        n = up;
    }
}

// Makes `node` a leaf: no children, both counters 1.
template <class N>
inline void make_leaf(N *node, N *parent) noexcept {
    node->parent = parent;
    node->llink = node->rlink = nullptr;
    node->lweight = node->rweight = 1;
}

// Links the leaf `node` (no children) as the left or right child of
// `parent` (null: the tree is empty and `node` becomes the root), then
// rebalances the path back to the root.
template <class N, class U = no_update>
inline void link_and_rebalance(N *&root, N *parent, N *node, bool left, U upd = U()) noexcept {
    make_leaf(node, parent);
    upd(node);
    if (!parent) {
        root = node;
        return;
    }
    if (left)
        parent->llink = node;
    else
        parent->rlink = node;
    rebalance_after_insert(root, parent, left, upd);
}

// The nodes an insertion's descent passed, root first, and the side it took
// at each. The climb after the insertion reads them from here instead of
// chasing parent links: it raises the counter of the side taken and runs
// the rebalancing loop's first test, node by node, bottom-up.
// A path longer than `capacity` (no tree built by these insertions gets
// near it) is only counted; the climb then falls back on the parent links.
template <class N>
struct insert_path {
    static constexpr unsigned capacity = 64;
    N *node[capacity];
    std::uint64_t went_left = 0;  // bit d: the descent took node[d]'s left link
    unsigned depth = 0;
    N *parent = nullptr;  // the last node passed

    void push(N *n, bool left) noexcept {
        if (depth < capacity) {
            node[depth] = n;
            went_left |= std::uint64_t(left) << depth;
        }
        ++depth;
        parent = n;
    }
    bool complete() const noexcept { return depth <= capacity; }
    bool left_at(unsigned d) const noexcept { return (went_left >> d) & 1u; }
};

// Links the leaf `node` as the left or right child of the last node of
// `path` (none: the tree is empty and `node` becomes the root), and
// rebalances: the same shape as link_and_rebalance makes.
//
// The climb needs no parent link and no second look at a level. A
// rotation at node[d + 1] replaces the head of that subtree but leaves it
// on the same side of node[d] and of the same weight, and never moves
// node[d] itself; so node[d] is still the node to raise next, on the side
// recorded. Summaries are redone at each level before its loop runs, so
// the rotations find their children's up to date.
template <class N, class U = no_update>
inline void link_along(N *&root, insert_path<N> &path, N *node, bool left,
                       U upd = U()) noexcept {
    N *parent = path.parent;
    if (!path.complete()) {
        link_and_rebalance(root, parent, node, left, upd);
        return;
    }
    make_leaf(node, parent);
    upd(node);
    if (!parent) {
        root = node;
        return;
    }
    if (left)
        parent->llink = node;
    else
        parent->rlink = node;
    for (unsigned d = path.depth; d-- > 0;)
        raise_and_fix(root, path.node[d], path.left_at(d), upd);
}

// One rotate-down step of removal for a node with two children: the child on
// the heavier side rises (the right one on a tie), after first turning that
// child so that its heavier subtree is on the outside.
template <class N, class U = no_update>
inline void rotate_down(N *&root, N *node, U upd = U()) noexcept {
    if (node->lweight > node->rweight) {
        N *l = node->llink;
        if (l->lweight < l->rweight)
            rotate_left(root, l, upd);
        rotate_right(root, node, upd);
    } else {
        N *r = node->rlink;
        if (r->rweight < r->lweight)
            rotate_right(root, r, upd);
        rotate_left(root, node, upd);
    }
}

// The counter of `n`'s left side or of its right side, found without a
// branch: a climb from a random node goes left or right at random from
// level to level, and a branch there mispredicts about every other level
// (in a removal's splice that cost more than the rest of the climb). Picked
// as `left ? &n->lweight : &n->rweight`, the choice compiles (GCC 12) to a
// branch that loads one counter or the other; as an offset into the node it
// is arithmetic.
template <class N>
inline std::uint32_t &side_counter(N *n, bool left) noexcept {
    constexpr std::size_t l = offsetof(N, lweight), r = offsetof(N, rweight);
    const std::size_t off = r + std::size_t(left) * (l - r);
    return *reinterpret_cast<std::uint32_t *>(reinterpret_cast<char *>(n) + off);
}

// Unlinks `node`, which has at most one child, and takes one off the
// counter of the side it was on at every ancestor (whose summaries are
// redone, bottom-up). Does not release it.
template <class N, class U = no_update>
inline void splice(N *&root, N *node, U upd = U()) noexcept {
    N *child = node->llink ? node->llink : node->rlink;
    N *p = node->parent;
    if (child)
        child->parent = p;
    if (!p) {
        root = child;
        return;
    }
    // The side at p is read before the link changes: afterwards p's left
    // link holds `child`, which may be null as the right one is.
    const bool left = p->llink == node;
    (left ? p->llink : p->rlink) = child;
    --side_counter(p, left);
    upd(p);
    for (N *c = p, *a = p->parent; a; c = a, a = a->parent) {
        --side_counter(a, a->llink == c);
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
        const std::size_t left = n->lweight - 1u;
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

// Number of nodes before `n` in key order, reading only the counters of the
// nodes on the path to the root (a sibling would be one more cache miss per
// level). Climbing from a right child to its parent p passes p and p's left
// subtree, p->lweight nodes; the start counts n's left subtree,
// n->lweight - 1. `root` receives the root reached.
template <class N>
inline std::size_t rank(const N *n, const N **root) noexcept {
    std::size_t r = n->lweight - 1u;
    for (const N *p = n->parent; p; n = p, p = p->parent)
        r += p->rlink == n ? p->lweight : 0u;  // a select, not a branch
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
    const std::size_t size = weight(root) - 1u;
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
// both counters of every node equal to the weights of its children, at most
// `count` nodes, and root weight = count + 1. `ordered(a, b)` must say
// whether a sorts strictly before b; it is asked for each pair of in-order
// neighbours. Parent links
// are checked on the way down, so the climbs back up only follow links
// already proven, and the node budget stops any cycle. `top` is the root's
// parent: null, or a header record that stands above the root (the
// intrusive set's), which the check never enters.
template <class N, class Ordered>
bool verify(const N *root, const N *top, std::size_t count, Ordered ordered) {
    if (!root)
        return count == 0;
    if (root->parent != top || weight(root) != count + 1)
        return false;
    std::size_t seen = 0;
    const N *prev_node = nullptr;
    const N *n = root;
    // Descend to the leftmost node, checking links on the way.
    for (;;) {
        for (;;) {
            if (++seen > count)
                return false;
            if (n->lweight != weight(n->llink) || n->rweight != weight(n->rlink))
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
