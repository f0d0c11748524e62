// SPDX-License-Identifier: MIT
// The intrusive tree's C functions: the shared balancing core of
// pr/detail/balance.hpp instantiated on the user's own `pr_link`. Only the
// comparisons of add and find (through the core's descent) are written
// here; everything that moves links comes from the core, so this tree
// balances exactly as the keyed C module does.
#include "pr_link.h"

// The insertion check needs links that start zeroed, which the C interface
// never asked of its callers: only a library built with PRTREE_SAFE_LINKS
// set to 1 makes it. The other checks need nothing of the caller and follow
// the mode's default (on without NDEBUG).
#if defined(PRTREE_SAFE_LINKS) && PRTREE_SAFE_LINKS
#  define PR_LINK_CHECK_INSERTION 1
#else
#  define PR_LINK_CHECK_INSERTION 0
#endif

#include "pr/detail/balance.hpp"
#include "pr/detail/safe_links.hpp"
#include "pr/detail/search.hpp"

namespace bal = pr::detail;

namespace {

// Every removal leaves both counters 0, which no node in a tree has (an
// empty subtree weighs 1): so a second removal of a link, or the removal of
// a zeroed link never inserted (which would splice out the whole tree), is
// caught at the cost of one test, in every build. Safe mode adds the checks
// that cost more (and, asked for explicitly, the one that needs links that
// start zeroed), and points the removed node's links at an address in no
// mapping, so that a step from a dead node faults at once instead of
// wandering through the tree.
void unlinked(pr_link *node) {
#if PRTREE_SAFE_LINKS || defined(PRTREE_LINK_POISON)
    pr_link *const dead = reinterpret_cast<pr_link *>(static_cast<std::uintptr_t>(0xdead10cc));
    node->parent = node->llink = node->rlink = dead;
#endif
    node->lweight = node->rweight = 0;
}

void check_removable(const pr_root *root, const pr_link *node, const char *where) {
    if (PRTREE_UNLIKELY(node->lweight == 0))
        bal::link_misuse(where, "the link is in no tree (removed already, or never inserted)");
#if PRTREE_SAFE_LINKS
    const pr_link *top = node;
    while (top->parent)
        top = top->parent;
    if (top != root->node)
        bal::link_misuse(where, "the link is in another tree");
#else
    (void)root;
#endif
}

void check_insertable(const pr_link *node, const char *where) {
#if PR_LINK_CHECK_INSERTION
    if (node->lweight != 0 || node->rweight != 0)
        bal::link_misuse(where,
                         "the link is still in a tree, or was never initialised (a link goes "
                         "in zeroed, set by PR_LINK_INIT or pr_link_init, or removed)");
#else
    (void)node;
    (void)where;
#endif
}

// The update policy of balance.hpp over the caller's callback. A rotation
// recomputes both of its nodes, the lower first, rather than moving the old
// top's summary up as the typed containers do: a callback that only knows
// how to recompute cannot copy, and rotations are too few to matter.
struct recompute_hook {
    [[maybe_unused]] static constexpr bool active = true;  // read by no caller here
    pr_link_recompute_func f;
    void operator()(pr_link *n) const { f(n); }
    void rotated(pr_link *down, pr_link *up) const {
        f(down);
        f(up);
    }
};

}  // namespace

extern "C" {

void pr_link_insert(pr_root *root, pr_link *parent, pr_link **slot, pr_link *node) {
    check_insertable(node, "pr_link_insert");
    bal::link_and_rebalance(root->node, parent, node, parent && slot == &parent->llink);
}

// One comparison per level, through the core's insertion descent, which
// records the path and the side taken at each node for the climb.
pr_link *pr_link_add(pr_root *root, pr_link *node, pr_link_compare_func compare) {
    bal::insert_path<pr_link> path;
    int rv = 0;
    pr_link *found = bal::descend_recording(
        root->node, path, [&](pr_link *at) { return compare(node, at); }, rv);
    if (found)
        return found;
    check_insertable(node, "pr_link_add");
    bal::link_along(root->node, path, node, rv < 0);
    return nullptr;
}

void pr_link_remove(pr_root *root, pr_link *node) {
    check_removable(root, node, "pr_link_remove");
    bal::remove_node(root->node, node);
    unlinked(node);
}

void pr_link_init(pr_link *link) {
    link->parent = link->llink = link->rlink = nullptr;
    link->lweight = link->rweight = 0;
}

void pr_link_insert_augmented(pr_root *root, pr_link *parent, pr_link **slot, pr_link *node,
                              pr_link_recompute_func recompute) {
    if (!recompute) {
        pr_link_insert(root, parent, slot, node);
        return;
    }
    check_insertable(node, "pr_link_insert_augmented");
    bal::link_and_rebalance(root->node, parent, node, parent && slot == &parent->llink,
                            recompute_hook{recompute});
}

pr_link *pr_link_add_augmented(pr_root *root, pr_link *node, pr_link_compare_func compare,
                               pr_link_recompute_func recompute) {
    if (!recompute)
        return pr_link_add(root, node, compare);
    bal::insert_path<pr_link> path;
    int rv = 0;
    pr_link *found = bal::descend_recording(
        root->node, path, [&](pr_link *at) { return compare(node, at); }, rv);
    if (found)
        return found;
    check_insertable(node, "pr_link_add_augmented");
    bal::link_along(root->node, path, node, rv < 0, recompute_hook{recompute});
    return nullptr;
}

void pr_link_remove_augmented(pr_root *root, pr_link *node, pr_link_recompute_func recompute) {
    if (!recompute) {
        pr_link_remove(root, node);
        return;
    }
    check_removable(root, node, "pr_link_remove_augmented");
    bal::remove_node(root->node, node, recompute_hook{recompute});
    unlinked(node);
}

void pr_link_propagate(pr_link *node, pr_link_recompute_func recompute) {
    for (; node; node = node->parent)
        recompute(node);
}

void pr_link_clear(pr_root *root) {
    root->node = nullptr;
}

pr_link *pr_link_find(const pr_root *root, const void *key, pr_link_key_compare_func compare) {
    return bal::descend(root->node,
                        [&](const pr_link *at) { return bal::step_of_sign(compare(key, at)); });
}

size_t pr_link_count(const pr_root *root) {
    return bal::weight(root->node) - 1u;
}

pr_link *pr_link_first(const pr_root *root) {
    return root->node ? bal::leftmost(root->node) : nullptr;
}

pr_link *pr_link_last(const pr_root *root) {
    return root->node ? bal::rightmost(root->node) : nullptr;
}

pr_link *pr_link_next(const pr_link *node) {
    return bal::next(const_cast<pr_link *>(node));
}

pr_link *pr_link_prev(const pr_link *node) {
    return bal::prev(const_cast<pr_link *>(node));
}

pr_link *pr_link_select(const pr_root *root, size_t k) {
    return bal::select(root->node, k);
}

size_t pr_link_rank(const pr_link *node) {
    return bal::rank(node);
}

pr_link *pr_link_first_postorder(const pr_root *root) {
    return bal::first_postorder(root->node);
}

pr_link *pr_link_next_postorder(const pr_link *node) {
    return bal::next_postorder(node);
}

int pr_link_verify(const pr_root *root, pr_link_compare_func compare) {
    const std::size_t count = pr_link_count(root);
    if (!compare)
        return bal::verify(root->node, count, [](const pr_link *, const pr_link *) { return true; });
    return bal::verify(root->node, count, [compare](const pr_link *a, const pr_link *b) {
        return compare(a, b) < 0 && compare(b, a) > 0;
    });
}

size_t pr_link_height(const pr_root *root) {
    return root->node ? bal::height(root->node) : 0;
}

size_t pr_link_pathlen(const pr_root *root) {
    return root->node ? bal::path_length(root->node, 1) : 0;
}

}  // extern "C"
