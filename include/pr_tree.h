/* SPDX-License-Identifier: MIT */
/**
 * @file pr_tree.h
 * Path-reduction tree: an ordered map from opaque keys to opaque data that
 * keeps itself nearly perfectly balanced, with order statistics.
 *
 * Every subtree has a weight (its size + 1; an empty one weighs 1), and each
 * node keeps the weights of its two subtrees. After each insertion the
 * nodes on the path back to the root are examined and a single or double
 * rotation is made wherever it shortens the tree's internal path length.
 * Removal rotates the doomed node down, its heavier child rising, until it
 * can be spliced out.
 *
 * @par Rules a user must know first
 *  - **Keys and data stay yours.** The tree stores the two pointers as given
 *    and never reads through them; it hands a key or data value it drops to
 *    the tree's deleter (when one is set) only where a function says so:
 *    replacing (pr_tree_insert with `overwrite`), pr_tree_remove,
 *    pr_tree_empty and pr_tree_destroy with `del`, pr_itor_set_data with
 *    `del`. For each entry the key deleter runs before the data deleter.
 *  - **Overwrite deletes without looking.** Replacing a present key hands
 *    the stored key and data to the deleters without comparing them with the
 *    new ones; the same holds for pr_itor_set_data with `del`. With deleters
 *    set, never pass as the new key or data the object already stored: it
 *    would be freed and then kept.
 *  - **Iterator validity.** An iterator stays on its entry through
 *    insertions and removals of other keys (nodes keep their identity through
 *    rotations). Removing the entry under an iterator, or emptying or
 *    destroying the tree, leaves it dangling: then only destroy it, or
 *    reposition it with pr_itor_first, pr_itor_last, pr_itor_search (or one
 *    of the other search or select calls) or pr_itor_invalidate before any
 *    other use. An iterator must not outlive its tree.
 *  - **Null keys.** A null key is stored like any other (insertion, probing
 *    and searching pass it to the comparator; with the default comparator it
 *    orders first), but pr_tree_remove refuses a null key and aborts: such
 *    an entry goes only with pr_tree_empty or pr_tree_destroy (or through a
 *    non-null key that compares equal to it). A stored null data value
 *    cannot be told from a miss by pr_tree_search; use pr_itor_search or
 *    pr_tree_probe when that matters.
 *  - **Callbacks** (comparator, deleters, visitor) must not modify the tree
 *    they are called from. Reading it is allowed, except from the deleters
 *    that pr_tree_empty and pr_tree_destroy call: the tree is being taken
 *    apart then, and those must not touch it at all. A deleter called by
 *    pr_tree_remove sees the tree without the entry; one called by a
 *    replacing pr_tree_insert sees the new key and data already stored;
 *    those called by pr_tree_intersect and pr_tree_subtract run once the
 *    tree is whole again and see it with every dropped entry gone. While
 *    pr_tree_split, pr_tree_merge, pr_tree_intersect and pr_tree_subtract
 *    compare keys, the trees they change are held apart from their records:
 *    a comparator that reads one through the pr_tree_* calls finds it
 *    empty (count 0), and must not step an iterator on its entries.
 *    The tree only read (`other`) reads as it always does.
 *    The comparator must be a strict three-way order that stays the same
 *    while the tree lives; only its sign is used.
 *  - **Threads.** There is no locking. A tree and its iterators belong to
 *    one thread at a time; separate trees may be used from separate threads
 *    as long as the allocation hooks may be called concurrently (the default
 *    ones, malloc and free, may).
 *  - **Aborts.** A violated precondition (a null tree or iterator, a null key
 *    to pr_tree_remove) writes one line to standard error, naming the source
 *    file, line, function and the failed condition, and aborts the process.
 *    These checks are always compiled in, whatever NDEBUG says.
 *    Nothing else aborts: running out of memory is reported by the result.
 *  - **Costs.** `h` below is the tree's height. Insertions keep it close to
 *    log2(n) (a million random keys give height 23 and average depth 18.2);
 *    removals do not rebalance beyond their own rotations, so a long run of
 *    removals can leave the tree taller. Of a million ascending keys,
 *    removing every key not divisible by ten leaves height 31 for the
 *    100 000 entries left (1.87 log2 n), while removing 1 to 900 000 in
 *    order leaves height 17. Adversarial removal sequences reach heights of
 *    1.6 to 1.9 log2 n, and internal path lengths up to 1.33 times the
 *    least possible on small trees, never worse. Steady churn (a random
 *    removal and a random insertion, over and over) stays close to the
 *    least path length: the highest ratio met in 20 n steps was 1.021 to
 *    1.026 at 100 000 entries (10 runs), 1.022 to 1.029 at 10 000, 1.032
 *    to 1.045 at 1 000 and 1.033 to 1.056 at 100 (40 runs each); a build
 *    from shuffled keys comes 1.0 to 3.0 % above the least at 1 000 and
 *    10 000 entries, 1.2 to 1.7 % at 100 000 and a million (measured by
 *    bench/shape_ranges, which prints these ranges).
 *    pr_tree_rebalance restores a least-path-length shape when a run of
 *    removals has left the tree taller than wanted. No operation recurses,
 *    the shape measures included, except the set operations
 *    (pr_tree_merge, pr_tree_intersect, pr_tree_subtract), to the height of
 *    one tree.
 *  - **Size.** A tree holds at most 2^32 - 2 entries; an insertion beyond
 *    that fails like an allocation failure.
 *
 * Compiles as C99 and as C++17; every function has C linkage.
 */
#ifndef PRTREE_PR_TREE_H
#define PRTREE_PR_TREE_H

#include "dict.h"

/* The library's version (semantic versioning). This is the one place it is
 * set: the build reads it from here. */
/** Major version: changes on an incompatible change of the interface. */
#define PRTREE_VERSION_MAJOR 0
/** Minor version: while the major version is 0, this one marks incompatible
 *  changes too (the shared library's SONAME carries it). */
#define PRTREE_VERSION_MINOR 1
/** Patch version: fixes only. */
#define PRTREE_VERSION_PATCH 0
/** The version as "MAJOR.MINOR.PATCH". */
#define PRTREE_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

/** A path-reduction tree (opaque). Created by pr_tree_new, owned by the
 *  caller until pr_tree_destroy; the tree owns its nodes. */
typedef struct pr_tree pr_tree;
/** A cursor over one tree (opaque): either on an entry (valid) or on none
 *  (invalid), the invalid state standing both before the first and after
 *  the last entry. Created by pr_itor_new, owned by the caller until
 *  pr_itor_destroy; it borrows its tree. */
typedef struct pr_itor pr_itor;

/* ---- Tree ------------------------------------------------------------- */

/** Creates an empty tree.
 *  @param key_compare orders the keys, called as `key_compare(sought,
 *         stored)`; null means dict_ptr_cmp (order of the pointer values).
 *  @param key_delete, data_delete receive the keys and data the tree drops
 *         (see the rules above); either may be null.
 *  @return the tree, owned by the caller until pr_tree_destroy; null when
 *          allocation fails (nothing allocated then).
 *  Cost: one allocation. Never aborts. */
PR_API pr_tree *pr_tree_new(dict_compare_func key_compare,
                            dict_delete_func key_delete,
                            dict_delete_func data_delete);

/** Empties the tree as pr_tree_empty does (the deleters are called only
 *  when `del` is set, and must not touch the tree), then releases the tree
 *  record. Every iterator on the tree is left dangling and must only be
 *  destroyed.
 *  Cost: O(n), no recursion. Aborts on a null `tree`. */
PR_API void pr_tree_destroy(pr_tree *tree, bool del);

/** Adds `key` -> `data`, or replaces the entry whose key compares equal.
 *  @return 0 when added, or when present and replaced (only with
 *          `overwrite` set: the new key and data are stored, then the old
 *          ones go to the deleters, not compared with the new ones; count
 *          and shape are unchanged); 1 when present and `overwrite` is false (nothing
 *          changed, nothing deleted: `key` and `data` stay the caller's);
 *          -1 when no node can be allocated or the tree is full (tree
 *          unchanged).
 *  On 0 the tree stores `key` and `data` and hands them to the deleters when
 *  it drops them later. A present key is found before any allocation, so
 *  replacing never fails.
 *  Cost: O(h) comparator calls, one allocation for a new key, O(h) counter
 *  updates and rotations on the way back up. Aborts on a null `tree`. */
PR_API int pr_tree_insert(pr_tree *tree, void *key, void *data, bool overwrite);

/** Find or add in one descent.
 *  @return 0 when `key` is present: the stored data is written to
 *          `*data_inout`, nothing changes and no deleter runs (`key` stays
 *          the caller's); 1 when absent: an entry `key` -> `*data_inout` is
 *          added and the tree now holds both; -1 when no node can be
 *          allocated or the tree is full (tree unchanged).
 *  Cost: as pr_tree_insert. Aborts on a null `tree`; `data_inout` must
 *  point to a data pointer. */
PR_API int pr_tree_probe(pr_tree *tree, void *key, void **data_inout);

/** Looks `key` up.
 *  @return the data stored under the key that compares equal to `key`, or
 *          null when there is none (a stored null data looks the same).
 *  Ownership unchanged. Cost: one comparator call per level, O(h); none on
 *  an empty tree. Aborts on a null `tree`. */
PR_API void *pr_tree_search(pr_tree *tree, const void *key);

/** Read-only twin of pr_tree_search: same result, same cost. Aborts on a
 *  null `tree` (the failure line names pr_tree_search). */
PR_API const void *pr_tree_csearch(const pr_tree *tree, const void *key);

/** @return the number of entries. Cost: O(1). Aborts on a null `tree`. */
PR_API size_t pr_tree_count(const pr_tree *tree);

/** Removes every entry; the tree stays usable. Entries go in post-order
 *  (left subtree, right subtree, node); when `del` is set each one's key
 *  goes to the key deleter, then its data to the data deleter (each only if
 *  set). The deleters must not touch the tree, not even to read it: it is
 *  half taken apart while they run. With `del` false the caller keeps every
 *  key and data value. Iterators on the tree are left dangling (see the
 *  rules above).
 *  Cost: O(n), no recursion and no extra memory. Aborts on a null `tree`. */
PR_API void pr_tree_empty(pr_tree *tree, bool del);

/** Removes the entry whose key compares equal to `key`.
 *  @return 0 when removed (when `del` is set the stored key, then the
 *          stored data, go to the deleters once the entry is out of the
 *          tree; otherwise they stay the caller's); -1 when missing
 *          (nothing changed, no deleter called).
 *  An iterator on the removed entry is left dangling; iterators on other
 *  entries stay where they are. Never allocates.
 *  Cost: O(h): one comparator call per node on the search path, plus one
 *  per rotate-down step; then one counter update per ancestor.
 *  Aborts on a null `tree` and on a null `key` (insertion accepts one). */
PR_API int pr_tree_remove(pr_tree *tree, const void *key, bool del);

/** @return the smallest key, or null for an empty tree (a stored null key
 *  looks the same). Cost: O(h). Aborts on a null `tree`. */
PR_API const void *pr_tree_min(const pr_tree *tree);
/** @return the largest key, or null for an empty tree. Cost: O(h). Aborts
 *  on a null `tree`. */
PR_API const void *pr_tree_max(const pr_tree *tree);

/** Calls `visit(key, data)` for each entry in ascending key order, stopping
 *  after the first call that returns zero. An empty tree calls nothing. The
 *  visitor must not modify the tree. Cost: O(n) for a full walk, O(1)
 *  amortised per step, no recursion. Aborts on a null `tree`. */
PR_API void pr_tree_walk(pr_tree *tree, dict_visit_func visit);

/** Height: the depth of the deepest node (a single node has 0; an empty
 *  tree gives 0 too). Cost: O(n), no recursion. Aborts on a null
 *  `tree`. */
PR_API size_t pr_tree_height(const pr_tree *tree);
/** Minimum height: the depth of the shallowest node that lacks a child (0
 *  for an empty tree). Cost: O(n), no recursion. Aborts on a null
 *  `tree`. */
PR_API size_t pr_tree_mheight(const pr_tree *tree);
/** Internal path length: the sum of the depths of all nodes, the root
 *  having depth 0 (0 for an empty tree). Cost: O(n), no recursion.
 *  Aborts on a null `tree`. */
PR_API size_t pr_tree_pathlen(const pr_tree *tree);

/** Checks the tree's structure, for tests and debugging.
 *  @return 1 when every invariant holds (strict key order between in-order
 *          neighbours under the comparator, exact parent links, each
 *          node's two counters equal to its children's weights, the root's
 *          weight, the sum of its counters, = count + 1), 0 otherwise.
 *  Cost: O(n), two comparator calls per neighbour pair, no recursion.
 *  Aborts on a null `tree`. */
PR_API int pr_tree_verify(const pr_tree *tree);

/** Order statistic: the k-th smallest entry, counting from 0.
 *  @return 1 when `k` < count, with its key written to `*key` and its data
 *          to `*data` (each only when that pointer is non-null); 0
 *          otherwise, nothing written.
 *  Cost: O(h), no comparator call. Aborts on a null `tree`. */
PR_API int pr_tree_select(const pr_tree *tree, size_t k, const void **key,
                          void **data);

/** Rank: the number of stored keys that order before `key`; `key` need not
 *  be present (so it is also the position where it would be inserted).
 *  Cost: O(h) comparator calls. Aborts on a null `tree`. */
PR_API size_t pr_tree_rank(const pr_tree *tree, const void *key);

/* ---- Iterator --------------------------------------------------------- */

/** Creates an iterator on `tree`, placed on the smallest key (invalid on an
 *  empty tree).
 *  @return the iterator, owned by the caller until pr_itor_destroy; it
 *          borrows the tree and must not outlive it. Null when allocation
 *          fails.
 *  Cost: one allocation, O(h). Aborts on a null `tree`. */
PR_API pr_itor *pr_itor_new(pr_tree *tree);
/** Releases the iterator (never the tree or any entry). Allowed on a
 *  dangling iterator. Cost: O(1). Aborts on a null `itor`. */
PR_API void pr_itor_destroy(pr_itor *itor);

/** @return 1 when the iterator is on an entry, 0 otherwise. Cost: O(1).
 *  Aborts on a null `itor`. */
PR_API int pr_itor_valid(const pr_itor *itor);
/** Makes the iterator invalid (the position before the first and after the
 *  last entry); also the way to make a dangling iterator usable again.
 *  Cost: O(1). Aborts on a null `itor`. */
PR_API void pr_itor_invalidate(pr_itor *itor);

/** Moves to the next entry in key order; from the invalid state, to the
 *  smallest. Stepping past the largest makes the iterator invalid.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(1) amortised, O(h) at worst. Aborts on a null `itor`. */
PR_API int pr_itor_next(pr_itor *itor);
/** Moves to the previous entry; from the invalid state, to the largest.
 *  Stepping before the smallest makes the iterator invalid.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(1) amortised, O(h) at worst. Aborts on a null `itor`. */
PR_API int pr_itor_prev(pr_itor *itor);
/** Makes `count` forward steps (0: none). From the invalid state the first
 *  step lands on the smallest key; running off the end stops the call,
 *  leaving the iterator invalid.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(count + h). Aborts on a null `itor`. */
PR_API int pr_itor_nextn(pr_itor *itor, size_t count);
/** Mirror of pr_itor_nextn: `count` backward steps, the first one from the
 *  invalid state landing on the largest key.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(count + h). Aborts on a null `itor`. */
PR_API int pr_itor_prevn(pr_itor *itor, size_t count);
/** Moves to the smallest key. @return 1 when valid afterwards (0 on an
 *  empty tree). Cost: O(h). Aborts on a null `itor`. */
PR_API int pr_itor_first(pr_itor *itor);
/** Moves to the largest key. @return 1 when valid afterwards (0 on an
 *  empty tree). Cost: O(h). Aborts on a null `itor`. */
PR_API int pr_itor_last(pr_itor *itor);

/** Moves to the entry whose key compares equal to `key`, or makes the
 *  iterator invalid when there is none.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(h) comparator calls. Aborts on a null `itor`. */
PR_API int pr_itor_search(pr_itor *itor, const void *key);

/** Moves to the first entry whose key is >= `key`, or makes the iterator
 *  invalid when there is none. `key` need not be present.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(h) comparator calls. Aborts on a null `itor`. */
PR_API int pr_itor_search_ge(pr_itor *itor, const void *key);
/** As pr_itor_search_ge, for the first entry whose key is > `key`. */
PR_API int pr_itor_search_gt(pr_itor *itor, const void *key);
/** As pr_itor_search_ge, for the last entry whose key is <= `key`. */
PR_API int pr_itor_search_le(pr_itor *itor, const void *key);
/** As pr_itor_search_ge, for the last entry whose key is < `key`. */
PR_API int pr_itor_search_lt(pr_itor *itor, const void *key);

/** @return the key under the iterator, or null when invalid. Ownership
 *  unchanged. Cost: O(1). Aborts on a null `itor`. */
PR_API const void *pr_itor_key(const pr_itor *itor);
/** @return the data under the iterator, or null when invalid. Ownership
 *  unchanged. Cost: O(1). Aborts on a null `itor`. */
PR_API void *pr_itor_data(pr_itor *itor);
/** Read-only twin of pr_itor_data. Cost: O(1). Aborts on a null `itor`. */
PR_API const void *pr_itor_cdata(const pr_itor *itor);

/** Replaces the data under the iterator; the key is never touched.
 *  @return 0 when done: with `del` set the old data first goes to the data
 *          deleter (if set), not compared with the new one, so never pass
 *          the stored object itself; -1 when the iterator is invalid
 *          (nothing changed, no deleter called, `data` stays the caller's).
 *  Cost: O(1). Aborts on a null `itor`. */
PR_API int pr_itor_set_data(pr_itor *itor, void *data, bool del);

/** Moves to the k-th smallest entry, counting from 0, or makes the iterator
 *  invalid when `k` >= count.
 *  @return 1 when valid afterwards, 0 otherwise.
 *  Cost: O(h), no comparator call. Aborts on a null `itor`. */
PR_API int pr_itor_select(pr_itor *itor, size_t k);

/** @return the rank of the entry under the iterator (the number of entries
 *  before it), or the count when invalid. Cost: O(h), no comparator call.
 *  Aborts on a null `itor`. */
PR_API size_t pr_itor_rank(const pr_itor *itor);

/* ---- Whole-tree operations ------------------------------------------ */

/* These move nodes between trees or relink a whole tree; no entry is ever
 * copied, so keys and data keep their nodes. What that means for
 * iterators: an iterator on an entry that stays in its tree keeps working
 * and stays on that entry (also through pr_tree_rebalance, which moves
 * every node). An iterator whose entry moved to the other tree (by
 * pr_tree_split or pr_tree_join) still names its old tree: it must be
 * repositioned (pr_itor_first, a search, pr_itor_invalidate, ...) or
 * destroyed before any other use, and an iterator on a tree emptied by
 * pr_tree_join may likewise only be repositioned or destroyed. */

/** Fills an empty tree with the `n` entries `keys[i]` -> `data[i]` (a null
 *  `data` gives every entry null data), the keys strictly ascending under
 *  the tree's comparator.
 *  @return 0 when loaded (the tree holds every key and data value and hands
 *          them to its deleters when it drops them); 1 when refused: the
 *          tree is not empty, or some key does not order strictly after the
 *          one before it (tree unchanged, every node made for it released,
 *          no deleter called); -1 when a node cannot be allocated or `n`
 *          exceeds the size limit (tree left empty, every node made so far
 *          released, no deleter called). On 1 and -1 the keys and data stay
 *          the caller's.
 *  The tree built has the least internal path length any tree of `n`
 *  entries can have.
 *  Cost: O(n): `n` allocations, n - 1 comparator calls (each key against
 *  the one before it, as `key_compare(keys[i], keys[i - 1])`), no rotation,
 *  no recursion. Aborts on a null `tree`, and on a null `keys` with `n` >
 *  0. */
PR_API int pr_tree_load_sorted(pr_tree *tree, void *const *keys, void *const *data,
                               size_t n);

/** Relinks the tree into a shape of least internal path length, for
 *  instance after many removals (which do not rebalance). Every entry
 *  keeps its node, so every iterator stays on its entry.
 *  Cost: O(n) time, O(1) extra memory: no allocation, no comparator call,
 *  no recursion. Aborts on a null `tree`. */
PR_API void pr_tree_rebalance(pr_tree *tree);

/** Splits the tree at `key`: every entry whose key compares greater than
 *  or equal to `key` moves into a new tree with the same comparator and
 *  deleters; the others stay. `key` need not be present.
 *  @return the new tree (possibly empty), owned by the caller until
 *          pr_tree_destroy; null when its record cannot be allocated (the
 *          tree is then unchanged).
 *  Entries move with their nodes; nothing is copied or deleted. See above
 *  for iterators on moved entries.
 *  Cost: one allocation (the tree record), O(h) comparator calls (one per
 *  level on one path, as `key_compare(key, stored)`), and rebalancing
 *  proportional to the height, not to n. Aborts on a null `tree`. */
PR_API pr_tree *pr_tree_split(pr_tree *tree, const void *key);

/** Moves every entry of `right` into `left`, when every key of `left`
 *  orders before every key of `right` and both trees have the same
 *  comparator function. The order is decided by one comparator call, the
 *  largest key of `left` against the smallest of `right`; an empty side
 *  always joins (no comparator call). Entries that move are dropped later
 *  through `left`'s deleters.
 *  @return 0 when joined: `right` is left empty, still to be destroyed by
 *          its owner; 1 when refused (nothing changed): the comparators
 *          differ, the keys overlap or are out of order, `left` and
 *          `right` are the same tree, or the joined tree would exceed the
 *          size limit.
 *  Never allocates. Cost: O(h) and the rebalancing along the path that
 *  changed. Aborts on a null `left` or `right`. */
PR_API int pr_tree_join(pr_tree *left, pr_tree *right);

/** Moves into `dst` every entry of `src` whose key is not in `dst`, node
 *  and all (nothing is copied, allocated or deleted); an entry whose key is
 *  already in `dst` stays in `src`. Entries that move are dropped later
 *  through `dst`'s deleters, as for pr_tree_join. Iterators on entries of
 *  `dst` keep working; see above for iterators on entries that moved.
 *  While it compares, both trees read as empty (see the rules above).
 *  @return 0 when done (also when `dst` and `src` are the same tree:
 *          nothing moves); 1 when refused (nothing changed): the trees have
 *          different comparator functions, or together they could exceed
 *          the size limit.
 *  Cost: O(m log(n/m + 1)) comparator calls for sizes m <= n, O(m + log n)
 *  when the key ranges do not overlap; recursion to the height of `dst`.
 *  Aborts on a null `dst` or `src`. */
PR_API int pr_tree_merge(pr_tree *dst, pr_tree *src);

/** Removes from `tree` every entry whose key is not in `other`, comparing
 *  with `tree`'s comparator; `other` is only read.
 *  @return 0 when done (intersecting a tree with itself changes nothing);
 *          1 when refused, nothing changed: the trees have different
 *          comparator functions, so their orders cannot be matched.
 *  When `del` is set the removed keys and data go to `tree`'s deleters (key
 *  before data, each removed part in post-order) once every removed entry
 *  is out of the tree: they may read it, and find it whole with its final
 *  count. Iterators on removed entries dangle; the others keep working.
 *  Never allocates. Cost: O(m log(n/m + 1)) comparator calls, plus the
 *  removals; recursion to the height of `other`.
 *  Aborts on a null `tree` or `other`. */
PR_API int pr_tree_intersect(pr_tree *tree, const pr_tree *other, bool del);

/** Removes from `tree` every entry whose key is in `other`, comparing with
 *  `tree`'s comparator; `other` is only read.
 *  @return 0 when done (subtracting a tree from itself empties it, its
 *          deleters seeing it already empty); 1 when refused, nothing
 *          changed: the trees have different comparator functions.
 *  Deleters and iterators as for pr_tree_intersect. Never allocates.
 *  Cost: O(m log(n/m + 1)) comparator calls; recursion to the height of
 *  `other`. Aborts on a null `tree` or `other`. */
PR_API int pr_tree_subtract(pr_tree *tree, const pr_tree *other, bool del);

/* ---- Generic adapter -------------------------------------------------- */

/** Creates a generic dictionary record backed by a new tree (in `object`),
 *  its slots holding the pr_tree_* operations; the iterator slot creates
 *  records with pr_dict_itor_new. Arguments as for pr_tree_new.
 *  @return the record, owned by the caller until dict_free (which destroys
 *          the tree too); null when either allocation fails (nothing left
 *          allocated).
 *  Cost: two allocations. Never aborts. */
PR_API dict *pr_dict_new(dict_compare_func key_compare,
                         dict_delete_func key_delete,
                         dict_delete_func data_delete);

/** Creates a generic iterator record over `tree`, its `object` a new
 *  pr_itor on the smallest key and its slots the pr_itor_* operations; the
 *  optional `remove` and `compare` slots are null.
 *  @return the record, owned by the caller until dict_itor_free; it borrows
 *          the tree. Null when either allocation fails (nothing left
 *          allocated).
 *  Cost: two allocations, O(h). Aborts on a null `tree`. */
PR_API dict_itor *pr_dict_itor_new(pr_tree *tree);

#ifdef __cplusplus
}
#endif

#endif /* PRTREE_PR_TREE_H */
