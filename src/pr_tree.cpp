// SPDX-License-Identifier: MIT
// Path-reduction tree: the C module.
//
// The balancing itself (rotations, the rebalancing loop, rotate-down removal,
// in-order steps, order statistics) lives in pr/detail/balance.hpp, shared
// with the typed C++ containers; this file adds what depends on keys, the
// comparator and the deleters, and the C records around them.
#include "pr_tree.h"

#include <cstdint>

#include "check.h"
#include "pr/detail/balance.hpp"
#include "pr/detail/bulk.hpp"
#include "pr/detail/search.hpp"

namespace bal = pr::detail;

// What a descent reads at each node, the links and the key, comes first,
// with the two counters the climb back up reads between them: 32 bytes that
// share one cache line unless the node begins in the last quarter of one.
// Parent and data are read once per operation.
//
// A node's weight (the number of nodes in its subtree plus one) is
// lweight + rweight, the weights of its two subtrees; an empty subtree's 1
// is stored like any other.
struct pr_node {
    pr_node *llink;
    pr_node *rlink;
    std::uint32_t lweight;
    std::uint32_t rweight;
    void *key;
    pr_node *parent;
    void *data;
};

struct pr_tree {
    pr_node *root;
    std::uint32_t count;
    dict_compare_func key_compare;
    dict_delete_func key_delete;
    dict_delete_func data_delete;
};

struct pr_itor {
    pr_tree *tree;
    pr_node *node;
};

namespace {

// Weights are 32-bit: the root's weight is count + 1.
constexpr std::uint32_t max_count = UINT32_MAX - 1;

pr_node *node_new(void *key, void *data) {
    pr_node *node = static_cast<pr_node *>(_dict_malloc(sizeof(pr_node)));
    if (node) {
        node->key = key;
        node->data = data;
        bal::make_leaf(node, static_cast<pr_node *>(nullptr));
    }
    return node;
}

// The sign of `key` against a node's key: the comparator, as the module
// always calls it, `key_compare(sought, stored)`.
inline auto sign_of(const pr_tree *tree, const void *key) {
    const dict_compare_func cmp = tree->key_compare;
    return [cmp, key](const pr_node *node) { return cmp(key, node->key); };
}

// The node holding `key`, or null.
pr_node *find(const pr_tree *tree, const void *key) {
    const auto sign = sign_of(tree, key);
    return bal::descend(tree->root,
                        [&sign](const pr_node *node) { return bal::step_of_sign(sign(node)); });
}

// The nearest entry to `key`: the first above it (or the last below it when
// `above` is false), an equal key counting unless `strict`.
pr_node *nearest(const pr_tree *tree, const void *key, bool above, bool strict) {
    return bal::nearest(tree->root, sign_of(tree, key), above, strict);
}

// Links a new node for `key` below `parent` and rebalances. -1 when no node
// can be had (the tree is unchanged). `caller` names the public operation in
// a failed check.
inline int add_node(pr_tree *tree, bal::insert_path<pr_node> &path, int rv, void *key,
                    void *data, const char *caller) {
    if (tree->count >= max_count)
        return -1;
    pr_node *node = node_new(key, data);
    if (!node)
        return -1;
    if (!path.parent)
        PR_INVARIANT_FOR(caller, tree->count == 0);
    bal::link_along(tree->root, path, node, rv < 0);
    ++tree->count;
    return 0;
}

void drop_entry(const pr_tree *tree, pr_node *node) {
    if (tree->key_delete)
        tree->key_delete(node->key);
    if (tree->data_delete)
        tree->data_delete(node->data);
}

}  // namespace

extern "C" {

/* ---- Tree records, lookup, emptying ---------------------------------- */

pr_tree *pr_tree_new(dict_compare_func key_compare, dict_delete_func key_delete,
                     dict_delete_func data_delete) {
    pr_tree *tree = static_cast<pr_tree *>(_dict_malloc(sizeof(pr_tree)));
    if (tree) {
        tree->root = nullptr;
        tree->count = 0;
        tree->key_compare = key_compare ? key_compare : dict_ptr_cmp;
        tree->key_delete = key_delete;
        tree->data_delete = data_delete;
    }
    return tree;
}

void pr_tree_destroy(pr_tree *tree, bool del) {
    PR_CHECK(tree != NULL);
    if (tree->root)
        pr_tree_empty(tree, del);
    _dict_free(tree);
}

void *pr_tree_search(pr_tree *tree, const void *key) {
    PR_CHECK(tree != NULL);
    pr_node *node = find(tree, key);
    return node ? node->data : nullptr;
}

const void *pr_tree_csearch(const pr_tree *tree, const void *key) {
    return pr_tree_search(const_cast<pr_tree *>(tree), key);
}

size_t pr_tree_count(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    return tree->count;
}

// Releases the nodes in post-order (left subtree, right subtree, node), by
// the parent links: no recursion and no memory. The key deleter runs before
// the data deleter, both before the node goes. Weights are left as they are.
void pr_tree_empty(pr_tree *tree, bool del) {
    PR_CHECK(tree != NULL);
    pr_node *const root = tree->root;
    tree->root = nullptr;
    tree->count = 0;
    bal::dispose_postorder(root, [tree, del](pr_node *node) {
        if (del)
            drop_entry(tree, node);
        _dict_free(node);
    });
}

/* ---- Insertion -------------------------------------------------------- */

int pr_tree_insert(pr_tree *tree, void *key, void *data, bool overwrite) {
    PR_CHECK(tree != NULL);
    bal::insert_path<pr_node> path;
    int rv;
    // The climb over the recorded path: no parent link is followed, and
    // each level reads its own counters and those of its heavier child.
    pr_node *node = bal::descend_recording(tree->root, path, sign_of(tree, key), rv);
    if (node) {
        if (!overwrite)
            return 1;
        // The new entry goes in first: the deleters may read the tree.
        pr_node old = *node;
        node->key = key;
        node->data = data;
        drop_entry(tree, &old);
        return 0;
    }
    return add_node(tree, path, rv, key, data, __func__);
}

int pr_tree_probe(pr_tree *tree, void *key, void **data_inout) {
    PR_CHECK(tree != NULL);
    bal::insert_path<pr_node> path;
    int rv;
    // A probe's hits, the common case of a word count, pay only the record.
    pr_node *node = bal::descend_recording(tree->root, path, sign_of(tree, key), rv);
    if (node) {
        *data_inout = node->data;
        return 0;
    }
    return add_node(tree, path, rv, key, *data_inout, __func__) == 0 ? 1 : -1;
}

/* ---- Removal ---------------------------------------------------------- */

// The doomed node is rotated down, its heavier child rising, until it has at
// most one child; the key is compared again after each step. Then it is
// spliced out and, when `del` is set, its key and data go to the deleters.
int pr_tree_remove(pr_tree *tree, const void *key, bool del) {
    PR_CHECK(tree != NULL);
    PR_CHECK(key != NULL);
    const dict_compare_func cmp = tree->key_compare;
    pr_node *node = tree->root;
    while (node) {
        const int rv = cmp(key, node->key);
        if (rv < 0) {
            node = node->llink;
        } else if (rv > 0) {
            node = node->rlink;
        } else if (node->llink && node->rlink) {
            bal::rotate_down(tree->root, node);
        } else {
            // Unlinked before the deleters run: they may read the tree, and
            // must not meet the entry whose key they are releasing.
            bal::splice(tree->root, node);
            --tree->count;
            if (del)
                drop_entry(tree, node);
            _dict_free(node);
            return 0;
        }
    }
    return -1;
}

/* ---- Ordered navigation and shape ------------------------------------- */

const void *pr_tree_min(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    return tree->root ? bal::leftmost(tree->root)->key : nullptr;
}

const void *pr_tree_max(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    return tree->root ? bal::rightmost(tree->root)->key : nullptr;
}

void pr_tree_walk(pr_tree *tree, dict_visit_func visit) {
    PR_CHECK(tree != NULL);
    if (!tree->root)
        return;
    for (pr_node *node = bal::leftmost(tree->root); node; node = bal::next(node)) {
        if (!visit(node->key, node->data))
            break;
    }
}

size_t pr_tree_height(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    return tree->root ? bal::height(tree->root) : 0;
}

size_t pr_tree_mheight(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    return tree->root ? bal::min_height(tree->root) : 0;
}

size_t pr_tree_pathlen(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    return tree->root ? bal::path_length(tree->root, 1) : 0;
}

int pr_tree_verify(const pr_tree *tree) {
    PR_CHECK(tree != NULL);
    const dict_compare_func cmp = tree->key_compare;
    return bal::verify(tree->root, tree->count, [cmp](const pr_node *a, const pr_node *b) {
        return cmp(a->key, b->key) < 0 && cmp(b->key, a->key) > 0;
    });
}

int pr_tree_select(const pr_tree *tree, size_t k, const void **key, void **data) {
    PR_CHECK(tree != NULL);
    const pr_node *node = bal::select(static_cast<const pr_node *>(tree->root), k);
    if (!node)
        return 0;
    if (key)
        *key = node->key;
    if (data)
        *data = node->data;
    return 1;
}

size_t pr_tree_rank(const pr_tree *tree, const void *key) {
    PR_CHECK(tree != NULL);
    const auto sign = sign_of(tree, key);
    return bal::count_before<bal::rank_steps::branch>(
        tree->root, [&sign](const pr_node *node) { return bal::step_of_sign(sign(node)); });
}

/* ---- Iterator --------------------------------------------------------- */

pr_itor *pr_itor_new(pr_tree *tree) {
    PR_CHECK(tree != NULL);
    pr_itor *itor = static_cast<pr_itor *>(_dict_malloc(sizeof(pr_itor)));
    if (itor) {
        itor->tree = tree;
        itor->node = nullptr;
        pr_itor_first(itor);
    }
    return itor;
}

void pr_itor_destroy(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    _dict_free(itor);
}

int pr_itor_valid(const pr_itor *itor) {
    PR_CHECK(itor != NULL);
    return itor->node != nullptr;
}

void pr_itor_invalidate(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    itor->node = nullptr;
}

int pr_itor_first(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    pr_node *root = itor->tree->root;
    itor->node = root ? bal::leftmost(root) : nullptr;
    return itor->node != nullptr;
}

int pr_itor_last(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    pr_node *root = itor->tree->root;
    itor->node = root ? bal::rightmost(root) : nullptr;
    return itor->node != nullptr;
}

int pr_itor_next(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    if (!itor->node)
        return pr_itor_first(itor);
    itor->node = bal::next(itor->node);
    return itor->node != nullptr;
}

int pr_itor_prev(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    if (!itor->node)
        return pr_itor_last(itor);
    itor->node = bal::prev(itor->node);
    return itor->node != nullptr;
}

// A restart from the invalid state uses up one step; running off an end
// ends the call invalid.
int pr_itor_nextn(pr_itor *itor, size_t count) {
    PR_CHECK(itor != NULL);
    if (count == 0)
        return itor->node != nullptr;
    if (!itor->node) {
        pr_itor_first(itor);
        --count;
    }
    for (; count && itor->node; --count)
        itor->node = bal::next(itor->node);
    return itor->node != nullptr;
}

int pr_itor_prevn(pr_itor *itor, size_t count) {
    PR_CHECK(itor != NULL);
    if (count == 0)
        return itor->node != nullptr;
    if (!itor->node) {
        pr_itor_last(itor);
        --count;
    }
    for (; count && itor->node; --count)
        itor->node = bal::prev(itor->node);
    return itor->node != nullptr;
}

int pr_itor_search(pr_itor *itor, const void *key) {
    PR_CHECK(itor != NULL);
    itor->node = find(itor->tree, key);
    return itor->node != nullptr;
}

int pr_itor_search_ge(pr_itor *itor, const void *key) {
    PR_CHECK(itor != NULL);
    itor->node = nearest(itor->tree, key, true, false);
    return itor->node != nullptr;
}

int pr_itor_search_gt(pr_itor *itor, const void *key) {
    PR_CHECK(itor != NULL);
    itor->node = nearest(itor->tree, key, true, true);
    return itor->node != nullptr;
}

int pr_itor_search_le(pr_itor *itor, const void *key) {
    PR_CHECK(itor != NULL);
    itor->node = nearest(itor->tree, key, false, false);
    return itor->node != nullptr;
}

int pr_itor_search_lt(pr_itor *itor, const void *key) {
    PR_CHECK(itor != NULL);
    itor->node = nearest(itor->tree, key, false, true);
    return itor->node != nullptr;
}

const void *pr_itor_key(const pr_itor *itor) {
    PR_CHECK(itor != NULL);
    return itor->node ? itor->node->key : nullptr;
}

void *pr_itor_data(pr_itor *itor) {
    PR_CHECK(itor != NULL);
    return itor->node ? itor->node->data : nullptr;
}

const void *pr_itor_cdata(const pr_itor *itor) {
    PR_CHECK(itor != NULL);
    return itor->node ? itor->node->data : nullptr;
}

int pr_itor_set_data(pr_itor *itor, void *data, bool del) {
    PR_CHECK(itor != NULL);
    if (!itor->node)
        return -1;
    if (del && itor->tree->data_delete)
        itor->tree->data_delete(itor->node->data);
    itor->node->data = data;
    return 0;
}

int pr_itor_select(pr_itor *itor, size_t k) {
    PR_CHECK(itor != NULL);
    itor->node = bal::select(itor->tree->root, k);
    return itor->node != nullptr;
}

size_t pr_itor_rank(const pr_itor *itor) {
    PR_CHECK(itor != NULL);
    return itor->node ? bal::rank(itor->node) : itor->tree->count;
}

/* ---- Whole-tree operations ------------------------------------------- */

// While a whole-tree operation compares keys its nodes are in pieces, and
// the root and count of the trees it changes describe nothing linked. So
// those trees are held out of their records for the time being: a
// comparator that reads one meets a valid, empty tree, never a stale root.
namespace {
pr_node *hold_out(pr_tree *tree) {
    pr_node *const root = tree->root;
    tree->root = nullptr;
    tree->count = 0;
    return root;
}

void put_back(pr_tree *tree, pr_node *root) {
    tree->root = root;
    tree->count = bal::weight(root) - 1u;
}

// Nodes made for a load that is given up are chained backwards through
// `llink`, as they were made; they go back without touching their entries.
void free_chain(pr_node *tail) {
    while (tail) {
        pr_node *before = tail->llink;
        _dict_free(tail);
        tail = before;
    }
}
}  // namespace

// Each key is checked against the one before it before its node is made,
// so a refusal at key i has made i nodes.
int pr_tree_load_sorted(pr_tree *tree, void *const *keys, void *const *data, size_t n) {
    PR_CHECK(tree != NULL);
    PR_CHECK(keys != NULL || n == 0);
    if (tree->root)
        return 1;
    if (n > max_count)
        return -1;
    const dict_compare_func cmp = tree->key_compare;
    pr_node *tail = nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && cmp(keys[i], keys[i - 1]) <= 0) {
            free_chain(tail);
            return 1;
        }
        pr_node *node = node_new(keys[i], data ? data[i] : nullptr);
        if (!node) {
            free_chain(tail);
            return -1;
        }
        node->llink = tail;
        tail = node;
    }
    tree->root = bal::build_from_chain(tail, n);
    tree->count = static_cast<std::uint32_t>(n);
    return 0;
}

void pr_tree_rebalance(pr_tree *tree) {
    PR_CHECK(tree != NULL);
    tree->root = bal::rebalance_tree(tree->root, tree->count);
}

pr_tree *pr_tree_split(pr_tree *tree, const void *key) {
    PR_CHECK(tree != NULL);
    pr_tree *upper = pr_tree_new(tree->key_compare, tree->key_delete, tree->data_delete);
    if (!upper)
        return nullptr;
    const dict_compare_func cmp = tree->key_compare;
    pr_node *lower_root;
    pr_node *upper_root;
    pr_node *const whole = hold_out(tree);
    bal::split(
        whole, [cmp, key](const pr_node *node) { return cmp(key, node->key) <= 0; },
        lower_root, upper_root);
    put_back(tree, lower_root);
    put_back(upper, upper_root);
    return upper;
}

int pr_tree_join(pr_tree *left, pr_tree *right) {
    PR_CHECK(left != NULL);
    PR_CHECK(right != NULL);
    if (left == right || left->key_compare != right->key_compare)
        return 1;
    if (!right->root)
        return 0;
    if (left->root) {
        if (right->count > max_count - left->count)
            return 1;
        const void *largest = bal::rightmost(left->root)->key;
        const void *smallest = bal::leftmost(right->root)->key;
        if (left->key_compare(largest, smallest) >= 0)
            return 1;
    }
    left->root = bal::join(left->root, right->root);
    left->count += right->count;
    right->root = nullptr;
    right->count = 0;
    return 0;
}

// The comparator orders nodes of two trees for the set operations.
namespace {
bool node_before(dict_compare_func cmp, const pr_node *x, const pr_node *y) {
    return cmp(x->key, y->key) < 0;
}
}  // namespace

int pr_tree_merge(pr_tree *dst, pr_tree *src) {
    PR_CHECK(dst != NULL);
    PR_CHECK(src != NULL);
    if (dst->key_compare != src->key_compare ||
        src->count > max_count - dst->count)
        return 1;
    if (dst == src)
        return 0;
    const dict_compare_func cmp = dst->key_compare;
    pr_node *to = hold_out(dst);
    pr_node *from = hold_out(src);
    bal::merge(to, from, [cmp](const pr_node *x, const pr_node *y) {
        return node_before(cmp, x, y);
    });
    put_back(dst, to);
    put_back(src, from);
    return 0;
}

// The subtrees cut off by an intersection or a difference, waiting for the
// tree to be whole again before their entries go to the deleters. Each cut
// subtree's root is chained to the next one cut through its parent link (a
// root has no parent of its own), so the wait needs no memory:
//
//     head                             tail
//      [a] --parent--> [b] --parent--> [c] --parent--> null
//      / \ a's         / \ b's         / \ c's subtree
//
// They are released in the order they were cut, each in post-order.
namespace {
struct cut_list {
    pr_node *head = nullptr;
    pr_node *tail = nullptr;

    void add(pr_node *root) {
        root->parent = nullptr;
        if (tail)
            tail->parent = root;
        else
            head = root;
        tail = root;
    }

    void release(const pr_tree *tree, bool del) {
        for (pr_node *root = head; root;) {
            pr_node *const after = root->parent;
            root->parent = nullptr;
            bal::dispose_postorder(root, [tree, del](pr_node *node) {
                if (del)
                    drop_entry(tree, node);
                _dict_free(node);
            });
            root = after;
        }
        head = tail = nullptr;
    }
};

// Intersection (`keep_common`) or difference: either way `other` is only
// read. The tree is whole, its count exact, before any deleter runs: the
// deleters may read it as they may after pr_tree_remove.
int keep_by(pr_tree *tree, const pr_tree *other, bool del, bool keep_common) {
    if (tree->key_compare != other->key_compare)
        return 1;
    if (tree == other) {
        if (!keep_common)
            pr_tree_empty(tree, del);
        return 0;
    }
    const dict_compare_func cmp = tree->key_compare;
    const auto before = [cmp](const pr_node *x, const pr_node *y) {
        return node_before(cmp, x, y);
    };
    cut_list cut;
    const auto drop = [&cut](pr_node *root) { cut.add(root); };
    pr_node *root = hold_out(tree);
    bal::keep_matching(root, static_cast<const pr_node *>(other->root), keep_common, before,
                       drop);
    put_back(tree, root);
    cut.release(tree, del);
    return 0;
}
}  // namespace

int pr_tree_intersect(pr_tree *tree, const pr_tree *other, bool del) {
    PR_CHECK(tree != NULL);
    PR_CHECK(other != NULL);
    return keep_by(tree, other, del, true);
}

int pr_tree_subtract(pr_tree *tree, const pr_tree *other, bool del) {
    PR_CHECK(tree != NULL);
    PR_CHECK(other != NULL);
    return keep_by(tree, other, del, false);
}

/* ---- Generic adapter -------------------------------------------------- */

// Each slot holds the module's own function, cast to the slot's type: the
// slot types take the object as an untyped pointer, which is passed exactly
// like the typed one.
dict *pr_dict_new(dict_compare_func key_compare, dict_delete_func key_delete,
                  dict_delete_func data_delete) {
    dict *dct = static_cast<dict *>(_dict_malloc(sizeof(dict)));
    if (!dct)
        return nullptr;
    pr_tree *tree = pr_tree_new(key_compare, key_delete, data_delete);
    if (!tree) {
        _dict_free(dct);
        return nullptr;
    }
    dct->object = tree;
    dct->insert = reinterpret_cast<dict_insert_func>(pr_tree_insert);
    dct->probe = reinterpret_cast<dict_probe_func>(pr_tree_probe);
    dct->search = reinterpret_cast<dict_search_func>(pr_tree_search);
    dct->csearch = reinterpret_cast<dict_csearch_func>(pr_tree_csearch);
    dct->remove = reinterpret_cast<dict_remove_func>(pr_tree_remove);
    dct->walk = reinterpret_cast<dict_walk_func>(pr_tree_walk);
    dct->count = reinterpret_cast<dict_count_func>(pr_tree_count);
    dct->empty = reinterpret_cast<dict_empty_func>(pr_tree_empty);
    dct->destroy = reinterpret_cast<dict_destroy_func>(pr_tree_destroy);
    dct->itor_new = reinterpret_cast<dict_inew_func>(pr_dict_itor_new);
    return dct;
}

dict_itor *pr_dict_itor_new(pr_tree *tree) {
    PR_CHECK(tree != NULL);
    dict_itor *itor = static_cast<dict_itor *>(_dict_malloc(sizeof(dict_itor)));
    if (!itor)
        return nullptr;
    pr_itor *inner = pr_itor_new(tree);
    if (!inner) {
        _dict_free(itor);
        return nullptr;
    }
    itor->object = inner;
    itor->valid = reinterpret_cast<dict_valid_func>(pr_itor_valid);
    itor->invalidate = reinterpret_cast<dict_invalidate_func>(pr_itor_invalidate);
    itor->next = reinterpret_cast<dict_step_func>(pr_itor_next);
    itor->prev = reinterpret_cast<dict_step_func>(pr_itor_prev);
    itor->nextn = reinterpret_cast<dict_stepn_func>(pr_itor_nextn);
    itor->prevn = reinterpret_cast<dict_stepn_func>(pr_itor_prevn);
    itor->first = reinterpret_cast<dict_step_func>(pr_itor_first);
    itor->last = reinterpret_cast<dict_step_func>(pr_itor_last);
    itor->search = reinterpret_cast<dict_isearch_func>(pr_itor_search);
    itor->key = reinterpret_cast<dict_key_func>(pr_itor_key);
    itor->data = reinterpret_cast<dict_data_func>(pr_itor_data);
    itor->cdata = reinterpret_cast<dict_cdata_func>(pr_itor_cdata);
    itor->set_data = reinterpret_cast<dict_dataset_func>(pr_itor_set_data);
    itor->remove = nullptr;   // not provided by this tree
    itor->compare = nullptr;  // not provided by this tree
    itor->destroy = reinterpret_cast<dict_idestroy_func>(pr_itor_destroy);
    return itor;
}

}  // extern "C"
