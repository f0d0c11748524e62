/* SPDX-License-Identifier: MIT */
/**
 * @file pr_link.h
 * The intrusive path-reduction tree: your own structs are the nodes.
 *
 * Embed a `struct pr_link` in each struct that goes into a tree (one link per
 * tree it can be in), keep a `struct pr_root` per tree, and get back from a
 * link to its struct with pr_container_of. The tree balances exactly as the
 * keyed tree of pr_tree.h does (the same insertion order gives the same
 * shape), and its weights give the k-th node and the rank of a node in
 * O(log n). Nothing here allocates, calls a hook or owns anything.
 *
 * Inserting is done the way of the Linux kernel's rbtree: descend with your
 * own comparison, remembering the last node and the slot you stopped at, then
 * call pr_link_insert to link and rebalance:
 *
 * @code
 * struct item { int id; struct pr_link by_id; };
 *
 * int item_add(struct pr_root *root, struct item *it) {
 *     struct pr_link **slot = &root->node, *parent = NULL;
 *     while (*slot) {
 *         struct item *at = pr_container_of(*slot, struct item, by_id);
 *         parent = *slot;
 *         if (it->id == at->id)
 *             return 0;
 *         slot = it->id < at->id ? &parent->llink : &parent->rlink;
 *     }
 *     pr_link_insert(root, parent, slot, &it->by_id);
 *     return 1;
 * }
 * @endcode
 *
 * pr_link_add does the same descent through a comparator over two links.
 *
 * A tree can be augmented: each struct keeps a summary of its subtree
 * (the sum of a field, the largest end of an interval, ...) that the
 * `_augmented` forms of insertion and removal keep exact through a
 * callback, so that range sums and searches by summary take O(log n).
 *
 * @par Undefined uses
 * No function checks its arguments; these are undefined behaviour:
 *  - inserting a link that is already in a tree (this one or another), or
 *    into a slot that is not the null slot found by a descent from the
 *    same, unchanged tree;
 *  - removing a link that is not in the given tree, or using it (next, prev,
 *    rank) after its removal, until it is inserted again;
 *  - changing a node's key while it is in a tree, or freeing a struct
 *    whose link is still in one (except during the post-order walk, below);
 *  - a comparator that is not a strict total order, or that changes the tree;
 *  - null pointers, except where a function says null is allowed.
 *
 * Two of these are caught in every build, at the cost of one test: removing
 * a link twice, and removing a zeroed link that was never inserted. Every
 * removal leaves both of the link's counters 0, which no link in a tree
 * has, and pr_link_remove aborts on such a link with a line on standard error.
 *
 * @par Safe mode
 * A library built without NDEBUG (unless PRTREE_SAFE_LINKS is defined to 0),
 * or with PRTREE_SAFE_LINKS defined to 1 (the CMake option
 * PRTREE_SAFE_LINKS=ON), also checks that a link removed is in the tree
 * given (a climb to its root: removal then costs one more pass over the
 * path), and overwrites a removed link's pointers with an address that
 * faults when followed (as PRTREE_LINK_POISON does alone), so that a use
 * after removal shows at once. A misuse caught writes one line naming the
 * function and the fault to standard error and aborts.
 *
 * Only a library built with PRTREE_SAFE_LINKS=1 also checks, from the
 * counters, that a link inserted is in no tree. This one asks more of the
 * caller, so it is never on by default: a link must be in the unlinked
 * state before it goes in, that is zeroed (a static or calloc'd struct),
 * set by PR_LINK_INIT or pr_link_init, or removed by pr_link_remove. After
 * pr_link_clear the links are stale and read as linked: reset each one that
 * is to be used again (the post-order walk is the place). A pr_link made by
 * C++ code starts zeroed. pr::intrusive_set has all of these checks in its
 * own safe mode, chosen by the same macro where the code using it is
 * compiled.
 *
 * @par Limits and costs
 * A tree holds at most 2^32 - 2 nodes (weights are 32-bit). `h` is the
 * height, close to log2(n) after insertions. Insertion, removal, select and
 * rank are O(h); next and prev are O(h) at worst and O(1) amortised over a
 * whole walk; the count is O(1).
 *
 * A tree belongs to one thread at a time; readers may share it when nobody
 * changes it.
 *
 * Compiles as C99 and as C++17; every function has C linkage.
 */
#ifndef PRTREE_PR_LINK_H
#define PRTREE_PR_LINK_H

#include <stddef.h>
#include <stdint.h>

#include "dict.h" /* PR_API */
#include "pr_link_struct.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A tree: the root link, null when empty. Initialise it with
 *  PR_ROOT_INIT (or zero it); it may be copied or moved freely, since no
 *  node points at it. */
struct pr_root {
    struct pr_link *node; /**< the root link, null for an empty tree */
};

/** The initialiser of an empty tree: `struct pr_root r = PR_ROOT_INIT;`. */
#define PR_ROOT_INIT { NULL }

/** The struct of type `type` whose member `member` is the link `ptr`. */
#define pr_container_of(ptr, type, member) \
    ((type *)(void *)((char *)(ptr) - offsetof(type, member)))

/** As pr_container_of, but null for a null `ptr`. */
#define pr_container_of_safe(ptr, type, member) \
    ((ptr) ? pr_container_of(ptr, type, member) : (type *)NULL)

/** Orders two links' structs: negative when `a` sorts before `b`, zero when
 *  equal, positive otherwise. Called as `compare(new_or_sought, stored)`. */
typedef int (*pr_link_compare_func)(const struct pr_link *a, const struct pr_link *b);

/** Orders a key against a stored link's struct, with the same signs. */
typedef int (*pr_link_key_compare_func)(const void *key, const struct pr_link *stored);

/* ---- Insertion and removal --------------------------------------------- */

/** Links `node` at `slot`, the null link under `parent` at which a descent
 *  from the root stopped (`&root->node` with `parent` null for an empty
 *  tree), and rebalances the path back to the root exactly as pr_tree_insert
 *  does. Every field of `node` is overwritten; it needs no initialising,
 *  except in a library built with PRTREE_SAFE_LINKS=1, which aborts
 *  unless it is in the unlinked state (see above).
 *  Cost: O(h), no comparison. */
PR_API void pr_link_insert(struct pr_root *root, struct pr_link *parent,
                           struct pr_link **slot, struct pr_link *node);

/** Descends with `compare(node, stored)`, one call per level, and inserts
 *  `node` where the descent ends. When a stored node compares equal nothing
 *  is inserted and that node is returned; otherwise the result is null.
 *  Cost: O(h) comparisons. */
PR_API struct pr_link *pr_link_add(struct pr_root *root, struct pr_link *node,
                                   pr_link_compare_func compare);

/** Removes `node` from the tree without comparing anything: it is rotated
 *  down, its heavier child rising each time, until it has at most one child,
 *  and is spliced out. The struct stays yours; its link is dead until
 *  inserted again, both its counters 0. Aborts, in every build, on a link
 *  whose left counter is 0 (removed already, or zeroed and never
 *  inserted); in safe mode also on a link that is not in this tree.
 *  Cost: O(h). */
PR_API void pr_link_remove(struct pr_root *root, struct pr_link *node);

/** Puts `link` in the unlinked state, as PR_LINK_INIT does: for a link
 *  that is not in a tree (never inserted, or left stale by pr_link_clear)
 *  and is to go into one where insertion checks it. Cost: O(1). */
PR_API void pr_link_init(struct pr_link *link);

/** Empties the tree without touching any node: the nodes' links are left
 *  stale (with PRTREE_SAFE_LINKS=1, reset one with pr_link_init before it
 *  goes into a tree again). Use the post-order walk to visit them first. Cost: O(1). */
PR_API void pr_link_clear(struct pr_root *root);

/* ---- Augmented trees ---------------------------------------------------- */

/** Recomputes whatever the caller keeps in `node`'s struct about its
 *  subtree (a sum, a maximum, ...) from the node itself and its children,
 *  `node->llink` and `node->rlink` (either may be null). When it is called,
 *  both children are already up to date. It must not change the tree, and
 *  must return normally (no longjmp, no C++ exception). */
typedef void (*pr_link_recompute_func)(struct pr_link *node);

/** As pr_link_insert, and calls `recompute` on every node whose subtree
 *  changes, bottom-up: the new node, each of its ancestors, and the two
 *  nodes of every rotation (the one that went down first). A null
 *  `recompute` makes it pr_link_insert. Cost: O(h) calls. */
PR_API void pr_link_insert_augmented(struct pr_root *root, struct pr_link *parent,
                                     struct pr_link **slot, struct pr_link *node,
                                     pr_link_recompute_func recompute);

/** As pr_link_add, calling `recompute` as pr_link_insert_augmented does;
 *  when an equal node is found nothing changes and nothing is called. */
PR_API struct pr_link *pr_link_add_augmented(struct pr_root *root, struct pr_link *node,
                                             pr_link_compare_func compare,
                                             pr_link_recompute_func recompute);

/** As pr_link_remove, and calls `recompute` on every node whose subtree
 *  changes, bottom-up: the two nodes of each rotate-down step, then every
 *  ancestor of the place the node is spliced from. `node` itself is not
 *  recomputed after it leaves. Cost: O(h) calls. */
PR_API void pr_link_remove_augmented(struct pr_root *root, struct pr_link *node,
                                     pr_link_recompute_func recompute);

/** Calls `recompute` on `node` and on each of its ancestors, bottom-up:
 *  what to do after changing what the summary is made of (never the key)
 *  in a struct that is in a tree. Cost: O(h) calls. */
PR_API void pr_link_propagate(struct pr_link *node, pr_link_recompute_func recompute);

/* ---- Lookup, navigation, order statistics ------------------------------ */

/** The node comparing equal to `key` (`compare(key, stored)`, one call per
 *  level), or null. */
PR_API struct pr_link *pr_link_find(const struct pr_root *root, const void *key,
                                    pr_link_key_compare_func compare);

/** The number of nodes. Cost: O(1). */
PR_API size_t pr_link_count(const struct pr_root *root);

/** The first (smallest) node, null for an empty tree. Cost: O(h). */
PR_API struct pr_link *pr_link_first(const struct pr_root *root);
/** The last (largest) node, null for an empty tree. Cost: O(h). */
PR_API struct pr_link *pr_link_last(const struct pr_root *root);

/** The next node in order, null after the last. */
PR_API struct pr_link *pr_link_next(const struct pr_link *node);
/** The previous node in order, null before the first. */
PR_API struct pr_link *pr_link_prev(const struct pr_link *node);

/** The node with `k` nodes before it (0-based), null when `k` is not below
 *  the count. Cost: O(h). */
PR_API struct pr_link *pr_link_select(const struct pr_root *root, size_t k);

/** The number of nodes before `node` in its tree. Reads only the counters
 *  of the nodes on the path to the root, so it needs no root. Cost: O(h). */
PR_API size_t pr_link_rank(const struct pr_link *node);

/* ---- Post-order walk ---------------------------------------------------- */

/** The first node in post-order (every node comes after both its subtrees),
 *  null for an empty tree. */
PR_API struct pr_link *pr_link_first_postorder(const struct pr_root *root);

/** The node after `node` in post-order, null after the root. It reads
 *  `node`'s parent and that parent's links but never `node`'s subtrees, so
 *  once the next node is known the current one may be freed: the subtrees
 *  of a node come before it, so nothing already visited is read again. */
PR_API struct pr_link *pr_link_next_postorder(const struct pr_link *node);

/** Walks the tree in post-order with `pos` on each node and `n` already on
 *  the next, so the body may free `pos`. The tree is no longer usable after
 *  a walk that freed nodes: end it with pr_link_clear. */
#define pr_link_postorder_for_each_safe(pos, n, root)                   \
    for ((pos) = pr_link_first_postorder(root),                         \
         (n) = (pos) ? pr_link_next_postorder(pos) : NULL;              \
         (pos);                                                         \
         (pos) = (n), (n) = (pos) ? pr_link_next_postorder(pos) : NULL)

/* ---- Checking ----------------------------------------------------------- */

/** Checks the tree: exact parent links, both counters of every node equal
 *  to the weights of its children, and, with a non-null `compare`, every node strictly before
 *  its successor (both ways: `compare(a, b) < 0` and `compare(b, a) > 0`).
 *  @return 1 when it holds, 0 otherwise. Cost: O(n), no recursion. */
PR_API int pr_link_verify(const struct pr_root *root, pr_link_compare_func compare);

/** The height: edges on the longest root-to-leaf path, 0 for an empty tree
 *  or a single node. Cost: O(n). */
PR_API size_t pr_link_height(const struct pr_root *root);
/** The internal path length: the sum of all nodes' depths, the root at
 *  depth 0; 0 for an empty tree. Cost: O(n). */
PR_API size_t pr_link_pathlen(const struct pr_root *root);

#ifdef __cplusplus
}
#endif

#endif /* PRTREE_PR_LINK_H */
