/*
 * pr_tree.h - path-reduction tree: an ordered map from opaque keys to opaque
 * data that keeps itself nearly perfectly balanced.
 *
 * Every node carries a weight (subtree size + 1). After each insertion the
 * nodes on the path back to the root are examined and a single or double
 * rotation is made wherever it shortens the tree's internal path length.
 * Removal rotates the doomed node down, its heavier child rising, until it
 * can be spliced out.
 *
 * Rules a user must know first:
 *  - Iterators stay on their entry through insertions and removals of other
 *    keys. Removing the entry under an iterator, emptying or destroying the
 *    tree leaves it dangling: only destroy it, or reposition it with
 *    pr_itor_first / pr_itor_last / pr_itor_search / pr_itor_invalidate.
 *  - Replacing a present key (pr_tree_insert with overwrite) hands the old
 *    key and the old data to the deleters without comparing them with the
 *    new ones: never pass, with deleters set, the object already stored.
 *  - A tree and its iterators belong to one thread at a time; separate trees
 *    may be used from separate threads with the default allocation hooks.
 *  - pr_tree_remove refuses a null key (insertion accepts one).
 *  - A violated precondition (a null tree or iterator, ...) writes one line
 *    to standard error and aborts the process.
 *
 * Compiles as C99 and as C++17; every function has C linkage.
 */
#ifndef PRTREE_PR_TREE_H
#define PRTREE_PR_TREE_H

#include "dict.h"

/* The library's version (semantic versioning). This is the one place it is
 * set: the build reads it from here. */
#define PRTREE_VERSION_MAJOR 0
#define PRTREE_VERSION_MINOR 1
#define PRTREE_VERSION_PATCH 0
#define PRTREE_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pr_tree pr_tree;
typedef struct pr_itor pr_itor;

/* ---- Tree ------------------------------------------------------------- */

/** New empty tree; null comparator means dict_ptr_cmp. Deleters may be
 *  null. Returns null when allocation fails. */
PR_API pr_tree *pr_tree_new(dict_compare_func key_compare,
                            dict_delete_func key_delete,
                            dict_delete_func data_delete);

/** Empties the tree (deleters called only when `del`), then releases it. */
PR_API void pr_tree_destroy(pr_tree *tree, bool del);

/** Adds key -> data. Returns 0 when added or replaced (overwrite set: the
 *  old key and data go to the deleters), 1 when present and not replaced,
 *  -1 when no memory (tree unchanged). O(log n). */
PR_API int pr_tree_insert(pr_tree *tree, void *key, void *data, bool overwrite);

/** Find or add: present -> 0 and the stored data written to *data_inout;
 *  absent -> 1 and a node added with *data_inout; -1 when no memory. */
PR_API int pr_tree_probe(pr_tree *tree, void *key, void **data_inout);

/** The data stored under `key`, or null. One comparator call per level. */
PR_API void *pr_tree_search(pr_tree *tree, const void *key);

/** Read-only twin of pr_tree_search. */
PR_API const void *pr_tree_csearch(const pr_tree *tree, const void *key);

/** Number of entries. */
PR_API size_t pr_tree_count(const pr_tree *tree);

/** Removes every entry, in post-order; deleters called only when `del`. */
PR_API void pr_tree_empty(pr_tree *tree, bool del);

/** Removes `key`: 0 when removed (key and data to the deleters when `del`),
 *  -1 when missing (nothing changed). Aborts on a null key. */
PR_API int pr_tree_remove(pr_tree *tree, const void *key, bool del);

/** Smallest / largest key, or null for an empty tree. */
PR_API const void *pr_tree_min(const pr_tree *tree);
PR_API const void *pr_tree_max(const pr_tree *tree);

/** Calls visit(key, data) in ascending key order until it returns zero. */
PR_API void pr_tree_walk(pr_tree *tree, dict_visit_func visit);

/** Height (a single node has 0), minimum height (depth of the shallowest
 *  node with a free link) and internal path length (sum of node depths).
 *  All 0 for an empty tree. O(n). */
PR_API size_t pr_tree_height(const pr_tree *tree);
PR_API size_t pr_tree_mheight(const pr_tree *tree);
PR_API size_t pr_tree_pathlen(const pr_tree *tree);

/** 1 when every invariant holds (strict key order between in-order
 *  neighbours, exact parent links, weights, root weight = count + 1), 0
 *  otherwise. O(n), no recursion. */
PR_API int pr_tree_verify(const pr_tree *tree);

/** The k-th smallest entry (0-based): 1 with key and data written through
 *  the non-null out-pointers when k < count, 0 otherwise. O(log n). */
PR_API int pr_tree_select(const pr_tree *tree, size_t k, const void **key,
                          void **data);

/** Number of stored keys that order before `key`. O(log n). */
PR_API size_t pr_tree_rank(const pr_tree *tree, const void *key);

/* ---- Iterator --------------------------------------------------------- */

/** New iterator on the smallest key (invalid on an empty tree); null when
 *  allocation fails. It borrows the tree and must not outlive it. */
PR_API pr_itor *pr_itor_new(pr_tree *tree);
PR_API void pr_itor_destroy(pr_itor *itor);

/** 1 when on an entry. */
PR_API int pr_itor_valid(const pr_itor *itor);
PR_API void pr_itor_invalidate(pr_itor *itor);

/** Steps; from the invalid state next/first start at the smallest key and
 *  prev/last at the largest. Each returns 1 when valid afterwards. */
PR_API int pr_itor_next(pr_itor *itor);
PR_API int pr_itor_prev(pr_itor *itor);
PR_API int pr_itor_nextn(pr_itor *itor, size_t count);
PR_API int pr_itor_prevn(pr_itor *itor, size_t count);
PR_API int pr_itor_first(pr_itor *itor);
PR_API int pr_itor_last(pr_itor *itor);

/** Positions on `key`, or invalid when missing. Returns validity. */
PR_API int pr_itor_search(pr_itor *itor, const void *key);

/** Nearest-key positioning: first entry >= / > key, last entry <= / < key;
 *  invalid when there is none. Returns validity. O(log n). */
PR_API int pr_itor_search_ge(pr_itor *itor, const void *key);
PR_API int pr_itor_search_gt(pr_itor *itor, const void *key);
PR_API int pr_itor_search_le(pr_itor *itor, const void *key);
PR_API int pr_itor_search_lt(pr_itor *itor, const void *key);

/** Key / data under the iterator, or null when invalid. */
PR_API const void *pr_itor_key(const pr_itor *itor);
PR_API void *pr_itor_data(pr_itor *itor);
PR_API const void *pr_itor_cdata(const pr_itor *itor);

/** Replaces the data under the iterator (old data to the data deleter when
 *  `del`): 0 done, -1 when invalid. */
PR_API int pr_itor_set_data(pr_itor *itor, void *data, bool del);

/** Positions on the k-th smallest entry (0-based), or invalid when
 *  k >= count. Returns validity. O(log n). */
PR_API int pr_itor_select(pr_itor *itor, size_t k);

/** Rank of the entry under the iterator; the count when invalid. */
PR_API size_t pr_itor_rank(const pr_itor *itor);

/* ---- Generic adapter -------------------------------------------------- */

/** A generic dictionary record backed by a new tree; null on failure. */
PR_API dict *pr_dict_new(dict_compare_func key_compare,
                         dict_delete_func key_delete,
                         dict_delete_func data_delete);

/** A generic iterator record over `tree`; null on failure. */
PR_API dict_itor *pr_dict_itor_new(pr_tree *tree);

#ifdef __cplusplus
}
#endif

#endif /* PRTREE_PR_TREE_H */
