/* SPDX-License-Identifier: MIT */
/*
 * The public headers as a C99 program sees them: both headers together,
 * compiled with -std=c99 -pedantic -Wall -Wextra -Werror, every callback
 * type matched by an ordinary C function, and a short run through the API so
 * that the link against the C++-built library is checked too.
 */
#include "dict.h"
#include "pr_tree.h"
#include "dict.h" /* include guards */

#include <stdio.h>
#include <string.h>

static int failures;
#define CHECK(cond)                                                           \
    do {                                                                      \
        if (!(cond)) {                                                        \
            fprintf(stderr, "c99_check.c:%d: check failed: %s\n", __LINE__, #cond); \
            failures++;                                                       \
        }                                                                     \
    } while (0)

static int cmp_str(const void *a, const void *b) { return strcmp(a, b); }

static int deleted;
static void count_delete(void *p) {
    (void)p;
    deleted++;
}

static int visits;
static int visit(const void *key, void *data) {
    (void)key;
    (void)data;
    return ++visits < 2;
}

static size_t allocs;
static void *(*real_malloc)(size_t);
static void *counting_malloc(size_t n) {
    allocs++;
    return real_malloc(n);
}

int main(void) {
    /* The callback typedefs accept plain C functions without casts. */
    dict_compare_func cmp = cmp_str;
    dict_delete_func del = count_delete;
    dict_visit_func vis = visit;
    static char k1[] = "one", k2[] = "two", k3[] = "three";
    int v = 7;
    void *data = &v;
    const void *key = NULL;
    pr_tree *t;
    pr_itor *it;
    dict *d;
    dict_itor *di;
    bool overwrite = false;

    /* The allocation hooks are ordinary writable function pointers. */
    real_malloc = _dict_malloc;
    _dict_malloc = counting_malloc;

    CHECK(PRTREE_VERSION_MAJOR >= 0 && strlen(PRTREE_VERSION_STRING) > 0);
    CHECK(dict_ptr_cmp(k1, k1) == 0);

    t = pr_tree_new(cmp, del, NULL);
    CHECK(t != NULL);
    CHECK(pr_tree_insert(t, k1, &v, overwrite) == 0);
    CHECK(pr_tree_insert(t, k2, NULL, false) == 0);
    CHECK(pr_tree_probe(t, k3, &data) == 1);
    CHECK(pr_tree_insert(t, k1, NULL, false) == 1);
    CHECK(pr_tree_count(t) == 3);
    CHECK(pr_tree_search(t, "one") == &v);
    CHECK(pr_tree_csearch(t, "three") == &v);
    CHECK(strcmp(pr_tree_min(t), "one") == 0 && strcmp(pr_tree_max(t), "two") == 0);
    CHECK(pr_tree_height(t) == 1 && pr_tree_mheight(t) == 1 && pr_tree_pathlen(t) == 2);
    CHECK(pr_tree_verify(t) == 1);
    CHECK(pr_tree_select(t, 1, &key, NULL) == 1 && strcmp(key, "three") == 0);
    CHECK(pr_tree_rank(t, "two") == 2);
    pr_tree_walk(t, vis);
    CHECK(visits == 2);

    it = pr_itor_new(t);
    CHECK(it != NULL && pr_itor_valid(it));
    CHECK(pr_itor_nextn(it, 2) && strcmp(pr_itor_key(it), "two") == 0);
    CHECK(pr_itor_search_lt(it, "two") && strcmp(pr_itor_key(it), "three") == 0);
    CHECK(pr_itor_set_data(it, NULL, true) == 0);
    CHECK(pr_itor_cdata(it) == NULL && pr_itor_rank(it) == 1);
    pr_itor_destroy(it);

    CHECK(pr_tree_remove(t, "two", true) == 0 && deleted == 1);
    pr_tree_destroy(t, true);
    CHECK(deleted == 3);

    d = pr_dict_new(NULL, NULL, NULL);
    CHECK(d != NULL);
    CHECK(d->insert(d->object, k1, NULL, true) == 0);
    di = d->itor_new(d->object);
    CHECK(di != NULL && di->valid(di->object) && di->key(di->object) == k1);
    CHECK(di->remove == NULL && di->compare == NULL);
    dict_itor_free(di);
    dict_free(d, false);

    /* tree, three nodes, iterator, dict record, its tree, a node, the
     * generic iterator and its tree iterator */
    CHECK(allocs == 10);
    _dict_malloc = real_malloc;

    if (failures)
        return 1;
    puts("c99 headers: ok");
    return 0;
}
