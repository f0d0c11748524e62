/* SPDX-License-Identifier: MIT */
/**
 * @file pr_link_struct.h
 * `struct pr_link`, the link a struct embeds to sit in an intrusive
 * path-reduction tree, on its own: pr_link.h (the C functions) and
 * <pr/intrusive_set.hpp> (the C++ set) both include it, and neither needs
 * the other.
 *
 * Compiles as C99 and as C++17.
 */
#ifndef PRTREE_PR_LINK_STRUCT_H
#define PRTREE_PR_LINK_STRUCT_H

#include <stddef.h>
#include <stdint.h>

/* In C++ every field starts zeroed, so that a link made there is in the
 * unlinked state that safe mode checks for; the layout is the same. */
/** @cond PRTREE_INTERNAL */
#ifdef __cplusplus
#define PR_LINK_ZERO_ {}
#else
#define PR_LINK_ZERO_
#endif
/** @endcond */
/** The link a struct embeds to sit in one tree: three links and the
 *  weights of the node's two subtrees (a subtree's weight is its number of
 *  nodes plus one, so an empty one weighs 1, and the node's own weight is
 *  `lweight + rweight`). Both are 0 in a link that is in no tree. Its
 *  fields belong to the tree while the node is in one; read them only to
 *  descend (`llink`, `rlink`) before pr_link_insert.
 *
 *  Its field order is part of the published C interface (callers read the
 *  links, and may initialise the struct positionally), so it stays as it is
 *  even though the typed containers' node and the C module's node order
 *  theirs for the cache line a descent reads (see those structs). The
 *  balancing and search templates take any field order, so the three
 *  orders cost one instantiation each, not a second copy of the code. */
struct pr_link {
    struct pr_link *parent PR_LINK_ZERO_; /**< the parent link, null at the root */
    struct pr_link *llink PR_LINK_ZERO_;  /**< the left child (smaller), or null */
    struct pr_link *rlink PR_LINK_ZERO_;  /**< the right child (larger), or null */
    uint32_t lweight PR_LINK_ZERO_;       /**< weight of the left subtree; 0 in no tree */
    uint32_t rweight PR_LINK_ZERO_;       /**< weight of the right subtree; 0 in no tree */
};
#undef PR_LINK_ZERO_

/** The initialiser of a link in no tree: `struct pr_link l = PR_LINK_INIT;`
 *  (a zeroed link is the same). */
#define PR_LINK_INIT { NULL, NULL, NULL, 0, 0 }

/** The size of a link: three pointers and two 32-bit counters, rounded up
 *  to a whole number of pointers. 32 bytes on a 64-bit target, as before
 *  the counters were split; 20 bytes on a 32-bit one (16 in 0.1.0, whose
 *  link held a single weight). */
#define PR_LINK_SIZE \
    ((3 * sizeof(void *) + 2 * sizeof(uint32_t) + sizeof(void *) - 1) / sizeof(void *) * \
     sizeof(void *))

/** Fails to compile where the link is not the stated size. */
typedef char pr_link_size_check[sizeof(struct pr_link) == PR_LINK_SIZE ? 1 : -1];

#endif /* PRTREE_PR_LINK_STRUCT_H */
