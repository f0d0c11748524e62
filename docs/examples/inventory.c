/* SPDX-License-Identifier: MIT */
/* A small stock list kept by a path-reduction tree: string keys owned by the
 * tree, integer counts as data. Build against an installed copy with
 *     cc inventory.c $(pkg-config --cflags --libs prtree)
 */
#include <pr_tree.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int by_name(const void *a, const void *b) {
    return strcmp(a, b);
}

/* The tree hands every key it drops to this deleter. */
static void free_name(void *name) {
    free(name);
}

static char *copy(const char *s) {
    char *p = malloc(strlen(s) + 1);
    if (!p) {
        perror("malloc");
        exit(1);
    }
    return strcpy(p, s);
}

/* Counts are stored in the data pointer itself: nothing to free. */
#define COUNT(n) ((void *)(uintptr_t)(n))
#define AS_COUNT(p) ((unsigned)(uintptr_t)(p))

static int show(const void *key, void *data) {
    printf("  %-8s %u\n", (const char *)key, AS_COUNT(data));
    return 1; /* keep walking */
}

int main(void) {
    static const struct { const char *name; unsigned count; } stock[] = {
        {"pear", 12}, {"apple", 30}, {"plum", 7}, {"fig", 3}, {"kiwi", 18},
    };

    pr_tree *tree = pr_tree_new(by_name, free_name, NULL);
    if (!tree)
        return 1;
    for (size_t i = 0; i < sizeof stock / sizeof stock[0]; i++) {
        char *name = copy(stock[i].name);
        if (pr_tree_insert(tree, name, COUNT(stock[i].count), false) != 0) {
            free(name); /* not stored: still ours */
            return 1;
        }
    }

    /* A present key with overwrite == false: the tree keeps its entry and
     * the new key stays ours. */
    char *dup = copy("fig");
    if (pr_tree_insert(tree, dup, COUNT(99), false) == 1)
        free(dup);

    printf("%zu items, in order:\n", pr_tree_count(tree));
    pr_tree_walk(tree, show);

    printf("kiwi: %u\n", AS_COUNT(pr_tree_search(tree, "kiwi")));
    printf("rank of \"orange\": %zu\n", pr_tree_rank(tree, "orange"));

    const void *key;
    void *data;
    if (pr_tree_select(tree, 2, &key, &data))
        printf("third item: %s\n", (const char *)key);

    /* Iterators: the first entry at or after "grape", then onwards. */
    pr_itor *it = pr_itor_new(tree);
    if (!it)
        return 1;
    printf("from \"grape\":");
    for (int ok = pr_itor_search_ge(it, "grape"); ok; ok = pr_itor_next(it))
        printf(" %s", (const char *)pr_itor_key(it));
    printf("\n");

    /* Removal hands the stored key to free_name (del == true). The iterator
     * is not on "plum", so it stays usable. */
    pr_itor_search(it, "pear");
    pr_tree_remove(tree, "plum", true);
    printf("after removing plum: %zu items, iterator on %s\n", pr_tree_count(tree),
           (const char *)pr_itor_key(it));

    pr_itor_destroy(it);
    pr_tree_destroy(tree, true); /* frees the remaining keys */
    return 0;
}
